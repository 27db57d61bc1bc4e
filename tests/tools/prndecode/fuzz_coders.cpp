// Every coder of the Marrowen data path, forth and back: the readers of
// prndecode give back exactly what the coders were given, and no coder
// writes more than its stated bound.
//
// Input: a selector byte, then the data.
//   bits 0-2  coder: 0 byte-plane units, 1 fire-group units, 2 word masks,
//             3 one delta row (seed, then row, halves of the data),
//             4 delta-row band (a 16-bit row width, then the rows)
//   bits 3-4  direction 0, 1 or 2
//   bit 5     run-length pairs allowed (delta rows)
//   bits 6-7  bytes per fire group 20, 40, 80, 80 (units)
#include <pcg/crdrecompress.h>
#include <pcg/marrowenprintercommand.h>

#include "prncodes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Aborting makes the fuzzer keep the input that failed. Unlike assert, this also works in builds
// with NDEBUG.
void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "coder round trip: %s\n", what);
  std::abort();
}

// memcmp wants valid pointers even for no bytes, and an empty vector's data()
// may be null.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

// Codes a plane of whole fire groups through one of two Compress overloads, decodes it and
// compares. Bytes after the last whole group are dropped.
void Units(const uint8_t* data, size_t size, uint8_t direction, uint8_t b, bool fireGroups) {
  // The cap leaves room for the closing group: 0xFFFE + 1 still fits the 16-bit groups, where one
  // more would wrap to 0.
  const uint32_t count = static_cast<uint32_t>(std::min<size_t>(size / b, 0xFFFE));
  const uint32_t planeSize = count * b;
  // Sized to the bound and no more, so a sanitizer build stops at the first byte written past it,
  // before the check on coded runs.
  std::vector<uint8_t> out(MarrowenPrinterCommand::UnitCompressBound(planeSize));
  uint32_t coded;
  uint16_t groups = static_cast<uint16_t>(count);
  if (fireGroups) {
    // This overload takes b before direction, the other one direction before b. Both are uint8_t,
    // so the compiler would not notice a swap.
    coded = MarrowenPrinterCommand::Compress(out.data(), data, groups, b, direction);
    Check(groups == count + 1, "the fire-group count grows by one");
  } else {
    coded = MarrowenPrinterCommand::Compress(out.data(), data, planeSize, direction, b);
  }
  Check(coded <= out.size(), "units within their bound");
  Check(coded % 4 == 0, "units end on a multiple of four");
  std::vector<uint8_t> plane;
  prn::UnitCoding coding;
  std::string why;
  // Direction 2 is decoded as 0 here, whereas WordMasks decodes it as 1.
  Check(prn::DecodeUnits(out.data(), coded, planeSize, direction == 1 ? 1 : 0, &plane, &coding, &why), why.c_str());
  Check(plane.size() == planeSize && SameBytes(plane.data(), data, planeSize), "units give back the plane");
  Check(!coded || coding.eightyByteGroups == (b == 80), "bit 23 says 80-byte fire groups");
  // Fire groups of 20 and of 40 bytes both close with 40 bytes; only those of 80 close with 80.
  if (fireGroups) Check(coding.closingBytes == (b == 80 ? 80u : 40u), "one closing fire group");
}

// Codes the data as one plane of word masks. A result of 0 means the coder declined and there is
// nothing to decode, which is required when the size is not a multiple of 120: 250 bytes leave 10
// over, so coded must be 0.
void WordMasks(const uint8_t* data, size_t size, uint8_t direction) {
  const uint32_t n = static_cast<uint32_t>(size);
  // The extra byte keeps the vector from being empty when n is 0.
  std::vector<uint8_t> out(n + 1);
  const uint32_t coded = MarrowenPrinterCommand::Compress(out.data(), data, n, direction);
  if (n % 120) Check(coded == 0, "a size not of whole blocks is not coded");
  if (!coded) return;
  Check(coded < n, "word masks only when they pay");
  std::vector<uint8_t> plane;
  std::string why;
  Check(prn::DecodeWordMask(out.data(), coded, n, direction == 0 ? 0 : 1, &plane, &why), why.c_str());
  Check(SameBytes(plane.data(), data, n), "word masks give back the plane");
}

