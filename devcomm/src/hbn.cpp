/*
 * Builds the frames that add a host to the printer's host list or remove it, and reads the
 * printer's answer. HBN keeps a buffer with its size and an ownership flag, and the setters of the
 * derived class check that size before they write. The request constructor validates its
 * arguments, copies the library's fixed head into a buffer long enough for the name and then fills
 * in the fields; the answer constructor only looks at another object's buffer. The NPA variant at
 * the end fills a frame of fixed layout instead and gives it up when the arguments do not fit.
 */
#include "hbn.h"

#include <cctype>
#include <cstring>

// ---- HBN ------------------------------------------------------------------------

HBN::HBN() : mFrame(nullptr), mOwnsFrame(false), mSize(0) {}

// When the allocation fails, the frame stays null and the size 0, which the destructor and the
// bounds checks treat as having no frame.
HBN::HBN(unsigned int size) : mFrame(nullptr), mOwnsFrame(false), mSize(0) {
  if (size == 0) return;
  mOwnsFrame = true;
  mFrame = static_cast<unsigned char*>(npalib_allocate(size));
  if (!mFrame) return;
  std::memset(mFrame, 0, size);
  mSize = size;
}

HBN::~HBN() {
  if (mOwnsFrame && mFrame) npalib_free(mFrame);
}

// Does not free a frame already held; both callers start from HBN(), which has none. A null frame
// forces the size to 0, so later bounds checks fail as they should.
void HBN::setFrame(unsigned char* frame, unsigned int size, bool owns) {
  mFrame = frame;
  mSize = frame ? size : 0;
  mOwnsFrame = owns;
}

int HBN::getLength() const {
  if (!mFrame || mSize < kHeadSize) return 0;
  // The length the frame itself states: 0x00 0x0A at 48..49 gives 60. The bytes really available
  // are given by mSize.
  return static_cast<int>(kHeadSize + ((mFrame[48] << 8) | mFrame[49]));
}

bool HBN::isEquals(const HBN& other) const {
  // Missing frames and frames shorter than 16 bytes compare as unequal, even with themselves.
  return mFrame && other.mFrame && mSize >= kCompared && other.mSize >= kCompared &&
         std::memcmp(mFrame, other.mFrame, kCompared) == 0;
}

// ---- HBN3AddRemoveHostName ---------------------------------------------------------

