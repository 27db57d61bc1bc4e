// The daemon's protocol pieces: its logger's switches, the reply decoder and
// its code tables, the monitor command frames, the application-list and
// client readers, the network message checks, the configuration.
#include <sys/stat.h>
#include <syslog.h>

#include <string>
#include <vector>

#include <cvntest/tempdir.h>
#include <gtest/gtest.h>

#include "demon/clogger.h"
#include "demon/config.h"
#include "demon/cresponse.h"
#include "demon/hbn3.h"
#include "demon/icommand.h"
#include "demon/xmlparser.h"
#include "demontest.h"
#include "logcapture.h"

namespace {

using demontest::Bytes;
using demontest::Hex;
using namespace demon;

// ---- logger ----

TEST(DemonLogger, OwnSwitchesDumpsUnderTheDebugSwitchWithoutPrefix) {
  struct Case {
    const char* log;
    const char* info;
    std::vector<std::string> lines;
  };
  // The two switches work apart: debug, error and dump lines follow the first, the info line
  // follows the second. The last row shows that the match is exact: "10" begins with 1 and "yes"
  // reads as consent, yet neither turns a line on.
  const Case cases[] = {
      {"1", nullptr, {"d", "e", "(size: 2)", "0a ff "}},
      {nullptr, "1", {"i"}},
      {"10", "yes", {}},
  };
  for (const Case& c : cases) {
    // The two ENABLE_SL_ switches are on in each row, so the empty result of the last row also
    // proves that they do not open this logger.
    EnvSwitches env{{"ENABLE_D_LOG", c.log}, {"ENABLE_D_INFO_LOG", c.info}, {"ENABLE_SL_LOG", "1"},
                    {"ENABLE_SL_DUMP", "1"}};
    LogCapture capture;
    demon::CLogger log;
    log.log_debug("d");
    log.log_error("e");
    log.log_info("i");
    // 0x0A needs its leading zero and 0xFF has the top bit set, so a lost pad or a sign-extended
    // byte would show in the text. The dump is lower case and keeps a blank after the last byte.
    const unsigned char bytes[] = {0x0A, 0xFF};
    log.hex_dump(bytes, 2);
    std::vector<std::string> got;
    for (const LogLine& l : capture.lines) got.push_back(l.text);
    EXPECT_EQ(got, c.lines) << (c.log ? c.log : "-");
    EXPECT_EQ(demon::CLogger::debugOn(), c.log && std::string(c.log) == "1");
  }
}

// ---- replies ----

Bytes ScanAnswer(const Bytes& payload) {
  // The eight header bytes carry the payload size in bytes 4 and 5, low byte first. Fifteen codes,
  // the count and four UTF-16 letters make 15 + 2 + 8 = 25 bytes, so the two read 19 00. The casts
  // are needed because a braced list refuses to narrow a size_t.
  Bytes a = {0x1B, 'S', 0x0B, 0, static_cast<unsigned char>(payload.size()),
             static_cast<unsigned char>(payload.size() >> 8), 0x80, 0};
  return demontest::Join(a, payload);
}

// 15 code bytes, then n and the name's UTF-16LE bytes.
Bytes Payload(unsigned char scanRes, unsigned char button2, unsigned char fileType, unsigned char paper, int n,
              const Bytes& name) {
  // n is written as given and not checked against name, so a test can make the two disagree. It
  // counts UTF-16 units, not bytes: "GIMP" has n = 4 and eight name bytes. Codes that are not
  // passed in stay zero.
  Bytes p(15, 0);
  p[0] = scanRes;
  p[4] = button2;
  p[6] = fileType;
  p[11] = paper;
  p.push_back(static_cast<unsigned char>(n));
  p.push_back(static_cast<unsigned char>(n >> 8));
  return demontest::Join(p, name);
}

TEST(DemonReply, ReplyIds) {
  const struct {
    const char* answer;
    int id;
  } cases[] = {
      {"1B 53 05 00 00 00", 0}, {"1B 53 06 00 00 00", 1},  {"1B 53 07 00 00 00", 2}, {"1B 44 02 00 00 00", 3},
      {"1B 44 03 00 00 00", 4}, {"1B 53 0A 00 00 00", 5},  {"1B 53 0B 00 00 00", 6}, {"1B 53 0C 00 00 00", 7},
      {"1B 44 04 00 00 00", 8}, {"1B 47 01 00 00 00", 9},  {"1B 47 02 00 00 00", 10}, {"1B 53 0F 00 00 00", 11},
      // Unknown answers have an id of their own, never one that a command
      // waits for (unlock waits for 1).
      {"1B 58 01 00 00 00", REPLY_UNKNOWN}, {"00 53 05 00 00 00", REPLY_UNKNOWN},
  };
  for (const auto& c : cases) {
    CResponse r;
    const Bytes a = Hex(c.answer);
    ASSERT_EQ(r.setHeader(a.data(), static_cast<int>(a.size())), 0);
    EXPECT_EQ(r.getReply(), c.id) << c.answer;
  }
  CResponse empty;
  EXPECT_EQ(empty.getReply(), REPLY_UNKNOWN);
}

TEST(DemonReply, ShortAndNullAnswersKeepTheHeldOne) {
  CResponse r;
  const Bytes unlock = Hex("1B 53 06 00 00 00 80 00");
  ASSERT_EQ(r.setHeader(unlock.data(), 8), 0);
  // These five bytes begin like the answer with id 0. Had the refused call stored them, or cleared
  // what was held, getReply would no longer give the unlock id 1 at the end.
  const Bytes five = Hex("1B 53 05 00 00");
  EXPECT_EQ(r.setHeader(five.data(), 5), CResponse::RESPONSE_SHORT);
  EXPECT_EQ(r.setHeader(nullptr, 8), CResponse::RESPONSE_NULL);
  EXPECT_EQ(r.getReply(), 1);
}

TEST(DemonReply, CodeTables) {
  // scanRes packs two codes: 0x34 is size 3 (A4) and resolution 4 (600 dpi). The destination is
  // the low half of button2, but the mode needs more than that: 0x0C and 0x1C both go to 12, one
  // grey and the other colour. File type 9 and paper 200 give an empty string and Letter, not a
  // null pointer.
  const struct {
    unsigned char scanRes, button2, fileType, paper;
    const char* scanSize;
    int dpi;
    const char* paperSize;
    const char* mode;
    int destination;
    const char* file;
  } cases[] = {
      {0x34, 0x01, 1, 0, "A4 (210 x 297 mm)", 600, "Letter (8 1/2 x 11 in)", "24-bit Color", 1, "jpg"},
      {0xF1, 0x0C, 3, 15, "3.5 x 5 in", 75, "Letter (8 1/2 x 11 in)", "8-bit Grayscale", 12, "pdf"},
      {0x22, 0x1C, 2, 12, "B5 (182 x 257 mm)", 150, "5 x 7 in", "24-bit Color", 12, "bmp"},
      {0xC3, 0x02, 5, 13, "5 x 7 in", 300, "Legal (8 1/2 x 14 in)", "8-bit Grayscale", 2, "txt"},
      {0x95, 0x0A, 9, 200, "5 x 7 in", 1200, "Letter (8 1/2 x 11 in)", "8-bit Grayscale", 10, ""},
      {0x60, 0x0B, 4, 7, "Letter (8 1/2 x 11 in)", 75, "Index Card (3 x 5 in)", "24-bit Color", 11, "rtf"},
  };
  for (const auto& c : cases) {
    CResponse r;
    const Bytes a = ScanAnswer(Payload(c.scanRes, c.button2, c.fileType, c.paper, 0, {}));
    ASSERT_EQ(r.setHeader(a.data(), static_cast<int>(a.size())), 0);
    // The getters below are read after getSelectedApp has returned 0; when it refuses, getButton1
    // gives -1, as LengthsPastTheAnswerAreRefused shows. n starts at -1 so that the expected 0
    // must have been written by the call.
    std::string app;
    int n = -1;
    ASSERT_EQ(r.getSelectedApp(app, n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_STREQ(r.getScanSize(), c.scanSize) << std::hex << int(c.scanRes);
    EXPECT_EQ(r.getScanRes(), c.dpi) << std::hex << int(c.scanRes);
    EXPECT_EQ(r.getScanSizeInt(), c.scanRes & 0xF0);
    EXPECT_STREQ(r.getPaperSize(), c.paperSize) << int(c.paper);
    EXPECT_STREQ(r.getButton2(), c.mode) << std::hex << int(c.button2);
    EXPECT_EQ(r.getButton2Int(), c.destination);
    EXPECT_STREQ(r.getFileType(), c.file);
  }
}

TEST(DemonReply, PickedApplicationAndPayloadFields) {
  const Bytes gimp = Hex("47 00 49 00 4D 00 50 00");
  for (const auto& [n, text] : std::vector<std::pair<int, std::string>>{{4, "GIMP"}, {2, "GI"}}) {
    CResponse r;
    const Bytes a = ScanAnswer(Payload(0x34, 0x01, 0, 0, n, gimp));
    ASSERT_EQ(r.setHeader(a.data(), static_cast<int>(a.size())), 0);
    std::string app;
    int length = 0;
    ASSERT_EQ(r.getSelectedApp(app, length), 0);
    EXPECT_EQ(app, text);
    EXPECT_EQ(length, n);
  }
  // Every code byte lands in its own field.
  Bytes payload(15, 0);
  // Each byte holds 0x40 plus its own offset, so a getter's value tells which byte it reads:
  // getButton1 gives 0x43, offset 3, and getCopies 0x4E, offset 14. Byte 4 holds 0x44, of which
  // the destination keeps the low half, 0x04.
  for (int i = 0; i < 15; ++i) payload[static_cast<size_t>(i)] = static_cast<unsigned char>(0x40 + i);
  payload.push_back(0);
  payload.push_back(0);
  const Bytes a = ScanAnswer(payload);
  CResponse r;
  r.setHeader(a.data(), static_cast<int>(a.size()));
  std::string app;
  int n = 0;
  ASSERT_EQ(r.getSelectedApp(app, n), 0);
  EXPECT_EQ(std::vector<int>({r.getButton1(), r.isOverwrite(), r.getFileTypeInt(), r.getLightValue(), r.isReprint(),
                              r.isTwoSided(), r.getQuality(), r.getPaperSizeInt(), r.getContent(), r.getResize(),
                              r.getCopies()}),
            std::vector<int>({0x43, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E}));
  EXPECT_EQ(r.getButton2Int(), 0x04);
}

// Lengths that reach past the answer refuse it: nothing is read outside.
TEST(DemonReply, LengthsPastTheAnswerAreRefused) {
  const Bytes name = Hex("41 00 42 00");
  struct Case {
    const char* what;
    Bytes answer;
  };
  // The true payload is 15 + 2 + 4 = 21 bytes. Adding one to the low length byte claims 22 with 21
  // present, the nearest miss; payloadFar sets both length bytes to FF and so claims 65535.
  Bytes payloadPast = ScanAnswer(Payload(0x34, 1, 0, 0, 2, name));
  payloadPast[4] = static_cast<unsigned char>(payloadPast[4] + 1);
  Bytes payloadFar = payloadPast;
  payloadFar[4] = 0xFF;
  payloadFar[5] = 0xFF;
  // The last three rows fail for other reasons: a count of 3 needs six name bytes where four
  // follow, 16 bytes are one short of the 15 codes plus the count, and a six-byte header brings no
  // payload.
  const Case cases[] = {
      {"payload one past", payloadPast},
      {"payload 65535", payloadFar},
      {"name past the payload", ScanAnswer(Payload(0x34, 1, 0, 0, 3, name))},
      {"payload without its fields", ScanAnswer(Bytes(16, 0))},
      {"header only", Hex("1B 53 0B 00 00 00")},
  };
  for (const Case& c : cases) {
    CResponse r;
    // setHeader accepts these answers; their lengths are judged when getSelectedApp decodes the
    // payload. A 0 here is therefore no sign that the fields can be used.
    ASSERT_EQ(r.setHeader(c.answer.data(), static_cast<int>(c.answer.size())), 0) << c.what;
    std::string app = "kept";
    int n = 77;
    EXPECT_EQ(r.getSelectedApp(app, n), CResponse::RESPONSE_REFUSED) << c.what;
    EXPECT_EQ(app, "kept");
    EXPECT_EQ(n, 77);
    EXPECT_EQ(r.getButton1(), -1) << c.what;
  }
  CResponse none;
  std::string app;
  int n = 0;
  EXPECT_EQ(none.getSelectedApp(app, n), CResponse::RESPONSE_REFUSED);
}

TEST(DemonReply, WorkflowUrl) {
  const std::string url = "http://scan.example/flow?id=7";
  // Byte 7 is the workflow id, bytes 8 and 9 are the length of the URL field, low byte first. That
  // length counts the closing zero byte: the URL has 29 characters, so 30 is stored and comes back
  // in m, while the string is returned without the zero. Bytes 4 and 5 are zero here and do not
  // limit the URL.
  Bytes a = Hex("1B 47 01 00 00 00 00 02");
  a.push_back(static_cast<unsigned char>(url.size() + 1));
  a.push_back(0);
  a.insert(a.end(), url.begin(), url.end());
  a.push_back(0);
  CResponse r;
  ASSERT_EQ(r.setHeader(a.data(), static_cast<int>(a.size())), 0);
  EXPECT_EQ(r.getWorkFlowId(), 2);
  std::string got;
  int m = 0;
  ASSERT_EQ(r.getWorkFlowFile(got, m), 0);
  EXPECT_EQ(got, url);
  EXPECT_EQ(m, static_cast<int>(url.size() + 1));

  struct Case {
    const char* answer;
    int id;
    int result;
    std::string url;
  };
  // A length of 0, and a length of 1 holding just the zero byte, both succeed with an empty URL,
  // so success does not mean there is something to open. The third row claims five bytes and has
  // three, yet its id is readable; the last row ends before the id, which then reads -1.
  const Case cases[] = {
      {"1B 47 01 00 00 00 00 02 00 00", 2, 0, ""},
      {"1B 47 01 00 00 00 00 03 01 00 00", 3, 0, ""},
      {"1B 47 01 00 00 00 00 02 05 00 61 62 63", 2, 1, ""},  // field past the answer
      {"1B 47 01 00 00 00 00", -1, 1, ""},                   // no id, no length
  };
  for (const Case& c : cases) {
    CResponse w;
    const Bytes b = Hex(c.answer);
    ASSERT_EQ(w.setHeader(b.data(), static_cast<int>(b.size())), 0);
    EXPECT_EQ(w.getWorkFlowId(), c.id) << c.answer;
    std::string u = "kept";
    int len = 0;
    EXPECT_EQ(w.getWorkFlowFile(u, len), c.result) << c.answer;
    if (c.result == 0) {
      EXPECT_EQ(u, c.url);
    }
  }
}

// ---- monitor commands ----

class Commands : public ::testing::Test {
 protected:
  // Config is static because it runs in the initialiser list, before the fixture's members exist.
  // The scan directory is fixed so that command 6, which sends it, has a frame known in advance.
  Commands() : settings_(Config()) {}
  static DemonConfig Config() {
    DemonConfig c = DefaultDemonConfig();
    c.scanDir = "/tmp";
    return c;
  }
  // The frame is copied out because its buffer is released on return. Empty Bytes can mean a
  // failure or a command without a frame; a caller that must tell them apart passes result, since
  // ids 4 and 5 return 0 with no frame.
  Bytes Frame(Cmd420& cmd, int id, int* result = nullptr) {
    cmd.setCommandId(id);
    std::unique_ptr<unsigned char[]> frame;
    int length = 0;
    const int r = cmd.getCommandData(frame, length);
    if (result) *result = r;
    return frame ? Bytes(frame.get(), frame.get() + length) : Bytes();
  }
  demontest::ScopedSettings settings_;
  cvntest::TempDir dir_;
};

TEST_F(Commands, FramesOfEveryId) {
  Cmd420 cmd("corvane");
  EXPECT_EQ(cmd.getVersion(), 420);
  // In frame 6, bytes 4 and 5 announce eight parameter bytes: 03, the path length 05 00 and the
  // five characters of "/tmp/", whose closing slash is added to the setting. Ids 151 to 153 begin
  // like frame 10 and differ in their last byte, 01 to 03.
  const struct {
    int id;
    const char* frame;
  } cases[] = {
      {0, "1B 53 05 00 00 00 80 00"},
      {1, "1B 53 06 00 00 00 80 00"},
      {3, "1B 44 02 00 02 00 80 00 FE FF"},
      {6, "1B 53 0B 00 08 00 80 00 03 05 00 2F 74 6D 70 2F"},  // save path "/tmp/"
      {7, "1B 53 0C 00 00 00 80 00"},
      {8, "1B 44 04 00 00 00 80 00"},
      {9, "1B 47 01 00 01 00 80 00 01"},
      {10, "1B 47 02 00 01 00 80 00 00 00"},
      {11, "1B 53 0F 00 00 00 80 00"},
      // The status variants are workflow statuses (record 10), whose answer
      // their links wait for.
      {151, "1B 47 02 00 01 00 80 00 00 01"},
      {152, "1B 47 02 00 01 00 80 00 00 02"},
      {153, "1B 47 02 00 01 00 80 00 00 03"},
  };
  for (const auto& c : cases) {
    int result = -1;
    EXPECT_EQ(Frame(cmd, c.id, &result), Hex(c.frame)) << c.id;
    EXPECT_EQ(result, 0);
  }
  for (const int id : {4, 5}) {
    int result = -1;
    EXPECT_TRUE(Frame(cmd, id, &result).empty());
    EXPECT_EQ(result, 0) << id;
  }
  // These ids lie just outside the ranges 0 to 11 and 151 to 153, and fail with 1. getCommand
  // takes no id of its own: it works on the one that Frame has just set.
  for (const int id : {12, -1, 150, 154}) {
    int result = -1;
    EXPECT_TRUE(Frame(cmd, id, &result).empty());
    EXPECT_EQ(result, 1) << id;
    std::unique_ptr<unsigned char[]> record;
    EXPECT_EQ(cmd.getCommand(record), 1);
  }
  EXPECT_EQ(ExpectedReply(151), 10);
  EXPECT_EQ(ExpectedReply(153), 10);
  EXPECT_EQ(ExpectedReply(6), 6);
  EXPECT_EQ(ICommand::createCmdInstance(420), nullptr);
}

TEST_F(Commands, WakeInItsNpaPacket) {
  Cmd420 cmd("corvane");
  const Bytes wake = Frame(cmd, 8);
  std::unique_ptr<unsigned char[]> packet;
  // length goes in as the eight bytes of the wake frame and comes out as the 28 of the packet:
  // twelve in front, the frame unchanged, eight behind. It has to be set again before another
  // call.
  int length = static_cast<int>(wake.size());
  ASSERT_EQ(cmd.addNPA(packet, wake.data(), length), 0);
  EXPECT_EQ(Bytes(packet.get(), packet.get() + length),
            Hex("A5 00 19 00 01 83 AA BB CC DD 02 00 1B 44 04 00 00 00 80 00 AA BB CC DD AA BB CC DD"));
  EXPECT_EQ(cmd.getNpa(), 0);
}

TEST_F(Commands, ApplicationListFrames) {
  Cmd420 cmd("corvane");
  const std::string file = dir_.File("apps.xml");
  cmd.setXmlPath(file.c_str());
  struct Case {
    std::vector<std::pair<std::string, std::string>> apps;
    Bytes frame;
  };
  // The header is followed by nine bytes, the last being the number of entries. Each entry is its
  // number from 1, a two-byte length and the name in UTF-16LE, the length counting bytes. "PDF"
  // takes 1 + 2 + 6 = 9, so the parameters come to 18 (0x12); "PHOTO" adds 13 and makes 31 (0x1F).
  // The program paths are not sent.
  const Case cases[] = {
      {{}, Hex("1B 53 07 00 09 00 80 00 00 00 00 00 00 00 01 01 00")},
      {{{"PDF", "/bin/true"}},
       Hex("1B 53 07 00 12 00 80 00 00 00 00 00 00 00 01 01 01 01 06 00 50 00 44 00 46 00")},
      {{{"PDF", "/a"}, {"PHOTO", "/b"}},
       Hex("1B 53 07 00 1F 00 80 00 00 00 00 00 00 00 01 01 02"
           " 01 06 00 50 00 44 00 46 00"
           " 02 0A 00 50 00 48 00 4F 00 54 00 4F 00")},
  };
  for (const Case& c : cases) {
    demontest::WriteFile(file, demontest::AppList(c.apps));
    int result = -1;
    EXPECT_EQ(Frame(cmd, 2, &result), c.frame) << c.apps.size();
    EXPECT_EQ(result, 0);
  }
  // A parameter part over 255 bytes keeps all 16 bits of its length.
  std::vector<std::pair<std::string, std::string>> twenty;
  // Counting from 100 gives each name 14 characters, so the size can be computed: 17 bytes, 60 for
  // the entry heads and 560 for the names, 637 in total. The length field is then 629 or 0x0275,
  // whose high byte an 8-bit sum would lose.
  for (int i = 0; i < 20; ++i) twenty.push_back({"Application" + std::to_string(100 + i), "/bin/true"});
  demontest::WriteFile(file, demontest::AppList(twenty));
  const Bytes big = Frame(cmd, 2);
  ASSERT_EQ(big.size(), 17u + 60u + 2u * 20u * 14u);
  EXPECT_EQ(big[4] | (big[5] << 8), static_cast<int>(big.size() - 8));
  EXPECT_EQ(big[5], 0x02);
  EXPECT_EQ(big[16], 20);

  cmd.setXmlPath(dir_.File("missing.xml").c_str());
  int result = -1;
  EXPECT_TRUE(Frame(cmd, 2, &result).empty());
  EXPECT_EQ(result, 1);
}

TEST_F(Commands, ApplicationListComesFromTheConfiguration) {
  DemonConfig c = Config();
  c.appList = dir_.File("list.xml");
  demontest::ScopedSettings settings(c);
  demontest::WriteFile(c.appList, demontest::AppList({{"PDF", "/a"}}));
  Cmd420 cmd("varn");
  EXPECT_STREQ(cmd.getXmlPath(), c.appList.c_str());
  EXPECT_EQ(Frame(cmd, 2).size(), 26u);
  // Edits take effect at the next request.
  demontest::WriteFile(c.appList, demontest::AppList({{"PDF", "/a"}, {"PHOTO", "/b"}}));
  EXPECT_EQ(Frame(cmd, 2).size(), 39u);
}

// ---- application list and client configuration ----

TEST(AppListReader, Fixtures) {
  struct Case {
    const char* what;
    std::string xml;
    int count;
    int total;
    std::vector<std::string> names;
  };
  std::string twentyFive = "<AppList>";
  // Twenty entries are kept. A0 to A9 have two characters and A10 to A19 three, so the kept names
  // add up to 50; a total of 65 would mean that the five dropped entries were still counted.
  for (int i = 0; i < 25; ++i) twentyFive += "<Application><appName>A" + std::to_string(i) + "</appName></Application>";
  twentyFive += "</AppList>";
  const std::string longName(300, 'x');
  // The reader looks for exact tags and ignores XML structure: a name tag with an attribute is not
  // matched, while one inside a comment is. An entry begins at its opening tag, so a name before
  // the first has nowhere to go and a missing closing tag does no harm. A later name replaces the
  // earlier one together with its length: GIMP and then OLD give a total of 3, not 7.
  const Case cases[] = {
      {"four and three letters",
       "<AppList><Application><appName>GIMP</appName></Application>"
       "<Application><appName>PDF</appName></Application></AppList>",
       2, 7, {"GIMP", "PDF"}},
      {"blanks kept", "<Application><appName> Image Viewer </appName></Application>", 1, 14, {" Image Viewer "}},
      {"empty name", "<Application><appName></appName></Application>", 1, 0, {""}},
      {"attribute not recognised", "<Application><appName lang=\"en\">GIMP</appName></Application>", 1, 0, {""}},
      {"entry without a name", "<Application><path>/usr/bin/gimp</path></Application>", 1, 0, {""}},
      {"declaration and comments",
       "<?xml version=\"1.0\"?><!-- the list --><AppList><Application><appName>GIMP</appName></Application>",
       1, 4, {"GIMP"}},
      {"comment holding a whole element",
       "<Application><appName>GIMP</appName><!-- <appName>OLD</appName> --></Application>", 1, 3, {"OLD"}},
      {"25 entries, 20 kept", twentyFive, 20, 10 * 2 + 10 * 3,
       {"A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "A10", "A11", "A12", "A13", "A14", "A15",
        "A16", "A17", "A18", "A19"}},
      {"value before the first entry ignored", "<appName>X</appName><Application><appName>Y</appName>", 1, 1,
       {"Y"}},
      {"value cut by the end of the file", "<Application><appName>GIMP</appName><Application><appName>PD", 2, 4,
       {"GIMP", ""}},
      {"tag cut by the end of the file", "<Application><appName>GIMP</appName><Applic", 1, 4, {"GIMP"}},
      {"name cut at 255 bytes", "<Application><appName>" + longName + "</appName>", 1, 255,
       {std::string(255, 'x')}},
      {"a later name replaces the earlier one",
       "<Application><appName>LONGNAME</appName><appName>AB</appName></Application>", 1, 2, {"AB"}},
      {"no tags at all", "just text", 0, 0, {}},
  };
  for (const Case& c : cases) {
    XMLParser p;
    p.ParseText(c.xml);
    EXPECT_EQ(p.getAppCtr(), c.count) << c.what;
    EXPECT_EQ(p.getTotalNameLength(), c.total) << c.what;
    std::vector<std::string> names;
    for (int i = 0; i < p.getAppCtr(); ++i) names.push_back(p.getValueObject(i).getAppName());
    EXPECT_EQ(names, c.names) << c.what;
  }
}

TEST(AppListReader, EveryFieldAndTheFile) {
  cvntest::TempDir dir;
  const std::string file = dir.File("list.xml");
  demontest::WriteFile(file,
                       "<Application><appName>GIMP</appName><path>/usr/bin/gimp</path><fileType>png</fileType>"
                       "<alias>Gimp &amp; co</alias><folderOrApp>app</folderOrApp><deviceName>dev</deviceName>"
                       "</Application>");
  XMLParser p;
  ASSERT_EQ(p.ParseXML(file.c_str()), 0);
  const ValueObjects e = p.getValueObject(0);
  EXPECT_EQ(e.getPath(), "/usr/bin/gimp");
  EXPECT_EQ(e.getFileType(), "png");
  EXPECT_EQ(e.getAlias(), "Gimp &amp; co");  // no entity decoding
  EXPECT_EQ(e.getType(), "app");
  EXPECT_EQ(e.getDeviceName(), "dev");
  EXPECT_EQ(e.getMacCount(), -1);
  EXPECT_EQ(p.getValueObject(1).getAppName(), "");
  EXPECT_EQ(p.getValueObject(-1).getAppName(), "");

  // A second read starts from an empty table; a missing file leaves it so.
  EnvSwitches env{{"ENABLE_D_LOG", "1"}};
  LogCapture capture;
  EXPECT_EQ(p.ParseXML(dir.File("none.xml").c_str()), 1);
  EXPECT_EQ(p.getAppCtr(), 0);
  EXPECT_TRUE(capture.Contains("Error opening file"));
  // Opening a FIFO that has no writer normally blocks. ParseXML has to give it up with 1, or the
  // test would hang here.
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  EXPECT_EQ(p.ParseXML(dir.File("fifo").c_str()), 1);
}

TEST(ClientReader, StringsJoinAndCountAcrossTheFile) {
  // ClientParser fills the same ValueObjects with other meanings: the host name lands in
  // getAppName, the pin in getPath, the address in getFileType, and the strings are joined with
  // commas in getAlias. getMacCount runs on through the file: 3 after the first client, 3 + 2 = 5
  // after the second, so a client's own number is a difference.
  ClientParser p;
  p.ParseText(
      "<Clients><NetConfig><hostName>desk</hostName><pin>1234</pin><hostAddress>10.0.0.2</hostAddress>"
      "<string>a</string><string>b</string><string>c</string></NetConfig>"
      "<NetConfig><string>d</string><string>e</string></NetConfig></Clients>");
  ASSERT_EQ(p.getAppCtr(), 2);
  const ValueObjects first = p.getValueObject(0);
  EXPECT_EQ(first.getAppName(), "desk");
  EXPECT_EQ(first.getPath(), "1234");
  EXPECT_EQ(first.getFileType(), "10.0.0.2");
  EXPECT_EQ(first.getAlias(), "a,b,c");
  EXPECT_EQ(first.getMacCount(), 3);
  EXPECT_EQ(p.getValueObject(1).getAlias(), "d,e");
  EXPECT_EQ(p.getValueObject(1).getMacCount(), 5);
}

// ---- network messages ----

Bytes Message(int direction, int type, size_t size) {
  // size must be at least 4 to hold the magic; direction and type are written if the message
  // reaches bytes 16 and 19. The rest stays zero, which makes bytes 24 to 27 a successful result
  // in a reply long enough to have them.
  Bytes m(size, 0);
  const char magic[] = "HBN3";
  std::copy(magic, magic + 4, m.begin());
  if (size > 16) m[16] = static_cast<unsigned char>(direction);
  if (size > 19) m[19] = static_cast<unsigned char>(type);
  return m;
}

TEST(DemonHbn3, Checks) {
  HBN3 h;
  // The three checks return 0 for yes and 1 for no. The rows sit on the size limits: a device
  // request needs 32 bytes, an add/remove reply 27, and its result 28, being read from bytes 24 to
  // 27. At 27 bytes the reply is thus recognised but does not count as a success.
  const struct {
    const char* what;
    Bytes m;
    int request, addRemove, success;
  } cases[] = {
      {"device request", Message(0x00, 5, 32), 0, 1, 1},
      {"device request of 31 bytes", Message(0x00, 5, 31), 1, 1, 1},
      {"a reply of type 5", Message(0x80, 5, 32), 1, 1, 1},
      {"add/remove reply, result zero", Message(0x80, 6, 28), 1, 0, 0},
      {"add/remove reply of 27 bytes", Message(0x80, 6, 27), 1, 0, 1},
      {"add/remove reply of 26 bytes", Message(0x80, 6, 26), 1, 1, 1},
  };
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.m.size());
    EXPECT_EQ(h.isHidEventRequest(c.m.data(), n), c.request) << c.what;
    EXPECT_EQ(h.isAddRemoveReply(c.m.data(), n), c.addRemove) << c.what;
    EXPECT_EQ(h.isAddSuccess(c.m.data(), n), c.success) << c.what;
    EXPECT_EQ(h.CheckHeader(c.m.data(), n), 0);
  }
  Bytes ok = Message(0x80, 6, 28);
  std::fill(ok.begin() + 24, ok.end(), 1);
  EXPECT_EQ(h.isAddSuccess(ok.data(), 28), 1);
  EXPECT_EQ(h.CheckHeader(Hex("48 42 4E 33 00 00 00 00").data(), 8), 1);
  EXPECT_EQ(h.CheckHeader(Hex("48 42 4E 34 00 00 00 00 00").data(), 9), 1);
  std::unique_ptr<unsigned char[]> tickle;
  int length = 0;
  ASSERT_EQ(h.getTickleData(tickle, length), 0);
  EXPECT_EQ(Bytes(tickle.get(), tickle.get() + length), Hex("48 42 4E 33 00 00 00 00 02"));
}

TEST(DemonHbn3, ReplyAndReportRecord) {
  HBN3 h;
  Bytes request = Message(0x00, 5, 32);
  for (size_t i = 4; i < 32; ++i) {
    if (i != 16 && i != 19) request[i] = static_cast<unsigned char>(i);
  }
  std::unique_ptr<unsigned char[]> reply;
  int length = 0;
  ASSERT_EQ(h.getReportReply(reply, length, request.data(), 32), 0);
  ASSERT_EQ(length, 24);
  // The reply echoes the first 24 bytes of the request with two changes: byte 16 becomes 0x80, the
  // direction of a reply, and bytes 20 to 23 are cleared. That is why a request of 23 bytes is
  // refused at the end.
  Bytes expected(request.begin(), request.begin() + 24);
  expected[16] = 0x80;
  std::fill(expected.begin() + 20, expected.end(), 0);
  EXPECT_EQ(Bytes(reply.get(), reply.get() + 24), expected);

  std::unique_ptr<unsigned char[]> record;
  ASSERT_EQ(h.getReportData(record, length, request.data(), 32), 0);
  // The record is the request without its four magic bytes, 28 of the 32, so the type at byte 19
  // of the message is at byte 15 of the record. A request of four bytes would leave nothing and is
  // refused.
  EXPECT_EQ(Bytes(record.get(), record.get() + length), Bytes(request.begin() + 4, request.end()));
  EXPECT_EQ(h.getReportData(record, length, request.data(), 4), 1);
  EXPECT_EQ(h.getReportReply(reply, length, request.data(), 23), 1);
}

// ---- configuration ----

TEST(DemonConfig, Lines) {
  struct Case {
    const char* what;
    std::string text;
    bool all;
    void (*check)(const DemonConfig&);
  };
  // A refused line costs just itself: its key keeps the value it had, and the lines after it are
  // still read. Comments, empty lines, blanks around a value and a carriage return at its end
  // raise no problem. Among the refusals are a scandir of 127 characters, port 70000, an address
  // part of 300, and a port list of three or five where four are needed.
  const Case cases[] = {
      {"every key",
       "# comment\n\n scanimage = /opt/sane/bin/scanimage \nconverter=/opt/im/convert\r\nbrowser = /usr/bin/lynx\n"
       "scripts = /opt/scripts\nbackend = Varn09\napplist = /etc/apps.xml\nscandir = /srv/scans\n"
       "answer_timeout_ms = 250\n",
       true,
       [](const DemonConfig& c) {
         EXPECT_EQ(c.scanimage, "/opt/sane/bin/scanimage");
         EXPECT_EQ(c.converter, "/opt/im/convert");
         EXPECT_EQ(c.browser, "/usr/bin/lynx");
         EXPECT_EQ(c.scriptDir, "/opt/scripts");
         EXPECT_EQ(c.backend, "Varn09");
         EXPECT_EQ(c.appList, "/etc/apps.xml");
         EXPECT_EQ(c.scanDir, "/srv/scans");
         EXPECT_EQ(c.answerTimeoutMs, 250);
       }},
      {"relative program, backend with a colon, zero time-out",
       "scanimage = scanimage\nbackend = Varn09:x\nanswer_timeout_ms = 0\nbrowser = /usr/bin/\x01x\n", false,
       [](const DemonConfig& c) {
         const DemonConfig d = DefaultDemonConfig();
         EXPECT_EQ(c.scanimage, d.scanimage);
         EXPECT_EQ(c.backend, d.backend);
         EXPECT_EQ(c.answerTimeoutMs, d.answerTimeoutMs);
         EXPECT_EQ(c.browser, d.browser);
       }},
      {"scan directory longer than the device is told", "scandir = /" + std::string(126, 'd') + "\n", false,
       [](const DemonConfig& c) { EXPECT_EQ(c.scanDir, DefaultDemonConfig().scanDir); }},
      {"the rescans and the network monitor",
       "user = scan-d.1\nnetwork_monitor = on\ndiscovery = /etc/cvn/discovery.conf\nclient_config = /etc/c.xml\n"
       "rescan_pause_ms = 50\nnetmon_address = 127.0.0.1\nnetmon_port = 32001\nnetmon_device_port = 9200\n"
       "netmon_tcp_ports = 1, 2,3 ,65535\n",
       true,
       [](const DemonConfig& c) {
         EXPECT_EQ(c.user, "scan-d.1");
         EXPECT_TRUE(c.networkMonitor);
         EXPECT_EQ(c.discoverySettings, "/etc/cvn/discovery.conf");
         EXPECT_EQ(c.clientConfig, "/etc/c.xml");
         EXPECT_EQ(c.rescanPauseMs, 50);
         EXPECT_EQ(c.netmonAddress, "127.0.0.1");
         EXPECT_EQ(c.netmonPort, 32001);
         EXPECT_EQ(c.netmonDevicePort, 9200);
         EXPECT_EQ(std::vector<int>(c.netmonTcpPorts, c.netmonTcpPorts + 4), (std::vector<int>{1, 2, 3, 65535}));
       }},
      {"refused network values keep the defaults",
       "user = -x\nnetwork_monitor = maybe\nnetmon_address = 10.0.0.300\nnetmon_port = 70000\n"
       "netmon_tcp_ports = 1,2,3\nnetmon_tcp_ports = 1,2,3,4,5\nrescan_pause_ms = 0\n",
       false,
       [](const DemonConfig& c) {
         EXPECT_EQ(c.user, "saned");
         EXPECT_FALSE(c.networkMonitor);
         EXPECT_EQ(c.netmonAddress, "0.0.0.0");
         EXPECT_EQ(c.netmonPort, 32000);
         EXPECT_EQ(std::vector<int>(c.netmonTcpPorts, c.netmonTcpPorts + 4), (std::vector<int>{9100, 9102, 9103, 9104}));
         EXPECT_EQ(c.rescanPauseMs, 10000);
       }},
      {"unknown key, no '=', overlong line",
       "colour = blue\njust words\nscanimage = /" + std::string(1100, 'x') + "\nbackend = Varn09\n", false,
       [](const DemonConfig& c) {
         EXPECT_EQ(c.backend, "Varn09");
         EXPECT_EQ(c.scanimage, DefaultDemonConfig().scanimage);
       }},
  };
  for (const Case& c : cases) {
    DemonConfig config = DefaultDemonConfig();
    std::vector<std::string> problems;
    EXPECT_EQ(ParseDemonConfig(c.text, config, &problems), c.all) << c.what;
    EXPECT_EQ(problems.empty(), c.all) << c.what;
    c.check(config);
  }
}

TEST(DemonConfig, Files) {
  cvntest::TempDir dir;
  DemonConfig config;
  const std::string file = dir.File("demon.conf");
  // A missing file returns 1 and still leaves the defaults in config, so a caller can go on with
  // it. The 2 expected further down stands for a path that exists but is refused.
  EXPECT_EQ(LoadDemonConfig(file.c_str(), config), 1);
  EXPECT_EQ(config.backend, "CorvaneLegacy_1_0_0");
  demontest::WriteFile(file, "backend = Varn09\n");
  {
    EnvSwitches env{{"CVN_DEMON_CONF", file.c_str()}};
    EXPECT_EQ(DemonConfigPath(), file);
    EXPECT_EQ(LoadDemonConfig(nullptr, config), 0);
    EXPECT_EQ(config.backend, "Varn09");
  }
  // One byte over the limit. config still holds Varn09 from the load before, so finding the
  // default backend shows that a refused file resets the settings and does not keep the old ones.
  demontest::WriteFile(file, std::string(kConfigMaxBytes + 1, '#'));
  EXPECT_EQ(LoadDemonConfig(file.c_str(), config), 2);
  EXPECT_EQ(config.backend, "CorvaneLegacy_1_0_0");
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  EXPECT_EQ(LoadDemonConfig(dir.File("fifo").c_str(), config), 2);
}

}  // namespace
