// Stand-in for the printer maker's NPA request library. Every request frame
// is complete and long enough for each offset the device library writes
// into it afterwards; command and sub-command pairs are distinct so replies
// can be told apart by them (lock and unlock share a pair and differ in
// data byte 1, which the reply echoes).
#include "devcomm/devproto.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "standin.h"

namespace {

// Builds a zeroed frame of total bytes, which must be at least 6 because the header is written
// without a check. The caller owns it and releases it through npalib_free.
unsigned char* frame(unsigned int total, unsigned char flag, unsigned char command, unsigned char sub,
                     std::initializer_list<unsigned char> data = {}) {
  auto* f = static_cast<unsigned char*>(std::calloc(total, 1));
  if (!f) return nullptr;
  // The length leaves out the marker and the two length bytes and is stored high byte first: a
  // 39-byte frame holds 36, as 00 24.
  const unsigned int length = total - 3;
  f[0] = 0xA5;
  f[1] = static_cast<unsigned char>(length >> 8);
  f[2] = static_cast<unsigned char>(length);
  f[3] = flag;
  f[4] = command;
  f[5] = sub;
  unsigned int at = 6;
  for (unsigned char b : data) {
    // Data that would run past the frame is dropped; unused bytes stay zero.
    if (at < total) f[at++] = b;
  }
  return f;
}

unsigned char* block(int* length, const unsigned char* head, unsigned int headSize, unsigned int total) {
  // Set to 0 first, so a failed allocation leaves a zero length along with the null result. The
  // real size is stored only once the block exists.
  if (length) *length = 0;
  auto* b = static_cast<unsigned char*>(std::calloc(total, 1));
  if (!b) return nullptr;
  std::memcpy(b, head, headSize < total ? headSize : total);
  if (length) *length = static_cast<int>(total);
  return b;
}

// Maintenance jobs: a printer escape sequence naming the job, then padding.
unsigned char* maintenance(int* length, unsigned char job, unsigned int total) {
  // Byte 3 is the only one that differs between the jobs' heads; everything after these ten bytes
  // is zero.
  const unsigned char head[] = {0x1B, '*', 'm', job, 0x00, 0x00, 0x1B, '*', 'r', 'C'};
  return block(length, head, sizeof(head), total);
}

}  // namespace

extern "C" {

// A size of 0 answers null explicitly, since malloc(0) may return either null or a pointer.
void* npalib_allocate(unsigned int size) { return size ? std::malloc(size) : nullptr; }

void npalib_free(void* block) { std::free(block); }

// Comes out as A5 00 07 00 00 01 00 00 55 AA: ten bytes in all, with a length of 7.
unsigned char* npalib_createDataLoopBack(void) { return frame(10, 0x00, 0x00, 0x01, {0x00, 0x00, 0x55, 0xAA}); }
unsigned char* npalib_createFWversion(void) { return frame(8, 0x00, 0x02, 0x01); }
unsigned char* npalib_createSerialNumber(void) { return frame(8, 0x00, 0x02, 0x02); }
unsigned char* npalib_createQueryAll(void) { return frame(8, 0x00, 0x03, 0x01); }
unsigned char* npalib_createCocoData(void) { return frame(10, 0x00, 0x03, 0x02, {0x00, 0x01}); }
unsigned char* npalib_createStartJob(void) { return frame(8, 0x00, 0x04, 0x01); }
unsigned char* npalib_createEndJob(void) { return frame(9, 0x00, 0x04, 0x02); }
unsigned char* npalib_createSetupJobParameters(void) { return frame(12, 0x00, 0x04, 0x03); }
unsigned char* npalib_createLockUnlock(void) { return frame(8, 0x00, 0x04, 0x05, {0x00, 0x02}); }
// Shares its command pair with the plain lock frame and differs in data byte 1, at offset 7, which
// is 03 here and 02 there.
unsigned char* npalib_createExtendedLock(void) { return frame(16, 0x00, 0x04, 0x05, {0x00, 0x03}); }
unsigned char* npalib_createQueryJobsCompleted(void) { return frame(10, 0x00, 0x05, 0x02); }
unsigned char* npalib_createQueryPaperStatus(void) { return frame(10, 0x00, 0x06, 0x01); }
unsigned char* npalib_createPageCount(void) { return frame(13, 0x00, 0x06, 0x02); }
unsigned char* npalib_createClearPaperOut(void) { return frame(8, 0x00, 0x06, 0x03); }
unsigned char* npalib_createPowerOn(void) { return frame(8, 0x00, 0x01, 0x06, {0x00, 0x01}); }
unsigned char* npalib_createRegisterForAlerts(void) { return frame(9, 0x00, 0x07, 0x01, {0x00, 0x00, 0x10}); }
unsigned char* npalib_createHostNameListSet(void) { return frame(39, 0x00, 0x08, 0x01); }

// This request has its own envelope instead of the A5 header, so it bypasses frame.
// kStandinAddHostSize must be at least 20, the size of the head copied in.
unsigned char* npalib_createHBN3AddHost(void) {
  auto* f = static_cast<unsigned char*>(std::calloc(kStandinAddHostSize, 1));
  if (!f) return nullptr;
  // "HBN3", envelope version, then the add-host request head.
  const unsigned char head[20] = {'H', 'B', 'N', '3', 0x01, 0x00, 0x00, 0x00, 0x0F, 0x1B,
                                  'D', 'A', 'H', 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
  std::memcpy(f, head, sizeof(head));
  return f;
}

unsigned char* npalib_createNPAPrintData(unsigned int size) {
  // Six bytes are the bare header, and 0xFFFF + 3 is the largest total whose length still fits the
  // 16-bit field: 65538 bytes store FF FF.
  if (size < 6 || size > 0xFFFF + 3) return nullptr;
  return frame(size, 0x10, 0x01, 0x03);
}

// Each maintenance job has its own number, 1 to 4, which tells apart even the two that share a
// size of 256.
unsigned char* npalib_createAlignmentData(int* length) { return maintenance(length, 1, 512); }
unsigned char* npalib_createCleanNozzleData(int* length) { return maintenance(length, 2, 256); }
unsigned char* npalib_createDeepCleanData(int* length) { return maintenance(length, 3, 256); }
unsigned char* npalib_createFWTestPageData(int* length) { return maintenance(length, 4, 1024); }

unsigned char* npalib_createCharacterSupportGetData(int* length) {
  // Six bytes of request, padded with zeros to 64; the length reported is the padded size.
  const unsigned char head[] = {0x1B, '*', 'q', 'C', 0x00, 0x00};
  return block(length, head, sizeof(head), 64);
}

}  // extern "C"
