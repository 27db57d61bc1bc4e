// pssprobe: asks a swath setup about one page exactly as the engine core
// would, and prints its answers; or runs every cell of the four print-mode
// tables into a grid; or shows the element chain it builds. The pc08 and
// pb08 builds hold the Sordavel swath setup; pssprobe-pa08 loads the pa08
// command-generator plug-in and asks it for "PSS", as the core does.
//
// Settings go through the setters of real printer and job records, so a
// value the engine interface would refuse is refused here too.
#if !defined(CVN_FAMILY_PA08)
#include <pcg/sordavelpss.h>
#endif
#include <unistd.h>
#include <zyta/eobject.h>
#include <zyta/epipeline.h>
#include <zyta/framework.h>
#include <zyta/pad.h>
#include <zyta/properties.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pssdrive.h"

namespace {

#if defined(CVN_FAMILY_PA08)
const char kTool[] = "pssprobe-pa08";
const char kElementStandIns[] = "libcvntestpa08elements.so";
const char kPlugin[] = "libcvnpa08hpep.so";
const unsigned kDefaultPrinter = 255;
// The pa08 build starts with the names unregistered, so --bare-framework changes nothing there.
const bool kPluginRegistersNames = false;
#elif defined(CVN_FAMILY_PB08)
const char kTool[] = "pssprobe-pb08";
const char kElementStandIns[] = "libcvntestpb08elements.so";
#else
const char kTool[] = "pssprobe";
const char kElementStandIns[] = "libcvntestpc08elements.so";
#endif
#if !defined(CVN_FAMILY_PA08)
const unsigned kDefaultPrinter = 310;
const bool kPluginRegistersNames = true;
#endif

// One page's settings. Sizes and margins of 0 take defaults scaled to the
// input resolution: a letter-sized sheet with quarter-inch margins.
struct Settings {
  unsigned printerId = kDefaultPrinter;
  // Index 0 is slot 1 and index 1 is slot 2; type and use are read as a pair, so --slot1 4:1 puts
  // 4 into slotType[0] and 1 into slotUse[0].
  unsigned slotType[2] = {CT_CMY, CT_K};
  unsigned slotUse[2] = {1, 1};
  unsigned media = 1, tray = PT_TRAY1, quality = 2, paper = 1, page = 1, intent = PI_GRAPHIC;
  unsigned gray = 1, content = 3, format = RF_RGBCONTONE_RGBRGB, edgeToEdge = 0;
  unsigned h = 600, v = 600;
  // These flags decide whether the defaults apply, not the values below: --margins 0,0 reaches the
  // record as true zero margins, while leaving the option out gives a quarter inch.
  bool marginsSet = false, sizeSet = false;
  int left = 0, top = 0;
  unsigned width = 0, height = 0, physical = 0;
  std::string config;
  bool registerNames = kPluginRegistersNames;
  std::string plugin;  // pa08: the command-generator plug-in, "" for the staged one
};

void Usage() {
  std::fprintf(stderr,
               "usage: %s [options]          one page through the swath setup, as the engine core asks\n"
               "       %s --table            every cell of the four print-mode tables as a grid\n"
               "       %s --pipeline DIR     the element chain built with DIR/cfg.ini (DIR/pipe.dbg if present)\n"
               "options [defaults]:\n"
               "  --printer-id N [%u]        --media RAW [1]  raw media code 1-18\n"
               "  --slot1 TYPE:USE [4:1]      --slot2 TYPE:USE [3:1]  type 1 none, 2 Kcm, 3 K, 4 CMY\n"
               "  --quality N [2]  requested 1-5    --tray N [2]      --paper N [1]  paper characteristics\n"
               "  --page N [1]  page characteristics --intent N [2]  1 photo, 2 graphic\n"
               "  --gray N [1]  grayscale output     --content N [3] colour content\n"
               "  --resolution HxV [600x600]         --format N [1]  raster format (1-10 contone, 11-22 binary)\n"
               "  --margins LEFT,TOP  --size WIDTH,HEIGHT,PHYSICAL  pixels at the input resolution\n"
               "  --edge-to-edge      --config FILE  engine configuration file\n"
               "  --bare-framework    no class names registered by the plug-in\n"
               "  --elements PATH     plug-in serving the chain's elements (for --pipeline)\n"
               "  --plugin PATH       the command-generator plug-in (pssprobe-pa08; default: the staged one)\n",
               kTool, kTool, kTool, kDefaultPrinter);
}

// Accepts a whole decimal number that fits 32 bits and leaves value alone otherwise. errno is
// cleared first because strtoul reports overflow through it; end == text catches an empty string
// and *end catches a tail such as 12x. The sign is tested apart because strtoul takes a minus and
// wraps the number round instead of failing.
bool ParseUnsigned(const char* text, unsigned& value) {
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (errno != 0 || end == text || *end != 0 || v > 0xFFFFFFFFul || text[0] == '-') return false;
  value = static_cast<unsigned>(v);
  return true;
}

// The signed twin of ParseUnsigned, so that margins may be negative here and the record decides on
// them. The INT_MIN and INT_MAX tests matter where long is wider than int, since strtol then
// reports no overflow.
bool ParseInt(const char* text, int& value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != 0 || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// "A<sep>B" into two unsigned numbers.
bool ParsePair(const char* text, char sep, unsigned& a, unsigned& b) {
  // The split is at the first separator, and whatever follows must be one number: 4:1 gives 4 and
  // 1, while 4:1:2 fails on the tail 1:2. When the second half is bad, a has already been written;
  // the run ends on that failure, so the half-set pair is not used.
  const char* at = std::strchr(text, sep);
  if (!at) return false;
  const std::string first(text, at);
  return ParseUnsigned(first.c_str(), a) && ParseUnsigned(at + 1, b);
}

// Splits at commas and demands exactly count parts. Empty parts are kept, so 1,,3 has three parts
// and passes here, and the number parser then refuses the empty one.
bool ParseList(const char* text, std::vector<std::string>& parts, size_t count) {
  parts.clear();
  std::string rest = text;
  for (size_t at; (at = rest.find(',')) != std::string::npos; rest.erase(0, at + 1))
    parts.push_back(rest.substr(0, at));
  parts.push_back(rest);
  return parts.size() == count;
}

bool ParseMargins(const char* text, Settings& s) {
  std::vector<std::string> p;
  s.marginsSet = true;
  return ParseList(text, p, 2) && ParseInt(p[0].c_str(), s.left) && ParseInt(p[1].c_str(), s.top);
}

bool ParseSize(const char* text, Settings& s) {
  std::vector<std::string> p;
  s.sizeSet = true;
  return ParseList(text, p, 3) && ParseUnsigned(p[0].c_str(), s.width) && ParseUnsigned(p[1].c_str(), s.height) &&
         ParseUnsigned(p[2].c_str(), s.physical);
}

enum class Mode { kPage, kTable, kPipeline };

struct Options {
  Mode mode = Mode::kPage;
  Settings settings;
  std::string pipelineDir, elements;
};

// Stores the value of one option that takes an argument. An unknown name and an unreadable value
// both give false, so the caller has one message for both. Ranges of the record settings are not
// checked here; the setters do that in ApplySettings.
bool ParseValueOption(const std::string& arg, const char* value, Options& o) {
  Settings& s = o.settings;
  struct Number {
    const char* name;
    unsigned* target;
  } numbers[] = {
      {"--printer-id", &s.printerId}, {"--media", &s.media},   {"--tray", &s.tray},     {"--quality", &s.quality},
      {"--paper", &s.paper},          {"--page", &s.page},     {"--intent", &s.intent}, {"--gray", &s.gray},
      {"--content", &s.content},      {"--format", &s.format},
  };
  for (const Number& n : numbers) {
    if (arg == n.name) return ParseUnsigned(value, *n.target);
  }
  if (arg == "--slot1") return ParsePair(value, ':', s.slotType[0], s.slotUse[0]);
  if (arg == "--slot2") return ParsePair(value, ':', s.slotType[1], s.slotUse[1]);
  if (arg == "--resolution") return ParsePair(value, 'x', s.h, s.v);
  if (arg == "--margins") return ParseMargins(value, s);
  if (arg == "--size") return ParseSize(value, s);
  if (arg == "--config") {
    s.config = value;
    return true;
  }
  if (arg == "--elements") {
    o.elements = value;
    return true;
  }
  if (arg == "--plugin") {
    s.plugin = value;
    return true;
  }
  if (arg == "--pipeline") {
    o.mode = Mode::kPipeline;
    o.pipelineDir = value;
    return true;
  }
  return false;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--table") {
      o.mode = Mode::kTable;
    } else if (arg == "--edge-to-edge") {
      o.settings.edgeToEdge = 1;
    } else if (arg == "--bare-framework") {
      o.settings.registerNames = false;
    } else if (i + 1 >= argc || !ParseValueOption(arg, argv[++i], o)) {
      // Reached for an unknown name, a bad value or a missing one. The i + 1 test runs first and
      // keeps argv[++i] inside the arguments; arg was copied before i moved, so the message names
      // the option and not its value.
      std::fprintf(stderr, "%s: bad option %s\n", kTool, arg.c_str());
      return false;
    }
  }
  return true;
}

