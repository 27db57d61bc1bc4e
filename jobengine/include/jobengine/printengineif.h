// The print engine as the print filter sees it: libjobrunner's C entry
// points, found by name, and the interface of the engine they hand out.
// start runs the whole job on the caller's thread; terminate may come from
// any other thread (the filter's signal thread) while start runs.
#pragma once

class DevicePropertiesIF;
class HDCIF;
class JobSettings;
class PrintingOptions;

// Print modes of start.
enum PrintMode {
  PRINT_MODE = 0,          // the job's pages
  PRINT_MODE_ALIGNMENT = 1,
  PRINT_MODE_CLEAN_NOZZLE = 2,
  PRINT_MODE_DEEP_CLEAN = 3,
  PRINT_MODE_FW_TEST_PAGE = 4,
};

// What a job came to, for the filter's exit status.
enum PrintJobResult {
  PE_JOB_PRINTED = 0,
  PE_JOB_FAILED = 1,
  PE_JOB_CANCELLED = 2,
};

class PrintEngineIF {
 public:
  virtual ~PrintEngineIF() {}
  // Runs the job; returns when its phases have ended. One start per engine.
  virtual void start(int printMode) = 0;
  // Cancels the printer job (an HDCResult) or, outside the page loop,
  // raises the engine's cancel event; on the job thread.
  virtual int cancel() = 0;
  // Ends the running job as soon as it is safe; from any thread.
  virtual int terminate() = 0;
};

extern "C" {
// A new engine over the job, the queue's options and the device; none of
// the four is owned.
PrintEngineIF* pe_createInstance(JobSettings* job, PrintingOptions* options, HDCIF* device,
                                 DevicePropertiesIF* properties);
// Deletes an engine; null is ignored.
void pe_deleteInstance(PrintEngineIF* engine);
// A PrintJobResult of the engine's job: failed before its start has ended
// and for a null engine.
int pe_getJobResult(PrintEngineIF* engine);
}

typedef PrintEngineIF* (*pe_createInstance_t)(JobSettings*, PrintingOptions*, HDCIF*, DevicePropertiesIF*);
typedef void (*pe_deleteInstance_t)(PrintEngineIF*);
typedef int (*pe_getJobResult_t)(PrintEngineIF*);
