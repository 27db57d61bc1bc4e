// cocorecord: printhead blocks as the colour correction sees them.
//
//   cocorecord decode [--kind 0|1] [--subfamily N] [--data FILE] BLOCK
//     unpacks the record of a printhead block file (its first byte skipped)
//     and prints the parity of every group, the patches, the check's marks,
//     repairs and verdict, and the expanded sets. The data file is the
//     default one unless --data names another (26,540 bytes).
//   cocorecord encode [--kind 0|1] [--lab FILE] [--lighter DL] [--hue DEG]
//                     [--chroma F] [--set P:L,a,b] [--flip BIT] [--mask M] OUTPUT
//     writes a block (lead byte and record) measuring the nominal head, or
//     the Lab values of FILE (one "L a b" line per patch), changed as asked;
//     --flip inverts a bit of the record (bit k: bit 7 - k mod 8 of byte k / 8).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cocodata.h"
#include "pa08/coco/measurement.h"
#include "recordencoder.h"

namespace {

// Returns the exit code, so a caller can report a bad command line with one return statement.
// Status 2 means wrong arguments, 1 a file that could not be read or written.
int Usage() {
  std::fprintf(stderr,
               "usage: cocorecord decode [--kind 0|1] [--subfamily N] [--data FILE] BLOCK\n"
               "       cocorecord encode [--kind 0|1] [--lab FILE] [--lighter DL] [--hue DEG] [--chroma F]\n"
               "                         [--set P:L,a,b] [--flip BIT] [--mask M] OUTPUT\n");
  return 2;
}

// Takes the text only as a whole: "12x" leaves end at the x, an empty string leaves end at text,
// and "inf" or "nan" fail the finite test. The value is overwritten even on failure, so callers
// must use it only after a true result.
bool Number(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == 0 && std::isfinite(value);
}

// A row of 0 or more with no mismatches left means one bit was located and corrected; any
// remaining mismatches are only counted. The ignored flag changes the wording, not the outcome.
void PrintParity(const char* what, const CoCoUncompress::Parity& p, bool ignored) {
  if (p.mismatches == 0 && p.row < 0)
    std::printf("%s: good\n", what);
  else if (p.mismatches == 0)
    std::printf("%s: corrected row %d column %d\n", what, p.row, p.column);
  else
    std::printf("%s: %d mismatching parity bits%s\n", what, p.mismatches, ignored ? " (ignored for sub-family 30)" : "");
}

void PrintSet(const char* title, const tagLAB* set, int n) {
  std::printf("%s\n", title);
  for (int p = 0; p < n; ++p) std::printf("  %3d  %7.2f %7.2f %7.2f\n", p, set[p].L, set[p].a, set[p].b);
}

// Parses the options, loads both files, lets the reader for the chosen kind unpack, check and
// expand, then prints its report stage by stage. The report is printed for refused records too, so
// the output shows where processing ended.
int Decode(int argc, char** argv) {
  int kind = 0;
  double subFamily = 0;
  std::string dataPath, blockPath;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    double v;
    // A value that fails these tests makes the whole condition false, and the argument then drops
    // through to Usage because it starts with a dash. Testing for exactly 0 or 1 also rejects 0.5
    // before the cast could truncate it.
    if (a == "--kind" && i + 1 < argc && Number(argv[i + 1], v) && (v == 0 || v == 1)) {
      kind = static_cast<int>(v);
      ++i;
    } else if (a == "--subfamily" && i + 1 < argc && Number(argv[i + 1], subFamily)) {
      ++i;
    } else if (a == "--data" && i + 1 < argc) {
      dataPath = argv[++i];
    } else if (blockPath.empty() && !a.empty() && a[0] != '-') {
      blockPath = a;
    } else {
      return Usage();
    }
  }
  if (blockPath.empty()) return Usage();
  std::vector<uint8_t> block, data;
  // The minimum length guarantees that a whole record follows the lead byte, since the readers get
  // a bare pointer without a size. Longer files are accepted up to 65536 bytes.
  if (!cocodata::ReadFileUpTo(blockPath, 65536, block) || block.size() < coco::kBlockBytes) {
    std::fprintf(stderr, "cocorecord: %s is not a printhead block of at least %zu bytes\n", blockPath.c_str(),
                 coco::kBlockBytes);
    return 1;
  }
  if (!cocodata::LoadCoCoData(dataPath, data)) {
    std::fprintf(stderr, "cocorecord: %s is not a data file of %u bytes\n", dataPath.c_str(), kCoCoDataFileSize);
    return 1;
  }

