// Helpers of the device tests: a main that blocks the device signals before
// any thread, a capture of the log records, and a device object over the
// simulated printer on a socketpair.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cvntest/logcapture.h"
#include "cvntest/tempdir.h"
#include "devcomm/hdcevent.h"
#include "fdadapter.h"
#include "hdc.h"
#include "hdtime.h"
#include "printersim.h"
#include "slog/slog.h"

namespace hostdevtest {

// Signals 58..63 blocked in the calling thread and every thread it makes.
inline void blockDeviceSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s = 58; s <= 63; ++s) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Every log record of the process while the object lives.
using LogCapture = cvntest::LogCapture;

// The listener of the tests: every event in order.
class Events : public EventListener {
 public:
  void receive(HDCEvent e) override {
    std::lock_guard<std::mutex> lock(mutex_);
    codes_.push_back(e.getEventCode());
    data_.push_back(e.getEventData());
  }
  std::vector<unsigned int> codes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return codes_;
  }
  std::vector<int> data() {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_;
  }
  // Waits until `n` events arrived; false after `ms`.
  bool waitFor(size_t n, unsigned ms) {
    for (unsigned i = 0; i < ms; ++i) {
      if (codes().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return codes().size() >= n;
  }

 private:
  std::mutex mutex_;
  std::vector<unsigned int> codes_;
  std::vector<int> data_;
};

// The protected state of the device object, for tests.
class TestHDC : public HDC {
 public:
  using HDC::HDC;
  using HDC::mEventManager;
  using HDC::mIsNetwork;
  using HDC::mReader;
  using HDC::mSequence;
  using HDC::checkForErrors;
  using HDC::setupCartridgeInfo;
  using HDC::mColorCartType;
  using HDC::mMonoCart;
  using HDC::mMonoPosition;
  using HDC::mLockNotFreeSeconds;
};

#ifdef CVN_PRINTERSIM_SCENARIOS
// The text of a scenario file of the simulated printer.
inline std::string scenarioText(const std::string& name) {
  const std::string path = std::string(CVN_PRINTERSIM_SCENARIOS) + "/" + name;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << path;
  return text.str();
}
#endif

// A properties object that is not the device library's: every answer 0.
class ForeignProperties : public DevicePropertiesIF {
 public:
  unsigned int getPrinterIdentifier() override { return 0; }
  unsigned int getPrinterStatus() override { return 0; }
  unsigned char* getPrinterAlertStatus() override { return nullptr; }
  unsigned int getPrinterProductIdentifier() override { return 0; }
  unsigned int getPrintheadTech() override { return 0; }
  int getNumOfCarts() override { return 0; }
  CartPropertiesIF* getCart(unsigned int) override { return nullptr; }
  unsigned int getCMYKHorizontalAlignment() override { return 0; }
  unsigned int getCMYKVerticalAlignment() override { return 0; }
  unsigned int getDraftBlackBidiAlignment() override { return 0; }
  unsigned int getDraftColorNearBidiAlignment() override { return 0; }
  unsigned int getBlackBidiAlignment() override { return 0; }
  unsigned int getColorNearBidiAlignment() override { return 0; }
  unsigned int getPhotoNearBidiAlignment() override { return 0; }
  unsigned int getColorVerticalBidiAlignment() override { return 0; }
  unsigned int getColorFarBidiAlignment() override { return 0; }
  unsigned int getPhotoFarBidiAlignment() override { return 0; }
  unsigned int getPhotoVerticalBidiAlignment() override { return 0; }
  unsigned int getCyanColorSkewAlignment() override { return 0; }
  unsigned int getMagentaNormalBidiAlignment() override { return 0; }
  unsigned int getYellowNormalBidiAlignment() override { return 0; }
  unsigned int getColorPrintheadHeightAlignment() override { return 0; }
  unsigned int getPhotoBlackSkewAlignment() override { return 0; }
  unsigned int getCyanBestAlignment() override { return 0; }
  unsigned int getMagentaBestAlignment() override { return 0; }
  unsigned int getYellowBestAlignment() override { return 0; }
  unsigned int getBlackBestAlignment() override { return 0; }
  unsigned int getPhotoCyanBestAlignment() override { return 0; }
  unsigned int getPrinterAlignmentBlackSkewAdjustment() override { return 0; }
  unsigned int getPrinterAlignmentBlackSkewActivatorPattern() override { return 0; }
  unsigned int getFrontTrayPaperType() override { return 0; }
  unsigned int getRearTrayPaperType() override { return 0; }
  unsigned int getActivePaperTray() override { return 0; }
  unsigned int getDuplexerSupport() override { return 0; }
  unsigned int getSecondTraySupport() override { return 0; }
  unsigned int getDuplexButtonState() override { return 0; }
  unsigned int getPaperPath() override { return 0; }
  int getColorPlanes() override { return 0; }
  unsigned int getPrintheadStatus() override { return 0; }
  unsigned int getTotalPagesPrinted() override { return 0; }
  bool isBlack(unsigned int) override { return false; }
  bool isColor(unsigned int, int&) override { return false; }
  bool isPhoto(unsigned int) override { return false; }
  bool isCartMissing(unsigned int) override { return false; }
  bool isCartInvalid(unsigned int) override { return false; }
  bool isCartAuthenticationFailure(unsigned int) override { return false; }
  void updateBlackInkLevels(DevicePropertiesIF*, int) override {}
  void updateCyanInkLevels(DevicePropertiesIF*, int) override {}
  void updateMagentaInkLevels(DevicePropertiesIF*, int) override {}
  void updateYellowInkLevels(DevicePropertiesIF*, int) override {}
  void updateTricolorInkLevels(DevicePropertiesIF*, int) override {}
  int getPropertyLength(int) override { return 0; }
  unsigned char* getPropertyData(int) override { return nullptr; }
  unsigned int getPropertyValue(int) override { return 0; }
};

// A device object over one end of a socketpair and the simulated printer,
// on its own thread, at the other. `make` builds the adapter (default: a
// plain FdIOAdapter).
using AdapterMaker = std::function<printersim::FdIOAdapter*(int fd, printersim::FdAdapterOptions)>;
struct Rig {
  explicit Rig(const std::string& scenarioText, printersim::FdAdapterOptions options = {},
               const AdapterMaker& make = nullptr) {
    std::string error;
    printersim::Scenario sc;
    ok = printersim::parseScenario(scenarioText, sc, error);
    this->error = error;
    int sv[2] = {-1, -1};
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
    printerFd = sv[1];
    adapter.reset(make ? make(sv[0], options) : new printersim::FdIOAdapter(sv[0], options));
    sim.reset(new printersim::PrinterSim(sc));
    sim->start(printerFd);
    device.reset(new TestHDC(adapter.get()));
    device->attachEventListener(&events);
  }
  ~Rig() {
    device->close();
    device.reset();
    sim->stop();
    close(printerFd);
  }
  std::vector<printersim::Bytes> requests() const { return sim->requests(); }

  bool ok = false;
  std::string error;
  int printerFd = -1;
  std::unique_ptr<printersim::FdIOAdapter> adapter;
  std::unique_ptr<printersim::PrinterSim> sim;
  Events events;
  std::unique_ptr<TestHDC> device;
};

// Time-outs of the device library shortened for a test's life.
class Scale {
 public:
  explicit Scale(unsigned millisPerSecond) { hostdev::setMillisPerSecondForTests(millisPerSecond); }
  ~Scale() { hostdev::setMillisPerSecondForTests(1000); }
};

// One device operation against a scenario: its result, the requests the
// printer saw, bytes of the first request, the events, a log line.
struct Expect {
  unsigned offset;
  printersim::Bytes bytes;
};

struct OpCase {
  const char* name;
  const char* scenario;
  std::function<HDCResult(TestHDC&)> op;
  HDCResult result;
  size_t requests;
  std::vector<Expect> firstRequest;  // bytes the first request carries
  std::vector<unsigned> events;
  const char* logLine;
};

// A nominal second lasts `millisPerSecond`: short for cases that wait out a
// silent printer, long for cases that end on an answer, which a loaded
// machine may deliver late but which then costs nothing.
inline void runCases(const std::vector<OpCase>& cases, unsigned millisPerSecond = 20) {
  Scale scale(millisPerSecond);
  LogCapture log;
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.scenario);
    ASSERT_TRUE(rig.ok) << rig.error;
    ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
    log.clear();
    EXPECT_EQ(c.op(*rig.device), c.result);
    // A silent printer's simulator may record the request only after the
    // device object gave up on it.
    rig.sim->waitForRequests(c.requests, 5000);
    const auto requests = rig.requests();
    EXPECT_EQ(requests.size(), c.requests);
    for (const Expect& e : c.firstRequest) {
      ASSERT_FALSE(requests.empty());
      ASSERT_GE(requests[0].size(), e.offset + e.bytes.size());
      EXPECT_EQ(printersim::Bytes(requests[0].begin() + e.offset, requests[0].begin() + e.offset + e.bytes.size()),
                e.bytes)
          << "at offset " << e.offset;
    }
    EXPECT_EQ(rig.events.codes(), c.events);
    if (c.logLine) {
      EXPECT_TRUE(log.contains(c.logLine)) << c.logLine;
    }
  }
}

}  // namespace hostdevtest
