// The SANE entry points on a handle over the simulated scanner, and the
// built backend's exported names.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logcapture.h"
#include "scanrig.h"
#include "scanlib/device.h"
#include "scanlib/iocomm.h"
#include "scanlib/saneinterface.h"
#include "scanlib/scanlib.h"
#include "scannersim/script.h"

namespace {

// Drives the SANE calls of the backend against a scripted USB scanner and checks three sides: what
// the caller gets back, which commands reached the scanner, and what files or symbols result. The
// fixtures write a feature file, point SANE_CONFIG_DIR at it, install the simulated bus through
// static setters and open a handle by name. A scan test then sets options, asks for the
// parameters, starts, reads until the status is no longer GOOD, and compares the bytes with the
// simulator's page. The setters act on the whole process, so they are cleared again once a test is
// finished. Expected option and media tables come from a text file, and one test loads the built
// libraries themselves.
const char kFeature[] =
    "[INTEGERS]\nCOMMANDVERSION=326\nCOLORDEPTH=3\n"
    "[DOUBLES]\nTOPLEFTX=0\nTOPLEFTY=0\nBOTTOMRIGHTX=215.9\nBOTTOMRIGHTY=297.0\n";

// The bus and device numbers here make up the name libusb/001/005 that the tests open, and the res
// list becomes the resolution choices 75, 150 and 300. A window has to come out at 80 by 80 pixels
// to match this page.
const char kScript[] =
    "bus 001\n"
    "device 005 class=0 vid=0x1234 pid=0x0042\n"
    "interface class=0xff endpoints=0x81,0x02\n"
    "scanner version=326\n"
    "source type=1 res=75x75x3,150x150x3,300x300x3\n"
    "page width=80 height=80 record=1000\n";

// The backend as a front end sees it: listed and opened by the SANE name.
class SaneBackend : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so conf_ has to stay ahead of env_, which
  // takes its path. The simulated bus and the short timeouts are installed before init and before
  // a handle exists, so no call reaches real USB.
  explicit SaneBackend(const std::string& script = kScript, const std::string& feature = kFeature)
      : conf_(feature), env_({{"SANE_CONFIG_DIR", conf_.path().c_str()}}), usb_(Tree(script)) {
    Device::SetUsbApi(&usb_);
    IOCommTiming fast;
    fast.transferTimeoutMs = 30;
    fast.replyDeadlineMs = 150;
    Device::SetUsbTiming(&fast);
    ScanLib::SetLoadedFrom("/usr/lib/sane/libsane-Varn09.so.1");
    EXPECT_EQ(sane_ScanLib_init(nullptr, nullptr), SANE_STATUS_GOOD);
  }
  // The handle is closed before exit, while the simulated bus is still installed, because closing
  // may still talk to the device. usb_ is destroyed only after this body has run, so the static
  // pointer to it is cleared in time.
  ~SaneBackend() override {
    if (h_) sane_ScanLib_close(h_);
    sane_ScanLib_exit();
    Device::SetUsbApi(nullptr);
    Device::SetUsbTiming(nullptr);
    ScanLib::SetLoadedFrom(nullptr);
  }
  // A failed ASSERT returns from this helper only, not from the test that called it; h_ starts as
  // null, and the destructor closes it only if it was set.
  void open() { ASSERT_EQ(sane_ScanLib_open("libusb/001/005", &h_), SANE_STATUS_GOOD); }
  SANE_Status set(int option, void* value, SANE_Int* info) {
    return sane_ScanLib_control_option(h_, option, SANE_ACTION_SET_VALUE, value, info);
  }
  // Control option takes a writable buffer for strings, so the text is copied. The buffer starts
  // zeroed and at most 4095 characters are copied, so it is terminated even when the text is cut.
  SANE_Status setText(int option, const char* text, SANE_Int* info) {
    char buf[4096] = {};
    std::strncpy(buf, text, sizeof buf - 1);
    return set(option, buf, info);
  }
  SANE_Status setWord(int option, SANE_Word w, SANE_Int* info) { return set(option, &w, info); }
  SANE_Word getWord(int option) {
    // Starts at -1 so that a call which stores nothing is not mistaken for a real 0, a common
    // value for the window's corner.
    SANE_Word w = -1;
    EXPECT_EQ(sane_ScanLib_control_option(h_, option, SANE_ACTION_GET_VALUE, &w, nullptr), SANE_STATUS_GOOD);
    return w;
  }
  std::string getText(int option) {
    char buf[4096] = {};
    EXPECT_EQ(sane_ScanLib_control_option(h_, option, SANE_ACTION_GET_VALUE, buf, nullptr), SANE_STATUS_GOOD);
    return buf;
  }
  SANE_Parameters params() {
    SANE_Parameters p{};
    EXPECT_EQ(sane_ScanLib_get_parameters(h_, &p), SANE_STATUS_GOOD);
    return p;
  }
  // Reads until a status other than GOOD; that status into *last.
  std::vector<uint8_t> readAll(SANE_Status* last) {
    std::vector<uint8_t> got;
    SANE_Byte buf[32768];
    SANE_Status st = SANE_STATUS_GOOD;
    for (int guard = 0; st == SANE_STATUS_GOOD && guard < 100000; ++guard) {
      SANE_Int len = 0;
      st = sane_ScanLib_read(h_, buf, sizeof buf, &len);
      if (st == SANE_STATUS_GOOD) got.insert(got.end(), buf, buf + len);
    }
    *last = st;
    return got;
  }
  scannersim::SimScanner* scanner() { return usb_.Scanner("001", "005"); }
  std::vector<int> commands() {
    std::vector<int> ids;
    for (const auto& c : scanner()->Commands()) ids.push_back(c.id);
    return ids;
  }
  // The resolution a lock command carried.
  int lockedDpi() {
    for (const auto& c : scanner()->Commands()) {
      if (c.id == 3 && c.record.size() >= 30) return c.record[28] | c.record[29] << 8;
    }
    return -1;
  }