// A library beside ours in the staging tree: <exe>/../lib/<name>.
std::string StagedLibrary(const char* name) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return name;
  std::string path(self, static_cast<size_t>(n));
  // For /stage/bin/pssprobe the first erase leaves /stage/bin and the second /stage/, to which
  // lib/ and the name are added.
  path.erase(path.find_last_of('/'));
  path.erase(path.find_last_of('/') + 1);
  return path + "lib/" + name;
}

// The swath setup of the document: the linked class, or the one the
// family's plug-in makes by name (null when it cannot be loaded).
PSSBase* MakeSwathSetup(ZYTA::FRAMEWORK& framework, const Settings& s) {
#if defined(CVN_FAMILY_PA08)
  const std::string plugin = s.plugin.empty() ? StagedLibrary(kPlugin) : s.plugin;
  // The plug-in must be in the framework before CreateObject can find a maker for the name. Both
  // failures print their cause here and end as a null pss, which the callers test before using the
  // document.
  if (!framework.AddPlugin(plugin.c_str())) {
    std::fprintf(stderr, "%s: cannot load the command-generator plug-in %s\n", kTool, plugin.c_str());
    return nullptr;
  }
  // The core converts the untyped answer straight back (pssbase.h).
  PSSBase* pss = static_cast<PSSBase*>(framework.CreateObject("PSS"));
  if (!pss) std::fprintf(stderr, "%s: %s serves no \"PSS\"\n", kTool, plugin.c_str());
  return pss;
#else
  (void)framework;
  (void)s;
  return new PSS();
#endif
}

