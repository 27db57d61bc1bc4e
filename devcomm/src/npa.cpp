/*
 * Wraps one printer frame, reads its fields, and collects the id/size/value triplets a frame
 * carries to turn them into ink levels. An NPA either owns its buffer or views someone else's;
 * getFrameSize decides how many bytes count, and byteAt and matches check against it before they
 * read. The ink getters need a process or parse call first, which fills mTriplets through
 * parseList and put. Triplets point into the parsed bytes, so that buffer must outlive them.
 */
#include "devcomm/npa.h"

#include <cvn/bytereader.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "devcomm/devproto.h"
#include "slog/slog.h"

namespace {

const char kSrc[] = "src/npa";

const unsigned char kBusy[] = {0x40, 0xFF, 0x80, 0x00, 0x00};
const unsigned char kClearAlert[] = {0x40, 0xF0, 0x73, 0x01, 0x01, 0x10, 0x01, 0x10, 0x00, 0x0B, 0x00,
                                     0x01, 0x00, 0x11, 0x01, 0x00, 0x00, 0x12, 0x02, 0x00, 0x00};
const unsigned char kPaperOut[] = {0xF0, 0x73, 0x01, 0x01, 0x10, 0x01, 0x10, 0x00, 0x0B, 0x00,
                                   0x01, 0x00, 0x11, 0x01, 0x02, 0x00, 0x12, 0x02, 0x80, 0x01};
const unsigned char kCancelAck[] = {0x40, 0xF0, 0x73, 0x01, 0x01, 0x08, 0x01, 0x08, 0x00};

}  // namespace

// ---- NPA ------------------------------------------------------------------

NPA::NPA() : mFrame(nullptr), mRefCount(1), mOwnsFrame(false), mFrameSize(0) {}

// With no size given, getFrameSize relies on the length field, so `frame` must have at least three
// readable bytes.
NPA::NPA(unsigned char* frame) : mFrame(frame), mRefCount(1), mOwnsFrame(false), mFrameSize(0) {}

// Size 0 drops the frame, because a stored size of 0 means "unknown" and would make getFrameSize
// read a length field from an empty buffer.
NPA::NPA(unsigned char* frame, unsigned int frameSize)
    : mFrame(frameSize ? frame : nullptr), mRefCount(1), mOwnsFrame(false), mFrameSize(frameSize) {}

// Builds an owned, zeroed frame with start byte and length field filled in: size 9 gives length 6,
// stored as 00 06. Size 0 or a failed allocation leaves mFrame null, which the accessors treat as
// an empty frame.
NPA::NPA(unsigned int size) : mFrame(nullptr), mRefCount(1), mOwnsFrame(false), mFrameSize(0) {
  if (size == 0) return;
  mOwnsFrame = true;
  mFrame = static_cast<unsigned char*>(npalib_allocate(size));
  if (!mFrame) return;
  mFrameSize = size;
  std::memset(mFrame, 0, size);
  mFrame[0] = NPA_START_BYTE;
  // A frame too small for the length field keeps only what fits.
  if (size >= 3) {
    unsigned int length = size - 3;
    mFrame[1] = static_cast<unsigned char>(length >> 8);
    mFrame[2] = static_cast<unsigned char>(length);
  }
}

NPA::~NPA() {
  if (mOwnsFrame && mFrame) {
    npalib_free(mFrame);
    mFrame = nullptr;
  }
}

// Since this is noexcept, a null from the allocator makes the new expression yield null without
// running a constructor.
void* NPA::operator new(std::size_t size) noexcept { return npalib_allocate(static_cast<unsigned int>(size)); }

void NPA::operator delete(void* p) { std::free(p); }

// Each clone needs one matching release; the creator's own reference is the 1 set by the
// constructors.
void NPA::clone() { mRefCount.fetch_add(1); }

// Holders on different threads may drop their references at once; only
// the one that takes the count to zero destroys the object.
void NPA::release() {
  if (mRefCount.fetch_sub(1) <= 1) delete this;
}

void NPA::setFrame(unsigned char* frame, bool owns) { setFrame(frame, 0, owns); }

// Frees nothing, so an owned frame held before must be dealt with by the caller first. Passing
// `owns` true means the destructor hands the buffer to npalib_free.
void NPA::setFrame(unsigned char* frame, unsigned int frameSize, bool owns) {
  mFrame = frame;
  mFrameSize = frame ? frameSize : 0;
  mOwnsFrame = owns;
}

