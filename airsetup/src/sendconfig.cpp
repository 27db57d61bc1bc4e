/*
 * Carries out each exchange from one table row that holds its buffer size, times, attempts and
 * judge. A public method picks its row; run() repeats attempt() until the judge gives a verdict
 * other than Again, and resultOf turns that into the result. The queries then decode the last
 * reply that had any bytes. The transport is shared by the whole process and destroyed with this
 * object, so two sendConfig objects must not overlap in lifetime.
 */
#include "airsetup/sendconfig.h"

#include <cstdint>
#include <cstdio>

#include "airsetup/reply.h"
#include "airsetup/timing.h"
#include "airsetup/usbtransport.h"
#include "cvn/printable.h"
#include "slog/slog.h"

namespace airsetup {

namespace {
const char kSrc[] = "src/sendConfig";
}

// What one reply means for its exchange.
enum class Verdict { Success, Error, Refused, Again };

// One row per exchange.
struct Exchange {
  const char* name;
  // Also the longest reply that can be seen: CT_Read stops when the buffer is full.
  size_t replyBuffer;
  // A pointer to a Timing member, not a number, so the constant rows follow whatever times are in
  // force when the exchange runs.
  int Timing::*wait;   // before reading; null: none
  int attempts;
  int Timing::*pause;  // between attempts; null: none
  Verdict (*judge)(const std::vector<unsigned char>& reply, int requestSize);
};

namespace {

// False for an empty reply, so silence never counts as a matching last byte.
bool endsWith(const std::vector<unsigned char>& reply, uint8_t value) {
  uint8_t last = 0;
  return lastByte(reply.data(), reply.size(), last) && last == value;
}

bool isError(const std::vector<unsigned char>& reply) { return isErrorReply(reply.data(), reply.size()); }

Verdict judgeConfig(const std::vector<unsigned char>& reply, int) {
  // Checked before the last byte, so a flagged reply that happens to end in 1 is still an error.
  // Silence is an error too, as this exchange has one attempt.
  if (reply.empty() || isError(reply)) return Verdict::Error;
  return endsWith(reply, 1) ? Verdict::Success : Verdict::Refused;
}

// The error flag is not looked at here: only the last byte decides, and anything but 1 is tried
// again.
Verdict judgeReset(const std::vector<unsigned char>& reply, int) {
  return endsWith(reply, 1) ? Verdict::Success : Verdict::Again;
}

Verdict judgeDescriptor(const std::vector<unsigned char>& reply, int) {
  return endsWith(reply, 0x2D) ? Verdict::Success : Verdict::Again;
}

Verdict judgeTrouble(const std::vector<unsigned char>& reply, int) {
  if (isError(reply)) return Verdict::Error;
  // A non-zero code is asked for again, so trouble that clears within the four attempts ends as 0.
  return endsWith(reply, 0) ? Verdict::Success : Verdict::Again;
}

Verdict judgeSSID(const std::vector<unsigned char>& reply, int requestSize) {
  if (isError(reply)) return Verdict::Error;
  // The same length rule as in networkNameFromReply, so Success means that the name can be
  // decoded. For a request of 20 bytes the shortest such reply has 23.
  return reply.size() > static_cast<size_t>(requestSize) + 2 ? Verdict::Success : Verdict::Again;
}

Verdict judgeIP(const std::vector<unsigned char>& reply, int) {
  if (isError(reply)) return Verdict::Error;
  std::string address;
  // Decoded only as a test; four zeros give Again, which leaves the adapter more time to get an
  // address.
  return addressFromReply(reply.data(), reply.size(), address) ? Verdict::Success : Verdict::Again;
}

const Exchange kSetConfig = {"setConfig", 1000, &Timing::replyWaitMs, 1, nullptr, judgeConfig};
// With the default times two failed attempts take about 60 s: 5 s wait, 50 s pause, 5 s wait.
const Exchange kResetINA = {"resetINA", 255, &Timing::replyWaitMs, 2, &Timing::resetPauseMs, judgeReset};
const Exchange kAdapterDescriptor = {"getAdapterDescriptor", 255, nullptr, 6, &Timing::descriptorPauseMs,
                                     judgeDescriptor};
const Exchange kTroubleCode = {"getTroubleCode", 255, &Timing::queryWaitMs, 4, nullptr, judgeTrouble};
const Exchange kSSID = {"getSSID", 512, &Timing::queryWaitMs, 7, nullptr, judgeSSID};
// No pause is needed between attempts because each one already waits before reading: 7 times 5 s,
// or 35 s at the default times.
const Exchange kIP = {"getIP", 255, &Timing::replyWaitMs, 7, nullptr, judgeIP};

int resultOf(Verdict v) {
  switch (v) {
    case Verdict::Success:
      return 0;
    case Verdict::Error:
      return -1;
    default:
      return 1;
  }
}

}  // namespace
}  // namespace airsetup