bool HBN3AddRemoveHostName::isValidRequest(const unsigned char* hostName, int hostNameSize, const unsigned char* pin,
                                           const std::string& ipmac) {
  if (hostNameSize < 0 || static_cast<unsigned int>(hostNameSize) > kMaxHostName) return false;
  // The identifier must come without separators: a MAC address written with colons has 17
  // characters and is refused.
  if ((hostNameSize > 0 && !hostName) || !pin || ipmac.size() != kIdDigits) return false;
  for (char c : ipmac) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

HBN3AddRemoveHostName::HBN3AddRemoveHostName(const unsigned char* hostName, int hostNameSize,
                                             const unsigned char* pin, const std::string& ipmac, int flag)
    : HBN() {
  if (!isValidRequest(hostName, hostNameSize, pin, ipmac)) return;
  // The request library promises the fixed head only, not room behind it:
  // the frame is built in a buffer of its own, as long as the name needs.
  unsigned char* head = npalib_createHBN3AddHost();
  if (!head) return;
  // A 10-byte name needs 60 bytes. The payload length set below is then 36, the bytes from offset
  // 24 to the end.
  const unsigned int size = kHeadSize + static_cast<unsigned int>(hostNameSize);
  auto* frame = static_cast<unsigned char*>(npalib_allocate(size));
  if (frame) {
    std::memset(frame, 0, size);
    std::memcpy(frame, head, kBuilderHeadSize);
  }
  // The head is freed even when the second allocation failed; by now its 20 bytes have been copied
  // if there was a buffer for them.
  npalib_free(head);
  setFrame(frame, frame ? size : 0, true);
  if (!mFrame) return;
  setPayloadLength(hostNameSize);
  setAddRemoveFlag(flag);
  setHostOS();
  setDefaultScanDirectory();
  setPin(pin);
  setUniqueId(ipmac);
  setCodePage();
  setHostName(hostName, hostNameSize);
}

HBN3AddRemoveHostName::HBN3AddRemoveHostName(const HBN* answer) : HBN() {
  // The buffer still belongs to `answer`, which must outlive this view. A null `answer` leaves no
  // frame, and getReturnCode then gives 1.
  if (answer) setFrame(answer->getHBN3Frame(), answer->getFrameSize(), false);
}

HBN3AddRemoveHostName::~HBN3AddRemoveHostName() = default;

void HBN3AddRemoveHostName::putBE32(unsigned int offset, unsigned int value) {
  // A field that would pass the end of the buffer is left out silently. This matters for a view on
  // a 28-byte answer, where only offsets up to 24 can take four bytes.
  if (!mFrame || offset + 4 > mSize) return;
  for (int i = 0; i < 4; ++i) mFrame[offset + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

void HBN3AddRemoveHostName::putBE16(unsigned int offset, unsigned int value) {
  if (!mFrame || offset + 2 > mSize) return;
  mFrame[offset] = static_cast<unsigned char>(value >> 8);
  mFrame[offset + 1] = static_cast<unsigned char>(value);
}

void HBN3AddRemoveHostName::setPayloadLength(int hostNameSize) {
  putBE32(20, 26u + static_cast<unsigned int>(hostNameSize));
}

void HBN3AddRemoveHostName::setAddRemoveFlag(int flag) { putBE32(24, static_cast<unsigned int>(flag)); }

void HBN3AddRemoveHostName::setHostOS() { putBE32(28, 0); }

void HBN3AddRemoveHostName::setDefaultScanDirectory() { putBE32(32, 0); }

void HBN3AddRemoveHostName::setPin(const unsigned char* pin) {
  if (!pin || !mFrame || mSize < 40) return;
  // Copies four raw bytes, so `pin` must point to at least four; no terminator is looked for.
  std::memcpy(mFrame + 36, pin, 4);
}

// Two characters a byte, the first the high half: a letter counts as its
// upper-case code - 55, anything else as its code, each kept to 4 bits.
void HBN3AddRemoveHostName::setUniqueId(const std::string& ipmac) {
  if (!mFrame || mSize < 46 || ipmac.size() < kIdDigits) return;
  auto nibble = [](char c) {
    const int u = std::toupper(static_cast<unsigned char>(c));
    return static_cast<unsigned char>((std::isalpha(static_cast<unsigned char>(c)) ? u - 55 : u) & 0x0F);
  };
  for (unsigned i = 0; i < 6; ++i) {
    // For the pair "3F", '3' is 0x33 and keeps 3, 'F' is 70 - 55 = 15, and the byte becomes 0x3F.
    mFrame[40 + i] = static_cast<unsigned char>((nibble(ipmac[2 * i]) << 4) | nibble(ipmac[2 * i + 1]));
  }
}

void HBN3AddRemoveHostName::setCodePage() { putBE16(46, 0); }

void HBN3AddRemoveHostName::setHostName(const unsigned char* hostName, int hostNameSize) {
  if (hostNameSize < 0 || (hostNameSize > 0 && !hostName)) return;
  const unsigned int n = static_cast<unsigned int>(hostNameSize);
  // Checked before the length field is written, so the length and the name change together or not
  // at all.
  if (!mFrame || kHeadSize + n > mSize) return;
  putBE16(48, n);
  if (n) std::memcpy(mFrame + kHeadSize, hostName, n);
}

int HBN3AddRemoveHostName::getReturnCode() const {
  // An answer too short to be complete counts as the general failure 1, like an unknown code such
  // as 5.
  if (!mFrame || mSize < kAnswerSize) return 1;
  const unsigned char code = mFrame[27];
  if (code == 0) return 0;
  if (code >= 2 && code <= 4) return code;
  return 1;
}

// ---- NPAHostNameListSet ----------------------------------------------------------

NPAHostNameListSet::NPAHostNameListSet(const unsigned char* hostName, int length, const unsigned char* pin)
    : NPACommand(npalib_createHostNameListSet(), kLastOffset) {
  // A frame that could not be filled is freed and detached, so the command never carries a
  // half-built entry.
  if (mFrame && setHostNameListSet(hostName, length, pin) != 0) {
    npalib_free(mFrame);
    setFrame(nullptr, false);
  }
}

int NPAHostNameListSet::setHostNameListSet(const unsigned char* hostName, int length, const unsigned char* pin) {
  if (length < 0 || length > kMaxName || (length > 0 && !hostName) || !pin || !holds(kLastOffset)) return 1;
  const unsigned char head[] = {0x1B, 'D', 'H', 'L', 0x00, 0x17, 0x08, 0x00, 0x01, 0x12, 0x00, 0x12};
  std::memcpy(mFrame + 13, head, sizeof(head));
  put(25, length >> 8);
  put(26, length);
  // Clears the whole field first, so a short name leaves nothing of the builder's frame behind it:
  // "AB" is stored as 0x41 0x42 and four zeros.
  std::memset(mFrame + 27, 0, kMaxName);
  if (length) std::memcpy(mFrame + 27, hostName, static_cast<size_t>(length));
  std::memcpy(mFrame + 33, pin, 4);
  put(38, 0);
  return 0;
}
