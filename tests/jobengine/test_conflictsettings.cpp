// The settings manager's rules against the queue's options and the
// printer's properties, with the conflict codes each raises, and the paths
// built from the queue's attributes.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/conflictsettingsmanager.h"
#include "events/eventhandler.h"
#include "jobrig.h"

namespace {

using PO = PrintingOptions;

// A job, queue options and printer properties that a case alters before run() lets the manager
// settle them. The starting values raise no conflict by themselves, as cases such as QualityBest
// show with an empty list, so a reported code comes from what the case changed. Both cartridge
// slots are filled because the grayscale cases depend on what is in them.
struct Fixture {
  Fixture() {
    job.setMirrorPrint(0);
    job.setPrintQuality(0);
    job.setMediaType(1);
    job.setIsDuplex(-1);
    job.setDuplexType(0);
    properties.setCart(0, cart(0x50, 0));
    properties.setCart(1, cart(0x30, 0));
  }
  static scripted::CartSpec cart(int type, int status) {
    scripted::CartSpec c;
    c.type = type;
    c.status = status;
    return c;
  }
  // Conflict codes, in the order they were raised.
  std::vector<std::string> run() {
    // The dialog object is handed over and not deleted here. The log it writes to is shared with
    // the fixture, so the calls can be read once resolve() returns. The manager is declared after
    // the event handler it points to and is therefore destroyed first.
    EventHandler events(&job, &properties, new jobrig::Dialogs(dialogs), std::chrono::milliseconds(0));
    ConflictSettingsManager manager(&job, &options, &properties, &events);
    manager.resolve();
    std::vector<std::string> codes;
    // Only calls that start with "showError " count. The code begins at position 10 and ends
    // before the next space: "showError 0x3F5060 x" has that space at 18, so eight characters are
    // taken. With no further space the rest of the string is the code.
    for (const auto& c : dialogs->calls)
      if (c.rfind("showError ", 0) == 0) codes.push_back(c.substr(10, c.find(' ', 10) - 10));
    return codes;
  }
  jobrig::Job job;
  jobrig::Options options;
  scripted::DeviceProperties properties;
  std::shared_ptr<jobrig::DialogLog> dialogs = std::make_shared<jobrig::DialogLog>();
};

// One row of the table: what to change, what the job must hold afterwards, and the exact codes in
// order. An empty list demands that no error dialog was shown.
struct RuleCase {
  const char* name;
  std::function<void(Fixture&)> setup;
  std::function<void(JobSettings&)> check;
  std::vector<std::string> conflicts;
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// RuleCase. Without it a failure would print the struct's raw bytes instead of the case's name.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }


class Rules : public ::testing::TestWithParam<RuleCase> {};

// The codes are compared before the job is checked, and a mismatch there does not stop the check,
// so one run reports both.
TEST_P(Rules, SettleTheJob) {
  Fixture f;
  GetParam().setup(f);
  EXPECT_EQ(f.run(), GetParam().conflicts);
  GetParam().check(f.job);
}

// The printable area reaches the right and top edges of the sheet; left and bottom stay as
// PageInfo sets them.
PageInfo Size(float w, float h) {
  PageInfo p;
  p.width = w;
  p.height = h;
  p.right = w;
  p.top = h;
  return p;
}

// The name of each row becomes part of the test's name through the last argument, so it must be
// unique and made of letters and digits. Each row gets a fresh Fixture, so rows cannot affect one
// another and their order is free.
INSTANTIATE_TEST_SUITE_P(
    ConflictSettingsManager, Rules,
    ::testing::Values(
        RuleCase{"QualityNotOffered", [](Fixture& f) { f.job.setPrintQuality(4); },
                 [](JobSettings& j) { EXPECT_EQ(j.getPrintQuality(), 0); }, {}},
        RuleCase{"QualityBest", [](Fixture& f) { f.options.choices[PO::OPTION_PRINT_QUALITY] = "Best"; },
                 [](JobSettings& j) { EXPECT_EQ(j.getPrintQuality(), 4); }, {}},
        RuleCase{"QualityUnknownChoice", [](Fixture& f) { f.options.choices[PO::OPTION_PRINT_QUALITY] = "High"; },
                 [](JobSettings& j) { EXPECT_EQ(j.getPrintQuality(), 0); }, {}},
        RuleCase{"MirrorTrue",
                 [](Fixture& f) {
                   // With -1 in the job the queue's choice decides: "True" ends as 2 here, and
                   // "False" as 1 in the iron-on case.
                   f.job.setMirrorPrint(-1);
                   f.options.choices[PO::OPTION_PRINT_MIRROR] = "True";
                 },
                 [](JobSettings& j) { EXPECT_EQ(j.getMirrorPrint(), 2); }, {}},
        RuleCase{"SharpeningTwelve", [](Fixture& f) { f.options.choices[PO::OPTION_SHARPENING] = "12"; },
                 [](JobSettings& j) { EXPECT_EQ(j.getImageSharpeningLevel(), 12); }, {}},
        RuleCase{"SharpeningThree", [](Fixture& f) { f.options.choices[PO::OPTION_SHARPENING] = "3"; },
                 [](JobSettings& j) { EXPECT_EQ(j.getImageSharpeningLevel(), 2); }, {}},
        RuleCase{"SharpeningNone", [](Fixture& f) { f.options.choices[PO::OPTION_SHARPENING] = ""; },
                 [](JobSettings& j) { EXPECT_EQ(j.getImageSharpeningLevel(), 2); }, {}},
        RuleCase{"DryTimeMedium", [](Fixture& f) { f.options.choices[PO::OPTION_DRY_TIME] = "Medium"; },
                 [](JobSettings& j) { EXPECT_EQ(j.getDuplexDryTimeDelay(), 3); }, {}},
        RuleCase{"AutoMediaRearTray",
                 [](Fixture& f) {
                   f.options.choices[PO::OPTION_MEDIA_TYPE] = "";
                   f.options.choices[PO::OPTION_INPUT_SLOT] = "";
                   // A media type of 0 is filled in from the paper the tray reports. Tray 3
                   // reports 7, which becomes 8, the same step AutoMediaTypes checks directly.
                   f.job.setMediaType(0);
                   f.job.setMediaTray(3);
                   // Needed for tray 3 to be kept; SecondTrayMissing leaves it out and ends with
                   // tray 2.
                   f.properties.set("getSecondTraySupport", 1);
                   f.properties.set("getRearTrayPaperType", 7);
                 },
                 [](JobSettings& j) { EXPECT_EQ(j.getMediaType(), 8); }, {}},
        RuleCase{"AutoMediaAutoTray",
                 [](Fixture& f) {
                   f.options.choices[PO::OPTION_MEDIA_TYPE] = "";
                   f.options.choices[PO::OPTION_INPUT_SLOT] = "";
                   f.job.setMediaType(0);
                   // Tray 1 does not take the front tray's paper: the 7 set below would give 8,
                   // but the result is the fallback 1.
                   f.job.setMediaTray(1);
                   f.properties.set("getFrontTrayPaperType", 7);
                 },
                 [](JobSettings& j) { EXPECT_EQ(j.getMediaType(), 1); }, {}},
        RuleCase{"MediaOutOfRange",
                 [](Fixture& f) {
                   f.options.choices[PO::OPTION_MEDIA_TYPE] = "";
                   // The first value past the range, which falls back to 1. The next row keeps 18,
                   // so the two together fix the upper limit.
                   f.job.setMediaType(19);
                 },
                 [](JobSettings& j) { EXPECT_EQ(j.getMediaType(), 1); }, {}},
        RuleCase{"MediaEighteenStays",
                 [](Fixture& f) {
                   f.options.choices[PO::OPTION_MEDIA_TYPE] = "";
                   f.job.setMediaType(18);
                 },
                 [](JobSettings& j) { EXPECT_EQ(j.getMediaType(), 18); }, {}},
        RuleCase{"SecondTrayMissing",
                 [](Fixture& f) {
                   f.options.choices[PO::OPTION_INPUT_SLOT] = "";
                   f.job.setMediaTray(3);
                 },
                 [](JobSettings& j) { EXPECT_EQ(j.getMediaTray(), 2); }, {}},
        RuleCase{"AutoTrayActiveSecond",
                 [](Fixture& f) {
                   f.options.choices[PO::OPTION_INPUT_SLOT] = "";
                   f.job.setMediaTray(1);
                   // The printer and the job number trays differently: active tray 2 becomes the
                   // job's tray 3.
                   f.properties.set("getActivePaperTray", 2);
                 },
                 [](JobSettings& j) { EXPECT_EQ(j.getMediaTray(), 3); }, {}},
        RuleCase{"CustomSizeTooNarrow",
                 [](Fixture& f) {
                   f.options.choices[PO::OPTION_PAGE_SIZE] = "Letter";
                   // Just under the width of 216 that the next row accepts, while the height of
                   // 400 is ample, so the width alone raises the code. The size is still marked as
                   // custom.
                   f.options.pageSizes["Custom.215.9x400"] = Size(215.9f, 400);
                   f.job.setPaperName("Custom.215.9x400");
                 },
                 [](JobSettings& j) { EXPECT_EQ(j.getIsCustomPaperSize(), 1); }, {"0x3F5060"}},
        RuleCase{"CustomSizeSmallest",
                 [](Fixture& f) {
                   f.options.choices[PO::OPTION_PAGE_SIZE] = "Letter";
                   // Both limits at once, and both are inclusive: 216 by 360 raises nothing.
                   f.options.pageSizes["Custom.216x360"] = Size(216, 360);
                   f.job.setPaperName("Custom.216x360");
                 },
                 [](JobSettings&) {}, {}},
        RuleCase{"RejectedPageNameTakesTheDefault",
                 [](Fixture& f) {
                   // "Bogus" has no entry among the page sizes, so the name comes from the queue's
                   // choice instead, and the custom flag follows that new name.
                   f.options.choices[PO::OPTION_PAGE_SIZE] = "Custom.300x500";
                   f.options.pageSizes["Custom.300x500"] = Size(300, 500);
                   f.job.setPaperName("Bogus");
                 },
                 [](JobSettings& j) {
                   EXPECT_STREQ(j.getPaperName(), "Custom.300x500");
                   EXPECT_EQ(j.getIsCustomPaperSize(), 1);
                 },
                 {}},
        RuleCase{"DuplexPrinterSettingsButtonOff",
                 [](Fixture& f) { f.options.choices[PO::OPTION_DUPLEX] = "UsePrinterSettings"; },
                 [](JobSettings& j) {
                   // The job started at -1 with type 0, so all three values were settled by the
                   // manager: off, with 1 as both type and mode.
                   EXPECT_EQ(j.getIsDuplex(), 0);
                   EXPECT_EQ(j.getDuplexType(), 1);
                   EXPECT_EQ(j.getDuplexMode(), 1);
                 },
                 {}},
        RuleCase{"DuplexShortEdgeLetter",
                 [](Fixture& f) {
                   f.options.choices[PO::OPTION_DUPLEX] = "DuplexTumble";
                   // Paper size 1 passes with short-edge duplex. The next row differs only in
                   // paper size 5, which raises the code yet leaves the mode at 3, so the dialog
                   // does not switch duplex off.
                   f.job.setPaperSize(1);
                   f.properties.set("getDuplexerSupport", 1);
                 },
                 [](JobSettings& j) {
                   EXPECT_EQ(j.getIsDuplex(), 1);
                   EXPECT_EQ(j.getDuplexType(), 3);
                   EXPECT_EQ(j.getDuplexMode(), 3);
                 },
                 {}},
        RuleCase{"DuplexShortEdgeOtherPaper",
                 [](Fixture& f) {
                   f.options.choices[PO::OPTION_DUPLEX] = "DuplexTumble";
                   f.job.setPaperSize(5);
                   f.properties.set("getDuplexerSupport", 1);
                 },
                 [](JobSettings& j) { EXPECT_EQ(j.getDuplexMode(), 3); }, {"0x1F4016"}},
        RuleCase{"DuplexBorderlessCustomBanner",
                 [](Fixture& f) {
                   f.options.choices[PO::OPTION_DUPLEX] = "DuplexNoTumble";
                   f.job.setIsBanner(1);
                   f.job.setIsBorderless(1);
                   f.job.setIsCustomPaperSize(1);
                 },
                 [](JobSettings& j) {
                   // "DuplexNoTumble" gives 2 where "DuplexTumble" gives 3, and the conflict does
                   // not change it.
                   EXPECT_EQ(j.getDuplexType(), 2);
                   EXPECT_EQ(j.getDuplexMode(), 2);
                 },
                 {"0x1F4016"}},  // one dialog: the code's later reports find its entry open
        RuleCase{"DuplexOnGlossy",
                 [](Fixture& f) {
                   f.options.choices[PO::OPTION_DUPLEX] = "DuplexTumble";
                   f.options.choices[PO::OPTION_MEDIA_TYPE] = "";
                   f.job.setMediaType(3);
                 },
                 [](JobSettings& j) {
                   // Unlike the paper size conflict, this one turns duplex off: the mode drops to
                   // 1, while the type keeps the 3 that was asked for.
                   EXPECT_EQ(j.getIsDuplex(), 0);
                   EXPECT_EQ(j.getDuplexMode(), 1);
                   EXPECT_EQ(j.getDuplexType(), 3);
                 },
                 {"0x3F5061"}},
        RuleCase{"GrayscaleOnGlossy",
                 [](Fixture& f) {
                   f.job.setGrayscale(1);
                   f.options.choices[PO::OPTION_MEDIA_TYPE] = "";
                   f.job.setMediaType(7);
                 },
                 [](JobSettings&) {}, {"0x3F5054"}},
        RuleCase{"GrayscaleWithoutSecondCartridge",
                 [](Fixture& f) {
                   f.job.setGrayscale(1);
                   // Slot 0 is still filled, so the empty slot 1 is enough to raise the code. With
                   // both slots empty, in the next row, the code is still raised just once.
                   f.properties.removeCart(1);
                 },
                 [](JobSettings&) {}, {"0x3F5044"}},
        RuleCase{"GrayscaleWithoutAnyCartridge",
                 [](Fixture& f) {
                   f.job.setGrayscale(1);
                   f.properties.removeCart(0);
                   f.properties.removeCart(1);
                 },
                 [](JobSettings&) {}, {"0x3F5044"}},
        RuleCase{"GrayscalePhotoInsteadOfBlack",
                 [](Fixture& f) {
                   f.job.setGrayscale(1);
                   // The slot is filled, but type 0x71 in place of the fixture's 0x30 raises the
                   // same code as an empty slot, so the cartridge's type counts and not only its
                   // presence.
                   f.properties.setCart(1, Fixture::cart(0x71, 0));
                 },
                 [](JobSettings&) {}, {"0x3F5044"}},
        RuleCase{"IronOnWithoutMirror",
                 [](Fixture& f) {
                   f.options.choices[PO::OPTION_MEDIA_TYPE] = "";
                   f.options.choices[PO::OPTION_PRINT_MIRROR] = "False";
                   f.job.setMirrorPrint(-1);
                   // Media type 5 with mirroring declined raises the code but does not override
                   // the choice: the setting stays at 1.
                   f.job.setMediaType(5);
                 },
                 [](JobSettings& j) { EXPECT_EQ(j.getMirrorPrint(), 1); }, {"0x3D5066"}}),
    [](const ::testing::TestParamInfo<RuleCase>& i) { return std::string(i.param.name); });

// The reported types 1, 2, 3 and 7 each map to the number one higher. The others tried, 0 and 240,
// fall back to 1.
TEST(ConflictSettingsManager, AutoMediaTypes) {
  const std::pair<unsigned, int> cases[] = {{1, 2}, {2, 3}, {3, 4}, {7, 8}, {0, 1}, {240, 1}};
  for (const auto& c : cases) EXPECT_EQ(ConflictSettingsManager::getAutoMediaType(c.first), c.second);
}

TEST(ConflictSettingsManager, PathsFromTheAttributes) {
  // Each rejected row breaks one rule: a path that is relative or empty, a path with a ".." step,
  // a prefix holding a slash or being "..", or a table name that climbs out of its directory.
  struct Case {
    const char* path;
    const char* prefix;
    const char* table;
    bool ok;
  } cases[] = {
      {"/opt/x", "abc", "tbl", true},   {"opt/x", "abc", "tbl", false},   {"", "abc", "tbl", false},
      {"/opt/x", "a/b", "tbl", false},  {"/opt/x", "..", "tbl", false},   {"/opt/x", "abc", "../t", false},
      {"/opt/../x", "abc", "tbl", false},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.options.attributes[PO::ATTRIBUTE_PATH] = c.path;
    f.options.attributes[PO::ATTRIBUTE_DIZ_PREFIX] = c.prefix;
    f.options.attributes[PO::ATTRIBUTE_COLOR_TABLE_NAME] = c.table;
    f.options.attributes[PO::ATTRIBUTE_FAMILY_ID] = "0x20";
    // No event handler is given, so a rejection is looked for in the return value and on stderr,
    // not among the dialogs.
    ConflictSettingsManager manager(&f.job, &f.options, &f.properties, nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(manager.resolveAttributes(), c.ok) << c.path << " " << c.prefix << " " << c.table;
    // Taken before the branch so that every turn ends its capture; googletest allows only one
    // stderr capture at a time.
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (c.ok) {
      // The path "/opt/x" and prefix "abc" are joined as "/opt/x" + "/lib/lib" + "abc", and the
      // library adds "hpec.so". Both tables come from "etc" under the same path.
      EXPECT_EQ(f.job.getDestinationPath(), "/opt/x/lib/libabchpec.so");
      EXPECT_EQ(f.job.getPrefixPath(), "/opt/x/lib/libabc");
      EXPECT_EQ(f.job.getCocoBinPath(), "/opt/x/etc/coco.lut");
      EXPECT_EQ(f.job.getColorTablePath(), "/opt/x/etc/tbl.lut");
      // The attribute is text, and its "0x" form is read as hexadecimal, giving 32.
      EXPECT_EQ(f.job.getPrinterFamilyID(), 0x20u);
      EXPECT_EQ(err, "");
    } else {
      // The fixture is new on each turn, so an empty path here means that the rejected attributes
      // stored no destination, not that an earlier value was cleared.
      EXPECT_EQ(f.job.getDestinationPath(), "");
      EXPECT_EQ(err.rfind("ERROR: ", 0), 0u) << err;
    }
  }
}

}  // namespace
