// mechanics: what a family's paper-movement planner and printheads do, as
// the print mode would ask them.
//
//   mechanics moves [options]   a page of moves: position, move, nozzle range
//                               per slot, underfeed increment (and, where
//                               the planner shows them, phase, nozzle set,
//                               offset and the running underfeed sum);
//                               "movement" is the same command
//   mechanics heads [--family]  each head's geometry, maps, offsets and skew
//                               results
//   mechanics families          the families it knows
//   mechanics shinglers [--mode N]  (mechanics-pd08) each tapering
//                               shingler's mask index and the dots it keeps
//                               of a full 32-dot group, per nozzle and pass
//
// Families are rows of kFamilies: the factories that serve the planner and
// the heads by class name, and their names. Everything else goes through
// the Movement and Printhead seams (and, for the planner's own state, an
// optional describing function), so a new family is one row.
//
// One process holds one build's record layouts: "mechanics" links the
// Dorminth and Brackwen code of the pc08 core, "mechanics-pd08"
// (CVN_MECHANICS_PELLION) the one-library engine of family 6 with the
// Pellion planner, heads and tapering shinglers.
#include <diz/movement.h>
#include <diz/printhead.h>
#include <zyta/factory.h>
#ifdef CVN_MECHANICS_PELLION
#include <mono/factories.h>
#include <mono/taperingshinglers.h>
#else
#include <brackwen/factories.h>
#include <brackwen/movement.h>
#include <dorminth/factories.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- Families ----

class FactoryList : public ZYTA::PluginFactory {
 public:
  // `list` is an array of factory pointers ended by a null pointer, as the arrays below are.
  explicit FactoryList(ZYTA::Factory** list) : ZYTA::PluginFactory(list) {}
  ~FactoryList() = default;
};

#ifdef CVN_MECHANICS_PELLION
// Globals of one source file are constructed in the order they are defined, so the factories exist
// before the list that refers to them. Keep that order when adding a family.
FACTORY::MovementPellionFactory cPellionMovement;
FACTORY::PellionHeadFactory cPellionHeads;
ZYTA::Factory* g_pellion[] = {&cPellionMovement, &cPellionHeads, nullptr};
FactoryList g_pellionFactories(g_pellion);
#else
// As with the other engine, the two factories come before the array and the array before its list,
// because construction follows the order of definition.
FACTORY::MovementDorminthFactory cDorminthMovement;
FACTORY::DorminthHeadFactory cDorminthHeads;
ZYTA::Factory* g_dorminth[] = {&cDorminthMovement, &cDorminthHeads, nullptr};
FactoryList g_dorminthFactories(g_dorminth);

FACTORY::MovementBrackwenFactory cBrackwenMovement;
FACTORY::BrackwenHeadFactory cBrackwenHeads;
ZYTA::Factory* g_brackwen[] = {&cBrackwenMovement, &cBrackwenHeads, nullptr};
FactoryList g_brackwenFactories(g_brackwen);

#endif

// What a planner shows beyond the seam after a move.
struct PlannerState {
  // Both texts are string literals in the describing function below, so a PlannerState can be
  // copied freely and owns nothing.
  const char* phase;
  const char* nozzleSet;
  int offset;  // added to the maxima of the set
};
using DescribeFn = PlannerState (*)(Movement& planner);

#ifndef CVN_MECHANICS_PELLION
// The cast is unchecked. It holds because the one row of kFamilies that names this function also
// creates its planner as "BrackwenMovement"; do not put it in a row with another planner class.
PlannerState DescribeBrackwen(Movement& planner) {
  static const char* const kPhases[] = {"-",     "advance", "2-out", "1-out",  "zone",    "past-end",
                                        "first", "top",     "ramp",  "return", "running", "lead-out"};
  auto& m = static_cast<BrackwenMovement&>(planner);
  // The phase value is used directly as an index, so the names in kPhases must stay in the order
  // of the planner's enumeration, with one name for each of its values.
  return {kPhases[static_cast<int>(m.GetPhase())],
          m.GetNozzleSet() == BrackwenMovement::NozzleSet::kEdge ? "edge" : "normal", m.GetNozzleOffset()};
}
#endif

