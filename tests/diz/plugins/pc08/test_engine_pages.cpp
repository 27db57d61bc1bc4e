// Whole pages through the real engine: tools/hpedriver loads a family's
// framework copy, core, halftoning and command-generator plug-ins by prefix
// (pc08, pb08 and pa08 builds), prints an RGB image, and the stream it writes
// is read back by the prndecode reader. Every length field must check out, every segment plane
// must decode, the heads the page needs must put down dots (and no other
// head any), and a second run must give the same bytes.
#include <gtest/gtest.h>

#include <cvntest/enginepage.h>
#include <cvntest/tempdir.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "prnstream.h"

namespace {

using cvntest::PlaneDots;
using Image = cvntest::PageImage;

std::string Stage() { return cvntest::StageDir(); }
std::string ReadAll(const std::string& path) { return cvntest::ReadFile(path); }
int RunProgram(std::vector<std::string> args, const std::string& errPath, const std::string& outPath = "") {
  return cvntest::RunWithErrors(std::move(args), errPath, outPath);
}
void WriteImage(const std::string& path, Image kind, int h = 48) { cvntest::WritePageImage(path, kind, h); }

// Heads by what a swath header's letter says of them (letters come in
// threes: black, photo, colour).
enum Head { kBlackHead, kPhotoHead, kColourHead };
const char kHeadLetters[] = "!\"#123QRSABC";

struct Case {
  const char* name;
  const char* family;
  unsigned printerId;
  const char* slot1;
  const char* slot2;
  unsigned quality, media, dpi;
  Image image;
  int heads[3];       // black, photo, colour: 1 prints, 0 prints nothing, -1 not checked
  int refusedStatus;  // 0: prints; else the status the engine refuses with
  bool edgeToEdge = false;
  int height = 48;  // image lines
};

// Qualities 1 draft (300 dpi input), 2 normal, 3 better, 4 best; media 1
// plain, 3 glossy; dpi 0 leaves the input resolution to hpedriver. Printer 310 is on both builds, 319 on pc08 only, 184 on
// both.
const Case kCases[] = {
    {"Pc08DraftColourAndBlack", "pc08", 310, "colour", "black", 1, 1, 300, Image::kColour, {1, 0, 1}, 0},
    {"Pc08NormalColourOnly", "pc08", 310, "colour", "none", 2, 1, 600, Image::kColour, {0, 0, 1}, 0},
    {"Pc08NormalColourAndBlack", "pc08", 310, "colour", "black", 2, 1, 600, Image::kColour, {1, 0, 1}, 0},
    {"Pc08BestColourAndBlack", "pc08", 310, "colour", "black", 4, 1, 600, Image::kColour, {1, 0, 1}, 0},
    {"Pc08NormalBlack", "pc08", 310, "none", "black", 2, 1, 600, Image::kBlack, {1, 0, 0}, 0},
    {"Pb08DraftColourOnly", "pb08", 310, "colour", "none", 1, 1, 0, Image::kColour, {0, 0, 1}, 0},
    {"Pb08NormalColourAndBlack", "pb08", 310, "colour", "black", 2, 1, 600, Image::kColour, {1, 0, 1}, 0},
    {"Pb08BestColourAndBlack", "pb08", 310, "colour", "black", 4, 1, 600, Image::kColour, {1, 0, 1}, 0},
    {"Pb08BestBlack", "pb08", 310, "none", "black", 4, 1, 600, Image::kBlack, {1, 0, 0}, 0},
    // Colour and photo cartridges: better on plain paper, best on glossy
    // (the glossy raster filters behind the six-plane kernels).
    {"Pc08BetterPlainPhoto", "pc08", 319, "colour", "photo", 3, 1, 600, Image::kColour, {0, 1, 1}, 0},
    {"Pc08BestGlossyPhoto", "pc08", 319, "colour", "photo", 4, 3, 600, Image::kColour, {0, 1, 1}, 0},
    {"Pc08BlackOn319", "pc08", 319, "none", "black", 2, 1, 600, Image::kBlack, {1, 0, 0}, 0},
    {"Pb08BetterPlainPhoto", "pb08", 184, "colour", "photo", 3, 1, 600, Image::kColour, {0, 1, 1}, 0},
    {"Pb08BestGlossyPhoto", "pb08", 184, "colour", "photo", 4, 3, 600, Image::kColour, {0, 1, 1}, 0},
    {"Pb08BlackOn184", "pb08", 184, "none", "black", 2, 1, 600, Image::kBlack, {1, 0, 0}, 0},
    // The pb08 build does not serve printer 319.
    {"Pb08Refuses319", "pb08", 319, "colour", "photo", 3, 1, 600, Image::kColour, {0, 0, 0}, 49},
    // pa08 pages through the Tessik swath setup and print modes (printer 255).
    {"Pa08NormalBlack", "pa08", 255, "none", "black", 2, 1, 600, Image::kBlack, {1, 0, 0}, 0},
    {"Pa08NormalColourAndBlack", "pa08", 255, "colour", "black", 2, 1, 600, Image::kColour, {1, 0, 1}, 0},
    {"Pa08BetterColourAndBlack", "pa08", 255, "colour", "black", 3, 1, 600, Image::kColour, {1, 0, 1}, 0},
    {"Pa08BestGlossyPhoto", "pa08", 255, "colour", "photo", 4, 3, 600, Image::kColour, {0, 1, 1}, 0},
    {"Pa08NormalColourOnly", "pa08", 255, "colour", "none", 2, 1, 600, Image::kColour, {0, 0, 1}, 0},
    {"Pa08EdgeToEdgeColourAndBlack", "pa08", 255, "colour", "black", 2, 1, 600, Image::kColour, {1, 0, 1}, 0, true},
};

class EnginePage : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    const std::string lib = Stage() + "/lib/libcvn" + std::string(GetParam().family);
    if (access((lib + "hpep.so").c_str(), F_OK) != 0) GTEST_SKIP() << "no " << GetParam().family << " build here";
    prefix_ = dir_.File("libpage");
    for (const char* part : {"flib", "hpec", "hpeh", "hpep"})
      ASSERT_EQ(0, symlink((lib + part + ".so").c_str(), (prefix_ + part).c_str())) << part;
    image_ = dir_.File("page.ppm");
    WriteImage(image_, GetParam().image, GetParam().height);
    // The pa08 swath setup builds swaths only when its configuration says so;
    // without it the page goes as a raster stream.
    if (std::string(GetParam().family) == "pa08")
      std::ofstream(prefix_ + "cfg.ini") << "[Configuration]\nUseDebugSettings=1\nBuildSwaths=1\n";
  }

  // Prints the page into `output`; answers hpedriver's exit status.
  int Print(const std::string& output) {
    const Case& c = GetParam();
    std::vector<std::string> args = {
        Stage() + "/bin/hpedriver", "--library", prefix_ + "hpec", "--prefix", prefix_, "--input", image_,
        "--output", output, "--printer-id", std::to_string(c.printerId), "--slot1", c.slot1, "--slot2",
        c.slot2, "--quality", std::to_string(c.quality), "--media", std::to_string(c.media), "--color-table",
        Stage() + "/share/cvn/color/" + (std::string(c.family) == "pa08" ? "cvnpa08.lut" : "cvnpb08.lut"),
        "--edge-to-edge", c.edgeToEdge ? "1" : "0"};
    if (c.dpi) args.insert(args.end(), {"--dpi", std::to_string(c.dpi)});
    return RunProgram(args, errors_);
  }

  cvntest::TempDir dir_{"cvn-enginepage"};
  std::string prefix_, image_;
  std::string errors_ = dir_.File("errors.txt");
};

