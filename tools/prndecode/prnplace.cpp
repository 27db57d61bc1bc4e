#include "prnplace.h"

#include <algorithm>
#include <map>

namespace prn {

namespace {

// Head letters by family: black, photo, colour; family 5 has a second set.
struct FamilyLetters {
  uint32_t family;
  char black, photo, colour;
};
const FamilyLetters kLetters[] = {{4, '!', '"', '#'}, {5, '1', '2', '3'}, {5, 'Q', 'R', 'S'}, {6, 'A', 'B', 'C'}};

enum class HeadKind { kBlack, kPhoto, kColour };

constexpr uint32_t kPositionsPerInch = 4800;  // horizontal positions of swath headers and offsets
constexpr uint32_t kUnitsPerInch = 9600;      // paper moves
// The engines' vertical alignment: the value they print with at no
// correction and the largest they take, in 600-dpi rows.
constexpr int kNominalVerticalAlignment = 14, kLargestVerticalAlignment = 28;
// The bidirectional alignment's limit, whose half is no shift.
constexpr int kBidiLimit = 80;

// ---- The heads' nozzle maps and horizontal offsets, each built by its rule.

using Map = std::vector<uint16_t>;  // 1-based nozzle numbers in firing order

// Family 4, colour and photo heads (160 nozzles): left to right, right to
// left, and the map of both directions that the modes without unit-coded
// swaths use.
Map DorminthLeftToRight() {
  static const uint16_t kStarts[20] = {64, 96, 128, 160, 94, 126, 158, 32, 127, 159,
                                       30, 62, 157, 31,  63, 95,  29,  61, 93, 125};
  Map m;
  for (unsigned g = 0; g < 20; ++g)
    for (unsigned k = 0; k < 8; ++k) m.push_back(static_cast<uint16_t>(kStarts[g] - 4 * k));
  return m;
}

Map DorminthRightToLeft() {
  static const uint16_t kPatterns[4][8] = {{26, 30, 18, 22, 10, 14, 2, 6},
                                           {28, 32, 20, 24, 4, 8, 12, 16},
                                           {25, 29, 17, 21, 9, 13, 1, 5},
                                           {27, 31, 19, 23, 3, 7, 11, 15}};
  Map m;
  for (unsigned g = 0; g < 20; ++g)
    for (unsigned k = 0; k < 8; ++k) m.push_back(static_cast<uint16_t>(32 * (g % 5) + kPatterns[g / 5][k]));
  return m;
}

Map DorminthBothWays() {
  return {124, 98,  91,  65,  60,  34,  27,  1,   81,  71,  50,  40,  17,  7,   155, 129, 56,  46,  23,  13,
          145, 135, 114, 104, 29,  3,   151, 141, 120, 110, 87,  77,  157, 131, 126, 100, 93,  67,  62,  36,
          116, 106, 83,  73,  52,  42,  19,  9,   89,  79,  58,  48,  25,  15,  147, 137, 64,  38,  31,  5,
          153, 143, 122, 112, 21,  11,  159, 133, 128, 102, 95,  69,  149, 139, 118, 108, 85,  75,  54,  44,
          123, 97,  92,  66,  59,  33,  28,  2,   82,  72,  49,  39,  18,  8,   156, 130, 55,  45,  24,  14,
          146, 136, 113, 103, 30,  4,   152, 142, 119, 109, 88,  78,  158, 132, 125, 99,  94,  68,  61,  35,
          115, 105, 84,  74,  51,  41,  20,  10,  90,  80,  57,  47,  26,  16,  148, 138, 63,  37,  32,  6,
          154, 144, 121, 111, 22,  12,  160, 134, 127, 101, 96,  70,  150, 140, 117, 107, 86,  76,  53,  43};
}

// Blocks of 32 nozzles: even nozzles `even`, odd ones `oddInEven` in blocks
// 0, 2, 4 and `oddInOdd` in blocks 1, 3 (pixels at 600 dpi).
std::vector<uint16_t> DorminthOffsets(uint16_t even, uint16_t oddInEven, uint16_t oddInOdd) {
  std::vector<uint16_t> t(160);
  for (unsigned i = 0; i < 160; ++i) t[i] = i % 2 == 0 ? even : (i / 32) % 2 ? oddInOdd : oddInEven;
  return t;
}

// Family 4, black head (640 nozzles in two columns of 320): the map's four
// quarters of 10 rows of 16, and the columns that change places between
// quarters 0 and 1 and quarters 2 and 3 for each bit pair of the skew
// pattern code.
Map DorminthMono(uint8_t code) {
  static const int kColumn[16] = {448, 128, 408, 88, 368, 48, 328, 8, 608, 288, 568, 248, 528, 208, 488, 168};
  static const int kRow[10] = {0, 28, 16, 4, 32, 20, 8, -4, 24, 12};
  static const int kQuarter[4] = {0, -1, -6, -7};
  static const unsigned kPairColumns[4] = {4, 0, 12, 8};
  Map plain(640);
  for (unsigned q = 0; q < 4; ++q)
    for (unsigned r = 0; r < 10; ++r)
      for (unsigned j = 0; j < 16; ++j)
        plain[q * 160 + r * 16 + j] = static_cast<uint16_t>(kColumn[j] + (r == 7 && q >= 2 ? 36 : kRow[r]) + kQuarter[q]);
  Map m = plain;
  for (unsigned pair = 0; pair < 4; ++pair) {
    if (!((code >> (2 * pair)) & 3)) continue;
    for (unsigned r = 0; r < 10; ++r)
      for (unsigned c = kPairColumns[pair]; c < kPairColumns[pair] + 4; ++c)
        for (unsigned q = 0; q < 4; q += 2) {
          const unsigned a = q * 160 + r * 16 + c, b = a + 160;
          m[a] = plain[b];
          m[b] = plain[a];
        }
  }
  return m;
}

// The black head's offsets after a skew correction: the quarters of each
// column (nozzles 0-79, 80-159, 160-239, 240-319, again from 320) move by
// `correction` half pixels; the outer quarters by whole pixels and their
// odd half on the even nozzles, the inner ones on the even nozzles only.
std::vector<uint16_t> DorminthMonoOffsets(const uint8_t correction[4]) {
  // By column, then nozzle mod 4. (One table: GCC 12 with the sanitizers
  // miscompiles picking one of two arrays by a condition in this loop.)
  static const uint16_t kOffsets[2][4] = {{20, 19, 21, 20}, {1, 0, 2, 1}};
  std::vector<uint16_t> t(640);
  for (unsigned i = 0; i < 640; ++i) {
    const unsigned quarter = (i % 320) / 80;
    const unsigned g = correction[quarter];
    const bool outer = quarter == 0 || quarter == 3;
    unsigned v = kOffsets[i / 320][i % 4] + (outer ? g / 2 : 0);
    if (i % 2 == 0) v += outer ? g % 2 : g;
    t[i] = static_cast<uint16_t>(v);
  }
  return t;
}

// The black head's correction for the pattern code it reports: codes 15 and
// 240 have one row each; code 60 belongs to skew settings 0-2 and 14-16.
void DorminthSkewCorrection(uint8_t code, uint32_t setting, uint8_t correction[4]) {
  static const uint8_t kLow[4] = {2, 1, 1, 0}, kHigh[4] = {0, 1, 1, 2}, k15[4] = {1, 1, 0, 0}, k240[4] = {0, 0, 1, 1};
  const uint8_t* row = code == 15 ? k15 : code == 240 ? k240 : code == 60 ? (setting <= 2 ? kLow : kHigh) : nullptr;
  for (int q = 0; q < 4; ++q) correction[q] = row ? row[q] : 0;
}

// Family 5: 40-byte fire groups; entry 8b + j of the colour map.
Map BrackwenMap() {
  Map m;
  for (unsigned b = 0; b < 40; ++b)
    for (unsigned j = 0; j < 8; ++j)
      m.push_back(static_cast<uint16_t>((b % 2 ? 301 : 141) + (3 * (b / 2)) % 20 - 20 * j));
  return m;
}

// Family 6: 80-byte fire groups in 40 pairs of runs.
Map PellionMap(bool mono) {
  static const unsigned kBase[4] = {1, 3, 4, 2};
  Map m;
  for (unsigned k = 0; k < 40; ++k) {
    const unsigned t = kBase[k / 10] + (12 * (k % 10)) % 40;
    for (unsigned i = 0; i < 8; ++i) m.push_back(static_cast<uint16_t>(mono ? t + 40 * i : t + 280 - 40 * i));
    for (unsigned i = 0; i < 8; ++i) m.push_back(static_cast<uint16_t>(mono ? t + 600 - 40 * i : t + 320 + 40 * i));
  }
  return m;
}

std::vector<uint16_t> Halves(unsigned nozzles, uint16_t first, uint16_t second) {
  std::vector<uint16_t> t(nozzles);
  for (unsigned i = 0; i < nozzles; ++i) t[i] = i < nozzles / 2 ? first : second;
  return t;
}

// ---- One head as the swaths of a stream see it.

struct Head {
  HeadKind kind;
  uint32_t family;
  unsigned nozzles;        // per colour, the raster lines of the head
  bool interleaved;        // two columns of half the nozzles each, line by line
  uint32_t verticalRes;    // of one nozzle column's rows (the engine's nozzle pitch)
  uint32_t offsetRes;      // of the horizontal offsets
  unsigned multiplier;     // pixels a fire group steps
  int rowAdjust[3];        // rows added per colour
  Ink inks[3];             // by plane
  unsigned colorOfPlane[3];

