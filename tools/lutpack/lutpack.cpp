/*
 * Packs expanded colour-table bins into stored blocks and lays the blocks out in two file formats.
 * A bin is cut into lines of 17 bytes; BestLineMode picks the shortest mode that can hold a line,
 * EncodeLine writes the line in it, and EncodeStream joins neighbouring lines of one mode into
 * records behind a small header. PackLineStream chooses the cube parameters, keeps the length off
 * 128 and 256, and scrambles last, over the finished bytes. WriteLut2 and WriteLut3 first mark
 * their index tables as empty, then append blocks and patch in where they landed.
 */
#include "lutpack.h"

#include "dizcolor/compression.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace lutpack {
namespace {

using namespace dizcolor;

// Packs steps[1] to steps[16], `width` bits apiece, into 2 * width bytes; steps[0] is not read.
// The values must already be below 1 << width, which EncodeLine checks, or they would spill into a
// neighbour's bits. For widths 3, 5, 6 and 7 the first steps sit whole in the low bits and the
// last ones are split over the top bits left free.
void PackSteps(unsigned width, const unsigned steps[17], uint8_t* s) {
  const unsigned nbytes = 2 * width;
  std::memset(s, 0, nbytes);
  switch (width) {
    case 1:
    case 2:
    case 4: {
      // These widths divide a byte evenly, so the steps follow one another from the top bit down.
      // With width 2, step 6 has k = 5 and lands in byte 1 with shift 8 - 2 * (1 + 1) = 4.
      const unsigned perByte = 8 / width;
      for (unsigned i = 1; i <= 16; ++i) {
        const unsigned k = i - 1;
        const unsigned shift = 8 - width * (k % perByte + 1);
        s[k / perByte] = static_cast<uint8_t>(s[k / perByte] | (steps[i] << shift));
      }
      break;
    }
    case 3:
      // Steps 1 to 6 take bits 0 to 2 and steps 7 to 12 bits 3 to 5. Steps 13 to 15 put two bits
      // on top of an even byte and their low bit in bit 6 of the next; step 16 is spread over bit
      // 7 of bytes 1, 3 and 5.
      for (unsigned k = 0; k < 6; ++k) s[k] = static_cast<uint8_t>(steps[1 + k] | (steps[7 + k] << 3));
      for (unsigned m = 0; m < 3; ++m) {
        s[2 * m] = static_cast<uint8_t>(s[2 * m] | ((steps[13 + m] >> 1) & 3u) << 6);
        s[2 * m + 1] = static_cast<uint8_t>(s[2 * m + 1] | (steps[13 + m] & 1u) << 6);
      }
      s[1] = static_cast<uint8_t>(s[1] | ((steps[16] >> 2) & 1u) << 7);
      s[3] = static_cast<uint8_t>(s[3] | ((steps[16] >> 1) & 1u) << 7);
      s[5] = static_cast<uint8_t>(s[5] | (steps[16] & 1u) << 7);
      break;
    case 5:
      // Steps 1 to 10 fill the low five bits. Steps 11 to 15 put their upper three bits on an even
      // byte and the lower two on the next, which leaves bit 7 of the odd bytes for step 16, high
      // bit first.
      for (unsigned k = 0; k < 10; ++k) s[k] = static_cast<uint8_t>(steps[1 + k]);
      for (unsigned m = 0; m < 5; ++m) {
        s[2 * m] = static_cast<uint8_t>(s[2 * m] | ((steps[11 + m] >> 2) & 7u) << 5);
        s[2 * m + 1] = static_cast<uint8_t>(s[2 * m + 1] | (steps[11 + m] & 3u) << 5);
        s[2 * m + 1] = static_cast<uint8_t>(s[2 * m + 1] | ((steps[16] >> (4 - m)) & 1u) << 7);
      }
      break;
    case 6:
      // Twelve steps fill the low six bits; steps 13 to 16 are cut into three bit pairs, high pair
      // first, on top of three consecutive bytes.
      for (unsigned k = 0; k < 12; ++k) s[k] = static_cast<uint8_t>(steps[1 + k]);
      for (unsigned m = 0; m < 4; ++m) {
        s[3 * m] = static_cast<uint8_t>(s[3 * m] | ((steps[13 + m] >> 4) & 3u) << 6);
        s[3 * m + 1] = static_cast<uint8_t>(s[3 * m + 1] | ((steps[13 + m] >> 2) & 3u) << 6);
        s[3 * m + 2] = static_cast<uint8_t>(s[3 * m + 2] | (steps[13 + m] & 3u) << 6);
      }
      break;
    case 7:
      // Fourteen steps fill the low seven bits. The free top bits carry step 15 in bytes 0 to 6
      // and step 16 in bytes 7 to 13, high bit first.
      for (unsigned k = 0; k < 14; ++k) s[k] = static_cast<uint8_t>(steps[1 + k]);
      for (unsigned k = 0; k < 7; ++k) {
        s[k] = static_cast<uint8_t>(s[k] | ((steps[15] >> (6 - k)) & 1u) << 7);
        s[7 + k] = static_cast<uint8_t>(s[7 + k] | ((steps[16] >> (6 - k)) & 1u) << 7);
      }
      break;
    default:
      break;
  }
}

void Fail(std::string* error, const char* text) {
  if (error) *error = text;
}

}  // namespace

