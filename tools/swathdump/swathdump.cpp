// swathdump: pushes a binary raster page through the swath builder with the
// test print mode and writes what comes out: every swath's header fields and
// bytes, and the page rebuilt from the swaths by undoing the rotation. It
// checks the rebuilt page against the input, that no dot fired twice and
// that the drop counts equal the dots printed, and says where the paper
// skipped white space.
//
// The input is a PPM image; a channel below 128 is a dot of its plane (red:
// cyan, green: magenta, blue: yellow). The rebuilt page is written the same
// way, one print row per image row.
#include "ppm.h"

#include <diz/sendswath.h>
#include <testswath/rig.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Options {
  std::string input, outputDir, libDir;
  // ratio is the number of print rows made from one image row; nozzles divided by passes is the
  // normal paper advance per swath.
  int passes = 1, nozzles = 16, ratio = 1, bidirectional = 1, dpi = 600;
};

void Usage() {
  std::fprintf(stderr,
               "usage: swathdump [--passes 1|2] [--nozzles N] [--ratio N] [--dpi N] [--bidirectional 0|1]\n"
               "                 [--lib DIR] --output DIR IMAGE.ppm\n"
               "Writes DIR/swaths.txt (header fields and bytes of every swath) and DIR/rebuilt.ppm.\n"
               "Exit status: 0 all checks hold, 1 a check failed, 2 usage or input error.\n");
}

// Takes a whole decimal number from low to high, both included, and leaves out alone on failure. A
// value too large for long shows up in errno.
bool ParseNumber(const char* text, int low, int high, int& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno || !end || *end || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg[0] != '-') {
      if (!o.input.empty()) return false;
      o.input = arg;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    bool ok = true;
    if (arg == "--passes") ok = ParseNumber(value, 1, 2, o.passes);
    else if (arg == "--nozzles") ok = ParseNumber(value, 8, 320, o.nozzles);
    else if (arg == "--ratio") ok = ParseNumber(value, 1, 4, o.ratio);
    else if (arg == "--dpi") ok = ParseNumber(value, 75, 4800, o.dpi);
    else if (arg == "--bidirectional") ok = ParseNumber(value, 0, 1, o.bidirectional);
    else if (arg == "--lib") o.libDir = value;
    else if (arg == "--output") o.outputDir = value;
    else ok = false;
    if (!ok) return false;
  }
  return !o.input.empty() && !o.outputDir.empty();
}

// The staging and install trees keep the libraries in lib/ beside bin/.
std::string DefaultLibDir() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "../lib";
  path[n] = '\0';
  std::string dir(path);
  dir.erase(dir.rfind('/'));
  return dir + "/../lib";
}

// A channel's index is the plane's index, and 128 is the first value that gives no dot: a pixel of
// 0, 255, 255 sets cyan alone, black sets three planes and white none.
testswath::Planes PlanesOf(const cvntools::PpmImage& image) {
  testswath::Planes planes(image.width, image.height, 3);
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x)
      for (unsigned p = 0; p < 3; ++p)
        if (image.pixels[(static_cast<size_t>(y) * image.width + x) * 3 + p] < 128) planes.Set(p, y, x);
  return planes;
}

// Dumps the header and the bytes of every swath in capture order. The print start is written as an
// offset from the swath start, since a raw address could differ from run to run.
void WriteSwaths(std::ofstream& out, const std::vector<testswath::CapturedSwath>& swaths) {
  for (size_t i = 0; i < swaths.size(); ++i) {
    const PrinterCommand::tagPrinterCmdSwathInfo& s = swaths[i].info;
    out << "swath " << i << "\n";
// The macro takes label and value from the same name, so they can not drift apart. The cast makes
// enums, flags and byte fields print as numbers; an unsigned char would otherwise go out as a
// character.
#define FIELD(name) out << #name "=" << static_cast<uint64_t>(s.name) << "\n";
    FIELD(m_b2Resolution) FIELD(m_b2FiregroupCount) FIELD(m_b2CyanFiregroupCount) FIELD(m_b2YellowFiregroupCount)
    FIELD(m_b2MagentaFiregroupCount) FIELD(m_b2LeftPrintPos) FIELD(m_b2NextLeftPrintPos)
    FIELD(m_b2NextRightPrintPos) FIELD(m_b2RightPrintPos) FIELD(m_b2CyanStartPos) FIELD(m_b2MagentaStartPos)
    FIELD(m_b2YellowStartPos) FIELD(m_ab4DotCount[0]) FIELD(m_ab4DotCount[1]) FIELD(m_ab4DotCount[2])
    FIELD(m_ab4DotCount[3]) FIELD(m_ab4DotCount[4]) FIELD(m_ab4DotCount[5]) FIELD(m_b4NextVertMoveBeforePrint)
    FIELD(m_b4SwathLength) FIELD(m_b4VertMoveBeforePrint) FIELD(m_bBytesPerFireGroup) FIELD(m_eCompression)
    FIELD(m_fEmptySwath) FIELD(m_ePrintHead) FIELD(m_eNextPrintHead) FIELD(m_ePrintDirection)
    FIELD(m_eNextPrintDirection) FIELD(m_b2SwathNozzelByteSize) FIELD(m_bOverflow) FIELD(m_b4SwathByteSize)
    FIELD(m_b2NextFiregroupCount) FIELD(m_b2NextCyanFiregroupCount) FIELD(m_b2NextYellowFiregroupCount)
    FIELD(m_b2NextMagentaFiregroupCount) FIELD(m_b2NextCyanStartPos) FIELD(m_b2NextMagentaStartPos)
    FIELD(m_eSlotType) FIELD(m_eNextSlotType) FIELD(m_b2NextYellowStartPos) FIELD(m_b2PrintSpeed)
    FIELD(m_b2NextPrintSpeed) FIELD(m_bNumPasses) FIELD(m_fInJumpZone) FIELD(m_bSkewPattern)
#undef FIELD
    out << "m_pbPrintStart=+" << (s.m_pbPrintStart - s.m_pbSwathStart) << "\n";
    static const char kHex[] = "0123456789abcdef";
    const std::vector<unsigned char>& bytes = swaths[i].bytes;
    // Lines hold up to 32 bytes and start with a decimal offset: 70 bytes give lines at 0, 32 and
    // 64, the last with 6 bytes.
    for (size_t at = 0; at < bytes.size(); at += 32) {
      out << "bytes " << at << " ";
      for (size_t k = at; k < bytes.size() && k < at + 32; ++k) out << kHex[bytes[k] >> 4] << kHex[bytes[k] & 15];
      out << "\n";
    }
  }
}

