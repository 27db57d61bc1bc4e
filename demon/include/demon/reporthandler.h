// What the daemon does with one device request. The report handler reads
// the report type from the report record (byte 21), makes one request
// handler for it and runs it:
//
//   type  handler        request bytes taken (record byte = 20 + n)
//   1     ReportType_1   2 scan size/resolution, 3 hid, 5 button,
//                        6 function (1-3 scan, 8 application list,
//                        9 workflow), 7
//   2     ReportType_2   3 hid request, 6 button press (1 application
//                        list with a follow-up request, 2 scan to a
//                        script, 153 ignored), 7 host number
//   3     ReportType_3   7 request (kept, no action)
//   4     ReportType_4   2 media request, 7 index (kept, no action)
//
// Request handlers talk to the scanner through the monitor (the daemon's
// ICommunication, not owned) and start the daemon's configured programs;
// what the device sends only selects among them:
// - the picked application is started only when its text equals an
//   "<appName>" of the application list, and then the entry's absolute
//   "<path>" is started with the scan;
// - a scan goes into a new file of the scan directory, and a scan to file
//   is converted into a second file there, named by the daemon with the
//   extension of the answer's file-type code;
// - a workflow URL is opened only when it begins "http://" or "https://",
//   has at most 1,024 bytes and no blanks or control characters;
// - a scan script is one of the four names of the script directory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "demon/clogger.h"
#include "demon/icommunication.h"
#include "demon/process.h"

namespace demon {

class CResponse;

enum : int {
  REQUEST_DONE = 0,
  REQUEST_FAILED = 1,
};

enum : std::size_t { kMaxWorkflowUrl = 1024 };

// Is the text a URL the daemon hands to the browser?
bool IsWorkflowUrl(const std::string& url);

class RequestHandler : public CLogger {
 public:
  virtual ~RequestHandler() = default;
  // 0 done, 1 failed.
  virtual int processResponse() = 0;
};

class ReportHandler : public CLogger {
 public:
  ReportHandler() = default;
  // Keeps the monitor (not owned) and a copy of `size` record bytes.
  ReportHandler(ICommunication* comm, const unsigned char* record, int size);
  virtual ~ReportHandler();
  ReportHandler(const ReportHandler&) = delete;
  ReportHandler& operator=(const ReportHandler&) = delete;

  // 1 for a null record, else 0 (the copy replaced).
  int setReportData(const unsigned char* record, int size);
  // 1 for a null monitor (nothing changes), else 0.
  int setComm(ICommunication* comm);
  // Makes, runs and destroys the request handler of the record's report
  // type; its result, or 1 without a monitor, without a whole request or
  // for a report type other than 1 to 4.
  int processReport();

  // Record bytes as numbers; -1 when the record does not hold them.
  int getPortInfo() const;  // byte 3: 1 9100, 2 9102, 4 9103, 8 9104, else 9100
  int getChannelId() const { return byteAt(7); }
  int getHostId() const { return byteAt(11); }
  int isHidEvent() const { return byteAt(15); }
  int getDataLength() const { return byteAt(19); }
  int getReportType() const { return byteAt(21); }

 private:
  int byteAt(int index) const;

  std::unique_ptr<RequestHandler> pRequest;
  ICommunication* pComm = nullptr;
  std::vector<unsigned char> pData;
  std::vector<unsigned char> pReport;
  int iSize = -1;
};

// The scan options of a scan-parameters answer, and where the scan goes.
struct ScanRequest {
  std::vector<std::string> options;  // --resolution, --mode, --media with values
  bool toFile = false;               // scan to file: converted, media from the paper size
  std::string extension;             // of the converted file ("" for an unknown type)
};

class ReportType_1 : public RequestHandler {
 public:
  ReportType_1(ICommunication* comm, int scanRes, int hid, int button, int button2, int button3);
  int processResponse() override;

  int getScanSizeInt() const { return iScanRes & 0xF0; }
  int getScanRes() const;
  const char* getScanSize();

  // The scan options of the answer and a new PNM file of the scan
  // directory (pFileName); 0, or 1 without an answer or a file.
  int fillScanParam(CResponse* reply, ScanRequest& scan, int& pnmFd);

 private:
  int processScanList();
  int processWorkFlow();
  int processScanRequest();
  std::string convert(const ScanRequest& scan);
  void startApplication(const std::string& app, const std::string& file);

  ICommunication* pComm;
  int iScanRes;
  // The request's HID code and buttons are kept with the report it came in,
  // though only the second button steers the work flow.
  [[maybe_unused]] int iHid;
  [[maybe_unused]] int iButton;
  int iButton2;
  [[maybe_unused]] int iButton3;
  char pSize[32] = {};
  std::string pWorkFlow;
  std::string pProduct;
  std::string pMac;
  std::string pScanImage;
  std::string pFileName;
  std::string pTempFile;
  ProgramCall scanImage;  // filled by fillScanParam
};

class ReportType_2 : public RequestHandler {
 public:
  ReportType_2(ICommunication* comm, int hidRequest, int buttonPress, int hostNumber);
  int processResponse() override;

  int getHidRequest() const { return iHidRequest; }
  int getButtonPress() const { return iButtonPress; }
  int getHostNumber() const { return iHostNumber; }

  // The scan options of the answer; 0, or 1 without an answer.
  int fillScanParam(CResponse* reply, ScanRequest& scan);
  // The script an application text selects (within the script directory).
  static std::string ScriptFor(const std::string& app);

 private:
  int processAppList();
  int processScript();

  ICommunication* pComm;
  int iHidRequest;
  int iButtonPress;
  int iHostNumber;
  std::string pProduct;
  std::string pMac;
  std::string pScanImage;
};

class ReportType_3 : public RequestHandler {
 public:
  ReportType_3(ICommunication* comm, const unsigned char* request, int size);
  int processResponse() override { return REQUEST_DONE; }
  int getRequest() const { return iRequest; }

 private:
  [[maybe_unused]] ICommunication* pComm;  // answered by the caller today
  std::vector<unsigned char> pData;
  int iSize = -1;
  int iRequest = -1;
};

class ReportType_4 : public RequestHandler {
 public:
  ReportType_4(ICommunication* comm, const unsigned char* request, int size);
  int processResponse() override { return REQUEST_DONE; }
  int getMediaRequest() const { return iMediaRequest; }
  int getIndex() const { return iIndex; }

 private:
  [[maybe_unused]] ICommunication* pComm;  // answered by the caller today
  std::vector<unsigned char> pData;
  int iSize = -1;
  int iMediaRequest = -1;
  int iIndex = -1;
};

}  // namespace demon