  // Family 6: nozzles that fire late land a 1,200-dpi pixel further
  // right, and some take their data a column earlier; the engine moves
  // their data by as much (odd nozzles of the cyan column and of yellow's
  // second half, even ones of magenta and yellow's first half fire late;
  // the even ones of the others and the odd ones of the black head's
  // second column take the column before).
  int64_t LateFiring(unsigned color, unsigned nozzle, int pitch) const {
    if (family != 6) return 0;
    const bool odd = nozzle % 2 == 1;
    if (kind == HeadKind::kBlack) return color == 1 && odd ? pitch : 0;
    const bool likeCyan = color == 0 || (color == 2 && nozzle >= nozzles / 2);
    if (likeCyan) return odd ? pitch : kPositionsPerInch / 1200;
    return odd ? kPositionsPerInch / 1200 : 0;
  }

  unsigned RasterLine(unsigned nozzle) const {
    if (interleaved) return nozzle < nozzles / 2 ? 2 * nozzle : 2 * nozzle - (nozzles - 1);
    return nozzle % nozzles;
  }
};

Head MakeHead(uint32_t family, HeadKind kind) {
  Head h{};
  h.kind = kind;
  h.family = family;
  h.multiplier = 1;
  h.colorOfPlane[0] = 0, h.colorOfPlane[1] = 1, h.colorOfPlane[2] = 2;
  if (kind == HeadKind::kColour) {
    h.inks[0] = Ink::kCyan, h.inks[1] = Ink::kMagenta, h.inks[2] = Ink::kYellow;
  } else if (kind == HeadKind::kPhoto) {
    // Banks light cyan, light magenta, black; sent cyan, yellow, magenta bank.
    h.inks[0] = Ink::kLightCyan, h.inks[1] = Ink::kBlack, h.inks[2] = Ink::kLightMagenta;
    h.colorOfPlane[1] = 2, h.colorOfPlane[2] = 1;
  } else {
    h.inks[0] = h.inks[1] = h.inks[2] = Ink::kBlack;
  }
  switch (family) {
    case 4:
      h.nozzles = kind == HeadKind::kBlack ? 320 : 160;
      h.verticalRes = h.offsetRes = 600;
      h.multiplier = kind == HeadKind::kBlack ? 2 : 1;
      break;
    case 5:
      // The black head's two nozzle columns (its two colours) print the
      // lines between each other's: its first a line higher.
      h.nozzles = kind == HeadKind::kBlack ? 320 : 312;
      h.verticalRes = 600;
      h.offsetRes = 1200;
      if (kind == HeadKind::kBlack) h.rowAdjust[0] = -1;
      break;
    default:
      h.nozzles = 640;
      h.interleaved = true;
      h.verticalRes = h.offsetRes = 1200;
      break;
  }
  return h;
}

// The map and the offsets of a swath's head: what varies with the
// direction, the page's coding and the black head's skew.
struct HeadTables {
  const Map* map = nullptr;
  const std::vector<uint16_t>* offsets[3] = {nullptr, nullptr, nullptr};
};

class Tables {
 public:
  HeadTables For(const Head& h, uint8_t direction, bool unitCoded, uint8_t skewCode, uint32_t skewSetting) {
    HeadTables t;
    switch (h.family) {
      case 4:
        if (h.kind == HeadKind::kBlack) {
          uint8_t correction[4];
          DorminthSkewCorrection(skewCode, skewSetting, correction);
          const uint32_t key = uint32_t{skewCode} << 1 | (skewCode == 60 && skewSetting <= 2 ? 1 : 0);
          auto map = m_monoMaps.find(skewCode);
          if (map == m_monoMaps.end()) map = m_monoMaps.emplace(skewCode, DorminthMono(skewCode)).first;
          auto offsets = m_monoOffsets.find(key);
          if (offsets == m_monoOffsets.end()) offsets = m_monoOffsets.emplace(key, DorminthMonoOffsets(correction)).first;
          t.map = &map->second;
          for (auto& o : t.offsets) o = &offsets->second;
        } else {
          t.map = !unitCoded ? &m_dorminthBoth : direction == 1 ? &m_dorminthLtoR : &m_dorminthRtoL;
          const bool photo = h.kind == HeadKind::kPhoto;
          t.offsets[0] = &m_patternA;
          t.offsets[1] = photo ? &m_patternB : &m_patternA;
          t.offsets[2] = photo ? &m_patternA : &m_patternB;
        }
        break;
      case 5:
        t.map = &m_brackwen;
        for (auto& o : t.offsets) o = &m_brackwenColour;
        if (h.kind == HeadKind::kBlack) t.offsets[0] = &m_brackwenMono;
        break;
      default:
        t.map = h.kind == HeadKind::kBlack ? &m_pellionMono : &m_pellionColour;
        if (h.kind == HeadKind::kBlack) {
          t.offsets[0] = &m_pellionSegmentOne;
          t.offsets[1] = t.offsets[2] = &m_pellionSegmentTwo;
        } else {
          t.offsets[0] = t.offsets[1] = &m_pellionCyan;
          t.offsets[2] = &m_pellionYellow;
        }
        break;
    }
    return t;
  }

