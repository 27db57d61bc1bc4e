/*
 * Decodes a printer's command stream into a Document, checking each command against what earlier
 * ones announced. Decode hands the bytes to a StreamReader, whose Run takes one command at a time:
 * Next finds it in the table of kinds and cuts it to length, Expected compares it with what is
 * still owed, and Dispatch passes it to its handler. Handlers share the promises (segments, end of
 * print, dot counts), the current sheet and the seeds of the open raster page, so the order of
 * commands matters. Reading stops at the first command that does not fit, with a reason and the
 * offset where that command starts.
 */
#include "prnstream.h"

#include "prncodes.h"

#include <cvn/bytereader.h>
#include <pcgstub/commandnames.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace prn {

namespace {

// How a command's length is known: fixed (some with a count byte after the
// command bytes), or a 32-bit length of header and data.
enum class Form { kFixed, kLong };

// One row of the command table. For a long command `bytes` is also the least length accepted,
// because the length field counts the header along with the data.
struct Kind {
  uint8_t commandClass, group, command;
  Form form;
  uint32_t bytes;      // the fixed length, or the header's length
  int countByte;       // the count byte 4 carries, -1 without one
  bool exactLength;    // a long command that carries no data
  uint32_t otherBytes = 0;  // a second exact length, 0 without one
};

// Matched on the three bytes after 1B. A command that is not listed ends the decoding, since
// without its length the start of the next one cannot be found.
const Kind kKinds[] = {
    {'*', 0x05, 0x06, Form::kFixed, 7, 2, false},   {'*', 0x05, 0x07, Form::kFixed, 9, -1, false},
    {'*', 0x07, 0x01, Form::kFixed, 28, 23, false}, {'*', 0x07, 0x03, Form::kFixed, 8, -1, false},
    {'*', 0x07, 'c', Form::kFixed, 4, -1, false},   {'*', 0x07, 'e', Form::kFixed, 4, -1, false},
    {'*', 0x07, 'f', Form::kFixed, 8, -1, false},   {'*', 0x07, 'g', Form::kFixed, 8, -1, false},
    {'*', 0x07, 'h', Form::kFixed, 8, -1, false},   {'*', 'T', 0x00, Form::kLong, 90, -1, true},
    {'*', 'T', 0x01, Form::kLong, 16, -1, false},   {'*', 'T', 0x02, Form::kFixed, 8, -1, false},
    {'*', 0x81, 0x00, Form::kFixed, 86, -1, false}, {'*', 0x82, 0x00, Form::kFixed, 8, -1, false},
    {'#', 0x01, 0x00, Form::kLong, 160, -1, true, 165},  {'#', 0x01, 0x01, Form::kLong, 23, -1, false},
    {'#', 0x01, 0x02, Form::kFixed, 5, -1, false},  {'#', 0x01, 0x05, Form::kLong, 24, -1, false},
    {'#', 0x01, 0x03, Form::kLong, 10, -1, false},
};

// The start-page items in the order they stand.
const uint8_t kSlot2InputItem = 44;
// Position and item number part ways after 26: index 20 holds item 21, but index 28 holds item 36.
// RasterStart uses both, so a change of order here also changes which values it reads.
const uint8_t kStartPageItems[30] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                     16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 30, 34, 36, 38};

// Head letters of the three print heads (black, photo, other) by family,
// and the letters that announce the pass's other slot.
// The raster file type of a page whose two slots differ in horizontal input
// resolution.
const uint32_t kMixedResolutionFileType = 47;
// Four families of three letters, so the index modulo 3 tells the head: 'R' is at index 7, and 7 %
// 3 = 1 is the photo head. Searches stop at 12 to leave out the string's closing zero.
const char kHeadLetters[] = "!\"#123QRSABC";
// Accepted only as the next head letter of a swath header, never as the letter of the swath
// itself.
const char kPairLetters[] = "%5E";

uint32_t BE16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
uint32_t BE32(const uint8_t* p) { return pcgstub::BigEndian32(p); }