// A line is checked in full before `out` is touched, so an answer of -1 leaves `out` as it was.
// Differences are taken modulo 256: going from 250 to 2 is a step up of 8.
int EncodeLine(const uint8_t e[17], unsigned mode, uint8_t out[17]) {
  const int n = LineModeDataBytes(mode);
  if (n < 0) return -1;
  switch (mode) {
    case kModeZero:
      for (int i = 0; i < 17; ++i)
        if (e[i] != 0) return -1;
      return 0;
    case kModeFlat:
      for (int i = 1; i < 17; ++i)
        if (e[i] != e[0]) return -1;
      out[0] = e[0];
      return 1;
    case kModeRaw:
      std::memcpy(out, e, 17);
      return 17;
    case kMode7Offset: {
      // The base is the entry that starts a window of 128 values (modulo
      // 256) holding all the others, if there is one.
      int lo = -1;
      uint8_t off[17];
      // The first entry that fits becomes the base. For entries 250, 3 and 20 the base 250 gives
      // offsets 0, 9 and 26, because the subtraction wraps. `lo` is an int so that -1 can mean
      // "none" while 0 stays a valid base.
      for (int c = 0; c < 17 && lo < 0; ++c) {
        bool fits = true;
        for (int i = 0; i < 17 && fits; ++i) fits = static_cast<uint8_t>(e[i] - e[c]) <= 127;
        if (fits) lo = e[c];
      }
      if (lo < 0) return -1;
      for (int i = 0; i < 17; ++i) off[i] = static_cast<uint8_t>(e[i] - lo);
      out[0] = static_cast<uint8_t>(lo);
      // Offsets 0 to 14 take a byte each. Their free top bits hold offset 15 (bytes 1 to 7) and
      // offset 16 (bytes 8 to 14), so 17 entries and the base fit in 16 bytes.
      for (int k = 0; k < 15; ++k) out[1 + k] = off[k];
      for (int k = 0; k < 7; ++k) {
        out[1 + k] = static_cast<uint8_t>(out[1 + k] | ((off[15] >> (6 - k)) & 1u) << 7);
        out[8 + k] = static_cast<uint8_t>(out[8 + k] | ((off[16] >> (6 - k)) & 1u) << 7);
      }
      return 16;
    }
    default:
      break;
  }
  // The remaining modes store the first entry and 16 steps. The high nibble is the step width, the
  // low nibble the direction: 0 adds, 1 subtracts, otherwise a sign bit per step decides.
  const unsigned width = mode >> 4;
  const unsigned kind = mode & 0x0F;
  const unsigned limit = 1u << width;
  unsigned steps[17] = {0};
  unsigned signs = 0;
  for (unsigned i = 1; i <= 16; ++i) {
    const unsigned up = static_cast<uint8_t>(e[i] - e[i - 1]);
    const unsigned down = static_cast<uint8_t>(e[i - 1] - e[i]);
    if (kind == 0) {
      if (up >= limit) return -1;
      steps[i] = up;
    } else if (kind == 1) {
      if (down >= limit) return -1;
      steps[i] = down;
    } else if (up < limit) {
      steps[i] = up;
      // Step 1 owns bit 15 and step 16 bit 0; a set bit means up. An unchanged entry is a step of
      // 0 and counts as up, since that test comes first.
      signs |= 1u << (16 - i);
    } else if (down < limit) {
      steps[i] = down;
    } else {
      return -1;
    }
  }
  out[0] = e[0];
  PackSteps(width, steps, out + 1);
  if (kind == 2) {
    out[1 + 2 * width] = static_cast<uint8_t>(signs >> 8);
    out[2 + 2 * width] = static_cast<uint8_t>(signs);
  }
  return n;
}

