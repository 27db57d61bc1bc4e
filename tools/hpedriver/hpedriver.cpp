// Command-line driver of a host print engine core library: loads the library
// by path, binds its C interface by name as the print-job engine does, prints
// one PPM image as one page (or as several alike) and writes the printer
// commands into a file.
#include "ppm.h"

#include <diz/hpec.h>
#include <diz/hpecbinding.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Rows of the image read and held at a time.
constexpr uint32_t kBandRows = 64;

// The C interface as the driver binds it; a missing function is unsupported.
struct Api : diz::HpecBinding {
  // Null when the library does not export DIZStatusStrings. It points into the loaded library, so
  // StatusName and Check may only be used before dlclose.
  const char* const* statusStrings = nullptr;
};

// The defaults double as "not given" marks. Run tests the same mark twice, once to bind an
// optional function and once to call it. The two tests have to stay alike, or a call would go
// through a pointer that was never bound.
struct Options {
  std::string library, mechanism, printhead, common, input, output;
  std::string colorTable = "default";
  // Quality and media are passed on as given: Run casts them to the engine's enum types, and the
  // status the setter answers decides whether the job goes on.
  unsigned printerId = 1, quality = 2, media = 1;
  unsigned dpi = 0;  // 0: what the quality needs (InputResolution)
  // Cartridge types per slot (CT_ values); 0 leaves the engine's default.
  unsigned slot[2] = {0, 0};
  unsigned edgeToEdge = 0;  // 1: the page is printed to the sheet's edges
  unsigned pageIntent = 0;  // PI_ value; 0 leaves the engine's default
  int sharpening = -1;      // image sharpening level; -1 leaves the engine's default
  unsigned pages = 1;       // the image printed this many times, one page each
  // Only the one-library engines take these; unset, they are not called.
  std::string documentName;
  // A flag of its own, because an empty name can be asked for: --document-name "" still leads to a
  // SetDocumentName call.
  bool hasDocumentName = false;
  unsigned physicalHeight = 0;  // 0: not set
};

// Names the options take: cartridges (besides their numbers) and page intents.
struct NamedValue {
  const char* name;
  unsigned value;
};
const NamedValue kCartridgeNames[] = {{"none", CT_NONE}, {"black", CT_K}, {"photo", CT_Kcm}, {"colour", CT_CMY},
                                      {"color", CT_CMY}};
const NamedValue kIntentNames[] = {{"photo", PI_PHOTO}, {"graphic", PI_GRAPHIC}};

// The names the print-job engine looks up after loading an engine library.
const char* const kEngineNames[] = {
    "CreateHostPrintEngine", "DestroyHostPrintEngine", "DIZInitialize", "DIZStartDoc", "DIZStartPage",
    "DIZSendBand", "DIZEndPage", "DIZEndDoc", "SetPipefilePath", "ValidateProperties", "GetDropCounts",
    "SetInputResolution", "GetInputResolution", "SetLeftMargin", "GetLeftMargin", "SetTopMargin", "GetTopMargin",
    "SetPrintableWidth", "GetPrintableWidth", "SetPhysicalWidth", "GetPhysicalWidth", "SetPrintableHeight",
    "GetPrintableHeight", "SetPhysicalHeight", "GetPhysicalHeight", "SetInstalledCartridge",
    "GetInstalledCartridge", "SetGrayscaleOutput", "GetGrayscaleOutput", "SetDIZRasterFormat",
    "GetDIZRasterFormat", "SetHalftoneAlgorithm", "GetHalftoneAlgorithm", "SetAlignmentInformation",
    "GetAlignmentInformation", "SetPageIntent", "GetPageIntent", "SetMediaType", "GetMediaType",
    "SetOutputPrintQuality", "GetOutputPrintQuality", "SetColorPreference", "GetColorPreference",
    "SetDuplexDryTimeDelay", "GetDuplexDryTimeDelay", "SetDuplexType", "GetDuplexType", "SetPaperTray",
    "GetPaperTray", "SetUseBothTrays", "GetUseBothTrays", "SetEdgeDetection", "GetEdgeDetection", "SetQuickPick",
    "GetQuickPick", "SetEdgeToEdge", "GetEdgeToEdge", "SetPaperCharacteristics", "GetPaperCharacteristics",
    "SetImageSharpeningLevel", "GetImageSharpeningLevel", "SetPageCharacteristics", "GetPageCharacteristics",
    "SetPrintMaximumResolution", "GetPrintMaximumResolution", "SetPaperSize", "GetPaperSize",
    "SetPrinterSerialNumber", "GetPrinterSerialNumber", "SetPrintheadCoCoData", "GetPrintheadCoCoData",
    "SetCocoBinPathName", "SetColorContent", "GetColorContent"};