  ConfDir conf_;
  EnvSwitches env_;
  scannersim::SimUsb usb_;
  SANE_Handle h_ = nullptr;
};

TEST_F(SaneBackend, ListsAndOpensByTheSaneName) {
  const SANE_Device** list = nullptr;
  ASSERT_EQ(sane_ScanLib_get_devices(&list, SANE_FALSE), SANE_STATUS_GOOD);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list[0], nullptr);
  EXPECT_STREQ(list[0]->name, "libusb/001/005");
  EXPECT_STREQ(list[0]->vendor, "Corvane");
  EXPECT_STREQ(list[0]->model, "Simulated Scanner");
  EXPECT_STREQ(list[0]->type, "Scanner");
  // The list ends with a null pointer, so this also shows that the one scripted device is listed
  // once.
  EXPECT_EQ(list[1], nullptr);
  open();
  EXPECT_EQ(sane_ScanLib_set_io_mode(h_, SANE_TRUE), SANE_STATUS_UNSUPPORTED);
  SANE_Int fd = -1;
  EXPECT_EQ(sane_ScanLib_get_select_fd(h_, &fd), SANE_STATUS_UNSUPPORTED);
}

// Uses no fixture because the bus must be empty and no handle is opened. With nothing to list the
// call fails and must not write to the caller's pointer.
TEST(SaneBackendNoScanner, GetDevicesLeavesTheListAlone) {
  ConfDir conf(kFeature);
  EnvSwitches env({{"SANE_CONFIG_DIR", conf.path().c_str()}});
  scannersim::SimUsb usb(Tree("bus 001\n"));
  Device::SetUsbApi(&usb);
  ScanLib::SetLoadedFrom("/usr/lib/sane/libsane-Varn09.so.1");
  // A marker address that is compared but never dereferenced; a null start value could not tell an
  // untouched pointer from one the call had cleared.
  const SANE_Device** list = reinterpret_cast<const SANE_Device**>(0x1);
  EXPECT_EQ(sane_ScanLib_get_devices(&list, SANE_FALSE), SANE_STATUS_INVAL);
  EXPECT_EQ(list, reinterpret_cast<const SANE_Device**>(0x1));
  Device::SetUsbApi(nullptr);
  ScanLib::SetLoadedFrom(nullptr);
}

TEST_F(SaneBackend, OptionTable) {
  open();
  // Option 0 holds the number of options including itself, so the valid indexes run from 0 to 11
  // and 12 is the first one refused below.
  EXPECT_EQ(getWord(0), 12);
  const SANE_Option_Descriptor* res = sane_ScanLib_get_option_descriptor(h_, 2);
  ASSERT_NE(res, nullptr);
  EXPECT_STREQ(res->name, "resolution");
  ASSERT_EQ(res->constraint_type, SANE_CONSTRAINT_WORD_LIST);
  // A SANE word list starts with its length, so three resolutions take four words. The descriptor
  // lists them from high to low, while GetListValues below gives them from low to high.
  const std::vector<SANE_Word> words(res->constraint.word_list, res->constraint.word_list + 4);
  EXPECT_EQ(words, (std::vector<SANE_Word>{3, 300, 150, 75}));
  EXPECT_EQ(sane_ScanLib_get_option_descriptor(h_, 12), nullptr);
  EXPECT_EQ(sane_ScanLib_get_option_descriptor(h_, -1), nullptr);
  const SANE_Option_Descriptor* tlx = sane_ScanLib_get_option_descriptor(h_, 7);
  // Lengths are SANE fixed point, millimetres times 65536 with the fraction cut off: 215.9 gives
  // 14149222.4 and is stored as 14149222. The expected value has to be truncated the same way, not
  // rounded.
  EXPECT_EQ(tlx->constraint.range->max, static_cast<SANE_Word>(215.9 * 65536));
  const SANE_Option_Descriptor* media = sane_ScanLib_get_option_descriptor(h_, 11);
  int n = 0;
  while (media->constraint.string_list[n]) ++n;
  EXPECT_EQ(n, 34);
  // In key order for GetListValues.
  SANE_Word* list = GetListValues(static_cast<ScanLib*>(h_));
  EXPECT_EQ(std::vector<SANE_Word>(list, list + 4), (std::vector<SANE_Word>{3, 75, 150, 300}));
  delete[] list;
}

