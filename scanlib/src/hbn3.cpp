/*
 * Reassembles a stream of messages, a header followed by its payload, from blocks cut at arbitrary
 * places. setHBNData appends a block to one fixed buffer in which iHead and iPtr bound the bytes
 * held, and getHBNData hands out payload from its front. iSize links the two: it counts the
 * payload bytes the current message still owes, and the next header is looked for only once it is
 * 0. A length the buffer cannot hold sets bBroken, which destroyBuffer clears.
 */
#include "scanlib/hbn3.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "devcomm/hbn3.h"

namespace {

// Searching every handed-out payload costs as much as copying it; the line
// it may give is only worth the search while debug logging is on.
bool DebugLogOn() {
  const char* v = std::getenv(kScannerLogSwitches.log);
  return v && v[0] == '1' && v[1] == '\0';
}

constexpr int kHeader = static_cast<int>(HBN3_HEADER_SIZE);

}  // namespace

HBN3::HBN3() { createBuffer(); }

HBN3::~HBN3() { std::free(pBuff); }

int HBN3::CheckHeader(const unsigned char* data, int length) const {
  return length > 0 && hbn3IsHeader(data, static_cast<size_t>(length)) ? 0 : 1;
}

int64_t HBN3::getHBNSize(const unsigned char* data, int length) const {
  uint32_t size = 0;
  // A negative result keeps "no length to read" apart from a message whose payload is 0 bytes
  // long.
  if (length <= 8 || !hbn3PayloadLength(data, static_cast<size_t>(length), size)) return -1;
  return size;
}

int HBN3::getTickleData(unsigned char** out, int* len) const {
  if (!out || !len) return 1;
  // The caller owns this copy and releases it with delete[]; both outputs stay untouched on
  // failure.
  auto* tickle = new (std::nothrow) unsigned char[HBN3_HEADER_SIZE];
  if (!tickle) return 1;
  std::memcpy(tickle, HBN3_TICKLE_SCAN, HBN3_HEADER_SIZE);
  *out = tickle;
  *len = kHeader;
  return 0;
}

int HBN3::createBuffer() {
  if (pBuff) return 0;
  pBuff = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(iBuffSize), 1));
  return pBuff ? 0 : 1;
}

void HBN3::destroyBuffer() {
  std::free(pBuff);
  pBuff = nullptr;
  iSize = 0;
  iHead = iPtr = 0;
  bBroken = false;
}

// One header off the front, when whole; a length the buffer could never
// hold marks the stream broken.
bool HBN3::takeHeader() {
  const int held = iPtr - iHead;
  uint32_t length = 0;
  if (!pBuff || held < kHeader || !hbn3IsHeader(pBuff + iHead, static_cast<size_t>(held))) return false;
  hbn3PayloadLength(pBuff + iHead, static_cast<size_t>(held), length);
  iHead += kHeader;
  if (length > static_cast<uint32_t>(iBuffSize)) {
    log.log_debug("HBN3 message of %u bytes: longer than the %d-byte buffer", length, iBuffSize);
    bBroken = true;
    return false;
  }
  iSize = length;
  return true;
}

int HBN3::updateSize() {
  if (iSize == 0) {
    // Messages with an empty payload are skipped: takeHeader then returns true with iSize still 0,
    // and the loop goes on to the next header.
    while (takeHeader() && iSize == 0) {
    }
  }
  if (iHead == iPtr) iHead = iPtr = 0;
  return iSize > 0 || iHead == iPtr ? 0 : 1;
}

int HBN3::setHBNData(const unsigned char* data, int size) {
  if (!data || size < 1) return HBN3_NO_DATA;
  if (!pBuff && createBuffer() != 0) return HBN3_FAILED;
  log.log_debug("setHBNData: position %d, size %d, held %d", iPtr, size, iPtr - iHead);
  // Held bytes move to the front only when the tail is too short. In a 100-byte buffer with iHead
  // 60 and iPtr 90, a block of 20 moves 30 bytes down and lands at offset 30.
  if (size > iBuffSize - iPtr && iHead > 0) {
    std::memmove(pBuff, pBuff + iHead, static_cast<size_t>(iPtr - iHead));
    iPtr -= iHead;
    iHead = 0;
  }
  // Nothing of the block has been stored yet, so the caller can drain some payload and offer the
  // same block again.
  if (size > iBuffSize - iPtr) return HBN3_FAILED;
  std::memcpy(pBuff + iPtr, data, static_cast<size_t>(size));
  iPtr += size;
  updateSize();
  log.log_debug("setHBNData: position %d, pending %lld", iPtr, static_cast<long long>(iSize));
  return HBN3_OK;
}

void HBN3::handOut(unsigned char* out, int count) {
  std::memcpy(out, pBuff + iHead, static_cast<size_t>(count));
  iHead += count;
  iSize -= count;
  if (iHead == iPtr) iHead = iPtr = 0;
  logTickleInside(out, count);
}

void HBN3::logTickleInside(const unsigned char* data, int count) {
  if (count < static_cast<int>(HBN3_MAGIC_SIZE) || !DebugLogOn()) return;
  if (memmem(data, static_cast<size_t>(count), HBN3_MAGIC, HBN3_MAGIC_SIZE)) {
    log.log_debug("12found unwanted tickle data //////////////////////////////////////////////////");
  }
}

int HBN3::getHBNData(unsigned char* out, int* size) {
  if (!out || !size) return HBN3_NO_DATA;
  *size = 0;
  if (!pBuff) return HBN3_NO_DATA;
  if (iSize == 0) updateSize();
  if (bBroken) return HBN3_STREAM_ERROR;
  const int held = iPtr - iHead;
  if (iSize == 0 || held == 0) return HBN3_NO_DATA;
  // Part of the payload goes out at once. With iSize 500 and 200 bytes held, 200 are handed out
  // and iSize stays at 300 for the next block.
  if (held < iSize) {
    *size = held;
    handOut(out, held);
    return HBN3_OK;
  }
  const int rest = static_cast<int>(iSize);
  *size = rest;
  handOut(out, rest);
  return iHead == iPtr ? HBN3_OK : updateSize();
}