 private:
  Map m_dorminthLtoR = DorminthLeftToRight(), m_dorminthRtoL = DorminthRightToLeft(),
      m_dorminthBoth = DorminthBothWays();
  std::vector<uint16_t> m_patternA = DorminthOffsets(2, 0, 1), m_patternB = DorminthOffsets(0, 1, 2);
  std::map<uint8_t, Map> m_monoMaps;
  std::map<uint32_t, std::vector<uint16_t>> m_monoOffsets;
  Map m_brackwen = BrackwenMap();
  std::vector<uint16_t> m_brackwenColour = std::vector<uint16_t>(320, 0), m_brackwenMono = std::vector<uint16_t>(320, 27);
  Map m_pellionColour = PellionMap(false), m_pellionMono = PellionMap(true);
  std::vector<uint16_t> m_pellionCyan = Halves(640, 18, 0), m_pellionYellow = Halves(640, 17, 0),
                        m_pellionSegmentOne = Halves(640, 85, 67), m_pellionSegmentTwo = Halves(640, 18, 0);
};

// A head offset table entry at the slot's resolution.
int ShiftAt(uint16_t s, uint32_t native, uint32_t resolution) {
  if (!native || !resolution) return s;
  if (resolution >= native) return static_cast<int>(resolution / native * s);
  if (native == 600 && resolution == 300) return s == 1 ? 1 : s >> 1;
  return static_cast<int>(s / (native / resolution));
}

bool HeadOf(uint8_t letter, uint32_t* family, HeadKind* kind) {
  for (const FamilyLetters& f : kLetters) {
    if (letter != static_cast<uint8_t>(f.black) && letter != static_cast<uint8_t>(f.photo) &&
        letter != static_cast<uint8_t>(f.colour))
      continue;
    *family = f.family;
    *kind = letter == static_cast<uint8_t>(f.black) ? HeadKind::kBlack
            : letter == static_cast<uint8_t>(f.photo) ? HeadKind::kPhoto
                                                      : HeadKind::kColour;
    return true;
  }
  return false;
}

// The job information a swath prints with. Family 6 sends none: its
// slot-1 resolution is the one the paper information names (its heads'
// 1,200 dpi when it names none), the page is printed from a left start of
// 0 at the alignment values the engines print with when the printer gives
// none (horizontal 224, the default 112 off; vertical the largest), with
// the family's default black-head offset and colour-column offsets.
JobInformation JobOf(const Document& doc, const Swath& s) {
  if (s.job >= 0) return doc.jobs[static_cast<size_t>(s.job)];
  static const uint32_t kResolutionOfCode[4] = {300, 600, 1200, 4800};
  const PaperInformation* paper = s.paper >= 0 ? &doc.papers[static_cast<size_t>(s.paper)] : nullptr;
  JobInformation j;
  j.horizontalRes[0] = j.horizontalRes[1] = paper && paper->resolutionCode < 4 ? kResolutionOfCode[paper->resolutionCode] : 1200;
  j.verticalRes = 1200;
  j.nonDraftBidi[0] = j.nonDraftBidi[1] = j.draftBidi[0] = j.draftBidi[1] = kBidiLimit;
  const uint32_t headToHead = 552 + 112;
  j.slot1Offset[1] = headToHead;
  j.slot1Offset[0] = headToHead + kBidiLimit / 2;
  j.verticalAlignment = kLargestVerticalAlignment;
  j.nozzleOffset[0] = 67, j.nozzleOffset[1] = 33;
  return j;
}

// The page's pixels to the inch: slot 1's dots over the ratio of the
// printable width in dots to the paper width (taken as the page's width).
uint32_t PageResolution(const JobInformation& job, const PaperInformation* paper, uint32_t divisor) {
  const uint32_t dots = job.printableWidthDots, res = job.horizontalRes[0];
  if (!dots) return 600;  // no job information: the engines' base resolution
  uint32_t width = paper && divisor ? paper->width / divisor : 0;
  if (paper && paper->qualityCode == 0 && paper->mediaCode == 2) width /= 2;
  if (!dots || !width || !res) return res ? res : 600;
  const uint32_t ratio = std::max<uint32_t>(1, (dots + width - 1) / width);
  return std::max<uint32_t>(1, res / ratio);
}

// Positions from one swath column to the next: the firing pitch of the
// head in the family's modes (600 dpi; the family-5 colour heads and the
// family-6 black head 1,200 dpi), twice that in draft.
int ColumnPitch(uint32_t family, HeadKind kind, uint32_t divisor) {
  const bool fine = (family == 5 && kind != HeadKind::kBlack) || (family == 6 && kind == HeadKind::kBlack);
  return static_cast<int>((fine ? 4 : 8) * divisor);
}

// What the left positions take off for the swath's margin, by the printer
// language's rule.
int MarginPositions(uint32_t family, HeadKind kind, uint32_t divisor) {
  if (family == 5 && kind != HeadKind::kBlack) return divisor == 2 ? 512 : 128;
  return static_cast<int>(divisor * 256);
}

// Floor division: positions left of the page stay left of it.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int Wrapped16(uint32_t value) {
  const int v = static_cast<int>(value & 0xFFFF);
  return v >= 0xC000 ? v - 0x10000 : v;
}

}  // namespace