// ---- The option table and the media sizes as written down (data/sane-options.txt) ----

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The cells of "| a | b |", quotes taken off, "empty" as the empty text.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  size_t from = 1;
  for (size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1) {
    std::string cell = Trimmed(line.substr(from, bar - from));
    if (cell == "empty") cell.clear();
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') cell = cell.substr(1, cell.size() - 2);
    cells.push_back(cell);
  }
  return cells;
}

// The rows of one section ("[options]", "[media]").
std::vector<std::vector<std::string>> WrittenRows(const std::string& section) {
  std::ifstream in(std::string(CVN_TEST_DATA_DIR) + "/sane-options.txt");
  std::vector<std::vector<std::string>> rows;
  std::string line, current;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') current = line;
    else if (current == section && line.compare(0, 2, "| ") == 0) rows.push_back(Cells(line));
  }
  return rows;
}

// Walks to the terminating null pointer and accepts a null list, which gives an empty vector.
std::vector<std::string> Strings(const SANE_String_Const* list) {
  std::vector<std::string> out;
  for (int i = 0; list && list[i]; ++i) out.push_back(list[i]);
  return out;
}

// Compares each descriptor with its row: number, name, title, description, type, unit, size,
// capabilities and constraint. Type and unit names go through at(), so a word missing from the
// maps throws and fails the test instead of passing unnoticed.
TEST_F(SaneBackend, OptionTableAsWrittenDown) {
  open();
  const auto rows = WrittenRows("[options]");
  ASSERT_EQ(rows.size(), 12u);
  std::vector<std::string> media;
  // The names keep the order of the written table, so the comparison of string lists further down
  // checks the order of the media as well as their names.
  for (const auto& row : WrittenRows("[media]")) media.push_back(row.at(1));
  const std::map<std::string, SANE_Value_Type> types = {{"INT", SANE_TYPE_INT},       {"BOOL", SANE_TYPE_BOOL},
                                                        {"FIXED", SANE_TYPE_FIXED},   {"STRING", SANE_TYPE_STRING},
                                                        {"GROUP", SANE_TYPE_GROUP}};
  const std::map<std::string, SANE_Unit> units = {{"NONE", SANE_UNIT_NONE}, {"DPI", SANE_UNIT_DPI}, {"MM", SANE_UNIT_MM}};
  // The lists and ranges the constraints name, for this scanner and feature file.
  const std::map<std::string, std::vector<std::string>> lists = {
      {"string list `mode_list`", {"24-bit Color", "8-bit Grayscale"}},
      {"string list `source_list_ADF`", {"Flatbed"}},  // the feature file has no feeder
      {"string list `media_list`", media}};
  const std::map<std::string, double> rangeTop = {{"range `srWidth`", 215.9}, {"range `srHeight`", 297.0}};
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 9u);
    SCOPED_TRACE("option " + row[0]);
    const SANE_Option_Descriptor* o = sane_ScanLib_get_option_descriptor(h_, std::stoi(row[0]));
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->name, row[1].c_str());
    EXPECT_STREQ(o->title, row[2].c_str());
    EXPECT_STREQ(o->desc, row[3].c_str());
    EXPECT_EQ(o->type, types.at(row[4]));
    EXPECT_EQ(o->unit, units.at(row[5]));
    EXPECT_EQ(o->size, std::stoi(row[6]));
    EXPECT_EQ(o->cap, std::stoi(row[7]));
    const std::string& constraint = row[8];
    if (constraint == "none") {
      EXPECT_EQ(o->constraint_type, SANE_CONSTRAINT_NONE);
    } else if (constraint.compare(0, 9, "word list") == 0) {
      ASSERT_EQ(o->constraint_type, SANE_CONSTRAINT_WORD_LIST);
      EXPECT_EQ(std::vector<SANE_Word>(o->constraint.word_list, o->constraint.word_list + 4),
                (std::vector<SANE_Word>{3, 300, 150, 75}));
    } else if (constraint.compare(0, 11, "string list") == 0) {
      ASSERT_EQ(o->constraint_type, SANE_CONSTRAINT_STRING_LIST);
      // Keeps the text up to and including the second backtick, so a remark after the list's name
      // is ignored: "string list `mode_list`, see below" becomes "string list `mode_list`". Range
      // constraints get no such trimming and must match their key exactly.
      const std::string named = constraint.substr(0, constraint.find('`', constraint.find('`') + 1) + 1);
      ASSERT_TRUE(lists.count(named)) << named;
      EXPECT_EQ(Strings(o->constraint.string_list), lists.at(named));
    } else {
      ASSERT_EQ(o->constraint_type, SANE_CONSTRAINT_RANGE);
      ASSERT_TRUE(rangeTop.count(constraint)) << constraint;
      EXPECT_EQ(o->constraint.range->min, 0);
      EXPECT_EQ(o->constraint.range->max, static_cast<SANE_Word>(rangeTop.at(constraint) * 65536));
      EXPECT_EQ(o->constraint.range->quant, 0);
    }
  }
}

