// The device object against the simulated printer: life cycle, every
// operation of the request/reply cycle, the lock, events, raw data.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include "devcomm/devproto.h"
#include "devcomm/hostdev.h"
#include "eventmanager.h"
#include "hostdevtest.h"
#include "npaioreader.h"

namespace {

using hostdevtest::Rig;
using hostdevtest::Scale;
using hostdevtest::TestHDC;
using printersim::Bytes;

using hostdevtest::OpCase;
using hostdevtest::runCases;

// The code that makeEventCode builds for category 0x91, code 0x01: the low sixteen bits are those
// two bytes, 0x9101, and the top byte 0x2E holds class 0x20 and severity 0xE.
const unsigned kNotFree = 0x2E9101;
// The busy reply has the bytes of the busy alert: the event manager, which
// sees every frame, raises ALERT_BUSY for it.
const std::vector<unsigned> kBusy = {ALERT_BUSY};

// Fixed arguments, all fitting in a byte, so the "granted at once" case can compare the request:
// from byte 7 on it expects the lock selector 0x03 and then these eight values in this order.
HDCResult lockCall(TestHDC& d) { return d.lock(1, 4, 0, 0, 2, 3, 1, 9); }

// startJob writes the id through a reference, so it needs a variable. The table cases compare only
// the result; the id itself is checked in StartJobHandsOutTheSignedJobId.
short gJob = 0;
HDCResult startJobCall(TestHDC& d) {
  gJob = 77;
  return d.startJob(gJob);
}

TEST(HDC, JobStartParametersAndEnd) {
  // 300 is 0x012C and is expected high byte first at bytes 8 and 9 of the request, followed by
  // 0x30 and 3. Byte 8 of the reply decides the result: 0x30 and 0x32 succeed, 0x31 fails, and a
  // reply too short to hold that byte is a command error.
  auto params = [](TestHDC& d) { return d.setupJobParameters(1, 300, 0x30, 3); };
  // The id has a non-zero high byte on purpose: bytes 7 and 8 are expected as 00 02, so only the
  // low byte of 0x0102 is sent. The reply must repeat byte 7, which is why an echo with 01 there
  // is ignored and the wait runs out.
  auto endJob = [](TestHDC& d) { return d.endJob(0x0102); };
  // Each row gives a name, the printer script, the call, its result, the number of requests sent,
  // request bytes expected from an offset on, the events raised and a text the log must hold.
  // Empty braces or nullptr stand where a row has nothing particular to compare.
  runCases({
      {"start job id 42", "on 04 01\n  echo 7=00,2A\n", startJobCall, HDC_SUCCESS, 1, {}, {},
       "got the correct response"},
      {"start job busy first", "on 04 01\n  busy ; echo 7=00,2A\n", startJobCall, HDC_BUSY, 1, {}, kBusy,
       "We a got a busy response.Returning HDC_BUSY"},
      {"start job foreign reply ignored", "on 04 01\n  frame 40 09 09 ; echo 7=00,2A\n", startJobCall, HDC_SUCCESS,
       1, {}, {}, "ignoring response"},
      {"start job error flag", "on 04 01\n  frame D4 09 09\n", startJobCall, HDC_COMMANDERROR, 1, {}, {},
       "Error in command.Returning HDC_COMMANDERROR"},
      {"start job silence", "default silent\n", startJobCall, HDC_WAITEXCEEDED, 1, {}, {}, "wait exceeded exiting"},
      {"start job reply without id", "on 04 01\n  echo\n", startJobCall, HDC_COMMANDERROR, 1, {}, {},
       "EXIT: HDC::startJob - returning 5"},
      {"parameters written, '0' answer", "on 04 03\n  echo 8=30\n", params, HDC_SUCCESS, 1,
       {{8, {0x01, 0x2C, 0x30, 0x03}}}, {}, "EXIT: HDC::setupJobParameters - returning 0"},
      {"parameters '2' answer", "on 04 03\n  echo 8=32\n", params, HDC_SUCCESS, 1, {}, {}, nullptr},
      {"parameters '1' answer", "on 04 03\n  echo 8=31\n", params, HDC_FAILED, 1, {}, {}, nullptr},
      {"parameters reply of 8 bytes", "on 04 03\n  frame 40 04 03 00 00\n", params, HDC_COMMANDERROR, 1, {}, {},
       nullptr},
      {"end job low byte only", "on 04 02\n  echo\n", endJob, HDC_SUCCESS, 1, {{7, {0x00, 0x02}}}, {},
       "EXIT: HDC::endjob - returning 0"},
      {"end job echo with another byte 7", "on 04 02\n  echo 7=01\n", endJob, HDC_WAITEXCEEDED, 1, {}, {},
       "ignoring response"},
  });
}

TEST(HDC, StartJobHandsOutTheSignedJobId) {
  // The scale is the real milliseconds that one nominal second takes: under Scale(100) ten seconds
  // last one. At 20, startJob's nominal 15 seconds shrink to about 300 ms, which the silent
  // printer below makes the test wait out in full.
  Scale scale(20);
  // The id is two bytes, high byte first, read as a signed 16-bit number: 00,2A is 42, and FF,FE
  // is 0xFFFE, which is -2.
  for (auto c : {std::make_pair("00,2A", 42), std::make_pair("FF,FE", -2)}) {
    Rig rig(std::string("on 04 01\n  echo 7=") + c.first + "\n");
    ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
    short job = 0;
    EXPECT_EQ(rig.device->startJob(job), HDC_SUCCESS);
    EXPECT_EQ(job, c.second);
  }
  Rig silent("default silent\n");
  ASSERT_EQ(silent.device->open(), HDC_SUCCESS);
  // A value other than 0 shows that a failed startJob leaves the caller's variable untouched.
  short job = 5;
  EXPECT_EQ(silent.device->startJob(job), HDC_WAITEXCEEDED);
  EXPECT_EQ(job, 5);
}

TEST(HDC, LockAndUnlock) {
  // The alert is expected once however many "not free" answers come in, and is withdrawn on each
  // way out tested below: granted, error reply, or silence.
  const std::vector<unsigned> raisedAndCleared = {kNotFree, CLEAR_ALERT};
  auto unlock = [](TestHDC& d) { return d.unLock(); };
  // Silence and "not free" are counted apart. A silent printer gets eight requests; one "not free"
  // answer followed by silence gives nine, so that answer uses up none of the eight. A busy reply
  // does not end a lock, whereas startJob returns HDC_BUSY for it.
  runCases({
      {"granted at once", "on 04 05 00 03\n  echo 8=00\n", lockCall, HDC_SUCCESS, 1,
       {{7, {0x03, 1, 4, 0, 0, 2, 3, 1, 9}}}, {}, "got the correct response"},
      {"not free twice, then granted",
       "on 04 05 00 03\n  notfree\n  notfree\n  echo 8=00\n", lockCall, HDC_SUCCESS, 3, {}, raisedAndCleared,
       "EXIT: HDC::lock - returning 0"},
      {"any other answer byte is granted", "on 04 05 00 03\n  echo 8=05\n", lockCall, HDC_SUCCESS, 1, {}, {}, nullptr},
      {"busy and unlock echo are no answer", "on 04 05 00 03\n  busy ; echo 7=02 ; echo 8=00\n", lockCall,
       HDC_SUCCESS, 1, {}, kBusy, "ignoring response"},
      {"error reply", "on 04 05 00 03\n  frame D0 09 09\n", lockCall, HDC_COMMANDERROR, 1, {}, {}, nullptr},
      {"error reply after not free clears the alert", "on 04 05 00 03\n  notfree\n  frame D0 09 09\n", lockCall,
       HDC_COMMANDERROR, 2, {}, raisedAndCleared, nullptr},
      {"matching reply without answer byte", "on 04 05 00 03\n  frame 40 04 05 00 03\n", lockCall,
       HDC_COMMANDERROR, 1, {}, {}, nullptr},
      {"silent printer: eight requests, then given up", "default silent\n", lockCall, HDC_WAITEXCEEDED, 8, {}, {},
       "wait exceeded exiting"},
      {"not free, then silence", "on 04 05 00 03\n  notfree\n  silent\n", lockCall, HDC_WAITEXCEEDED, 9, {},
       raisedAndCleared, nullptr},
      {"unlock", "on 04 05 00 02\n  echo\n", unlock, HDC_SUCCESS, 1, {{7, {0x02}}}, {},
       "EXIT: HDC::unLock - returning 0"},
      {"unlock busy dropped", "on 04 05 00 02\n  busy\n", unlock, HDC_WAITEXCEEDED, 1, {}, kBusy,
       "wait exceeded exiting"},
      {"lock rejected", hostdevtest::scenarioText("lock-rejected.sim").c_str(), lockCall, HDC_COMMANDERROR, 1, {},
       {}, "Error in command.Returning HDC_COMMANDERROR"},
  });
}

// A printer another host holds for ever: asked again at a pace it can
// bear, until the time allowed runs out (HDC_BUSY), the alert raised once
// and withdrawn.
TEST(HDC, LockOnATakenPrinterIsPacedAndBounded) {
  Scale scale(100);
  Rig rig(hostdevtest::scenarioText("lock-held.sim"));
  ASSERT_TRUE(rig.ok) << rig.error;
  ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
  rig.device->mLockNotFreeSeconds = 10;  // one real second here
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(lockCall(*rig.device), HDC_BUSY);
  // The bound uses the time really taken, so a slow machine cannot break it. One request per 50 ms
  // is 20 a second; the extra 2 cover the first request and the rounding. A run of exactly one
  // second may send 22.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // A pause of 50 ms (500 ms nominal) after each answer.
  EXPECT_LE(rig.requests().size(), static_cast<size_t>(seconds * 20) + 2);
  EXPECT_EQ(rig.events.codes(), (std::vector<unsigned>{kNotFree, CLEAR_ALERT}));
}

// abortWaits from another thread ends the operation in progress soon,
// whatever it waits for: a printer that is taken, one that is silent, one
// that never confirms a cancel. The waits keep their real length, so only
// the abort can end them in time.
TEST(HDC, AbortEndsTheWaitsAndRetriesInProgress) {
  struct Case {
    const char* name;
    std::string scenario;
    std::function<HDCResult(TestHDC&)> op;
  };
  // Static, so that the lambda below can use it without a capture and the bytes stay valid while
  // the other thread sends them.
  static unsigned char block[100] = {};
  const Case cases[] = {
      {"lock on a taken printer", hostdevtest::scenarioText("lock-held.sim"), lockCall},
      {"lock on a silent printer", "default silent\n", lockCall},
      {"print data to a silent printer", "on printdata\n  silent\n",
       [](TestHDC& d) { return d.sendPrintData(block, sizeof block); }},
      {"cancel never confirmed", "", [](TestHDC& d) { return d.cancelJob(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.scenario);
    ASSERT_TRUE(rig.ok) << rig.error;
    ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
    // The future is declared after the rig and is therefore destroyed before it. A future from
    // std::async waits for its thread in the destructor, so even when an assertion leaves the loop
    // early the operation has ended before the device goes away.
    auto op = std::async(std::launch::async, [&] {
      hostdevtest::blockDeviceSignals();
      return c.op(*rig.device);
    });
    // The abort must hit an operation already under way. If it came first, lock would return
    // HDC_FAILED without sending anything, and the case would pass without having ended a wait.
    // The pause that follows gives the call time to settle into its wait or retry.
    ASSERT_TRUE(rig.sim->waitForRequests(1, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto aborted = std::chrono::steady_clock::now();
    rig.device->abortWaits();
    // The 60 seconds only keep a stuck operation from blocking here without a message; the limit
    // actually tested is the 5 seconds on the next line.
    ASSERT_EQ(op.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - aborted, std::chrono::seconds(5));
    EXPECT_EQ(op.get(), HDC_FAILED);
    // Counted after the operation has returned and compared again 200 ms later, so a retry still
    // running in the background would show up as an extra write.
    const auto writes = rig.adapter->writes();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(rig.adapter->writes(), writes) << "nothing more is written";
  }
}

// After an abort single requests still go out (the job must still release
// the printer), but nobody waits long for their answer.
TEST(HDC, AfterAnAbortRequestsGoOutWithShortWaits) {
  Rig rig("on 04 05 00 02\n  echo\non 04 01\n  silent\n");
  ASSERT_TRUE(rig.ok) << rig.error;
  ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
  // No operation is running here, so the abort has nothing to interrupt. The calls below show that
  // it stays in force for later operations on the same device.
  rig.device->abortWaits();
  EXPECT_EQ(rig.device->unLock(), HDC_SUCCESS);
  short job = 0;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(rig.device->startJob(job), HDC_WAITEXCEEDED);
  // A second instead of 15.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8));
  // Lock is refused before it sends anything, unlike unLock and startJob, whose two requests are
  // the only ones counted below.
  EXPECT_EQ(lockCall(*rig.device), HDC_FAILED);
  EXPECT_EQ(rig.requests().size(), 2u);
}

TEST(HDC, PowerLoopBackAlertsAndJobsCompleted) {
  // Of the silent cases here, only the loop-back raises this event, and it returns HDC_FAILED.
  // Power-on and jobs-completed return HDC_WAITEXCEEDED and raise nothing.
  const std::vector<unsigned> commError = {ERROR_PRINTER_COMMUNICATION};
  // Power on and power off are the same command, told apart by byte 7 of the request: 01 or 02.
  // The reply must carry the same byte, so an echo with 02 does not answer a power-on.
  auto powerOn = [](TestHDC& d) { return d.powerOn(); };
  auto powerOff = [](TestHDC& d) { return d.powerOff(); };
  auto loopBack = [](TestHDC& d) { return d.dataLoopBack(); };
  auto reg = [](TestHDC& d) { return d.registerForAlerts(); };
  auto unreg = [](TestHDC& d) { return d.unRegisterForAlerts(); };
  // Only the low byte of 0x0123 is expected in the request, as 00 23 at bytes 8 and 9. The job
  // counts as still printing when the reply has flag 0x50 and a non-zero value in bytes 6 to 8;
  // flag 0x40, or a reply that ends before those bytes are complete, counts as done.
  auto done = [](TestHDC& d) { return d.queryJobsCompleted(0x0123); };
  // Each ends on an answer: deadlines of a second and more.
  runCases(
      {
          {"power on", "on 01 06\n  echo\n", powerOn, HDC_SUCCESS, 1, {{7, {0x01}}}, {}, nullptr},
          {"power off busy", "on 01 06\n  busy\n", powerOff, HDC_BUSY, 1, {{7, {0x02}}}, kBusy, nullptr},
          {"loop-back answer with other data", "on 00 01\n  echo 6=FF,FF\n", loopBack, HDC_SUCCESS, 1, {}, {},
           nullptr},
          {"not supported, other command", "on 00 01\n  frame D8 09 09\n", loopBack, HDC_COMMANDERROR, 1, {}, {},
           nullptr},
          {"register", "on 07 01\n  echo\n", reg, HDC_SUCCESS, 1, {{8, {0x10}}}, {}, nullptr},
          {"register busy", "on 07 01\n  busy\n", reg, HDC_BUSY, 1, {}, kBusy, nullptr},
          {"unregister", "on 07 01\n  echo\n", unreg, HDC_SUCCESS, 1, {{8, {0x00}}}, {}, nullptr},
          {"still printing", "on 05 02\n  echo 50 6=00,00,01\n", done, HDC_FAILED, 1, {{8, {0x00, 0x23}}}, {},
           "printer not done printing.HDC_FAIL"},
          {"done", "on 05 02\n  echo 50 6=00,00,00\n", done, HDC_SUCCESS, 1, {}, {}, "got the correct response"},
          {"flag 0x40 is done", "on 05 02\n  echo 40 6=00,00,01\n", done, HDC_SUCCESS, 1, {}, {}, nullptr},
          {"8-byte reply is done", "on 05 02\n  frame 50 05 02 00 00\n", done, HDC_SUCCESS, 1, {}, {}, nullptr},
      },
      250);
  // Each waits the deadline out; the ignored echo still has most of a
  // second to arrive first.
  runCases(
      {
          {"power on echo of power off", "on 01 06\n  echo 7=02\n", powerOn, HDC_WAITEXCEEDED, 1, {}, {},
           "not a poweron response"},
          {"loop-back silence", "default silent\n", loopBack, HDC_FAILED, 1, {}, commError, "waiting exceeded"},
          {"jobs-completed silence", "default silent\n", done, HDC_WAITEXCEEDED, 1, {}, {}, nullptr},
      },
      60);
}

// Each maintenance block reaches the printer whole, as print data without
// padding, and the block goes back to the request library.
TEST(HDC, MaintenanceBlocksReachThePrinter) {
  // Pairs each device operation with the request library function that builds its block. The
  // builder reports the length through its argument, and the caller returns the block with
  // npalib_free.
  const std::vector<std::pair<HDCResult (HDC::*)(), unsigned char* (*)(int*)>> jobs = {
      {&HDC::alignmentJob, &npalib_createAlignmentData},
      {&HDC::cleanNozzleJob, &npalib_createCleanNozzleData},
      {&HDC::deepClean, &npalib_createDeepCleanData},
      {&HDC::fwTestPage, &npalib_createFWTestPageData},
  };
  for (const auto& job : jobs) {
    Rig rig("");
    ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
    // The outer parentheses are needed because a call binds tighter than ->*, and get() because
    // unique_ptr has no ->* operator.
    EXPECT_EQ((rig.device.get()->*job.first)(), HDC_SUCCESS);
    int length = 0;
    // The expected bytes come from a second call of the same builder, so the comparison relies on
    // it giving the same block each time.
    unsigned char* block = job.second(&length);
    EXPECT_EQ(rig.sim->payload(), Bytes(block, block + length));
    npalib_free(block);
  }
  Scale scale(20);
  Rig silent("default silent\non printdata\n  silent\n");
  ASSERT_EQ(silent.device->open(), HDC_SUCCESS);
  EXPECT_EQ(silent.device->deepClean(), HDC_WAITEXCEEDED);
}

TEST(HDC, OpenAndCloseFollowTheChannel) {
  // The open status of the adapter decides three things: the result, whether the device regards
  // itself as networked, and whether the reader thread runs. A failed open must leave no thread
  // behind.
  struct Case {
    int status;
    HDCResult result;
    bool network;
    bool thread;
  };
  const Case cases[] = {
      {IO_OPEN_LOCAL, HDC_SUCCESS, false, true},
      {IO_OPEN_NETWORK, HDC_SUCCESS, true, true},
      {IO_OPEN_FAILED, HDC_FAILED, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    printersim::FdAdapterOptions o;
    o.openStatus = c.status;
    Rig rig("", o);
    EXPECT_EQ(rig.device->open(), c.result);
    EXPECT_EQ(rig.device->mIsNetwork, c.network);
    EXPECT_EQ(rig.device->mReader->isRunning(), c.thread);
    // Close succeeds even after a failed open, since there is an adapter to close. The device
    // built on a null adapter further down fails both calls.
    EXPECT_EQ(rig.device->close(), HDC_SUCCESS);
    EXPECT_FALSE(rig.device->mReader->isRunning());
  }
  HDC none(nullptr);
  EXPECT_EQ(none.open(), HDC_FAILED);
  EXPECT_EQ(none.close(), HDC_FAILED);
  hdc_deleteInstance(nullptr);
}

// The reader sits in a back-channel read of a silent printer; close ends it
// (a hang here is caught by the test time-out).
TEST(HDC, CloseDuringAReadReturns) {
  printersim::FdAdapterOptions o;
  o.backChannelBytes = 64;
  o.readTimeoutMs = 1000;
  Rig rig("default silent\n", o);
  ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
  EXPECT_EQ(rig.device->open(), HDC_SUCCESS);  // a second open starts no second reader
  // Gives the reader time to enter its read, which can last up to a second, so that close meets it
  // there and not before it has started.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(rig.device->close(), HDC_SUCCESS);
  EXPECT_FALSE(rig.device->mReader->isRunning());
}

// Replies cut into pieces of any size, bytes ahead of them, and a back
// channel that delivers a few bytes per read.
TEST(HDC, RepliesSurviveSplitsStrayBytesAndShortReads) {
  Scale scale(200);
  // The reply carries data at bytes 7 and 8, so it is at least nine bytes long and needs at least
  // five reads of two bytes. The reader has to keep a partial frame from one read to the next.
  printersim::FdAdapterOptions shortReads;
  shortReads.backChannelBytes = 2;
  shortReads.readTimeoutMs = 50;
  const std::pair<const char*, printersim::FdAdapterOptions> cases[] = {
      {"split 1 1\non 04 01\n  echo 7=00,2A\n", {}},
      {"on 04 01\n  raw 00 11 A5 ; echo 7=00,2A\n", {}},
      {"on 04 01\n  echo 7=00,2A\n", shortReads},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    Rig rig(c.first, c.second);
    ASSERT_TRUE(rig.ok) << rig.error;
    ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
    short job = 0;
    EXPECT_EQ(rig.device->startJob(job), HDC_SUCCESS);
    EXPECT_EQ(job, 42);
  }
}

// The request still goes out, so the first call merely waits in vain; the second finds the
// connection gone. Writing to a closed stream raises SIGPIPE by default on POSIX systems, and that
// would kill the program instead of giving HDC_FAILED.
TEST(HDC, PrinterThatGoesAwayEndsTheWaitNotTheProcess) {
  Scale scale(20);
  Rig rig("on 04 01\n  disconnect\n");
  ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
  short job = 0;
  EXPECT_EQ(rig.device->startJob(job), HDC_WAITEXCEEDED);
  EXPECT_EQ(rig.device->endJob(job), HDC_FAILED);  // the write fails now
}

TEST(EventManager, EventCodesOfEveryCategoryAndCode) {
  // In an event code the low sixteen bits are category and code, and the top byte is class plus
  // severity: 0x90/0x0B gives 0x2F900B. Fatal does not follow from severity: 0x95/0x01 also has
  // severity 0xF and is not fatal.
  struct Golden {
    unsigned char category, code;
    unsigned int event;
    bool fatal;
  };
  const Golden goldens[] = {
      {0x01, 0x01, 0x1C0001, false}, {0x00, 0x01, 0x1C0001, false}, {0x01, 0x02, 0x1E0102, false},
      {0x90, 0x0B, 0x2F900B, true},  {0x90, 0x05, 0x2F9005, true},  {0x80, 0x05, 0x1F8005, false},
      {0x77, 0x01, 0x107701, false}, {0x30, 0x06, 0x203006, false}, {0x00, 0x00, CLEAR_ALERT, false},
      {0x95, 0x01, 0x2F9501, false}, {0x91, 0x01, kNotFree, false}, {0x40, 0x15, ALERT_PAGE_EJECT, false},
      {0x93, 0x15, ERROR_PAGE_EJECT, false}, {0x11, 0x00, ERROR_START, false}, {0x11, 0x01, ERROR_END, false},
      {0x30, 0x00, PAPER_OUT_RESOLVED, false}, {0x30, 0x05, ERROR_INSERT_PAPER_TRAY, false},
      {0xFF, 0x01, ALERT_BUSY, false}, {0x51, 0x05, ALERT_TRICOLOR_STATUS, false}, {0x51, 0x01, 0x1C5101, false},
      {0x50, 0x30, 0x2D5030, false}, {0x50, 0x35, 0x2E5035, false}, {0x50, 0x34, 0x2F5034, false},
      {0x50, 0x54, 0x205054, false}, {0x40, 0x1B, 0x1D401B, false}, {0x40, 0x43, 0x1F4043, false},
      {0x20, 0x5C, 0x1F205C, false}, {0x60, 0x2E, 0x2E602E, false}, {0x60, 0x2F, 0x20602F, false},
      {0x70, 0x11, 0x2E7011, false}, {0x92, 0x08, 0x1C9208, false}, {0x94, 0x51, 0x2E9451, false},
      {0x96, 0x61, 0x2C9661, false}, {0x96, 0x62, 0x2E9662, false}, {0x93, 0x43, 0x2E9343, false},
      {0x90, 0x0C, 0x2E900C, false}, {0x80, 0x13, 0x1E8013, false}, {0x91, 0x02, 0x2C9102, false},
  };
  EventManager m;
  for (const Golden& g : goldens) {
    SCOPED_TRACE(testing::Message() << std::hex << int(g.category) << "/" << int(g.code));
    EXPECT_EQ(m.createEventCode(g.category, g.code), g.event);
    // isFatal speaks of the code created last, so it has to follow createEventCode. One manager
    // serves all rows, and the plain codes after the fatal ones show that the flag is reset.
    EXPECT_EQ(m.isFatal(), g.fatal);
  }
  // Every category and code: the low bytes carry them (the POR code of the
  // other alerts excepted), the class and severity are known values, and
  // only two codes are fatal.
  const std::vector<unsigned> knownCategories = {0x00, 0x01, 0x11, 0x20, 0x30, 0x40, 0x50, 0x51, 0x60, 0x70,
                                                 0x80, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0xFF};
  for (unsigned cat = 0; cat < 256; ++cat) {
    for (unsigned code = 0; code < 256; ++code) {
      const EventCode e = EventManager::makeEventCode(static_cast<unsigned char>(cat), static_cast<unsigned char>(code));
      // 0x01/0x01 loses its category and becomes 0x0001, the same low bits as 0x00/0x01. Both rows
      // in the table above give 0x1C0001.
      const unsigned expectLow = (cat == 0x01 && code == 0x01) ? 0x0001 : (cat << 8 | code);
      ASSERT_EQ(e.code & 0xFFFF, expectLow);
      // For 0x2F900B the top byte is 0x2F: class 0x20, severity 0x0F. A category outside the list
      // must give exactly 0x10 there, as 0x77/0x01 does with 0x107701.
      const unsigned cls = (e.code >> 16) & 0xF0, sev = (e.code >> 16) & 0x0F;
      const bool known = std::find(knownCategories.begin(), knownCategories.end(), cat) != knownCategories.end();
      ASSERT_TRUE(known ? (cls == 0x10 || cls == 0x20) : (e.code >> 16) == 0x10) << cat << "/" << code;
      ASSERT_TRUE(sev == 0 || sev >= 0xC);
      ASSERT_EQ(e.fatal, cat == 0x90 && (code == 0x05 || code == 0x0B));
    }
  }
}

TEST(EventManager, ListenersInAttachOrderAndFatalAnswer) {
  // Both listeners append to one shared log, so it shows the order in which they were called and
  // not just that each was.
  struct Ordered : EventListener {
    Ordered(std::vector<int>& log, int id) : log(log), id(id) {}
    void receive(HDCEvent) override { log.push_back(id); }
    std::vector<int>& log;
    int id;
  };
  std::vector<int> order;
  Ordered a(order, 1), b(order, 2);
  // Declared after the listeners, so it is destroyed before them and its pointers to them stay
  // valid for as long as it exists. No adapter is needed, because processErrorCode works on the
  // two bytes it is given, category then code.
  HDC device(nullptr);
  device.attachEventListener(&a);
  device.attachEventListener(&b);
  unsigned char fatal[2] = {0x90, 0x0B};
  unsigned char plain[2] = {0x80, 0x05};
  EXPECT_EQ(device.processErrorCode(fatal), 1);
  EXPECT_EQ(device.processErrorCode(plain), 0);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2}));
}

// ---- raw data and files --------------------------------------------------------

// Records each write's size; can fail one write or answer sendFile itself.
class RecordingAdapter : public printersim::FdIOAdapter {
 public:
  using FdIOAdapter::FdIOAdapter;
  // The size is recorded before the outcome is chosen, so failed and postponed attempts count too.
  // That also makes failWrite 1-based: the first write is compared when the list holds one entry,
  // and 0 never matches.
  int write(unsigned char* data, unsigned int size, unsigned int& count) override {
    sizes.push_back(size);
    if (sizes.size() == failWrite) return IO_WRITE_FAILED;
    if (againFor > 0) {
      --againFor;
      return IO_WRITE_AGAIN;
    }
    return FdIOAdapter::write(data, size, count);
  }
  int sendFile(int fd, unsigned int size, unsigned int& count) override {
    ++sendFiles;
    // Any non-zero status is returned without sending a byte, which lets a test pick the path
    // sendRawFile takes next. The call has already been counted.
    if (sendFileStatus) return sendFileStatus;
    return FdIOAdapter::sendFile(fd, size, count);
  }
  std::vector<unsigned> sizes;
  size_t failWrite = 0;     // 1-based write to fail; 0: none
  int againFor = 0;         // writes answering IO_WRITE_AGAIN first
  int sendFileStatus = 0;   // 0: the real one
  int sendFiles = 0;
};

// A device over the recording adapter and a printer that takes raw bytes.
struct RawSetup {
  // One end of the socket pair goes to the adapter, the other to the simulated printer, which is
  // started before the device opens so that something is already taking the bytes.
  RawSetup() {
    printersim::Scenario sc;
    std::string error;
    printersim::parseScenario("input raw\n", sc, error);
    int sv[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
    printerFd = sv[1];
    adapter.reset(new RecordingAdapter(sv[0]));
    sim.reset(new printersim::PrinterSim(sc));
    sim->start(printerFd);
    device.reset(new HDC(adapter.get()));
    device->open();
  }
  // The order matters: the device uses the adapter through a plain pointer, so it is closed and
  // destroyed while the adapter still exists, and the simulator is stopped before its descriptor
  // is closed.
  ~RawSetup() {
    device->close();
    device.reset();
    sim->stop();
    close(printerFd);
  }
  // Polls for about two seconds at most, then returns whatever has arrived. Missing bytes
  // therefore show up as a failed comparison in the caller and not as a hang.
  Bytes received(size_t n) {
    for (int i = 0; i < 2000 && sim->rawInput().size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return sim->rawInput();
  }
  int printerFd;
  std::unique_ptr<RecordingAdapter> adapter;
  std::unique_ptr<printersim::PrinterSim> sim;
  std::unique_ptr<HDC> device;
};

std::string writeFile(const cvntest::TempDir& dir, const Bytes& content) {
  const std::string path = dir.File("raw.bin");
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
  return path;
}

// i * 7 alone would repeat every 256 bytes; adding i / 256 shifts each run by one. Byte 0 is 0,
// byte 256 is 1 and byte 8192, where the second block starts, is 32, so swapped or repeated blocks
// are noticed.
Bytes pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return b;
}

TEST(HDC, SendRawFile) {
  hostdevtest::LogCapture log;
  cvntest::TempDir dir("cvn-rawfile");
  const Bytes content = pattern(20000);
  const std::string path = writeFile(dir, content);

  {
    SCOPED_TRACE("kernel copy");
    RawSetup r;
    EXPECT_EQ(r.device->sendRawFile(path.c_str()), 0);
    EXPECT_EQ(r.received(content.size()), content);
    EXPECT_TRUE(log.contains("sending file ok with size: 20000"));
  }
  {
    SCOPED_TRACE("blocks");
    RawSetup r;
    // This status is what makes sendRawFile fall back to its own blocks; with IO_WRITE_FAILED,
    // tested below, it gives up. The 20000 bytes split into 8192 + 8192 + 3616.
    r.adapter->sendFileStatus = IO_SENDFILE_UNSUPPORTED;
    EXPECT_EQ(r.device->sendRawFile(path.c_str()), 0);
    EXPECT_EQ(r.adapter->sizes, (std::vector<unsigned>{8192, 8192, 3616}));
    EXPECT_EQ(r.received(content.size()), content);
    EXPECT_TRUE(log.contains("sending file as blocks"));
  }
  {
    SCOPED_TRACE("second block fails");
    RawSetup r;
    r.adapter->sendFileStatus = IO_SENDFILE_UNSUPPORTED;
    r.adapter->failWrite = 2;
    EXPECT_EQ(r.device->sendRawFile(path.c_str()), 1);
    // The third block is not attempted once the second has failed.
    EXPECT_EQ(r.adapter->sizes, (std::vector<unsigned>{8192, 8192}));
  }
  {
    SCOPED_TRACE("adapter refuses");
    RawSetup r;
    r.adapter->sendFileStatus = IO_WRITE_FAILED;
    // The log spans all the sections, so it is emptied to make sure that "failed" comes from this
    // one.
    log.clear();
    EXPECT_EQ(r.device->sendRawFile(path.c_str()), 1);
    EXPECT_TRUE(log.contains("failed"));
  }
  {
    SCOPED_TRACE("missing file");
    RawSetup r;
    EXPECT_EQ(r.device->sendRawFile(dir.File("none").c_str()), 1);
    EXPECT_EQ(r.adapter->sendFiles, 0);
  }
  {
    SCOPED_TRACE("larger than a 32-bit count");
    RawSetup r;
    const std::string big = dir.File("big.bin");
    FILE* f = std::fopen(big.c_str(), "wb");
    // The size is 2^32 + 1, which cut to 32 bits would look like a file of one byte. ftruncate
    // sets the length without writing the data. The file must be refused before the adapter is
    // asked.
    ASSERT_EQ(ftruncate(fileno(f), 0x100000001LL), 0);
    std::fclose(f);
    EXPECT_EQ(r.device->sendRawFile(big.c_str()), 1);
    EXPECT_EQ(r.adapter->sendFiles, 0);
  }
}

TEST(HDC, SendRawDataRetriesBrieflyAndGivesUp) {
  Scale scale(5);
  RawSetup r;
  Bytes data = pattern(100);
  EXPECT_EQ(r.device->sendRawData(data.data(), 0), HDC_SUCCESS);
  EXPECT_TRUE(r.adapter->sizes.empty());
  // Three postponed tries and the one that succeeds make the four writes expected below. The
  // postponed ones pass nothing on, so the printer gets the 100 bytes just once.
  r.adapter->againFor = 3;
  EXPECT_EQ(r.device->sendRawData(data.data(), 100), HDC_SUCCESS);
  EXPECT_EQ(r.adapter->sizes.size(), 4u);
  EXPECT_EQ(r.received(100), data);
  // Far more refusals than the call could use up, so only its own limit on retries can end it.
  r.adapter->againFor = 1 << 30;
  EXPECT_EQ(r.device->sendRawData(data.data(), 100), HDC_FAILED);
}

}  // namespace
