// printfilter: the CUPS filter of the print path. CUPS starts it once per
// job with a raster of RGB pages; it builds the job records, loads the
// device and job libraries from its install root, opens the device over
// the CUPS channel and runs the whole job inside the engine's start.
//
//   printfilter JOB-ID USER TITLE COPIES OPTIONS [FILE]
//
// Standard output carries printer data only; standard error only CUPS
// status lines. Exit 0 when the job printed or was cancelled, else 1.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "devcomm/hostdev.h"
#include "filter/cupsioadapter.h"
#include "filter/cupsjobsettings.h"
#include "filter/cupsprintingoptions.h"
#include "filter/factories.h"
#include "filter/procsig.h"
#include "filterlog.h"
#include "jobengine/printengineif.h"

namespace {
const char* const kSrc = "main.cpp";

int failure(const char* message) {
  std::fprintf(stderr, "ERROR: %s\n", message);
  return 1;
}
}  // namespace

// The raster's descriptor: argv[6] opened, standard input, or -1.
int parseArguments(int argc, char** argv) {
  int fd = -1;
  if (argc == 7) {
    FLOG(SLOG_LEVEL_WRN, "argc is 7");
    fd = ::open(argv[6], O_RDONLY | O_CLOEXEC);
  } else if (argc == 6) {
    FLOG(SLOG_LEVEL_WRN, "argc is 6");
    fd = 0;
  }
  FLOG(SLOG_LEVEL_WRN, "end. fd=%d", fd);
  return fd;
}

// One job through the engine; the exit status. Every object a library made
// goes back through it.
static int runJob(HDCFactory& hdcf, PEFactory& pef, CupsIOAdapter& adapter, CUPSSigHandler& handler,
                  ProcSigListener& listener, CUPSJobSettings& job, CUPSPrintingOptions& options) {
  FLOG(SLOG_LEVEL_WRN, "Calling create HDC");
  HDCIF* hdc = hdcf.createHDC(&adapter);
  FLOG(SLOG_LEVEL_WRN, "call hdcf->createDeviceProperties()");
  DevicePropertiesIF* properties = hdcf.createDeviceProperties();
  int status = 0;
  if (!hdc || !properties) {
    FLOG(SLOG_LEVEL_ERR, "hdc is NULL");
    status = failure(hdcf.loaded() ? "The device library lacks its entry points."
                                   : "The device libraries could not be loaded.");
  } else if (PrintEngineIF* pe = pef.createPE(&job, &options, hdc, properties)) {
    hdc->open();
    handler.setPE(pe);
    listener.start();
    pe->start(PRINT_MODE);
    listener.stop();
    handler.setPE(nullptr);
    hdc->close();
    const int result = pef.getJobResult(pe);
    pef.deletePE(pe);
    if (job.failed()) {
      status = 1;  // the refused page said why
    } else if (result != PE_JOB_PRINTED && result != PE_JOB_CANCELLED) {
      status = failure("The job failed.");
    }
  } else {
    FLOG(SLOG_LEVEL_ERR, "pe is NULL");
    status = failure(pef.loaded() ? "The job engine could not be created." : "The job engine library could not be loaded.");
  }
  if (hdc) hdcf.deleteHDC(hdc);
  if (properties) hdcf.deleteDeviceProperties(properties);
  return status;
}

int main(int argc, char** argv) {
  slog_start();
  FLOG(SLOG_LEVEL_WRN, "begin main");
  const int fd = parseArguments(argc, argv);
  if (fd < 0) {
    const int status = failure(argc == 6 || argc == 7 ? "The print file could not be opened."
                                                      : "Usage: printfilter job-id user title copies options [file]");
    FLOG(SLOG_LEVEL_WRN, "end main");
    slog_end();
    return status;
  }
  // The listener blocks every signal before any library loads or any
  // thread starts, so every later thread inherits the mask.
  auto* handler = new CUPSSigHandler;
  auto* listener = new ProcSigListener(handler);
  auto* hdcf = new HDCFactory;
  FLOG(SLOG_LEVEL_WRN, "HDCFactory successfully created");
  auto* pef = new PEFactory;
  FLOG(SLOG_LEVEL_WRN, "PEFactory successfully created");
  auto* adapter = new CupsIOAdapter;
  FLOG(SLOG_LEVEL_WRN, "CupsIOAdapter successfully created");
  auto* job = new CUPSJobSettings(fd, argv[5], argv[2], argv[3], argv[1]);
  auto* options = new CUPSPrintingOptions;
  float width = 0, length = 0;
  options->largestPage(width, length);
  job->setPageLimit(width, length);

  const int status = runJob(*hdcf, *pef, *adapter, *handler, *listener, *job, *options);

  delete handler;
  delete listener;
  delete hdcf;
  delete pef;
  delete adapter;
  delete job;
  delete options;
  if (fd > 0) ::close(fd);
  FLOG(SLOG_LEVEL_WRN, "end main");
  slog_end();
  return status;
}