using airsetup::Exchange;

sendConfig::sendConfig(const std::string& usbPath) : m_usbPath(usbPath), m_transport(create_USBTransport()) {}

sendConfig::~sendConfig() { USBTransport::DestroyInstance(); }

void sendConfig::attempt(const Exchange& x, const unsigned char* packet, int size, int number,
                         std::vector<unsigned char>& reply) {
  // The node's own answer does not matter: without it the write and the
  // read find nothing and the attempt has no reply.
  m_transport->CT_Open(m_usbPath.c_str());
  int written = m_transport->CT_Write(packet, size, 0);
  if (x.wait) airsetup::sleepMs(airsetup::timing().*x.wait);
  reply.assign(x.replyBuffer, 0);
  int n = m_transport->CT_Read(reply.data(), static_cast<int>(reply.size()));
  // Cut to the bytes that came, so an empty vector means no reply and the last element is the
  // reply's real last byte.
  reply.resize(n > 0 ? static_cast<size_t>(n) : 0);
  m_transport->CT_Close();
  // Only counts are logged: the configuration packet carries the password.
  slog_log_(SLOG_MODE_PLAIN, SLOG_LEVEL_NFO, __LINE__, airsetup::kSrc, x.name,
            "attempt %d: wrote %d of %d bytes, reply of %d bytes", number, written, size, n);
}

int sendConfig::run(const Exchange& x, const unsigned char* packet, int size, std::vector<unsigned char>& lastReply) {
  SLog scope(SLOG_LEVEL_DEF, __LINE__, airsetup::kSrc, x.name);
  std::vector<unsigned char> reply;
  int result = 1;
  for (int i = 1; i <= x.attempts; ++i) {
    // Pauses come before the second and later attempts, so none follows the last one.
    if (i > 1 && x.pause) airsetup::sleepMs(airsetup::timing().*x.pause);
    attempt(x, packet, size, i, reply);
    // Silence does not erase an earlier answer: if attempt 3 ends in 5 and attempt 4 brings
    // nothing, getTroubleCode still answers 5. The judge below sees this attempt's reply alone.
    if (!reply.empty()) lastReply = reply;
    airsetup::Verdict v = x.judge(reply, size);
    if (v != airsetup::Verdict::Again) {
      result = airsetup::resultOf(v);
      break;
    }
  }
  slog_log_(SLOG_MODE_PLAIN, SLOG_LEVEL_NFO, __LINE__, airsetup::kSrc, x.name, "result %d", result);
  return result;
}

int sendConfig::setConfig(const unsigned char* packet, int size) {
  std::vector<unsigned char> reply;
  return run(airsetup::kSetConfig, packet, size, reply);
}

int sendConfig::resetINA(const unsigned char* packet, int size) {
  std::vector<unsigned char> reply;
  return run(airsetup::kResetINA, packet, size, reply);
}

int sendConfig::getAdapterDescriptor(const unsigned char* packet, int size) {
  std::vector<unsigned char> reply;
  return run(airsetup::kAdapterDescriptor, packet, size, reply);
}

int sendConfig::getTroubleCode(const unsigned char* packet, int size) {
  std::vector<unsigned char> reply;
  int r = run(airsetup::kTroubleCode, packet, size, reply);
  // Past this line every attempt ended in Again, so a code found below is not 0. A code of 1
  // equals the no-answer result; only the line on standard error tells them apart.
  if (r != 1) return r;
  uint8_t code = 0;
  if (airsetup::lastByte(reply.data(), reply.size(), code)) return code;
  std::fputs("airsetup: the network adapter did not answer the trouble-code query\n", stderr);
  return 1;
}

int sendConfig::getSSID(const unsigned char* packet, int size) {
  std::vector<unsigned char> reply;
  int r = run(airsetup::kSSID, packet, size, reply);
  std::string name;
  if (r == 0 && airsetup::networkNameFromReply(reply.data(), reply.size(), static_cast<size_t>(size), name)) {
    // The name is the device's text: it goes to a terminal without escapes.
    name = cvn::blank_controls(name);
    std::fwrite(name.data(), 1, name.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  return r;
}

int sendConfig::getIP(const unsigned char* packet, int size) {
  std::vector<unsigned char> reply;
  int r = run(airsetup::kIP, packet, size, reply);
  std::string address;
  if (r == 0 && airsetup::addressFromReply(reply.data(), reply.size(), address)) {
    std::printf("%s\n", address.c_str());
    std::fflush(stdout);
  }
  return r;
}