// The smaller of the buffer size and the size the length field claims: field 00 06 means 9 bytes,
// but a buffer of 8 gives 8. A 1- or 2-byte buffer has no length field to read, so its own size
// counts.
unsigned int NPA::getFrameSize() const {
  if (!mFrame) return 0;
  if (mFrameSize != 0 && mFrameSize < 3) return mFrameSize;
  unsigned int byField = ((static_cast<unsigned int>(mFrame[1]) << 8) | mFrame[2]) + 3;
  if (mFrameSize == 0) return byField;
  return mFrameSize < byField ? mFrameSize : byField;
}

bool NPA::byteAt(unsigned int offset, unsigned char& out) const {
  if (offset >= getFrameSize()) return false;
  out = mFrame[offset];
  return true;
}

// Testing `offset` first keeps size - offset from wrapping around, which would let an out-of-range
// compare through.
bool NPA::matches(unsigned int offset, const unsigned char* bytes, unsigned int n) const {
  unsigned int size = getFrameSize();
  if (offset > size || n > size - offset) return false;
  return std::memcmp(mFrame + offset, bytes, n) == 0;
}

// What the header claims, not bounded by the bytes present; use getFrameSize before touching the
// frame.
int NPA::getLengthField() const {
  if (!mFrame || (mFrameSize != 0 && mFrameSize < 3)) return 0;
  return (mFrame[1] << 8) | mFrame[2];
}

unsigned char NPA::getFlag() const {
  unsigned char v = 0;
  byteAt(3, v);
  return v;
}

unsigned char NPA::getCommand() const {
  unsigned char v = 0;
  byteAt(4, v);
  return v;
}

unsigned char NPA::getSubCommand() const {
  unsigned char v = 0;
  byteAt(5, v);
  return v;
}

// The pointer is not checked against the frame's end; getDataSize tells how many bytes may be read
// from it, 0 when nothing follows the header.
unsigned char* NPA::getData() const { return mFrame ? mFrame + NPA_HEADER_SIZE : nullptr; }

int NPA::getDataSize() const {
  unsigned int size = getFrameSize();
  return size > NPA_HEADER_SIZE ? static_cast<int>(size - NPA_HEADER_SIZE) : 0;
}

void NPA::setFlag(unsigned char flag) {
  if (getFrameSize() > 3) mFrame[3] = flag;
}

// Compares command and sub-command only. A frame too short to hold both equals nothing, not even
// itself.
bool NPA::isEquals(const NPA& other) const {
  unsigned char a4, a5, b4, b5;
  return byteAt(4, a4) && byteAt(5, a5) && other.byteAt(4, b4) && other.byteAt(5, b5) && a4 == b4 && a5 == b5;
}

bool NPA::isDeepEquals(const NPA& other) const {
  for (unsigned int off = 4; off <= 7; ++off) {
    unsigned char a, b;
    if (!byteAt(off, a) || !other.byteAt(off, b) || a != b) return false;
  }
  return true;
}

// Offsets 3 to 7 must match, so the frame needs at least 8 bytes; whatever follows is ignored.
bool NPA::isResponseBusy() const { return mFrame && getLengthField() + 3 > 7 && matches(3, kBusy, sizeof(kBusy)); }

bool NPA::isCommandRejectedByPrinter() const { return mFrame && getFlag() == NPA_FLAG_REJECTED; }

bool NPA::isCommandContainedErrors() const { return mFrame && getFlag() == NPA_FLAG_ERRORS; }

bool NPA::isCommandNotSupported() const { return mFrame && getFlag() == NPA_FLAG_NOT_SUPPORTED; }

// Length field 21 makes a 24-byte frame, and the 21 pattern bytes cover all of it from offset 3
// on.
bool NPA::isClearAlert() const {
  return mFrame && getLengthField() == 21 && matches(3, kClearAlert, sizeof(kClearAlert));
}

// The compare starts at offset 4, so the flag byte may hold any value; 4 + 20 pattern bytes
// explain the minimum of 24.
bool NPA::isPaperOutAlert() const {
  if (!mFrame) return false;
  slog_log_(1, 2, __LINE__, kSrc, "isPaperOutAlert", "commandSize = %d", getLengthField() + 3);
  return getFrameSize() >= 24 && matches(4, kPaperOut, sizeof(kPaperOut));
}