// Goes to stderr, since standard output may be carrying printer commands.
void Usage() {
  std::fprintf(stderr,
               "usage: hpedriver --library PATH --prefix PREFIX --input IMAGE.ppm --output FILE\n"
               "                 [--printhead-prefix PREFIX] [--common-prefix PREFIX] [--printer-id N]\n"
               "                 [--color-table NAME] [--dpi N] [--quality 1-5] [--media 1-18]\n"
               "                 [--slot1 CARTRIDGE] [--slot2 CARTRIDGE] [--edge-to-edge 0|1] [--pages N]\n"
               "                 [--page-intent photo|graphic] [--sharpening N]\n"
               "                 [--document-name NAME] [--physical-height LINES]\n"
               "Prints the image as one page (--pages: N pages of it, one document); FILE '-' writes\n"
               "the commands to standard output; nothing is left in FILE when printing fails.\n"
               "--dpi is the image's resolution: by default 300 at --quality 1 (draft reads\n"
               "300-dpi input), else 600. --document-name and --physical-height need an\n"
               "engine library that exports SetDocumentName and SetPhysicalHeight.\n"
               "CARTRIDGE: none, black, photo, colour, or the type's number; the slot is marked in use\n"
               "unless it is none. The print-job engine gives photo intent to every page but drafts\n"
               "and always sets a sharpening level; without these options the engine's defaults hold.\n");
}

// Accepts a whole decimal number of at most 32 bits and leaves value untouched otherwise. "600"
// gives 600, while "600x" and an empty string are refused.
bool ParseUnsigned(const char* text, unsigned& value) {
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  // Each test catches a different case: errno an overflow of unsigned long, end == text no digits
  // at all, *end trailing characters, and the last one a value that the cast to unsigned would cut
  // where long has 64 bits.
  if (errno != 0 || end == text || *end != 0 || v > 0xFFFFFFFFul) return false;
  value = static_cast<unsigned>(v);
  return true;
}

// The table is taken by reference so that its length is deduced, and adding a name needs no change
// here. The match is exact and case-sensitive; without one, value keeps what it had.
template <size_t N>
bool ParseName(const NamedValue (&names)[N], const char* text, unsigned& value) {
  for (const NamedValue& c : names) {
    if (std::strcmp(text, c.name) == 0) {
      value = c.value;
      return true;
    }
  }
  return false;
}

// Names are tried first, then numbers. The number 0 is refused because a slot of 0 means "not
// given" to SetCartridges and to the binding in Run.
bool ParseCartridge(const char* text, unsigned& type) {
  return ParseName(kCartridgeNames, text, type) || (ParseUnsigned(text, type) && type != 0);
}