// The document the probe runs: framework, records and the swath setup, torn
// down in the order the engine uses (objects before the framework).
struct Document {
  // Members are built in this order and destroyed in reverse. The framework has to come first
  // because the initialiser of pss uses it, and pss has to stay behind it so that the object is
  // gone before the framework is.
  ZYTA::FRAMEWORK framework;
  ZYTA::PROPERTIES configuration;
  Printer printer;
  PrintJob job;
  uint32_t state = DIZ_STATE_PROPERTIES_CHANGED;
  // Holds bare pointers into this document and into the Settings it was made from, so the Settings
  // object must outlive the document and its config string must stay unchanged.
  AttributeContext ctx;
  std::unique_ptr<PSSBase> pss;  // null when the plug-in gives none

  explicit Document(const Settings& s) : pss(MakeSwathSetup(framework, s)) {
    if (s.registerNames) {
      // As the pc08 and pb08 command-generator plug-ins register their classes.
      framework.m_Properties.SetProperty("PSS", "SordavelPSS", "HPEP");
      framework.m_Properties.SetProperty("PMI", "SordavelPMI", "HPEP");
      framework.m_Properties.SetProperty("PCG", "MarrowenPrinterCommand", "HPEP");
    }
    if (!s.config.empty()) configuration.ReadConfig(s.config.c_str(), "Configuration");
    ctx.pState = &state;
    ctx.pConfiguration = &configuration;
    ctx.pchConfigFile = s.config.empty() ? nullptr : s.config.c_str();
  }
};

