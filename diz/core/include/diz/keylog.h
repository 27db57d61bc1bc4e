// Optional text trace of every call that changes the engine. One record per
// line: "Key:<name>=<type tag>:<value>". Byte buffers follow their header
// line as tab-led lines of upper-case hex digits, 504 bytes per line, each
// continued line ending in '~'. The file always lives in the debug directory
// (cvn::open_debug_file); a configured name keeps only its last component.
#pragma once

#include <diz/dizenums.h>

#include <cstdint>
#include <cstdio>

// Type numbers of the records.
enum KeyLogType : uint32_t {
  KL_BYTE = 0,
  KL_SBYTE = 1,
  KL_BYTE2 = 2,
  KL_SBYTE2 = 3,
  KL_BYTE4 = 4,
  KL_SBYTE4 = 5,
  KL_INT = 6,
  KL_SINT = 7,
  KL_BOOL = 8,
  KL_CHAR = 9,
  KL_BYTE_BUFFER = 10,
  KL_METHOD_NAME = 11,
  KL_CHAR_BUFFER = 12,
};

class DIZ_EXPORT KeyLog {
 public:
  static constexpr uint32_t kMaxKeyName = 255;
  static constexpr uint32_t kBytesPerLine = 504;
  static constexpr uint32_t kMaxRecordLine = 575;
  static constexpr uint32_t kMaxDataLine = 1023;

  KeyLog();
  virtual ~KeyLog();
  KeyLog(const KeyLog&) = delete;
  KeyLog& operator=(const KeyLog&) = delete;

  // Starts tracing into `fileName` (no file is opened yet). 0 when already
  // initialised or the name is null.
  virtual int InitInstance(const char* fileName, uint32_t keepOpen);
  virtual int ExitInstance();
  virtual int IsInitialized();
  // Position `pos` out of data: *atEnd = 1. Answers 1 when the test could run.
  virtual int IsAtEndOfLogFile(long pos, uint32_t* atEnd);

  virtual int LogKeyValue(const char* key, uint8_t value);
  virtual int LogKeyValue(const char* key, int8_t value);
  virtual int LogKeyValue(const char* key, uint16_t value);
  virtual int LogKeyValue(const char* key, int16_t value);
  virtual int LogKeyValue(const char* key, uint32_t value);
  virtual int LogKeyValue(const char* key, int32_t value);
  virtual int LogKeyValueBoolType(const char* key, uint32_t value);
  virtual int LogKeyValueCharType(const char* key, char value);
  virtual int LogKeyValueByteBuffer(const char* key, const uint8_t* data, uint32_t size);
  virtual int LogKeyValueMethodName(const char* key, const char* methodName);
  virtual int LogKeyValueCharTypeBuffer(const char* key, const char* text);

  // Reading side. Positions are byte offsets into the file.
  virtual int GetLogStartPosition(long* pos);
  virtual int GetLogEndPosition(long* pos);
  virtual int GetNextKeyLogPosition(long* pos);
  virtual int GetNextKeyType(long pos, uint32_t* type);
  virtual int GetNextKeyNameSize(long pos, uint32_t* size);
  virtual int GetNextKeyValueSize(long pos, uint32_t* size);
  // Reads the record at `pos`: its name (terminated, nameSize bytes at most)
  // and its value. Standard values are stored in their own width (1, 2 or 4
  // bytes), texts terminated, byte buffers as bytes; a value that does not
  // fit `valueSize` fails. The file position then stands at the next record.
  virtual int GetNextKeyAndValue(long pos, char* name, uint32_t nameSize, void* value, uint32_t valueSize);
  virtual int GetCurrentPosition(long* pos);
  virtual int SetNextPosition(long pos);
  virtual int IsLogFileOpen();
  virtual int OpenLogFileForWriting();
  virtual int PrepareLogFileForWriting();
  virtual int OpenLogFileForReading();
  virtual int PrepareLogFileForReading(long pos);
  virtual int CloseLogFile();
  virtual int ConditionalCloseLogFile();
  virtual int ParseKeyName(const char* line, char* name, uint32_t nameSize);
  virtual int ParseKeyValueForStandardType(const char* line, uint32_t type, void* value, uint32_t valueSize);
  // Reads the data lines of a byte buffer of exactly `valueSize` bytes (the
  // count its header declares); 0 unless that many were read.
  virtual int ParseKeyValueForByteBuffer(uint8_t* value, uint32_t valueSize);
  virtual int ConvertASCIIHexToByteType(const char* twoDigits, uint8_t* out);

  // Buffer records are left out entirely while this is 0 ("LogBinaryData").
  void SetLogBuffers(uint32_t flag) { m_b4LogBuffers = flag; }
  uint32_t GetLogBuffers() const { return m_b4LogBuffers; }
  // Writes the processor time used so far as a Byte4Type record
  // ("MethodEntryTime", "MethodExitTime").
  int LogClock(const char* key);

  // Classifies one record line; -1 when it names no known type.
  static int ClassifyLine(const char* line);

 private:
  int WriteRecord(const char* text, size_t length);
  int WriteFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int ReadRecordLine(long pos, char* line, size_t size);
  int ReadDataLine(char* line, size_t size);

  uint32_t m_b4LogBuffers;
  FILE* m_pFile;
  char* m_pchFileName;
  uint32_t m_b4KeepOpen;
  uint32_t m_b4Initialized;
  uint32_t m_b4Opened;    // the file was created once in this initialisation
  uint32_t m_b4Reading;   // the open file is the reading stream
};
