// The scanner handle over the USB transport and the simulated scanner: the
// backend's configuration found by its library name, open and the device's
// properties, the settings check, start, reading a page to its end, cancel.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logcapture.h"
#include "scanrig.h"
#include "scanlib/device.h"
#include "scanlib/icommand.h"
#include "scanlib/iocomm.h"
#include "scanlib/scanlib.h"
#include "scannersim/script.h"

namespace {

// Feature file for every Rig that is not given its own. Start depends on COLORDEPTH: without that
// key it refuses the page with 4, so a test that replaces this text and then scans has to set it
// again.
const char kFeature[] =
    "[INTEGERS]\nCOMMANDVERSION=326\nENABLE_NPA=0\nCOLORDEPTH=3\nCOMPRESSION=0\nCOMPRESSIONLEVEL=80\n";

// Builds the simulated bus: one device with a bulk-style pair of endpoints, 0x81 towards the host
// and 0x02 towards the scanner. Bus 001 and device 004 must match the name "libusb:001:004" that
// the tests open and the pair that Rig::scanner() looks up. The caller's lines go last and each
// needs its own newline.
std::string Script(const std::string& scanner) {
  return "bus 001\n"
         "device 004 class=0 vid=0x1234 pid=0x0042\n"
         "interface class=0xff endpoints=0x81,0x02\n" +
         scanner;
}

// Has three square resolutions and no feeder, which is enough for Open to return 0. It ends in a
// newline because tests append reply and page lines to it.
const char kFlatbed[] =
    "scanner version=326\n"
    "props compression=1\n"
    "source type=1 res=75x75x3,150x150x3,300x300x3\n";

// A handle opened on the simulated scanner.
struct Rig {
  // Relies on the declaration order of the members: conf is built before env, which takes the
  // directory's path from it, and usb is built before handle, so on destruction the handle goes
  // first while the bus still exists.
  Rig(const std::string& scanner, const std::string& feature = kFeature)
      : conf(feature), env({{"SANE_CONFIG_DIR", conf.path().c_str()}}), usb(Tree(Script(scanner))) {
    // These setters are static, so they act on the whole process rather than on this handle, and
    // they have to run before Open.
    Device::SetUsbApi(&usb);
    // Short limits keep the cases with a silent scanner quick, since those cases end only when the
    // wait for a reply runs out.
    IOCommTiming fast;
    fast.transferTimeoutMs = 30;
    fast.replyDeadlineMs = 150;
    Device::SetUsbTiming(&fast);
    // The part after "libsane-" selects the configuration: here Varn09.conf, looked up in the
    // directory that SANE_CONFIG_DIR names.
    ScanLib::SetLoadedFrom("/usr/lib/sane/libsane-Varn09.so.1");
    // The result is stored and not asserted, because some tests expect a failed open, and
    // googletest's fatal assertions cannot be used in a constructor.
    openResult = handle.Open("libusb:001:004");
  }
  // Clears the process-wide hooks; otherwise the next test would inherit a pointer to this rig's
  // destroyed bus.
  ~Rig() {
    Device::SetUsbApi(nullptr);
    Device::SetUsbTiming(nullptr);
    ScanLib::SetLoadedFrom(nullptr);
  }
  scannersim::SimScanner* scanner() { return usb.Scanner("001", "004"); }
  // The command ids the scanner got, in order.
  std::vector<int> commands() {
    std::vector<int> ids;
    for (const auto& c : scanner()->Commands()) ids.push_back(c.id);
    return ids;
  }
  // Counts over the full history since the rig was built, so commands sent by Open are included.
  // Each comparison adds 0 or 1.
  int count(int id) {
    int n = 0;
    for (int c : commands()) n += c == id;
    return n;
  }
  // A window of w × h millimetres at dpi.
  void window(int dpi, double w, double h, int source = 1) {
    handle.SetIntValue("CURRENTDPI", dpi);
    handle.SetDoubleValue("CURRENTTLX", 0);
    handle.SetDoubleValue("CURRENTTLY", 0);
    handle.SetDoubleValue("CURRENTBRX", w);
    handle.SetDoubleValue("CURRENTBRY", h);
    handle.SetIntValue("SCAN_SOURCE", source);
  }
  // Reads the page in pieces of `piece` bytes; the statuses of every read
  // up to and including the first nonzero one, then one more.
  std::vector<uint8_t> readPage(int piece, std::vector<int>& statuses) {
    std::vector<uint8_t> out;
    std::vector<unsigned char> buf(static_cast<size_t>(piece));
    // The bound keeps a handle that never ends its page from hanging the test. If it is reached,
    // statuses[size - 2] is still 0 and the caller's check fails.
    for (int guard = 0; guard < 100000; ++guard) {
      // Starts at -1 so that a length left unwritten differs from a reported 0; the max below
      // turns it into an empty insert.
      int len = -1;
      const int st = handle.AcquireImage(buf.data(), piece, &len);
      statuses.push_back(st);
      out.insert(out.end(), buf.begin(), buf.begin() + std::max(len, 0));
      if (st != 0) break;
    }
    int len = -1;
    statuses.push_back(handle.AcquireImage(buf.data(), piece, &len));
    EXPECT_EQ(len, 0);
    return out;
  }

