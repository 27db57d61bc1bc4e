/*
 * Parses scanner replies into objects and reads their fields on demand. setHeader copies a whole
 * reply; when its third byte is 0x03, processProps hands the payload to CProps, which cuts it into
 * CSources, and those cut their tails into CScanRes. Each level keeps its own copy of its bytes,
 * so the caller's buffer is no longer needed once the call returns. Setters answer 0 or an error
 * number. The status-record functions at the end read a raw block and pass page sizes on to
 * ImageData.
 */
#include "scanlib/cresponse.h"

#include <cvn/bytereader.h>

#include <algorithm>
#include <new>

#include "scanlib/databuffer.h"

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr int kReplyMinimum = 6;
constexpr int kDataOffset = 8;

// Class letter and code of each reply, by the id of the command answered.
struct ReplyCode {
  unsigned char letter;
  unsigned char code;
  int id;
};
// The letter has to be compared along with the code: 'S' 0x04 answers command 1, but 'D' 0x04
// answers command 6.
constexpr ReplyCode kReplyCodes[] = {
    {'S', 0x0F, 0}, {'S', 0x04, 1}, {'S', 0x03, 2}, {'S', 0x05, 3},
    {'S', 0x01, 4}, {'S', 0x06, 5}, {'D', 0x04, 6}, {'S', 0x02, 7},
};
constexpr int kWakeId = 6;

