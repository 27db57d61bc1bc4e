// The C-interface additions of the one-library engines and what a page of
// theirs carries: document name and physical height (results, states, the
// 550/549 rules), the family-6 page keys, the colour-parameter log, and where
// the two builds differ. Pages run through the shipped libraries (printer
// 69, served by both); the two tests that need a print mode or cartridge the
// Vesprin swath setup never chooses run through test builds whose slot 16 is
// the stand-in swath setup.
#include <diz/diz.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "lutpack.h"
#include "monotree.h"
#include "recording.h"

namespace {

// Collects the printer commands of a document.
void Discard(void*, unsigned char*, uint64_t) {}

std::string DefaultFamily6Table() {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  return std::string(stage ? stage : ".") + "/share/cvn/color/cvnpd08";
}

// A printer both shipped builds serve; the stand-in takes it too.
constexpr unsigned kPrinterId = 69;

class MonoEngine {
 public:
  explicit MonoEngine(const std::string& library, bool freshCopy = false) : tree(library, freshCopy) {}
  ~MonoEngine() {
    if (h) tree.api.DestroyHostPrintEngine(h);
  }
  void Start() {
    ASSERT_TRUE(tree.Loaded()) << dlerror();
    h = tree.api.CreateHostPrintEngine();
    ASSERT_NE(nullptr, h);
  }
  unsigned Initialize() { return tree.api.DIZInitialize(h, tree.PrefixArg(), tree.PrefixArg(), tree.PrefixArg()); }
  unsigned StartDoc(std::string table = DefaultFamily6Table()) {
    return tree.api.DIZStartDoc(h, Discard, &table[0], nullptr, 0, kPrinterId, nullptr);
  }
  // A document whose printer commands collect in `commands`.
  unsigned StartCollecting(std::string table) {
    return tree.api.DIZStartDoc(h, Collect, &table[0], nullptr, 0, kPrinterId, &commands);
  }
  // A plain normal page of one line of RGB; colour and black cartridges unless
  // `slot1`/`slot2` say otherwise (CT_NONE: empty, not in use).
  unsigned Configure(uint32_t width = 4, tagDIZCartridgeType slot1 = CT_CMY, tagDIZCartridgeType slot2 = CT_K) {
    const HpecApi& a = tree.api;
    unsigned s = 0;
    s |= a.SetInstalledCartridge(h, CL_SLOT1, slot1, slot1 == CT_NONE ? 0 : 1);
    s |= a.SetInstalledCartridge(h, CL_SLOT2, slot2, slot2 == CT_NONE ? 0 : 1);
    s |= a.SetInputResolution(h, IR_HORIZONTAL, 600);
    s |= a.SetInputResolution(h, IR_VERTICAL, 600);
    s |= a.SetOutputPrintQuality(h, PQ_NORMAL);
    s |= a.SetMediaType(h, MT_PLAIN);
    s |= a.SetPaperTray(h, PT_TRAY1);
    s |= a.SetDIZRasterFormat(h, RF_RGBCONTONE_RGBRGB);
    s |= a.SetPrintableWidth(h, width);
    s |= a.SetPhysicalWidth(h, width);
    s |= a.SetPrintableHeight(h, 1);
    s |= a.SetLeftMargin(h, 0);
    s |= a.SetTopMargin(h, 0);
    return s;
  }
  // One page of one white line.
  unsigned Page(uint32_t width = 4) {
    std::vector<unsigned char> line(width * 3, 200);
    unsigned s = tree.api.DIZStartPage(h);
    if (s) return s;
    s = tree.api.DIZSendBand(h, 0, 0, 1, width, width * 3, line.data());
    return s ? s : tree.api.DIZEndPage(h, 0);
  }
  uint32_t State() const { return h->GetState(); }

  MonoTree tree;
  HostPrintEngine* h = nullptr;
  std::vector<unsigned char> commands;

