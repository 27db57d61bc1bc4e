// The daemon's monitor commands, protocol version 420: twelve 8-byte ESC
// records (byte 0 ESC, 1 class letter, 2 code, 3 zero, 4-5 the length of the
// parameter part that follows, little-endian, 6 0x80, 7 zero), a few with a
// parameter part, and the long frame that carries the application list.
//
//   id   meaning              record                    frame sent
//   0    lock                 1B 53 05 00 00 00 80 00   the record
//   1    unlock               1B 53 06 ...              the record
//   2    application list     1B 53 07 ...              the application-list frame
//   3    code page            1B 44 02 ...              record, length 2, FE FF
//   4    -                    1B 44 03 ...              none
//   5    -                    1B 53 0A ...              none
//   6    scan parameters      1B 53 0B ...              the save-path frame
//   7    -                    1B 53 0C ...              the record
//   8    wake                 1B 44 04 ...              the record
//   9    workflow request     1B 47 01 ...              record, length 1, 01
//   10   workflow status      1B 47 02 ...              status frame, status 0
//   11   -                    1B 53 0F ...              the record
//   151-153 workflow status   (record 10)               status frame, status 1-3
//
// Status frame (10 bytes): record 10 with length 1, byte 8 zero, byte 9 the
// status; its answer is the answer to record 10. Save-path frame: length
// n + 3, then 03, n, 00 and the n bytes of the daemon's scan directory
// (with a final '/'). Application-list frame: record 2 with the parameter
// length (16 bits), six zero bytes, 01 01, the count A, then per entry its
// number (from 1), 2n (16 bits) and the name with a zero byte after each of
// its n bytes: 17 + 3A + 2L bytes for names of L bytes in all.
//
// The links wrap every command in the scanner's NPA packet with flag 0.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "demon/clogger.h"

namespace demon {

enum MonitorCommandId : int {
  MON_LOCK = 0,
  MON_UNLOCK = 1,
  MON_APP_LIST = 2,
  MON_CODE_PAGE = 3,
  MON_CMD_4 = 4,
  MON_CMD_5 = 5,
  MON_SCAN_PARAMS = 6,
  MON_CMD_7 = 7,
  MON_WAKE = 8,
  MON_WORKFLOW_REQUEST = 9,
  MON_WORKFLOW_STATUS = 10,
  MON_CMD_11 = 11,
  MON_RECORD_COUNT = 12,
  MON_STATUS_FILE_ERROR = 151,
  MON_STATUS_152 = 152,
  MON_STATUS_153 = 153,
};

enum : int { MON_RECORD_SIZE = 8 };

extern const unsigned char AIO_ESC_CMD[MON_RECORD_COUNT][MON_RECORD_SIZE];

// The answer id a link waits for after sending `id`.
int ExpectedReply(int id);

// The application-list frame of a parsed list: A entries, names of L bytes
// in all (the parser's total), 17 + 3A + 2L bytes.
class XMLParser;
std::vector<unsigned char> AppListFrame(const XMLParser& list);

class ICommand : public CLogger {
 public:
  enum : int {
    CMD_OK = 0,
    CMD_FAILED = 1,      // no record for the id, or no application list
    CMD_NO_MEMORY = 2,
  };
  enum : int { kSavePathSize = 128, kLoginSize = 32 };

  // The login name of the process's user and the scan directory of the
  // configuration (with a final '/') as the save path.
  ICommand();
  virtual ~ICommand() = default;
  ICommand(const ICommand&) = delete;
  ICommand& operator=(const ICommand&) = delete;

  virtual void setCommandId(int id) { iCmd = id; }
  // The links always wrap; the value is only logged.
  virtual void setNpa(int npa);
  virtual void setVersion(int version);
  // The NPA packet of `len` command bytes (flag 0), len becomes its length.
  // 0, or 2 when it cannot be built.
  virtual int addNPA(std::unique_ptr<unsigned char[]>& packet, const unsigned char* bytes, int& len);
  virtual int getNpa() { return 0; }
  virtual int getCommandId() { return iCmd; }
  // The frame of the current command and its length (a null frame for
  // commands that have none); 0, or 1.
  virtual int getCommandData(std::unique_ptr<unsigned char[]>& frame, int& length) = 0;
  // The 8-byte record of the current command; 0, 1 for an id without a
  // record.
  virtual int getCommand(std::unique_ptr<unsigned char[]>& record) = 0;
  virtual void appendData(unsigned char* buffer) = 0;
  virtual const char* getSavePath() { return pSavePath; }
  virtual const char* getLoginName() { return pLogin; }

  // The daemon creates Cmd420 itself: no object for any version.
  static ICommand* createCmdInstance(int version);

  int getVersion() const { return iVer; }

 protected:
  int iDataSize = 0;
  int iCmd = 0;
  int iVer = 0;
  int iStrip = 0;
  int iStripMin = 0;
  char pSavePath[kSavePathSize] = {};
  char xmlPath[kSavePathSize] = {};
  char pLogin[kLoginSize] = {};
  std::size_t iLoginLength = kLoginSize;
  int iPathLength = 0;
};

class Cmd420 : public virtual ICommand {
 public:
  enum : int { kXmlPathSize = 1024 };

  // Version 420; the application list is the configured file. The product
  // text is kept, not copied.
  explicit Cmd420(const char* product);
  Cmd420();
  ~Cmd420() override = default;

  int getCommand(std::unique_ptr<unsigned char[]>& record) override;
  int getCommandId() override { return ICommand::getCommandId(); }
  void appendData(unsigned char* buffer) override;
  int getCommandData(std::unique_ptr<unsigned char[]>& frame, int& length) override;
  void setCmdLen(int len) { iCmdLen = len; }

  const char* getXmlPath() const { return xmlPath; }
  void setXmlPath(const char* path);

 private:
  int appListFrame(std::unique_ptr<unsigned char[]>& frame, int& length);

  int iCmdLen = 0;
  const char* pProductName = nullptr;
  char xmlPath[kXmlPathSize] = {};
};

}  // namespace demon