// Choosing a medium by its full name must move the whole window: the top left corner to 0,0 and
// the bottom right corner to the written width and height in fixed point. All sizes are set on one
// handle, so each must fully replace the one before.
TEST_F(SaneBackend, MediaSizesAsWrittenDown) {
  open();
  const auto rows = WrittenRows("[media]");
  ASSERT_EQ(rows.size(), 34u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 4u);
    SCOPED_TRACE(row[1]);
    ASSERT_EQ(setText(11, row[1].c_str(), nullptr), SANE_STATUS_GOOD);
    EXPECT_EQ(getText(11), row[1]);
    EXPECT_EQ(getWord(7), 0);
    EXPECT_EQ(getWord(8), 0);
    EXPECT_EQ(getWord(9), static_cast<SANE_Word>(std::stod(row[2]) * 65536.0));
    EXPECT_EQ(getWord(10), static_cast<SANE_Word>(std::stod(row[3]) * 65536.0));
  }
}

// The cases run in order on a single handle, so later ones see what earlier ones set. The checks
// after the loop depend on that: a refused value must leave the last accepted one in place.
TEST_F(SaneBackend, ControlOption) {
  open();
  struct Case {
    const char* name;
    int option;
    SANE_Word word;      // for word options
    const char* text;    // for string options
    SANE_Status status;
    SANE_Int info;
  };
  const Case cases[] = {
      {"number_of_options_is_read_only", 0, 5, nullptr, SANE_STATUS_INVAL, 0},
      {"group_image", 1, 0, nullptr, SANE_STATUS_INVAL, 0},
      {"group_window", 6, 0, nullptr, SANE_STATUS_INVAL, 0},
      {"past_the_table", 12, 0, nullptr, SANE_STATUS_INVAL, 0},
      {"resolution_listed", 2, 150, nullptr, SANE_STATUS_GOOD, SANE_INFO_RELOAD_PARAMS},
      {"resolution_not_listed", 2, 200, nullptr, SANE_STATUS_INVAL, 0},
      {"tlx_below_range", 7, -5 * 65536, nullptr, SANE_STATUS_GOOD, SANE_INFO_INEXACT | SANE_INFO_RELOAD_PARAMS},
      {"media_a4", 11, 0, "A4 (210 x 297 mm)", SANE_STATUS_GOOD, SANE_INFO_RELOAD_OPTIONS | SANE_INFO_RELOAD_PARAMS},
      {"media_short_name", 11, 0, "A4", SANE_STATUS_INVAL, 0},
      {"mode_grey", 3, 0, "8-bit Grayscale", SANE_STATUS_GOOD, SANE_INFO_RELOAD_PARAMS},
      {"source_feeder_on_a_flatbed", 4, 0, "Automatic Document Feeder", SANE_STATUS_INVAL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SANE_Int info = -1;
    const SANE_Status st = c.text ? setText(c.option, c.text, &info) : setWord(c.option, c.word, &info);
    EXPECT_EQ(st, c.status);
    // The info word is compared only for accepted sets; for a refused one its content is left
    // unchecked.
    if (st == SANE_STATUS_GOOD) {
      EXPECT_EQ(info, c.info);
    }
  }
  EXPECT_EQ(getWord(0), 12);
  // The listed 150 survives the refused 200.
  EXPECT_EQ(getWord(2), 150);
  EXPECT_EQ(getText(11), "A4 (210 x 297 mm)");
  EXPECT_EQ(getWord(9), 210 * 65536);
  EXPECT_EQ(getWord(7), 0);
  EXPECT_EQ(getText(3), "8-bit Grayscale");
  EXPECT_EQ(sane_ScanLib_control_option(h_, 0, SANE_ACTION_GET_VALUE, nullptr, nullptr), SANE_STATUS_INVAL);
  SANE_Word w = 0;
  EXPECT_EQ(sane_ScanLib_control_option(h_, 2, SANE_ACTION_SET_AUTO, &w, nullptr), SANE_STATUS_INVAL);
}

TEST_F(SaneBackend, ParametersAndPreview) {
  open();
  setWord(2, 300, nullptr);
  setWord(7, 0, nullptr);
  setWord(9, 100 * 65536, nullptr);
  setWord(8, 0, nullptr);
  setWord(10, 100 * 65536, nullptr);
  setText(3, "8-bit Grayscale", nullptr);
  SANE_Parameters p = params();
  EXPECT_EQ(p.format, SANE_FRAME_GRAY);
  // 100 mm at 300 dpi is 100 / 25.4 * 300 = 1181.1, cut to 1181. Grey takes one byte per pixel and
  // colour three, hence 3543 further down.
  EXPECT_EQ(p.pixels_per_line, 1181);
  EXPECT_EQ(p.bytes_per_line, 1181);
  setText(3, "24-bit Color", nullptr);
  EXPECT_EQ(params().bytes_per_line, 3543);
  // A preview reports 75 dpi; the resolution stays the user's.
  setWord(9, static_cast<SANE_Word>(215.9 * 65536), nullptr);
  setWord(5, SANE_TRUE, nullptr);
  // 215.9 mm is 8.5 inches, and 8.5 * 75 = 637.5 is cut to 637. At the stored 300 dpi it would be
  // 2550, so this shows that the preview resolution is the one used.
  EXPECT_EQ(params().pixels_per_line, 637);
  EXPECT_EQ(getWord(2), 300);
}

TEST_F(SaneBackend, ScansAPageThroughTheEntryPoints) {
  open();
  setWord(2, 75, nullptr);
  // At 75 dpi 27.1 mm gives 80.02 pixels, cut to the 80 of the scripted page. An even 27 mm would
  // give 79.7 and so 79, which no longer matches.
  setWord(9, static_cast<SANE_Word>(27.1 * 65536), nullptr);
  setWord(10, static_cast<SANE_Word>(27.1 * 65536), nullptr);
  const SANE_Parameters p = params();
  ASSERT_EQ(p.pixels_per_line, 80);
  ASSERT_EQ(sane_ScanLib_start(h_), SANE_STATUS_GOOD);
  std::vector<uint8_t> got;
  SANE_Byte buf[32768];
  SANE_Status st = SANE_STATUS_GOOD;
  while (st == SANE_STATUS_GOOD) {
    SANE_Int len = 0;
    st = sane_ScanLib_read(h_, buf, sizeof buf, &len);
    // Unlike readAll, this also appends what comes with the last status, so bytes handed out
    // together with EOF would show up as extra data in the comparison.
    got.insert(got.end(), buf, buf + len);
  }
  EXPECT_EQ(st, SANE_STATUS_EOF);
  EXPECT_EQ(got, scannersim::PagePixels(usb_.Scanner("001", "005")->Spec().pages.front()));
  sane_ScanLib_cancel(h_);
}

// Replaces the fixed page of the base script, so a test can choose any window and resolution and
// still compare the announced size with what was sent.
class SaneFitted : public SaneBackend {
 protected:
  // The scanner sends a page of the size each start command asks for.
  explicit SaneFitted(const std::string& page = "page fit record=1000", const std::string& feature = kFeature)
      : SaneBackend(std::string("bus 001\ndevice 005 class=0 vid=0x1234 pid=0x0042\n"
                                "interface class=0xff endpoints=0x81,0x02\nscanner version=326\n"
                                "source type=1 res=75x75x3,150x150x3,300x300x3\n") +
                        page + "\n",
                    feature) {}
  // The whole page through the entry points: it has the announced size and
  // the scanner's pixels, and the scanner was unlocked once.
  void expectAnnouncedPage() {
    // The parameters are taken before start, so they are the announcement a front end would size
    // its buffers from, and the page is then held against them.
    const SANE_Parameters p = params();
    ASSERT_EQ(sane_ScanLib_start(h_), SANE_STATUS_GOOD);
    SANE_Status last = SANE_STATUS_GOOD;
    const std::vector<uint8_t> got = readAll(&last);
    EXPECT_EQ(last, SANE_STATUS_EOF);
    EXPECT_EQ(got.size(), static_cast<size_t>(p.bytes_per_line) * static_cast<size_t>(p.lines));
    const std::vector<scannersim::PageSpec> sent = scanner()->PagesSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].width, p.pixels_per_line);
    EXPECT_EQ(sent[0].height, p.lines);
    EXPECT_TRUE(got == scannersim::PagePixels(sent[0]));
    const std::vector<int> ids = commands();
    // Command 5 is the unlock. Exactly one means that reaching the end of the page released the
    // scanner, and that it was not released twice.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 5), 1);
    EXPECT_TRUE(scanner()->Faults().empty());
  }
};