// Turns a failed allocation into false, so that the setters can answer with a code. The length
// must not be negative; callers check it first.
bool CopyBytes(std::vector<unsigned char>& to, const unsigned char* data, int length) {
  try {
    to.assign(data, data + length);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Reads four bytes, lowest first: 2C 01 00 00 gives 300. On failure *value keeps what it had, so a
// caller that ignores the result must preset it, as isEqual does.
int Le32At(const std::vector<unsigned char>& b, size_t offset, int* value) {
  cvn::ByteReader in(b.data(), b.size());
  uint32_t v = 0;
  if (!value || !in.seek(offset) || !in.u32le(v)) return -1;
  *value = static_cast<int>(v);
  return 0;
}

}  // namespace

// ---- CScanRes ----

CScanRes::~CScanRes() { log_debug("free CScanRes now"); }

int CScanRes::setData(const unsigned char* data, int length) {
  log_debug("set data from scan res now");
  // Bytes past kSize are ignored. Null or short input leaves the previous record in place.
  if (!data || length < kSize) return 2;
  return CopyBytes(pdata, data, kSize) ? 0 : 2;
}

int CScanRes::getHorRes(int* value) const { return Le32At(pdata, 0, value); }
int CScanRes::getVerRes(int* value) const { return Le32At(pdata, 4, value); }
int CScanRes::getColorDepth() const { return pdata.size() > 8 ? pdata[8] : -1; }

int CScanRes::isEqual() {
  int hor = 0, ver = 0;
  getHorRes(&hor);
  getVerRes(&ver);
  log_debug("isEqual");
  log_debug(" +-- horizontal resolution is %d", hor);
  log_debug(" +-- vertical resolution is %d", ver);
  // Without the empty check a record with no data would count as equal, since both values stay 0.
  return !pdata.empty() && hor == ver ? 1 : 0;
}

// ---- CSources ----

int CSources::RecordLength(const unsigned char* data, int available) {
  // The last byte of the fixed part counts the resolutions behind it: a count of 3 gives
  // kFixedSize plus three times kSize. The result may exceed the available bytes, which the caller
  // has to check; 0 means the fixed part itself is incomplete.
  if (!data || available < kFixedSize) return 0;
  return kFixedSize + CScanRes::kSize * data[kFixedSize - 1];
}

int CSources::setData(const unsigned char* data, int length) {
  log_debug("set data for csources now %d", length);
  if (!data || length < kFixedSize) return 2;
  if (!CopyBytes(pdata, data, length)) return 2;
  log_debug(" %2X getType", getType());
  log_debug(" %2X getBarId", getBarId());
  // A second setData on the same object must not add to the old list. Pointers handed out by
  // getScanRes end here.
  ScanRes.clear();
  cvn::ByteReader in(pdata.data(), pdata.size());
  in.skip(kFixedSize);
  const int count = getNumOfRes();
  const uint8_t* record = nullptr;
  // Stops at the stated count or at the end of the bytes, whichever comes first. A cut record
  // still succeeds, so ScanRes can hold fewer entries than getNumOfRes reports.
  for (int k = 0; k < count && in.view(record, CScanRes::kSize); ++k) {
    auto res = std::unique_ptr<CScanRes>(new (std::nothrow) CScanRes());
    if (!res || res->setData(record, CScanRes::kSize) != 0) return 2;
    ScanRes.push_back(std::move(res));
  }
  return 0;
}

int CSources::getType() const { return pdata.empty() ? -1 : pdata[0]; }
int CSources::getBarId() const { return pdata.size() > 1 ? pdata[1] : -1; }
int CSources::getNumOfRes() const { return pdata.size() >= kFixedSize ? pdata[kFixedSize - 1] : -1; }
int CSources::value32(int offset, int* value) const { return Le32At(pdata, static_cast<size_t>(offset), value); }
int CSources::getOrgOffset(int* value) const { return value32(2, value); }
int CSources::getWidth(int* value) const { return value32(6, value); }
int CSources::getHeight(int* value) const { return value32(10, value); }

CScanRes* CSources::getScanRes(int index) const {
  return index >= 0 && index < getResCount() ? ScanRes[static_cast<size_t>(index)].get() : nullptr;
}

// ---- CProps ----

CProps::~CProps() { log_debug("free CProps now"); }

int CProps::setData(const unsigned char* data, int length) {
  if (!data || length < 1) return 2;
  if (!CopyBytes(pdata, data, length)) return 2;
  Sources.clear();
  cvn::ByteReader in(pdata.data(), pdata.size());
  // Data shorter than the fixed part is kept and accepted, with no sources.
  if (!in.skip(kFixedSize)) return 0;
  const int count = getNumOfSources();
  for (int k = 0; k < count; ++k) {
    // Records differ in length, so each size is worked out from the record's own count byte. The
    // first incomplete record ends the loop; the sources before it stay.
    const int size = CSources::RecordLength(in.data() + in.pos(), static_cast<int>(in.remaining()));
    const uint8_t* record = nullptr;
    if (size == 0 || !in.view(record, static_cast<size_t>(size))) break;
    auto source = std::unique_ptr<CSources>(new (std::nothrow) CSources());
    if (!source || source->setData(record, size) != 0) return 2;
    Sources.push_back(std::move(source));
  }
  return 0;
}

CSources* CProps::getSource(int index) const {
  return index >= 0 && index < getSourceCount() ? Sources[static_cast<size_t>(index)].get() : nullptr;
}

// ---- CResponse ----

int CResponse::setHeader(const unsigned char* data, int size) {
  if (!data) return 2;
  if (size < kReplyMinimum) return 3;
  if (!CopyBytes(pData, data, size)) return 2;
  iSize = size;
  // Drops the properties of the previous reply, which a reply of another kind would otherwise
  // still show.
  property.reset();
  if (pData[2] == 0x03) return processProps();
  return 0;
}

// The record is the length field's bytes from byte 8, as far as they came.
int CResponse::processProps() {
  cvn::ByteReader in(pData.data(), pData.size());
  uint16_t length = 0;
  // A reply without payload is no error: property just stays null.
  if (!in.skip(4) || !in.u16le(length) || !in.seek(kDataOffset) || length == 0) return 0;
  // With a length field of 64 and a reply of 50 bytes, 42 remain from byte 8 on, so 42 are used.
  const int available = static_cast<int>(std::min<size_t>(length, in.remaining()));
  if (available < 1) return 0;
  property.reset(new (std::nothrow) CProps());
  if (!property) return 2;
  return property->setData(pData.data() + kDataOffset, available) == 0 ? 0 : 2;
}

int CResponse::byteAt(int offset) const {
  return offset >= 0 && static_cast<size_t>(offset) < pData.size() ? pData[static_cast<size_t>(offset)] : -1;
}

int CResponse::getReply() {
  // Stays 0 when nothing matches, which is also the id of 'S' 0x0F.
  int id = 0;
  if (static_cast<int>(pData.size()) >= kReplyMinimum && pData[0] == kEsc) {
    for (const ReplyCode& c : kReplyCodes) {
      if (pData[1] == c.letter && pData[2] == c.code) {
        id = c.id;
        break;
      }
    }
    if (id == kWakeId) log_debug("entering command wake");
  }
  log_debug("getReply value of %d", id);
  return id;
}

int CResponse::getStatus() {
  int status = -1;
  // Byte 6 needs a seventh byte, one more than setHeader demands, so a six-byte reply gives -1.
  if (pData.size() >= 7 && pData[0] == kEsc && pData[1] == 'S') status = pData[6];
  log_debug("getStatus value of %d", status);
  return status;
}

int CResponse::getADFStatus() const { return byteAt(7); }
int CResponse::getRecordResponse() const { return byteAt(8); }
int CResponse::isFlipped() const { return byteAt(9) == 1 ? 1 : 0; }

// ---- status records ----

bool IsStatusRecord(const unsigned char* block, int size) {
  return block && size > 8 && block[0] == kEsc && block[1] == 'S' && block[2] == 0x02 && block[8] != 0;
}

PageMarker ReadPageMarker(const unsigned char* block, int size) {
  PageMarker m;
  cvn::ByteReader in(block, size > 0 ? static_cast<size_t>(size) : 0);
  uint8_t flag = 0;
  uint32_t width = 0, height = 0, x = 0, y = 0, trim = 0;
  // The flag is byte 10, width starts at 11 and height at 15, so a size needs 19 bytes. The three
  // interleave values end at byte 30 and need 31; each group is filled whole or not at all.
  if (!in.seek(10) || !in.u8(flag) || !in.u32le(width) || !in.u32le(height)) return m;
  m.hasSize = true;
  m.width = static_cast<int>(width);
  m.height = static_cast<int>(height);
  if (!in.u32le(x) || !in.u32le(y) || !in.u32le(trim)) return m;
  m.hasInterleave = true;
  m.interleave = flag;
  m.offsetX = static_cast<int>(x);
  m.offsetY = static_cast<int>(y);
  m.trim = static_cast<int>(trim);
  return m;
}

int ApplyStatusRecord(CLogger& log, const unsigned char* block, int size, ImageData* image) {
  CResponse record;
  // The result can be ignored: after a refused block the fresh record is empty and the status
  // reads -1.
  record.setHeader(block, size);
  const int status = record.getRecordResponse();
  if (status != SCAN_RECORD_PAGE_MARKER) return status;
  log.log_debug("values from scan record data w/ page marker:");
  const PageMarker m = ReadPageMarker(block, size);
  if (!m.hasSize) {
    log.log_debug(" -> page marker too short (%d bytes): no values", size);
    return status;
  }
  log.log_debug(" -> width = %d", m.width);
  log.log_debug(" -> height = %d", m.height);
  if (image) image->RecordAttributes(m.width, m.height);
  if (!m.hasInterleave) {
    log.log_debug(" -> page marker without interleave values (%d bytes)", size);
    return status;
  }
  log.log_debug(" -> offsetx = %d", m.offsetX);
  log.log_debug(" -> offsety = %d", m.offsetY);
  log.log_debug(" -> trim = %d", m.trim);
  if (m.interleave == 1) {
    log.log_debug("interleaving is needed");
    if (image) image->SetInterleaveInfo(m.width, m.height, m.offsetX, m.offsetY, m.trim);
  } else {
    log.log_debug("interleaving is NOT needed");
  }
  return status;
}
