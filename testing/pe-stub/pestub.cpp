// A stand-in print engine with libjobrunner's entry points, for the
// filter's tests while the real engine is elsewhere: start sends every
// raster line of every page as print data (the printer's payload is then
// the job's pixels), between startJob and endJob. terminate ends the page
// loop as cancelled; "CVN_PESTUB_LINE_DELAY_MS" slows each line so a test
// can signal mid-job. On deletion it reports on standard error, as DEBUG:
// lines CUPS ignores, how often terminate came and what the job came to.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "devcomm/hdcif.h"
#include "jobengine/jobsettings.h"
#include "jobengine/pagedata.h"
#include "jobengine/printengineif.h"

namespace {

class StubEngine : public PrintEngineIF {
 public:
  StubEngine(JobSettings* job, HDCIF* device) : mJob(job), mDevice(device) {}
  ~StubEngine() override {
    std::fprintf(stderr, "DEBUG: pestub terminate %d result %d pages %d\n", mTerminates.load(), mResult, mPages);
  }

  void start(int) override {
    const char* delay = std::getenv("CVN_PESTUB_LINE_DELAY_MS");
    const unsigned delayUs = delay ? static_cast<unsigned>(std::atoi(delay)) * 1000u : 0u;
    short jobId = 0;
    if (mDevice->startJob(jobId) != HDC_SUCCESS) return;
    std::vector<unsigned char> line(static_cast<size_t>(mJob->getBytesPerLine() > 0 ? mJob->getBytesPerLine() : 1));
    std::vector<unsigned char> block;
    bool failed = false;
    while (!failed && !mTerminated && mJob->hasPage()) {
      PageData* page = mJob->getPage();
      ++mPages;
      while (!mTerminated && page->hasLine()) {
        const int n = page->getLine(line.data());
        if (n <= 0) break;
        block.insert(block.end(), line.begin(), line.begin() + n);
        if (block.size() >= 16384 && !flush(block)) failed = true;
        if (delayUs) usleep(delayUs);
      }
    }
    if (!failed && !flush(block)) failed = true;
    mDevice->endJob(jobId);
    mResult = mTerminated ? PE_JOB_CANCELLED : failed ? PE_JOB_FAILED : PE_JOB_PRINTED;
  }
  int cancel() override { return 0; }
  int terminate() override {
    ++mTerminates;
    mTerminated = true;
    return 0;
  }
  int result() const { return mResult; }

 private:
  bool flush(std::vector<unsigned char>& block) {
    for (size_t at = 0; at < block.size(); at += 32692) {
      const size_t n = block.size() - at < 32692 ? block.size() - at : 32692;
      if (mDevice->sendPrintData(block.data() + at, static_cast<int>(n)) != HDC_SUCCESS) return false;
    }
    block.clear();
    return true;
  }

  JobSettings* mJob;
  HDCIF* mDevice;
  std::atomic<int> mTerminates{0};
  std::atomic<bool> mTerminated{false};
  int mResult = PE_JOB_FAILED;
  int mPages = 0;
};

}  // namespace

extern "C" {
PrintEngineIF* pe_createInstance(JobSettings* job, PrintingOptions*, HDCIF* device, DevicePropertiesIF*) {
  return job && device ? new StubEngine(job, device) : nullptr;
}
void pe_deleteInstance(PrintEngineIF* engine) { delete engine; }
int pe_getJobResult(PrintEngineIF* engine) {
  return engine ? static_cast<StubEngine*>(engine)->result() : PE_JOB_FAILED;
}
}