// The page a preview announces is the page it scans: 75 dpi, whatever the
// resolution option holds, which the preview leaves as the user set it.
TEST_F(SaneFitted, PreviewScansWhatItAnnounces) {
  open();
  setWord(2, 300, nullptr);
  setWord(9, static_cast<SANE_Word>(27.1 * 65536), nullptr);
  setWord(10, static_cast<SANE_Word>(27.1 * 65536), nullptr);
  setWord(5, SANE_TRUE, nullptr);
  setWord(5, SANE_TRUE, nullptr);  // twice: the user's resolution still outlives it
  // 27.1 mm is 80 pixels at 75 dpi but 320 at 300 dpi, so the width alone tells which resolution
  // is in force, here and after the preview is switched off.
  ASSERT_EQ(params().pixels_per_line, 80);
  expectAnnouncedPage();
  EXPECT_EQ(lockedDpi(), 75);
  EXPECT_EQ(getWord(2), 300);
  setWord(5, SANE_FALSE, nullptr);
  EXPECT_EQ(params().pixels_per_line, 320);
}

// A feature file that sets neither colour depth nor resolution: every
// option's value at open satisfies its constraint and is what a scan with
// no options set scans.
class SaneBareFeature : public SaneFitted {
 protected:
  SaneBareFeature()
      : SaneFitted("page fit record=4000",
                   "[INTEGERS]\nCOMMANDVERSION=326\n"
                   "[DOUBLES]\nTOPLEFTX=0\nTOPLEFTY=0\nBOTTOMRIGHTX=215.9\nBOTTOMRIGHTY=297.0\n") {}
};