 private:
  static void Collect(void* user, unsigned char* bytes, uint64_t n) {
    auto* out = static_cast<std::vector<unsigned char>*>(user);
    out->insert(out->end(), bytes, bytes + n);
  }
};

// The engine's own chain, as its swath setup builds it.
const std::vector<std::string> kEngineChain = {"EImageSharpen",  "EColorInline",  "ERasterExpansionAlgorithm",
                                               "EHalftoneModule", "EDotManagement", "ESwathBuilder",
                                               "EPrintCommandGenerator"};
// The stand-in's command element.
const std::vector<std::string> kStandInChain = {"EStubCommandGenerator"};

// The items of a document as the pipeline sees them, recorded in front of
// `chain`.
std::string RecordingPipe(const std::string& recording, const std::vector<std::string>& chain = kEngineChain) {
  std::string pipe = "element ESerialize\nproperty Name Rec\nproperty Filename " + recording + "\nproperty Passthrough 1\n";
  std::string previous = "Rec";
  for (const std::string& element : chain) {
    pipe += "element " + element + "\nproperty Name " + element + "\nconnect " + previous + " 0 " + element + " 0\n";
    previous = element;
  }
  return pipe + "sink Rec\nsource " + previous + "\n";
}

const RecordedItem* FirstPage(const std::vector<RecordedItem>& items, int n = 0) {
  for (const RecordedItem& i : items)
    if (i.type == "QStartPage" && n-- == 0) return &i;
  return nullptr;
}

}  // namespace

TEST(MonoInterface, NullHandleAnswers43) {
  MonoTree tree("libcvnpd08hpec");
  ASSERT_TRUE(tree.Loaded()) << dlerror();
  char* name = nullptr;
  unsigned int height = 0;
  char doc[] = "doc";
  EXPECT_EQ(43u, tree.mono.GetDocumentName(nullptr, &name));
  EXPECT_EQ(43u, tree.mono.SetDocumentName(nullptr, doc));
  EXPECT_EQ(43u, tree.mono.GetPhysicalHeight(nullptr, &height));
  EXPECT_EQ(43u, tree.mono.SetPhysicalHeight(nullptr, 10));
}

TEST(MonoInterface, DocumentName) {
  MonoEngine e("libcvnpd08hpec");
  e.Start();
  const MonoApi& m = e.tree.mono;
  char* name = nullptr;
  ASSERT_EQ(0u, m.GetDocumentName(e.h, &name));
  EXPECT_STREQ("", name);
  EXPECT_EQ(1u, m.GetDocumentName(e.h, nullptr));
  std::string doc = "doc";
  ASSERT_EQ(0u, e.Initialize());
  EXPECT_EQ(4u, m.SetDocumentName(e.h, &doc[0]));  // state 1: refused
  EXPECT_EQ(1u, e.State());
  ASSERT_EQ(0u, e.StartDoc());
  EXPECT_EQ(1u, m.SetDocumentName(e.h, nullptr));
  EXPECT_EQ(2u, e.State());

  std::string longest(550, 'a');
  EXPECT_EQ(0u, m.SetDocumentName(e.h, &longest[0]));
  EXPECT_EQ(7u, e.State());
  ASSERT_EQ(0u, m.GetDocumentName(e.h, &name));
  EXPECT_EQ(std::string(549, 'a'), name);

  ASSERT_EQ(0u, e.Configure());
  ASSERT_EQ(0u, e.Page());
  ASSERT_EQ(5u, e.State());
  std::string tooLong(551, 'b');
  EXPECT_EQ(1u, m.SetDocumentName(e.h, &tooLong[0]));
  EXPECT_EQ(5u, e.State());  // unchanged
  ASSERT_EQ(0u, m.GetDocumentName(e.h, &name));
  EXPECT_EQ(std::string(549, 'a'), name);  // the record kept the old name
  ASSERT_EQ(0u, e.tree.api.DIZEndDoc(e.h, 0));
}

