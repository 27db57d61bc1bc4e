// prndecode: reads a Marrowen printer stream (.prn) back. Lists every
// command in order; checks the length fields and the command set; decodes
// unit, word-mask and delta-row data; rebuilds every segment plane and
// raster line, checks the dot counts, tells how many dots each printhead
// (black, colour, photo) fires, and with --out writes them as PBM images
// into DIR; with --preview, one PPM of everything printed, each ink's dots
// in its colour.
//
// Exit status: 0 the stream is consistent, 1 at the first inconsistency
// (told on standard error after the commands before it), 2 usage, input or
// output error.
#include "prnstream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Larger files are not read.
constexpr long kMaxFileBytes = 1L << 30;
// Rows an image of raster lines may span.
constexpr uint64_t kMaxImageRows = 1000000;

void Usage() {
  std::fprintf(stderr,
               "usage: prndecode FILE.prn [--out DIR] [--preview IMAGE.ppm]\n"
               "Lists the printer commands of FILE and checks them; with --out, writes each swath\n"
               "segment (swathNNNN-cC.pbm, one row per fire group) and each raster page's lines\n"
               "(pageNN-lines.pbm, pageNN-planeP.pbm, from the page's first line) into DIR.\n"
               "A delta-coded row whose width no raw block has shown is taken as wide as the\n"
               "block's pixels.\n"
               "--preview writes one RGB image: each swath as a band in stream order (a fire\n"
               "group per column, its nozzle bits downwards), then each raster page's planes\n"
               "(a line per row); the dots of each ink in its colour, overlapping inks mixed.\n");
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && size <= kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    bytes->resize(static_cast<size_t>(size));
    ok = std::fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
  }
  std::fclose(f);
  return ok;
}

// A PBM of `rows` rows of `rowBytes` bytes; `row(i)` lends row i or null
// for a blank one.
template <typename RowOf>
bool WritePbm(const std::string& path, const std::string& comment, size_t rowBytes, uint64_t rows, RowOf row) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fprintf(f, "P4\n# %s\n%zu %llu\n", comment.c_str(), rowBytes * 8,
                         static_cast<unsigned long long>(rows)) > 0;
  const std::vector<uint8_t> blank(rowBytes, 0);
  for (uint64_t i = 0; ok && i < rows; ++i) {
    const std::vector<uint8_t>* r = row(i);
    const uint8_t* bytes = r ? r->data() : blank.data();
    const size_t have = r ? std::min(r->size(), rowBytes) : rowBytes;
    ok = std::fwrite(bytes, 1, have, f) == have && (have == rowBytes || std::fwrite(blank.data(), 1, rowBytes - have, f) == rowBytes - have);
  }
  return std::fclose(f) == 0 && ok;
}

bool WriteLines(const std::string& path, const std::map<uint64_t, std::vector<uint8_t>>& lines) {
  if (lines.empty()) return true;
  const uint64_t first = lines.begin()->first;
  const uint64_t rows = lines.rbegin()->first - first + 1;
  if (rows > kMaxImageRows) {
    std::fprintf(stderr, "prndecode: %s would span %llu rows; not written\n", path.c_str(),
                 static_cast<unsigned long long>(rows));
    return false;
  }
  size_t width = 0;
  for (const auto& line : lines) width = std::max(width, line.second.size());
  return WritePbm(path, "first line " + std::to_string(first), width, rows, [&](uint64_t i) {
    auto at = lines.find(first + i);
    return at == lines.end() ? nullptr : &at->second;
  });
}

bool WriteImages(const std::string& dir, const prn::Document& doc) {
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
  bool ok = true;
  char name[64];
  for (size_t s = 0; s < doc.swaths.size(); ++s) {
    for (const prn::Segment& g : doc.swaths[s].segments) {
      std::snprintf(name, sizeof name, "/swath%04zu-c%u.pbm", s + 1, g.color);
      const size_t b = g.bytesPerFireGroup ? g.bytesPerFireGroup : g.plane.size();
      const uint64_t rows = b ? g.plane.size() / b : 0;
      std::vector<uint8_t> row;
      ok = WritePbm(dir + name, "one row per fire group", b, rows,
                    [&](uint64_t i) {
                      row.assign(g.plane.begin() + static_cast<ptrdiff_t>(i * b),
                                 g.plane.begin() + static_cast<ptrdiff_t>((i + 1) * b));
                      return &row;
                    }) &&
           ok;
    }
  }
  for (size_t p = 0; p < doc.rasterPages.size(); ++p) {
    const prn::RasterPage& page = doc.rasterPages[p];
    std::snprintf(name, sizeof name, "/page%02zu-lines.pbm", p + 1);
    ok = WriteLines(dir + name, page.lines) && ok;
    for (const auto& plane : page.planes) {
      std::snprintf(name, sizeof name, "/page%02zu-plane%u.pbm", p + 1, plane.first);
      ok = WriteLines(dir + name, plane.second) && ok;
    }
  }
  return ok;
}