// The stream read back; a failure names the reader's reason and offset.
::testing::AssertionResult Decoded(const std::string& bytes, prn::Document* doc) {
  std::string why;
  size_t where = 0;
  if (prn::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), doc, &why, &where))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << why << " at " << where;
}

TEST_P(EnginePage, DecodesWithInkFromTheRightHeadsAndRepeatsExactly) {
  const Case& c = GetParam();
  const std::string first = dir_.File("first.prn"), second = dir_.File("second.prn");
  const int status = Print(first);
  if (c.refusedStatus) {
    EXPECT_EQ(1, status);
    EXPECT_NE(std::string::npos, ReadAll(errors_).find("answered " + std::to_string(c.refusedStatus)))
        << ReadAll(errors_);
    EXPECT_EQ(std::string::npos, ReadAll(errors_).find("(unnamed)")) << ReadAll(errors_);
    EXPECT_NE(0, access(first.c_str(), F_OK)) << "a refused job left its output file";
    return;
  }
  ASSERT_EQ(0, status) << ReadAll(errors_);

  const std::string bytes = ReadAll(first);
  ASSERT_FALSE(bytes.empty());
  prn::Document doc;
  ASSERT_TRUE(Decoded(bytes, &doc));

  // A swath job: job, paper and page information, the paper loaded, then
  // swaths, and at the end the sheet ejected and the job closed.
  ASSERT_GE(doc.commands.size(), 6u);
  EXPECT_EQ(0u, doc.commands[0].text.find("job information")) << doc.commands[0].text;
  EXPECT_EQ(0u, doc.commands[1].text.find("paper information")) << doc.commands[1].text;
  // The paper information's flags carry edge to edge in bit 1.
  const size_t flags = doc.commands[1].text.find("flags ");
  ASSERT_NE(std::string::npos, flags) << doc.commands[1].text;
  EXPECT_EQ(c.edgeToEdge, (std::stoul(doc.commands[1].text.substr(flags + 6)) & 2) != 0) << doc.commands[1].text;
  EXPECT_EQ(0u, doc.commands[2].text.find("page information")) << doc.commands[2].text;
  EXPECT_EQ("eject paper", doc.commands[doc.commands.size() - 2].text);
  EXPECT_EQ("end of job", doc.commands.back().text);
  EXPECT_TRUE(doc.rasterPages.empty());
  ASSERT_FALSE(doc.swaths.empty());

  // Dots per head; every segment the header announced is there.
  uint64_t dots[3] = {0, 0, 0};
  std::set<uint8_t> inked[3];  // segment colours with dots, per head
  for (const prn::Swath& s : doc.swaths) {
    const char* letter = std::find(kHeadLetters, kHeadLetters + 12, static_cast<char>(s.headLetter));
    ASSERT_LT(letter, kHeadLetters + 12);
    const int head = static_cast<int>(letter - kHeadLetters) % 3;
    EXPECT_EQ(head == kBlackHead, !s.threeColor);
    for (const prn::Segment& g : s.segments) {
      EXPECT_EQ(g.dataSize, g.plane.size());
      dots[head] += PlaneDots(g.plane);
      if (PlaneDots(g.plane)) inked[head].insert(g.color);
    }
  }
  static const char* const kHeadNames[3] = {"black", "photo", "colour"};
  // The colour page has every hue, pale ones and black: a three-colour head
  // that prints puts down each of its colours (the photo head's light cyan,
  // light magenta and black).
  if (c.image == Image::kColour) {
    for (int h : {kPhotoHead, kColourHead}) {
      if (dots[h] == 0) continue;
      EXPECT_EQ(3u, inked[h].size()) << kHeadNames[h] << " head";
    }
  }
  for (int h = 0; h < 3; ++h)
    if (c.heads[h] >= 0) {
      EXPECT_EQ(c.heads[h] == 1, dots[h] > 0) << kHeadNames[h] << " head: " << dots[h] << " dots";
    }

  ASSERT_EQ(0, Print(second)) << ReadAll(errors_);
  EXPECT_TRUE(bytes == ReadAll(second)) << "a second run wrote other bytes";
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Pages, EnginePage, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Each pa08 swath page of the table against the print mode's own account
// of it. The swath setup tells which mode the engine chose (pssprobe-pa08,
// asked about the same printer, cartridges, quality, media and page);
// pmiprobe-pa08 then runs that mode on the real movement and steps swaths as
// the core's print controller does. The stream carries only swaths with
// dots, so its swaths are found among the probe's by paper position (the
// move before a header adds up, with the underfeed, every step since the
// last swath sent), and the probe runs again with only those swaths printed,
// as an empty swath asks the mode for no direction or swath offset. Then,
// swath by swath: the head's slot, the direction, the head's passes and
// print speed, and the swath offset in the left print position. That
// position is the offset plus the data's first column times 8 x (4800 / the
// slot's horizontal resolution), moved by the slot's offset and the
// bidirectional shift, both fixed for a slot and direction; the data's
// column differs from swath to swath, so the offset shows as the position
// modulo 8 x (4800 / resolution), which is the same for every swath of a
// slot and direction once the offset is taken off. Segments, shingle masks,
// queue numbers and nozzle windows only shape the dots, and are checked by
// the read-back above.
// Each page also five times taller, so that whole advance cycles, swath
// offset cycles and the edge-to-edge phases run before the bottom zone.
std::vector<Case> Pa08Cases() {
  static std::deque<std::string> names;  // the tall pages' names; entries never move
  std::vector<Case> cases;
  for (const Case& c : kCases)
    if (std::string(c.family) == "pa08" && !c.refusedStatus) {
      cases.push_back(c);
      names.push_back(std::string(c.name) + "Tall");
    }
  const size_t count = cases.size();
  for (size_t i = 0; i < count; ++i) {
    Case tall = cases[i];
    tall.name = names[i].c_str();
    tall.height = 5 * 48;
    cases.push_back(tall);
  }
  return cases;
}

// Alignment values of the page, through the debug overrides (hpedriver sets
// none): vertical alignment 80 (10 nozzle rows), skews 8, a slot-1 head
// height of 47, whose underfeed factor 2 makes the movement adjust moves.
const char kAlignmentSettings[] =
    "[Alignment]\nVerticalAlignmentValue=80\nSlot1_Cyan_Skew=8\nSlot2_PhotoK_Skew=8\n"
    "Slot1_Color_Printhead_Height=47\nSlot2_Color_Printhead_Height=40\n"
    "Slot1_Cyan_NonDraft_Bidi=40\nSlot1_Magenta_NonDraft_Bidi=40\nSlot1_Yellow_NonDraft_Bidi=40\n"
    "Slot2_Cyan_NonDraft_Bidi=40\nSlot1_Cyan_Best_Bidi=40\nSlot1_Magenta_Best_Bidi=40\nSlot1_Yellow_Best_Bidi=40\n"
    "Slot2_Photo_Cyan_Best_Bidi=40\nSlot2_PhotoK_Best_Bidi=40\n";

// One swath of pmiprobe-pa08's stepping.
struct ProbeSwath {
  unsigned index = 0;
  int slot = 0;      // 1 or 2
  int64_t move = 0;  // paper-move units before it, underfeed included
  bool printed = false;
  unsigned direction = 0, passes = 0, speed = 0;
  int offset = 0;
};

std::vector<ProbeSwath> ParseProbeSwaths(const std::string& text) {
  std::vector<ProbeSwath> swaths;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 6, "swath ") != 0) continue;
    std::istringstream words(line);
    std::map<std::string, std::string> value;
    std::string key, text;
    ProbeSwath s;
    words >> key >> s.index;
    while (words >> key) {
      if (key.compare(0, 4, "slot") == 0) {
        s.slot = std::stoi(key.substr(4));
      } else if (key == "printed") {
        s.printed = true;
      } else if (words >> text) {
        value[key] = text;
      }
    }
    s.move = std::stoll(value["units"]) + std::stoll(value["underfeed"]);
    if (s.printed) {
      s.direction = static_cast<unsigned>(std::stoul(value["direction"]));
      s.passes = static_cast<unsigned>(std::stoul(value["passes"]));
      s.speed = static_cast<unsigned>(std::stoul(value["speed"]));
      s.offset = std::stoi(value["offset"]);
    }
    swaths.push_back(s);
  }
  return swaths;
}