// Sets every value through the record setters; the first refusal is named.
bool ApplySettings(const Settings& s, Document& d) {
  // The factors count whole multiples of 300. At 600 they are 2, so the left margin is 75 * 2 =
  // 150 pixels, the width 4800 and the physical width 5100: 8 printable inches plus two
  // quarter-inch margins make 8.5. The height 6300 is 10.5 inches, which leaves the same margins
  // on an 11-inch sheet.
  const unsigned fh = s.h / 300, fv = s.v / 300;
  const int left = s.marginsSet ? s.left : static_cast<int>(75 * fh);
  const int top = s.marginsSet ? s.top : static_cast<int>(75 * fv);
  const unsigned width = s.sizeSet ? s.width : 2400 * fh;
  const unsigned height = s.sizeSet ? s.height : 3150 * fv;
  const unsigned physical = s.sizeSet ? s.physical : 2550 * fh;
  const AttributeContext& c = d.ctx;
  Media& m = d.printer.m_Media;
  PrintJob& j = d.job;
  // Every setter runs while this array is filled, in the order written, as a braced list is
  // evaluated from left to right. A refusal therefore does not stop the later setters; it is found
  // in the loop below, and the callers then give the document up.
  const struct {
    const char* what;
    uint32_t status;
  } steps[] = {
      {"--slot1", d.printer.m_Cartridge.SetInstalledCartridge(
                      c, CL_SLOT1, static_cast<tagDIZCartridgeType>(s.slotType[0]), s.slotUse[0])},
      {"--slot2", d.printer.m_Cartridge.SetInstalledCartridge(
                      c, CL_SLOT2, static_cast<tagDIZCartridgeType>(s.slotType[1]), s.slotUse[1])},
      {"--media", m.SetMediaType(c, s.media)},
      {"--tray", m.SetPaperTray(c, static_cast<tagDIZPaperTrayLocationType>(s.tray))},
      {"--paper", m.SetPaperCharacteristics(c, static_cast<tagDIZPaperCharacteristicsType>(s.paper))},
      {"--margins", m.SetLeftMargin(c, left)},
      {"--margins", m.SetTopMargin(c, top)},
      {"--size", m.SetPrintableWidth(c, width)},
      {"--size", m.SetPrintableHeight(c, height)},
      {"--size", m.SetPhysicalWidth(c, physical)},
      {"--quality", j.SetOutputPrintQuality(c, static_cast<tagDIZOutputPrintQualityType>(s.quality))},
      {"--page", j.SetPageCharacteristics(c, s.page)},
      {"--intent", j.SetPageIntent(c, static_cast<tagDIZPageIntentType>(s.intent))},
      {"--gray", j.SetGrayscaleOutput(c, s.gray)},
      {"--content", j.SetColorContent(c, s.content)},
      {"--resolution", j.SetInputResolution(c, IR_HORIZONTAL, s.h)},
      {"--resolution", j.SetInputResolution(c, IR_VERTICAL, s.v)},
      {"--format", j.SetDIZRasterFormat(c, static_cast<tagDIZRasterFormatType>(s.format))},
      {"--edge-to-edge", j.SetEdgeToEdge(c, s.edgeToEdge)},
  };
  for (const auto& step : steps) {
    if (step.status != DIZ_SUCCESS) {
      std::fprintf(stderr, "%s: %s refused by the record (status %u)\n", kTool, step.what, step.status);
      return false;
    }
  }
  return true;
}

// The document start, then one page start. Answers the page-start status,
// or the document-start status when that failed (document = false).
unsigned RunPage(const Settings& s, Document& d, bool& documentStarted) {
  const unsigned status = pssdrive::StartDocument(*d.pss, d.printer, d.job, d.framework, s.config, s.printerId);
  documentStarted = status == DIZ_SUCCESS;
  return documentStarted ? pssdrive::StartPage(*d.pss) : status;
}

void PrintSection(const char* title, ZYTA::PROPERTIES& list) {
  std::printf("[%s]\n", title);
  for (unsigned short i = 0; i < list.GetNumberOfProperties(); ++i)
    std::printf("%s=%s\n", list.GetKey(i), list.GetValue(i));
}

// Exit codes: 2 when there is no swath setup or a record refuses a setting, 1 when the document or
// page start fails, 0 otherwise.
int ProbePage(const Settings& s) {
  Document d(s);
  if (!d.pss || !ApplySettings(s, d)) return 2;
  bool documentStarted = false;
  const unsigned status = RunPage(s, d, documentStarted);
  std::printf("document=%u\n", documentStarted ? 0u : status);
  if (!documentStarted) return 1;
  std::printf("page=%u\n", status);
  ZYTA::PROPERTIES names, descriptor, page;
  pssdrive::DocumentNames(*d.pss, names);
  pssdrive::PageAnswers(*d.pss, d.job, descriptor, page);
  PrintSection("Document", names);
  PrintSection("Standard", descriptor);
  PrintSection("Page", page);
  return status == DIZ_SUCCESS ? 0 : 1;
}