unsigned BestLineMode(const uint8_t line[17]) {
  static const unsigned kOrder[] = {kModeZero, kModeFlat, kMode1Add, kMode1Sub, kMode1Signed, kMode2Add, kMode2Sub,
                                    kMode2Signed, kMode3Add, kMode3Sub, kMode3Signed, kMode4Add, kMode4Sub,
                                    kMode4Signed, kMode5Add, kMode5Sub, kMode5Signed, kMode6Add, kMode6Sub,
                                    kMode6Signed, kMode7Add, kMode7Sub, kMode7Offset, kModeRaw};
  // Raw can hold whatever line comes, so the answer is usable even if no shorter mode fits.
  unsigned best = kModeRaw;
  int bestBytes = 17;
  uint8_t scratch[17];
  for (unsigned m : kOrder) {
    const int n = LineModeDataBytes(m);
    // On a tie the earlier entry of kOrder stays. Ties are real: signed steps of width w take 1 +
    // 2w + 2 bytes, as many as unsigned steps of width w + 1.
    if (n >= bestBytes) continue;
    if (EncodeLine(line, m, scratch) >= 0) {
      best = m;
      bestBytes = n;
    }
  }
  return best;
}

namespace {

// One line stream for a bin with the given cube parameters; `longCountAt`
// forces the explicit count byte on the record starting at that line (used to
// step away from the lengths 128 and 256).
bool EncodeStream(const uint8_t* bin, size_t length, const std::vector<int>& params, const PackOptions& opt,
                  long longCountAt, std::vector<uint8_t>& out) {
  // A cube is 17 * 17 * 17 = 4913 bytes, or 289 lines. The count is rounded up, so 300 lines make
  // two cubes; the unfinished one gets a parameter byte but is not permuted.
  const size_t lines = length / 17;
  const size_t cubes = (lines + 288) / 289;
  std::vector<uint8_t> work(bin, bin + length);
  Compression perm;
  for (size_t c = 0; c < cubes; ++c)
    if ((c + 1) * 289 <= lines) perm.PermutePlane(work.data() + c * 4913, params[c]);

  out.assign(5, 0);
  out[0] = static_cast<uint8_t>(length);
  out[1] = static_cast<uint8_t>(length >> 8);
  out[2] = static_cast<uint8_t>(length >> 16);
  out[3] = static_cast<uint8_t>(length >> 24);
  if (cubes > 255) return false;
  out[4] = static_cast<uint8_t>(cubes);
  for (size_t c = 0; c < cubes; ++c) out.push_back(static_cast<uint8_t>(params[c]));

  const unsigned maxRun = opt.maxRun < 1 ? 1 : (opt.maxRun > 256 ? 256 : opt.maxRun);
  size_t i = 0;
  uint8_t data[17];
  while (i < lines) {
    const unsigned mode = opt.forceMode >= 0 ? static_cast<unsigned>(opt.forceMode) : BestLineMode(&work[i * 17]);
    size_t run = 1;
    // Under a forced mode a run goes on while the lines fit it; otherwise it ends where the best
    // mode changes.
    while (i + run < lines && run < maxRun) {
      const uint8_t* next = &work[(i + run) * 17];
      if (opt.forceMode < 0 && BestLineMode(next) != mode) break;
      if (opt.forceMode >= 0 && EncodeLine(next, mode, data) < 0) break;
      ++run;
    }
    // Bits 2 and 3 of the record byte hold the run less one, up to 2. The value 3 there announces
    // a count byte instead: a run of 3 is mode | 0x08, a run of 4 is mode | 0x0C followed by 3,
    // and 256 lines still fit as 255.
    const unsigned repeat = static_cast<unsigned>(run - 1);
    if (repeat <= 2 && static_cast<long>(i) != longCountAt) {
      out.push_back(static_cast<uint8_t>(mode | (repeat << 2)));
    } else {
      out.push_back(static_cast<uint8_t>(mode | 0x0C));
      out.push_back(static_cast<uint8_t>(repeat));
    }
    for (size_t r = 0; r < run; ++r) {
      const int n = EncodeLine(&work[(i + r) * 17], mode, data);
      if (n < 0) return false;
      out.insert(out.end(), data, data + n);
    }
    i += run;
  }
  return true;
}

}  // namespace