  coco::MeasurementReport report;
  const int patches = kind == 0 ? coco::kCmyPatches : coco::kKcmPatches;
  const int expandedCount = kind == 0 ? coco::kCmyExpanded : coco::kKcmExpanded;
  bool ok;
  std::vector<tagLAB> expanded;
  if (kind == 0) {
    coco::CmyPatchSets sets;
    // The pointer starts one byte in because the reader expects the record itself, without the
    // lead byte. A fractional sub-family loses its fraction in the cast.
    ok = coco::ReadCmyPatchSets(data.data(), block.data() + 1, static_cast<int32_t>(subFamily), sets, &report);
    // The patch sets live only inside this branch, so the expanded values are copied out for
    // printing after the verdict is known.
    expanded.assign(sets.measured, sets.measured + expandedCount);
  } else {
    coco::KcmPatchSets sets;
    ok = coco::ReadKcmPatchSets(data.data(), block.data() + 1, static_cast<int32_t>(subFamily), sets, &report);
    expanded.assign(sets.measured, sets.measured + expandedCount);
  }

  std::printf("%s record, sub-family %d\n", kind == 0 ? "colour (CMY)" : "photo (Kcm)", static_cast<int>(subFamily));
  const CoCoUncompress::Report& u = report.unpack;
  PrintParity("header", u.header, u.headerIgnored);
  std::printf("mask 0x%02X  pattern %02X %02X %02X %02X %02X %02X\n", u.mask, u.pattern[0], u.pattern[1],
              u.pattern[2], u.pattern[3], u.pattern[4], u.pattern[5]);
  for (int g = 0; g < CoCoUncompress::kGroups; ++g) {
    if (!u.groupRead[g]) continue;
    char what[64];
    if (g == CoCoUncompress::kPatternGroup)
      std::snprintf(what, sizeof what, "group %2d (pattern, not counted)", g);
    else if (2 * g + 1 < patches)
      std::snprintf(what, sizeof what, "group %2d (patches %d, %d)", g, 2 * g, 2 * g + 1);
    else
      std::snprintf(what, sizeof what, "group %2d (patch %d)", g, 2 * g);
    PrintParity(what, u.group[g], false);
  }
  PrintSet("patches as unpacked (L*, a*, b*):", report.decoded, patches);
  // The check's figures are shown only when unpacking succeeded; the patches above are printed
  // either way.
  if (report.unpacked) {
    const CoCoDC::Report& c = report.check;
    std::printf("check: mean difference %.3f, spread %.3f\n", c.mean, c.spread);
    int marked = 0;
    for (int p = 0; p < c.patches; ++p) {
      // Marks are kept per component, so one patch can have a repaired L* beside an untouched a*.
      // The repaired colour is added to the line when at least one mark is negative.
      const float* m = c.marks[p];
      if (m[0] == 0 && m[1] == 0 && m[2] == 0) continue;
      ++marked;
      std::printf("  patch %2d: start difference %.2f, marks L %g a %g b %g (1 suspect, -1 repaired)", p,
                  c.startDeltaE[p], m[0], m[1], m[2]);
      if (m[0] < 0 || m[1] < 0 || m[2] < 0)
        std::printf(" -> %.2f %.2f %.2f", c.repaired[p].L, c.repaired[p].a, c.repaired[p].b);
      std::printf("\n");
    }
    if (marked == 0) std::printf("  no patch marked\n");
  }
  if (ok) {
    std::printf("verdict: usable\n");
    PrintSet(kind == 0 ? "expanded to 149 (grid 0-124, grey 125-136, monitor 137-148):" : "expanded to 81 (9 x 9):",
             expanded.data(), expandedCount);
  } else {
    // The first name is the stage that refused the record, with "?" standing in for null; the one
    // in brackets is the check's own, more detailed reason when it has one.
    std::printf("verdict: refused at %s", report.refusedAt ? report.refusedAt : "?");
    if (report.check.refusedAt) std::printf(" (%s)", report.check.refusedAt);
    std::printf("\n");
  }
  // A refused record still returns 0, because decoding it was the task. Scripts have to read the
  // verdict line, not the exit status.
  return 0;
}

// Succeeds only with exactly count colours. Text after # is cut off, and a line whose first field
// is not a number is skipped, which covers blank and comment lines. A line that starts with a
// number but lacks a finite a or b fails the whole file.
bool ReadLabFile(const std::string& path, std::vector<tagLAB>& out, size_t count) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  out.clear();
  // The limit lets one colour too many in, so a surplus is noticed: with count 57 a 58th entry
  // ends the loop and the size test then returns false.
  while (std::getline(in, line) && out.size() <= count) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream fields(line);
    tagLAB lab;
    if (!(fields >> lab.L)) continue;
    if (!(fields >> lab.a >> lab.b) || !std::isfinite(lab.L) || !std::isfinite(lab.a) || !std::isfinite(lab.b))
      return false;
    out.push_back(lab);
  }
  return out.size() == count;
}

