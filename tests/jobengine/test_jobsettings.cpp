// The job records: page geometry repairs, rounding to device pixels, the
// paper name and family id conversions, the two small wrappers, and where
// a job finds its files below the install root.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "cvntest/process.h"
#include "cvntest/tempdir.h"
#include "jobengine/filewrapper.h"
#include "jobengine/installpaths.h"
#include "jobengine/jobsettings.h"
#include "jobengine/utility.h"

namespace {

// Checks the job record's arithmetic and string handling on plain values, then the file,
// environment and path helpers beside it. Page builds the PageInfo inputs and expected results.
// The geometry tests follow a fixed order: resolution and page size first, then setPageInfo, which
// falls back on that page size, then the resolve calls, and the pixel getters last. FileWrapper
// works on real files in a temporary directory, and the last test needs the staged tree that
// CVN_STAGE_DIR names.
PageInfo Page(float left, float top, float right, float bottom, float width, float height) {
  PageInfo p;
  p.left = left;
  p.top = top;
  p.right = right;
  p.bottom = bottom;
  p.width = width;
  p.height = height;
  return p;
}

struct PageInfoCase {
  const char* name;
  PageInfo in;
  // The job's own page size, used when the PageInfo brings no usable width or height.
  float pageWidth, pageHeight;
  PageInfo out;
};

// A top of 36 or less stands as given. A larger one is read as measured from the bottom edge: 792
// - 783 gives 9. If that gives nothing usable, as with 700 - 783 = -83 or 792 - 700 = 92, the top
// becomes 4.8. A missing width is taken from the job but held to 612, so 700 gives 612 and 500
// stays; a missing height is held to 1224. Values of 0.5 count as missing.
TEST(JobSettings, SetPageInfoRepairsWhatThePpdLeftUnusable) {
  const PageInfoCase cases[] = {
      {"top from the bottom edge", Page(18, 783, 594, 12, 612, 792), 612, 792, Page(18, 9, 594, 12, 612, 792)},
      {"top below the page", Page(18, 783, 594, 12, 612, 700), 612, 792, Page(18, 4.8f, 594, 12, 612, 700)},
      {"top far from the edge", Page(18, 700, 594, 12, 612, 792), 612, 792, Page(18, 4.8f, 594, 12, 612, 792)},
      {"top as given", Page(18, 30, 594, 12, 612, 792), 612, 792, Page(18, 30, 594, 12, 612, 792)},
      {"top exactly 36", Page(18, 36, 594, 12, 612, 792), 612, 792, Page(18, 36, 594, 12, 612, 792)},
      {"no width, wide page", Page(18, 9, 594, 12, 0, 792), 700, 792, Page(18, 9, 594, 12, 612, 792)},
      {"no width, narrow page", Page(18, 9, 594, 12, 0.5f, 792), 500, 792, Page(18, 9, 594, 12, 500, 792)},
      {"no height", Page(18, 9, 594, 12, 612, 0), 612, 800, Page(18, 9, 594, 12, 612, 800)},
      {"no height, long page", Page(18, 9, 594, 12, 612, 0), 612, 1300, Page(18, 9, 594, 12, 612, 1224)},
      {"no left", Page(0.5f, 9, 594, 12, 612, 792), 612, 792, Page(18, 9, 594, 12, 612, 792)},
  };
  for (const PageInfoCase& c : cases) {
    JobSettings job;
    // Must come before setPageInfo, which makes its repairs with these values.
    job.setPageWidth(c.pageWidth);
    job.setPageHeight(c.pageHeight);
    job.setPageInfo(c.in);
    const PageInfo got = job.getPageInfo();
    EXPECT_FLOAT_EQ(c.out.left, got.left) << c.name;
    EXPECT_FLOAT_EQ(c.out.top, got.top) << c.name;
    EXPECT_FLOAT_EQ(c.out.right, got.right) << c.name;
    EXPECT_FLOAT_EQ(c.out.bottom, got.bottom) << c.name;
    EXPECT_FLOAT_EQ(c.out.width, got.width) << c.name;
    EXPECT_FLOAT_EQ(c.out.height, got.height) << c.name;
  }
}

TEST(JobSettings, RoundPointsRoundsHalvesUpFromTheWholePartTowardsZero) {
  // A half is added to by its distance from the whole part: 2.5 goes to 3, but -2.5 has the whole
  // part -2 and a negative remainder, so it stays -2. Even -2.6 gives -2, where nearest rounding
  // would give -3.
  const struct {
    float x;
    long expected;
  } cases[] = {{2.5f, 3}, {2.49f, 2}, {0.0f, 0}, {-2.5f, -2}, {-2.6f, -2}, {5099.5f, 5100}, {0.4999f, 0}};
  for (const auto& c : cases) EXPECT_EQ(c.expected, JobSettings::roundPoints(c.x)) << c.x;
}

// A letter page at 600 dpi: left 18 pt, top 9 pt, bottom 12 pt.
void SetLetterPage(JobSettings& job) {
  job.setHorizontalResolution(600);
  job.setVerticalResolution(600);
  job.setPrintableWidth(4800);
  job.setPageWidth(612);
  job.setPageHeight(792);
  // The 783 is measured from the bottom edge and is repaired to 9, which the pixel values below
  // rely on.
  job.setPageInfo(Page(18, 783, 594, 12, 612, 792));
}

TEST(JobSettings, PixelValuesFollowResolutionAndBorderless) {
  JobSettings job;
  SetLetterPage(job);
  job.setIsBorderless(0);
  job.resolveLeftMargin();
  job.resolvePhysicalWidth();
  job.resolveTopMargin();
  // A point is 1/72 inch, so at 600 dpi 18 pt gives 18 * 600 / 72 = 150, 612 pt gives 5100 and 9
  // pt gives 75.
  EXPECT_EQ(150, job.getLeftPageMargin());
  EXPECT_EQ(5100, job.getPhysicalWidth());
  EXPECT_EQ(75, job.getTopPageMargin());

  // Borderless drops both margins and takes the printable width, 4800, as the physical one. The
  // resolve calls are repeated so that the values follow the switch.
  job.setIsBorderless(1);
  job.resolveLeftMargin();
  job.resolvePhysicalWidth();
  job.resolveTopMargin();
  EXPECT_EQ(0, job.getLeftPageMargin());
  EXPECT_EQ(4800, job.getPhysicalWidth());
  EXPECT_EQ(0, job.getTopPageMargin());
}

TEST(JobSettings, LongEdgeDuplexTakesTheBottomMarginOnEvenPages) {
  // Top 9 pt gives 75 pixels, bottom 12 pt 100.
  const struct {
    // Only mode 3, two-sided, type 2 and an even page above 0 together give the bottom margin;
    // page 0 is even and still takes the top one.
    int duplexMode, isDuplex, duplexType, page;
    long long top;
  } cases[] = {
      {3, 1, 2, 0, 75}, {3, 1, 2, 1, 75}, {3, 1, 2, 2, 100}, {3, 1, 2, 3, 75}, {3, 1, 2, 4, 100},
      {3, 1, 3, 2, 75},  // short edge
      {2, 1, 2, 2, 75},  // other duplex mode
      {3, 0, 2, 2, 75},  // one-sided
  };
  for (const auto& c : cases) {
    JobSettings job;
    SetLetterPage(job);
    job.setDuplexMode(c.duplexMode);
    job.setIsDuplex(c.isDuplex);
    job.setDuplexType(c.duplexType);
    job.setPageNumber(c.page);
    job.resolveTopMargin();
    EXPECT_EQ(c.top, job.getTopPageMargin()) << c.duplexMode << c.isDuplex << c.duplexType << " page " << c.page;
  }
}

TEST(JobSettings, PaperNameIsACopyOfAtMost63Characters) {
  JobSettings job;
  EXPECT_EQ(nullptr, job.getPaperName());
  std::string name(100, 'x');
  // Index 62 is the 63rd character, the last one kept, so the y marks exactly where the cut falls.
  name[62] = 'y';
  job.setPaperName(name.c_str());
  name[0] = 'z';  // the record keeps its own copy
  EXPECT_EQ(std::string(62, 'x') + "y", job.getPaperName());
  job.setPaperName("Letter");
  EXPECT_STREQ("Letter", job.getPaperName());
  // Null clears the name instead of leaving the previous one.
  job.setPaperName(nullptr);
  EXPECT_EQ(nullptr, job.getPaperName());
}

TEST(JobSettings, FamilyIdTakesTheBaseFromItsPrefix) {
  // The prefix picks the base: 0x10 is 16, 010 is octal 8. Text without digits gives 0, and
  // 4294967296 is 2^32, so the id must not pass through 32 bits.
  const struct {
    const char* text;
    unsigned long long id;
  } cases[] = {{"0x10", 16}, {"12", 12}, {"010", 8}, {"abc", 0}, {"", 0}, {"4294967296", 4294967296ull}};
  for (const auto& c : cases) {
    JobSettings job;
    job.setPrinterFamilyID(c.text);
    EXPECT_EQ(c.id, job.getPrinterFamilyID()) << c.text;
  }
}

TEST(JobSettings, ConstructionAndDefaults) {
  JobSettings job;
  EXPECT_STREQ("PrintQuality", job.getKeyword(JobSettings::KW_PRINT_QUALITY));
  EXPECT_STREQ("UsePrinterSettings", job.getKeyword(JobSettings::KW_DRY_PRINTER_SETTINGS));
  EXPECT_STREQ("Custom", job.getKeyword(JobSettings::KW_PAGE_SIZE_CUSTOM));
  EXPECT_STREQ("two-sided-short-edge", job.getKeyword(JobSettings::KW_CUPS_SHORT_EDGE));
  EXPECT_STREQ("PRINTER", job.getKeyword(JobSettings::KW_PRINTER));
  // KW_COUNT lies one past the last keyword, and asking for it yields null rather than a read
  // beyond the table.
  EXPECT_EQ(nullptr, job.getKeyword(JobSettings::KW_COUNT));
  EXPECT_FALSE(job.hasPage());
  EXPECT_EQ(nullptr, job.getPage());
  EXPECT_EQ("", job.getDestinationPath());
  EXPECT_EQ(0, job.getPrinterJobID());
  EXPECT_EQ(0, job.getTotalPagesPrinted());
  job.incrementTotalPagesPrinted();
  EXPECT_EQ(1, job.getTotalPagesPrinted());

  // Modes 1 and 4 become the job type as they are, while 2 falls back to 0. The other defaults are
  // the same for all four.
  const struct {
    int mode, jobType;
  } modes[] = {{0, 0}, {1, 1}, {2, 0}, {4, 4}};
  for (const auto& m : modes) {
    JobSettings d;
    d.setDefaultJobSettings(m.mode);
    EXPECT_EQ(m.jobType, d.getJobType()) << m.mode;
    EXPECT_EQ(5, d.getPrintQuality());
    EXPECT_EQ(240, d.getMediaType());
    EXPECT_EQ(1, d.getPrinterJobID());
  }
}

TEST(FileWrapper, WrapsTheFileCalls) {
  cvntest::TempDir dir("cvn-filewrapper");
  const std::string path = dir.File("data");
  FileWrapper files;
  // O_EXCL makes the open fail if the file already exists, so the test starts from an empty one.
  const int fd = files.fileOpen(path.c_str(), O_RDWR | O_CREAT | O_EXCL);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(5, write(fd, "hello", 5));
  EXPECT_EQ(1, files.fileOffsetSeek(fd, 1, SEEK_SET));
  unsigned char buf[8] = {};
  // One byte of the five was skipped, so a request for eight returns the four that are left.
  EXPECT_EQ(4, files.fileRead(fd, buf, sizeof(buf)));
  EXPECT_EQ(std::string("ello"), std::string(reinterpret_cast<char*>(buf), 4));
  // A negative count must be refused; turned into a size_t it would ask for a huge read.
  EXPECT_EQ(-1, files.fileRead(fd, buf, -1));
  EXPECT_EQ(-1, files.fileRead(fd, nullptr, 4));
  EXPECT_EQ(0, files.fileClose(fd));
  EXPECT_EQ(0, files.fileUnlink(path.c_str()));
  EXPECT_EQ(-1, files.fileUnlink(path.c_str()));
  EXPECT_EQ(-1, files.fileOpen(nullptr, O_RDONLY));
}

TEST(Utility, EnvironmentValueOrEmpty) {
  Utility utility;
  setenv("CVN_TEST_UTILITY", "value", 1);
  EXPECT_EQ("value", utility.getEnvironment("CVN_TEST_UTILITY"));
  unsetenv("CVN_TEST_UTILITY");
  // An unset variable gives an empty string, so callers cannot tell it from one set to nothing.
  EXPECT_EQ("", utility.getEnvironment("CVN_TEST_UTILITY"));
}

TEST(InstallPaths, BuiltFromTheRootPrefixAndTableName) {
  const InstallPaths p = installPaths("/opt/x", "abc", "tbl");
  EXPECT_EQ("/opt/x/lib/libabchpec.so", p.destinationPath);
  // The prefix path stops before any suffix, because callers append names to it, as the next test
  // does with "coco.lut".
  EXPECT_EQ("/opt/x/lib/libabc", p.prefixPath);
  EXPECT_EQ("/opt/x/etc/coco.lut", p.cocoBinPath);
  EXPECT_EQ("/opt/x/etc/tbl.lut", p.colorTablePath);
}

// The engine's own default (its prefix + "coco.lut") and the path a job
// hands it name one file in the staged tree, so a job's path never switches
// the correction off or reads other data.
TEST(InstallPaths, TheJobsCorrectionDataIsTheEnginesDefault) {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  // Fatal, because installPaths below would otherwise be handed a null root.
  ASSERT_NE(nullptr, stage);
  const InstallPaths p = installPaths(stage, "cvnpa08", "cvnpa08");
  struct stat engine {}, entry {}, target {};
  if (stat((p.prefixPath + "coco.lut").c_str(), &engine) != 0) GTEST_SKIP() << "no pa08 engine in this tree";
  // lstat looks at the entry itself, so the link is visible; the stat further down follows it to
  // the file.
  ASSERT_EQ(0, lstat(p.cocoBinPath.c_str(), &entry)) << p.cocoBinPath;
  EXPECT_TRUE(S_ISLNK(entry.st_mode));
  ASSERT_EQ(0, stat(p.cocoBinPath.c_str(), &target));
  // An inode number is unique only within one device, so both numbers are needed to prove it is
  // the same file.
  EXPECT_EQ(engine.st_ino, target.st_ino);
  EXPECT_EQ(engine.st_dev, target.st_dev);
  EXPECT_GT(cvntest::ReadFile(p.cocoBinPath).size(), 0u);
}

}  // namespace