// The two sizes are separate because they can differ: BrackwenMonoPrinthead has 640 map entries
// but 320 shift entries. They bound the loops that read the head's tables, so a size too large
// would read past them.
struct HeadRow {
  const char* name;
  unsigned mapEntries;     // entries of its nozzle maps
  unsigned offsetEntries;  // entries of its horizontal shift tables
};

// One row is enough to make a family known to the commands that take --family. The objects are
// created by class name through `factory`, so `planner` and the head names must be spelled as that
// factory knows them.
struct Family {
  const char* name;
  ZYTA::Factory* factory;
  const char* planner;
  // The null name needs a place of its own, which leaves room for three heads. The loops over
  // heads stop at it and do not look at the array size.
  HeadRow heads[4];     // ended by a null name
  unsigned mapColumns;  // entries in one row of a head's map, for the skew report
  // The default highest nozzle is this less one: 312 for brackwen gives the range 0 to 311,
  // although its colour head has 320 map entries.
  unsigned headNozzles;  // the planner's head height: the default nozzle ranges
  DescribeFn describe;   // null: the planner shows nothing beyond the seam
};

// The first row is the default family of MoveOptions, so the order of the rows matters to a user
// who leaves out --family.
const Family kFamilies[] = {
#ifdef CVN_MECHANICS_PELLION
    // Two interleaved columns of 320 nozzles: the planner plans in rows of
    // one column.
    {"pellion", &g_pellionFactories, "PellionMovement",
     {{"PellionColorPrinthead", 640, 640}, {"PellionMonoPrinthead", 640, 640}, {nullptr, 0, 0}},
     16, 320, nullptr},
#else
    {"dorminth", &g_dorminthFactories, "DorminthMovement",
     {{"DorminthColorPrinthead", 160, 160}, {"DorminthPhotoPrinthead", 160, 160},
      {"DorminthMonoPrinthead", 640, 640}, {nullptr, 0, 0}},
     16, 160, nullptr},
    {"brackwen", &g_brackwenFactories, "BrackwenMovement",
     {{"BrackwenColorPrinthead", 320, 320}, {"BrackwenPhotoPrinthead", 320, 320},
      {"BrackwenMonoPrinthead", 640, 320}, {nullptr, 0, 0}},
     16, 312, DescribeBrackwen},
#endif
};

// The name must match exactly, including case. Null means unknown, and ParseMoveOption turns that
// into a bad option.
const Family* FindFamily(const std::string& name) {
  for (const Family& f : kFamilies)
    if (name == f.name) return &f;
  return nullptr;
}

// ---- Arguments ----

void Usage() {
  std::fprintf(stderr,
               "usage: mechanics moves [options]   a page of paper moves (also: mechanics movement)\n"
               "       mechanics heads [--family NAME]   geometry, maps, offsets and skew of each head\n"
               "       mechanics families\n"
#ifdef CVN_MECHANICS_PELLION
               "       mechanics shinglers [--mode 23|24|25]   mask index and kept dots per nozzle and pass\n"
#endif
               "options of moves [defaults]:\n"
               "  --family NAME [the first]         one of mechanics families\n"
               "  --advances A,B,... [40]          table advances in raster lines\n"
               "  --h N [1]                         raster lines per nozzle pitch (X)\n"
               "  --nozzles LOW1,LOW2,HIGH1,HIGH2 [0,0,H-1,H-1]  H: the family's head height\n"
               "  --underfeed DIVISOR,SCALE [0,0]\n"
               "  --bottom FIRST,ZONE,LIMIT        bottom of page: first bottom move, zone height,\n"
               "                                    bottom limit or page end (zone start = limit - zone) [none]\n"
               "  --lines N                         page length [limit + 160, or 2000]\n"
               "  --e2e L1,L2,L3,L4                 edge-to-edge limits (dorminth: top edge, transition,\n"
               "                                    middle, bottom edge; brackwen: top, ramp, unused, normal)\n"
               "  --top-edge A,B,... [4]  --top-nozzles LOW1,LOW2,HIGH1,HIGH2 [0,0,H-1,H-1]\n"
               "                                    the edge list and nozzles of the top (brackwen: the first\n"
               "                                    list and the edge nozzle set)\n"
               "  --bottom-edge A,B,... [8]  --bottom-nozzles LOW1,LOW2,HIGH1,HIGH2 [0,0,H-1,H-1]\n"
               "                                    those of the bottom (brackwen: the second list)\n"
               "  --swaths N [10000]                at most this many moves\n");
}

