// halftone: shows what a halftoning plug-in makes of an image. The plug-in
// is loaded by path like the engine loads it, its element "EHalftoneModule"
// is created by name and fed one page: a PGM or PPM (or a generated ramp)
// as contone ink planes, one raster per image row. Every output plane is
// written as a PBM (dots black) and its dot share printed beside the share
// its ink asks for: the plane's weight (as the element describes it) times
// its mean level, over 4080.
//
//   halftone [options] input.pgm|input.ppm output-prefix
//   halftone [options] --ramp WIDTHxHEIGHT output-prefix
//     --family NAME      plug-in of this family from the tool's lib folder
//                        (pa08 for halftone, pc08 for halftone-pc08, pd08
//                        for halftone-pd08: each build links one family's
//                        framework, the one its plug-ins are built against;
//                        family 6's one-library engine is its own plug-in)
//     --plugin PATH      plug-in library by path instead
//     -d N, --descriptor N
//                        binary descriptor (print mode); default: the
//                        family's
//     --kernel NAME      the first print mode of the pa08 selection table
//                        whose kernel is NAME, with the "Azurline" and
//                        "UseAlternateModes" that select it (halftone only)
//     -r DPI             horizontal input resolution (default 600, or the
//                        print mode's output resolution when that is lower)
//     --azurline N       page property "Azurline" (default 0)
//     --alternate N      page property "UseAlternateModes" (default 0)
//     --media N          page property "MediaType" (default 1, plain)
//     --quality N        page property "PrintQuality" (default 2, normal)
//     --dot-management NAME  the halftoned lines go on through the plug-in's
//                        "EDotManagement" with that dot-management class
//                        (glossy filters: "DorminthDotManagement"); the
//                        PBMs then show the lines it sends on
//
// Ink from the image: 255 minus the sample. A PPM gives cyan, magenta and
// yellow from red, green and blue; a PGM gives its ink to every colour.
// Each contone plane gets its ink by the name the element gives it
// ("InputPlaneNames"; an element that gives none reads 1 K; 3 C, M, Y;
// 4 C, M, Y, K; 6 C, M, Y, K, c, m). Beside colour planes, a black plane
// takes the ink the three colours share, and they keep the rest; alone it
// takes the image's grey. Light inks get nothing. The ramp runs from 0 to
// 255 across every plane the print mode reads.
// Writes output-prefix-<plane>.pbm for planes C, M, Y, K, c (as "lc") and
// m (as "lm"); an element that names its output lines ("OutputLines")
// gets one PBM per line under that name.
//
// Every plane's line says its dot count. The family-6 build also prints the
// three black tallies its element hands on with every line, summed over the
// page ("tallies: T0 T1 T2").
#include <diz/qendpage.h>
#include <diz/qobjects.h>
#include <diz/qraster.h>
#include <diz/qstartpage.h>
#include <diz/qtypes.h>
#include <unistd.h>
#include <zyta/eobject.h>
#include <zyta/framework.h>
#include <zyta/pad.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#if !defined(CVN_HALFTONE_DORMINTH) && !defined(CVN_HALFTONE_PELLION)
#define CVN_HALFTONE_PA08 1
#include "pa08/halftoneselection.h"
#endif
#ifdef CVN_HALFTONE_PELLION
#include <mono/pellionhalftone.h>
#endif
#include "ppm.h"