// What one ink takes away from white paper (red, green, blue kept, of 255).
struct Ink {
  uint8_t r, g, b;
};
const Ink kBlack{0, 0, 0}, kCyan{0, 255, 255}, kMagenta{255, 0, 255}, kYellow{255, 255, 0},
    kLightCyan{128, 255, 255}, kLightMagenta{255, 128, 255}, kGrey{96, 96, 96};

// The printheads, and which one fires a swath segment (by its head letter's
// place in the family's letter triple: black, photo, colour) or a raster
// plane (by its code); whole raster lines are a black page's.
enum Printhead { kBlackHead, kPhotoHead, kColourHead };
Printhead SegmentHead(uint8_t headLetter) {
  static const char kLetters[] = "!\"#123QRSABC";
  const char* at = std::find(kLetters, kLetters + 12, static_cast<char>(headLetter));
  static const Printhead kByPlace[3] = {kBlackHead, kPhotoHead, kColourHead};
  return at == kLetters + 12 ? kBlackHead : kByPlace[(at - kLetters) % 3];
}

// A swath segment's ink by its head and its colour code 1-3.
Ink SegmentInk(uint8_t headLetter, uint8_t color) {
  static const Ink kPhoto[4] = {kGrey, kLightCyan, kLightMagenta, kGrey};
  static const Ink kColour[4] = {kBlack, kCyan, kMagenta, kYellow};
  const Printhead head = SegmentHead(headLetter);
  if (head == kBlackHead) return kBlack;
  return (head == kPhotoHead ? kPhoto : kColour)[color < 4 ? color : 0];
}

// Raster plane codes: C, M, Y, K of the colour and black pages (a black
// plane alone is code 3 too), then the light inks and the black beside the
// photo cartridge; each with its ink and the printhead that fires it.
struct PlaneKind {
  Ink ink;
  Printhead head;
};
const PlaneKind& KindOfPlane(uint8_t code) {
  static const PlaneKind kPlanes[7] = {{kCyan, kColourHead},      {kMagenta, kColourHead},
                                       {kYellow, kColourHead},    {kBlack, kBlackHead},
                                       {kLightCyan, kPhotoHead}, {kLightMagenta, kPhotoHead},
                                       {kBlack, kBlackHead}};
  return kPlanes[code % 7];
}

uint64_t DotsIn(const std::vector<uint8_t>& bits) {
  uint64_t dots = 0;
  for (uint8_t b : bits) dots += static_cast<uint64_t>(__builtin_popcount(b));
  return dots;
}

// "dots by printhead: black N, colour N, photo N": which printheads the
// stream fires, and how much.
void PrintDotsByPrinthead(const prn::Document& doc) {
  uint64_t dots[3] = {0, 0, 0};
  for (const prn::Swath& s : doc.swaths)
    for (const prn::Segment& g : s.segments) dots[SegmentHead(s.headLetter)] += DotsIn(g.plane);
  for (const prn::RasterPage& page : doc.rasterPages) {
    for (const auto& l : page.lines) dots[kBlackHead] += DotsIn(l.second);
    for (const auto& plane : page.planes)
      for (const auto& l : plane.second) dots[KindOfPlane(plane.first).head] += DotsIn(l.second);
  }
  std::printf("dots by printhead: black %llu, colour %llu, photo %llu\n",
              static_cast<unsigned long long>(dots[kBlackHead]), static_cast<unsigned long long>(dots[kColourHead]),
              static_cast<unsigned long long>(dots[kPhotoHead]));
}

// The preview canvas: white paper that inks darken by multiplication.
class Canvas {
 public:
  Canvas(size_t width, size_t height) : m_width(width), m_height(height), m_rgb(width * height * 3, 255) {}
  void Dot(size_t x, size_t y, Ink ink) {
    if (x >= m_width || y >= m_height) return;
    uint8_t* p = &m_rgb[(y * m_width + x) * 3];
    p[0] = static_cast<uint8_t>(p[0] * ink.r / 255);
    p[1] = static_cast<uint8_t>(p[1] * ink.g / 255);
    p[2] = static_cast<uint8_t>(p[2] * ink.b / 255);
  }
  // Each set bit of `bits` (MSB first) at column bit of row y; a row of
  // `from` dots to the inch is widened to `to` dots to the inch.
  void Bits(size_t y, const uint8_t* bits, size_t bytes, Ink ink, uint32_t from = 1, uint32_t to = 1) {
    for (size_t i = 0; i < bytes; ++i)
      for (int b = 0; b < 8; ++b) {
        if (!(bits[i] & (0x80 >> b))) continue;
        const uint64_t x = i * 8 + static_cast<size_t>(b);
        for (uint64_t column = x * to / from; column < (x + 1) * to / from; ++column) Dot(column, y, ink);
      }
  }
  bool Write(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fprintf(f, "P6\n%zu %zu\n255\n", m_width, m_height) > 0 &&
              std::fwrite(m_rgb.data(), 1, m_rgb.size(), f) == m_rgb.size();
    return std::fclose(f) == 0 && ok;
  }

