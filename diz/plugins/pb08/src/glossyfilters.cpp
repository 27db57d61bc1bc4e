#include <dorminth/glossyfilters.h>
#include <dorminth/glossytables.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Byte b of a plane with the bytes on either side, as 24 bits (pixel i of
// byte b is bit 15 - i); bytes outside [start, end) read as empty.
inline uint32_t Window(const unsigned char* plane, uint32_t b, uint32_t start, uint32_t end) {
  const uint32_t before = b > start ? plane[b - 1] : 0u;
  const uint32_t after = b + 1 < end ? plane[b + 1] : 0u;
  return (before << 16) | (static_cast<uint32_t>(plane[b]) << 8) | after;
}

// Pixel bits of a window, for the pixel at bit `bit` (7 - column) of the
// middle byte: the pixel itself and those d columns to the left and right.
inline unsigned At(uint32_t w, unsigned bit) { return (w >> (8 + bit)) & 1u; }
inline unsigned Left(uint32_t w, unsigned bit, unsigned d) { return (w >> (8 + bit + d)) & 1u; }
inline unsigned Right(uint32_t w, unsigned bit, unsigned d) { return (w >> (8 + bit - d)) & 1u; }

// Calls pixel(bit, windows) for every pixel of `bytes` bytes from byte
// `from` of the span [start, end), most significant bit first, with the
// windows of `Count` planes.
template <unsigned Count, typename Pixel>
inline void ForEachPixel(const unsigned char* const* in, uint32_t start, uint32_t end, uint32_t from, uint32_t bytes,
                         Pixel pixel) {
  const uint32_t last = from + std::min(bytes, end - from);
  for (uint32_t b = from; b < last; ++b) {
    uint32_t w[Count];
    for (unsigned k = 0; k < Count; ++k) w[k] = Window(in[k], b, start, end);
    for (unsigned bit = 8; bit-- > 0;) pixel(bit, w);
  }
}

constexpr GlossyRow kTwoLevelRows[] = {
    {52, 6, 6, GlossyThirdPass::kNone}, {54, 7, 7, GlossyThirdPass::kBlack}, {108, 9, 9, GlossyThirdPass::kThreePlanes}};
constexpr GlossyRow kBestRows[] = {
    {83, 6, 6, GlossyThirdPass::kNone}, {84, 7, 7, GlossyThirdPass::kBlack}, {109, 9, 9, GlossyThirdPass::kThreePlanes}};
constexpr GlossyRow kThreeLevelRows[] = {{52, 12, 6, GlossyThirdPass::kNone},
                                         {54, 13, 7, GlossyThirdPass::kBlack},
                                         {108, 18, 9, GlossyThirdPass::kThreePlanes}};

template <size_t N>
const GlossyRow* Find(const GlossyRow (&rows)[N], tagBinaryCMYKDescriptor descriptor) {
  for (const GlossyRow& row : rows)
    if (row.descriptor == descriptor) return &row;
  return nullptr;
}

unsigned char* Allocate(uint32_t bytes) { return new (std::nothrow) unsigned char[bytes]; }

constexpr unsigned kPassAPlanes[3] = {0, 2, 4};
constexpr unsigned kPassBPlanes[3] = {1, 3, 5};
constexpr unsigned kSlot2Planes[3] = {6, 7, 8};
constexpr unsigned kBlackPlane[1] = {6};

// Table cycles by row mod 4.
constexpr uint8_t kBetterA[4][4] = {{1, 0, 1, 0}, {0, 1, 0, 1}, {5, 4, 5, 4}, {4, 5, 4, 5}};
constexpr uint8_t kBetterB[4][4] = {{0, 1, 0, 1}, {1, 0, 1, 0}, {4, 5, 4, 5}, {5, 4, 5, 4}};
constexpr uint8_t kBestEven[4] = {0, 1, 2, 3}, kBestOdd[4] = {2, 3, 0, 1};
constexpr uint8_t kThreeLevelA[4][4] = {{1, 0, 3, 2}, {5, 4, 7, 6}, {3, 2, 1, 0}, {7, 6, 5, 4}};
constexpr uint8_t kThreeLevelB[4][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {2, 3, 0, 1}, {6, 7, 4, 5}};
// Expansion maps by line counter: maphex0 (false) or maphex2 (true), eight
// pixels per cycle; lines with k mod 4 of 1 or 2 exchange the two.
constexpr bool kExpansionCycle[8] = {false, false, true, true, true, true, false, false};

}  // namespace

