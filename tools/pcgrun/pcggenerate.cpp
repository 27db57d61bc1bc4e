/*
 * Makes up the swaths and raster lines of a page from INI keys, filling them with pseudo-random
 * dots that come out the same for the same keys. GenerateSwaths merges the shared and own
 * sections, has MakeSwath build a record with its buffer for each repetition, and links neighbours
 * once the whole page exists. GenerateLines expands a list of line numbers and fills the lines
 * from a single random sequence. Sizes are checked against the page limits before large buffers
 * are allocated, and a failure returns false with its reason in the caller's problem string.
 */
#include "pcggenerate.h"

#include "pcgini.h"

#include <algorithm>
#include <cstdlib>

namespace pcgrun {

namespace {

// A small deterministic generator: the same document makes the same bytes.
class Random {
 public:
  // Zero would stay zero through the shifts and exclusive-ors of Next, so it is replaced by a
  // fixed nonzero state.
  explicit Random(uint32_t seed) : m_state(seed ? seed : 0x9E3779B9u) {}
  uint32_t Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
  }
  // A byte with dots in `percent` of the calls, else 0.
  unsigned char Ink(uint32_t percent) {
    // 0 percent never gives dots and 100 always does. An inked byte takes a second draw and a
    // blank one does not, so changing the percentage also shifts the values that follow.
    if (Next() % 100 >= percent) return 0;
    // The range is 1 to 255, so a byte chosen to have ink has at least one bit set.
    return static_cast<unsigned char>(Next() % 255 + 1);
  }

