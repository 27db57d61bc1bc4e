// Replies of the scanner and the headers of its scan-data records. Every
// reply begins with an ESC record (little-endian fields):
//
//   0     ESC (0x1B)
//   1     class letter 'S' or 'D'
//   2     command code, as in the command answered
//   4..5  length of the data after byte 7
//   6     status
//   7     document-feeder status
//   8..   data: the properties record (answer to get properties), or in a
//         scan-data record the record response (0 image data, 9 page
//         marker, other values a status), flip flag, interleave flag and
//         the page marker's five 32-bit values
//
// Properties record: major, minor, code set, compression, colour alignment,
// grey alignment, source count, then the source records; a source record is
// type, bar id, origin offset, width, height (32-bit each), resolution count
// n and n resolution records of 9 bytes (horizontal, vertical, depth).
//
// Every accessor reads only within the bytes received: a length or count
// that points past them builds only the records that fit.
#pragma once

#include <memory>
#include <vector>

#include "scanlib/clogger.h"

class ImageData;

class CScanRes : public CLogger {
 public:
  CScanRes() = default;
  ~CScanRes();
  // 0, or 2 (no bytes, or fewer than the 9 of a record).
  int setData(const unsigned char* data, int length);
  int getHorRes(int* value) const;
  int getVerRes(int* value) const;
  int getColorDepth() const;
  int isEqual();

  static constexpr int kSize = 9;

 private:
  std::vector<unsigned char> pdata;
};

class CSources : public CLogger {
 public:
  int setData(const unsigned char* data, int length);
  int getType() const;
  int getBarId() const;
  int getNumOfRes() const;
  int getOrgOffset(int* value) const;
  int getWidth(int* value) const;
  int getHeight(int* value) const;
  // Null past the end.
  CScanRes* getScanRes(int index) const;
  int getResCount() const { return static_cast<int>(ScanRes.size()); }

  // The length of a source record that begins at `data` (15 + 9 n), or 0
  // when its count byte lies outside the `available` bytes.
  static int RecordLength(const unsigned char* data, int available);
  static constexpr int kFixedSize = 15;

 private:
  int value32(int offset, int* value) const;
  std::vector<std::unique_ptr<CScanRes>> ScanRes;
  std::vector<unsigned char> pdata;
};

class CProps : public CLogger {
 public:
  CProps() = default;
  ~CProps();
  int setData(const unsigned char* data, int length);
  int getMajor() const { return byteAt(0); }
  int getMinor() const { return byteAt(1); }
  int getCodeset() const { return byteAt(2); }
  int getCompression() const { return byteAt(3); }
  int getAlignmentClr() const { return byteAt(4); }
  int getAlignmentGry() const { return byteAt(5); }
  int getNumOfSources() const { return byteAt(6); }
  // Null past the end of the records that fit.
  CSources* getSource(int index) const;
  int getSourceCount() const { return static_cast<int>(Sources.size()); }

  static constexpr int kFixedSize = 7;

 private:
  int byteAt(size_t offset) const { return offset < pdata.size() ? pdata[offset] : -1; }
  std::vector<std::unique_ptr<CSources>> Sources;
  std::vector<unsigned char> pdata;
};

class CResponse : public CLogger {
 public:
  // 0; 2 for no bytes (or no memory); 3 below 6 bytes (the earlier reply
  // stays).
  int setHeader(const unsigned char* data, int size);
  // The id of the command answered (0 for anything unknown or too short).
  int getReply();
  int getStatus();
  int getADFStatus() const;
  int getRecordResponse() const;
  int isFlipped() const;
  CProps* getProperties() const { return property.get(); }
  int getSize() const { return iSize; }
  const unsigned char* getData() const { return pData.empty() ? nullptr : pData.data(); }

 private:
  int byteAt(int offset) const;
  int processProps();

  std::vector<unsigned char> pData;
  std::unique_ptr<CProps> property;
  int iSize = -1;
};

// Status records of the image stream: a block that begins ESC 'S' 0x02 with
// a nonzero byte 8.
enum : int { SCAN_RECORD_PAGE_MARKER = 9 };
bool IsStatusRecord(const unsigned char* block, int size);

// The page marker's fields, each present only when the block holds it.
struct PageMarker {
  bool hasSize = false;        // width and height (bytes 11-18)
  bool hasInterleave = false;  // flag and the three interleave values (10, 19-30)
  int interleave = 0;
  int width = 0, height = 0, offsetX = 0, offsetY = 0, trim = 0;
};
PageMarker ReadPageMarker(const unsigned char* block, int size);

// What a transport does with a status record: a page marker sets the
// image's actual size and interleave layout (the fields the block holds);
// the result is the record's status byte.
int ApplyStatusRecord(CLogger& log, const unsigned char* block, int size, ImageData* image);