// ---- What the three share ----

GlossyFilter::~GlossyFilter() = default;

int GlossyFilter::Initialize(uint32_t bufferSize) {
  for (std::unique_ptr<unsigned char[]>& line : m_pLine) line.reset();
  m_b4BufferSize = 0;
  m_Pass.ready = false;
  if (bufferSize == 0) return 0;
  if (NeedsLineBuffers())
    for (unsigned i = 0; i < m_uOutputLines; ++i) {
      m_pLine[i].reset(Allocate(bufferSize));
      if (!m_pLine[i]) return 0;
    }
  m_b4BufferSize = bufferSize;
  return MakeExtraBuffers(bufferSize) ? 1 : 0;
}

// A line is taken only when its span lies in its planes, every plane the
// passes read is in the line, and the doubled line (as many planes as the
// filter writes or the page sends on) fits the buffers.
bool GlossyFilter::Fits(const unsigned char* line, uint32_t start, uint32_t end, uint32_t bytesPerPlane,
                        const GlossyRow* row) const {
  if (!line || !row || !m_pLine[0] || bytesPerPlane == 0 || start > end || end > bytesPerPlane) return false;
  if (m_bInputPlanes < row->reads) return false;
  const uint64_t planes = std::max<unsigned>(row->written, m_bPlanes);
  return 2 * planes * bytesPerPlane <= m_b4BufferSize;
}

void GlossyFilter::SetUpPass(const unsigned char* line, uint32_t bytesPerPlane, uint32_t start, uint32_t end,
                             uint32_t y, PassKind kind, const unsigned* outputs, unsigned count) {
  m_Pass = Pass();
  const unsigned perOutput = count == 1 ? 1 : m_uLevels;  // black is one plane at any level
  for (unsigned j = 0; j < count; ++j)
    for (unsigned k = 0; k < perOutput; ++k)
      m_Pass.in[j * perOutput + k] = line + static_cast<size_t>(outputs[j] * m_uLevels + k) * bytesPerPlane;
  m_Pass.start = start;
  m_Pass.end = end;
  Cycle(kind, y, m_Pass.cycle);
  for (unsigned l = 0; l < m_uOutputLines; ++l) {
    unsigned char* out[3] = {nullptr, nullptr, nullptr};
    for (unsigned j = 0; j < count; ++j)
      out[j] = m_pLine[l].get() + 2 * (static_cast<size_t>(outputs[j]) * bytesPerPlane + start);
    StartPacking(static_cast<int>(l), out[0], out[1], out[2], count == 1 ? out[0] : nullptr);
  }
  m_Pass.ready = true;
}

void GlossyFilter::FilterColorPlanes(uint16_t bytes) {
  if (!m_Pass.ready) return;
  m_Pass.ready = false;
  ColourPass(bytes);
}

void GlossyFilter::FilterBlackPlane(uint16_t bytes) {
  if (!m_Pass.ready) return;
  m_Pass.ready = false;
  BlackPass(bytes);
}

void GlossyFilter::FilterCurrentRaster(unsigned char*& line, uint32_t lineNumber, uint32_t* startByte,
                                       uint32_t* endByte, uint32_t* bytesPerPlane, uint32_t* pixels,
                                       tagBinaryCMYKDescriptor descriptor) {
  const GlossyRow* row = FindRow(descriptor);
  if (!startByte || !endByte || !bytesPerPlane || !pixels ||
      !Fits(line, *startByte, *endByte, *bytesPerPlane, row)) {
    line = nullptr;
    return;
  }
  const uint32_t S = *startByte, E = *endByte, P = *bytesPerPlane, bytes = E - S;
  for (unsigned l = 0; l < m_uOutputLines; ++l) std::memset(m_pLine[l].get(), 0, m_b4BufferSize);

  SetUpPass(line, P, S, E, lineNumber, kPassA, kPassAPlanes, 3);
  ColourPass(bytes);
  if (row->third == GlossyThirdPass::kBlack) {
    SetUpPass(line, P, S, E, lineNumber, kPassA, kBlackPlane, 1);
    BlackPass(bytes);
  } else if (row->third == GlossyThirdPass::kThreePlanes) {
    SetUpPass(line, P, S, E, lineNumber, kThirdPass, kSlot2Planes, 3);
    ColourPass(bytes);
  }
  SetUpPass(line, P, S, E, lineNumber, kPassB, kPassBPlanes, 3);
  ColourPass(bytes);
  m_Pass.ready = false;

  *startByte = 2 * S;
  *endByte = 2 * E;
  *bytesPerPlane = 2 * P;
  *pixels *= 2;
  line = m_pLine[0].get();
}