// --- The mode grid ------------------------------------------------------

struct PairTable {
  const char* title;
  unsigned slotType[2], slotUse[2];
};
// Cell recognises the colour and black pair by its position, index 2, so moving the rows means
// changing the index there too.
const PairTable kPairTables[] = {
    {"Black only (slot 1 none, slot 2 K)", {CT_NONE, CT_K}, {0, 1}},
    {"Colour only (slot 1 CMY, slot 2 none)", {CT_CMY, CT_NONE}, {1, 0}},
    {"Colour + black (slot 1 CMY, slot 2 K); brackets: transparency photos without a black channel",
     {CT_CMY, CT_K},
     {1, 1}},
    {"Colour + photo (slot 1 CMY, slot 2 Kcm)", {CT_CMY, CT_Kcm}, {1, 1}},
};
// The position is the raw media code less one, because PrintTable numbers its columns 1 to 6 in
// step with these headings.
const char* const kMediaColumns[] = {"plain", "coated", "glossy", "transparency", "iron-on", "greeting card"};

// The descriptor one cell gives with binary input at the resolution its
// quality takes, or "refused N".
std::string CellMode(const PairTable& t, unsigned quality, unsigned media, unsigned intent, unsigned dpi) {
  // Each cell gets fresh settings and a fresh document, so record values and the swath setup
  // object are not carried from one cell to the next.
  Settings s;
  for (unsigned i = 0; i < 2; ++i) {
    s.slotType[i] = t.slotType[i];
    s.slotUse[i] = t.slotUse[i];
  }
  s.quality = quality;
  s.media = media;
  s.intent = intent;
  s.format = RF_CMYKBINARY_CMYK;
  s.h = quality == PQ_QUICK_PRINT ? dpi : quality == PQ_NORMAL ? 600 : 1200;
  s.v = s.h;
  // Comes after v was copied from h, so best quality on glossy asks for 2400 x 1200; raising h
  // earlier would make it 2400 x 2400.
  if (quality == PQ_BEST && media == MT_GLOSSY) s.h = 2400;
  Document d(s);
  if (!d.pss) return "no swath setup";
  if (!ApplySettings(s, d)) return "bad settings";
  bool documentStarted = false;
  const unsigned status = RunPage(s, d, documentStarted);
  if (status != DIZ_SUCCESS) return "refused " + std::to_string(status);
  ZYTA::PROPERTIES descriptor;
  d.pss->GetBinaryCMYKDescriptor(&descriptor);
  const char* value = descriptor.GetValue("CMYKBinaryDescriptor");
  return value ? value : "?";
}

// "a / b" when 600 × 600 and 300 × 300 input differ at quality 1.
std::string ResolutionCell(const PairTable& t, unsigned quality, unsigned media, unsigned intent) {
  const std::string at600 = CellMode(t, quality, media, intent, 600);
  // CellMode reads dpi at quick print alone, so a 300 run for another quality would repeat the
  // same answer.
  if (quality != PQ_QUICK_PRINT) return at600;
  const std::string at300 = CellMode(t, quality, media, intent, 300);
  return at600 == at300 ? at600 : at600 + " / " + at300;
}

// Merges both page intents into one text. A quick-print cell takes four documents, two intents at
// two resolutions, and other cells two, so one media column of a table costs 4 + 2 + 2 + 2 = 10
// and the whole grid 10 * 6 * 4 = 240.
std::string Cell(const PairTable& t, unsigned quality, unsigned media) {
  const std::string other = ResolutionCell(t, quality, media, PI_GRAPHIC);
  const std::string photo = ResolutionCell(t, quality, media, PI_PHOTO);
  if (photo == other) return other;
  // This compares addresses, so t must be a reference to the array element all the way from
  // PrintTable; a copy would never match and would lose the brackets.
  if (&t == &kPairTables[2]) return other + " (" + photo + ")";
  return photo + " for page intent PI_PHOTO, else " + other;
}