namespace {

// The plug-ins the tool knows by family; more families are more rows.
struct Family {
  const char* name;
  const char* plugin;  // extension-less library name in the lib folder
  int32_t descriptor;  // default print mode
};
const Family kFamilies[] = {
#if defined(CVN_HALFTONE_DORMINTH)
    {"pc08", "libcvnpc08hpeh", 8},
#elif defined(CVN_HALFTONE_PELLION)
    {"pd08", "libcvnpd08hpec", 49},
#else
    {"pa08", "libcvnpa08hpeh", 49},
#endif
};

// What the dot-management element needs of a print mode's page, by
// descriptor: its planes and slot resolutions, and whether its lines come
// back with slot 2 (the last three planes) at twice the width of the others.
struct DotManagedMode {
  int32_t descriptor;
  uint32_t planes, slot1, slot2;
  bool slot2Expanded;
};
const DotManagedMode kDotManagedModes[] = {
    {108, 9, 1200, 1200, false},
    {109, 9, 4800, 4800, true},
};

struct Options {
  const Family* family = &kFamilies[0];
  std::string plugin;
  std::string dotManagement;
  int32_t descriptor = -1;
  std::string kernel;
  uint32_t resolution = 0, azurline = 0, alternate = 0;  // resolution 0: by the print mode
  int32_t media = 1, quality = 2;                          // plain, normal
  uint32_t rampWidth = 0, rampHeight = 0;
  std::string input, prefix;
};

// Contone ink by plane, width * height samples each, in the order C, M, Y, K.
struct Ink {
  uint32_t width = 0, height = 0;
  bool ramp = false;  // every plane the same ramp
  std::vector<uint8_t> cyan, magenta, yellow, gray;
};

std::string LibFolder() {
  char self[4096] = {0};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(".");
  return dir.substr(0, dir.find_last_of('/')) + "/../lib/";
}

bool LoadImage(const std::string& path, Ink& ink) {
  cvntools::PpmFile file;
  std::string error;
  if (!cvntools::ReadPnmFile(path, file, error)) {
    std::fprintf(stderr, "halftone: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  const cvntools::PpmImage& img = file.image;
  ink.width = img.width;
  ink.height = img.height;
  const size_t n = static_cast<size_t>(img.width) * img.height;
  ink.cyan.resize(n), ink.magenta.resize(n), ink.yellow.resize(n), ink.gray.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = img.pixels + i * img.channels;
    const uint8_t r = s[0], g = img.channels == 3 ? s[1] : s[0], b = img.channels == 3 ? s[2] : s[0];
    ink.cyan[i] = static_cast<uint8_t>(255 - r);
    ink.magenta[i] = static_cast<uint8_t>(255 - g);
    ink.yellow[i] = static_cast<uint8_t>(255 - b);
    ink.gray[i] = static_cast<uint8_t>(255 - (r * 299 + g * 587 + b * 114 + 500) / 1000);
  }
  return true;
}

void MakeRamp(uint32_t width, uint32_t height, Ink& ink) {
  ink.width = width;
  ink.height = height;
  ink.ramp = true;
  const size_t n = static_cast<size_t>(width) * height;
  ink.cyan.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t x = static_cast<uint32_t>(i % width);
    ink.cyan[i] = static_cast<uint8_t>(width > 1 ? x * 255 / (width - 1) : 255);
  }
  ink.magenta = ink.yellow = ink.gray = ink.cyan;
}

// Sums of the contone levels fed, by contone plane.
struct Levels {
  std::vector<uint64_t> sum;
  uint64_t samples = 0;  // per plane
  void Add(const std::vector<uint8_t>& line, size_t planes, uint32_t width) {
    sum.resize(planes);
    for (size_t p = 0; p < planes; ++p)
      for (uint32_t x = 0; x < width; ++x) sum[p] += line[p * width + x];
    samples += width;
  }
  double Mean(size_t plane) const {
    return samples && plane < sum.size() ? double(sum[plane]) / double(samples) : 0.0;
  }
};

// The contone planes the element reads, by name: as it names them, else as
// the pa08 and family-6 elements order them by count.
std::vector<std::string> InputPlaneNames(const std::string& named, uint32_t planes) {
  std::vector<std::string> names;
  std::stringstream in(named);
  for (std::string item; std::getline(in, item, ',');) names.push_back(item);
  if (!names.empty()) return names;
  static const char* const kByCount[] = {"", "K", "", "C,M,Y", "C,M,Y,K", "", "C,M,Y,K,c,m"};
  if (planes >= sizeof kByCount / sizeof kByCount[0]) return names;
  std::stringstream order(kByCount[planes]);
  for (std::string item; std::getline(order, item, ',');) names.push_back(item);
  return names;
}

bool Has(const std::vector<std::string>& names, const char* name) {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

// The ink of plane `name` at sample i.
uint8_t InkOf(const Ink& ink, const std::string& name, bool black, bool colour, size_t i) {
  if (ink.ramp) return ink.gray[i];
  const uint8_t shared = std::min({ink.cyan[i], ink.magenta[i], ink.yellow[i]});
  const uint8_t under = black ? shared : 0;
  if (name == "C") return static_cast<uint8_t>(ink.cyan[i] - under);
  if (name == "M") return static_cast<uint8_t>(ink.magenta[i] - under);
  if (name == "Y") return static_cast<uint8_t>(ink.yellow[i] - under);
  if (name == "K") return colour ? shared : ink.gray[i];
  return 0;
}

// One contone raster of row y, a plane per name.
void FillRaster(const Ink& ink, const std::vector<std::string>& names, uint32_t y, std::vector<uint8_t>& line) {
  const uint32_t w = ink.width;
  line.assign(names.size() * w, 0);
  const size_t row = static_cast<size_t>(y) * w;
  const bool black = Has(names, "K"), colour = Has(names, "C") || Has(names, "M") || Has(names, "Y");
  for (size_t p = 0; p < names.size(); ++p)
    for (uint32_t x = 0; x < w; ++x) line[p * w + x] = InkOf(ink, names[p], black, colour, row + x);
}

// Keeps every binary raster the element pushes, line after line.
class Collect : public ZYTA::EObject {
 public:
  Collect() { AddSinkPad(new ZYTA::SINKPAD(this, 0)); }
  int DataArrived(ZYTA::QObject* item, unsigned short) override {
    if (item->GetType() == QT_ERROR) {
      int32_t id = 0;
      char text[256] = {0};
      item->GetProperties()->GetProperty("ErrorID", &id, 0, "Standard");
      item->GetProperties()->GetProperty("ErrorString", text, sizeof text, "", "Standard");
      std::fprintf(stderr, "halftone: the element refused: error %d: %s\n", static_cast<int>(id), text);
    }
    if (item->GetType() == QT_CMYK_BINARY_RASTER) {
      auto* r = static_cast<QRaster*>(item);
      rasters.emplace_back(r->m_pbRasterData, r->m_pbRasterData + r->m_b4BytesPerRaster);
      pixels = r->m_b4PixelsPerRaster;
#ifdef CVN_MONOLITHIC
      for (unsigned t = 0; t < 3; ++t) tallies[t] += static_cast<QCMYKBinaryRaster*>(r)->m_ab4HTDotCounts[t];
#endif
    }
    return 1;
  }
  std::vector<std::vector<uint8_t>> rasters;
  uint32_t pixels = 0;        // of the last line
  uint64_t tallies[3] = {};  // the black tallies of every line, summed
};

// The planes of the lines the dot management sent: every plane of the same
// bytes, or slot 2's three at twice the others'.
bool SentPlanes(const DotManagedMode& mode, size_t lineBytes, size_t names, std::vector<uint32_t>& bytes,
                std::vector<uint32_t>& pixels) {
  const size_t widths = mode.slot2Expanded ? mode.planes + 3 : mode.planes;
  if (names != mode.planes || lineBytes == 0 || lineBytes % widths) return false;
  const uint32_t unit = static_cast<uint32_t>(lineBytes / widths);
  bytes.clear();
  pixels.clear();
  for (size_t p = 0; p < names; ++p) {
    const uint32_t b = mode.slot2Expanded && p + 3 >= names ? 2 * unit : unit;
    bytes.push_back(b);
    pixels.push_back(8 * b);
  }
  return true;
}

std::vector<uint32_t> Numbers(const std::string& list) {
  std::vector<uint32_t> out;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) out.push_back(static_cast<uint32_t>(std::strtoul(item.c_str(), nullptr, 10)));
  return out;
}

std::string PlaneFileName(char plane) {
  return plane == 'c' ? "lc" : plane == 'm' ? "lm" : std::string(1, plane);
}

std::vector<std::string> Names(const std::string& list) {
  std::vector<std::string> out;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) out.push_back(item);
  return out;
}