TEST(MonoInterface, PhysicalHeight) {
  MonoEngine e("libcvnpd08hpec");
  e.Start();
  const MonoApi& m = e.tree.mono;
  unsigned int height = 0;
  EXPECT_EQ(1u, m.GetPhysicalHeight(e.h, nullptr));
  ASSERT_EQ(0u, m.GetPhysicalHeight(e.h, &height));  // no state test
  EXPECT_EQ(0xFFFFFFFFu, height);
  ASSERT_EQ(0u, e.Initialize());
  EXPECT_EQ(4u, m.SetPhysicalHeight(e.h, 0));
  EXPECT_EQ(4u, m.SetPhysicalHeight(e.h, 6600));
  ASSERT_EQ(0u, e.StartDoc());
  EXPECT_EQ(13u, m.SetPhysicalHeight(e.h, 0));
  EXPECT_EQ(2u, e.State());
  EXPECT_EQ(0u, m.SetPhysicalHeight(e.h, 6600));
  EXPECT_EQ(7u, e.State());
  EXPECT_EQ(13u, m.SetPhysicalHeight(e.h, 0));
  ASSERT_EQ(0u, m.GetPhysicalHeight(e.h, &height));
  EXPECT_EQ(6600u, height);
  EXPECT_EQ(0u, e.tree.api.DIZEndDoc(e.h, 0));
}

TEST(MonoPage, FamilySixKeys) {
  MonoEngine e("libcvnpd08hpec");
  const std::string recording = e.tree.Dir() + "/rec.txt";
  e.tree.Write("pipe.dbg", RecordingPipe(recording));
  e.tree.Write("cfg.ini", "[Configuration]\nUseDebugSettings=1\nLogColorPath=/somewhere\n");
  e.Start();
  ASSERT_EQ(0u, e.Initialize());
  ASSERT_EQ(0u, e.StartDoc());
  ASSERT_EQ(0u, e.Configure());
  EXPECT_EQ(13u, e.tree.api.SetDuplexDryTimeDelay(e.h, static_cast<tagDIZDuplexDryTimeDelayType>(5)));
  EXPECT_EQ(0u, e.tree.api.SetDuplexDryTimeDelay(e.h, static_cast<tagDIZDuplexDryTimeDelayType>(4)));
  ASSERT_EQ(0u, e.Page());
  ASSERT_EQ(0u, e.tree.mono.SetPhysicalHeight(e.h, 6600));
  ASSERT_EQ(0u, e.Page());
  ASSERT_EQ(0u, e.tree.api.DIZEndDoc(e.h, 0));

  const std::vector<RecordedItem> items = ParseRecording(MonoTree::ReadAll(recording));
  const RecordedItem* first = FirstPage(items);
  const RecordedItem* second = FirstPage(items, 1);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  // Never set: 0xFFFFFFFF, recorded signed like the other page dimensions.
  EXPECT_EQ("-1", first->properties.at("PhysicalHeight"));
  EXPECT_EQ("6600", second->properties.at("PhysicalHeight"));
  EXPECT_EQ("4", first->properties.at("DuplexDryTimeDelay"));
  EXPECT_EQ("0", first->properties.at("LogColor"));
  EXPECT_EQ("/somewhere", first->properties.at("LogColorPath"));
}

