// One answer of the device to a monitor command, and its decoding: the
// reply id (the command it answers), the scan parameters the user chose on
// the panel, the URL of a workflow. Every field is read only from bytes the
// answer holds; declared lengths that reach past them refuse the answer.
//
// Answer header: ESC, class letter, code (the command's record).
//
// Scan parameters (reply id 6):
//   4-5  payload length L (little-endian); payload from byte 8
//   payload 0   scan size (high four bits) and resolution (low four bits)
//   payload 3   button 1        4  destination and colour mode
//   payload 5   overwrite       6  file type     7  light value
//   payload 8   reprint         9  two-sided    10  quality
//   payload 11  paper size     12  content      13  resize     14  copies
//   payload 15-16  n; 17 .. 17+2n-1 the picked application, UTF-16LE
//
// Workflow (reply id 9):
//   7  workflow id (2: open a URL); 8-9 m; 10 .. 10+m-1 the URL and its
//   terminator (the URL is the first m - 1 bytes)
#pragma once

#include <string>
#include <vector>

#include "demon/clogger.h"

namespace demon {

// Reply ids: the monitor command each answer belongs to.
enum : int {
  REPLY_UNKNOWN = -1,  // not an answer of the command set (never a command id)
};

// Destination and mode codes of payload byte 4 (its low four bits).
enum : int {
  D_BUTTON2_SCAN_TO_FILE_COLOR = 11,
  D_BUTTON2_SCAN_TO_FILE_GREY = 12,
};

enum : int { WORKFLOW_OPEN_URL = 2 };

// The code tables of the scan parameters.
int ResolutionDpi(int resolutionCode);
const char* ScanSizeMedia(int sizeCode);
const char* PaperSizeMedia(int paperCode);
const char* ColourModeText(int modeByte);
const char* FileTypeExtension(int fileTypeCode);  // "" for unknown codes

class CResponse : public CLogger {
 public:
  enum : int {
    RESPONSE_OK = 0,
    RESPONSE_REFUSED = 1,  // no answer, or lengths past its bytes
    RESPONSE_NULL = 2,
    RESPONSE_SHORT = 3,
  };
  enum : int { kMinAnswer = 6 };

  CResponse() = default;
  CResponse(const CResponse&) = delete;
  CResponse& operator=(const CResponse&) = delete;

  // Keeps a copy of an answer: 2 for none, 3 below 6 bytes (the held answer
  // stays), else 0.
  int setHeader(const unsigned char* bytes, int size);
  // The reply id of the held answer; REPLY_UNKNOWN for none and for bytes
  // the table does not know.
  int getReply();
  // Decodes the scan parameters into the code fields and hands out the
  // picked application (ASCII of its UTF-16 units, at most n bytes) and n.
  // 0, or 1 when there is no answer or a length reaches past it (the fields
  // then stay as they were and nothing is handed out).
  int getSelectedApp(std::string& app, int& length);
  // The workflow id (answer byte 7); -1 when the answer does not hold it.
  int getWorkFlowId();
  // The URL (m - 1 bytes; empty for m = 0) and m; 0, or 1 when there is no
  // answer or the URL field reaches past it.
  int getWorkFlowFile(std::string& url, int& length);
  const unsigned char* getData(int& size) const {
    size = iSize < 0 ? 0 : iSize;
    return pData.empty() ? nullptr : pData.data();
  }

  // Valid after getSelectedApp.
  int getScanSizeInt() const { return iScanRes < 0 ? -1 : (iScanRes & 0xF0); }
  int getScanRes() const { return ResolutionDpi(iScanRes < 0 ? 0 : (iScanRes & 0x0F)); }
  int getButton1() const { return iButton1; }
  int getButton2Int() const { return iButton2 < 0 ? -1 : (iButton2 & 0x0F); }
  int isOverwrite() const { return iOverwrite; }
  int getFileTypeInt() const { return iFileType; }
  int getLightValue() const { return iLightValue; }
  int isReprint() const { return iReprint; }
  int isTwoSided() const { return iTwoSide; }
  int getQuality() const { return iQuality; }
  int getPaperSizeInt() const { return iPaperSize; }
  int getContent() const { return iContent; }
  int getResize() const { return iResize; }
  int getCopies() const { return iCopies; }
  // Each writes its own text field and returns it.
  const char* getScanSize();
  const char* getPaperSize();
  const char* getButton2();
  const char* getFileType();

 private:
  std::vector<unsigned char> pData;
  char pFile[4] = {};
  char pSize[32] = {};
  char pPaper[32] = {};
  char pMode[32] = {};
  int iSize = -1;
  int iScanRes = -1;
  int iButton1 = -1;
  int iButton2 = -1;
  int iOverwrite = -1;
  int iFileType = -1;
  int iLightValue = -1;
  int iReprint = -1;
  int iTwoSide = -1;
  int iQuality = -1;
  int iPaperSize = -1;
  int iContent = -1;
  int iResize = -1;
  int iCopies = -1;
  int iWorkflowId = -1;
};

}  // namespace demon