// Reads the arguments as strict pairs of option and value, so there are no bare flags. A repeated
// option overwrites the earlier value. On false, o may be partly filled, and main then prints the
// usage without running anything.
bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option in last place has no value; stopping here keeps argv[++i] inside the arguments.
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    bool ok = true;
    if (arg == "--library") o.library = value;
    else if (arg == "--prefix") o.mechanism = value;
    else if (arg == "--printhead-prefix") o.printhead = value;
    else if (arg == "--common-prefix") o.common = value;
    else if (arg == "--input") o.input = value;
    else if (arg == "--output") o.output = value;
    else if (arg == "--color-table") o.colorTable = value;
    else if (arg == "--printer-id") ok = ParseUnsigned(value, o.printerId);
    else if (arg == "--dpi") ok = ParseUnsigned(value, o.dpi) && o.dpi > 0;
    else if (arg == "--quality") ok = ParseUnsigned(value, o.quality);
    else if (arg == "--media") ok = ParseUnsigned(value, o.media);
    else if (arg == "--slot1") ok = ParseCartridge(value, o.slot[0]);
    else if (arg == "--slot2") ok = ParseCartridge(value, o.slot[1]);
    else if (arg == "--edge-to-edge") ok = ParseUnsigned(value, o.edgeToEdge) && o.edgeToEdge <= 1;
    else if (arg == "--page-intent") ok = ParseName(kIntentNames, value, o.pageIntent);
    else if (arg == "--sharpening") {
      // Capped at the largest int so that the cast cannot turn a given level into a negative one,
      // which Run would take as "not given".
      unsigned level = 0;
      ok = ParseUnsigned(value, level) && level <= 0x7FFFFFFFu;
      o.sharpening = static_cast<int>(level);
    }
    else if (arg == "--pages") ok = ParseUnsigned(value, o.pages) && o.pages >= 1 && o.pages <= 1000;
    else if (arg == "--document-name") {
      o.documentName = value;
      o.hasDocumentName = true;
    } else if (arg == "--physical-height") ok = ParseUnsigned(value, o.physicalHeight) && o.physicalHeight > 0;
    else return false;
    if (!ok) return false;
  }
  // Done after the loop, so that the fallback to --prefix works whatever order the options came
  // in.
  if (o.printhead.empty()) o.printhead = o.mechanism;
  if (o.common.empty()) o.common = o.mechanism;
  return !o.library.empty() && !o.mechanism.empty() && !o.input.empty() && !o.output.empty();
}

// State shared between Run and OnCommand. Its address goes to DIZStartDoc as the user pointer, so
// it has to stay in place for as long as the engine may send commands.
struct Output {
  int fd = -1;
  unsigned long long bytes = 0;
  bool failed = false;
};

// Receives the commands from the engine and writes them out in full. It returns nothing, so a
// write error can only be recorded in failed; later calls then write nothing, and Run reports the
// error once the job is over.
void OnCommand(void* user, unsigned char* data, uint64_t length) {
  Output* out = static_cast<Output*>(user);
  while (length > 0 && !out->failed) {
    const ssize_t n = ::write(out->fd, data, length);
    // A signal interrupted the call before anything was written, so the same bytes are tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      out->failed = true;
      break;
    }
    // write may take less than it was offered: if 4096 of 5000 bytes go out, data moves on by 4096
    // and the remaining 904 go round the loop again.
    data += n;
    length -= static_cast<uint64_t>(n);
    out->bytes += static_cast<unsigned long long>(n);
  }
}

// F is deduced from the binding's field, so the looked-up address gets that field's signature. A
// missing symbol leaves the field null and is named on stderr.
template <typename F>
bool Bind(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(lib, name));
  if (!fn) std::fprintf(stderr, "hpedriver: the library lacks %s, which printing needs\n", name);
  return fn != nullptr;
}

// Looks every engine name up as the print-job engine does; what is missing
// is unsupported, which is only worth a note.
void NoteUnsupported(void* lib) {
  std::string missing;
  size_t count = 0;
  for (const char* name : kEngineNames) {
    if (!dlsym(lib, name)) {
      missing += missing.empty() ? "" : ", ";
      missing += name;
    }
    // Counts found and missing names alike, so the note gives the total looked up. Nothing here
    // affects whether Run goes on; only Bind decides that.
    ++count;
  }
  if (!missing.empty())
    std::fprintf(stderr, "hpedriver: %zu names looked up; not supported: %s\n", count, missing.c_str());
}