// The slot-2 bidi value of a Kcm head at quality 3: the first build hands
// the near value whenever the core does, the second only while the head is
// in use ("Slot2UseCartridge" 1). The shipped swath setup has no print mode
// for a photo head in use, so the stand-in's builds print these pages.
TEST(MonoPage, Slot2BidiAlignmentDiffersBetweenTheBuilds) {
  struct Case {
    const char* library;
    unsigned use;
    const char* value;
  } cases[] = {{"libcvntestpd08hpec", 0, "120"},
               {"libcvntestpe08hpec", 0, "70"},
               {"libcvntestpd08hpec", 1, "120"},
               {"libcvntestpe08hpec", 1, "120"}};
  for (const Case& c : cases) {
    MonoEngine e(c.library);
    const std::string recording = e.tree.Dir() + "/rec.txt";
    e.tree.Write("pipe.dbg", RecordingPipe(recording, kStandInChain));
    e.tree.Write("cfg.ini", "[Configuration]\nUseDebugSettings=1\n");
    e.Start();
    ASSERT_EQ(0u, e.Initialize());
    ASSERT_EQ(0u, e.StartDoc());
    ASSERT_EQ(0u, e.Configure());
    const HpecApi& a = e.tree.api;
    ASSERT_EQ(0u, a.SetOutputPrintQuality(e.h, PQ_BETTER));
    ASSERT_EQ(0u, a.SetInstalledCartridge(e.h, CL_SLOT2, CT_Kcm, c.use));
    ASSERT_EQ(0u, a.SetAlignmentInformation(e.h, AF_SLOT2_NONDRAFT_BIDI, 70));
    ASSERT_EQ(0u, a.SetAlignmentInformation(e.h, static_cast<tagDIZAlignmentFieldType>(12), 120));
    ASSERT_EQ(0u, e.Page());
    ASSERT_EQ(0u, a.DIZEndDoc(e.h, 0));
    const std::vector<RecordedItem> items = ParseRecording(MonoTree::ReadAll(recording));
    const RecordedItem* page = FirstPage(items);
    ASSERT_NE(nullptr, page) << c.library;
    EXPECT_EQ(std::to_string(c.use), page->properties.at("Slot2UseCartridge")) << c.library;
    EXPECT_EQ(c.value, page->properties.at("Slot2NonDraftBidiAlignment")) << c.library << " use " << c.use;
  }
}

namespace {

// A family-6 table whose black set is named 'A' only: a page that asks for
// 'a' finds it through the capital letter. Bins per smart-copy letter differ
// in their first byte, so the log's offset tells them apart.
std::string WriteCapitalTable(const std::string& dir) {
  const std::vector<lutpack::Lut3Dimension> dims = {{'D', "Abc"}, {'Q', "LS"}};
  std::vector<lutpack::Lut3Bin> bins;
  for (unsigned d = 0; d < 3; ++d)
    for (unsigned q = 0; q < 2; ++q) {
      std::vector<uint8_t> bin(256, static_cast<uint8_t>(d * 2 + q));
      bins.push_back(lutpack::Lut3Bin{{d, q}, 'A', bin});
    }
  std::vector<uint8_t> file;
  if (!lutpack::WriteLut3(dims, bins, file)) return "";
  lutpack::WriteFile(dir + "/capital.lut", file);
  return dir + "/capital";
}

bool ProcessHolds(const std::string& path) {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return false;
  bool found = false;
  while (dirent* d = readdir(fds)) {
    char target[PATH_MAX] = {};
    const std::string link = std::string("/proc/self/fd/") + d->d_name;
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && path == std::string(target, static_cast<size_t>(n))) found = true;
  }
  closedir(fds);
  return found;
}

}  // namespace

// With "LogColor" the colour element logs each bin choice into the debug
// directory, under the last component of the document name, and closes the
// log once the page's bins are read.
TEST(MonoPage, ColorParameterLog) {
  cvntest::TempDir debug("cvn-mono-debug");
  ASSERT_TRUE(debug.ok());
  setenv("CVN_DEBUG_DIR", debug.path().c_str(), 1);
  struct Case {
    unsigned smartCopy;
    const char* letter;
  } cases[] = {{1, "Q=S"}, {0, "Q=L"}, {2, "Q=L"}};
  for (const Case& c : cases) {
    MonoEngine e("libcvnpd08hpec");
    e.tree.Write("cfg.ini", "[Configuration]\nLogColor=1\nLogColorPath=/tmp\n");
    const std::string table = WriteCapitalTable(e.tree.Dir());
    ASSERT_FALSE(table.empty());
    e.Start();
    ASSERT_EQ(0u, e.Initialize());
    ASSERT_EQ(0u, e.StartDoc(table));
    ASSERT_EQ(0u, e.Configure(4, CT_NONE, CT_K));  // black only: the table's set
    ASSERT_EQ(0u, e.tree.api.SetSmartCopy(e.h, static_cast<tagSmartCopyType>(c.smartCopy)));
    // 551 characters: refused, but the engine's copy (549) names the log.
    std::string name = std::string(545, 'd') + "/doc" + "XY";
    ASSERT_EQ(1u, e.tree.mono.SetDocumentName(e.h, &name[0]));
    ASSERT_EQ(0u, e.tree.api.DIZStartPage(e.h));
    const std::string log = debug.File("doc.clrprm");
    EXPECT_FALSE(ProcessHolds(log));  // closed once the bins were read
    std::vector<unsigned char> line(12, 200);
    EXPECT_EQ(0u, e.tree.api.DIZSendBand(e.h, 0, 0, 1, 4, 12, line.data()));
    EXPECT_EQ(0u, e.tree.api.DIZEndPage(e.h, 0));
    EXPECT_EQ(0u, e.tree.api.DIZEndDoc(e.h, 0));
    const std::string text = MonoTree::ReadAll(log);
    EXPECT_EQ(0u, text.find("[ColorParameters]\nD=A\n" + std::string(c.letter) + "\noffset=")) << text;
    unlink(log.c_str());
  }
  unsetenv("CVN_DEBUG_DIR");
}