uint32_t Dots(const uint8_t* row, size_t width) {
  uint32_t dots = 0;
  for (size_t i = 0; i < width; ++i) dots += static_cast<uint32_t>(__builtin_popcount(row[i]));
  return dots;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 511 characters is cut off, as vsnprintf never writes past the buffer and closes it
// with a zero.
std::string Format(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

// Holds the state of one pass over one stream. The document and the limits are kept by reference,
// so both must outlive the reader.
class StreamReader {
 public:
  StreamReader(const uint8_t* data, size_t size, Document* document, const Limits& limits)
      : m_r(data, size), m_doc(*document), m_limits(limits) {}

  // On failure the document keeps what was decoded up to that point, and `where` gets the start of
  // the failing command, not the byte at fault. Both out pointers may be null.
  bool Run(std::string* why, size_t* where) {
    while (m_r.remaining()) {
      m_start = m_r.pos();
      if (!Next()) {
        if (why) *why = m_why;
        if (where) *where = m_start;
        return false;
      }
    }
    m_start = m_r.pos();
    // A stream may stop only when nothing is owed: no segments, no end of print, no dot counts and
    // no further swath of the pass. An open raster page is tested apart to give its own reason.
    const bool ended = m_segmentsLeft == 0 && !m_expectEnd && m_pendingDots.empty() && !m_passContinues;
    if (!ended || OpenPage()) {
      if (why) *why = ended ? "the stream ends with a raster page open" : "the stream ends inside a swath or block";
      if (where) *where = m_start;
      return false;
    }
    return true;
  }

 private:
  bool Fail(const std::string& why) {
    m_why = why;
    return false;
  }

  // A page is open while its `end` is still 0xFF. RasterEnd stores 0 to 2 there, which closes it.
  // The pointer goes into the vector of pages, so it holds only until another page is added.
  RasterPage* OpenPage() {
    return !m_doc.rasterPages.empty() && m_doc.rasterPages.back().end == 0xFF ? &m_doc.rasterPages.back() : nullptr;
  }

  // Room for `bytes` more decoded bytes; Budget also takes them.
  bool Room(uint64_t bytes) {
    // Written as a subtraction because m_decoded + bytes could wrap. The difference cannot, since
    // m_decoded grows only in Budget, after this test has passed.
    return bytes <= m_limits.maxDecodedBytes - m_decoded || Fail("more decoded bytes than the limit");
  }
  // Room alone is asked before a band is decoded, and StoreRows then takes the bytes here, so that
  // a block is not counted twice.
  bool Budget(uint64_t bytes) {
    if (!Room(bytes)) return false;
    m_decoded += bytes;
    return true;
  }

  // Reads one command: the four identifying bytes, the length from the table or the stream, then
  // the promises and the handler. Each length is checked before the bytes it covers are read.
  bool Next() {
    if (!m_r.has(4)) return Fail("a command cut short");
    const uint8_t* head = m_r.data() + m_r.pos();
    if (head[0] != 0x1B) return Fail(Format("byte 0x%02X where a command starts", head[0]));
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds)
      if (head[1] == k.commandClass && head[2] == k.group && head[3] == k.command) kind = &k;
    if (!kind) return Fail(Format("unknown command %02X %02X %02X", head[1], head[2], head[3]));
    uint64_t length = kind->bytes;
    if (kind->form == Form::kLong) {
      if (!m_r.has(8)) return Fail("a length field cut short");
      // The length counts from the 1B byte: a segment of 116 bytes is a header of 16 and 100 bytes
      // of data.
      length = BE32(head + 4);
      const bool exact = length == kind->bytes || (kind->otherBytes && length == kind->otherBytes);
      if (length < kind->bytes || (kind->exactLength && !exact))
        return Fail(Format("length %llu of a %s", static_cast<unsigned long long>(length), pcgstub::NameOf(head, 4)));
    }
    const uint8_t* bytes = nullptr;
    if (!m_r.view(bytes, static_cast<size_t>(length))) return Fail("a command longer than the stream");
    // The count is that of the bytes after it: 4 command bytes, the count byte and 2 more make the
    // 7 of the first kind, and 4 + 1 + 23 make 28.
    if (kind->countByte >= 0 && bytes[4] != kind->countByte)
      return Fail(Format("count byte %u of a %s", bytes[4], pcgstub::NameOf(bytes, 4)));
    // Recorded before the checks, so a refused command is still listed. Handlers that know more
    // replace this text through commands.back(), which relies on the entry being the newest.
    m_doc.commands.push_back({m_start, static_cast<size_t>(length), pcgstub::DescribeCommand(bytes, kind->bytes)});
    // Must come before Dispatch, because the handlers change the very promises tested here.
    if (!Expected(*kind)) return false;
    return Dispatch(*kind, bytes, static_cast<size_t>(length));
  }

  // What the commands before it promised.
  bool Expected(const Kind& kind) {
    const bool swathHeader = kind.commandClass == '*' && kind.group == 'T' && kind.command == 0x00;
    const bool segment = kind.commandClass == '*' && kind.group == 'T' && kind.command == 0x01;
    const bool endOfPrint = kind.commandClass == '*' && kind.group == 'T' && kind.command == 0x02;
    const bool dotCounts = kind.commandClass == '#' && kind.command == 0x03;
    // Segments are tested before the end of print because SwathHeader sets both promises at once:
    // while segments are owed, a segment is the right command although an end of print is also
    // expected.
    if (m_segmentsLeft && !segment) return Fail(Format("%u segments of the swath header missing", m_segmentsLeft));
    if (!m_segmentsLeft && m_expectEnd && !endOfPrint) return Fail("a swath without its end of print");
    if (!m_pendingDots.empty() && !dotCounts) return Fail("a raster block without its dot counts");
    // Only a swath header may stand between two parts of a pass, so even a paper move is refused
    // here.
    if (m_passContinues && !swathHeader) return Fail("end of print 8 not followed by the pass's next swath");
    return true;
  }

  // Commands without a handler are accepted on their form alone and stay in the list of commands.
  // In the '#' class the table leaves only command 0x05 for the default case.
  bool Dispatch(const Kind& kind, const uint8_t* b, size_t length) {
    if (kind.commandClass == '*' && kind.group == 'T') {
      if (kind.command == 0x00) return SwathHeader(b);
      if (kind.command == 0x01) return SegmentCommand(b, length);
      return EndOfPrint(b);
    }
    if (kind.commandClass == '*' && kind.group == 0x81) JobInformationCommand(b);
    if (kind.commandClass == '*' && kind.group == 0x07) PaperCommand(kind.command, b);
    if (kind.commandClass == '*' && kind.group == 0x82 && BE32(b + 4) != 0xAC) return Fail("an end of job that is not 00 00 00 AC");
    if (kind.commandClass != '#') return true;
    switch (kind.command) {
      case 0x00: return RasterStart(b, length);
      case 0x01: return RasterLines(b, length);
      case 0x02: return RasterEnd(b);
      case 0x03: return DotCounts(b, length);
      default: return PlaneBlock(b, length);
    }
  }

  void JobInformationCommand(const uint8_t* b) {
    // The words of this command are little-endian, while the other commands' fields are read as
    // big-endian.
    auto word = [b](int at) { return uint32_t{pcgstub::LittleEndian16(b + at)}; };
    JobInformation j;
    j.fileType = word(8);
    j.horizontalRes[0] = word(10);
    j.horizontalRes[1] = word(62);
    j.planes = word(12);
    j.printableWidthDots = word(14);
    j.printableHeight = word(16);
    j.leftStart = word(20);
    // The stream holds a quarter of the value: a word of 25 becomes 100.
    j.topStart = word(22) << 2;
    j.verticalAlignment = word(28);
    // The bidirectional values and the slot-1 offsets stand with index 1 first in the stream, so
    // the higher byte position goes to index 0.
    j.nonDraftBidi[0] = word(32);
    j.nonDraftBidi[1] = word(30);
    j.skewValue = word(34);
    j.draftBidi[0] = word(38);
    j.draftBidi[1] = word(36);
    j.verticalRes = word(40);
    j.slot1Offset[0] = word(46);
    j.slot1Offset[1] = word(44);
    j.slot2Offset = word(68);
    for (int c = 0; c < 3; ++c) j.nozzleOffset[c] = word(48 + 2 * c);
    m_doc.jobs.push_back(j);
    // Copies of the latest job's values, from which RasterStart and RasterLines work out plane and
    // line widths. A later job information replaces them.
    m_doc.jobPlanes = j.planes;
    m_doc.jobHorizontalRes[0] = j.horizontalRes[0];
    m_doc.jobHorizontalRes[1] = j.horizontalRes[1];
  }

  // Paper information and the paper moves: a load (or a pick, or a duplex
  // turn) starts a sheet, whose moves add up until the next one.
  void PaperCommand(uint8_t command, const uint8_t* b) {
    switch (command) {
      case 0x01: {
        PaperInformation p;
        p.flags = b[6];
        p.mediaCode = b[7];
        p.resolutionCode = b[9];
        p.width = BE16(b + 20);
        p.qualityCode = b[27];
        m_doc.papers.push_back(p);
        return;
      }
      // Moves add up until the next sheet. A swath header copies the sum at that moment, so moves
      // after it do not touch the swath.
      case 0x03: m_paperUnits += BE32(b + 4); return;
      case 'c': NewSheet(0); return;
      case 'f':
      case 'g':
      case 'h': NewSheet(BE32(b + 4)); return;
      default: return;
    }
  }
  // The first load keeps sheet number 0, which swaths before any load also carry; each later one
  // counts up. The paper position is set to the load's own move, not added to.
  void NewSheet(uint32_t move) {
    if (m_sheetStarted) ++m_sheet;
    m_sheetStarted = true;
    m_paperUnits = move;
  }

  // Checks the 90-byte header, stores the swath and sets up what must follow: the announced
  // segments in their colour order, then an end of print.
  bool SwathHeader(const uint8_t* b) {
    if (OpenPage()) return Fail("a swath inside a raster page");
    Swath s;
    s.offset = m_start;
    if (b[8] < 1 || b[8] > 4) return Fail(Format("quality code %u", b[8]));
    if (b[9] != 1 && b[9] != 2) return Fail(Format("direction byte %u", b[9]));
    // Byte 1 becomes direction 1 and byte 2 becomes direction 0. The segment decoders are given
    // this value, not the byte.
    s.direction = b[9] == 1 ? 1 : 0;
    s.speed = b[10];
    s.passes = b[36];
    s.qualityCode = b[8];
    s.mediaCode = b[35];
    for (int c = 0; c < 3; ++c) s.colorStart[c] = static_cast<uint16_t>(BE16(b + 22 + 2 * c));
    s.skewPattern = b[72];
    s.sheet = m_sheet;
    s.paperUnits = m_paperUnits;
    // Index of the latest job information, or -1 when none has come yet; the paper index works the
    // same way.
    s.job = static_cast<int>(m_doc.jobs.size()) - 1;
    s.paper = static_cast<int>(m_doc.papers.size()) - 1;
    s.headLetter = b[11];
    s.nextHeadLetter = b[34];
    const char* letter = std::find(kHeadLetters, kHeadLetters + 12, static_cast<char>(b[11]));
    if (letter == kHeadLetters + 12) return Fail(Format("head letter 0x%02X", b[11]));
    if (!std::count(kHeadLetters, kHeadLetters + 12, static_cast<char>(b[34])) &&
        !std::count(kPairLetters, kPairLetters + 3, static_cast<char>(b[34])))
      return Fail(Format("next head letter 0x%02X", b[34]));
    if (b[32] != 1 && b[32] != 2) return Fail(Format("next direction byte %u", b[32]));
    const uint32_t single = BE16(b + 12);
    const uint32_t three[3] = {BE16(b + 14), BE16(b + 16), BE16(b + 18)};
    const bool anyThree = three[0] || three[1] || three[2];
    // The count at byte 12 belongs to the single-plane layout, those at 14, 16 and 18 to the
    // three-colour one. Only one layout may be filled in.
    if (single && anyThree) return Fail("fire-group counts of both layouts");
    const bool photo = (letter - kHeadLetters) % 3 == 1;
    // The photo head is three-colour even if its three counts are 0; the other heads only when one
    // of the counts is set.
    s.threeColor = photo || anyThree;
    for (int i = 0; i < 3; ++i) s.counts[i] = static_cast<uint16_t>(s.threeColor ? three[i] : i == 0 ? single : 0);
    s.left = static_cast<uint16_t>(BE16(b + 20));
    s.nextLeft = static_cast<uint16_t>(BE16(b + 28));
    s.nextRight = static_cast<uint16_t>(BE16(b + 30));
    if (b[37] > 1) return Fail(Format("dual-head byte %u", b[37]));
    // Ordered so that the two counts of plane p land side by side in dots[2p] and dots[2p + 1],
    // where DotCountsMatchPlanes adds them.
    const int dotAt[6] = {44, 60, 48, 64, 52, 68};
    for (int i = 0; i < 6; ++i) s.dots[i] = s.threeColor ? BE32(b + dotAt[i]) : i == 0 ? BE32(b + 40) : 0;
    const uint8_t segments = b[74];
    if (segments > 15) return Fail(Format("%u segments", segments));
    int previous = -1;
    // All 15 places are checked: the used ones must rise strictly, so 1, 3 passes while 3, 1 or 2,
    // 2 does not, and the rest must be FF.
    for (int i = 0; i < 15; ++i) {
      const uint8_t code = b[75 + i];
      if (i >= segments) {
        if (code != 0xFF) return Fail("a colour code after the last segment");
        continue;
      }
      const int lowest = s.threeColor ? 1 : 0, highest = s.threeColor ? 3 : 1;
      if (code < lowest || code > highest || code <= previous) return Fail(Format("segment colour code %u", code));
      previous = code;
    }
    std::copy(b + 75, b + 90, m_colors);
    m_segmentsLeft = segments;
    // Set even for a swath of no segments, which still needs its end of print.
    m_expectEnd = true;
    // This header is the swath that an end of print 8 promised, so that promise is met.
    m_passContinues = false;
    m_doc.swaths.push_back(s);
    m_doc.commands.back().text =
        Format("swath header: head '%c' next '%c', direction %u, %s counts %u/%u/%u, left %u, next %u-%u, %u segments",
               b[11], b[34], s.direction, s.threeColor ? "three-colour" : "single-plane", s.counts[0], s.counts[1],
               s.counts[2], s.left, s.nextLeft, s.nextRight, segments);
    return true;
  }

  // Decodes one segment into its plane and derives the size of a fire group from it. The segment
  // has to be the next one the swath header listed.
  bool SegmentCommand(const uint8_t* b, size_t length) {
    if (!m_segmentsLeft || m_doc.swaths.empty()) return Fail("a segment outside a swath");
    Swath& s = m_doc.swaths.back();
    Segment g;
    g.sendSize = static_cast<uint32_t>(length - 16);
    g.dataSize = BE32(b + 8);
    g.compression = b[12];
    g.color = b[13];
    if (b[14] || b[15]) return Fail("segment bytes 14-15 not zero");
    // The number of segments already stored is the index of the colour due now.
    const uint8_t expected = m_colors[s.segments.size()];
    if (g.color != expected) return Fail(Format("segment colour %u where the header says %u", g.color, expected));
    // Three-colour codes run from 1 to 3 and the counts from 0 to 2; the single-plane layout has
    // just the first count.
    const uint32_t count = s.counts[s.threeColor ? g.color - 1 : 0];
    if (!count) return Fail("a segment of a plane without fire groups");
    // The size the segment claims is charged before decoding, so a false size is refused before a
    // plane is built.
    if (!Budget(g.dataSize)) return false;
    const uint8_t* data = b + 16;
    std::string why;
    UnitCoding units;
    switch (g.compression) {
      case 0:
        if (g.sendSize != g.dataSize) return Fail("an uncompressed segment whose sizes differ");
        g.plane.assign(data, data + g.sendSize);
        break;
      case 1:
        if (!DecodeWordMask(data, g.sendSize, g.dataSize, s.direction, &g.plane, &why)) return Fail(why);
        break;
      case 2:
        if (!DecodeUnits(data, g.sendSize, g.dataSize, s.direction, &g.plane, &units, &why)) return Fail(why);
        break;
      default: return Fail(Format("segment compression code %u", g.compression));
    }
    // Fire groups: the header's count, one more when the units close the
    // plane with an empty fire group.
    uint32_t groups = count;
    if (g.compression == 2 && units.closingBytes) {
      // With 21 fire groups announced, 1600 bytes and a closing group of 80, the data holds 1600 /
      // 80 = 20 groups, one fewer than announced, and 20 is used. A count below 2 would leave no
      // group to divide by.
      if (count < 2 || g.dataSize % units.closingBytes || g.dataSize / units.closingBytes != count - 1)
        return Fail("a closing fire group that does not match the plane's count");
      groups = count - 1;
    }
    if (g.dataSize % groups) return Fail(Format("%u bytes in %u fire groups", g.dataSize, groups));
    g.bytesPerFireGroup = g.dataSize / groups;
    // The units say for themselves whether groups are 80 bytes; this must agree with the size
    // found by division. Without units there is nothing to compare.
    if (g.compression == 2 && units.units && units.eightyByteGroups != (g.bytesPerFireGroup == 80))
      return Fail("unit bit 23 and the fire-group size disagree");
    m_doc.commands.back().text =
        Format("segment: colour %u, %s, %u bytes of %u fire groups of %u, %u sent", g.color,
               g.compression == 0 ? "uncompressed" : g.compression == 1 ? "word masks" : "units", g.dataSize, groups,
               g.bytesPerFireGroup, g.sendSize);
    s.segments.push_back(std::move(g));
    --m_segmentsLeft;
    return true;
  }

  // The header's dot counts against the planes its segments carry: a
  // three-colour plane p has the pair of counts at bytes 44 + 4p and
  // 60 + 4p, the single-plane layout one count (bytes 40-43) for plane 0.
  bool DotCountsMatchPlanes(const Swath& s) {
    uint64_t decoded[3] = {0, 0, 0};
    for (const Segment& g : s.segments) {
      const int plane = s.threeColor ? g.color - 1 : g.color;
      if (plane >= 0 && plane < 3) decoded[plane] += Dots(g.plane.data(), g.plane.size());
    }
    const int planes = s.threeColor ? 3 : 1;
    for (int p = 0; p < planes; ++p) {
      // Added in 64 bits, as two 32-bit counts can exceed 32 bits. A plane without a segment needs
      // a header count of 0.
      const uint64_t header = s.threeColor ? uint64_t{s.dots[2 * p]} + s.dots[2 * p + 1] : s.dots[0];
      if (header != decoded[p])
        return Fail(Format("swath header dot count %llu of plane %d where its segments have %llu dots",
                           static_cast<unsigned long long>(header), p, static_cast<unsigned long long>(decoded[p])));
    }
    return true;
  }

  // Closes the swath. Expected has made sure that all its segments are in, so the dot counts can
  // be compared here and no earlier.
  bool EndOfPrint(const uint8_t* b) {
    if (!m_expectEnd || m_doc.swaths.empty()) return Fail("an end of print outside a swath");
    if (b[4] || b[5] || b[6] || (b[7] != 1 && b[7] != 8)) return Fail(Format("end of print value %u", b[7]));
    if (!DotCountsMatchPlanes(m_doc.swaths.back())) return false;
    m_doc.swaths.back().endValue = b[7];
    m_expectEnd = false;
    // Value 8 means that the pass goes on, so the next command must be a swath header.
    m_passContinues = b[7] == 8;
    m_doc.commands.back().text = b[7] == 8 ? "end of print: the pass goes on" : "end of print";
    return true;
  }

  // 160 bytes, or 165 with item 44 (the slot-2 input resolution) after
  // the thirty others; the longer form also closes plane extents one byte
  // further right.
  bool RasterStart(const uint8_t* b, size_t length) {
    if (OpenPage()) return Fail("a raster start of page inside an open raster page");
    if (BE16(b + 8) != 0x1C) return Fail("raster start of page bytes 8-9 not 00 1C");
    RasterPage page;
    page.offset = m_start;
    // Items take 5 bytes each after 10 bytes of header: 10 + 5 * 30 = 160, and one more gives 165.
    const int items = length == 165 ? 31 : 30;
    for (int i = 0; i < items; ++i) {
      const uint8_t* item = b + 10 + 5 * i;
      const uint8_t number = i < 30 ? kStartPageItems[i] : kSlot2InputItem;
      if (item[0] != 0 || item[1] != number || item[2] != 2)
        return Fail(Format("raster start-of-page item %d is not item %u", i, number));
      page.items[number] = BE16(item + 3);
    }
    page.longStart = items == 31;
    if (page.longStart) page.slot2InputCode = BE16(b + 10 + 5 * 30 + 3);
    // Reads by position in the list, not by item number: 20 is item 21 and 28 is item 36.
    auto value = [&](int index) { return BE16(b + 10 + 5 * index + 3); };
    page.fileType = value(0);
    page.pixels = value(20);
    page.rastersToBuffer = value(28);
    const uint32_t res1 = m_doc.jobHorizontalRes[0], res2 = m_doc.jobHorizontalRes[1];
    // Filled in only when slot 2 has the lower resolution on a four-plane job. PlaneWidth takes a
    // nonzero second value as the sign to narrow plane 3.
    if (page.fileType == kMixedResolutionFileType && m_doc.jobPlanes == 4 && res2 && res2 < res1) {
      page.narrowPlaneRes[0] = res1;
      page.narrowPlaneRes[1] = res2;
    }
    m_doc.rasterPages.push_back(page);
    // Coded rows build on earlier rows of the same page only, so seeds and learned widths are
    // dropped at each start.
    m_lineSeed.clear();
    m_planeSeeds.clear();
    m_planeWidths.clear();
    m_doc.commands.back().text = Format("raster start of page: file type %u, %u pixels, %u lines to a block",
                                        page.fileType, page.pixels, page.rastersToBuffer);
    return true;
  }

  bool RasterEnd(const uint8_t* b) {
    RasterPage* page = OpenPage();
    if (!page) return Fail("a raster end of page without its start");
    if (b[4] > 2) return Fail(Format("raster end of page byte %u", b[4]));
    page->end = b[4];
    return true;
  }

  // Stores the rows of a block as lines from `y`.
  bool StoreRows(std::map<uint64_t, std::vector<uint8_t>>& lines, uint64_t y, const std::vector<uint8_t>& rows,
                 size_t count, size_t width) {
    if (!Budget(uint64_t{count} * width)) return false;
    for (size_t i = 0; i < count; ++i) {
      // emplace leaves an existing line alone and reports it, which is how a line number sent
      // twice is noticed.
      auto placed = lines.emplace(y + i, std::vector<uint8_t>(rows.begin() + i * width, rows.begin() + (i + 1) * width));
      if (!placed.second) return Fail(Format("line %llu sent twice", static_cast<unsigned long long>(y + i)));
    }
    return true;
  }

  // The fields a line block and a plane block share.
  struct Block {
    uint64_t y;
    uint32_t count, pixels;
    uint8_t compression;
  };
  // The last byte read is 22, within the shortest header of both blocks (23 and 24 bytes).
  static Block BlockOf(const uint8_t* b) { return {BE32(b + 8), BE16(b + 14), BE16(b + 16), b[22]}; }

  // Handles rows that carry all planes of a line together. Their dot counts come in a separate
  // command, so they are left in m_pendingDots for DotCounts to check.
  bool RasterLines(const uint8_t* b, size_t length) {
    RasterPage* page = OpenPage();
    if (!page) return Fail("raster lines outside a raster page");
    const auto [y, count, pixels, compression] = BlockOf(b);
    const uint8_t* data = b + 23;
    const size_t dataLength = length - 23;
    if (!count) return Fail("a raster block of no lines");
    std::vector<uint8_t> rows;
    size_t width = 0;
    std::string why;
    if (compression == 0) {
      if (dataLength % count) return Fail(Format("%zu bytes in %u lines", dataLength, count));
      width = dataLength / count;
      // A raw block shows the true line width, which coded blocks of the page then use in place of
      // the estimate.
      page->lineBytes = static_cast<uint32_t>(width);
      rows.assign(data, data + dataLength);
    } else if (compression == 2 || compression == 3) {
      // Without a raw block, each plane is rounded up to whole bytes: 4 planes of 4801 pixels give
      // 4 * 601 = 2404 bytes.
      width = page->lineBytes ? page->lineBytes : size_t{m_doc.jobPlanes} * ((pixels + 7) / 8);
      if (!width) return Fail("a coded line of unknown width");
      if (!Room(uint64_t{count} * width)) return false;
      if (compression == 3) {
        if (count != 1) return Fail("an unbuffered line block of several lines");
        // On the first line of a page the cleared seed becomes a row of zeros; later it already
        // has the last line's bytes, which the delta then changes in place.
        m_lineSeed.resize(width, 0);
        if (!DecodeDeltaRow(data, dataLength, m_lineSeed.data(), width, &why)) return Fail(why);
        rows = m_lineSeed;
      } else if (!DecodeBand(data, dataLength, count, width, &m_lineSeed, &rows, &why)) {
        return Fail(why);
      }
    } else {
      return Fail(Format("raster block compression byte %u", compression));
    }
    // The last row seeds the next coded block, and raw blocks set it too, so the two kinds can
    // follow each other.
    m_lineSeed.assign(rows.end() - static_cast<ptrdiff_t>(width), rows.end());
    for (uint32_t i = 0; i < count; ++i) m_pendingDots.push_back(Dots(rows.data() + size_t{i} * width, width));
    m_doc.commands.back().text = Format("raster data block: lines %llu-%llu, %zu bytes each, %s", static_cast<unsigned long long>(y),
                                        static_cast<unsigned long long>(y + count - 1), width,
                                        compression == 0 ? "raw" : compression == 2 ? "coded band" : "coded line");
    return StoreRows(page->lines, y, rows, count, width);
  }

  bool DotCounts(const uint8_t* b, size_t length) {
    const uint32_t count = BE16(b + 8);
    // Three counts make 10 + 4 * 3 = 22 bytes. Checking this first keeps the reads below inside
    // the command.
    if (length != 10 + 4 * size_t{count}) return Fail(Format("%zu bytes for %u dot counts", length, count));
    if (count != m_pendingDots.size()) return Fail(Format("%u dot counts for %zu lines", count, m_pendingDots.size()));
    for (uint32_t i = 0; i < count; ++i)
      if (BE32(b + 10 + 4 * i) != m_pendingDots[i])
        return Fail(Format("dot count %u of line %u where it has %u dots", BE32(b + 10 + 4 * i), i, m_pendingDots[i]));
    // An empty list is what lets Expected accept other commands again.
    m_pendingDots.clear();
    m_doc.commands.back().text = Format("raster dot counts: %u", count);
    return true;
  }

  // The width of a coded plane no raw block has shown: the block's pixels,
  // except for the slot-2 plane of a page whose slots differ in resolution
  // (the generator gives it what the line leaves after three slot-1 planes).
  static size_t PlaneWidth(const RasterPage& page, uint8_t code, uint32_t pixels) {
    // For 4800 pixels at 1200 and 600 to the inch the narrow plane has 4800 * 600 / 1200 = 2400
    // pixels, or 300 bytes.
    if (code == 3 && page.narrowPlaneRes[1])
      return (uint64_t{pixels} * page.narrowPlaneRes[1] / page.narrowPlaneRes[0] + 7) / 8;
    return (pixels + 7) / 8;
  }

  // Handles the rows of a single plane. The block brings its own dot counts and extent, so both
  // are checked here against the decoded rows and nothing is owed afterwards.
  bool PlaneBlock(const uint8_t* b, size_t length) {
    RasterPage* page = OpenPage();
    if (!page) return Fail("a plane block outside a raster page");
    const auto [y, count, pixels, compression] = BlockOf(b);
    const uint8_t code = b[23];
    if (!count) return Fail("a plane block of no lines");
    if (code > 6) return Fail(Format("plane code %u", code));
    auto known = m_planeWidths.find(code);
    size_t width = known != m_planeWidths.end() ? known->second : PlaneWidth(*page, code, pixels);
    std::vector<uint8_t> rows;
    const char* form = "blank";
    // A block of just the header stands for blank rows, which are stored as zeros so that the
    // lines still exist in the plane.
    if (length == 24) {
      // These four bytes are the left and right extent fields together.
      if (BE32(b + 18)) return Fail("a blank plane with an extent");
      if (!Room(uint64_t{count} * width)) return false;
      rows.assign(size_t{count} * width, 0);
    } else {
      if (length < 24 + 4 * size_t{count}) return Fail("a plane block shorter than its dot counts");
      const uint8_t* dots = b + 24;
      const uint8_t* data = dots + 4 * size_t{count};
      const size_t dataLength = length - 24 - 4 * size_t{count};
      std::string why;
      if (compression == 0) {
        if (dataLength % count) return Fail(Format("%zu bytes in %u plane rows", dataLength, count));
        width = dataLength / count;
        // Kept for the plane's later coded and blank blocks, until the next page starts.
        m_planeWidths[code] = width;
        rows.assign(data, data + dataLength);
        form = "raw";
      } else if (compression == 2) {
        if (!Room(uint64_t{count} * width)) return false;
        if (!DecodeBand(data, dataLength, count, width, &m_planeSeeds[code], &rows, &why)) return Fail(why);
        form = "coded";
      } else {
        return Fail(Format("plane block compression byte %u", compression));
      }
      // Starting from opposite ends lets the first row with dots set both. The extent is that of
      // the whole block, in bytes; blank rows are passed over.
      uint32_t left = static_cast<uint32_t>(width), right = 0;
      uint64_t all = 0;
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* row = rows.data() + size_t{i} * width;
        const uint32_t rowDots = Dots(row, width);
        all += rowDots;
        if (BE32(dots + 4 * i) != rowDots)
          return Fail(Format("dot count %u of plane row %u where it has %u dots", BE32(dots + 4 * i), i, rowDots));
        const uint8_t* first = std::find_if(row, row + width, [](uint8_t v) { return v != 0; });
        if (first == row + width) continue;
        size_t last = width - 1;
        while (!row[last]) --last;
        left = std::min<uint32_t>(left, static_cast<uint32_t>(first - row));
        // One past the last byte with dots, except at the row's final byte, where the index itself
        // is kept.
        right = std::max<uint32_t>(right, static_cast<uint32_t>(last == width - 1 ? last : last + 1));
      }
      // Rows without any dot must come as the short blank form.
      if (!all) return Fail("a plane block with data and no dots");
      const uint32_t leftField = (8 * left) & 0xFFFF;
      // Dots in bytes 5 to 10 of a 100-byte row give left 5 and right 11: fields 40 and 88, or 96
      // on a long start. left == right happens only when byte 99 alone has dots, giving 792 and
      // 800. The fields are 16 bits wide, hence the mask.
      const uint32_t rightField = (page->longStart ? 8 * right + 8 : left == right ? 8 * left + 8 : 8 * right) & 0xFFFF;
      if (BE16(b + 18) != leftField || BE16(b + 20) != rightField)
        return Fail(Format("plane extent %u-%u where the rows give %u-%u", BE16(b + 18), BE16(b + 20), leftField,
                           rightField));
      // Only blocks with data set the plane's seed; a blank block leaves it as it was.
      m_planeSeeds[code].assign(rows.end() - static_cast<ptrdiff_t>(width), rows.end());
    }
    m_doc.commands.back().text =
        Format("raster plane block: plane %u, lines %llu-%llu, %zu bytes each, %s", code,
               static_cast<unsigned long long>(y), static_cast<unsigned long long>(y + count - 1), width, form);
    return StoreRows(page->planes[code], y, rows, count, width);
  }

  cvn::ByteReader m_r;
  Document& m_doc;
  const Limits& m_limits;
  size_t m_start = 0;
  std::string m_why;
  // Total of decoded bytes charged so far, over the whole stream and not per page.
  uint64_t m_decoded = 0;
  // Promises of the commands so far.
  uint32_t m_segmentsLeft = 0;
  bool m_expectEnd = false;
  bool m_passContinues = false;
  // One dot count for each line of the last raster block, in order, until the dot-counts command
  // confirms them.
  std::vector<uint32_t> m_pendingDots;
  // Colour codes of the latest swath header, in the order its segments must arrive.
  uint8_t m_colors[15] = {};
  // The sheet under the heads and its paper moves so far.
  size_t m_sheet = 0;
  bool m_sheetStarted = false;
  uint64_t m_paperUnits = 0;
  // Seeds and widths of the open raster page.
  std::vector<uint8_t> m_lineSeed;
  // Last row with data of each plane, by plane code, against which the next band of that plane is
  // decoded.
  std::map<uint8_t, std::vector<uint8_t>> m_planeSeeds;
  // Widths learned from raw blocks only; PlaneWidth estimates the others.
  std::map<uint8_t, size_t> m_planeWidths;
};

}  // namespace

// Results are added to the document, which is not emptied first.
bool Decode(const uint8_t* data, size_t size, Document* document, std::string* why, size_t* whereOffset,
            const Limits& limits) {
  StreamReader reader(data, size, document, limits);
  return reader.Run(why, whereOffset);
}

}  // namespace prn