TEST_F(SaneBareFeature, DefaultsSatisfyTheirConstraintsAndScan) {
  open();
  // Starts at 2 because option 0 is the read-only count and option 1 a group without a value. The
  // second group is met inside the loop and skipped by its type.
  for (int option = 2; option < kSaneOptionCount; ++option) {
    SCOPED_TRACE(option);
    const SANE_Option_Descriptor* d = sane_ScanLib_get_option_descriptor(h_, option);
    ASSERT_NE(d, nullptr);
    if (d->type == SANE_TYPE_GROUP) continue;
    if (d->type == SANE_TYPE_STRING) {
      EXPECT_NE(search_string_list(d->constraint.string_list, getText(option).c_str()), nullptr);
      continue;
    }
    const SANE_Word w = getWord(option);
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
      const SANE_Word* list = d->constraint.word_list;
      // list[0] is the count and the values follow it, so both the search and its end are shifted
      // by one; otherwise the count itself could pass as a valid resolution.
      EXPECT_NE(std::find(list + 1, list + 1 + list[0], w), list + 1 + list[0]) << w;
    } else if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
      EXPECT_GE(w, d->constraint.range->min);
      EXPECT_LE(w, d->constraint.range->max);
    } else if (d->type == SANE_TYPE_BOOL) {
      EXPECT_TRUE(w == SANE_FALSE || w == SANE_TRUE) << w;
    }
  }
  // The lowest resolution, the mode shown, the media's window.
  EXPECT_EQ(getWord(2), 75);
  EXPECT_EQ(getText(3), "8-bit Grayscale");
  EXPECT_EQ(getText(11), "Letter (8 1/2 x 11 in)");
  EXPECT_EQ(getWord(7), 0);
  EXPECT_EQ(getWord(8), 0);
  // The Letter size of 215.9 by 279.4 mm is the default window, not the full bed, whose height in
  // the feature file is 297.0.
  EXPECT_EQ(getWord(9), static_cast<SANE_Word>(215.9 * 65536));
  EXPECT_EQ(getWord(10), static_cast<SANE_Word>(279.4 * 65536));
  const SANE_Parameters p = params();
  EXPECT_EQ(p.format, SANE_FRAME_GRAY);
  EXPECT_EQ(p.pixels_per_line, 637);
  EXPECT_EQ(p.bytes_per_line, 637);
  expectAnnouncedPage();
}