// Changes are applied in a fixed order, whatever the order of the options: base colours, then
// chroma, hue and lightness for the whole set, then single patches, then bit flips on the finished
// block.
int Encode(int argc, char** argv) {
  int kind = 0;
  std::string labPath, output;
  double lighter = 0, hue = 0, chroma = 1;
  std::vector<std::pair<int, tagLAB>> sets;
  std::vector<size_t> flips;
  cocorecord::RecordLayout layout;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    double v;
    if (a == "--kind" && more && Number(argv[i + 1], v) && (v == 0 || v == 1)) {
      kind = static_cast<int>(v);
      ++i;
    } else if (a == "--lab" && more) {
      labPath = argv[++i];
    } else if (a == "--lighter" && more && Number(argv[i + 1], lighter)) {
      ++i;
    } else if (a == "--hue" && more && Number(argv[i + 1], hue)) {
      ++i;
    } else if (a == "--chroma" && more && Number(argv[i + 1], chroma)) {
      ++i;
    } else if (a == "--flip" && more && Number(argv[i + 1], v) && v >= 0 && v < coco::kRecordBytes * 8.0) {
      flips.push_back(static_cast<size_t>(v));
      ++i;
    } else if (a == "--mask" && more && Number(argv[i + 1], v) && v >= 0 && v <= 255) {
      layout.mask = static_cast<uint8_t>(v);
      ++i;
    } else if (a == "--set" && more) {
      int p;
      tagLAB lab;
      // All four fields must be read. The patch number is checked only after the loop, because its
      // limit depends on the kind and --kind may follow --set.
      if (std::sscanf(argv[++i], "%d:%f,%f,%f", &p, &lab.L, &lab.a, &lab.b) != 4) return Usage();
      sets.emplace_back(p, lab);
    } else if (output.empty() && !a.empty() && a[0] != '-') {
      output = a;
    } else {
      return Usage();
    }
  }
  if (output.empty()) return Usage();
  const size_t count = kind == 0 ? coco::kCmyPatches : coco::kKcmPatches;
  std::vector<tagLAB> patches(count);
  if (!labPath.empty()) {
    if (!ReadLabFile(labPath, patches, count)) {
      std::fprintf(stderr, "cocorecord: %s does not hold %zu lines of L a b\n", labPath.c_str(), count);
      return 1;
    }
  } else if (kind == 0) {
    cocodata::NominalCmyPatches(patches.data());
  } else {
    cocodata::NominalKcmPatches(patches.data());
  }
  const double turn = hue * M_PI / 180.0;
  for (tagLAB& p : patches) {
    // Both scaled values are taken before p.a is overwritten, since the new b also needs the old
    // a. With chroma 1 and hue 90, a = 10, b = 0 becomes a = 0, b = 10.
    const double a = p.a * chroma, b = p.b * chroma;
    p.L = static_cast<float>(p.L + lighter);
    p.a = static_cast<float>(a * std::cos(turn) - b * std::sin(turn));
    p.b = static_cast<float>(a * std::sin(turn) + b * std::cos(turn));
  }
  // Set after the whole-set changes, so these patches keep the given values unshifted; for a patch
  // named twice the last value wins.
  for (const auto& s : sets) {
    if (s.first < 0 || static_cast<size_t>(s.first) >= count) return Usage();
    patches[static_cast<size_t>(s.first)] = s.second;
  }
  std::vector<uint8_t> block = cocorecord::EncodeBlock(kind, patches.data(), layout);
  // Flipping follows encoding, so the parity bits still describe the unflipped data and the
  // decoder sees an error. Offset 1 passes over the lead byte, which makes bit 0 the first bit of
  // the record.
  for (size_t bit : flips) cocorecord::FlipBit(block, bit, 1);
  std::FILE* out = std::fopen(output.c_str(), "wb");
  if (!out) {
    std::perror(output.c_str());
    return 1;
  }
  const bool written = std::fwrite(block.data(), 1, block.size(), out) == block.size();
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "cocorecord: writing %s failed\n", output.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  // The program name and the command are dropped, so the option loops start at index 0.
  if (command == "decode") return Decode(argc - 2, argv + 2);
  if (command == "encode") return Encode(argc - 2, argv + 2);
  return Usage();
}