// "key=value" lines of pssprobe-pa08.
std::map<std::string, std::string> ParseSettings(const std::string& text) {
  std::map<std::string, std::string> settings;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) settings[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return settings;
}

// The number after `key` in a command's readable line.
unsigned long NumberAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  return at == std::string::npos ? ~0ul : std::stoul(text.substr(at + key.size()));
}

class Pa08ProbePage : public EnginePage {
 protected:
  void SetUp() override {
    EnginePage::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::ofstream(prefix_ + "cfg.ini") << "[Configuration]\nUseDebugSettings=1\nBuildSwaths=1\n" << kAlignmentSettings;
  }

  // Runs a tool of the stage; answers its standard output.
  std::string Tool(const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), Stage() + "/bin/" + name);
    const std::string out = dir_.File(name + ".out");
    EXPECT_EQ(0, RunProgram(args, errors_, out)) << name << ": " << ReadAll(errors_);
    return ReadAll(out);
  }
};

TEST_P(Pa08ProbePage, SwathsMatchThePrintModeProbe) {
  const Case& c = GetParam();
  const std::string prn = dir_.File("page.prn");
  ASSERT_EQ(0, Print(prn)) << ReadAll(errors_);
  const std::string bytes = ReadAll(prn);
  prn::Document doc;
  ASSERT_TRUE(Decoded(bytes, &doc));
  ASSERT_FALSE(doc.swaths.empty());

  // The mode the swath setup chooses for this page.
  const std::map<std::string, const char*> kSlotTypes = {
      {"none", "1:0"}, {"photo", "2:1"}, {"black", "3:1"}, {"colour", "4:1"}};
  std::vector<std::string> pss = {"--printer-id", std::to_string(c.printerId), "--slot1", kSlotTypes.at(c.slot1),
                                  "--slot2", kSlotTypes.at(c.slot2), "--quality", std::to_string(c.quality),
                                  "--media", std::to_string(c.media), "--resolution",
                                  std::to_string(c.dpi) + "x" + std::to_string(c.dpi), "--size",
                                  "64," + std::to_string(c.height) + ",64",
                                  "--config", prefix_ + "cfg.ini"};
  if (c.edgeToEdge) pss.push_back("--edge-to-edge");
  std::map<std::string, std::string> mode = ParseSettings(Tool("pssprobe-pa08", pss));
  ASSERT_FALSE(mode["CMYKBinaryDescriptor"].empty()) << "pssprobe-pa08 named no mode";
  // The stream's job information is of that mode.
  EXPECT_EQ(std::stoul(mode["FileType"]), NumberAfter(doc.commands[0].text, "file type "));
  EXPECT_EQ(std::stoul(mode["NumberOfPlanes"]), NumberAfter(doc.commands[0].text, "dpi, "));

  // The page as the core hands it to the mode: rasters at slot 2's vertical
  // resolution (the core's last slot), rows of the image's width at each
  // slot's horizontal input resolution; no overspray on these pages.
  auto res = [&](const char* key) { return static_cast<uint64_t>(std::stoul(mode[key])); };
  ASSERT_EQ("0", mode["TopOverSprayPixels"]);
  ASSERT_EQ("0", mode["LeftOverSprayPixels"]);
  const uint64_t rasters = static_cast<uint64_t>(c.height) * res("Slot2VerticalRes") / c.dpi;
  const uint64_t width1 = (64 * res("Slot1HorizontalInputRes") / c.dpi + 7) / 8;
  const uint64_t width2 = (64 * res("Slot2HorizontalInputRes") / c.dpi + 7) / 8;
  auto slotRes = [&](const std::string& slot) {
    return mode[slot + "VerticalRes"] + "," + mode[slot + "HorizontalRes"] + "," + mode[slot + "VerticalInputRes"] +
           "," + mode[slot + "HorizontalInputRes"];
  };
  std::vector<std::string> probe = {
      "--descriptor", mode["CMYKBinaryDescriptor"], "--slot1", mode["Slot1Type"], "--slot2", mode["Slot2Type"],
      "--sub", mode["PrinterSubFamily"], "--res1", slotRes("Slot1"), "--res2", slotRes("Slot2"), "--rasters",
      std::to_string(rasters), "--width", std::to_string(width1) + "," + std::to_string(width2), "--vadjust", "10",
      // Slot 2's skew is the printer's unset value unless a photo
      // cartridge takes the override; skews choose queues and shifts only.
      "--skew", std::string("8,") + (std::string(c.slot2) == "photo" ? "8" : "65535"), "--heights", "47,40",
      "--near", "40,40,40", "--brackwen", "--swaths", "128"};
  if (c.edgeToEdge) probe.push_back("--edge");
  if (mode["DualHeadPrinting"] == "1") probe.push_back("--keep");

  // The stream's swaths among the probe's, by paper position and slot.
  const std::vector<ProbeSwath> all = ParseProbeSwaths(Tool("pmiprobe-pa08", probe));
  ASSERT_FALSE(all.empty());
  std::vector<int64_t> streamAt;  // paper-move units before each swath of the stream
  int64_t at = 0;
  for (const prn::Command& command : doc.commands) {
    for (const char* move : {"advance paper ", "load paper and move "})
      if (command.text.compare(0, std::strlen(move), move) == 0) at += std::stoll(command.text.substr(std::strlen(move)));
    if (command.text.compare(0, 12, "swath header") == 0) streamAt.push_back(at);
  }
  ASSERT_EQ(doc.swaths.size(), streamAt.size());
  auto slotOf = [](const prn::Swath& s) {
    const char* letter = std::find(kHeadLetters, kHeadLetters + 12, static_cast<char>(s.headLetter));
    return (letter - kHeadLetters) % 3 == kColourHead ? 1 : 2;
  };
  std::vector<size_t> match;
  std::string printed;
  size_t next = 0;
  int64_t probeAt = 0;
  for (size_t i = 0; i < doc.swaths.size(); ++i) {
    while (next < all.size() && !(probeAt + all[next].move == streamAt[i] && all[next].slot == slotOf(doc.swaths[i])))
      probeAt += all[next++].move;
    ASSERT_LT(next, all.size()) << "stream swath " << i << " (slot " << slotOf(doc.swaths[i]) << " after "
                                << streamAt[i] << " units) is not among the print mode's swaths";
    probeAt += all[next].move;
    match.push_back(next);
    printed += (printed.empty() ? "" : ",") + std::to_string(all[next].index);
    ++next;
  }

  // Swath by swath, with only the stream's swaths printed.
  probe.push_back("--printed");
  probe.push_back(printed);
  const std::vector<ProbeSwath> steps = ParseProbeSwaths(Tool("pmiprobe-pa08", probe));
  ASSERT_EQ(all.size(), steps.size());
  std::map<std::pair<int, unsigned>, int> leftLessOffset;  // modulo the column step, by slot and direction
  const int columnStep[2] = {8 * 4800 / static_cast<int>(res("Slot1HorizontalRes")),
                             8 * 4800 / static_cast<int>(res("Slot2HorizontalRes"))};
  for (size_t i = 0; i < doc.swaths.size(); ++i) {
    const prn::Swath& s = doc.swaths[i];
    const ProbeSwath& p = steps[match[i]];
    SCOPED_TRACE("stream swath " + std::to_string(i) + ", probe swath " + std::to_string(p.index));
    ASSERT_TRUE(p.printed);
    EXPECT_EQ(p.slot, slotOf(s));
    EXPECT_EQ(p.direction, s.direction);
    EXPECT_EQ(p.passes, s.passes);
    EXPECT_EQ((2 * p.speed) & 0xFF, s.speed);
    const auto key = std::make_pair(p.slot, p.direction);
    const int step = columnStep[p.slot - 1];
    const int base = ((s.left - p.offset) % step + step) % step;
    if (!leftLessOffset.count(key)) leftLessOffset[key] = base;
    EXPECT_EQ(leftLessOffset[key], base) << "left " << s.left << ", swath offset " << p.offset;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, Pa08ProbePage, ::testing::ValuesIn(Pa08Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// pa08 pages as the plug-ins print them by default (no configuration that
// asks for swaths): a raster stream. The halftoning writes its dot count per
// colour when "DotCounts" is on; the planes read back from the stream must
// hold exactly those dots, plane code by plane code.
struct RasterCase {
  const char* name;
  const char* slot1;
  const char* slot2;
  unsigned quality, media;
  Image image;
  const char* colours;  // colour letter of each plane code 0-6 ('-': no such plane)
};

const RasterCase kRasterCases[] = {
    {"Pa08NormalColourAndBlack", "colour", "black", 2, 1, Image::kColour, "CMYK"},  // 1200 colour beside 600 black
    {"Pa08BetterColourAndBlack", "colour", "black", 3, 1, Image::kColour, "CMYK"},
    {"Pa08NormalBlack", "none", "black", 2, 1, Image::kBlack, "---K"},
    {"Pa08NormalColourOnly", "colour", "none", 2, 1, Image::kColour, "CMY"},
    {"Pa08BestGlossyPhoto", "colour", "photo", 4, 3, Image::kColour, "CMY-cmK"},
};

class Pa08RasterPage : public ::testing::TestWithParam<RasterCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    const std::string lib = Stage() + "/lib/libcvnpa08";
    if (access((lib + "hpep.so").c_str(), F_OK) != 0) GTEST_SKIP() << "no pa08 build here";
    prefix_ = dir_.File("libpage");
    for (const char* part : {"flib", "hpec", "hpeh", "hpep"})
      ASSERT_EQ(0, symlink((lib + part + ".so").c_str(), (prefix_ + part).c_str())) << part;
    image_ = dir_.File("page.ppm");
    WriteImage(image_, GetParam().image);
    std::ofstream(prefix_ + "cfg.ini") << "[Configuration]\nDotCounts=1\n";
    ASSERT_EQ(0, mkdir(debugDir_.c_str(), 0700));
    setenv("CVN_DEBUG_DIR", debugDir_.c_str(), 1);
  }
  void TearDown() override { unsetenv("CVN_DEBUG_DIR"); }

  int Print(const std::string& output) { return Print(image_, output); }
  int Print(const std::string& image, const std::string& output) {
    const RasterCase& c = GetParam();
    return RunProgram({Stage() + "/bin/hpedriver", "--library", prefix_ + "hpec", "--prefix", prefix_, "--input",
                       image, "--output", output, "--printer-id", "255", "--slot1", c.slot1, "--slot2", c.slot2,
                       "--quality", std::to_string(c.quality), "--media", std::to_string(c.media), "--dpi", "600",
                       "--color-table", Stage() + "/share/cvn/color/cvnpa08.lut"},
                      errors_);
  }

  // The halftoning's "X = n" lines by colour letter.
  std::map<char, uint64_t> HalftonedDots() {
    std::map<char, uint64_t> dots;
    std::istringstream in(ReadAll(debugDir_ + "/dotcounts.txt"));
    std::string letter, equals;
    uint64_t n = 0;
    while (in >> letter >> equals >> n)
      if (letter.size() == 1) dots[letter[0]] = n;
    return dots;
  }

  cvntest::TempDir dir_{"cvn-rasterpage"};
  std::string prefix_, image_;
  std::string errors_ = dir_.File("errors.txt");
  std::string debugDir_ = dir_.File("debug");
};

TEST_P(Pa08RasterPage, ReadsBackWithEveryHalftonedDot) {
  const RasterCase& c = GetParam();
  const std::string first = dir_.File("first.prn"), second = dir_.File("second.prn");
  ASSERT_EQ(0, Print(first)) << ReadAll(errors_);
  const std::string bytes = ReadAll(first);
  prn::Document doc;
  ASSERT_TRUE(Decoded(bytes, &doc));
  EXPECT_TRUE(doc.swaths.empty());
  ASSERT_EQ(1u, doc.rasterPages.size());
  EXPECT_EQ(0u, doc.rasterPages[0].end) << "the last page ends as the last";

  std::map<char, uint64_t> decoded;
  for (const auto& [code, rows] : doc.rasterPages[0].planes) {
    ASSERT_LT(code, std::strlen(c.colours));
    ASSERT_NE('-', c.colours[code]) << "plane code " << unsigned{code};
    for (const auto& row : rows) decoded[c.colours[code]] += PlaneDots(row.second);
  }
  const std::map<char, uint64_t> halftoned = HalftonedDots();
  ASSERT_FALSE(halftoned.empty()) << "no dot counts from the halftoning";
  // Every colour the halftoning counts, so a plane in the wrong place shows.
  for (const auto& [letter, n] : halftoned) EXPECT_EQ(n, decoded[letter]) << letter;

  ASSERT_EQ(0, Print(second)) << ReadAll(errors_);
  EXPECT_TRUE(bytes == ReadAll(second)) << "a second run wrote other bytes";
}

// prndecode's preview of the page shows each ink in its colour and place:
// a stripe of cyan, magenta, yellow and black comes back as that ink, the
// black one where it was also when the black plane is the narrower one.
TEST_P(Pa08RasterPage, PreviewShowsEachInkInItsColourAndPlace) {
  const RasterCase& c = GetParam();
  const std::string image = dir_.File("inks.ppm"), page = dir_.File("inks.prn"), preview = dir_.File("preview.ppm");
  WriteImage(image, Image::kInks);
  ASSERT_EQ(0, Print(image, page)) << ReadAll(errors_);
  ASSERT_EQ(0, RunProgram({Stage() + "/bin/prndecode", page, "--preview", preview}, errors_)) << ReadAll(errors_);
  std::istringstream in(ReadAll(preview));
  std::string magic;
  size_t w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  std::vector<unsigned char> rgb(w * h * 3);
  ASSERT_EQ("P6", magic);
  ASSERT_TRUE(in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size())));
  for (size_t stripe = 0; stripe < 4; ++stripe) {
    SCOPED_TRACE("stripe " + std::to_string(stripe));
    uint64_t sum[3] = {0, 0, 0};
    for (size_t y = 0; y < h; ++y)
      for (size_t x = stripe * w / 4; x < (stripe + 1) * w / 4; ++x)
        for (int k = 0; k < 3; ++k) sum[k] += rgb[(y * w + x) * 3 + k];
    const uint64_t pixels = h * (w / 4);
    int mean[3];
    for (int k = 0; k < 3; ++k) mean[k] = static_cast<int>(sum[k] / pixels);
    if (stripe == 3) {
      for (int k = 0; k < 3; ++k) EXPECT_LT(mean[k], 200) << "channel " << k;
      continue;
    }
    if (c.colours[0] == '-') continue;  // black alone prints the colours grey
    // The channel the ink takes away is the darkest by far.
    for (int k = 0; k < 3; ++k) {
      if (k != static_cast<int>(stripe)) {
        EXPECT_LT(mean[stripe] + 64, mean[k]) << "channel " << k;
      }
    }
  }
}

void PrintTo(const RasterCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Pages, Pa08RasterPage, ::testing::ValuesIn(kRasterCases),
                         [](const ::testing::TestParamInfo<RasterCase>& info) { return std::string(info.param.name); });

}  // namespace