// Statuses the engines answer beyond the names their own table holds.
struct StatusText {
  unsigned status;
  const char* text;
};
const StatusText kStatusesBeyondTheTable[] = {
    {45, "edge-to-edge printing refused on banner paper"},
    {46, "the pipeline's entry element did not start"},
    {47, "page completed with a pipeline notice"},
    {48, "no paper size set"},
    {49, "printer id not served by this engine"},
};

// The library's own table comes first, and its bounds are checked before indexing. Without that
// table, or past its end, the fixed list is searched, and a status found in neither still yields
// printable text.
const char* StatusName(const Api& api, unsigned status) {
  if (api.statusStrings && status < DIZ_STATUS_STRING_COUNT) return api.statusStrings[status];
  for (const StatusText& s : kStatusesBeyondTheTable)
    if (s.status == status) return s.text;
  return "(unnamed)";
}

// Draft modes read 300-dpi input, the others 600.
unsigned InputResolution(const Options& o) {
  if (o.dpi) return o.dpi;
  return o.quality == PQ_QUICK_PRINT ? 300 : 600;
}

// Status 0 is the only success; every other value, 47 included, is printed with its name and
// answers false, which stops the caller's chain of calls.
bool Check(const Api& api, const char* call, unsigned status) {
  if (status == 0) return true;
  std::fprintf(stderr, "hpedriver: %s answered %u %s\n", call, status, StatusName(api, status));
  return false;
}

// Slots that were not given are skipped, which is why Run binds SetInstalledCartridge only if at
// least one was. CT_NONE is sent with inUse 0, other types with 1. The first refusal ends the
// loop.
bool SetCartridges(const Api& api, HostPrintEngine* h, const Options& o) {
  const tagDIZCartridgeLocationType slots[2] = {CL_SLOT1, CL_SLOT2};
  for (unsigned i = 0; i < 2; ++i) {
    if (o.slot[i] == 0) continue;
    const unsigned inUse = o.slot[i] == CT_NONE ? 0 : 1;
    if (!Check(api, "SetInstalledCartridge",
               api.SetInstalledCartridge(h, slots[i], static_cast<tagDIZCartridgeType>(o.slot[i]), inUse)))
      return false;
  }
  return true;
}