 private:
  uint32_t m_state;
};

// Reads the key as 32 bits and then narrows it to T without a range check: 300 for a uint8_t field
// becomes 44.
template <typename T>
T Value(ZYTA::PROPERTIES& keys, const char* key, T fallback) {
  uint32_t v = fallback;
  keys.GetProperty(key, &v, static_cast<uint32_t>(fallback), kStandard);
  return static_cast<T>(v);
}

bool Fail(std::string* problem, const std::string& why) {
  *problem = why;
  return false;
}

uint32_t Dots(const unsigned char* bytes, size_t n) {
  uint32_t dots = 0;
  for (size_t i = 0; i < n; ++i) dots += static_cast<uint32_t>(__builtin_popcount(bytes[i]));
  return dots;
}

// One swath from its keys: the record and a buffer whose planes carry dots
// where the record says they print.
bool MakeSwath(ZYTA::PROPERTIES& keys, uint32_t seed, GeneratedSwath* out, std::string* problem) {
  PrinterCommand::tagPrinterCmdSwathInfo& s = out->info;
  PrinterCommand::InitSwathInfo(&s);
  s.m_ePrintHead = Value<uint32_t>(keys, "Head", CT_CMY);
  // Whatever nonzero number the key holds, the slot becomes 1.
  s.m_eSlotType = static_cast<tagDIZCartridgeLocationType>(Value<uint32_t>(keys, "Slot", CL_SLOT1) ? 1 : 0);
  s.m_ePrintDirection = Value<uint32_t>(keys, "Direction", PD_LTOR);
  s.m_eCompression = Value<uint32_t>(keys, "Compression", 3);
  s.m_bBytesPerFireGroup = Value<uint8_t>(keys, "BytesPerFireGroup", 40);
  s.m_b2FiregroupCount = Value<uint16_t>(keys, "Count", 0);
  s.m_b2CyanFiregroupCount = Value<uint16_t>(keys, "Cyan", 0);
  s.m_b2MagentaFiregroupCount = Value<uint16_t>(keys, "Magenta", 0);
  s.m_b2YellowFiregroupCount = Value<uint16_t>(keys, "Yellow", 0);
  s.m_b2CyanStartPos = Value<uint16_t>(keys, "CyanStart", 0);
  s.m_b2MagentaStartPos = Value<uint16_t>(keys, "MagentaStart", 0);
  s.m_b2YellowStartPos = Value<uint16_t>(keys, "YellowStart", 0);
  s.m_b2LeftPrintPos = Value<uint16_t>(keys, "Left", 0);
  s.m_b2RightPrintPos = Value<uint16_t>(keys, "Right", s.m_b2LeftPrintPos);
  s.m_b4VertMoveBeforePrint = Value<uint32_t>(keys, "VertMove", 0);
  s.m_fInJumpZone = Value<uint32_t>(keys, "JumpZone", 0);
  s.m_b2PrintSpeed = Value<uint16_t>(keys, "Speed", 10);
  s.m_bNumPasses = Value<uint8_t>(keys, "Passes", 1);
  s.m_bSkewPattern = Value<uint8_t>(keys, "Skew", 0);
  s.m_bOverflow = Value<uint8_t>(keys, "Overflow", 0);
  s.m_fEmptySwath = 0;
  const bool threePlanes = s.m_ePrintHead == CT_CMY || s.m_ePrintHead == CT_CMY_PIGMENTED || s.m_ePrintHead == CT_Kcm;
  // Planes in buffer order cyan, magenta, yellow (one plane for the others).
  const uint16_t counts[3] = {threePlanes ? s.m_b2CyanFiregroupCount : s.m_b2FiregroupCount,
                              s.m_b2MagentaFiregroupCount, s.m_b2YellowFiregroupCount};
  const uint16_t starts[3] = {threePlanes ? s.m_b2CyanStartPos : uint16_t{0}, s.m_b2MagentaStartPos,
                              s.m_b2YellowStartPos};
  const int planes = threePlanes ? 3 : 1;
  uint32_t groups = 0;
  // The furthest fire group that a plane reaches, its start included. The sum is made in 32 bits
  // so that two 16-bit values cannot wrap.
  for (int k = 0; k < planes; ++k) groups = std::max<uint32_t>(groups, uint32_t{starts[k]} + counts[k]);
  // Room for a colour widened to 60 fire groups as well.
  s.m_b2SwathNozzelByteSize = Value<uint16_t>(keys, "NozzleBytes", static_cast<uint16_t>((groups + 60 + 7) / 8));
  const uint64_t b = s.m_bBytesPerFireGroup;
  // A nozzle byte stands for 8 fire groups of b bytes. With Count=100 the default is (100 + 60 +
  // 7) / 8 = 20 nozzle bytes, and at 40 bytes per group and no overflow the stride is 40 * 8 * 20
  // = 6400 bytes.
  out->planeStride = b * 8 * (uint64_t{s.m_b2SwathNozzelByteSize} + 2 * uint64_t{s.m_bOverflow});
  // A head with a single printed plane still gets room for two; the second stays zero. The stride
  // of 6400 above gives 12800 bytes here, or 19200 with three planes.
  const uint64_t size = out->planeStride * (threePlanes ? 3 : 2);
  if (size > kMaxPageBytes) return Fail(problem, "a swath larger than pcgrun makes");
  out->buffer.assign(static_cast<size_t>(size), 0);
  // A Seed key overrides the seed passed in, so the repetitions of such a section carry identical
  // dots.
  Random random(Value<uint32_t>(keys, "Seed", seed));
  const uint32_t ink = std::min<uint32_t>(Value<uint32_t>(keys, "Ink", 50), 100);
  for (int k = 0; k < planes; ++k) {
    const uint64_t from = out->PlaneOffset(k, starts[k]);
    // NozzleBytes from the file can make the buffer shorter than the counts ask for, so the end is
    // cut at its size. If even the start lies beyond it, nothing is written and the dot count
    // below is 0.
    const uint64_t to = std::min<uint64_t>(from + uint64_t{counts[k]} * b, size);
    for (uint64_t i = from; i < to; ++i) out->buffer[i] = random.Ink(ink);
    // Each plane's dots as its bank's first count: pairs 0-1, 2-3, 4-5 of
    // a colour head, 0-3, 1-4, 2-5 of a photo head, one count a plane else.
    const int at = !threePlanes ? k : s.m_ePrintHead == CT_Kcm ? k : 2 * k;
    // Counted from the finished buffer, so the figure matches the bytes drawn. On a CT_CMY head
    // magenta (k = 1) goes to entry 2 and yellow (k = 2) to entry 4.
    s.m_ab4DotCount[at] = from < to ? Dots(out->buffer.data() + from, static_cast<size_t>(to - from)) : 0;
  }
  s.m_b4SwathByteSize = static_cast<uint32_t>(size);
  return true;
}

// The core fills each swath's next-swath fields from the swath after it.
void LinkNext(PrinterCommand::tagPrinterCmdSwathInfo& s, const PrinterCommand::tagPrinterCmdSwathInfo& n) {
  s.m_b2NextLeftPrintPos = n.m_b2LeftPrintPos;
  s.m_b2NextRightPrintPos = n.m_b2RightPrintPos;
  s.m_b4NextVertMoveBeforePrint = n.m_b4VertMoveBeforePrint;
  s.m_eNextPrintDirection = n.m_ePrintDirection;
  s.m_eNextPrintHead = n.m_ePrintHead;
  s.m_eNextSlotType = n.m_eSlotType;
  s.m_b2NextFiregroupCount = n.m_b2FiregroupCount;
  s.m_b2NextCyanFiregroupCount = n.m_b2CyanFiregroupCount;
  s.m_b2NextMagentaFiregroupCount = n.m_b2MagentaFiregroupCount;
  s.m_b2NextYellowFiregroupCount = n.m_b2YellowFiregroupCount;
  s.m_b2NextCyanStartPos = n.m_b2CyanStartPos;
  s.m_b2NextMagentaStartPos = n.m_b2MagentaStartPos;
  s.m_b2NextYellowStartPos = n.m_b2YellowStartPos;
  s.m_b2NextPrintSpeed = n.m_b2PrintSpeed;
}

// "0-15,40" into line numbers; false for anything else or too many.
bool ParseLines(const char* text, std::vector<uint32_t>* lines) {
  const char* p = text;
  while (*p) {
    char* end = nullptr;
    const unsigned long first = std::strtoul(p, &end, 10);
    // No digits were read, as in "a" or ",5". A trailing comma passes, since the loop ends before
    // another number is looked for, and an empty text gives an empty list.
    if (end == p) return false;
    unsigned long last = first;
    p = end;
    if (*p == '-') {
      last = std::strtoul(p + 1, &end, 10);
      // Rejects an open range such as "3-" and a reversed one such as "9-3", whose difference
      // would wrap in the next test.
      if (end == p + 1 || last < first) return false;
      p = end;
    }
    // A range holds last - first + 1 lines, hence >= against the room left. The list never exceeds
    // the limit, so that subtraction cannot wrap. "0-15,40" adds 16 lines and then 1.
    if (last > 0xFFFFFFFFul || last - first >= kMaxLinesPerPage - lines->size()) return false;
    for (unsigned long y = first; y <= last; ++y) lines->push_back(static_cast<uint32_t>(y));
    if (*p == ',') ++p;
    else if (*p) return false;
  }
  return true;
}

}  // namespace