bool PackLineStream(const uint8_t* bin, size_t length, std::vector<uint8_t>& stored, const PackOptions& opt) {
  if (!bin || length == 0 || length % 17 != 0) return false;
  const size_t lines = length / 17;
  const size_t cubes = (lines + 288) / 289;
  std::vector<int> params(cubes, 0);
  // Pick each cube's axis exchange on its own: the stream size of a cube
  // depends only on that cube's lines as long as records do not span cubes,
  // which is close enough for choosing.
  for (size_t c = 0; c < cubes; ++c) {
    if (opt.forceCubeParam >= 0) {
      params[c] = opt.forceCubeParam;
      continue;
    }
    // An unfinished last cube keeps parameter 0; trying it would read 4913 bytes past where the
    // bin may end.
    if ((c + 1) * 289 > lines) continue;
    size_t bestSize = SIZE_MAX;
    for (int p = 0; p < 4; ++p) {
      std::vector<int> one(1, p);
      std::vector<uint8_t> s;
      PackOptions o = opt;
      if (!EncodeStream(bin + c * 4913, 4913, one, o, -1, s)) continue;
      if (s.size() < bestSize) {
        bestSize = s.size();
        params[c] = p;
      }
    }
  }
  if (!EncodeStream(bin, length, params, opt, -1, stored)) return false;
  // Stored lengths 128 and 256 name the other two block kinds; grow the
  // stream by a byte (an explicit count byte on the first record).
  if (stored.size() == 128 || stored.size() == 256) {
    // This adds a byte only if the first run was 3 lines or fewer, as longer runs already have a
    // count byte. Hence the second retry with one line per record.
    if (!EncodeStream(bin, length, params, opt, 0, stored)) return false;
    if (stored.size() == 128 || stored.size() == 256) {
      PackOptions o = opt;
      o.maxRun = 1;
      if (!EncodeStream(bin, length, params, o, 0, stored)) return false;
    }
  }
  ColorTableScramble(stored.data(), static_cast<uint32_t>(stored.size()));
  return stored.size() != 128 && stored.size() != 256;
}