TEST(MonoPage, NoLogWithoutTheSwitch) {
  cvntest::TempDir debug("cvn-mono-debug");
  setenv("CVN_DEBUG_DIR", debug.path().c_str(), 1);
  MonoEngine e("libcvnpd08hpec");
  const std::string table = WriteCapitalTable(e.tree.Dir());
  e.Start();
  ASSERT_EQ(0u, e.Initialize());
  ASSERT_EQ(0u, e.StartDoc(table));
  ASSERT_EQ(0u, e.Configure(4, CT_NONE, CT_K));
  std::string name = "doc";
  ASSERT_EQ(0u, e.tree.mono.SetDocumentName(e.h, &name[0]));
  ASSERT_EQ(0u, e.Page());
  EXPECT_EQ(0u, e.tree.api.DIZEndDoc(e.h, 0));
  EXPECT_EQ(-1, access(debug.File("doc.clrprm").c_str(), F_OK));
  unsetenv("CVN_DEBUG_DIR");
}


namespace {

struct ChainDocument {
  const char* library;
  uint32_t sharpening = 0;  // 0: never set
  bool freshCopy = false;
};

constexpr uint32_t kChainWidth = 48, kChainLines = 32;

// One page of a colour cartridge alone through a library's whole chain and
// the default family-6 table: mid greys in stripes eight pixels wide, darker and lighter in turn,
// so that sharpening has edges to work on away from the page's borders.
// Answers the printer commands, or the first failing result in `status`.
std::vector<unsigned char> PrintChainDocument(const ChainDocument& d, unsigned* status) {
  *status = 99;
  MonoEngine e(d.library, d.freshCopy);
  e.Start();
  if (!e.h) return {};
  const HpecApi& a = e.tree.api;
  unsigned s = e.Initialize();
  if (!s) s = e.StartCollecting(DefaultFamily6Table());
  if (!s) s = e.Configure(kChainWidth, CT_CMY, CT_NONE);
  if (!s) s = a.SetPrintableHeight(e.h, kChainLines);
  if (!s && d.sharpening) s = a.SetImageSharpeningLevel(e.h, static_cast<tagDIZImageSharpeningLevel>(d.sharpening));
  if (!s) s = a.DIZStartPage(e.h);
  std::vector<unsigned char> band;
  for (uint32_t y = 0; y < kChainLines; ++y)
    for (uint32_t x = 0; x < kChainWidth; ++x) {
      const unsigned char grey = (x / 8 + y / 8) % 2 ? 176 : 80;
      band.insert(band.end(), {grey, grey, static_cast<unsigned char>(grey - 16)});
    }
  if (!s) s = a.DIZSendBand(e.h, 0, 0, kChainLines, kChainWidth, 3 * kChainWidth, band.data());
  if (!s) s = a.DIZEndPage(e.h, 0);
  if (!s) s = a.DIZEndDoc(e.h, 0);
  *status = s;
  return e.commands;
}

}  // namespace