bool GenerateSwaths(const std::string& iniPath, uint32_t page, std::vector<GeneratedSwath>* swaths,
                    std::string* problem) {
  swaths->clear();
  uint64_t bytes = 0;
  // Sections are numbered from 1 and the first gap ends the page: without Swath2, Swath3 is not
  // read.
  for (uint32_t k = 1; swaths->size() < kMaxSwathsPerPage; ++k) {
    const std::string own = "Page" + std::to_string(page) + ".Swath" + std::to_string(k);
    // The page's own section is probed by itself because the merged copy below can also find keys
    // in the shared [Swath], which would hide that the numbering has ended.
    ZYTA::PROPERTIES probe;
    if (!CopySection(iniPath, own, probe)) break;
    ZYTA::PROPERTIES keys;
    CopySections(iniPath, "Swath", own, keys);
    const uint32_t repeat = Value<uint32_t>(keys, "Repeat", 1);
    for (uint32_t r = 0; r < repeat; ++r) {
      // The outer loop tests the limit between sections; this one catches a Repeat that would pass
      // it. Repeat=0 adds nothing and goes on to the next section.
      if (swaths->size() >= kMaxSwathsPerPage) return Fail(problem, "more swaths on a page than pcgrun makes");
      GeneratedSwath swath;
      // The default seed depends on page and position, so repetitions differ: page 1 starts at
      // 1000004, its second swath uses 1000005, and page 2 starts at 2000007.
      if (!MakeSwath(keys, page * 1000003u + static_cast<uint32_t>(swaths->size()) + 1, &swath, problem)) return false;
      bytes += swath.buffer.size();
      if (bytes > kMaxPageBytes) return Fail(problem, "more swath bytes on a page than pcgrun makes");
      swaths->push_back(std::move(swath));
    }
  }
  // Linking waits until the list is complete, because a successor may come from another section.
  // The last swath, or a lone one, is linked to itself; links do not cross pages.
  for (size_t i = 0; i < swaths->size(); ++i)
    LinkNext((*swaths)[i].info, (*swaths)[i + 1 < swaths->size() ? i + 1 : i].info);
  return true;
}

