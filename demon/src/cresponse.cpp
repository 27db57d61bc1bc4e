/*
 * Holds one answer from the device and decodes it. setHeader copies the bytes, getReply tells
 * which kind of answer they are, and the other readers take the scan codes, application name or
 * workflow fields out of them. The text getters translate the codes that getSelectedApp stored, so
 * it has to succeed first for them to describe this answer. Lengths stated inside an answer are
 * used through ByteReader, and a failed read refuses the answer.
 */
#include "demon/cresponse.h"

#include <cstdio>
#include <cstring>

#include <cvn/bytereader.h>

namespace demon {

namespace {

constexpr unsigned char kEsc = 0x1B;

// Reply ids by class letter and code; the row index is the id.
struct ReplyCode {
  unsigned char letter;
  unsigned char code;
};
// The order carries meaning because getReply returns the row index: {'D', 0x02} is id 3. A row put
// in the middle would renumber all that follow.
constexpr ReplyCode kReplies[] = {
    {'S', 0x05}, {'S', 0x06}, {'S', 0x07}, {'D', 0x02}, {'D', 0x03}, {'S', 0x0A},
    {'S', 0x0B}, {'S', 0x0C}, {'D', 0x04}, {'G', 0x01}, {'G', 0x02}, {'S', 0x0F},
};

// Media names of the scanner backend's "media" option, by code: scan size
// (high four bits of payload byte 0) and paper size (payload byte 11).
struct MediaRow {
  const char* scanSize;
  const char* paperSize;
};
constexpr const char kLetter[] = "Letter (8 1/2 x 11 in)";
// Sixteen rows cover every four-bit code. The columns differ only at code 15, where the scan size
// is 3.5 x 5 in and the paper size Letter.
constexpr MediaRow kMedia[16] = {
    {kLetter, kLetter},                                            // 0
    {kLetter, kLetter},                                            // 1
    {"B5 (182 x 257 mm)", "B5 (182 x 257 mm)"},                    // 2
    {"A4 (210 x 297 mm)", "A4 (210 x 297 mm)"},                    // 3
    {"A5 (148 x 210 mm)", "A5 (148 x 210 mm)"},                    // 4
    {"A6 Card (105 x 148 mm)", "A6 Card (105 x 148 mm)"},          // 5
    {kLetter, kLetter},                                            // 6
    {"Index Card (3 x 5 in)", "Index Card (3 x 5 in)"},            // 7
    {"4 x 6 in", "4 x 6 in"},                                      // 8
    {"5 x 7 in", "5 x 7 in"},                                      // 9
    {kLetter, kLetter},                                            // 10
    {"3.5 x 5 in", "3.5 x 5 in"},                                  // 11
    {"5 x 7 in", "5 x 7 in"},                                      // 12
    {"Legal (8 1/2 x 14 in)", "Legal (8 1/2 x 14 in)"},            // 13
    {"4 x 8 in", "4 x 8 in"},                                      // 14
    {"3.5 x 5 in", kLetter},                                       // 15
};

constexpr const char* kFileTypes[] = {"", "jpg", "bmp", "pdf", "rtf", "txt"};

// These offsets count from the start of the answer; kPayloadFields is a length inside the payload.
constexpr int kPayloadLengthAt = 4;
constexpr int kScanParamsHeader = 8;
constexpr int kPayloadFields = 17;  // bytes 0-16: the codes and n
constexpr int kWorkflowIdAt = 7;
constexpr int kUrlLengthAt = 8;

// A text too long for its field is cut, and the field stays terminated.
void Put(char* field, std::size_t size, const char* text) { std::snprintf(field, size, "%s", text); }

}  // namespace

int ResolutionDpi(int code) {
  switch (code) {
    case 2: return 150;
    case 3: return 300;
    case 4: return 600;
    case 5: return 1200;
    default: return 75;
  }
}

const char* ScanSizeMedia(int code) { return code >= 0 && code < 16 ? kMedia[code].scanSize : kLetter; }

const char* PaperSizeMedia(int code) { return code >= 0 && code < 16 ? kMedia[code].paperSize : kLetter; }

const char* ColourModeText(int modeByte) {
  return modeByte == 2 || modeByte == 10 || modeByte == 12 ? "8-bit Grayscale" : "24-bit Color";
}

// Code 0, negative codes and codes above 5 give an empty extension.
const char* FileTypeExtension(int code) {
  return code >= 1 && code < static_cast<int>(std::size(kFileTypes)) ? kFileTypes[code] : "";
}

// A refused call keeps the earlier answer. The codes decoded from an earlier answer are not reset
// here either.
int CResponse::setHeader(const unsigned char* bytes, int size) {
  if (!bytes) return RESPONSE_NULL;
  if (size < kMinAnswer) return RESPONSE_SHORT;
  pData.assign(bytes, bytes + size);
  iSize = size;
  return RESPONSE_OK;
}

// The kind is in the first three bytes: 1B 'D' 03 gives id 4. Without the leading escape byte the
// letter and code are not looked at.
int CResponse::getReply() {
  if (pData.size() < 3) return REPLY_UNKNOWN;
  log_debug("%s values [%2X %2X %2X]", "int CResponse::getReply()", pData[0], pData[1], pData[2]);
  int id = REPLY_UNKNOWN;
  if (pData[0] == kEsc) {
    for (int i = 0; i < static_cast<int>(std::size(kReplies)); ++i) {
      if (pData[1] == kReplies[i].letter && pData[2] == kReplies[i].code) id = i;
    }
  }
  log_debug("getReply value of %d", id);
  return id;
}

// All checks come before the first assignment, so a refused answer leaves app, length and the
// stored codes as they were.
int CResponse::getSelectedApp(std::string& app, int& length) {
  cvn::ByteReader answer(pData.data(), pData.size());
  uint16_t payloadLength = 0;
  cvn::ByteReader payload;
  // The payload length is read at byte 4 and the payload cut out from byte 8. It must hold at
  // least the 17 fixed bytes, so copying the codes below needs no check of its own.
  if (pData.empty() || !answer.seek(kPayloadLengthAt) || !answer.u16le(payloadLength) || !answer.seek(kScanParamsHeader) ||
      payloadLength < kPayloadFields || !answer.sub(payload, payloadLength)) {
    log_debug("scan parameters refused: payload of %d bytes in an answer of %d", payloadLength, iSize);
    return RESPONSE_REFUSED;
  }
  uint8_t codes[kPayloadFields] = {};
  payload.bytes(codes, sizeof codes);
  // The low byte comes first: 05 01 means 261 units. Each unit takes two bytes, so n = 4 needs a
  // payload of at least 17 + 8 = 25 bytes.
  const int n = codes[15] | (codes[16] << 8);
  const uint8_t* name = nullptr;
  if (!payload.view(name, 2 * static_cast<std::size_t>(n))) {
    log_debug("scan parameters refused: name of %d units in a payload of %d bytes", n, payloadLength);
    return RESPONSE_REFUSED;
  }
  iScanRes = codes[0];
  iButton1 = codes[3];
  iButton2 = codes[4];
  iOverwrite = codes[5];
  iFileType = codes[6];
  iLightValue = codes[7];
  iReprint = codes[8];
  iTwoSide = codes[9];
  iQuality = codes[10];
  iPaperSize = codes[11];
  iContent = codes[12];
  iResize = codes[13];
  iCopies = codes[14];
  // Non-zero bytes in order: an ASCII name in UTF-16LE comes out as itself.
  app.clear();
  // The second condition caps the name at n bytes when units have both bytes non-zero.
  for (int i = 0; i < 2 * n && static_cast<int>(app.size()) < n; ++i) {
    if (name[i] != 0) app.push_back(static_cast<char>(name[i]));
  }
  // This is the number of units stated, which can exceed app.size() when some units are zero.
  length = n;
  log_debug("length is %d", n);
  return RESPONSE_OK;
}

int CResponse::getWorkFlowId() {
  uint8_t id = 0;
  if (!cvn::ByteReader(pData.data(), pData.size()).peek_u8(kWorkflowIdAt, id)) {
    log_debug("workflow answer of %d bytes holds no id", iSize);
    return -1;
  }
  iWorkflowId = id;
  log_debug("workflow id is %d", iWorkflowId);
  return iWorkflowId;
}

// The length m stands in bytes 8-9 and the URL follows at byte 10, so the reads must keep this
// order.
int CResponse::getWorkFlowFile(std::string& url, int& length) {
  cvn::ByteReader answer(pData.data(), pData.size());
  uint16_t m = 0;
  const uint8_t* field = nullptr;
  if (pData.empty() || !answer.seek(kUrlLengthAt) || !answer.u16le(m) || !answer.view(field, m)) {
    log_debug("workflow answer refused: URL field of %d bytes in an answer of %d", m, iSize);
    return RESPONSE_REFUSED;
  }
  // m counts one trailing byte that is dropped: m = 21 gives a URL of 20 bytes while length
  // reports 21. The test for zero keeps m - 1u from wrapping.
  url.assign(reinterpret_cast<const char*>(field), m > 0 ? m - 1u : 0u);
  length = m;
  return RESPONSE_OK;
}

const char* CResponse::getScanSize() {
  // The high four bits select the row: 0x35 gives code 3, A4. A negative value counts as code 0.
  // The returned text lives in this object and is overwritten by the next call.
  Put(pSize, sizeof pSize, ScanSizeMedia(iScanRes < 0 ? 0 : (iScanRes >> 4) & 0x0F));
  return pSize;
}

const char* CResponse::getPaperSize() {
  Put(pPaper, sizeof pPaper, PaperSizeMedia(iPaperSize));
  return pPaper;
}

// Despite the name, this returns the colour mode text for the byte at payload offset 4.
const char* CResponse::getButton2() {
  Put(pMode, sizeof pMode, ColourModeText(iButton2));
  return pMode;
}

const char* CResponse::getFileType() {
  Put(pFile, sizeof pFile, FileTypeExtension(iFileType));
  return pFile;
}

}  // namespace demon