// Sharpening of a page reaches the printer commands: the first build
// sharpens every level from 1 to 11 alike, the second has two strengths
// (1 the first build's, 2 twice as strong) and prints other levels as if
// none were set.
TEST(MonoPage, SharpeningLevelsOfTheTwoBuilds) {
  unsigned status = 0;
  const std::vector<unsigned char> plain = PrintChainDocument({"libcvnpd08hpec"}, &status);
  ASSERT_EQ(0u, status);
  ASSERT_FALSE(plain.empty());
  ASSERT_EQ(plain, PrintChainDocument({"libcvnpe08hpec"}, &status));
  const std::vector<unsigned char> soft = PrintChainDocument({"libcvnpd08hpec", 1}, &status);
  ASSERT_EQ(0u, status);
  EXPECT_NE(plain, soft);
  const std::vector<unsigned char> strong = PrintChainDocument({"libcvnpe08hpec", 2}, &status);
  EXPECT_NE(plain, strong);
  EXPECT_NE(soft, strong);
  struct Case {
    const char* library;
    uint32_t level;
    const std::vector<unsigned char>& expected;
  } cases[] = {
      // 11 sharpens only photo pages above normal quality (or on special
      // paper): this plain page prints unsharpened.
      {"libcvnpd08hpec", 2, soft},  {"libcvnpd08hpec", 3, soft},  {"libcvnpd08hpec", 11, plain},
      {"libcvnpd08hpec", 12, plain}, {"libcvnpe08hpec", 1, soft}, {"libcvnpe08hpec", 3, plain},
      {"libcvnpe08hpec", 11, plain}, {"libcvnpe08hpec", 12, plain},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, PrintChainDocument({c.library, c.level}, &status)) << c.library << " level " << c.level;
    EXPECT_EQ(0u, status);
  }
}

// Descriptor 149 has no colour row in this build: after a page of a mode
// that has one, its page fails with 8 (no buffer) rather than converting into
// the earlier page's buffer. The shipped swath setup never chooses 149: the
// stand-in's build prints it.
TEST(MonoPage, DescriptorWithoutAColourRowFailsAfterOneWithARow) {
  MonoEngine e("libcvntestpd08hpec");
  e.tree.Write("cfg.ini",
               "[Configuration]\nStubColorChain=1\nStubPrinterFamily=6\nStubDescriptor=6\nStubLaterDescriptor=149\n");
  e.Start();
  ASSERT_EQ(0u, e.Initialize());
  ASSERT_EQ(0u, e.StartCollecting(DefaultFamily6Table()));
  ASSERT_EQ(0u, e.Configure(kChainWidth));
  ASSERT_EQ(0u, e.Page(kChainWidth));
  ASSERT_EQ(0u, e.Configure(kChainWidth));  // the settings are checked again: the stand-in's later descriptor
  unsigned status = e.tree.api.DIZStartPage(e.h);
  if (status == 0) {
    std::vector<unsigned char> line(3 * kChainWidth, 128);
    status = e.tree.api.DIZSendBand(e.h, 0, 0, 1, kChainWidth, 3 * kChainWidth, line.data());
  }
  if (status == 0) status = e.tree.api.DIZEndPage(e.h, 0);
  EXPECT_EQ(8u, status);
}

// A library loaded afresh for each document (a private copy: its statics
// start anew) prints the same document the same way each time.
TEST(MonoPage, SameCommandsAfterEachReload) {
  for (const char* library : {"libcvnpd08hpec", "libcvnpe08hpec"}) {
    unsigned status = 0;
    const std::vector<unsigned char> first = PrintChainDocument({library, 2, true}, &status);
    ASSERT_EQ(0u, status) << library;
    for (int load = 1; load < 3; ++load) {
      EXPECT_EQ(first, PrintChainDocument({library, 2, true}, &status)) << library << " load " << load;
      EXPECT_EQ(0u, status);
    }
  }
}