std::vector<SwathSheet> SwathSheets(const Document& doc) {
  std::vector<SwathSheet> sheets;
  for (size_t i = 0; i < doc.swaths.size(); ++i) {
    const Swath& s = doc.swaths[i];
    if (sheets.empty() || doc.swaths[sheets.back().firstSwath].sheet != s.sheet) {
      SwathSheet sheet;
      sheet.firstSwath = i;
      const JobInformation job = JobOf(doc, s);
      const PaperInformation* paper = s.paper >= 0 ? &doc.papers[static_cast<size_t>(s.paper)] : nullptr;
      const uint32_t divisor = s.qualityCode == 1 && s.mediaCode != 2 ? 2 : 1;
      sheet.resolution = PageResolution(job, paper, divisor);
      if (s.job >= 0 && job.horizontalRes[0]) {
        sheet.width = uint64_t{job.printableWidthDots} * sheet.resolution / job.horizontalRes[0];
        sheet.height = job.printableHeight;
      } else if (paper) {
        sheet.width = paper->width / divisor;
      }
      sheets.push_back(sheet);
    }
    ++sheets.back().swathCount;
  }
  return sheets;
}

bool PlaceSheetDots(const Document& doc, const SwathSheet& sheet, const DotSink& dot, std::string* why) {
  Tables tables;
  bool placed = true;
  auto Skip = [&](const char* reason) {
    if (placed && why) *why = reason;
    placed = false;
  };
  // A job's vertical alignment moves one head's rows when both print.
  bool slots[2] = {false, false};
  for (const Swath& s : doc.swaths) {
    uint32_t family;
    HeadKind kind;
    if (HeadOf(s.headLetter, &family, &kind)) slots[kind == HeadKind::kColour ? 0 : 1] = true;
  }
  int64_t movedUnits = -1, movedRows = 0;  // the paper moved so far on the sheet
  for (size_t i = sheet.firstSwath; i < sheet.firstSwath + sheet.swathCount && i < doc.swaths.size(); ++i) {
    const Swath& s = doc.swaths[i];
    uint32_t family = 0;
    HeadKind kind;
    if (!HeadOf(s.headLetter, &family, &kind)) {
      Skip("a swath of an unknown head");
      continue;
    }
    const Head head = MakeHead(family, kind);
    const JobInformation job = JobOf(doc, s);
    if (movedUnits < 0) movedUnits = job.topStart;  // the sheet's load moves it too
    const unsigned slot = kind == HeadKind::kColour ? 0 : 1;
    const uint32_t hres = job.horizontalRes[slot], vres = job.verticalRes;
    if (!hres || hres > kPositionsPerInch || kPositionsPerInch % hres || !vres || kUnitsPerInch % vres ||
        vres % head.verticalRes) {
      Skip("a swath whose resolutions the job information does not give");
      continue;
    }
    const int step = static_cast<int>(kPositionsPerInch / hres);
    const uint32_t divisor = s.qualityCode == 1 && s.mediaCode != 2 ? 2 : 1;
    const uint32_t effective = family == 5 && divisor == 2 ? 4 : divisor;

    // Columns: the slot's offset for the direction; right to left, slot 2
    // moves by its bidirectional alignment (slot 1's offset is sent moved).
    int slotOffset = static_cast<int>(slot == 0 ? job.slot1Offset[s.direction == 1 ? 1 : 0] : job.slot2Offset);
    if (slot == 1 && s.direction != 1) {
      const int a = static_cast<int>(divisor == 2 ? job.draftBidi[1] : job.nonDraftBidi[1]);
      slotOffset += a - kBidiLimit / 2;
    }
    // The left position is the slot's offset less the margin, plus the
    // swath's offset of less than a column and its first column (of the
    // buffer, whose margin is 32 columns) in steps of the slot's
    // resolution; the columns follow one another at the head's pitch (the
    // slot's resolution in the job information may be finer, when a mode
    // fires every second or fourth pixel of its lines in a pass).
    const int pitch = ColumnPitch(family, kind, divisor);
    const int raw = Wrapped16(s.left - static_cast<uint32_t>(slotOffset) +
                              static_cast<uint32_t>(MarginPositions(family, kind, divisor)));
    const int64_t firstColumn = FloorDiv(raw, 8 * step) * 8;
    const int64_t left = raw - firstColumn * step + (firstColumn - 32) * pitch;

    // Rows: the paper moved before the swath (the top start off), each
    // swath's move to the nearest row (a move may carry an underfeed or
    // draft correction of less than half a row), the head's last line at
    // the bottom, the vertical alignment.
    const int64_t unitsPerRow = kUnitsPerInch / vres;
    const int64_t moved = static_cast<int64_t>(s.paperUnits) - movedUnits;
    movedUnits = static_cast<int64_t>(s.paperUnits);
    movedRows += FloorDiv(moved + unitsPerRow / 2, unitsPerRow);
    const int64_t paperRow = movedRows - 1;
    const int rowsPerNozzle = static_cast<int>(vres / head.verticalRes);
    int64_t alignment = 0;
    if (slots[0] && slots[1]) {
      const int v = std::min(static_cast<int>(job.verticalAlignment), kLargestVerticalAlignment);
      // The alignment counts nozzle rows.
      if (v > kNominalVerticalAlignment && slot == 1) alignment = -(v - kNominalVerticalAlignment) * rowsPerNozzle;
      if (v < kNominalVerticalAlignment && slot == 0) alignment = -(kNominalVerticalAlignment - v) * rowsPerNozzle;
    }

    bool unitCoded = false;
    for (const Segment& g : s.segments) unitCoded = unitCoded || g.compression == 2;
    const HeadTables t = tables.For(head, s.direction, unitCoded, s.skewPattern, job.skewValue);
    for (const Segment& g : s.segments) {
      const unsigned plane = s.threeColor ? g.color - 1u : g.color;
      if (plane > 2 || !g.bytesPerFireGroup) continue;
      const unsigned color = head.colorOfPlane[plane];
      const size_t bits = size_t{g.bytesPerFireGroup} * 8;
      if (bits > t.map->size()) {
        Skip("fire groups wider than the swath's head");
        continue;
      }
      const int start = s.threeColor ? s.colorStart[plane] - static_cast<int>(job.nozzleOffset[plane] / effective) : 0;
      const std::vector<uint16_t>& offsets = *t.offsets[color];
      const size_t groups = g.plane.size() / g.bytesPerFireGroup;
      for (size_t i = 0; i < groups; ++i) {
        const uint8_t* column = g.plane.data() + i * g.bytesPerFireGroup;
        for (size_t b = 0; b < bits; ++b) {
          if (!(column[b / 8] & (0x80 >> (b % 8)))) continue;
          const unsigned nozzle = (*t.map)[b] - 1u;
          const int shift = nozzle < offsets.size() ? ShiftAt(offsets[nozzle], head.offsetRes, hres) : 0;
          const int64_t position = left + head.LateFiring(color, nozzle, pitch) +
                                   (static_cast<int64_t>(start + static_cast<int64_t>(i)) * head.multiplier - shift) * pitch;
          const int64_t row = paperRow + alignment + head.rowAdjust[color] +
                              (static_cast<int64_t>(head.RasterLine(nozzle)) - (head.nozzles - 1)) * rowsPerNozzle;
          dot(FloorDiv(position * sheet.resolution, kPositionsPerInch),
              FloorDiv(row * static_cast<int64_t>(sheet.resolution), static_cast<int64_t>(vres)), head.inks[plane]);
        }
      }
    }
  }
  return placed;
}

}  // namespace prn