bool NPA::isCancelPrintAck() const {
  return mFrame && getLengthField() == 9 && matches(3, kCancelAck, sizeof(kCancelAck));
}

// ---- Triplet --------------------------------------------------------------

Triplet::Triplet(unsigned char* p) : mTripletId(0), mTripletSize(0), mTripletData(nullptr) {
  if (!p) return;
  mTripletId = (p[0] << 8) | p[1];
  mTripletSize = p[2];
  mTripletData = p + 3;
}

Triplet::~Triplet() = default;

int Triplet::CharToShortInt(const unsigned char* p) { return (p[0] << 8) | p[1]; }

// The bytes are widened to unsigned before shifting, as moving a set top bit into the sign of an
// int is best avoided.
int Triplet::CharToInt(const unsigned char* p) {
  return static_cast<int>((static_cast<unsigned int>(p[0]) << 24) | (static_cast<unsigned int>(p[1]) << 16) |
                          (static_cast<unsigned int>(p[2]) << 8) | p[3]);
}

// Big-endian value of `n` bytes: 12 34 gives 0x12 << 8 = 0x1200, then + 0x34 = 0x1234. Beyond four
// bytes the leading ones are shifted out and the low 32 bits remain.
int Triplet::CharToIntWithSize(const unsigned char* p, int n) {
  if (n <= 1) return p[0];
  unsigned int acc = 0;
  for (int i = 0; i < n - 1; ++i) acc = (acc + p[i]) << 8;
  acc += p[n - 1];
  return static_cast<int>(acc);
}

// ---- NPACommandwithTriplets -------------------------------------------------

NPACommandwithTriplets::NPACommandwithTriplets() : NPA(), numofpageEjectTriplet(0) {}

NPACommandwithTriplets::~NPACommandwithTriplets() {
  for (auto& entry : mTriplets) delete entry.second;
  mTriplets.clear();
}

// Turns a pointer into an offset within the frame. A pointer exactly at the end is accepted and
// leaves 0 bytes to parse.
bool NPACommandwithTriplets::offsetOf(const unsigned char* data, unsigned int& off) const {
  if (!mFrame || !data) return false;
  const unsigned int size = getFrameSize();
  // Compare as integers: the pointer may belong to another buffer.
  const auto begin = reinterpret_cast<std::uintptr_t>(mFrame);
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  if (at < begin || at - begin > size) return false;
  off = static_cast<unsigned int>(at - begin);
  return true;
}

// Takes ownership of `t`. A later triplet with the same id replaces and deletes the earlier one,
// so pointers from getTriplet do not survive further parsing of that id.
void NPACommandwithTriplets::put(Triplet* t) {
  auto it = mTriplets.find(t->getTripletId());
  if (it != mTriplets.end()) {
    delete it->second;
    it->second = t;
  } else {
    mTriplets[t->getTripletId()] = t;
  }
}

void NPACommandwithTriplets::parseList(cvn::ByteReader& in, unsigned int count) {
  for (unsigned int i = 0; i < count; ++i) {
    const uint8_t* head = nullptr;
    const uint8_t* value = nullptr;
    if (!in.view(head, 3)) return;
    // The Triplet constructor has no bounds of its own, so the value bytes must be proved present
    // before one is built.
    if (!in.view(value, head[2])) return;  // runs past the frame: keep what we have
    put(new Triplet(const_cast<unsigned char*>(head)));
  }
}

void NPACommandwithTriplets::processTriplets(unsigned char* data) {
  unsigned int off = 0;
  if (!offsetOf(data, off)) return;
  parseTripletList(data, getFrameSize() - off);
}

// Skips two bytes, reads a big-endian count, then that many triplets. After the skipped pair, 00
// 01 04 14 02 00 64 holds one triplet: id 0x414, value 0x0064 = 100.
void NPACommandwithTriplets::parseTripletList(const unsigned char* data, std::size_t available) {
  if (!data) return;
  cvn::ByteReader in(data, available);
  uint16_t count = 0;
  if (!in.skip(2) || !in.u16be(count) || count == 0) return;
  parseList(in, count);
}

void NPACommandwithTriplets::processIndividual(unsigned char* data) {
  unsigned int off = 0;
  if (!offsetOf(data, off)) return;
  parseSingleTriplet(data, getFrameSize() - off);
}

