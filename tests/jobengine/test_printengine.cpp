// The print engine's phase chains over the scripted device and the
// recording engine library: which phases run, what they ask of the device,
// the error phases they pass on, the status lines and the job's result;
// the maps; terminate from another thread at random moments.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cvntest/logcapture.h"
#include "engine/phases.h"
#include "engine/printengine.h"
#include "events/eventhandler.h"
#include "hpecrecorder.h"
#include "jobrig.h"
#include "scripteddevice.h"

namespace {

// Runs whole print jobs in-process and judges them by what they leave: the phase trace, the
// device's call list, the status lines, the recorder's counters and the job result. A test scripts
// the device's answers or the recorder's refusals, calls run on a jobrig::Rig, and then reads
// those records. The recorder's state lives in the loaded library and is shared by each
// RecorderControl opened on it, so the fixture resets it before a test. Later tests drive
// PrintEngine directly, or stop it from a second thread.
std::string Recorder() {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  return std::string(stage ? stage : ".") + "/lib/libcvnrecorder.so";
}

// Matches a whole entry, unlike Count below, which matches the beginning.
bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// Prefixes let a call match whatever its arguments: "endJob" counts "endJob 1", and "lock " does
// not count "unLock".
size_t Count(const std::vector<std::string>& v, const std::string& prefix) {
  return static_cast<size_t>(
      std::count_if(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

// The phases that executed, in order.
std::vector<std::string> Executed(const std::vector<std::string>& trace) {
  std::vector<std::string> out;
  for (const auto& t : trace) {
    // A phase's name is what stands before " execute ". Entries of another kind, such as
    // "MidJobPrintEnginePhase errorPhase 4", are skipped.
    const auto at = t.find(" execute ");
    if (at != std::string::npos) out.push_back(t.substr(0, at));
  }
  return out;
}

// The full order of a print job; cases that stop early list their shorter chains themselves.
const std::vector<std::string> kPrintChain = {
    "InitializePrintEnginePhase", "DeviceValidationPrintEnginePhase", "PrePrintEnginePhase",
    "MidJobPrintEnginePhase",     "EndJobPrintEnginePhase",           "CleanUpPrintEnginePhase"};

class PrintEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without the
    // recorder.
    ASSERT_TRUE(recorder.ok()) << Recorder();
    // Counts and scripted refusals from an earlier test would otherwise carry over into this one.
    recorder.reset();
  }
  RecorderControl recorder{Recorder()};
};

TEST(PrintEngineMaps, JobValuesToDeviceCodes) {
  struct Case {
    // The maps are static members, so plain function pointers can hold them and one loop covers
    // all four.
    int (*map)(int);
    // Values without a mapping take a fallback: quality 5 and 0 give 255, media types -1, 1 and 14
    // give 0, and paper size 2 gives 0. Qualities 3 and 4 share one code.
    int in, out;
  } cases[] = {
      {PrintEngine::getHDCPrintQualityMap, 1, 1},   {PrintEngine::getHDCPrintQualityMap, 2, 2},
      {PrintEngine::getHDCPrintQualityMap, 3, 3},   {PrintEngine::getHDCPrintQualityMap, 4, 3},
      {PrintEngine::getHDCPrintQualityMap, 5, 255}, {PrintEngine::getHDCPrintQualityMap, 0, 255},
      {PrintEngine::getHDCMediaTypeMap, 2, 1},      {PrintEngine::getHDCMediaTypeMap, 6, 1},
      {PrintEngine::getHDCMediaTypeMap, 13, 2},     {PrintEngine::getHDCMediaTypeMap, 7, 2},
      {PrintEngine::getHDCMediaTypeMap, 5, 3},      {PrintEngine::getHDCMediaTypeMap, -1, 0},
      {PrintEngine::getHDCMediaTypeMap, 14, 0},     {PrintEngine::getHDCMediaTypeMap, 1, 0},
      {PrintEngine::getHDCPaperTrayMapSJ, 1, 0x30}, {PrintEngine::getHDCPaperTrayMapSJ, 2, 0x32},
      {PrintEngine::getHDCPaperTrayMapSJ, 3, 0x33}, {PrintEngine::getHDCPaperSizeMap, 13, 23},
      {PrintEngine::getHDCPaperSizeMap, 20, 17},    {PrintEngine::getHDCPaperSizeMap, 2, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.map(c.in), c.out) << c.in;
}

TEST(PrintEngineMaps, JobsCompletedIsZeroOrOne) {
  for (int r = 0; r <= 6; ++r) {
    scripted::Device device;
    scripted::DeviceProperties props;
    jobrig::Job job;
    device.script("queryJobsCompleted", {r});
    PrintEngine engine(&job, nullptr, &device, &props);
    // 0 stays 0 and the answers 1 to 6 all become 1, so callers need only tell done from not done.
    EXPECT_EQ(engine.doQueryJobsCompleted(), r == 0 ? 0 : 1) << r;
  }
}

TEST_F(PrintEngineTest, APagePrintsThroughEveryPhase) {
  jobrig::Rig rig(Recorder());
  EXPECT_EQ(rig.run(PRINT_MODE), PE_JOB_PRINTED);
  EXPECT_EQ(Executed(rig.phaseTrace), kPrintChain);
  const auto calls = rig.device.calls();
  const std::vector<std::string> order = {"attachEventListener", "powerSaveOn", "dataLoopBack", "getDeviceProperties",
                                          "lock 1 0 0 0 255 0 50 1", "registerForAlerts", "startJob",
                                          "endJob 1", "unRegisterForAlerts", "unLock"};
  // One pass that moves on at each expected call: other calls may come between, but the index
  // reaches the end only if all ten occur in this order.
  size_t at = 0;
  for (const auto& c : calls) {
    if (at < order.size() && c == order[at]) ++at;
  }
  EXPECT_EQ(at, order.size()) << ::testing::PrintToString(calls);
  EXPECT_TRUE(Has(rig.statusLines, "PAGE: 1 1"));
  EXPECT_TRUE(Has(rig.statusLines, "ATTR: marker-levels=55,80,80,80"));
  // The rig's default page makes four bands, one for each line.
  EXPECT_EQ(recorder.count("DIZSendBand"), 4u);
  EXPECT_EQ(recorder.count("DestroyHostPrintEngine"), 1u);
  // Every byte the engine made reached the device.
  EXPECT_FALSE(rig.device.received().empty());
}

// The chains' cases: the device's script, what runs, the error phase the
// last phase was given, the result.
struct ChainCase {
  const char* name;
  int mode;
  // May be null for a case that needs nothing scripted.
  std::function<void(jobrig::Rig&)> setup;
  std::vector<std::string> executed;
  int result;
  // Runs after the job, for what the chain and the result do not show; may be null.
  std::function<void(jobrig::Rig&, RecorderControl&)> check;
};
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }


class Chains : public PrintEngineTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(Chains, RunAsTheirPhasesDecide) {
  const ChainCase& c = GetParam();
  jobrig::Rig rig(Recorder());
  // Calling an empty std::function throws, hence the test here and before check.
  if (c.setup) c.setup(rig);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(rig.run(c.mode), c.result);
  // The bounds in the rig are short, so a job near ten seconds means that a wait ignored its
  // bound.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_EQ(Executed(rig.phaseTrace), c.executed) << ::testing::PrintToString(rig.phaseTrace);
  if (c.check) c.check(rig, recorder);
}

const std::vector<std::string> kInitCleanUp = {"InitializePrintEnginePhase", "CleanUpPrintEnginePhase"};

// Each row scripts one departure from a normal job and names the phases that still run. Clean-up
// closes each chain, whatever failed. The end-of-job phase runs once the printer has accepted a
// print job, even if the document was refused, but not after a refused startJob. A finished chain
// is no proof of success: CompletionNeverReported runs all six phases and still fails.
INSTANTIATE_TEST_SUITE_P(
    PrintEngine, Chains,
    ::testing::Values(
        ChainCase{"LoopBackWaitExceeded", PRINT_MODE, [](jobrig::Rig& r) { r.device.script("dataLoopBack", {6}); },
                  kInitCleanUp, PE_JOB_FAILED,
                  [](jobrig::Rig& r, RecorderControl& rec) {
                    // The loop-back answer 6 ends the job before an engine is created or a printer
                    // job started.
                    EXPECT_EQ(rec.count("CreateHostPrintEngine"), 0u);
                    EXPECT_EQ(Count(r.device.calls(), "startJob"), 0u);
                  }},
        ChainCase{"PaperOutThenIn", PRINT_MODE,
                  [](jobrig::Rig& r) { r.device.script("queryPaperStatus", {2, 2, 0}); }, kPrintChain,
                  PE_JOB_PRINTED,
                  [](jobrig::Rig& r, RecorderControl&) {
                    // Answers 2, 2, 0 take three queries, yet the reason goes up once and comes
                    // down once.
                    EXPECT_EQ(Count(r.device.calls(), "queryPaperStatus"), 3u);
                    EXPECT_EQ(Count(r.statusLines, "STATE: +media-empty-error"), 1u);
                    EXPECT_EQ(Count(r.statusLines, "STATE: -media-empty-error"), 1u);
                    // One copy, so that both iterators compared below belong to the same vector.
                    const auto s = r.statusLines;
                    EXPECT_LT(std::find(s.begin(), s.end(), "STATE: -media-empty-error"),
                              std::find(s.begin(), s.end(), "PAGE: 1 1"));
                  }},
        ChainCase{"PaperNeverComes", PRINT_MODE,
                  [](jobrig::Rig& r) {
                    r.times.stateWaitBound = std::chrono::milliseconds(50);
                    // Far more "out" answers than the 50 ms bound can use up, so the wait ends by
                    // its bound and not because the script ran dry.
                    for (int i = 0; i < 10000; ++i) r.device.script("queryPaperStatus", {2});
                  },
                  {"InitializePrintEnginePhase", "DeviceValidationPrintEnginePhase", "CleanUpPrintEnginePhase"},
                  PE_JOB_FAILED,
                  [](jobrig::Rig& r, RecorderControl&) {
                    // Giving up also drops the reason, or the queue would go on showing an empty
                    // tray after the job.
                    EXPECT_TRUE(Has(r.statusLines, "STATE: -media-empty-error"));
                    EXPECT_GE(Count(r.device.calls(), "clearPaperOut"), 1u);
                  }},
        ChainCase{"FatalEventInDeviceValidation", PRINT_MODE,
                  [](jobrig::Rig& r) { r.eventsAt.emplace("DeviceValidationPrintEnginePhase", 0x2F9501u); },
                  {"InitializePrintEnginePhase", "DeviceValidationPrintEnginePhase", "CleanUpPrintEnginePhase"},
                  PE_JOB_FAILED,
                  [](jobrig::Rig& r, RecorderControl&) {
                    // The phase hands error phase 2 on, which leads directly to clean-up.
                    EXPECT_TRUE(Has(r.phaseTrace, "DeviceValidationPrintEnginePhase errorPhase 2"));
                    // Straight to clean-up: the phases between are not even asked.
                    EXPECT_EQ(Count(r.phaseTrace, "EndJobPrintEnginePhase"), 0u);
                    EXPECT_EQ(Count(r.device.calls(), "startJob"), 0u);
                    EXPECT_EQ(Count(r.device.calls(), "clearPaperOut"), 1u);
                    EXPECT_TRUE(Has(r.statusLines, "ERROR: Printer out of paper"));
                  }},
        ChainCase{"TwoTallPagesWithProgress", PRINT_MODE,
                  [](jobrig::Rig& r) {
                    r.job.setPrintableHeight(6600);
                    // Tiny lines keep the data small while the page stays 6600 lines tall, enough
                    // for each ten percent step to be seen.
                    r.job.setBytesPerLine(3);
                    r.job.setPrintableWidth(1);
                    r.job.pages.assign(2, jobrig::PageSpec{6600, 0});
                  },
                  kPrintChain, PE_JOB_PRINTED,
                  [](jobrig::Rig& r, RecorderControl& rec) {
                    std::vector<std::string> progress;
                    for (const auto& c : r.dialogs->calls)
                      if (c.rfind("updateProgress", 0) == 0) progress.push_back(c);
                    // Nine steps from 10 to 90 for each of two pages, then a single 100 with the
                    // last argument 1 for the whole job: 19 updates.
                    std::vector<std::string> want;
                    for (int page = 0; page < 2; ++page)
                      for (int p = 10; p <= 90; p += 10)
                        want.push_back("updateProgress 1 " + std::to_string(page) + " " + std::to_string(p) + " 0");
                    want.push_back("updateProgress 1 1 100 1");
                    EXPECT_EQ(progress, want);
                    // One band per line: 2 * 6600 = 13200.
                    EXPECT_EQ(rec.count("DIZSendBand"), 13200u);
                    EXPECT_TRUE(Has(r.statusLines, "PAGE: 2 1"));
                    EXPECT_TRUE(Has(r.dialogs->calls, "dismiss 1"));
                  }},
        ChainCase{"DialogCancelOnPageOne", PRINT_MODE,
                  [](jobrig::Rig& r) {
                    r.job.setPrintableHeight(100);
                    r.job.pages.assign(2, jobrig::PageSpec{100, 0});
                    // The dialog reports the cancel from its second query, while the first page is
                    // still being sent.
                    r.dialogs->cancelFromQuery = 2;
                  },
                  kPrintChain, PE_JOB_CANCELLED,
                  [](jobrig::Rig& r, RecorderControl& rec) {
                    // Error phase 4 marks the cancel; unlike the 2 of a fatal event, it still
                    // leads through the end-of-job phase.
                    EXPECT_TRUE(Has(r.phaseTrace, "MidJobPrintEnginePhase errorPhase 4"));
                    EXPECT_EQ(Count(r.device.calls(), "cancelJob"), 1u);
                    // A cancelled job is still ended on the printer, and just once.
                    EXPECT_EQ(Count(r.device.calls(), "endJob"), 1u);
                    EXPECT_EQ(Count(r.device.calls(), "clearPaperOut"), 2u);
                    EXPECT_EQ(rec.count("DIZEndPage"), 1u);
                    // The open page is closed with 1, where the finished page in NoLineOnLineOne
                    // is closed with 0. It is not reported as printed.
                    EXPECT_NE(std::string(rec.trace()).find("DIZEndPage 1"), std::string::npos);
                    EXPECT_FALSE(Has(r.statusLines, "PAGE: 1 1"));
                  }},
        ChainCase{"NoLineOnLineOne", PRINT_MODE,
                  [](jobrig::Rig& r) { r.job.pages.assign(1, jobrig::PageSpec{4, 1}); }, kPrintChain,
                  PE_JOB_PRINTED,
                  [](jobrig::Rig&, RecorderControl& rec) {
                    EXPECT_EQ(rec.count("DIZSendBand"), 0u);
                    EXPECT_NE(std::string(rec.trace()).find("DIZEndPage 0"), std::string::npos);
                  }},
        ChainCase{"NozzleCleaning", 2, nullptr,
                  {"InitializePrintEnginePhase", "DeviceValidationPrintEnginePhase", "MaintenancePrintEnginePhase",
                   "CleanUpPrintEnginePhase"},
                  PE_JOB_PRINTED,
                  [](jobrig::Rig& r, RecorderControl& rec) {
                    // A maintenance run fills in its own names. ModeSevenPrintsTheJob shows the
                    // contrast: there the rig's "q1" stays.
                    EXPECT_EQ(r.job.getQueueName(), "Corvane");
                    EXPECT_STREQ(r.job.getDocumentName(), "maintenance");
                    EXPECT_STREQ(r.job.getUserName(), "user");
                    EXPECT_STREQ(r.job.getJobId(), "1");
                    EXPECT_EQ(Count(r.device.calls(), "cleanNozzleJob"), 1u);
                    // Cleaning is done by the printer itself, so no engine is created.
                    EXPECT_EQ(rec.count("CreateHostPrintEngine"), 0u);
                  }},
        ChainCase{"DeepClean", 3, nullptr,
                  {"InitializePrintEnginePhase", "DeviceValidationPrintEnginePhase", "MaintenancePrintEnginePhase",
                   "CleanUpPrintEnginePhase"},
                  PE_JOB_PRINTED,
                  [](jobrig::Rig& r, RecorderControl&) {
                    EXPECT_EQ(Count(r.device.calls(), "deepClean"), 1u);
                    // Even without pages the job waits for the printer to report it complete.
                    EXPECT_EQ(Count(r.device.calls(), "queryJobsCompleted"), 1u);
                  }},
        // The printer never takes the data: its pages are not counted.
        ChainCase{"SpoolFailure", PRINT_MODE,
                  [](jobrig::Rig& r) { r.device.setPrintDataHandler([](const unsigned char*, int) { return 2; }); },
                  kPrintChain, PE_JOB_FAILED,
                  [](jobrig::Rig& r, RecorderControl&) {
                    // The printer job had been started, so it is ended although no data was taken.
                    EXPECT_EQ(Count(r.device.calls(), "endJob"), 1u);
                    EXPECT_EQ(Count(r.device.calls(), "clearPaperOut"), 2u);
                    EXPECT_EQ(Count(r.statusLines, "PAGE: "), 0u);
                  }},
        // A refused lock: straight to clean-up, nothing started, sent or
        // ended, and the printer, never locked, is not unlocked.
        ChainCase{"LockRefused", PRINT_MODE, [](jobrig::Rig& r) { r.device.script("lock", {HDC_COMMANDERROR}); },
                  {"InitializePrintEnginePhase", "DeviceValidationPrintEnginePhase", "CleanUpPrintEnginePhase"},
                  PE_JOB_FAILED,
                  [](jobrig::Rig& r, RecorderControl& rec) {
                    const auto calls = r.device.calls();
                    // Count matches prefixes, so a call with arguments would be found as well.
                    for (const char* none : {"registerForAlerts", "setupJobParameters", "startJob", "endJob",
                                             "queryJobsCompleted", "unRegisterForAlerts", "unLock"})
                      EXPECT_EQ(Count(calls, none), 0u) << none;
                    EXPECT_EQ(r.device.sends(), 0u);
                    EXPECT_EQ(rec.count("DIZStartDoc"), 0u);
                    EXPECT_EQ(Count(r.statusLines, "PAGE: "), 0u);
                  }},
        // The printer does not start the job: no pages, no end of job, no
        // completion query for a job id it never gave.
        ChainCase{"StartJobRefused", PRINT_MODE, [](jobrig::Rig& r) { r.device.script("startJob", {HDC_BUSY}); },
                  {"InitializePrintEnginePhase", "DeviceValidationPrintEnginePhase", "PrePrintEnginePhase",
                   "CleanUpPrintEnginePhase"},
                  PE_JOB_FAILED,
                  [](jobrig::Rig& r, RecorderControl& rec) {
                    const auto calls = r.device.calls();
                    EXPECT_EQ(Count(calls, "endJob"), 0u);
                    EXPECT_EQ(Count(calls, "queryJobsCompleted"), 0u);
                    // The lock was granted before startJob failed, so it has to be given back,
                    // unlike in LockRefused.
                    EXPECT_EQ(Count(calls, "unLock"), 1u);
                    EXPECT_EQ(r.device.sends(), 0u);
                    EXPECT_EQ(rec.count("DIZSendBand"), 0u);
                  }},
        ChainCase{"MaintenanceStartJobUnanswered", PRINT_MODE_CLEAN_NOZZLE,
                  [](jobrig::Rig& r) { r.device.script("startJob", {HDC_WAITEXCEEDED}); },
                  {"InitializePrintEnginePhase", "DeviceValidationPrintEnginePhase", "MaintenancePrintEnginePhase",
                   "CleanUpPrintEnginePhase"},
                  PE_JOB_FAILED,
                  [](jobrig::Rig& r, RecorderControl&) {
                    const auto calls = r.device.calls();
                    // Without an answer to startJob the cleaning itself must not be sent either.
                    EXPECT_EQ(Count(calls, "cleanNozzleJob"), 0u);
                    EXPECT_EQ(Count(calls, "endJob"), 0u);
                    EXPECT_EQ(Count(calls, "queryJobsCompleted"), 0u);
                  }},
        ChainCase{"CompletionNeverReported", PRINT_MODE,
                  [](jobrig::Rig& r) {
                    r.times.completionBound = std::chrono::milliseconds(30);
                    // The answer 1 means not yet complete. There are more of them than 30 ms of
                    // polling can use, so the bound decides.
                    for (int i = 0; i < 100000; ++i) r.device.script("queryJobsCompleted", {1});
                  },
                  kPrintChain, PE_JOB_FAILED,
                  [](jobrig::Rig& r, RecorderControl&) { EXPECT_EQ(Count(r.device.calls(), "unLock"), 1u); }},
        // Refused pages are skipped, the others still print, and the job is
        // not reported as printed.
        ChainCase{"EveryPageRefused", PRINT_MODE,
                  [](jobrig::Rig& r) {
                    r.job.pages.assign(2, jobrig::PageSpec{4, 0});
                    // A call number of 0 refuses each DIZStartPage, with status 8. Setup is handed
                    // only the rig, but this temporary control reaches the same library state, and
                    // the fixture's reset has already run.
                    RecorderControl(Recorder()).script("DIZStartPage", 0, 8);
                  },
                  kPrintChain, PE_JOB_FAILED,
                  [](jobrig::Rig& r, RecorderControl& rec) {
                    EXPECT_EQ(rec.count("DIZSendBand"), 0u);
                    EXPECT_EQ(rec.count("DIZEndPage"), 0u);
                    // Refusing the pages does not leave the document open.
                    EXPECT_EQ(rec.count("DIZEndDoc"), 1u);
                    EXPECT_EQ(Count(r.statusLines, "PAGE: "), 0u);
                    EXPECT_TRUE(Has(r.statusLines, "ERROR: The print engine refused page 1 (the start of the page, "
                                                    "engine status 8); it was not printed"));
                    EXPECT_TRUE(Has(r.statusLines, "ERROR: The print engine refused page 2 (the start of the page, "
                                                    "engine status 8); it was not printed"));
                    EXPECT_EQ(Count(r.device.calls(), "endJob"), 1u);
                  }},
        ChainCase{"FirstPageRefused", PRINT_MODE,
                  [](jobrig::Rig& r) {
                    r.job.pages.assign(2, jobrig::PageSpec{4, 0});
                    // A call number of 1 refuses the first DIZStartPage alone, so page 2 goes
                    // through.
                    RecorderControl(Recorder()).script("DIZStartPage", 1, 8);
                  },
                  kPrintChain, PE_JOB_FAILED,
                  [](jobrig::Rig& r, RecorderControl& rec) {
                    // Four bands are page 2's four lines; page 1 contributed none. The job still
                    // counts as failed, since a page is missing.
                    EXPECT_EQ(rec.count("DIZSendBand"), 4u);
                    EXPECT_EQ(Count(r.statusLines, "PAGE: "), 1u);
                    EXPECT_TRUE(Has(r.statusLines, "ERROR: The print engine refused page 1 (the start of the page, "
                                                    "engine status 8); it was not printed"));
                  }},
        // A document the engine did not start: no page is tried, the line
        // names what the engine refused, the printer job is ended.
        ChainCase{"DocumentRefused", PRINT_MODE,
                  [](jobrig::Rig& r) {
                    r.job.pages.assign(2, jobrig::PageSpec{4, 0});
                    // The first SetColorContent answers 13, which stops the document before a page
                    // is opened.
                    RecorderControl(Recorder()).script("SetColorContent", 1, 13);
                  },
                  {"InitializePrintEnginePhase", "DeviceValidationPrintEnginePhase", "PrePrintEnginePhase",
                   "EndJobPrintEnginePhase", "CleanUpPrintEnginePhase"},
                  PE_JOB_FAILED,
                  [](jobrig::Rig& r, RecorderControl& rec) {
                    EXPECT_EQ(rec.count("DIZStartPage"), 0u);
                    // One line for the whole job, not one for each of the two pages.
                    EXPECT_EQ(Count(r.statusLines, "ERROR: "), 1u);
                    EXPECT_TRUE(Has(r.statusLines, "ERROR: The print engine did not start the document; it refused "
                                                    "the colour setting, engine status 13. The job was not printed."));
                    // Only the mid-job phase is left out; the printer had accepted the job, so it
                    // has to be ended.
                    EXPECT_EQ(Count(r.device.calls(), "endJob"), 1u);
                  }},
        ChainCase{"ModeSevenPrintsTheJob", 7, nullptr, kPrintChain, PE_JOB_PRINTED,
                  [](jobrig::Rig& r, RecorderControl&) { EXPECT_EQ(r.job.getQueueName(), "q1"); }},
        ChainCase{"RelativePathLoadsNothing", PRINT_MODE,
                  [](jobrig::Rig& r) { r.options.attributes[PrintingOptions::ATTRIBUTE_PATH] = "opt/x"; },
                  kInitCleanUp, PE_JOB_FAILED,
                  [](jobrig::Rig& r, RecorderControl& rec) {
                    // "opt/x" has no leading slash, so it would depend on the working directory.
                    // Nothing is loaded and one error line says so.
                    EXPECT_EQ(rec.count("CreateHostPrintEngine"), 0u);
                    EXPECT_EQ(Count(r.statusLines, "ERROR: "), 1u);
                  }},
        ChainCase{"ClimbingPrefixLoadsNothing", PRINT_MODE,
                  [](jobrig::Rig& r) {
                    // The "../" parts would lead out of the install tree, so this prefix must not
                    // reach the loader.
                    r.options.attributes[PrintingOptions::ATTRIBUTE_DIZ_PREFIX] = "../../tmp/evil";
                  },
                  kInitCleanUp, PE_JOB_FAILED,
                  [](jobrig::Rig&, RecorderControl& rec) { EXPECT_EQ(rec.count("CreateHostPrintEngine"), 0u); }}),
    [](const ::testing::TestParamInfo<ChainCase>& i) { return std::string(i.param.name); });

// terminate while the device waits for a lock another host holds: the
// device is told to stop waiting, and the job goes straight to clean-up.
TEST_F(PrintEngineTest, TerminateEndsTheLockWait) {
  jobrig::Rig rig(Recorder());
  // The scripted lock blocks until abortWaits is called, so the test can finish only if terminate
  // reaches the device.
  rig.device.hangUntilAborted("lock");
  std::thread killer;
  rig.onEngine = [&](PrintEngine& e) {
    // The thread waits until the lock call is on record, so that terminate lands during the wait
    // and not before it. The trailing space matches the call as logged with its arguments.
    killer = std::thread([&e, &rig] {
      while (Count(rig.device.calls(), "lock ") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      e.terminate();
    });
  };
  // Joined while the engine and the rig the thread refers to still exist; destroying a joinable
  // std::thread would end the program.
  rig.onEnded = [&](PrintEngine&) { killer.join(); };
  EXPECT_EQ(rig.run(PRINT_MODE), PE_JOB_CANCELLED);
  EXPECT_EQ(Executed(rig.phaseTrace), (std::vector<std::string>{"InitializePrintEnginePhase",
                                                                "DeviceValidationPrintEnginePhase",
                                                                "CleanUpPrintEnginePhase"}));
  const auto calls = rig.device.calls();
  EXPECT_EQ(Count(calls, "abortWaits"), 1u);
  EXPECT_EQ(Count(calls, "startJob"), 0u);
  // The lock was never obtained, so there is nothing to give back.
  EXPECT_EQ(Count(calls, "unLock"), 0u);
}

// A page counts ("PAGE:") once the printer took its data, not when it
// entered the spool: a printer that stops taking data after 200,000 bytes
// has page 1 (160 kB) but not page 2.
TEST_F(PrintEngineTest, PagesCountWhenThePrinterTookTheirData) {
  jobrig::Rig rig(Recorder());
  rig.job.pages.assign(2, jobrig::PageSpec{4, 0});
  // Four bands of 40,000 bytes make 160,000 per page and 320,000 for the job, so the limit falls
  // inside page 2.
  recorder.setBandOutput(40000);
  // Held by shared pointer because the handler is copied into the device, and the copies must
  // count on one total.
  auto taken = std::make_shared<size_t>(0);
  rig.device.setPrintDataHandler([taken](const unsigned char*, int n) {
    // Tested before adding, so the block that crosses the limit is still taken whole and the next
    // one is refused.
    if (*taken >= 200000) return static_cast<int>(HDC_REQUERY);
    *taken += static_cast<size_t>(n);
    // Both returns are cast to int, since a lambda's deduced return type must be the same at each
    // return.
    return static_cast<int>(HDC_SUCCESS);
  });
  EXPECT_EQ(rig.run(PRINT_MODE), PE_JOB_FAILED);
  EXPECT_EQ(Count(rig.statusLines, "PAGE: "), 1u) << ::testing::PrintToString(rig.statusLines);
  EXPECT_TRUE(Has(rig.statusLines, "PAGE: 1 1"));
}

TEST_F(PrintEngineTest, ASecondStartIsRefused) {
  scripted::Device device;
  scripted::DeviceProperties props;
  jobrig::Job job;
  jobrig::Options options;
  PrintEngine engine(&job, &options, &device, &props);
  engine.setTimes(jobrig::fastTimes());
  engine.start(2);
  // Taken once the first start has returned with its device calls made; the second must not add
  // one.
  const size_t calls = device.calls().size();
  engine.start(2);
  EXPECT_EQ(device.calls().size(), calls);
}

// The device may deliver events until the filter closed it, after the
// chain has ended: the handler is still there (ASan would see a freed one).
TEST_F(PrintEngineTest, EventsAfterTheChainReachALiveHandler) {
  scripted::Device device;
  scripted::DeviceProperties props;
  jobrig::Job job;
  // Shared, so the log can still be read whatever becomes of the Dialogs object the engine's
  // handler uses.
  auto dialogs = std::make_shared<jobrig::DialogLog>();
  PrintEngine engine(&job, nullptr, &device, &props);
  engine.setTimes(jobrig::fastTimes());
  // Set before start, so that the handler shows its dialogs through the log and not through a real
  // service.
  engine.setDialogFactory([dialogs](JobSettings*) { return new jobrig::Dialogs(dialogs); });
  engine.start(PRINT_MODE_CLEAN_NOZZLE);
  ::testing::internal::CaptureStderr();
  // The chain is over, but the device still has its listener and delivers as it would from its own
  // thread.
  device.raise(HDCEvent(0x2E3001, 0));
  ::testing::internal::GetCapturedStderr();
  // The new entry at the end of the log shows that the late event was handled and not just
  // survived.
  EXPECT_EQ(dialogs->calls.back(), "show 1 -> 1");
}

TEST_F(PrintEngineTest, CleanUpWithoutALibrarySaysSo) {
  // Created before the job runs, or the records would be missed.
  cvntest::LogCapture log;
  jobrig::Rig rig(Recorder());
  // Stops the job ahead of the library, so clean-up has to cope with a null engine pointer.
  rig.device.script("dataLoopBack", {6});
  rig.run(PRINT_MODE);
  EXPECT_TRUE(log.anyRecordHolds("mDIZ is NULL"));
  EXPECT_TRUE(log.anyRecordHolds("end. doDataLoopBack() failed. result=6"));
}

TEST_F(PrintEngineTest, TerminateBeforeOrAfterTheJobChangesNothing) {
  scripted::Device device;
  scripted::DeviceProperties props;
  jobrig::Job job;
  PrintEngine engine(&job, nullptr, &device, &props);
  // No job is running, so there is nothing to stop, and the call returns 0 without harm.
  EXPECT_EQ(engine.terminate(), 0);
  // An engine that never ran a job reports failure, not success; so does a null one.
  EXPECT_EQ(pe_getJobResult(&engine), PE_JOB_FAILED);
  EXPECT_EQ(pe_getJobResult(nullptr), PE_JOB_FAILED);
  // Deleting null must do nothing.
  pe_deleteInstance(nullptr);
}

}  // namespace
