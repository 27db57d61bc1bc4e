// The NPA frame (Network Printing Alliance packet protocol) as the whole
// system frames it: printer requests, replies and alerts, and the commands of
// the scanner and the wireless set-up utility.
//
//   offset 0      start byte 0xA5
//   offset 1..2   length, big-endian: bytes that follow this field
//   offset 3      flag
//   offset 4      command
//   offset 5      sub-command
//   offset 6..    data
//
// Replies carry typed values, triplets: 16-bit identifier (big-endian),
// 8-bit size, `size` value bytes.
//
// Every read of frame bytes is bounded by the frame: the lesser of the
// buffer size (when the object knows it) and the length field + 3. A count
// or size that claims more than the frame holds never makes a read go past
// its end. Callers bound their own reads the same way: getFrameSize() and
// getDataSize() are the bounded sizes; getLengthField() is only what the
// frame claims and never a bound.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>

namespace cvn {
class ByteReader;
}

// NPA flag values.
enum : unsigned char {
  NPA_FLAG_REPLY = 0x40,
  NPA_FLAG_DATA_ACK = 0x10,
  NPA_FLAG_REQUERY_BIT = 0x80,
  NPA_FLAG_REJECTED = 0xD0,
  NPA_FLAG_ERRORS = 0xD4,
  NPA_FLAG_NOT_SUPPORTED = 0xD8,
};

enum { NPA_HEADER_SIZE = 6, NPA_START_BYTE = 0xA5 };

// One frame, shared by reference count. Objects live in memory from
// npalib_allocate and go back with free(). Every holder of a shared frame
// (one reference each: the creator, plus one per clone()) drops its
// reference with release(); the last release destroys the object and
// releases owned frame bytes with npalib_free. `delete` is for the sole
// holder only (count 1): a destroyed object cannot stay readable for the
// holders that remain. NPA must be the first base of a derived class.
class NPA {
 public:
  NPA();
  // A view on frame bytes that someone else owns; the length field tells
  // the frame's size.
  explicit NPA(unsigned char* frame);
  // A view on `frameSize` bytes; reads stay inside them whatever the
  // length field says.
  NPA(unsigned char* frame, unsigned int frameSize);
  // A new owned frame of `size` bytes: zeros, start byte and length field.
  explicit NPA(unsigned int size);
  virtual ~NPA();

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p);

  // Bounded sizes, the ones to read by: bytes of the frame that may be read,
  // and of them the data bytes from offset 6 (0 without a frame).
  unsigned int getFrameSize() const;
  int getDataSize() const;
  // The raw length field, as the frame claims it (0 without a frame or
  // when the buffer is too short to hold it). For comparing with protocol
  // values only; it may claim more bytes than there are.
  int getLengthField() const;
  // Header fields; 0 (null) without a frame or beyond its end.
  unsigned char getFlag() const;
  unsigned char getCommand() const;
  unsigned char getSubCommand() const;
  unsigned char* getData() const;
  unsigned char* getNPAFrame() const { return mFrame; }
  bool isNPASupported() const { return mFrame != nullptr; }

  // Adds a reference for one more holder.
  void clone();
  // Drops this holder's reference; the last one destroys the object.
  void release();
  int getRefCount() const { return mRefCount.load(); }

  void setFlag(unsigned char flag);
  bool isEquals(const NPA& other) const;
  bool isDeepEquals(const NPA& other) const;
  bool isResponseBusy() const;
  bool isCommandRejectedByPrinter() const;
  bool isCommandContainedErrors() const;
  bool isCommandNotSupported() const;
  bool isClearAlert() const;
  bool isPaperOutAlert() const;
  bool isCancelPrintAck() const;

 protected:
  // For derived classes that take a frame after construction. Without a
  // size the length field tells it.
  void setFrame(unsigned char* frame, bool owns);
  void setFrame(unsigned char* frame, unsigned int frameSize, bool owns);
  // Byte at `offset`, false beyond the frame.
  bool byteAt(unsigned int offset, unsigned char& out) const;
  // Do `bytes` stand at `offset`?
  bool matches(unsigned int offset, const unsigned char* bytes, unsigned int n) const;

  unsigned char* mFrame;
  std::atomic<int> mRefCount;
  bool mOwnsFrame;
  unsigned int mFrameSize;  // buffer size; 0 when only the length field tells
};

// One typed value inside reply data; the value points into the frame.
class Triplet {
 public:
  // p must hold 3 bytes plus the size that p[2] gives (the triplet
  // parsers check this); null gives an empty triplet.
  explicit Triplet(unsigned char* p);
  virtual ~Triplet();

  int getTripletId() const { return mTripletId; }
  int getTripletSize() const { return mTripletSize; }
  unsigned char* getTripletData() const { return mTripletData; }

  static int CharToShortInt(const unsigned char* p);
  static int CharToInt(const unsigned char* p);
  // Big-endian value of n bytes kept to 32 bits; n <= 1 reads p[0].
  static int CharToIntWithSize(const unsigned char* p, int n);

 private:
  int mTripletId;
  int mTripletSize;
  unsigned char* mTripletData;
};

// A frame whose reply data carries triplets, parsed into a map by
// identifier, with the ink levels derived from them.
class NPACommandwithTriplets : public NPA {
 public:
  NPACommandwithTriplets();
  ~NPACommandwithTriplets() override;

  // The triplet list of a reply: count at data bytes 2..3, first triplet at
  // data byte 4. `data` is getData() of this object's frame; the list is
  // read up to the frame's end, and a pointer outside the frame adds
  // nothing.
  void processTriplets(unsigned char* data);
  // One triplet at data byte 2, bounded the same way.
  void processIndividual(unsigned char* data);
  // The page-eject alert's list: count at offsets 15..16, first at 26.
  void processPageEjectTriplets();

  Triplet* getTriplet(int id) const;
  std::size_t getTripletCount() const { return mTriplets.size(); }
  int getNumOfPageEjectTriplets() const { return numofpageEjectTriplet; }

  // Percent 0..100, 255 when the level cannot be computed (capacity 0 or a
  // needed triplet missing), or the printer's own page-eject value.
  int getBlackInkLevelValue();
  int getCyanInkLevelValue();
  int getMagentaInkLevelValue();
  int getYellowInkLevelValue();

  static int calculateInkLevel(unsigned int capacity, unsigned int dotCount);
  static int checkBounds(int percent);

 protected:
  std::map<int, Triplet*> mTriplets;
  int numofpageEjectTriplet;

 private:
  // Parses `count` triplets from the reader; stops at the first that does
  // not fit, keeping those before it.
  void parseList(cvn::ByteReader& in, unsigned int count);
  // The list and single-triplet readers over `available` bytes from `data`,
  // which the public forms have checked against the frame.
  void parseTripletList(const unsigned char* data, std::size_t available);
  void parseSingleTriplet(const unsigned char* data, std::size_t available);
  void put(Triplet* t);
  // Value of a triplet as an unsigned big-endian number; 0 for size 0.
  static unsigned int valueOf(const Triplet* t);
  int inkLevel(const int* dotIds, int nDotIds, int capacityId, int pageEjectId);
  // Offset of `data` inside the frame, false when it lies outside.
  bool offsetOf(const unsigned char* data, unsigned int& off) const;
};
