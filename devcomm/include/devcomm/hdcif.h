// The device interface: what the print-job engine asks of the printer. The
// device library implements it (HDC); the print filter creates one through
// hdc_createInstance (devcomm/hostdev.h) and hands it to the engine.
#pragma once

#include <string>

class DevicePropertiesIF;
class EventListener;

// Result of every HDCIF operation.
enum HDCResult : int {
  HDC_SUCCESS = 0,        // the printer answered as expected
  HDC_FAILED = 1,         // not written, or the operation failed
  HDC_REQUERY = 2,        // the printer asked for a print-data packet again
  HDC_BUSY = 3,           // the printer answered busy
  HDC_CANCELLED = 4,      // the printer acknowledged the cancel of the job
  HDC_COMMANDERROR = 5,   // rejected, erroneous or unsupported command
  HDC_WAITEXCEEDED = 6,   // no matching reply within the time-out
};

// Operations in slot order. Every call blocks its thread until the printer
// answered, the time-out ran out or the write failed; the calling thread
// must have real-time signal 63 blocked.
class HDCIF {
 public:
  virtual ~HDCIF() {}
  virtual void attachEventListener(EventListener* listener) = 0;
  virtual HDCResult open() = 0;
  virtual HDCResult openHBN3() = 0;
  virtual HDCResult cancelJob() = 0;
  virtual HDCResult close() = 0;
  virtual HDCResult closeHBN3() = 0;
  virtual HDCResult powerSaveOn() = 0;
  virtual HDCResult powerOn() = 0;
  virtual HDCResult powerOff() = 0;
  virtual HDCResult dataLoopBack() = 0;
  // Job type, colour planes, maximum print width (two bytes), print
  // quality, media type, paper tray, paper size.
  virtual HDCResult lock(unsigned char jobType, unsigned char colorPlanes, unsigned char maxWidth1,
                         unsigned char maxWidth2, unsigned char quality, unsigned char mediaType,
                         unsigned char paperTray, unsigned char paperSize) = 0;
  virtual HDCResult unLock() = 0;
  virtual HDCResult startJob(short& jobId) = 0;
  virtual HDCResult endJob(short jobId) = 0;
  virtual HDCResult registerForAlerts() = 0;
  virtual HDCResult unRegisterForAlerts() = 0;
  virtual HDCResult getDeviceProperties(DevicePropertiesIF* properties) = 0;
  virtual HDCResult getSerialNumber(std::string& serial) = 0;
  // Stage requested, paper size, tray requested, duplex status.
  virtual HDCResult setupJobParameters(int stage, int paperSize, int tray, int duplex) = 0;
  virtual HDCResult sendPrintData(unsigned char* data, int length) = 0;
  // 0 when the job is done; 1 while it prints (or the request failed).
  virtual HDCResult queryJobsCompleted(short jobId) = 0;
  // HDC_SUCCESS when the tray has paper; the statuses 1 to 5 as plain
  // numbers otherwise (they share their values with HDCResult codes).
  virtual HDCResult queryPaperStatus(unsigned char& status, short tray) = 0;
  virtual HDCResult sendRawData(unsigned char* data, int length) = 0;
  virtual HDCResult getFWVersion(std::string& version) = 0;
  // Adds (or removes, as `flag` says) this host in the printer's host list
  // over a channel opened with openHBN3: 0 done, 1 not.
  virtual HDCResult addRemoveHostName(unsigned char* hostName, int hostNameSize, unsigned char* pin,
                                      std::string ipmac, int flag) = 0;
  virtual HDCResult setPageCount(int pageCount, int firstPageNum) = 0;
  virtual HDCResult alignmentJob() = 0;
  virtual HDCResult cleanNozzleJob() = 0;
  virtual HDCResult deepClean() = 0;
  virtual HDCResult fwTestPage() = 0;
  virtual HDCResult clearPaperOut() = 0;
  // The job is being ended from another thread (a cancel from CUPS): the
  // waits and retries in progress end within moments with a failure, and
  // from then on no operation retries and no wait lasts more than a few
  // seconds; single requests still go out, so the job can still end its
  // printer job and release the printer. Any thread, any number of times.
  // It follows every other slot, so a caller built without it still fits.
  virtual void abortWaits() {}
};