// The contone plane whose ink an output plane prints.
size_t ContonePlane(char letter, const std::vector<std::string>& inputs) {
  for (size_t p = 0; p < inputs.size(); ++p)
    if (inputs[p] == std::string(1, letter)) return p;
  return 0;
}

// An element's output as it describes it: a file name per output plane (its
// "OutputLines", else its plane letters), and the ink weights where it
// gives them.
struct PlaneDescription {
  std::string letters;
  std::vector<std::string> names;
  std::vector<uint32_t> bytes, pixels, weights;
  std::vector<std::string> inputs;  // contone plane names
};

bool WritePlanes(const Options& o, const PlaneDescription& d, const Levels& levels,
                 const std::vector<std::vector<uint8_t>>& rasters) {
  const std::vector<std::string>& names = d.names;
  const std::vector<uint32_t>&bytes = d.bytes, &pixels = d.pixels;
  size_t offset = 0;
  for (size_t p = 0; p < names.size(); ++p) {
    const std::string path = o.prefix + "-" + names[p] + ".pbm";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
      std::fprintf(stderr, "halftone: cannot write %s\n", path.c_str());
      return false;
    }
    std::fprintf(f, "P4\n%u %zu\n", pixels[p], rasters.size());
    uint64_t dots = 0;
    bool ok = true;
    for (const std::vector<uint8_t>& r : rasters) {
      ok = ok && std::fwrite(&r[offset], 1, bytes[p], f) == bytes[p];
      for (uint32_t i = 0; i < bytes[p]; ++i) dots += static_cast<unsigned>(__builtin_popcount(r[offset + i]));
    }
    if (std::fclose(f) != 0 || !ok) {
      std::fprintf(stderr, "halftone: cannot write %s\n", path.c_str());
      return false;
    }
    const double columns = double(pixels[p]) * double(rasters.size());
    std::printf("%s: plane %s, %u x %zu, %llu dots, on %.2f %% of the positions", path.c_str(), names[p].c_str(),
                pixels[p], rasters.size(), static_cast<unsigned long long>(dots),
                columns > 0 ? 100.0 * double(dots) / columns : 0.0);
    if (p < d.weights.size() && p < d.letters.size()) {
      const double mean = levels.Mean(ContonePlane(d.letters[p], d.inputs));
      std::printf(" (ink %u x %.1f / 4080: %.2f %%)", d.weights[p], mean, 100.0 * d.weights[p] * mean / 4080.0);
    }
    std::printf("\n");
    offset += bytes[p];
  }
  return true;
}

