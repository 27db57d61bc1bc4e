// terminate from the signal thread at random moments of a job, here and
// again under ThreadSanitizer.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/printengine.h"
#include "hpecrecorder.h"
#include "jobrig.h"

namespace {

std::string Recorder() {
#ifdef CVN_TSAN_RECORDER
  return CVN_TSAN_RECORDER;  // the recorder of the ThreadSanitizer build
#endif
  const char* stage = std::getenv("CVN_STAGE_DIR");
  return std::string(stage ? stage : ".") + "/lib/libcvnrecorder.so";
}

size_t Count(const std::vector<std::string>& v, const std::string& prefix) {
  return static_cast<size_t>(
      std::count_if(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

// terminate from a second thread at a random moment of a two-page job:
// the job always ends, its printer job is ended when it was started, the
// spool is gone, and nothing leaks (ASan).
TEST(PrintEngineTerminate, AtRandomMomentsTheJobEnds) {
  RecorderControl recorder(Recorder());
  ASSERT_TRUE(recorder.ok()) << Recorder() << ": " << dlerror();
  recorder.reset();
  const auto twoPages = [](jobrig::Rig& rig) {
    rig.job.setPrintableHeight(300);
    rig.job.pages.assign(2, jobrig::PageSpec{300, 0});
  };
  // The moments spread over one whole job as long as it takes here.
  std::chrono::microseconds span;
  {
    jobrig::Rig rig(Recorder());
    twoPages(rig);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(rig.run(PRINT_MODE), PE_JOB_PRINTED);
    span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    recorder.reset();
  }
  std::mt19937 random(20261217);
  int cancelledMidJob = 0;
  for (int round = 0; round < 40; ++round) {
    jobrig::Rig rig(Recorder());
    twoPages(rig);
    const auto delay = std::chrono::microseconds(random() % (span.count() + 1));
    std::thread killer;
    rig.onEngine = [&](PrintEngine& e) {
      killer = std::thread([&e, delay] {
        std::this_thread::sleep_for(delay);
        e.terminate();
      });
    };
    rig.onEnded = [&](PrintEngine&) { killer.join(); };
    const int result = rig.run(PRINT_MODE);
    EXPECT_TRUE(result == PE_JOB_CANCELLED || result == PE_JOB_PRINTED) << result;
    if (result == PE_JOB_CANCELLED && Count(rig.device.calls(), "cancelJob") == 1) ++cancelledMidJob;
    const auto calls = rig.device.calls();
    if (Count(calls, "startJob") == 1) {
      EXPECT_EQ(Count(calls, "endJob"), 1u) << ::testing::PrintToString(rig.phaseTrace);
    }
    // Only a printer the job locked is unlocked.
    EXPECT_EQ(Count(calls, "unLock"), Count(calls, "lock "));
    EXPECT_EQ(gSpool, nullptr);
    EXPECT_EQ(recorder.count("CreateHostPrintEngine"), recorder.count("DestroyHostPrintEngine"));
    recorder.reset();
  }
  std::printf("terminated in the page loop: %d of 40\n", cancelledMidJob);
  EXPECT_GT(cancelledMidJob, 0);
}

}  // namespace