// ---- RasterFilterBetterGlossy ----

const GlossyRow* RasterFilterBetterGlossy::FindRow(tagBinaryCMYKDescriptor descriptor) const {
  return Find(kTwoLevelRows, descriptor);
}

void RasterFilterBetterGlossy::Cycle(PassKind kind, uint32_t y, uint8_t cycle[4]) const {
  std::memcpy(cycle, kind == kPassB ? kBetterB[y & 3] : kBetterA[y & 3], 4);
}

// The tables of a Better cycle, by position.
struct BetterMaps {
  explicit BetterMaps(const uint8_t cycle[4]) {
    for (unsigned i = 0; i < 4; ++i) map[i] = &glossy::BetterMap(cycle[i]);
  }
  const BetterBitMap& operator[](unsigned position) const { return *map[position]; }
  const BetterBitMap* map[4];
};

// Index 64f + 32c + 16n per plane pair of bits, c the pixel and n a set
// pixel beside it; f the feedback of the pixel before.
void RasterFilterBetterGlossy::ColourPass(uint32_t bytes) {
  const BetterMaps maps(m_Pass.cycle);
  uint8_t feedback = 0;
  unsigned position = 0;
  ForEachPixel<3>(m_Pass.in, m_Pass.start, m_Pass.end, m_Pass.start, bytes, [&](unsigned bit, const uint32_t* w) {
    unsigned index = feedback >> 1;
    for (unsigned k = 0; k < 3; ++k) {
      const unsigned n = Left(w[k], bit, 1) | Right(w[k], bit, 1);
      index |= ((At(w[k], bit) << 1) | n) << (4 - 2 * k);
    }
    StoreTwoBitsEachCMY(maps[position][index], &feedback);
    position = (position + 1) & 3;
  });
}

void RasterFilterBetterGlossy::BlackPass(uint32_t bytes) {
  const BetterMaps maps(m_Pass.cycle);
  uint8_t feedback = 0;
  unsigned position = 0;
  ForEachPixel<1>(m_Pass.in, m_Pass.start, m_Pass.end, m_Pass.start, bytes, [&](unsigned bit, const uint32_t* w) {
    const unsigned index = (At(w[0], bit) << 5) | ((Left(w[0], bit, 1) | Right(w[0], bit, 1)) << 4);
    StoreTwoKBits(maps[position][index], &feedback);
    position = (position + 1) & 3;
  });
}

// ---- RasterFilterBestGlossy ----

const GlossyRow* RasterFilterBestGlossy::FindRow(tagBinaryCMYKDescriptor descriptor) const {
  return Find(kBestRows, descriptor);
}

void RasterFilterBestGlossy::Cycle(PassKind kind, uint32_t y, uint8_t cycle[4]) const {
  const bool even = (y & 1) == 0;
  const bool secondCycle = kind == kPassA ? !even : even;  // pass B and the slot-2 pass run the other way
  std::memcpy(cycle, secondCycle ? kBestOdd : kBestEven, 4);
}

bool RasterFilterBestGlossy::MakeExtraBuffers(uint32_t bufferSize) {
  m_pExpansion.reset();
  m_b4ExpansionSize = 0;
  m_b4ExpansionLines = 0;
  m_bExpansionFeedback = m_bKFeedback = 0x80;
  const uint32_t size = bufferSize / 3 * 4;
  if (size == 0) return false;
  m_pExpansion.reset(Allocate(size));
  if (!m_pExpansion) return false;
  m_b4ExpansionSize = size;
  return true;
}