bool GenerateLines(const std::string& iniPath, uint32_t page, std::vector<GeneratedLine>* lines,
                   std::string* problem) {
  lines->clear();
  ZYTA::PROPERTIES keys;
  CopySections(iniPath, "Rasters", "Page" + std::to_string(page) + ".Rasters", keys);
  const char* list = keys.GetValue("Lines", kStandard);
  // A page without a Lines key has no raster lines, which is not an error.
  if (!list) return true;
  std::vector<uint32_t> numbers;
  if (!ParseLines(list, &numbers)) return Fail(problem, std::string("Lines=") + list + " is not a list of lines");
  const uint32_t bytes = Value<uint32_t>(keys, "Bytes", 0);
  // Multiplied in 64 bits and tested before the line buffers are allocated.
  if (uint64_t{bytes} * numbers.size() > kMaxPageBytes) return Fail(problem, "more line bytes on a page than pcgrun makes");
  // One bit per pixel unless the file says otherwise: 600 bytes give 4800 pixels.
  const uint32_t pixels = Value<uint32_t>(keys, "Pixels", bytes * 8);
  const uint32_t ink = std::min<uint32_t>(Value<uint32_t>(keys, "Ink", 5), 100);
  char pattern[16];
  keys.GetProperty("Pattern", pattern, sizeof pattern, "random", kStandard);
  const std::string form = pattern;
  Random random(Value<uint32_t>(keys, "Seed", page));
  std::vector<unsigned char> repeated(bytes);
  // These bytes are drawn whatever the pattern is, so the random form starts further along the
  // sequence. Drawing them just for "repeat" would change the output of existing documents.
  for (unsigned char& b : repeated) b = random.Ink(ink);
  for (uint32_t y : numbers) {
    GeneratedLine line;
    line.y = y;
    line.pixels = pixels;
    // "repeat" copies the same bytes to each line and "blank" leaves zeros; any other word acts as
    // "random". There the sequence runs on from line to line, so a line's bytes depend on its
    // place in the list, not on its number.
    if (form == "repeat") {
      line.bytes = repeated;
    } else {
      line.bytes.assign(bytes, 0);
      if (form != "blank")
        for (unsigned char& b : line.bytes) b = random.Ink(ink);
    }
    lines->push_back(std::move(line));
  }
  return true;
}

}  // namespace pcgrun