 private:
  size_t m_width, m_height;
  std::vector<uint8_t> m_rgb;
};

// Largest preview written (pixels of each side).
constexpr uint64_t kMaxPreviewSide = 1u << 16;

bool WritePreview(const std::string& path, const prn::Document& doc) {
  // Sizes first: a band per swath (fire groups wide, bits tall) with a
  // blank row between, then a band per raster page.
  uint64_t width = 1, height = 0;
  for (const prn::Swath& s : doc.swaths) {
    uint64_t bits = 0;
    for (const prn::Segment& g : s.segments) {
      const uint64_t b = g.bytesPerFireGroup ? g.bytesPerFireGroup : 0;
      bits = std::max(bits, b * 8);
      if (b) width = std::max<uint64_t>(width, g.plane.size() / b);
    }
    height += bits + 1;
  }
  for (const prn::RasterPage& page : doc.rasterPages) {
    uint64_t first = UINT64_MAX, last = 0;
    auto extent = [&](const std::map<uint64_t, std::vector<uint8_t>>& lines) {
      for (const auto& l : lines) {
        first = std::min(first, l.first);
        last = std::max(last, l.first);
        width = std::max<uint64_t>(width, l.second.size() * 8);
      }
    };
    extent(page.lines);
    for (const auto& plane : page.planes) extent(plane.second);
    if (first <= last) height += last - first + 2;
  }
  height = std::max<uint64_t>(height, 1);
  if (width > kMaxPreviewSide || height > kMaxPreviewSide) {
    std::fprintf(stderr, "prndecode: a preview of %llu x %llu pixels is not written\n",
                 static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
    return false;
  }
  Canvas canvas(static_cast<size_t>(width), static_cast<size_t>(height));
  size_t top = 0;
  for (const prn::Swath& s : doc.swaths) {
    size_t bits = 0;
    for (const prn::Segment& g : s.segments) {
      const size_t b = g.bytesPerFireGroup;
      if (!b) continue;
      bits = std::max(bits, b * 8);
      const Ink ink = SegmentInk(s.headLetter, g.color);
      for (size_t group = 0; group < g.plane.size() / b; ++group)
        for (size_t bit = 0; bit < b * 8; ++bit)
          if (g.plane[group * b + bit / 8] & (0x80 >> (bit % 8))) canvas.Dot(group, top + bit, ink);
    }
    top += bits + 1;
  }
  for (const prn::RasterPage& page : doc.rasterPages) {
    uint64_t first = UINT64_MAX, last = 0;
    for (const auto& l : page.lines) first = std::min(first, l.first), last = std::max(last, l.first);
    for (const auto& plane : page.planes)
      for (const auto& l : plane.second) first = std::min(first, l.first), last = std::max(last, l.first);
    if (first > last) continue;
    for (const auto& l : page.lines) canvas.Bits(top + (l.first - first), l.second.data(), l.second.size(), kBlack);
    for (const auto& plane : page.planes) {
      // The narrower slot-2 plane is drawn at the page's resolution.
      const bool narrow = plane.first == 3 && page.narrowPlaneRes[1];
      const uint32_t from = narrow ? page.narrowPlaneRes[1] : 1, to = narrow ? page.narrowPlaneRes[0] : 1;
      for (const auto& l : plane.second)
        canvas.Bits(top + (l.first - first), l.second.data(), l.second.size(), KindOfPlane(plane.first).ink, from, to);
    }
    top += static_cast<size_t>(last - first) + 2;
  }
  return canvas.Write(path);
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, out, preview;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (arg == "--preview" && i + 1 < argc) {
      preview = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && input.empty()) {
      input = arg;
    } else {
      Usage();
      return 2;
    }
  }
  if (input.empty()) {
    Usage();
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (!ReadFile(input, &bytes)) {
    std::fprintf(stderr, "prndecode: cannot read %s (at most %ld bytes)\n", input.c_str(), kMaxFileBytes);
    return 2;
  }
  prn::Document doc;
  std::string why;
  size_t where = 0;
  const bool consistent = prn::Decode(bytes.data(), bytes.size(), &doc, &why, &where);
  for (size_t i = 0; i < doc.commands.size(); ++i)
    std::printf("%4zu %8zu  %s\n", i, doc.commands[i].offset, doc.commands[i].text.c_str());
  if (!out.empty() && !WriteImages(out, doc)) {
    std::fprintf(stderr, "prndecode: cannot write the images into %s\n", out.c_str());
    return 2;
  }
  if (!preview.empty() && !WritePreview(preview, doc)) {
    std::fprintf(stderr, "prndecode: cannot write the preview %s\n", preview.c_str());
    return 2;
  }
  if (!consistent) {
    std::fprintf(stderr, "prndecode: %s: offset %zu: %s\n", input.c_str(), where, why.c_str());
    return 1;
  }
  PrintDotsByPrinthead(doc);
  std::printf("%zu commands, %zu swaths, %zu raster pages: consistent\n", doc.commands.size(), doc.swaths.size(),
              doc.rasterPages.size());
  return 0;
}