// Same layout without a count: the triplet starts right after the two skipped bytes.
void NPACommandwithTriplets::parseSingleTriplet(const unsigned char* data, std::size_t available) {
  if (!data) return;
  cvn::ByteReader in(data, available);
  if (!in.skip(2)) return;
  parseList(in, 1);
}

// The count is reset first, so a frame too short to hold one leaves 0. It records what the frame
// announces, even if the list is cut short, and inkLevel picks its method by it.
void NPACommandwithTriplets::processPageEjectTriplets() {
  numofpageEjectTriplet = 0;
  if (!mFrame) return;
  cvn::ByteReader in(mFrame, getFrameSize());
  uint16_t count = 0;
  if (!in.seek(15) || !in.u16be(count)) return;
  numofpageEjectTriplet = count;
  if (count == 0 || !in.seek(26)) return;
  parseList(in, count);
}

Triplet* NPACommandwithTriplets::getTriplet(int id) const {
  auto it = mTriplets.find(id);
  return it == mTriplets.end() ? nullptr : it->second;
}

unsigned int NPACommandwithTriplets::valueOf(const Triplet* t) {
  // CharToIntWithSize reads one byte even for size 0, which may lie past
  // the frame.
  if (!t || t->getTripletSize() <= 0) return 0;
  return static_cast<unsigned int>(Triplet::CharToIntWithSize(t->getTripletData(), t->getTripletSize()));
}

// With a page-eject count of 8 the level is taken directly from `pageEjectId`; otherwise it is
// worked out from capacity and dot count. 255 means no level is available. The first dot id
// present is the one used, even if it has no value bytes, which then gives 255.
int NPACommandwithTriplets::inkLevel(const int* dotIds, int nDotIds, int capacityId, int pageEjectId) {
  // A triplet without value bytes has nothing to read, like a missing one.
  auto usable = [](const Triplet* t) { return t && t->getTripletSize() > 0; };
  if (numofpageEjectTriplet == 8) {
    slog_log_(1, 2, __LINE__, kSrc, "inkLevel", "numofpageEjectTriplet is 8.  tripletID=%d", pageEjectId);
    Triplet* pe = getTriplet(pageEjectId);
    return usable(pe) ? static_cast<int>(valueOf(pe)) : 255;
  }
  Triplet* dot = nullptr;
  for (int i = 0; i < nDotIds && !dot; ++i) dot = getTriplet(dotIds[i]);
  Triplet* cap = getTriplet(capacityId);
  if (!usable(dot) || !usable(cap)) return 255;
  return calculateInkLevel(valueOf(cap), valueOf(dot));
}

// Array order is priority: 0x400 is used when both dot ids are present.
int NPACommandwithTriplets::getBlackInkLevelValue() {
  static const int dots[] = {0x400, 0x404};
  return inkLevel(dots, 2, 0x414, 0x427);
}

int NPACommandwithTriplets::getCyanInkLevelValue() {
  static const int dots[] = {0x401, 0x405, 0x407};
  return inkLevel(dots, 3, 0x415, 0x428);
}

int NPACommandwithTriplets::getMagentaInkLevelValue() {
  static const int dots[] = {0x402, 0x406, 0x408};
  return inkLevel(dots, 3, 0x418, 0x429);
}

int NPACommandwithTriplets::getYellowInkLevelValue() {
  static const int dots[] = {0x403, 0x409};
  return inkLevel(dots, 2, 0x419, 0x42A);
}

// The early returns prevent a division by zero and an unsigned difference that would wrap when
// more dots were used than the capacity holds. Capacity 1000 with 250 dots gives 0.75, hence 75.
int NPACommandwithTriplets::calculateInkLevel(unsigned int capacity, unsigned int dotCount) {
  if (capacity == 0) return 255;
  if (capacity < dotCount) return 0;
  // Single-precision quotient, as the printer's own tools compute it.
  float q = static_cast<float>(capacity - dotCount) / static_cast<float>(capacity);
  // The cast drops the fraction: capacity 100 and 71 dots give a float just below 0.29, so the
  // result is 28.
  int percent = static_cast<int>(static_cast<double>(q) * 100.0);
  return checkBounds(percent);
}

int NPACommandwithTriplets::checkBounds(int percent) {
  if (percent > 100) {
    slog_log_(1, 2, __LINE__, kSrc, "checkBounds", "percent > 100");
    return 100;
  }
  if (percent < 0) {
    slog_log_(1, 2, __LINE__, kSrc, "checkBounds", "percent < 0");
    return 0;
  }
  return percent;
}