// Index 512f + 256l + 128c + 64r per plane, l and r the pixels two to the
// left and right; even and odd pixels are two feedback chains.
void RasterFilterBestGlossy::ColourPass(uint32_t bytes) {
  uint8_t feedback[2] = {0, 0};
  unsigned position = 0;
  ForEachPixel<3>(m_Pass.in, m_Pass.start, m_Pass.end, m_Pass.start, bytes, [&](unsigned bit, const uint32_t* w) {
    uint8_t& chain = feedback[bit & 1];
    unsigned index = static_cast<unsigned>(chain) << 2;
    for (unsigned k = 0; k < 3; ++k)
      index |= ((Left(w[k], bit, 2) << 2) | (At(w[k], bit) << 1) | Right(w[k], bit, 2)) << (6 - 3 * k);
    StoreTwoBitsEachCMY((*glossy::kBestMaps[m_Pass.cycle[position]])[index], &chain);
    position = (position + 1) & 3;
  });
}

void RasterFilterBestGlossy::BlackPass(uint32_t bytes) {
  uint8_t feedback = 0;
  unsigned position = 0;
  ForEachPixel<1>(m_Pass.in, m_Pass.start, m_Pass.end, m_Pass.start, bytes, [&](unsigned bit, const uint32_t* w) {
    const unsigned index = (Left(w[0], bit, 2) << 8) | (At(w[0], bit) << 7) | (Right(w[0], bit, 2) << 6);
    StoreTwoKBits((*glossy::kBestMaps[m_Pass.cycle[position]])[index], &feedback);
    position = (position + 1) & 3;
  });
}

void RasterFilterBestGlossy::RasterSecondExpansion(unsigned char*& line, uint32_t, uint32_t* startByte,
                                                   uint32_t* endByte, uint32_t* bytesPerPlane, uint32_t*,
                                                   tagBinaryCMYKDescriptor descriptor) {
  const GlossyRow* row = FindRow(descriptor);
  if (!line || !startByte || !endByte || !bytesPerPlane || !row || row->third != GlossyThirdPass::kThreePlanes) {
    line = nullptr;
    return;
  }
  const uint32_t S = *startByte, E = *endByte, P = *bytesPerPlane;
  // Our own doubled line holds its nine planes (FilterCurrentRaster checked
  // that); a line as the halftone element sent it must say it has them.
  const bool ownLine = line == m_pLine[0].get() && line;
  const bool planesThere = ownLine || m_bInputPlanes >= row->reads;
  if (!m_pExpansion || P == 0 || S > E || E > P || !planesThere || 12 * static_cast<uint64_t>(P) > m_b4ExpansionSize) {
    line = nullptr;
    return;
  }
  unsigned char* out = m_pExpansion.get();
  std::memset(out, 0, 12 * static_cast<size_t>(P));
  std::memcpy(out, line, 6 * static_cast<size_t>(P));

  m_Expansion = Pass();
  for (unsigned k = 0; k < 3; ++k) m_Expansion.in[k] = line + static_cast<size_t>(6 + k) * P;
  m_Expansion.start = m_Expansion.next = S;
  m_Expansion.end = E;
  const unsigned phase = m_b4ExpansionLines & 3;
  m_Expansion.cycle[0] = phase == 1 || phase == 2;  // the maps exchanged
  m_Expansion.ready = true;
  StartPacking(0, out + 6 * static_cast<size_t>(P) + 2 * static_cast<size_t>(S),
               out + 8 * static_cast<size_t>(P) + 2 * static_cast<size_t>(S), nullptr,
               out + 10 * static_cast<size_t>(P) + 2 * static_cast<size_t>(S));
  ++m_b4ExpansionLines;
  ExpandSpan(E - S);
  line = out;
}

void RasterFilterBestGlossy::FiltercmKPlanes(uint16_t bytes) { ExpandSpan(bytes); }

