// colorrender: shows what the colour pipeline makes of an image. A PPM (P6)
// is sharpened, converted through a colour table and, for edge-to-edge
// pages, expanded; each ink plane is written as a PGM in which ink shows
// dark (value 255 - ink amount).
//
//   colorrender [options] input.ppm output-prefix
//     -t NAME        colour table (".lut" added), default: the pa08 default
//                    table next to the tool (../share/cvn/color/cvnpa08)
//     -s LETTER      cartridge set (LUT3 tables), default H
//     -d NUMBER      print-mode descriptor (LUT2 tables), default 6
//     -m N -p N -i N -q N   raw media code, colour preference, page intent,
//                    print quality (defaults 1, 1, 1, 2)
//     --sharpen N    sharpen with strength N (5 is the driver's default)
//     --expand T,L,R,B   edge-to-edge expansion with these over-sprays
// Writes output-prefix-0.pgm, output-prefix-1.pgm, ... one per plane.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dizcolor/inputraster.h"
#include "dizcolor/rasterexpansion.h"
#include "dizcolor/readlut.h"
#include "dizcolor/sharpen.h"
#include "ppm.h"

namespace {

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

bool ReadPpm(const char* path, Image& img) {
  cvntools::PpmFile file;
  std::string error;
  if (!cvntools::ReadPpmFile(path, file, error)) {
    std::fprintf(stderr, "colorrender: %s: %s\n", path, error.c_str());
    return false;
  }
  const cvntools::PpmImage& parsed = file.image;
  img.width = parsed.width;
  img.height = parsed.height;
  // The samples are copied into the image because the parsed file ends with this function.
  img.rgb.assign(parsed.pixels, parsed.pixels + static_cast<size_t>(parsed.width) * parsed.height * 3);
  return true;
}

// Stores a plane inverted, so ink 0 becomes white 255 and full ink 255 becomes 0. Rows go out one
// at a time through a small buffer, leaving the plane unchanged; the first short write ends the
// loop, and the file is still closed.
bool WritePgm(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& plane) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P5\n%u %u\n255\n", width, height);
  std::vector<uint8_t> row(width);
  bool ok = true;
  for (uint32_t y = 0; y < height && ok; ++y) {
    for (uint32_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(255 - plane[static_cast<size_t>(y) * width + x]);
    ok = std::fwrite(row.data(), 1, width, f) == width;
  }
  return std::fclose(f) == 0 && ok;
}

// Receives sharpened lines and places each by its yStart, so it does not matter when the sharpener
// delivers a line. Lines at or below the bottom edge are dropped. It keeps a reference, so the
// image must outlive it, and each line must hold width x 3 bytes.
struct Collect : dizcolor::SharpenSink {
  explicit Collect(Image& img) : out(img) {}
  int SendLine(const dizcolor::RasterFields& f, unsigned char* data) override {
    if (f.yStart < out.height)
      std::memcpy(&out.rgb[static_cast<size_t>(f.yStart) * out.width * 3], data, static_cast<size_t>(out.width) * 3);
    return 1;
  }
  Image& out;
};

std::string DefaultTable(const char* argv0) {
  char self[4096] = {0};
  // readlink adds no terminating zero, so the string is built from the returned length. If the
  // link cannot be read, the path the program was called by is used instead.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv0);
  dir = dir.substr(0, dir.find_last_of('/'));
  return dir + "/../share/cvn/color/cvnpa08";
}

int Usage() {
  std::fprintf(stderr,
               "usage: colorrender [-t table] [-s set] [-d descriptor] [-m media] [-p preference] [-i intent] "
               "[-q quality] [--sharpen N] [--expand T,L,R,B] input.ppm output-prefix\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string table = DefaultTable(argv[0]);
  int set = 'H', descriptor = 6, media = 1, preference = 1, intent = 1, quality = 2;
  int sharpen = 0;
  bool expand = false;
  unsigned spray[4] = {0, 0, 0, 0};
  int i = 1;
  // Options are taken in pairs of name and value, and the loop stops at the first argument without
  // a dash. The input and the prefix must therefore come last, and exactly two arguments may
  // remain.
  for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    const std::string opt = argv[i];
    const char* v = argv[i + 1];
    if (opt == "-t") table = v;
    else if (opt == "-s") set = static_cast<unsigned char>(v[0]);
    else if (opt == "-d") descriptor = std::atoi(v);
    else if (opt == "-m") media = std::atoi(v);
    else if (opt == "-p") preference = std::atoi(v);
    else if (opt == "-i") intent = std::atoi(v);
    else if (opt == "-q") quality = std::atoi(v);
    else if (opt == "--sharpen") sharpen = std::atoi(v);
    else if (opt == "--expand") {
      // All four over-sprays are required; fewer end in the usage text instead of an expansion
      // with zeros.
      expand = std::sscanf(v, "%u,%u,%u,%u", &spray[0], &spray[1], &spray[2], &spray[3]) == 4;
      if (!expand) return Usage();
    } else {
      return Usage();
    }
  }
  if (argc - i != 2) return Usage();
  Image img;
  if (!ReadPpm(argv[i], img)) {
    std::fprintf(stderr, "colorrender: %s is not a binary PPM of 8-bit samples\n", argv[i]);
    return 1;
  }
  const std::string prefix = argv[i + 1];

  if (sharpen > 0) {
    dizcolor::Sharpener s;
    if (!s.Begin(1, img.width, static_cast<uint32_t>(sharpen))) return 1;
    // Sharpened lines go to a copy, so the rows still to be fed in are the original pixels. A row
    // the sink never receives keeps its unsharpened content.
    Image out = img;
    Collect sink(out);
    for (uint32_t y = 0; y < img.height; ++y) {
      dizcolor::RasterFields f;
      f.format = 1, f.yStart = y, f.xEndOffset = img.width, f.pixelsPerRaster = img.width;
      f.bytesPerRaster = img.width * 3;
      s.TakeLine(f, &img.rgb[static_cast<size_t>(y) * img.width * 3], sink);
    }
    // Flush gets the sink as well, so lines still held back after the last input line can reach
    // the copy before it replaces the image.
    s.Flush(sink);
    img = std::move(out);
  }

  ReadLUT reader;
  // The order matters: the table is opened, its header read, the properties set, and only then are
  // the bins picked. A failed open skips the header read.
  if (!reader.OpenLUT(table.c_str()) || !reader.ReadLUTHeader()) {
    std::fprintf(stderr, "colorrender: cannot read colour table %s.lut\n", table.c_str());
    return 1;
  }
  reader.SetReadLUTProperties(descriptor, set, media, preference, intent, quality, 1, 1);
  RGBInputRaster raster;
  if (!raster.GetBinList(&reader)) {
    std::fprintf(stderr, "colorrender: the table has no usable bin for these settings\n");
    return 1;
  }
  // The plane count comes from the chosen bins, so it is read only after GetBinList succeeds; it
  // sizes the buffers below and the number of output files.
  const unsigned planes = raster.GetPlanes();
  const uint32_t W = img.width, H = img.height;
  // One converted row holds its planes one after another, W bytes each: with W = 100, plane 2
  // starts at byte 200.
  std::vector<uint8_t> line(static_cast<size_t>(planes) * W);

  RasterExpansion x;
  dizcolor::ExpansionGeometry g;
  // Expansion needs a page taller than wide. Square images are left alone too and get the same
  // message as landscape ones, and the output keeps the input size.
  const bool doExpand = expand && H > W;
  uint32_t outW = W, outH = H;
  if (doExpand) {
    // This call takes height before width, while Initialize below takes width before height;
    // swapping them would compile without complaint.
    g = dizcolor::ComputeExpansionGeometry(H, W, static_cast<uint16_t>(spray[0]), static_cast<uint16_t>(spray[1]),
                                           static_cast<uint16_t>(spray[2]), static_cast<uint16_t>(spray[3]));
    x.Initialize(g.Gv, g.Gh, W, H, g.EW, g.EH, static_cast<uint16_t>(spray[0]), static_cast<uint16_t>(spray[1]),
                 static_cast<uint16_t>(spray[2]), static_cast<uint16_t>(spray[3]));
    outW = g.EW, outH = g.EH;
  } else if (expand) {
    std::fprintf(stderr, "colorrender: landscape images are not expanded\n");
  }
  std::vector<std::vector<uint8_t>> out(planes, std::vector<uint8_t>(static_cast<size_t>(outW) * outH, 0));
  std::vector<uint8_t> wide(static_cast<size_t>(planes) * outW);
  for (uint32_t y = 0; y < H; ++y) {
    raster.Convert(&img.rgb[static_cast<size_t>(y) * W * 3], line.data(), 0, W, W);
    if (!doExpand) {
      for (unsigned p = 0; p < planes; ++p)
        std::memcpy(&out[p][static_cast<size_t>(y) * W], &line[static_cast<size_t>(p) * W], W);
      continue;
    }
    // The row buffer is reused, so it is cleared to no ink; pixels the expansion does not write
    // would otherwise keep ink from the row before.
    std::fill(wide.begin(), wide.end(), 0);
    unsigned s = 0, e = 0, ny = 0;
    x.HorizontalExpansionAlgorithm(line.data(), 0, W, wide.data(), &s, &e, static_cast<unsigned short>(planes), W);
    const int twice = x.VerticalExpansionAlgorithm(y, &ny);
    // A result of 0 writes the widened row once, at ny; a result of 1 repeats it at ny + 1, which
    // is how the page grows in height.
    for (int k = 0; k <= twice; ++k) {
      const uint32_t row = ny + k;
      // The first test protects the unsigned subtraction in the second, which would wrap for rows
      // above the skip. With topSkip 5, row 4 is dropped and row 5 becomes output row 0; rows from
      // EH on are cut off at the bottom.
      if (row < g.topSkip || row - g.topSkip >= g.EH) continue;
      for (unsigned p = 0; p < planes; ++p)
        std::memcpy(&out[p][static_cast<size_t>(row - g.topSkip) * outW], &wide[static_cast<size_t>(p) * outW], outW);
    }
  }
  // The bins are released only after the last Convert call and while the reader they came from
  // still exists.
  raster.DeleteBinList(&reader);
  for (unsigned p = 0; p < planes; ++p) {
    const std::string path = prefix + "-" + std::to_string(p) + ".pgm";
    // The first plane that cannot be written ends the run with status 1; files of earlier planes
    // stay on disk.
    if (!WritePgm(path, outW, outH, out[p])) {
      std::fprintf(stderr, "colorrender: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  std::fprintf(stderr, "colorrender: %u planes of %u x %u written\n", planes, outW, outH);
  return 0;
}