int PrintTable() {
  for (const PairTable& t : kPairTables) {
    std::printf("%s:\n\n| print quality |", t.title);
    for (const char* column : kMediaColumns) std::printf(" %s |", column);
    std::printf("\n|---|---|---|---|---|---|---|\n");
    for (unsigned quality = 1; quality <= 4; ++quality) {
      std::printf("| %u |", quality);
      for (unsigned media = 1; media <= 6; ++media) std::printf(" %s |", Cell(t, quality, media).c_str());
      std::printf("\n");
    }
    std::printf("\n");
  }
  return 0;
}

// --- The element chain --------------------------------------------------

std::string ElementName(ZYTA::EObject* element) {
  const char* name = element ? element->m_Properties.GetValue("Name") : nullptr;
  return name ? name : "?";
}

void PrintChain(ZYTA::EPipeline& pipeline) {
  for (ZYTA::Byte4Type i = 0; i < pipeline.GetElementCount(); ++i) {
    ZYTA::EObject* element = pipeline.GetElement(i);
    std::printf("[Element %u]\n", static_cast<unsigned>(i + 1));
    ZYTA::PROPERTIES& p = element->m_Properties;
    for (unsigned short k = 0; k < p.GetNumberOfProperties(); ++k)
      std::printf("%s/%s=%s\n", p.GetSection(k), p.GetKey(k), p.GetValue(k));
  }
  std::printf("[Connections]\n");
  for (ZYTA::Byte4Type i = 0; i < pipeline.GetElementCount(); ++i) {
    ZYTA::EObject* element = pipeline.GetElement(i);
    for (unsigned short pad = 0; pad < element->GetSourcePadCount(); ++pad) {
      // Links are read from their source side alone, so each is printed once, as name:pad=name:pad
      // with the sink on the right. Pads without a peer are left out.
      ZYTA::SINKPAD* peer = element->GetSourcePad(pad)->GetPeer();
      if (!peer) continue;
      std::printf("%s:%u=%s:%u\n", ElementName(element).c_str(), pad, ElementName(peer->GetOwner()).c_str(),
                  peer->GetIndex());
    }
  }
  PrintSection("Pipeline", pipeline.m_Properties);
}

int ProbePipeline(const Options& o) {
  Settings s = o.settings;
  // Replaces any --config value: the directory given to --pipeline supplies the configuration.
  s.config = o.pipelineDir + "/cfg.ini";
  std::string pipeFile = o.pipelineDir + "/pipe.dbg";
  Document d(s);
  // ApplySettings is not called in this mode. The printer and job records keep the values they
  // were constructed with, and of the page options just the printer id, the name registration and
  // the plug-in path still count.
  if (!d.pss) return 2;
  const std::string elements = o.elements.empty() ? StagedLibrary(kElementStandIns) : o.elements;
  if (!d.framework.AddPlugin(elements.c_str())) {
    std::fprintf(stderr, "%s: cannot load the element plug-in %s\n", kTool, elements.c_str());
    return 2;
  }
  const unsigned status = pssdrive::StartDocument(*d.pss, d.printer, d.job, d.framework, s.config, s.printerId);
  std::printf("document=%u\n", status);
  if (status != DIZ_SUCCESS) return 1;
  // This decides just the source= label. The path is handed to GetPipeline whether or not the file
  // can be read.
  const bool fromFile = access(pipeFile.c_str(), R_OK) == 0;
  int built = 0;
  {
    // The pipeline is given the framework's address, so this block ends it while the document
    // still lives; built is declared outside to survive it.
    ZYTA::EPipeline pipeline;
    pipeline.SetFramework(&d.framework);
    built = d.pss->GetPipeline(&pipeFile[0], &pipeline);
    std::printf("source=%s\nresult=%d\n", fromFile ? pipeFile.c_str() : "built in code", built);
    PrintChain(pipeline);
  }
  // Unlike the statuses above, a nonzero result means success here.
  return built ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    Usage();
    return 2;
  }
  switch (o.mode) {
    case Mode::kTable:
      return PrintTable();
    case Mode::kPipeline:
      return ProbePipeline(o);
    case Mode::kPage:
      break;
  }
  return ProbePage(o.settings);
}