std::string Text(ZYTA::EObject* element, const char* key) {
  char text[512] = {0};
  element->GetProperties()->GetProperty(key, text, sizeof text, "", "EHalftoneModule");
  return text;
}

// The page's input resolution: as asked, else 600 dpi or the print mode's
// output resolution when that is lower.
uint32_t InputResolution(const Options& o, int32_t descriptor) {
  if (o.resolution) return o.resolution;
#if defined(CVN_HALFTONE_PA08)
  const HalftoneSelection* row = SelectHalftone(descriptor, o.azurline, o.alternate);
  return row && row->resolution < 600 ? row->resolution : 600;
#elif defined(CVN_HALFTONE_PELLION)
  const pellion::Selection* row = pellion::SelectKernel(descriptor, o.media, o.quality);
  return row && row->resolution < 600 ? row->resolution : 600;
#else
  (void)descriptor;
  return 600;
#endif
}

int Render(const Options& o, const Ink& ink) {
  ZYTA::FRAMEWORK fw;
  const std::string plugin = o.plugin.empty() ? LibFolder() + o.family->plugin : o.plugin;
  if (!fw.AddPlugin(plugin.c_str())) {
    std::fprintf(stderr, "halftone: cannot load the plug-in %s\n", plugin.c_str());
    return 1;
  }
  std::unique_ptr<ZYTA::EObject> element(fw.CreateElement("EHalftoneModule"));
  Collect collect;
  if (!element || !element->Initialize()) {
    std::fprintf(stderr, "halftone: the plug-in has no halftone element\n");
    return 1;
  }
  const int32_t descriptor = o.descriptor >= 0 ? o.descriptor : o.family->descriptor;
  std::unique_ptr<ZYTA::EObject> dotManagement;
  const DotManagedMode* dotManaged = nullptr;
  if (!o.dotManagement.empty()) {
    for (const DotManagedMode& m : kDotManagedModes)
      if (m.descriptor == descriptor) dotManaged = &m;
    dotManagement.reset(fw.CreateElement("EDotManagement"));
    if (!dotManaged || !dotManagement || !dotManagement->Initialize()) {
      std::fprintf(stderr, "halftone: no dot management for descriptor %d\n", static_cast<int>(descriptor));
      return 1;
    }
    element->GetSourcePad(0)->SetPeer(dotManagement->GetSinkPad(0));
    dotManagement->GetSourcePad(0)->SetPeer(collect.GetSinkPad(0));
    QStartDoc doc;
    doc.m_Properties.SetProperty("DotManagementClassName", o.dotManagement.c_str(), "Standard");
    if (!dotManagement->DataArrived(&doc, 0)) {
      std::fprintf(stderr, "halftone: the plug-in has no dot management %s\n", o.dotManagement.c_str());
      return 1;
    }
  } else {
    element->GetSourcePad(0)->SetPeer(collect.GetSinkPad(0));
  }

  QStartPage page;
  page.m_Properties.SetProperty("PrintableWidth", ink.width, "Standard");
  page.m_Properties.SetProperty("HorizontalInputResolution", InputResolution(o, descriptor), "Standard");
  page.m_Properties.SetProperty("Azurline", o.azurline, "Standard");
  page.m_Properties.SetProperty("UseAlternateModes", o.alternate, "Standard");
  page.m_Properties.SetProperty("MediaType", o.media, "Standard");
  page.m_Properties.SetProperty("PrintQuality", o.quality, "Standard");
  page.m_BinaryDescriptorProperties.SetProperty("CMYKBinaryDescriptor", descriptor, "Standard");
  if (dotManaged) {
    page.m_BinaryDescriptorProperties.SetProperty("NumberOfPlanes", dotManaged->planes, "Standard");
    page.m_BinaryDescriptorProperties.SetProperty("Slot1HorizontalRes", dotManaged->slot1, "Standard");
    page.m_BinaryDescriptorProperties.SetProperty("Slot2HorizontalRes", dotManaged->slot2, "Standard");
  }
  if (!element->DataArrived(&page, 0)) return 1;
  uint32_t planes = 0;
  element->GetProperties()->GetProperty("InputPlanes", &planes, 0u, "EHalftoneModule");
  const std::vector<std::string> inputs = InputPlaneNames(Text(element.get(), "InputPlaneNames"), planes);
  if (inputs.size() != planes) {
    std::fprintf(stderr, "halftone: the element did not name its %u input planes\n", static_cast<unsigned>(planes));
    return 1;
  }
  std::fprintf(stderr, "halftone: descriptor %d, kernel %s\n", static_cast<int>(descriptor),
               Text(element.get(), "Kernel").c_str());

  QCMYKContoneRaster raster;
  std::vector<uint8_t> line;
  Levels levels;
  int ok = 1;
  for (uint32_t y = 0; y < ink.height && ok; ++y) {
    FillRaster(ink, inputs, y, line);
    levels.Add(line, inputs.size(), ink.width);
    raster.m_eDIZRasterFormatType = RF_CMYKCONTONE_CCCMMMYYYKKK;
    raster.m_b4YStart = y;
    raster.m_b4PixelsPerRaster = ink.width;
    raster.m_b4BytesPerRaster = static_cast<uint32_t>(line.size());
    raster.m_pbRasterData = line.data();
    raster.m_b4XStartOffsetPixel = 0;
    raster.m_b4XEndOffsetPixel = ink.width;
    ok = element->DataArrived(&raster, 0);
  }
  raster.m_pbRasterData = nullptr;
  QEndPage end;
  if (!ok || !element->DataArrived(&end, 0)) return 1;
  PlaneDescription d;
  d.letters = Text(element.get(), "OutputPlanes");
  d.names = Names(Text(element.get(), "OutputLines"));
  if (d.names.empty())
    for (char plane : d.letters) d.names.push_back(PlaneFileName(plane));
  d.bytes = Numbers(Text(element.get(), "OutputPlaneBytes"));
  d.pixels = Numbers(Text(element.get(), "OutputPlanePixels"));
  d.weights = Numbers(Text(element.get(), "OutputPlaneWeights"));
  d.inputs = inputs;
  element.reset();  // before the framework unloads its library
  if (dotManaged) {
    QEndDoc endDoc;
    dotManagement->DataArrived(&endDoc, 0);
    dotManagement.reset();
    if (collect.rasters.empty() ||
        !SentPlanes(*dotManaged, collect.rasters[0].size(), d.names.size(), d.bytes, d.pixels)) {
      std::fprintf(stderr, "halftone: the dot management sent no lines of a known layout\n");
      return 1;
    }
  }
  const size_t n = d.names.size();
  if (n == 0 || d.bytes.size() != n || d.pixels.size() != n || (!d.weights.empty() && d.weights.size() != n)) {
    std::fprintf(stderr, "halftone: the element did not describe its output\n");
    return 1;
  }
  if (!WritePlanes(o, d, levels, collect.rasters)) return 1;
#ifdef CVN_MONOLITHIC
  std::printf("tallies: %llu %llu %llu\n", static_cast<unsigned long long>(collect.tallies[0]),
              static_cast<unsigned long long>(collect.tallies[1]), static_cast<unsigned long long>(collect.tallies[2]));
#endif
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: halftone [--family NAME | --plugin PATH] [-d|--descriptor N | --kernel NAME] [-r dpi] "
               "[--azurline N] [--alternate N] [--media N] [--quality N] [--dot-management NAME] "
               "(input.pgm|input.ppm | --ramp WIDTHxHEIGHT) output-prefix\n");
  return 2;
}

