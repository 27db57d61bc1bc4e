// The scanner command protocol: a command id (0 to 7) becomes the exact bytes
// a scanner gets (an 8-byte ESC record, for lock and start followed by the
// scan parameter block, optionally wrapped in an NPA packet), and the record
// headers of the scan-data stream are stripped out again (removeESC).
//
// Three command sets, chosen by the model's "COMMANDVERSION":
//
//   class    version  strip size  strip minimum  lock/start length
//   Cmd326   326      9           1              32
//   Cmd401   401      10          2              34 (+ source, 0)
//   Cmd402   402      31          23             43 (+ source, 0, fixed tail)
//
// Every multi-byte field of the protocol is little-endian.
#pragma once

#include <cstdint>

#include "scanlib/clogger.h"

class ConfigReader;
class DataBuffer;

enum ScanCommandId : int {
  SCAN_CMD_CANCEL = 0,
  SCAN_CMD_ADF_STATUS = 1,
  SCAN_CMD_GET_PROPERTIES = 2,
  SCAN_CMD_LOCK = 3,
  SCAN_CMD_START = 4,
  SCAN_CMD_UNLOCK = 5,
  SCAN_CMD_WAKE = 6,
  SCAN_CMD_SCAN_DATA = 7,
  SCAN_CMD_COUNT = 8,
};

enum : int { SCAN_RECORD_SIZE = 8 };

// The command records by id; only the first 8 bytes of a record are sent.
extern const unsigned char AIO_ESC_CMD[SCAN_CMD_COUNT][9];

// The NPA wrapping of scanner commands, beside the frame layout of
// devcomm/npa.h:
//
//   0       0xA5
//   1..2    T - 3, big-endian (T = n + 20 raised to a multiple of 4)
//   3       flag (0x10 from the backend, 0x00 from the daemon)
//   4, 5    0x01, 0x83
//   6..9    sequence AA BB CC DD
//   10      trailer word count: 2
//   11      pad count p = T - (n + 20)
//   12..    p zero bytes, the n command bytes, the sequence once per
//           trailer word
enum : unsigned char {
  SCAN_NPA_FLAG = 0x10,
  SCAN_NPA_COMMAND = 0x01,
  SCAN_NPA_SUBCOMMAND = 0x83,
  SCAN_NPA_TRAILER_WORDS = 2,
};
inline constexpr unsigned char SCAN_NPA_SEQUENCE[4] = {0xAA, 0xBB, 0xCC, 0xDD};
enum : int { SCAN_NPA_OVERHEAD = 20 };

// Packet length of an n-byte command; 0 when n is negative or too long.
int ScanNpaPacketSize(int n);
// Writes the packet of n command bytes into out (outSize bytes); false when
// the size is wrong or out is too small.
bool WriteScanNpaPacket(const unsigned char* cmd, int n, unsigned char flag, unsigned char* out, int outSize);

class ICommunication;

class ICommand : public CLogger {
 public:
  // removeESC: a record whose length field is below the strip minimum; the
  // stream cannot be followed any further.
  enum { REMOVE_ESC_BROKEN = -1 };

  ICommand() = default;
  virtual ~ICommand() = default;
  ICommand(const ICommand&) = delete;
  ICommand& operator=(const ICommand&) = delete;

  // 0, or 2 for no reader (the previous one stays). Not owned.
  virtual int setConfigReader(ConfigReader* reader);
  // An id outside 0..7 is stored as 0 (cancel).
  virtual int setCommandId(int id);
  virtual int setNpa(int npa);
  virtual int setVersion(int version);
  virtual int setStripSize(int size);
  virtual int setStripMin(int size);
  // Wraps *len bytes at src into a new NPA packet (*dest, delete[] by the
  // caller); *len becomes its length. 0, or 2 (no memory, bad length).
  virtual int addNPA(unsigned char** dest, const unsigned char* src, int* len);
  // Strips record headers from the raw bytes of `data` and marks payload
  // processed. 1: call again at once; 0: wait for more bytes;
  // REMOVE_ESC_BROKEN: the record cannot be read. Never reads past the raw
  // bytes.
  virtual int removeESC(DataBuffer* data);
  virtual int getNpa();
  virtual int getCommandId();
  virtual int getPixelPerLine();
  virtual int getLines();
  virtual int getScanOffsetX();
  virtual int getScanOffsetY();
  virtual int getCurrentDPI();
  virtual int getCompression();
  virtual int getCompressionLevel();
  virtual int getFilter();
  virtual int getColorDepth();
  virtual int getVersion();
  virtual int getSource();
  // The bytes of the current command in a new array (*out, delete[] by the
  // caller) and their count; 0, or 2 when they cannot be built.
  virtual int getCommand(unsigned char** out, int* len) = 0;
  // Fills the parameter block (and the set's extra bytes) of a lock or start
  // command whose record stands in cmd[0..7]; 0, or 2 when size is too small.
  virtual int appendData(unsigned char* cmd, int size) = 0;

  // 401 and 402 give their sets, anything else the base set. The caller
  // owns the object and deletes it through this class.
  static ICommand* createCmdInstance(int version);

  int getStripSize() const { return iStrip; }
  int getStripMin() const { return iStripMin; }
  // Payload bytes still expected from the scan-data record in progress.
  int getPendingRecordBytes() const { return iDataSize; }

 protected:
  int readInt(const char* key, int fallback);

  ConfigReader* pConfigReader = nullptr;
  int iDataSize = 0;
  int iCmd = 0;
  int iNPA = 0;
  int iVer = 0;
  int iStrip = 9;
  int iStripMin = 1;
};

// The strip loop of both transports: record headers come out of the raw
// bytes of `raw`, the payload moves to the end of `out` and *bytesRead grows
// by its count. 0, or COMM_READ_FAILED (15) when a record cannot be read.
int StripScanData(ICommand& cmd, DataBuffer& raw, DataBuffer& out, int* bytesRead);

// Builds command `id` and hands its bytes to `write` (a transport's Write):
// 0, COMM_INVALID_COMMAND (5) when it cannot be built, COMM_WRITE_FAILED
// (14) when the write fails.
int WriteCommandBytes(ICommand& cmd, int id, ICommunication& write);

class Cmd326 : public virtual ICommand {
 public:
  Cmd326();
  ~Cmd326() override = default;
  int getCommand(unsigned char** out, int* len) override;
  int getCommandId() override;
  int appendData(unsigned char* cmd, int size) override;
  void setCmdLen(int len);
  int getCmdLen() const { return iCmdLen; }

 protected:
  int iCmdLen = 32;
};

class Cmd401 : public virtual Cmd326 {
 public:
  Cmd401();
  ~Cmd401() override = default;
  int getCommand(unsigned char** out, int* len) override;
  int appendData(unsigned char* cmd, int size) override;
};

class Cmd402 : public virtual Cmd326 {
 public:
  Cmd402();
  ~Cmd402() override = default;
  int getCommand(unsigned char** out, int* len) override;
  int appendData(unsigned char* cmd, int size) override;
};