  ConfDir conf;
  EnvSwitches env;
  scannersim::SimUsb usb;
  ScanLib handle;
  int openResult = -1;
};

// Open keeps only square resolutions and needs at least two: 300x300 with 300x600 leaves one and
// gives 3, while 75, 150 and 600 pass once 300x600 is dropped. A feeder adds nothing to the list;
// its highest resolution becomes ADFDPILIMIT. With the feeder first, the flatbed behind it is not
// read, so the list is empty and the type is 5 instead of 4.
TEST(ScanHandleOpen, ResolutionsAndSources) {
  struct Case {
    const char* name;
    const char* sources;
    int open;
    int type;
    std::vector<int> resolutions;
    int adfLimit;
  };
  const Case cases[] = {
      {"one_square_resolution", "source type=1 res=300x300x3,300x600x3\n", 3, 1, {300}, 0},
      {"squares_in_device_order", "source type=1 res=75x75x3,150x150x3,300x600x3,600x600x3\n", 0, 1,
       {75, 150, 600}, 0},
      {"flatbed_then_feeder", "source type=1 res=75x75x3,150x150x3\nsource type=2 res=150x150x3,300x300x3\n", 0, 4,
       {75, 150}, 300},
      {"feeder_first_ends_the_walk", "source type=2 res=300x300x3\nsource type=1 res=75x75x3,150x150x3\n", 3, 5,
       {}, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(std::string("scanner version=326\nprops compression=1\n") + c.sources);
    EXPECT_EQ(rig.openResult, c.open);
    // The properties are checked after a failed open too: what was learned before the failure
    // stays readable.
    EXPECT_EQ(rig.handle.GetIntValue("SCANNERTYPE"), c.type);
    EXPECT_EQ(rig.handle.GetIntValue("RESOLUTIONS"), static_cast<int>(c.resolutions.size()));
    for (size_t k = 0; k < c.resolutions.size(); ++k) {
      // The property names count from 1, so the first resolution is RESOLUTIONS_1.
      EXPECT_EQ(rig.handle.GetIntValue(("RESOLUTIONS_" + std::to_string(k + 1)).c_str()), c.resolutions[k]);
    }
    EXPECT_EQ(rig.handle.GetIntValue("ADFDPILIMIT"), c.adfLimit);
  }
}

TEST(ScanHandleOpen, Failures) {
  {
    SCOPED_TRACE("the backend's configuration names another model");
    ConfDir conf(kFeature);
    // Opening the stream truncates the file, so this line is its whole content, and 0x9999:0x0001
    // does not match the simulated 0x1234:0x0042. The stream is a temporary and closes at the end
    // of the statement, so the text is on disk before Open reads it.
    std::ofstream(conf.path() + "/Varn09.conf") << "usb 0x9999 0x0001 " << conf.path() << "/model.cfg Other\n";
    EnvSwitches env({{"SANE_CONFIG_DIR", conf.path().c_str()}});
    scannersim::SimUsb usb(Tree(Script(kFlatbed)));
    Device::SetUsbApi(&usb);
    ScanLib::SetLoadedFrom("/usr/lib/sane/libsane-Varn09.so.1");
    ScanLib handle;
    EXPECT_EQ(handle.Open("libusb:001:004"), 1);
    Device::SetUsbApi(nullptr);
    ScanLib::SetLoadedFrom(nullptr);
  }
  {
    SCOPED_TRACE("not loaded from a libsane- file");
    ScanLib::SetLoadedFrom("/usr/bin/scanimage");
    ScanLib handle;
    EXPECT_EQ(handle.Open("libusb:001:004"), 1);
    ScanLib::SetLoadedFrom(nullptr);
  }
  {
    SCOPED_TRACE("a 402 scanner that does not wake");
    Rig rig("scanner version=402\nreply wake silent\nsource type=1 res=75x75x3,150x150x3\n",
            "[INTEGERS]\nCOMMANDVERSION=402\n");
    // 9 is also what Start returns when its command stays unanswered.
    EXPECT_EQ(rig.openResult, 9);
  }
}

// The prefix is matched in either case, and the name runs up to ".so", keeping digits and
// underscores: LIBSANE-CorvaneLegacy_1_0_0.so.1 gives CorvaneLegacy_1_0_0. A directory without the
// file is passed over in favour of /etc/sane.d, and a file without the prefix gives an empty path.
TEST(ScanHandle, BackendNameFromTheLoadedFile) {
  ConfDir conf(kFeature);
  struct Case {
    const char* loadedFrom;
    const char* dirs;  // SANE_CONFIG_DIR
    std::string expected;
  };
  const Case cases[] = {
      {"/usr/lib/x86_64-linux-gnu/sane/libsane-Varn09.so.1", nullptr, "/etc/sane.d/Varn09.conf"},
      {"/opt/LIBSANE-CorvaneLegacy_1_0_0.so.1", nullptr, "/etc/sane.d/CorvaneLegacy_1_0_0.conf"},
      {"/usr/lib/sane/libsane-Varn09.so.1", "/nonexistent", "/etc/sane.d/Varn09.conf"},
      {"/usr/lib/sane/libsane-Varn09.so.1", nullptr, "/etc/sane.d/Varn09.conf"},
      {"/usr/bin/scanimage", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loadedFrom);
    EnvSwitches env({{"SANE_CONFIG_DIR", c.dirs}});
    ScanLib::SetLoadedFrom(c.loadedFrom);
    char path[ScanLib::kPathSize];
    ScanLib::GetBackendName(path, sizeof path);
    EXPECT_EQ(std::string(path), c.expected);
  }
  {
    SCOPED_TRACE("SANE_CONFIG_DIR's directories come first");
    // The first directory does not exist and must be skipped, not end the search.
    const std::string dirs = "/nonexistent:" + conf.path() + ":";
    EnvSwitches env({{"SANE_CONFIG_DIR", dirs.c_str()}});
    ScanLib::SetLoadedFrom("/usr/lib/sane/libsane-Varn09.so.1");
    char path[ScanLib::kPathSize];
    ScanLib::GetBackendName(path, sizeof path);
    EXPECT_EQ(std::string(path), conf.path() + "/Varn09.conf");
  }
  ScanLib::SetLoadedFrom(nullptr);
}

TEST(ScanHandle, ListsTheSupportedScanners) {
  Rig rig(kFlatbed);
  char** names = nullptr;
  int count = 0;
  ASSERT_EQ(ScanLib::GetScanners(&names, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(names[0], "Corvane/Simulated Scanner/libusb:001:004");
  // The caller owns the result: each string is released on its own, then the array, all with free.
  std::free(names[0]);
  std::free(names);
}

// Only 0x88 is tried with several commands, because its meaning depends on the command: 3 for
// command 3, 4 for command 4 and 0 for command 5. Values outside the known range, such as 0x00 and
// 0xFF, map to 0.
TEST(ScanHandle, MapToSLSTATUS) {
  ScanLib handle;
  struct Case {
    int status, command, expected;
  };
  const Case cases[] = {
      {0x80, 3, 0}, {0x81, 4, 4}, {0x82, 3, 3}, {0x83, 4, 3}, {0x84, 3, 9}, {0x85, 4, 9}, {0x86, 3, 9},
      {0x87, 4, 0}, {0x88, 3, 3}, {0x88, 4, 4}, {0x88, 5, 0}, {0x89, 4, 10}, {0x00, 4, 0}, {0xFF, 3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(handle.MapToSLSTATUS(c.status, c.command), c.expected) << std::hex << c.status << " " << c.command;
  }
}

// Both sides must be at least 25.4 mm. At 300 dpi a right edge of 216.0 is rewritten to 215.0 in
// the property itself, while 215.9, or 216.0 at 150 dpi, stays. For the feeder the order of checks
// shows in the codes: an empty one gives 7, but with a refused preview it gives 1.
TEST(ScanHandle, CheckScanSettings) {
  struct Case {
    const char* name;
    const char* adfReply;  // reply line for the feeder query; null: a flatbed
    int dpi;
    double w, h;
    int source, preview, adfPreview;
    int expected;
    double brxAfter;
  };
  const Case cases[] = {
      {"one_inch_passes", nullptr, 75, 25.4, 25.4, 1, 0, 0, 0, 25.4},
      {"below_an_inch", nullptr, 75, 25.39, 30, 1, 0, 0, 1, 25.39},
      {"negative_height", nullptr, 75, 30, -1, 1, 0, 0, 1, 30},
      {"right_edge_216_at_300", nullptr, 300, 216.0, 30, 1, 0, 0, 0, 215.0},
      {"right_edge_216_at_150", nullptr, 150, 216.0, 30, 1, 0, 0, 0, 216.0},
      {"right_edge_215_9_stays", nullptr, 300, 215.9, 30, 1, 0, 0, 0, 215.9},
      {"feeder_within_limit", "reply adf adf=2\n", 300, 30, 30, 2, 0, 0, 0, 30},
      {"feeder_above_limit", "reply adf adf=2\n", 600, 30, 30, 2, 0, 0, 1, 30},
      {"feeder_preview_refused", "reply adf adf=2\n", 150, 30, 30, 2, 1, 0, 1, 30},
      {"feeder_preview_allowed", "reply adf adf=2\n", 150, 30, 30, 2, 1, 1, 0, 30},
      {"feeder_empty", "reply adf adf=1\n", 150, 30, 30, 2, 0, 0, 7, 30},
      {"feeder_empty_preview", "reply adf adf=1\n", 150, 30, 30, 2, 1, 0, 1, 30},
      {"no_feeder_answered", "reply adf adf=0\n", 150, 30, 30, 2, 0, 0, 1, 30},
      {"flatbed_on_a_feeder_device", "reply adf adf=2\n", 600, 30, 30, 1, 0, 0, 0, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string scanner = "scanner version=326\nsource type=1 res=75x75x3,150x150x3,300x300x3,600x600x3\n";
    // The feeder source tops out at 300, which is the limit the 600 dpi feeder row breaks. The
    // flatbed row at 600 passes on the same device, so the limit applies by chosen source.
    if (c.adfReply) scanner += std::string("source type=2 res=150x150x3,300x300x3\n") + c.adfReply;
    Rig rig(scanner);
    ASSERT_EQ(rig.openResult, 0);
    rig.window(c.dpi, c.w, c.h, c.source);
    rig.handle.SetIntValue("PREVIEW", c.preview);
    rig.handle.SetIntValue("ADFPREVIEW", c.adfPreview);
    EXPECT_EQ(rig.handle.CheckScanSettings(), c.expected);
    EXPECT_DOUBLE_EQ(rig.handle.GetDoubleValue("CURRENTBRX"), c.brxAfter);
    // The feeder is queried on any device that has one, even when the flatbed is the chosen
    // source. Rows with a reply all use 30 by 30 mm, so in this table the reply alone decides.
    const bool queried = c.adfReply && c.w > 25.4 && c.h > 0;
    EXPECT_EQ(rig.count(SCAN_CMD_ADF_STATUS), queried ? 1 : 0);
  }
}

// Pages read to their end through the whole pipeline, pixel by pixel.
TEST(ScanHandleRead, PagesToTheEnd) {
  struct Case {
    const char* name;
    const char* page;
    int channels;
    int compression;  // the feature file's COMPRESSION
    int piece;
    int tolerance;  // Tambel coding is lossy
  };
  // 27.1 mm at 75 dpi: 80 pixels, 80 lines.
  const Case cases[] = {
      {"raw_colour", "page width=80 height=80 record=1000", 3, 0, 32768, 0},
      {"raw_grey_small_reads", "page width=80 height=80 channels=1 record=333", 1, 0, 100, 0},
      {"tambel_colour", "page width=80 height=80 format=tambel quality=100", 3, 1, 4096, 8},
      {"interleaved", "page width=80 height=80 format=interleaved", 3, 0, 32768, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // COLORDEPTH holds the number of channels and has to agree with the page in the script, or the
    // byte counts would differ.
    const std::string feature = "[INTEGERS]\nCOMMANDVERSION=326\nCOLORDEPTH=" + std::to_string(c.channels) +
                                "\nCOMPRESSION=" + std::to_string(c.compression) + "\nCOMPRESSIONLEVEL=100\n";
    Rig rig(std::string("scanner version=326\nprops compression=2\nsource type=1 res=75x75x3,150x150x3\n") +
                c.page + "\n",
            feature);
    ASSERT_EQ(rig.openResult, 0);
    rig.window(75, 27.1, 27.1);
    ASSERT_EQ(rig.handle.Start(), 0);
    std::vector<int> statuses;
    const std::vector<uint8_t> got = rig.readPage(c.piece, statuses);
    const std::vector<uint8_t> want = scannersim::PagePixels(rig.scanner()->Spec().pages.front());
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    // The bytes are promoted to int before the subtraction, so a negative difference does not
    // wrap.
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
    EXPECT_LE(worst, c.tolerance);
    // The last bytes go out with 0; then 5, and 5 again.
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses[statuses.size() - 2], 5);
    EXPECT_EQ(statuses.back(), 5);
    // The end of the page releases the scanner once; the extra read in readPage must not unlock it
    // again.
    EXPECT_EQ(rig.count(SCAN_CMD_UNLOCK), 1);
    EXPECT_TRUE(rig.scanner()->Faults().empty());
  }
}

// A failed lock leaves nothing to undo, so neither start nor unlock follows. Once the lock is
// held, a start that is refused or unanswered must still unlock, or the scanner would stay
// reserved.
TEST(ScanHandleStart, Failures) {
  struct Case {
    const char* name;
    const char* replies;
    int expected;
    int locks, starts, unlocks;
  };
  const Case cases[] = {
      {"lock_busy", "reply lock status=0x88\n", 3, 1, 0, 0},
      {"start_refused_unlocks", "reply start status=0x88\n", 4, 1, 1, 1},
      {"start_unanswered_unlocks", "reply start silent\n", 9, 1, 1, 1},
      {"lock_out_of_memory", "reply lock status=0x89\n", 10, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(std::string(kFlatbed) + c.replies);
    ASSERT_EQ(rig.openResult, 0);
    rig.window(75, 30, 30);
    EXPECT_EQ(rig.handle.Start(), c.expected);
    EXPECT_EQ(rig.count(SCAN_CMD_LOCK), c.locks);
    EXPECT_EQ(rig.count(SCAN_CMD_START), c.starts);
    EXPECT_EQ(rig.count(SCAN_CMD_UNLOCK), c.unlocks);
    EXPECT_EQ(rig.handle.GetScanInProgress(), 0);
  }
  {
    SCOPED_TRACE("feeder above its limit fails before any lock");
    Rig rig("scanner version=326\nsource type=1 res=75x75x3,600x600x3\nsource type=2 res=300x300x3\n"
            "reply adf adf=2\n");
    rig.window(600, 30, 30, 2);
    // 600 dpi is a valid flatbed resolution here but exceeds the feeder's 300, so the settings
    // check's 1 comes back through Start.
    EXPECT_EQ(rig.handle.Start(), 1);
    EXPECT_EQ(rig.count(SCAN_CMD_LOCK), 0);
  }
}

// A page of no pixels or no bytes never reaches the scanner: refused before
// the lock.
TEST(ScanHandleStart, EmptyPageRefusedBeforeAnyLock) {
  struct Case {
    const char* name;
    const char* feature;
    int dpi;
  };
  const Case cases[] = {
      {"no_resolution", kFeature, 0},
      {"no_colour_depth", "[INTEGERS]\nCOMMANDVERSION=326\n", 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(std::string(kFlatbed) + "page width=80 height=80\n", c.feature);
    ASSERT_EQ(rig.openResult, 0);
    rig.window(c.dpi, 30, 30);
    EXPECT_EQ(rig.handle.Start(), 4);
    EXPECT_EQ(rig.count(SCAN_CMD_LOCK), 0);
    EXPECT_EQ(rig.count(SCAN_CMD_START), 0);
  }
}

TEST(ScanHandleRead, BeforeAnyStartAndOnErrors) {
  {
    Rig rig(kFlatbed);
    unsigned char buf[64];
    int len = -1;
    // Without a start the read fails with 4 and still writes the length, so a caller never uses a
    // stale one.
    EXPECT_EQ(rig.handle.AcquireImage(buf, sizeof buf, &len), 4);
    EXPECT_EQ(len, 0);
  }
  {
    SCOPED_TRACE("a scanner that disconnects mid-page: I/O error, nothing in progress");
    Rig rig("scanner version=326 disconnect-after=1\nsource type=1 res=75x75x3,150x150x3\n"
            "page width=80 height=80 record=1000\n");
    ASSERT_EQ(rig.openResult, 0);
    rig.window(75, 27.1, 27.1);
    ASSERT_EQ(rig.handle.Start(), 0);
    std::vector<int> statuses;
    rig.readPage(32768, statuses);
    // This is the status that ended the loop; the one after it comes from readPage's extra read.
    EXPECT_EQ(statuses[statuses.size() - 2], 9);
    EXPECT_EQ(rig.handle.GetScanInProgress(), 0);
    // The failed read has already ended the scan, so Cancel answers 1, as CancelAndFlush does
    // below when idle.
    EXPECT_EQ(rig.handle.Cancel(), 1);
  }
}

TEST(ScanHandle, CancelAndFlush) {
  {
    SCOPED_TRACE("nothing in progress: 1, nothing sent, the device closed");
    Rig rig(kFlatbed);
    ASSERT_EQ(rig.openResult, 0);
    EXPECT_EQ(rig.handle.CancelAndFlush(), 1);
    EXPECT_EQ(rig.count(SCAN_CMD_CANCEL), 0);
    // Asked of the simulated bus and not of the handle, so it shows that the device was really
    // closed.
    EXPECT_EQ(rig.usb.OpenHandles(), 0);
  }
  {
    SCOPED_TRACE("mid-page: cancel, the rest drained, unlocked, closed");
    Rig rig(std::string(kFlatbed) + "page width=80 height=80 record=1000\n");
    ASSERT_EQ(rig.openResult, 0);
    rig.window(75, 27.1, 27.1);
    ASSERT_EQ(rig.handle.Start(), 0);
    unsigned char buf[1000];
    int len = 0;
    // Takes at most 1000 of the page's 19200 bytes, so most of it is still to come when the cancel
    // is made.
    ASSERT_EQ(rig.handle.AcquireImage(buf, sizeof buf, &len), 0);
    EXPECT_NE(rig.handle.CancelAndFlush(), 0);
    EXPECT_EQ(rig.count(SCAN_CMD_CANCEL), 1);
    EXPECT_EQ(rig.count(SCAN_CMD_UNLOCK), 1);
    EXPECT_EQ(rig.usb.OpenHandles(), 0);
    // Drained data must not be handed out later: a read after the cancel has to fail.
    EXPECT_NE(rig.handle.AcquireImage(buf, sizeof buf, &len), 0);
  }
}

}  // namespace
