// cocobins: what the printhead colour correction does to a colour table.
//
//   cocobins [--data FILE] [--media N] [--quality N] [--set X] [--subfamily N]
//            [--scale S] TABLE COLOUR_BLOCK [PHOTO_BLOCK] OUTDIR
//
// Opens TABLE ("<name>.lut"), corrects a copy of every 'U', 'V' and 'W' bin
// with the printhead block files (lead byte and record, as cocorecord
// writes them) the way a page start does, and writes into OUTDIR, per bin
// N, "binN-before.pgm", "binN-after.pgm" and "binN-diff.pgm": each plane a
// row of 17 tiles of 17 x 17 entries (tile i0, rows i1, columns i2), planes
// one under the other; in the difference mid-grey is no change and every
// unit of change is 8 grey levels. A summary per plane goes to standard
// output. The data file is the default one unless --data names another
// (26,540 bytes); media 2, quality 2 and set G (one head; I for two) unless
// given.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cocodata.h"
#include "dizcolor/readlut.h"
#include "pa08/coco/brackwencoco.h"

namespace {

constexpr int kNodes = 17;
constexpr size_t kPlane = coco::kBinPlaneBytes;

int Usage() {
  std::fprintf(stderr,
               "usage: cocobins [--data FILE] [--media N] [--quality N] [--set X] [--subfamily N] [--scale S]\n"
               "                TABLE COLOUR_BLOCK [PHOTO_BLOCK] OUTDIR\n");
  return 2;
}

bool Integer(const char* text, long lo, long hi, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == 0 && value >= lo && value <= hi;
}

// One grey image of the planes: grey(plane, entry) gives each pixel.
template <typename Grey>
bool WritePgm(const std::string& path, unsigned planes, int scale, Grey grey) {
  const unsigned width = kNodes * kNodes * scale, height = planes * kNodes * scale;
  std::vector<uint8_t> image(static_cast<size_t>(width) * height);
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x) {
      const unsigned plane = y / (kNodes * scale), i1 = y / scale % kNodes;
      const unsigned i0 = x / (kNodes * scale), i2 = x / scale % kNodes;
      image[static_cast<size_t>(y) * width + x] = grey(plane, (i0 * kNodes + i1) * kNodes + i2);
    }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P5\n%u %u\n255\n", width, height);
  const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  return std::fclose(f) == 0 && ok;
}

const char* PlaneName(unsigned p) {
  static const char* const names[] = {"C", "M", "Y", "K", "c", "m", "k", "7", "8"};
  return p < 9 ? names[p] : "?";
}