// The print mode of a kernel: the first row of the selection table naming
// it, with the page properties that select that row. False when no print
// mode selects the kernel.
bool PrintModeOfKernel(Options& o) {
#ifndef CVN_HALFTONE_PA08
  std::fprintf(stderr, "halftone: --kernel %s: kernels are named for the pa08 plug-in only\n", o.kernel.c_str());
  return false;
#else
  unsigned count = 0;
  const HalftoneSelection* rows = HalftoneSelectionTable(&count);
  for (unsigned i = 0; i < count; ++i) {
    const HalftoneSelection& row = rows[i];
    if (o.kernel != row.kernel) continue;
    const uint32_t azurline = row.condition == HalftoneCondition::kAzurlineIs ? row.value : 0;
    const uint32_t alternate = row.condition == HalftoneCondition::kAlternateModes ? 1 : 0;
    if (SelectHalftone(row.descriptors[0], azurline, alternate) != &row) continue;
    o.descriptor = row.descriptors[0];
    o.azurline = azurline;
    o.alternate = alternate;
    return true;
  }
  std::fprintf(stderr, "halftone: no print mode selects the kernel %s\n", o.kernel.c_str());
  return false;
#endif
}

bool ParseOptions(int argc, char** argv, Options& o) {
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    const std::string opt = argv[i];
    const char* v = argv[i + 1];
    if (opt == "--family") {
      o.family = nullptr;
      for (const Family& f : kFamilies)
        if (std::strcmp(f.name, v) == 0) o.family = &f;
      if (!o.family) return false;
    } else if (opt == "--plugin") {
      o.plugin = v;
    } else if (opt == "-d" || opt == "--descriptor") {
      o.descriptor = std::atoi(v);
    } else if (opt == "--kernel") {
      o.kernel = v;
    } else if (opt == "-r") {
      o.resolution = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
      if (o.resolution == 0) return false;
    } else if (opt == "--azurline") {
      o.azurline = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
    } else if (opt == "--alternate") {
      o.alternate = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
    } else if (opt == "--media") {
      o.media = std::atoi(v);
    } else if (opt == "--quality") {
      o.quality = std::atoi(v);
    } else if (opt == "--dot-management") {
      o.dotManagement = v;
    } else if (opt == "--ramp") {
      if (std::sscanf(v, "%ux%u", &o.rampWidth, &o.rampHeight) != 2 || !o.rampWidth || !o.rampHeight ||
          o.rampWidth > cvntools::kMaxPpmSide || o.rampHeight > cvntools::kMaxPpmSide)
        return false;
    } else {
      return false;
    }
  }
  const int left = argc - i;
  if (o.rampWidth ? left != 1 : left != 2) return false;
  if (!o.rampWidth) o.input = argv[i++];
  o.prefix = argv[i];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) return Usage();
  if (!o.kernel.empty() && !PrintModeOfKernel(o)) return 1;
  Ink ink;
  if (o.rampWidth)
    MakeRamp(o.rampWidth, o.rampHeight, ink);
  else if (!LoadImage(o.input, ink))
    return 1;
  return Render(o, ink);
}