// cd and md together through StoreTwoBits24to48, index 16f + 8c + 4n per
// plane pair, n a set pixel four columns away; K alone with the same maps
// and an empty partner (index 16f + 8c + 4n), its pair moved to where the
// black packer takes it.
void RasterFilterBestGlossy::ExpandSpan(uint32_t bytes) {
  if (!m_Expansion.ready) return;
  const uint32_t from = m_Expansion.next;
  const uint32_t count = std::min(bytes, m_Expansion.end - from);
  m_Expansion.next += count;
  if (m_Expansion.next == m_Expansion.end) m_Expansion.ready = false;
  const bool exchanged = m_Expansion.cycle[0] != 0;
  const ExpansionMap* maps[8];
  for (unsigned i = 0; i < 8; ++i) maps[i] = kExpansionCycle[i] != exchanged ? &cm24to48_maphex2 : &cm24to48_maphex0;
  unsigned position = 0;
  uint8_t ignored = 0;
  ForEachPixel<3>(m_Expansion.in, m_Expansion.start, m_Expansion.end, from, count, [&](unsigned bit, const uint32_t* w) {
    unsigned cn[3];
    for (unsigned k = 0; k < 3; ++k) cn[k] = (At(w[k], bit) << 1) | Left(w[k], bit, 4) | Right(w[k], bit, 4);
    const ExpansionMap& map = *maps[position];
    StoreTwoBits24to48(map[(m_bExpansionFeedback >> 3) | (cn[0] << 2) | cn[1]], &m_bExpansionFeedback);
    const uint8_t k = map[(m_bKFeedback >> 3) | (cn[2] << 2)];
    StoreTwoKBits(static_cast<uint8_t>(k << 2), &ignored);
    m_bKFeedback = k & 0x80;
    position = (position + 1) & 7;
  });
}

// ---- RasterFilterBetterGlossy_1 ----

const GlossyRow* RasterFilterBetterGlossy_1::FindRow(tagBinaryCMYKDescriptor descriptor) const {
  return Find(kThreeLevelRows, descriptor);
}

void RasterFilterBetterGlossy_1::Cycle(PassKind kind, uint32_t y, uint8_t cycle[4]) const {
  std::memcpy(cycle, kind == kPassB ? kThreeLevelB[y & 3] : kThreeLevelA[y & 3], 4);
}

// Index 512f + 256a + 128b + 64s per pair of planes, a and b the pixel in
// its first and second plane, s a set pixel beside it in either; the high
// byte of the entry goes to line 1, the low byte to line 2.
void RasterFilterBetterGlossy_1::ColourPass(uint32_t bytes) {
  uint8_t feedback = 0x80;
  unsigned position = 0;
  ForEachPixel<6>(m_Pass.in, m_Pass.start, m_Pass.end, m_Pass.start, bytes, [&](unsigned bit, const uint32_t* w) {
    unsigned index = static_cast<unsigned>(feedback) << 2;
    for (unsigned k = 0; k < 3; ++k) {
      const uint32_t both = w[2 * k] | w[2 * k + 1];
      const unsigned s = Left(both, bit, 1) | Right(both, bit, 1);
      index |= ((At(w[2 * k], bit) << 2) | (At(w[2 * k + 1], bit) << 1) | s) << (6 - 3 * k);
    }
    const uint16_t entry = (*glossy::kThreeLevelMaps[m_Pass.cycle[position]])[index];
    StoreTwoBitsEachCMY(static_cast<uint8_t>(entry >> 8), &feedback);
    StoreTwoBitsEachCMY(static_cast<uint8_t>(entry), nullptr);
    position = (position + 1) & 3;
  });
}

// Black comes as one plane: index 256c + 64n.
void RasterFilterBetterGlossy_1::BlackPass(uint32_t bytes) {
  uint8_t feedback = 0;
  unsigned position = 0;
  ForEachPixel<1>(m_Pass.in, m_Pass.start, m_Pass.end, m_Pass.start, bytes, [&](unsigned bit, const uint32_t* w) {
    const unsigned index = (At(w[0], bit) << 8) | ((Left(w[0], bit, 1) | Right(w[0], bit, 1)) << 6);
    const uint16_t entry = (*glossy::kThreeLevelMaps[m_Pass.cycle[position]])[index];
    StoreTwoKBits(static_cast<uint8_t>(entry >> 8), &feedback);
    StoreTwoKBits(static_cast<uint8_t>(entry), nullptr);
    position = (position + 1) & 3;
  });
}