// Takes the job from image to finished file and returns the exit code. Image, library and output
// are opened in that order, so a failure in an early step leaves an existing output file
// untouched.
int Run(const Options& o) {
  // The image is read a band at a time, as the print-job engine gets a
  // page: a page's worth of memory is never held.
  cvntools::PpmBandReader input;
  std::string error;
  if (!input.Open(o.input, error)) {
    std::fprintf(stderr, "hpedriver: %s: %s\n", o.input.c_str(), error.c_str());
    return 1;
  }
  const cvntools::PpmImage& image = input.Image();

  // RTLD_NOW resolves the library's undefined functions at load, so a missing dependency shows up
  // here as a dlopen error and not in the middle of a page.
  void* lib = dlopen(o.library.c_str(), RTLD_NOW);
  if (!lib) {
    std::fprintf(stderr, "hpedriver: cannot load %s: %s\n", o.library.c_str(), dlerror());
    return 1;
  }
  Api api;
  bool bound = true;
// Bind stands before && bound so that it runs even after an earlier failure, and one run lists
// every needed function that is missing. The macro ends in its own semicolon, which is why its
// uses below have none.
#define HPE_BIND(name) bound = Bind(lib, #name, api.name) && bound;
  CVN_HPEC_PAGE_FUNCTIONS(HPE_BIND)
  if (o.slot[0] || o.slot[1]) HPE_BIND(SetInstalledCartridge)
  if (o.edgeToEdge) HPE_BIND(SetEdgeToEdge)
  if (o.pageIntent) HPE_BIND(SetPageIntent)
  if (o.sharpening >= 0) HPE_BIND(SetImageSharpeningLevel)
  if (o.hasDocumentName) HPE_BIND(SetDocumentName)
  if (o.physicalHeight) HPE_BIND(SetPhysicalHeight)
#undef HPE_BIND
  api.statusStrings = static_cast<const char* const*>(dlsym(lib, "DIZStatusStrings"));
  NoteUnsupported(lib);
  if (!bound) {
    dlclose(lib);
    return 1;
  }

  // Opened only after binding has succeeded, because O_TRUNC empties an existing file at once.
  Output out;
  if (o.output == "-") {
    out.fd = STDOUT_FILENO;
  } else {
    out.fd = ::open(o.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out.fd < 0) {
      std::fprintf(stderr, "hpedriver: cannot create %s: %s\n", o.output.c_str(), std::strerror(errno));
      dlclose(lib);
      return 1;
    }
  }

  HostPrintEngine* h = api.CreateHostPrintEngine();
  // The options are const, so the engine is given writable copies, each closed with a zero byte.
  // They live until Run returns, which is after the engine has been destroyed.
  std::vector<char> mechanism(o.mechanism.begin(), o.mechanism.end()), printhead(o.printhead.begin(), o.printhead.end()),
      common(o.common.begin(), o.common.end()), table(o.colorTable.begin(), o.colorTable.end());
  mechanism.push_back(0);
  printhead.push_back(0);
  common.push_back(0);
  table.push_back(0);
  const uint32_t w = image.width;
  std::vector<char> documentName(o.documentName.begin(), o.documentName.end());
  documentName.push_back(0);
  // One chain of &&: the calls run in the order written, and the first one refused skips the rest.
  // Optional setters have the form "not given || call", so an absent option counts as success.
  // DIZStartDoc hands over OnCommand and &out, so commands can reach the output from then on.
  bool ok = h && Check(api, "CreateHostPrintEngine", 0) &&
            Check(api, "DIZInitialize", api.DIZInitialize(h, mechanism.data(), printhead.data(), common.data())) &&
            Check(api, "DIZStartDoc",
                  api.DIZStartDoc(h, OnCommand, table.data(), nullptr, 0, o.printerId, &out)) &&
            (!o.hasDocumentName || Check(api, "SetDocumentName", api.SetDocumentName(h, documentName.data()))) &&
            Check(api, "SetInputResolution", api.SetInputResolution(h, IR_HORIZONTAL, InputResolution(o))) &&
            Check(api, "SetInputResolution", api.SetInputResolution(h, IR_VERTICAL, InputResolution(o))) &&
            Check(api, "SetOutputPrintQuality",
                  api.SetOutputPrintQuality(h, static_cast<tagDIZOutputPrintQualityType>(o.quality))) &&
            Check(api, "SetMediaType", api.SetMediaType(h, static_cast<tagDIZMediaType>(o.media))) &&
            (!o.pageIntent ||
             Check(api, "SetPageIntent", api.SetPageIntent(h, static_cast<tagDIZPageIntentType>(o.pageIntent)))) &&
            (o.sharpening < 0 ||
             Check(api, "SetImageSharpeningLevel",
                   api.SetImageSharpeningLevel(h, static_cast<tagDIZImageSharpeningLevel>(o.sharpening)))) &&
            Check(api, "SetPaperTray", api.SetPaperTray(h, PT_TRAY1)) && SetCartridges(api, h, o) &&
            (!o.edgeToEdge || Check(api, "SetEdgeToEdge", api.SetEdgeToEdge(h, 1))) &&
            Check(api, "SetDIZRasterFormat", api.SetDIZRasterFormat(h, RF_RGBCONTONE_RGBRGB)) &&
            Check(api, "SetPrintableWidth", api.SetPrintableWidth(h, w)) &&
            Check(api, "SetPhysicalWidth", api.SetPhysicalWidth(h, w)) &&
            Check(api, "SetPrintableHeight", api.SetPrintableHeight(h, image.height)) &&
            (!o.physicalHeight || Check(api, "SetPhysicalHeight", api.SetPhysicalHeight(h, o.physicalHeight))) &&
            Check(api, "SetLeftMargin", api.SetLeftMargin(h, 0)) && Check(api, "SetTopMargin", api.SetTopMargin(h, 0));
  bool begun = false;  // a page started: the document is ended, aborted on failure
  if (ok) {
    // One buffer serves all bands and pages; each ReadRows overwrites the rows before it, which
    // have been sent by then.
    std::vector<unsigned char> band(input.RowBytes() * kBandRows);
    for (unsigned page = 0; ok && page < o.pages; ++page) {
      // The previous page has read the image to its end, so the reader goes back to the first row
      // before the next page starts.
      if (page > 0 && !input.Rewind(error)) {
        std::fprintf(stderr, "hpedriver: %s: %s\n", o.input.c_str(), error.c_str());
        ok = false;
        break;
      }
      // A refused start skips DIZEndPage, as no page is open. On the first page begun is still
      // false, so DIZEndDoc is skipped too; on a later one the document is ended as aborted.
      ok = Check(api, "DIZStartPage", api.DIZStartPage(h));
      if (!ok) break;
      begun = true;
      // y is advanced by the inner loop, once per line sent, and serves as the line number given
      // to the engine. An image of 150 rows is read as 64, 64 and 22.
      for (uint32_t y = 0; ok && y < image.height;) {
        const uint32_t rows = std::min(kBandRows, image.height - y);
        if (!input.ReadRows(rows, band.data(), error)) {
          std::fprintf(stderr, "hpedriver: %s: %s\n", o.input.c_str(), error.c_str());
          ok = false;
          break;
        }
        // One line per call, as the print-job engine sends them.
        for (uint32_t r = 0; ok && r < rows; ++r, ++y)
          ok = Check(api, "DIZSendBand", api.DIZSendBand(h, 0, y, 1, w, w * 3, band.data() + input.RowBytes() * r));
      }
      // Reached after a read or send failure too, so that a started page is always ended; the last
      // argument is then 1. The call stands before && ok because the other order would skip it
      // after a failure.
      ok = Check(api, "DIZEndPage", api.DIZEndPage(h, ok ? 0 : 1)) && ok;
    }
  }
  if (begun) ok = Check(api, "DIZEndDoc", api.DIZEndDoc(h, ok ? 0 : 1)) && ok;
  // The engine is destroyed while its library is still loaded, since the function's code lies in
  // that library.
  if (h) api.DestroyHostPrintEngine(h);
  dlclose(lib);
  if (out.fd != STDOUT_FILENO) {
    // A refused or broken job leaves no file that looks like printer data
    // (a device or pipe named as output is left alone).
    struct stat st;
    // The file type is asked through the descriptor and so has to be read before close.
    const bool regular = ::fstat(out.fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(out.fd);
    if ((out.failed || !ok) && regular) ::unlink(o.output.c_str());
  }
  // Tested apart from ok, because a failed write is never reported to the engine and every call
  // may still have answered 0.
  if (out.failed) {
    std::fprintf(stderr, "hpedriver: writing %s failed\n", o.output.c_str());
    return 1;
  }
  if (!ok) return 1;
  std::fprintf(stderr, "hpedriver: printed %ux%u pixels on %u page%s, %llu command bytes\n", image.width, image.height,
               o.pages, o.pages == 1 ? "" : "s", out.bytes);
  return 0;
}

}  // namespace

// Exit codes: 2 for a command line that cannot be used, 1 for a job that failed, 0 for a printed
// one.
int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    Usage();
    return 2;
  }
  return Run(options);
}