// A page that ends early or carries more than announced is an I/O error,
// never a page: the scanner is unlocked before the error is returned (and
// its answer read), and nothing past the announced bytes goes out.
TEST(SaneBrokenPage, FailsAndUnlocks) {
  struct Case {
    const char* name;
    const char* page;
    int compression;  // props and feature file: 1 sends Tambel chunks
  };
  const Case cases[] = {
      {"early_end_status", "page width=80 height=80 record=1000 cut=9000", 0},
      {"length_field_lies", "page width=80 height=80 record=1000 lie=500 lie-record=3", 0},
      {"trailing_data", "page width=80 height=80 record=1000 trailing=5000", 0},
      {"never_stops", "page width=80 height=80 record=1000 endless", 0},
      {"empty_transfers", "page width=80 height=80 record=1000 empty-after=2", 0},
      {"undecodable_chunks", "page width=80 height=80 format=tambel trailing=64", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string feature = "[INTEGERS]\nCOMMANDVERSION=326\nCOLORDEPTH=3\nCOMPRESSIONLEVEL=100\nCOMPRESSION=" +
                                std::to_string(c.compression) +
                                "\n[DOUBLES]\nTOPLEFTX=0\nTOPLEFTY=0\nBOTTOMRIGHTX=215.9\nBOTTOMRIGHTY=297.0\n";
    ConfDir conf(feature);
    // Logging is switched on because the unlock message in the log is the evidence that the
    // scanner's answer was read, which the list of commands alone cannot show.
    EnvSwitches env({{"SANE_CONFIG_DIR", conf.path().c_str()}, {kScannerLogSwitches.log, "1"}});
    LogCapture log;
    scannersim::SimUsb usb(Tree(std::string("bus 001\ndevice 005 class=0 vid=0x1234 pid=0x0042\n"
                                            "interface class=0xff endpoints=0x81,0x02\nscanner version=326\n"
                                            "props compression=2\nsource type=1 res=75x75x3,150x150x3\n") +
                                c.page + "\n"));
    Device::SetUsbApi(&usb);
    IOCommTiming fast;
    // Some of these pages simply stop sending. The short limits let such a read give up within a
    // fraction of a second.
    fast.transferTimeoutMs = 30;
    fast.replyDeadlineMs = 150;
    Device::SetUsbTiming(&fast);
    ScanLib::SetLoadedFrom("/usr/lib/sane/libsane-Varn09.so.1");
    SANE_Handle h = nullptr;
    ASSERT_EQ(sane_ScanLib_open("libusb/001/005", &h), SANE_STATUS_GOOD);
    SANE_Word w = 75;
    sane_ScanLib_control_option(h, 2, SANE_ACTION_SET_VALUE, &w, nullptr);
    w = static_cast<SANE_Word>(27.1 * 65536);
    sane_ScanLib_control_option(h, 9, SANE_ACTION_SET_VALUE, &w, nullptr);
    sane_ScanLib_control_option(h, 10, SANE_ACTION_SET_VALUE, &w, nullptr);
    SANE_Parameters p{};
    sane_ScanLib_get_parameters(h, &p);
    ASSERT_EQ(sane_ScanLib_start(h), SANE_STATUS_GOOD);
    size_t delivered = 0;
    SANE_Status st = SANE_STATUS_GOOD;
    SANE_Byte buf[4096];
    // The guard keeps the test finite for the page that never stops. Running into it leaves the
    // status at GOOD, so the check for IO_ERROR fails.
    for (int guard = 0; st == SANE_STATUS_GOOD && guard < 10000; ++guard) {
      SANE_Int len = 0;
      st = sane_ScanLib_read(h, buf, sizeof buf, &len);
      if (st == SANE_STATUS_GOOD) delivered += static_cast<size_t>(len);
    }
    EXPECT_EQ(st, SANE_STATUS_IO_ERROR);
    EXPECT_LE(delivered, static_cast<size_t>(p.bytes_per_line) * static_cast<size_t>(p.lines));
    std::vector<int> ids;
    for (const auto& cmd : usb.Scanner("001", "005")->Commands()) ids.push_back(cmd.id);
    ASSERT_FALSE(ids.empty());
    // The unlock has to be the last command, not just one of them; anything sent after it would
    // mean the scanner was used again once released.
    EXPECT_EQ(ids.back(), 5) << "unlocked last";
    EXPECT_TRUE(log.Contains("Unlock Successful"));
    // Every later read answers the error at once; the close sends nothing more.
    SANE_Int len = -1;
    EXPECT_EQ(sane_ScanLib_read(h, buf, sizeof buf, &len), SANE_STATUS_IO_ERROR);
    EXPECT_EQ(len, 0);
    sane_ScanLib_close(h);
    // The failed read has already unlocked the scanner, so the command count must stay the same
    // across the close.
    EXPECT_EQ(usb.Scanner("001", "005")->Commands().size(), ids.size());
    sane_ScanLib_exit();
    Device::SetUsbApi(nullptr);
    Device::SetUsbTiming(nullptr);
    ScanLib::SetLoadedFrom(nullptr);
  }
}

// Adds a second source and an adf reply to the script while keeping the default feature file; with
// these the feeder is accepted as a source. Two pages are scripted because the test starts two
// scans.
class SaneFeeder : public SaneBackend {
 protected:
  SaneFeeder()
      : SaneBackend(
            "bus 001\n"
            "device 005 class=0 vid=0x1234 pid=0x0042\n"
            "interface class=0xff endpoints=0x81,0x02\n"
            "scanner version=326\n"
            "source type=1 res=75x75x3,150x150x3\n"
            "source type=2 res=75x75x3,150x150x3\n"
            "reply adf adf=2\n"
            "page width=80 height=80\n"
            "page width=80 height=80\n") {}
  // The window's left offset in pixels that a lock command carried.
  int lockedOffsetX(int nth) {
    int seen = 0;
    for (const auto& c : usb_.Scanner("001", "005")->Commands()) {
      if (c.id != 3 || seen++ != nth) continue;
      const auto& r = c.record;
      return r.size() >= 24 ? static_cast<int>(r[20] | r[21] << 8 | r[22] << 16 | r[23] << 24) : -1;
    }
    return -1;
  }
};

// Every feeder scan sends the window mirrored about the bed's right limit;
// the user's option values never change, so scans do not alternate.
TEST_F(SaneFeeder, MirrorGoesToTheDeviceOnly) {
  open();
  ASSERT_EQ(setText(4, "Automatic Document Feeder", nullptr), SANE_STATUS_GOOD);
  setWord(2, 75, nullptr);
  setWord(7, 10 * 65536, nullptr);
  setWord(9, 110 * 65536, nullptr);
  setWord(10, 50 * 65536, nullptr);
  for (int scan = 0; scan < 2; ++scan) {
    SCOPED_TRACE(scan);
    ASSERT_EQ(sane_ScanLib_start(h_), SANE_STATUS_GOOD);
    // Read back after start, when the mirrored window has already gone to the device, so a mirror
    // written into the options would be seen here.
    EXPECT_EQ(getWord(7), 10 * 65536);
    EXPECT_EQ(getWord(9), 110 * 65536);
    // Ends the scan without reading the page, so that the next start on the same handle begins a
    // new one with its own lock command.
    sane_ScanLib_cancel(h_);
  }
  // 105.9 mm at 75 dpi, both times.
  EXPECT_EQ(lockedOffsetX(0), static_cast<int>(75 * (105.9 / 25.4)));
  EXPECT_EQ(lockedOffsetX(1), lockedOffsetX(0));
}

// The built backend exports the thirteen calls under both backend names and
// nothing else of its own.
TEST(SaneExports, BothPrefixes) {
  const std::string dir = CVN_STAGE_LIB;
  for (const char* lib : {"libsane-Varn09.so.1", "libsane-CorvaneLegacy_1_0_0.so.1"}) {
    // RTLD_NOW resolves all functions while loading, so an undefined one fails here and not at its
    // first call. RTLD_LOCAL keeps the symbols of one library from serving the other.
    void* so = dlopen((dir + "/" + lib).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(so, nullptr) << dlerror();
    for (const char* prefix : {"sane_Varn09_", "sane_CorvaneLegacy_1_0_0_"}) {
      for (const char* call : {"init", "exit", "get_devices", "open", "close", "get_option_descriptor",
                               "control_option", "get_parameters", "start", "read", "cancel", "set_io_mode",
                               "get_select_fd"}) {
        EXPECT_NE(dlsym(so, (std::string(prefix) + call).c_str()), nullptr) << prefix << call;
      }
      using Init = SANE_Status (*)(SANE_Int*, SANE_Auth_Callback);
      const Init init = reinterpret_cast<Init>(dlsym(so, (std::string(prefix) + "init").c_str()));
      SANE_Int version = 0;
      ASSERT_NE(init, nullptr);
      EXPECT_EQ(init(&version, nullptr), SANE_STATUS_GOOD);
      // 16777217 is 0x01000001, the SANE version code for major 1, minor 0, build 1.
      EXPECT_EQ(version, 16777217);
    }
    // A lookup through a handle covers that library and its dependencies, so the sane_ScanLib_init
    // linked into this test program does not count. The internal name and the bare SANE name must
    // both stay hidden.
    EXPECT_EQ(dlsym(so, "sane_ScanLib_init"), nullptr);
    EXPECT_EQ(dlsym(so, "sane_init"), nullptr);
    dlclose(so);
  }
}

}  // namespace

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The marker of a page whose size the scanner changed, and the image dump:
// only in the debug directory, only while their switches are "1".
TEST(SaneDebugFiles, OnlyWhileSwitchedOnAndOnlyInTheDebugDirectory) {
  for (const char* sw : {"1", "0"}) {
    SCOPED_TRACE(sw);
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/sanedebug.XXXXXX";
    const std::string debugDir = mkdtemp(tmpl);
    ConfDir conf(kFeature);
    EnvSwitches env({{"SANE_CONFIG_DIR", conf.path().c_str()},
                     {"CVN_DEBUG_DIR", debugDir.c_str()},
                     {"SCAN_DEVICE_WITH_EDITS", sw},
                     {"ENABLE_SL_DUMP", sw}});
    // The page is 80 pixels wide; the window asks for 88.
    scannersim::SimUsb usb(Tree(kScript));
    Device::SetUsbApi(&usb);
    ScanLib::SetLoadedFrom("/usr/lib/sane/libsane-Varn09.so.1");
    SANE_Handle h = nullptr;
    ASSERT_EQ(sane_ScanLib_open("libusb/001/005", &h), SANE_STATUS_GOOD);
    SANE_Word w = 75;
    sane_ScanLib_control_option(h, 2, SANE_ACTION_SET_VALUE, &w, nullptr);
    // 30 mm at 75 dpi is 88.6, cut to 88, which differs from the scripted width of 80. That
    // mismatch is what produces the marker file.
    w = 30 * 65536;
    sane_ScanLib_control_option(h, 9, SANE_ACTION_SET_VALUE, &w, nullptr);
    sane_ScanLib_control_option(h, 10, SANE_ACTION_SET_VALUE, &w, nullptr);
    ASSERT_EQ(sane_ScanLib_start(h), SANE_STATUS_GOOD);
    SANE_Byte buf[32768];
    SANE_Int len = 0;
    for (int i = 0; i < 100 && sane_ScanLib_read(h, buf, sizeof buf, &len) == SANE_STATUS_GOOD; ++i) {
    }
    const unsigned char bytes[3] = {1, 2, 3};
    // Called directly with known bytes. The exact comparison below therefore also shows that
    // reading the page put nothing else into the dump.
    __tmpWriteImageData(bytes, sizeof bytes);
    sane_ScanLib_close(h);
    sane_ScanLib_exit();
    Device::SetUsbApi(nullptr);
    ScanLib::SetLoadedFrom(nullptr);
    const bool on = std::string(sw) == "1";
    EXPECT_EQ(Exists(debugDir + "/scan_problem.dump"), on);
    EXPECT_EQ(Exists(debugDir + "/scan.dump"), on);
    if (on) {
      std::ifstream dump(debugDir + "/scan.dump", std::ios::binary);
      // The extra parentheses around the first iterator keep this from being parsed as a function
      // declaration.
      const std::string content((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
      EXPECT_EQ(content, std::string("\x01\x02\x03", 3));
    }
    // rmdir removes only an empty directory, so both files go first. With the switches off they do
    // not exist and the failed unlink is ignored.
    unlink((debugDir + "/scan_problem.dump").c_str());
    unlink((debugDir + "/scan.dump").c_str());
    rmdir(debugDir.c_str());
  }
}

}  // namespace