bool PackBin(const uint8_t* bin, size_t length, std::vector<uint8_t>& stored, const PackOptions& opt) {
  if (!bin) return false;
  if (length == 256 && opt.forceMode < 0) {
    // The first nibble is the step from 0, so bin[0] must be below 16 as well. Entries 0, 3, 5
    // become nibbles 0, 3, 2, the even index in the high half.
    bool fits = bin[0] < 16;
    for (size_t i = 1; i < 256 && fits; ++i) fits = static_cast<uint8_t>(bin[i] - bin[i - 1]) < 16;
    if (fits) {
      stored.assign(128, 0);
      for (size_t i = 0; i < 256; ++i) {
        const unsigned nib = i == 0 ? bin[0] : static_cast<uint8_t>(bin[i] - bin[i - 1]);
        stored[i / 2] = static_cast<uint8_t>(stored[i / 2] | ((i & 1) ? nib : nib << 4));
      }
    } else {
      stored.assign(bin, bin + 256);
    }
    return true;
  }
  return PackLineStream(bin, length, stored, opt);
}

bool WriteLut2(const std::vector<Lut2Bin>& bins, std::vector<uint8_t>& file, std::string* error) {
  static const unsigned kSizes[5] = {4, 6, 2, 4, 2};
  const unsigned P = 4 * 6 * 2 * 4 * 2;
  // H counts the bytes after the first word: the dimension count, five sizes, then P = 384 offsets
  // and P lengths, 3096 in all. Unlisted bins keep 0xFFFFFFFF in both tables.
  const uint32_t H = 4 * (1 + 5 + 2 * P);
  file.assign(4 + H, 0);
  Put32(file, 0, H);
  Put32(file, 4, 5);
  for (int d = 0; d < 5; ++d) Put32(file, 8 + 4 * d, kSizes[d]);
  for (unsigned b = 0; b < P; ++b) {
    Put32(file, 4 + 4 * (1 + 5 + b), 0xFFFFFFFFu);
    Put32(file, 4 + 4 * (1 + 5 + P + b), 0xFFFFFFFFu);
  }
  std::map<std::vector<uint8_t>, std::pair<uint32_t, uint32_t>> stored;  // expanded -> (offset, length)
  for (const Lut2Bin& bin : bins) {
    unsigned number = 0;
    for (int d = 0; d < 5; ++d) {
      if (bin.index[d] >= kSizes[d]) return Fail(error, "bin index out of range"), false;
      // Index {1, 2, 0, 3, 1} runs through 1, 8, 16, 67 to 135. If two bins share an index, the
      // later one overwrites the entry.
      number = number * kSizes[d] + bin.index[d];
    }
    auto it = stored.find(bin.expanded);
    if (it == stored.end()) {
      std::vector<uint8_t> block;
      if (!PackBin(bin.expanded.data(), bin.expanded.size(), block))
        return Fail(error, "bin cannot be packed"), false;
      if (block.size() == bin.expanded.size() && block.size() != 256)
        return Fail(error, "bin does not compress"), false;
      // Offsets count from the end of the header tables, so the first block is at 0.
      const uint32_t offset = static_cast<uint32_t>(file.size() - 4 - H);
      file.insert(file.end(), block.begin(), block.end());
      it = stored.emplace(bin.expanded, std::make_pair(offset, static_cast<uint32_t>(block.size()))).first;
    }
    Put32(file, 4 + 4 * (1 + 5 + number), it->second.first);
    Put32(file, 4 + 4 * (1 + 5 + P + number), it->second.second);
  }
  return true;
}

namespace {
bool PlainLut3Length(size_t n) {
  // Bins of these lengths are stored as they are. The multiples of 256 could not become line
  // streams anyway, as they do not divide by 17.
  static const size_t kPlain[] = {51, 68, 102, 119, 153, 256, 768, 1024, 1536, 1792, 2304};
  for (size_t p : kPlain)
    if (p == n) return true;
  return false;
}
}  // namespace

