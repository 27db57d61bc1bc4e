// prndecode: reads a Marrowen printer stream (.prn) back. Lists every
// command in order; checks the length fields and the command set; decodes
// unit, word-mask and delta-row data; rebuilds every segment plane and
// raster line, checks the dot counts, and with --out writes them as PBM
// images into DIR.
//
// Exit status: 0 the stream is consistent, 1 at the first inconsistency
// (told on standard error after the commands before it), 2 usage, input or
// output error.
#include "prnstream.h"

#include <sys/stat.h>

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
               "usage: prndecode FILE.prn [--out DIR]\n"
               "Lists the printer commands of FILE and checks them; with --out, writes each swath\n"
               "segment (swathNNNN-cC.pbm, one row per fire group) and each raster page's lines\n"
               "(pageNN-lines.pbm, pageNN-planeP.pbm, from the page's first line) into DIR.\n"
               "A delta-coded row whose width no raw block has shown is taken as wide as the\n"
               "block's pixels.\n");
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

}  // namespace

int main(int argc, char** argv) {
  std::string input, out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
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
  if (!consistent) {
    std::fprintf(stderr, "prndecode: %s: offset %zu: %s\n", input.c_str(), where, why.c_str());
    return 1;
  }
  std::printf("%zu commands, %zu swaths, %zu raster pages: consistent\n", doc.commands.size(), doc.swaths.size(),
              doc.rasterPages.size());
  return 0;
}
