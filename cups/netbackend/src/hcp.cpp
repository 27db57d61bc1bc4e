/*
 * Sends one query and reads replies until the time budget is spent, keeping the devices of the
 * wanted manufacturer. discover() lends its selector to the connector, so the wait covers the
 * socket the replies are read from. Each accepted answer goes into the list and then to the
 * callback.
 */
#include "hcp.h"

#include "connector.h"
#include "cupsutil.h"
#include "devcomm/discoverysocket.h"
#include "nblog.h"
#include "selector.h"

namespace d = cvn::discovery;

namespace {

const char kSrc[] = "netbackend/hcp";
constexpr int kAnswerCapacity = 4096;

std::string filterFor(const std::string& programName) {
  return !programName.empty() && programName[0] == 'v' ? d::kVarn : d::kCorvane;
}

}  // namespace

HCP::HCP(const d::Settings& settings) : HCP(settings, CUPSUtil::programName()) {}

HCP::HCP(const d::Settings& settings, const std::string& programName)
    : AnswerHelpers(settings.parseOptions()), mSettings(settings), mFilter(filterFor(programName)) {}

void HCP::discover(const std::function<void(Device&)>& found) {
  NBLOG(SLOG_LEVEL_WRN, "begin");
  // Declared before the connector, so it is destroyed after it and stays valid for the connector's
  // destructor.
  Selector selector;
  Connector connector(&selector);
  connector.UseSettings(mSettings);
  Data data(kAnswerCapacity);
  data.Copy(d::kQuery, static_cast<int>(d::kQuerySize));
  const int sent = connector.Broadcast(data, mSettings.broadcastPort);
  if (sent <= 0) {
    NBLOG(SLOG_LEVEL_NFO, "unable to locate devices with result=%d", sent);
    return;
  }
  // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
  int ready = selector.Wait(mSettings.budgetMs / 1000, (mSettings.budgetMs % 1000) * 1000L);
  // A spent budget ends the loop even when a reply is ready, so steady traffic cannot prolong it.
  while (ready >= 1 && !selector.IsTimedOut()) {
    if (connector.ReceiveReply(data) > 0) {
      d::Answer answer;
      d::Verdict verdict;
      const std::string from = d::addressText(connector.ReplySource());
      if (!d::readDevice(data.Buffer(), static_cast<std::size_t>(data.Size()), &connector.ReplySource(), mOptions,
                         answer, &verdict)) {
        NBLOG(SLOG_LEVEL_ERR, "answer from %s ignored: %s", from.c_str(), d::verdictText(verdict));
      } else if (answer.manufacturer == mFilter) {
        NBLOG(SLOG_LEVEL_WRN, "device %s at %s", answer.mac.c_str(), answer.ip.c_str());
        mList.emplace_back(answer);
        // The reference points into mList and may dangle once a later answer makes the vector
        // grow, so the callback must not keep it.
        if (found) found(mList.back());
      }
    }
    ready = selector.Wait();
  }
  connector.EndBroadcast();
  NBLOG(SLOG_LEVEL_WRN, "end");
}

bool HCP::ParsePacket(Data& data, Device& device) {
  return d::parseAnswer(data.Buffer(), static_cast<std::size_t>(data.Size()), mOptions, device.record());
}