// Writes dots as 0 and gaps as 255, the reverse of the threshold in PlanesOf, so the file can be
// read back as input. A grey input does not come back byte for byte; a matching page shows its
// thresholded form.
bool WriteRebuilt(const std::string& path, const testswath::PageRebuilder& page, uint32_t width, uint32_t rows) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << rows << "\n255\n";
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t x = 0; x < width; ++x)
      for (unsigned p = 0; p < 3; ++p) row[x * 3 + p] = page.Dot(p, y, x) ? 0 : 255;
    out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
  // A stream that failed to open or to write stays in its failed state, so one test at the end
  // covers those steps.
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    Usage();
    return 2;
  }
  cvntools::PpmFile file;
  std::string error;
  if (!cvntools::ReadPpmFile(o.input, file, error)) {
    std::fprintf(stderr, "swathdump: %s: %s\n", o.input.c_str(), error.c_str());
    return 2;
  }
  const testswath::Planes planes = PlanesOf(file.image);

  testswath::SwathRig rig(o.libDir.empty() ? DefaultLibDir() : o.libDir);
  if (!rig.Ready()) {
    std::fprintf(stderr, "swathdump: can not load the core and the test print mode\n");
    return 2;
  }
  rig.Set("TestPasses", o.passes);
  rig.Set("TestNozzles", o.nozzles);
  rig.Set("TestBidirectional", o.bidirectional);
  testswath::PageSettings settings;
  settings.dpi = static_cast<uint32_t>(o.dpi);
  settings.ratio = static_cast<uint32_t>(o.ratio);
  // The first step that fails stops the rest, but the run goes on: what was captured is still
  // written out, and printed counts in the final verdict.
  const bool printed = rig.StartDocument() && rig.PrintPage(planes, settings) && rig.EndDocument();
  for (auto& e : rig.capture.errors)
    std::fprintf(stderr, "swathdump: error %s: %s\n", e["ErrorID"].c_str(), e["ErrorString"].c_str());

  std::ofstream swaths(o.outputDir + "/swaths.txt");
  WriteSwaths(swaths, rig.capture.swaths);
  const uint32_t rows = planes.height * settings.ratio;
  if (!swaths || !WriteRebuilt(o.outputDir + "/rebuilt.ppm", *rig.capture.page, planes.width, rows)) {
    std::fprintf(stderr, "swathdump: can not write into %s\n", o.outputDir.c_str());
    return 2;
  }

  // Print row y comes from image row y / ratio: at ratio 2, rows 0 and 1 both compare with image
  // row 0. A missing dot and an extra one count alike.
  uint64_t mismatches = 0;
  for (unsigned p = 0; p < 3; ++p)
    for (uint32_t y = 0; y < rows; ++y)
      for (uint32_t x = 0; x < planes.width; ++x)
        if (planes.Get(p, y / settings.ratio, x) != rig.capture.page->Dot(p, y, x)) ++mismatches;
  // One page has to leave exactly one drop count record. The loop stops at the first plane that
  // disagrees, so later planes get no line of output.
  bool countsMatch = rig.capture.dropCounts.size() == 1;
  std::printf("swaths: %zu\n", rig.capture.swaths.size());
  for (unsigned p = 0; p < 3 && countsMatch; ++p) {
    const std::string counted = rig.capture.dropCounts[0]["Slot1DropCount" + std::to_string(p + 1)];
    // A dot in the image is printed once per print row: 50 dots at ratio 2 must count as 100. The
    // comparison is made on text, so the record has to hold a plain decimal number.
    const uint64_t printedDots = planes.Count(p) * settings.ratio;
    std::printf("plane %u: drop count %s, dots %llu\n", p, counted.c_str(),
                static_cast<unsigned long long>(printedDots));
    countsMatch = counted == std::to_string(printedDots);
  }
  // With 16 nozzles and 2 passes the paper moves 8 rows between swaths; a move of 40 is reported
  // as a skip of 32. Skips are information and do not touch the exit code.
  const int advance = o.nozzles / o.passes;
  const std::vector<int32_t>& moves = rig.capture.page->Moves();
  for (size_t i = 0; i < moves.size(); ++i)
    if (moves[i] > advance) std::printf("skip before swath %zu: %d rows\n", i, moves[i] - advance);
  std::printf("rebuilt page equals input: %s\n", mismatches == 0 ? "yes" : "no");
  std::printf("dots fired twice: %llu\n", static_cast<unsigned long long>(rig.capture.dotsTwice));
  std::printf("drop counts equal dots: %s\n", countsMatch ? "yes" : "no");
  // Dots outside the page are part of the verdict though no line reports them.
  const bool ok = printed && rig.capture.errors.empty() && mismatches == 0 && rig.capture.dotsTwice == 0 &&
                  rig.capture.page->Outside() == 0 && countsMatch;
  return ok ? 0 : 1;
}