// Codes the second half of the data as a row against the first half as its seed; an odd last byte
// is ignored. Inputs under two bytes give rows of length 0, which the coder must take too.
void Row(const uint8_t* data, size_t size, uint32_t runLength) {
  const uint32_t n = static_cast<uint32_t>(size / 2);
  const uint8_t* seed = data;
  const uint8_t* row = data + n;
  CRDRECompress coder;
  Check(coder.Initialize(n) == 1, "coder buffers");
  uint32_t length = 0;
  const unsigned char* code = nullptr;
  const uint32_t runByRun = coder.DoCRDREncoding(seed, row, n, runLength, &length, &code);
  Check(length <= CRDRECompress::MaxCodeLength(n), "a row code within its bound");
  Check(!runByRun || length < n + 16, "a run-by-run code within the capacity");
  // The decoder works in place: the buffer goes in holding the seed and must come out holding the
  // row. It is a copy because seed points into the fuzzer's input.
  std::vector<uint8_t> rebuilt(seed, seed + n);
  std::string why;
  Check(prn::DecodeDeltaRow(code, length, rebuilt.data(), n, &why), why.c_str());
  Check(SameBytes(rebuilt.data(), row, n), "the row comes back");
}

// Codes consecutive rows as one band, decodes them, then repeats the coding with one byte too
// little room.
void Band(const uint8_t* data, size_t size, uint32_t runLength) {
  if (size < 2) return;
  // The width is big-endian, so 01 02 gives 258. A width of 0 becomes 1, as the row count below
  // divides by it.
  const uint32_t width = std::max<uint32_t>(uint32_t{data[0]} << 8 | data[1], 1);
  data += 2;
  size -= 2;
  const uint32_t rows = static_cast<uint32_t>(size / width);
  CRDRECompress coder;
  Check(coder.Initialize(width) == 1, "coder buffers");
  std::vector<uint8_t> seed(width, 0), out(CRDRECompress::MaxBandLength(width, rows) + 1);
  // The coder updates this buffer as it goes: after the band it must hold the last row, as checked
  // below.
  coder.SetSeedRowPointer(seed.data(), width);
  // Starting at -1 shows whether the coder set the length at all, since 0 is a valid result.
  int32_t length = -1;
#if defined(CVN_FAMILY_PB08)
  (void)runLength;
  const uint32_t coded = coder.CompressRasterDataBand(data, static_cast<int32_t>(width), static_cast<int32_t>(rows),
                                                      out.data(), static_cast<int32_t>(out.size()), &length);
#else
  const uint32_t coded = coder.CompressRasterDataBand(data, static_cast<int32_t>(width), static_cast<int32_t>(rows),
                                                      out.data(), static_cast<int32_t>(out.size()), &length, runLength);
#endif
  Check(coded == 1 && length >= 0 && static_cast<size_t>(length) <= out.size(), "a band within its bound");
  std::vector<uint8_t> decodeSeed(width, 0), decoded;
  std::string why;
  Check(prn::DecodeBand(out.data(), static_cast<size_t>(length), rows, width, &decodeSeed, &decoded, &why),
        why.c_str());
  Check(decoded.size() == size_t{rows} * width && SameBytes(decoded.data(), data, decoded.size()),
        "the band's rows come back");
  // Without rows there is no last row, and rows - 1 would wrap around.
  Check(!rows || SameBytes(seed.data(), data + size_t{rows - 1} * width, width), "the seed is the last row");
  // An empty code leaves no smaller room to try: length - 1 would be negative.
  if (length == 0) return;
  // One byte less room: the coder stops and says so instead of writing on.
  std::vector<uint8_t> seed2(width, 0);
  // A fresh zero seed is needed, since the first run left the last row in the old one. With
  // another seed the code could have another length, and one byte less would prove nothing.
  coder.SetSeedRowPointer(seed2.data(), width);
  std::vector<uint8_t> tight(static_cast<size_t>(length) - 1);
  int32_t tightLength = -1;
#if defined(CVN_FAMILY_PB08)
  Check(coder.CompressRasterDataBand(data, static_cast<int32_t>(width), static_cast<int32_t>(rows), tight.data(),
                                     length - 1, &tightLength) == 0,
        "a band that does not fit is refused");
#else
  Check(coder.CompressRasterDataBand(data, static_cast<int32_t>(width), static_cast<int32_t>(rows), tight.data(),
                                     length - 1, &tightLength, runLength) == 0,
        "a band that does not fit is refused");
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  // Two bits give 0 to 3, and the remainder folds 3 back to 0. For example, selector 0x69 means
  // coder 1, direction 1, run-length pairs allowed and 40 bytes per fire group.
  const uint8_t direction = static_cast<uint8_t>((selector >> 3) & 3) % 3;
  const uint32_t runLength = (selector >> 5) & 1;
  static const uint8_t kFireGroupBytes[4] = {20, 40, 80, 80};
  const uint8_t b = kFireGroupBytes[selector >> 6];
  ++data;
  --size;
  // Selectors 5 to 7 name no coder and end the run without a check.
  switch (selector & 7) {
    case 0: Units(data, size, direction, b, false); break;
    case 1: Units(data, size, direction, b, true); break;
    case 2: WordMasks(data, size, direction); break;
    case 3: Row(data, size, runLength); break;
    case 4: Band(data, size, runLength); break;
    default: break;
  }
  return 0;
}