// Accepts a whole decimal number up to `max` and leaves `value` alone on failure. strtoul takes a
// minus sign and wraps the result, so a leading '-' is refused here. errno is cleared first
// because strtoul sets it on overflow but does not reset it on success. An empty text fails on end
// == text, and "12x" on the character left over.
bool ParseUnsigned(const char* text, unsigned long max, unsigned long& value) {
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (errno != 0 || end == text || *end != 0 || text[0] == '-' || v > max) return false;
  value = v;
  return true;
}

// A comma-separated list of 1 to `most` numbers up to `max` each.
bool ParseList(const char* text, unsigned long max, size_t most, std::vector<unsigned long>& out) {
  out.clear();
  std::string all(text);
  size_t start = 0;
  while (true) {
    const size_t comma = all.find(',', start);
    const std::string item = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    unsigned long v = 0;
    // The count is tested before the item is parsed, so one item too many fails even if it is a
    // good number. Empty items fail in ParseUnsigned, which rejects "4,,8" and "4,". After a
    // failure `out` may hold the items read so far.
    if (out.size() == most || !ParseUnsigned(item.c_str(), max, v)) return false;
    out.push_back(v);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// `given` separates a range the user typed from the zeros it starts with. Without it, an explicit
// 0,0,0,0 would be replaced by the whole head in DefaultNozzles.
struct NozzleRange {
  unsigned short lowest[2] = {0, 0}, highest[2] = {0, 0};
  bool given = false;
};

// Holds the defaults that the usage text shows. The nozzle ranges are not final here, because
// their upper ends depend on the family; main completes them once the options have been read.
struct MoveOptions {
  const Family* family = &kFamilies[0];
  std::vector<unsigned> advances = {40};
  unsigned short h = 1;
  NozzleRange nozzles;
  int divisor = 0;
  unsigned scale = 0;
  bool bottom = false;
  unsigned short firstBottomMove = 0;
  unsigned zoneHeight = 0, limit = 0;
  unsigned lines = 0;
  bool edgeToEdge = false;
  unsigned limits[4] = {0, 0, 0, 0};
  std::vector<unsigned short> topEdge = {4}, bottomEdge = {8};
  NozzleRange topNozzles, bottomNozzles;
  unsigned long swaths = 10000;
};

// The order is both lowest values, then both highest: 0,8,159,151 gives slot 0 the range 0 to 159
// and slot 1 the range 8 to 151.
bool ParseNozzles(const char* text, NozzleRange& range) {
  std::vector<unsigned long> v;
  if (!ParseList(text, 0xFFFF, 4, v) || v.size() != 4) return false;
  range.lowest[0] = static_cast<unsigned short>(v[0]);
  range.lowest[1] = static_cast<unsigned short>(v[1]);
  range.highest[0] = static_cast<unsigned short>(v[2]);
  range.highest[1] = static_cast<unsigned short>(v[3]);
  range.given = true;
  return true;
}

// Ranges not given span the family's whole head.
void DefaultNozzles(NozzleRange& range, const Family& family) {
  if (range.given) return;
  range.highest[0] = range.highest[1] = static_cast<unsigned short>(family.headNozzles - 1);
}

bool ParseShorts(const char* text, std::vector<unsigned short>& out) {
  std::vector<unsigned long> v;
  // At most 255 entries, because Moves passes the list length on as an unsigned char. The limit of
  // 0xFFFF lets the values fit an unsigned short without loss.
  if (!ParseList(text, 0xFFFF, 255, v)) return false;
  out.assign(v.begin(), v.end());
  return true;
}

// Answers false for an unknown option as well as for a bad value. An option may already have been
// changed by then: an unknown family leaves o.family null, so the caller must stop on false and
// not use `o`.
bool ParseMoveOption(const std::string& option, const char* value, MoveOptions& o) {
  std::vector<unsigned long> v;
  unsigned long n = 0;
  if (option == "--family") return (o.family = FindFamily(value)) != nullptr;
  if (option == "--advances") {
    // The limit of 255 entries matches the unsigned char count that InitializeMovement is given.
    if (!ParseList(value, 0xFFFFFFFFul, 255, v)) return false;
    o.advances.assign(v.begin(), v.end());
    return true;
  }
  if (option == "--h") {
    if (!ParseUnsigned(value, 0xFFFF, n)) return false;
    o.h = static_cast<unsigned short>(n);
    return true;
  }
  if (option == "--nozzles") return ParseNozzles(value, o.nozzles);
  if (option == "--underfeed") {
    // The divisor may be negative: a leading '-' is read off first.
    const bool negative = value[0] == '-';
    // Only the divisor can be negative: "-3,2" gives -3 and 2, while "3,-2" fails on its second
    // item. The limit 0x7FFFFFFF keeps both the conversion to int and the negation in range.
    if (!ParseList(value + (negative ? 1 : 0), 0x7FFFFFFFul, 2, v) || v.size() != 2) return false;
    o.divisor = negative ? -static_cast<int>(v[0]) : static_cast<int>(v[0]);
    o.scale = static_cast<unsigned>(v[1]);
    return true;
  }
  if (option == "--bottom") {
    // A zone higher than the limit is refused because Moves computes the zone start as limit -
    // zone in unsigned arithmetic, which would wrap. With 40,300,3000 the zone starts at 2700.
    if (!ParseList(value, 0xFFFFFFFFul, 3, v) || v.size() != 3 || v[0] > 0xFFFF || v[1] > v[2]) return false;
    o.bottom = true;
    o.firstBottomMove = static_cast<unsigned short>(v[0]);
    o.zoneHeight = static_cast<unsigned>(v[1]);
    o.limit = static_cast<unsigned>(v[2]);
    return true;
  }
  if (option == "--lines") {
    // A value of 0 is accepted but acts as if the option were absent, since Moves tests for a
    // nonzero length.
    if (!ParseUnsigned(value, 0x7FFFFFFF, n)) return false;
    o.lines = static_cast<unsigned>(n);
    return true;
  }
  if (option == "--e2e") {
    if (!ParseList(value, 0xFFFFFFFFul, 4, v) || v.size() != 4) return false;
    o.edgeToEdge = true;
    for (int i = 0; i < 4; ++i) o.limits[i] = static_cast<unsigned>(v[i]);
    return true;
  }
  if (option == "--top-edge") return ParseShorts(value, o.topEdge);
  if (option == "--bottom-edge") return ParseShorts(value, o.bottomEdge);
  if (option == "--top-nozzles") return ParseNozzles(value, o.topNozzles);
  if (option == "--bottom-nozzles") return ParseNozzles(value, o.bottomNozzles);
  if (option == "--swaths") return ParseUnsigned(value, 1000000, o.swaths);
  return false;
}

// ---- Moves ----

struct MovementDeleter {
  void operator()(Movement* m) const { delete m; }
};

// Sets up one planner and asks it for moves until the page is used up, printing a row per move.
// The optional columns depend on `describe` and on edge-to-edge mode; headings and rows test the
// same conditions in the same order and have to be changed together.
int Moves(const MoveOptions& o) {
  std::unique_ptr<Movement, MovementDeleter> planner(
      static_cast<Movement*>(o.family->factory->CreateObject(o.family->planner)));
  if (!planner) {
    std::fprintf(stderr, "mechanics: no planner \"%s\"\n", o.family->planner);
    return 1;
  }
  // The plain setup comes first, and the bottom-of-page and edge-to-edge setups are added to it
  // only when asked for.
  planner->InitializeMovement(o.advances.data(), static_cast<unsigned char>(o.advances.size()), o.h,
                              o.nozzles.lowest, o.nozzles.highest, o.divisor, o.scale);
  if (o.bottom) {
    // The option gives a single bottom move, so the list has one entry and the count passed with
    // it is 1.
    const unsigned short moves[1] = {o.firstBottomMove};
    planner->InitializeBOPMovement(moves, 1, o.zoneHeight, 0, o.limit - o.zoneHeight, o.limit);
  }
  // The call takes the bottom nozzles and edge list before those of the top, the reverse of the
  // option order in the usage text. The types are the same, so a swap would compile unnoticed.
  if (o.edgeToEdge)
    planner->InitializeE2EMovement(o.limits[0], o.limits[1], o.limits[2], o.limits[3], o.bottomNozzles.lowest,
                                   o.bottomNozzles.highest, static_cast<unsigned char>(o.bottomEdge.size()),
                                   o.bottomEdge.data(), o.topNozzles.lowest, o.topNozzles.highest,
                                   static_cast<unsigned char>(o.topEdge.size()), o.topEdge.data());
  // The limit is widened before 160 is added, so the sum cannot wrap in 32 bits. An explicit
  // --lines wins over both other cases.
  const long long lines = o.lines ? o.lines : (o.bottom ? static_cast<long long>(o.limit) + 160 : 2000);
  const DescribeFn describe = o.family->describe;

  std::printf("planner %s  h=%u  advances=", o.family->planner, o.h);
  for (size_t i = 0; i < o.advances.size(); ++i) std::printf("%s%u", i ? "," : "", o.advances[i]);
  std::printf("  %s  lines=%lld\n", o.edgeToEdge ? "edge-to-edge" : "normal", lines);
  std::printf("%6s %8s", "swath", "pos");
  if (describe) std::printf(" %-9s", "phase");
  std::printf(" %6s", "move");
  if (describe) std::printf(" %-6s %6s", "set", "offset");
  std::printf(" %12s %12s %9s", "slot1", "slot2", "increment");
  if (describe) std::printf(" %9s", "sum");
  std::printf("%s\n", o.edgeToEdge ? "  jump" : "");
  // Positions start at -1, the state before the first line. Moves of 40 would therefore print
  // positions -1, 39, 79, and the summary adds the 1 back to give the lines covered.
  long long pos = -1;
  long long correction = 0;
  unsigned long swath = 0;
  // The swath limit is what ends the loop if a planner answers moves of 0, because `pos` would
  // then stay where it is.
  for (; swath < o.swaths && pos < lines; ++swath) {
    const int at = static_cast<int>(pos);
    // The move has to be requested before the underfeed, nozzle and state queries below, which
    // report on the move just planned. The position printed in the row is the one before this
    // move.
    const unsigned short move = o.edgeToEdge ? planner->GetVerticalMovementE2E(at) : planner->GetVerticalMovement(at);
    const int increment = planner->GetUnderfeedAdjust();
    // The sum is kept for the report alone; it is not added to `pos`.
    correction += increment;
    // Two 32-bit numbers of ten digits, the dash and the closing null need 22 characters, so 24
    // leaves no text cut short.
    char slots[2][24];
    for (int s = 0; s < 2; ++s) {
      const auto slot = static_cast<tagDIZCartridgeLocationType>(s);
      std::snprintf(slots[s], sizeof slots[s], "%u-%u", planner->GetMinNozzle(slot), planner->GetMaxNozzle(slot));
    }
    const PlannerState state = describe ? describe(*planner) : PlannerState{"", "", 0};
    std::printf("%6lu %8lld", swath, pos);
    if (describe) std::printf(" %-9s", state.phase);
    std::printf(" %6u", move);
    if (describe) std::printf(" %-6s %6d", state.nozzleSet, state.offset);
    std::printf(" %12s %12s %9d", slots[0], slots[1], increment);
    if (describe) std::printf(" %9lld", correction);
    std::printf("%s\n", o.edgeToEdge ? (planner->InJumpZone() ? "  yes" : "  no") : "");
    pos += move;
  }
  std::printf("moves=%lu  lines=%lld  underfeed=%lld\n", swath, pos + 1, correction);
  return 0;
}

// ---- Heads ----

struct HeadDeleter {
  void operator()(Printhead* p) const { delete p; }
};
using HeadPtr = std::unique_ptr<Printhead, HeadDeleter>;

// Builds a new head on each call, which PrintSkew relies on to start from an unchanged state. An
// unknown name is expected to give null, which Heads tests for.
HeadPtr MakeHead(const Family& family, const char* name) {
  return HeadPtr(static_cast<Printhead*>(family.factory->CreateObject(name)));
}

void PrintTable(const char* title, const unsigned short* table, unsigned size) {
  std::printf("  %s:\n", title);
  if (!table) {
    std::printf("    (none)\n");
    return;
  }
  // Sixteen values to a row. The test for i + 1 == size ends the last row too when the size is not
  // a multiple of 16.
  for (unsigned i = 0; i < size; ++i) std::printf("%s%4u%s", i % 16 == 0 ? "   " : "", table[i], i % 16 == 15 || i + 1 == size ? "\n" : "");
}

// Collects the shift of nozzles 0 to size - 1 for one colour, at the head's own vertical
// resolution. Having them in a vector lets PrintSkew compare two states of a head.
std::vector<int> Offsets(Printhead& head, unsigned char color, unsigned size) {
  std::vector<int> out(size);
  for (unsigned n = 0; n < size; ++n)
    out[n] = head.GetNozzleHorzShiftAmt(color, static_cast<unsigned short>(n), head.GetVerticalHeadResolution());
  return out;
}

void PrintOffsets(Printhead& head, unsigned size) {
  // Colours 0 to 2 are printed whatever number of colours the head reports, so the layout is the
  // same for all heads.
  for (unsigned char c = 0; c < 3; ++c) {
    const std::vector<int> offsets = Offsets(head, c, size);
    std::printf("  offsets colour %u:\n", c);
    for (unsigned i = 0; i < size; ++i) std::printf("%s%3d%s", i % 32 == 0 ? "   " : "", offsets[i], i % 32 == 31 || i + 1 == size ? "\n" : "");
  }
}

// Offset changes by pairs of nozzles (even/odd), as runs: "0-79 +1/+1".
std::string OffsetChanges(const std::vector<int>& before, const std::vector<int>& after) {
  std::string out;
  size_t start = 0;
  auto change = [&](size_t pair) {
    return std::make_pair(after[2 * pair] - before[2 * pair], after[2 * pair + 1] - before[2 * pair + 1]);
  };
  const size_t pairs = before.size() / 2;
  // The loop goes one past the last pair so that the final run is written too; p < pairs is tested
  // first, which keeps change() from reading beyond the end.
  for (size_t p = 1; p <= pairs; ++p) {
    if (p < pairs && change(p) == change(start)) continue;
    const auto c = change(start);
    if (c.first || c.second) {
      char run[48];
      std::snprintf(run, sizeof run, "%s%zu-%zu %+d/%+d", out.empty() ? "" : ", ", 2 * start, 2 * p - 1, c.first, c.second);
      out += run;
    }
    start = p;
  }
  return out.empty() ? "none" : out;
}

// Map columns whose entries changed, for maps laid out in rows of `columns`.
std::string ChangedColumns(const std::vector<unsigned short>& before, const unsigned short* after, unsigned columns) {
  std::vector<bool> changed(columns, false);
  // The column is the remainder of the index: with 16 columns, a change at entry 35 marks column
  // 3. `after` needs as many entries as `before`.
  for (size_t i = 0; i < before.size(); ++i)
    if (after[i] != before[i]) changed[i % columns] = true;
  std::string out;
  for (unsigned c = 0; c < columns; ++c)
    if (changed[c]) out += (out.empty() ? "" : ",") + std::to_string(c);
  return out.empty() ? "none" : out;
}

// Tries settings 0 to 17, each on a new head, so that the changes shown belong to one setting and
// do not add up. Shifts are compared for colour 0 alone.
void PrintSkew(const Family& family, const HeadRow& row) {
  bool any = false;
  for (unsigned setting = 0; setting <= 17; ++setting) {
    HeadPtr head = MakeHead(family, row.name);
    const std::vector<int> before = Offsets(*head, 0, row.offsetEntries);
    const unsigned short* map = head->GetNozzleMap(1);
    // The entries are copied, not just the pointer, so the comparison still works if the head
    // rewrites its table in place.
    const std::vector<unsigned short> mapBefore(map, map + row.mapEntries);
    // 0xFF is put in beforehand to detect a head that does not write a code.
    unsigned char code = 0xFF;
    head->SetNozzleMap(static_cast<unsigned short>(setting), &code);
    // Setting 0 decides this for the whole head: once its row is printed `any` is true, and a
    // later code of 255 is printed like the others.
    if (code == 0xFF && !any) return;  // the head has no skew correction
    if (!any) std::printf("  skew: setting, pattern code, offset changes (even/odd), map columns exchanged\n");
    any = true;
    std::printf("   %2u %4u  %s  columns %s\n", setting, code,
                OffsetChanges(before, Offsets(*head, 0, row.offsetEntries)).c_str(),
                ChangedColumns(mapBefore, head->GetNozzleMap(1), family.mapColumns).c_str());
  }
}

// Stops with 1 at the first head the factory cannot make; what was printed for earlier heads
// remains.
int Heads(const Family& family) {
  for (const HeadRow* row = family.heads; row->name; ++row) {
    HeadPtr head = MakeHead(family, row->name);
    if (!head) {
      std::fprintf(stderr, "mechanics: no head \"%s\"\n", row->name);
      return 1;
    }
    const unsigned size = row->mapEntries;
    // The arrays start at zero so that entries a head does not fill in print as 0.
    unsigned short banks[3] = {0, 0, 0}, banks1[3] = {0, 0, 0};
    int delays[Printhead::kMaxColors] = {0, 0, 0, 0};
    unsigned stagger[3] = {0, 0, 0};
    head->GetColorbankOffset(banks, 0, 0);
    head->GetColorbankOffset(banks1, 1, 0);
    head->GetColorDelays(delays);
    head->GetStaggerAmount(stagger);
    std::printf("%s\n", row->name);
    std::printf("  slot %u  head type %u  height %u  current size %u  reads per pass %u  vertical resolution %u\n",
                static_cast<unsigned>(head->GetSlotType()), static_cast<unsigned>(head->GetHeadType()),
                head->GetTotalHeadHeight(), head->GetCurrentHeadSize(), head->GetReadsPerPass(),
                head->GetVerticalHeadResolution());
    std::printf("  colours %u  fire groups: %u bytes, %u per byte, resolution x%u, %u colour(s)\n",
                head->GetNumberOfColorsOnHead(), head->GetFiregroupByteSize(), head->GetFiregroupsPerByte(),
                head->GetFiregroupResolutionMultiplier(), head->GetNumberColorsInFiregroup());
    std::printf("  head data %u  bank offsets %u,%u,%u  colour delays %d,%d,%d  stagger %u,%u,%u\n",
                head->GetHeadData(0), banks[0], banks[1], banks[2], delays[0], delays[1], delays[2], stagger[0],
                stagger[1], stagger[2]);
    std::printf("  variant 1: head data %u  bank offsets %u,%u,%u\n", head->GetHeadData(1), banks1[0], banks1[1],
                banks1[2]);
    const unsigned short* ltr = head->GetNozzleMap(1);
    const unsigned short* rtl = head->GetNozzleMap(0);
    PrintTable("map direction 1 (left to right)", ltr, size);
    // Pointers are compared, not contents: a head that uses one table for both directions has it
    // printed once.
    if (rtl != ltr) PrintTable("map direction 0 (right to left)", rtl, size);
    // This can change the head's state, so the maps are read and printed before it. The offsets
    // printed further down are those after the call, whereas PrintSkew works on new heads that
    // have not had it.
    head->SetNozzleMap();
    if (head->GetNozzleMap(1) != ltr || head->GetNozzleMap(0) != rtl)
      PrintTable("map of both directions after SetNozzleMap()", head->GetNozzleMap(1), size);
    PrintOffsets(*head, row->offsetEntries);
    PrintSkew(family, *row);
  }
  return 0;
}

#ifdef CVN_MECHANICS_PELLION
// ---- Shinglers ----

// A tapering shingler's mask table index for a nozzle row (mode 25 picks
// its set, A or B, by pass besides).
struct ShinglerRow {
  unsigned char mode;
  const char* name;
  // Gives the index for the report without going through the shingler object, so the index column
  // and the kept dots come from separate calls.
  unsigned (*index)(unsigned short nozzle);
  bool checkerboard;
};

// Modes 24 and 25 share the same index function; the last field gives mode 25 its set letter in
// the output. The modes listed here are the range that main accepts, 23 to 25.
const ShinglerRow kShinglers[] = {
    {23, "Shingle50_tapering", Shingle50_tapering::RampIndex, false},
    {24, "Shingle_taperedge", Shingle_taperedge::EdgeIndex, false},
    {25, "Shingle50_taperedge", Shingle_taperedge::EdgeIndex, true},
};

struct ShinglerDeleter {
  void operator()(Shingler* s) const { delete s; }
};

// One line per nozzle 0..639: the index, then per pass the dots the
// shingler keeps of a 32-dot group all set (mode 25: set letter and dots).
int Shinglers(unsigned mode) {
  for (const ShinglerRow& row : kShinglers) {
    // Mode 0 stands for no choice and lets all rows through.
    if (mode && mode != row.mode) continue;
    std::unique_ptr<Shingler, ShinglerDeleter> shingler(mono::CreateTaperingShingler(row.mode));
    if (!shingler) {
      std::fprintf(stderr, "mechanics: no shingler for mode %u\n", row.mode);
      return 1;
    }
    const unsigned passes = shingler->GetMaxPasses();
    std::printf("%s  mode %u  passes %u\n%6s %5s", row.name, row.mode, passes, "nozzle", "index");
    for (unsigned p = 0; p < passes; ++p) std::printf(" %6s%u", "pass", p);
    std::printf("\n");
    for (unsigned short nozzle = 0; nozzle < 640; ++nozzle) {
      std::printf("%6u %5u", nozzle, row.index(nozzle));
      for (unsigned p = 0; p < passes; ++p) {
        // The group is filled again for each pass because the shingler is handed the buffer
        // itself; dots cleared by one pass would otherwise be missing from the next. The four
        // bytes are the 32 dots, and `kept` is whatever the shingler reports for them.
        unsigned char group[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        unsigned int kept = 0;
        shingler->Shingle(static_cast<unsigned short>(p), static_cast<unsigned short>(p), nozzle, &kept, group,
                          group + sizeof group);
        // The letter is worked out here from the pass number, B for passes 1 and 3 and A for the
        // rest; it is not read from the shingler.
        if (row.checkerboard)
          std::printf("   %c %3u", p == 1 || p == 3 ? 'B' : 'A', kept);
        else
          std::printf(" %7u", kept);
      }
      std::printf("\n");
    }
  }
  return 0;
}
#endif

}  // namespace

// Exit codes are 0 for success, 1 when an object could not be created and 2 for wrong usage.
int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  const std::string command = argv[1];
  if (command == "families") {
    for (const Family& f : kFamilies) {
      std::printf("%s: planner %s, heads", f.name, f.planner);
      for (const HeadRow* row = f.heads; row->name; ++row) std::printf(" %s", row->name);
      std::printf("\n");
    }
    return 0;
  }
#ifdef CVN_MECHANICS_PELLION
  if (command == "shinglers") {
    unsigned long mode = 0;
    if (argc == 2) return Shinglers(0);
    // The mode is limited to 25 by the parser and to 23 from below here, so a typed 0 cannot pass
    // for "all modes".
    if (argc == 4 && std::string(argv[2]) == "--mode" && ParseUnsigned(argv[3], 25, mode) && mode >= 23)
      return Shinglers(static_cast<unsigned>(mode));
    Usage();
    return 2;
  }
#endif
  const bool moves = command == "moves" || command == "movement";
  // The command is checked before the options, so a mistyped command brings up the usage text and
  // not a complaint about an option.
  if (!moves && command != "heads") {
    Usage();
    return 2;
  }
  MoveOptions options;
  // Options come in pairs of name and value, hence the step of 2; a name without a value is an
  // error. `heads` accepts the options of `moves` too but uses just the family.
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc || !ParseMoveOption(argv[i], argv[i + 1], options)) {
      std::fprintf(stderr, "mechanics: bad option %s%s%s\n", argv[i], i + 1 < argc ? " " : "", i + 1 < argc ? argv[i + 1] : "");
      Usage();
      return 2;
    }
  }
  // This has to wait until all options are read, because --family may follow a nozzle option or
  // stand alone, and it sets the height that missing ranges are filled from.
  DefaultNozzles(options.nozzles, *options.family);
  DefaultNozzles(options.topNozzles, *options.family);
  DefaultNozzles(options.bottomNozzles, *options.family);
  return moves ? Moves(options) : Heads(*options.family);
}