void Summarise(unsigned bin, unsigned char letter, unsigned planes, const std::vector<uint8_t>& before,
               const std::vector<uint8_t>& after) {
  for (unsigned p = 0; p < planes; ++p) {
    long changed = 0, sum = 0;
    int least = 0, largest = 0;
    for (size_t e = 0; e < kPlane; ++e) {
      const int d = int(after[p * kPlane + e]) - int(before[p * kPlane + e]);
      if (!d) continue;
      if (changed == 0 || d < least) least = d;
      if (changed == 0 || d > largest) largest = d;
      ++changed;
      sum += d;
    }
    std::printf("bin %u '%c' plane %s: %ld entries changed", bin, letter, PlaneName(p), changed);
    if (changed)
      std::printf(", least %+d, largest %+d, mean %+.2f", least, largest, double(sum) / double(changed));
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string dataPath;
  long media = 2, quality = 2, subFamily = 3, scale = 4;
  int set = 0;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--data" && more) {
      dataPath = argv[++i];
    } else if (a == "--media" && more) {
      if (!Integer(argv[++i], 0, 255, media)) return Usage();
    } else if (a == "--quality" && more) {
      if (!Integer(argv[++i], 0, 255, quality)) return Usage();
    } else if (a == "--subfamily" && more) {
      if (!Integer(argv[++i], 0, 255, subFamily)) return Usage();
    } else if (a == "--scale" && more) {
      if (!Integer(argv[++i], 1, 16, scale)) return Usage();
    } else if (a == "--set" && more) {
      const char* s = argv[++i];
      if (std::strlen(s) != 1) return Usage();
      set = static_cast<unsigned char>(s[0]);
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage();
    } else {
      args.push_back(a);
    }
  }
  if (args.size() != 3 && args.size() != 4) return Usage();
  const bool twoHeads = args.size() == 4;
  if (!set) set = twoHeads ? 'I' : 'G';
  const std::string outDir = args.back();

  std::vector<uint8_t> data;
  if (!cocodata::LoadCoCoData(dataPath, data)) {
    std::fprintf(stderr, "cocobins: %s is not a correction data file of %u bytes\n", dataPath.c_str(),
                 kCoCoDataFileSize);
    return 1;
  }
  std::vector<uint8_t> color, photo;
  if (!cocodata::ReadFileUpTo(args[1], 1 << 16, color) ||
      (twoHeads && !cocodata::ReadFileUpTo(args[2], 1 << 16, photo))) {
    std::fprintf(stderr, "cocobins: cannot read a printhead block file\n");
    return 1;
  }

  ReadLUT table;
  if (!table.OpenLUT(args[0].c_str()) || !table.ReadLUTHeader() || table.GetLUTType() != '3') {
    std::fprintf(stderr, "cocobins: %s is not a three-dimensional colour table\n", args[0].c_str());
    return 1;
  }
  const unsigned dims = table.GetNumberOfDimensions();
  std::vector<unsigned> size(dims), index(dims, 0);
  std::vector<unsigned char> types(dims), letters(dims);
  size_t combinations = 1;
  for (unsigned d = 0; d < dims; ++d) {
    size[d] = table.GetDimensionSize(static_cast<unsigned char>(d));
    combinations *= size[d] ? size[d] : 1;
  }

  std::set<unsigned> seen;
  unsigned written = 0;
  BrackwenCoCo coco;
  for (size_t n = 0; n < combinations && dims; ++n) {
    size_t rest = n;
    for (unsigned d = dims; d-- > 0;) {
      index[d] = static_cast<unsigned>(size[d] ? rest % size[d] : 0);
      rest = size[d] ? rest / size[d] : rest;
    }
    // Every combination of the dimensions' letters names a bin (or none).
    for (unsigned d = 0; d < dims; ++d) {
      types[d] = table.GetDimensionType(static_cast<unsigned char>(d));
      letters[d] = table.GetValidValues(static_cast<unsigned char>(d), static_cast<unsigned char>(index[d]));
    }
    unsigned char* bin = table.GetBin(types.data(), letters.data(), static_cast<unsigned char>(dims));
    if (!bin) continue;
    unsigned offset = 0, stored = 0, length = 0;
    unsigned char letter = 0;
    unsigned planes = 0, stride = 0;
    table.GetInfo(&offset, &stored, &length);
    table.GetInfo('H', &letter);
    const bool fresh = seen.insert(offset).second;
    if (fresh && letter >= 'U' && letter <= 'W' && dizcolor::FormatShape(letter, &planes, &stride) &&
        length >= planes * kPlane) {
      const std::vector<uint8_t> before(bin, bin + planes * kPlane);
      std::vector<uint8_t> after = before;
      coco.ModifyBin(color.data(), static_cast<unsigned>(color.size()), photo.empty() ? nullptr : photo.data(),
                     static_cast<unsigned>(photo.size()), data.data(), static_cast<int32_t>(media), set,
                     static_cast<int32_t>(quality), after.data(), 0, letter, static_cast<int32_t>(subFamily));
      const std::string stem = outDir + "/bin" + std::to_string(written);
      const int s = static_cast<int>(scale);
      const bool ok =
          WritePgm(stem + "-before.pgm", planes, s, [&](unsigned p, size_t e) { return before[p * kPlane + e]; }) &&
          WritePgm(stem + "-after.pgm", planes, s, [&](unsigned p, size_t e) { return after[p * kPlane + e]; }) &&
          WritePgm(stem + "-diff.pgm", planes, s, [&](unsigned p, size_t e) {
            const int d = 128 + 8 * (int(after[p * kPlane + e]) - int(before[p * kPlane + e]));
            return static_cast<uint8_t>(d < 0 ? 0 : d > 255 ? 255 : d);
          });
      if (!ok) {
        std::fprintf(stderr, "cocobins: cannot write %s-*.pgm\n", stem.c_str());
        table.DeleteBin(bin);
        return 1;
      }
      Summarise(written, letter, planes, before, after);
      ++written;
    }
    table.DeleteBin(bin);
  }
  std::printf("%u bins written\n", written);
  return written ? 0 : 1;
}