bool WriteLut3(const std::vector<Lut3Dimension>& dims, const std::vector<Lut3Bin>& bins, std::vector<uint8_t>& file,
               std::string* error) {
  const size_t N = dims.size();
  size_t sum = 0, product = 1;
  for (const auto& d : dims) {
    if (d.values.empty() || d.values.size() > 255) return Fail(error, "bad dimension"), false;
    sum += d.values.size();
    product *= d.values.size();
  }
  if (N == 0 || product > 0xFFFF) return Fail(error, "too many bins"), false;
  // The tables follow a 44-byte header without gaps. Their positions are stored in 16 bits, which
  // is why `end` is limited below.
  const size_t sizesAt = 44, typesAt = sizesAt + N, valuesAt = typesAt + N, offsetsAt = valuesAt + sum;
  const size_t end = offsetsAt + 4 * product;
  if (end > 0xFFFF) return Fail(error, "header tables too large"), false;
  file.assign(end, 0);
  std::memcpy(file.data(), "LUT3", 4);
  Put32(file, 4, 1);  // layout version of our packer; not read by the engine
  Put16(file, 34, static_cast<uint16_t>(N));
  Put16(file, 36, static_cast<uint16_t>(sizesAt));
  Put16(file, 38, static_cast<uint16_t>(typesAt));
  Put16(file, 40, static_cast<uint16_t>(valuesAt));
  Put16(file, 42, static_cast<uint16_t>(offsetsAt));
  size_t v = valuesAt;
  for (size_t j = 0; j < N; ++j) {
    file[sizesAt + j] = static_cast<uint8_t>(dims[j].values.size());
    file[typesAt + j] = static_cast<uint8_t>(dims[j].type);
    for (char c : dims[j].values) file[v++] = static_cast<uint8_t>(c);
  }
  for (size_t b = 0; b < product; ++b) Put32(file, offsetsAt + 4 * b, 0xFFFFFFFFu);

  std::map<std::pair<char, std::vector<uint8_t>>, uint32_t> written;
  for (const Lut3Bin& bin : bins) {
    if (bin.position.size() != N) return Fail(error, "bin position needs one index per dimension"), false;
    // Here the first dimension runs fastest, the reverse of WriteLut2: with sizes 3 and 2,
    // position {2, 1} is 2 + 1 * 3 = 5.
    size_t number = 0, stride = 1;
    for (size_t j = 0; j < N; ++j) {
      if (bin.position[j] >= dims[j].values.size()) return Fail(error, "bin index out of range"), false;
      number += bin.position[j] * stride;
      stride *= dims[j].values.size();
    }
    // The format letter is part of the key because it is written into the block's own header;
    // equal bytes under two letters need two blocks.
    auto key = std::make_pair(bin.format, bin.expanded);
    auto it = written.find(key);
    if (it == written.end()) {
      std::vector<uint8_t> block;
      if (PlainLut3Length(bin.expanded.size())) {
        block = bin.expanded;
      } else if (!PackLineStream(bin.expanded.data(), bin.expanded.size(), block)) {
        return Fail(error, "bin cannot be packed"), false;
      }
      if (block.size() == bin.expanded.size() && !PlainLut3Length(block.size()))
        return Fail(error, "bin does not compress"), false;
      // Unlike in LUT2, the offset counts from the start of the file and points at the BIN3
      // header. Both lengths in that header include its 22 bytes.
      const uint32_t at = static_cast<uint32_t>(file.size());
      const uint16_t headerLength = 20 + 2;  // one information entry
      std::vector<uint8_t> header(headerLength, 0);
      std::memcpy(header.data(), "BIN3", 4);
      Put32(header, 4, static_cast<uint32_t>(headerLength + block.size()));
      Put32(header, 8, static_cast<uint32_t>(headerLength + bin.expanded.size()));
      Put16(header, 12, headerLength);
      Put16(header, 18, 1);
      header[20] = 'H';
      header[21] = static_cast<uint8_t>(bin.format);
      file.insert(file.end(), header.begin(), header.end());
      file.insert(file.end(), block.begin(), block.end());
      it = written.emplace(key, at).first;
    }
    Put32(file, offsetsAt + 4 * number, it->second);
  }
  return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first in the test so that it happens even after a short write; it can also
  // report buffered data that failed to reach the disk.
  return std::fclose(f) == 0 && ok;
}

}  // namespace lutpack
