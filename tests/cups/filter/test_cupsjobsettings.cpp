// The filter's job record over rasters the tests write: the carriers of the
// driver options in the page header, the option rules, the page iterator
// with its mirrored and turned lines, and the pages it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>

#include "filter/cupsapiwrapper.h"
#include "filter/cupsjobsettings.h"
#include "rasterfixture.h"

using rastertest::Page;
using rastertest::rgbHeader;

namespace {

// Keeps a raster on disk and an open descriptor on it for one test. The job settings read through
// that descriptor without the tests handing it over, so a JobFile has to outlive the job made from
// it. dir_ is declared before path_ because the path is built from it, and it is also destroyed
// after it.
class JobFile {
 public:
  explicit JobFile(const std::vector<Page>& pages) : path_(dir_.File("job.ras")) {
    ok_ = rastertest::writeRaster(path_, pages);
    // A fresh read-only descriptor starts at offset 0, whatever position the writing left behind.
    fd_ = open(path_.c_str(), O_RDONLY);
  }
  ~JobFile() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }
  bool ok() const { return ok_ && fd_ >= 0; }

 private:
  cvntest::TempDir dir_{"cupsjob"};
  std::string path_;
  bool ok_ = false;
  int fd_ = -1;
};

// The fixed user, title and job number are the values the job information test expects back.
std::unique_ptr<CUPSJobSettings> settings(const JobFile& file, const char* options) {
  return std::make_unique<CUPSJobSettings>(file.fd(), options, "ann", "report.pdf", "42");
}

// All lines of the next page.
std::vector<std::vector<unsigned char>> readPage(CUPSJobSettings& job) {
  // Call it only after hasPage() returned true and where getPage() is expected to give a page.
  // Reading also stops when getLine() returns 0 or less, so a page that breaks off comes back with
  // fewer lines and the callers check the count.
  std::vector<std::vector<unsigned char>> lines;
  PageData* page = job.getPage();
  while (page->hasLine()) {
    std::vector<unsigned char> l(static_cast<size_t>(job.getBytesPerLine()));
    if (page->getLine(l.data()) <= 0) break;
    lines.push_back(l);
  }
  return lines;
}

}  // namespace

TEST(CUPSJobSettings, CarriersAndOptionsFillTheJobFields) {
  struct Case {
    const char* name;
    std::function<void(cups_page_header2_t&)> header;
    const char* options;
    // Packs several getters into one decimal number so that a single comparison covers them: 31 is
    // duplex type 3 with duplex on, 40 is type 4 with it off, and 210 is paper size 2, borderless,
    // no banner.
    std::function<int(CUPSJobSettings&)> field;
    int expected;
  };
  auto none = [](cups_page_header2_t&) {};
  // Which source wins differs by field. MediaPosition 3 beats InputSlot=1 and OutputType 3 beats
  // PrintQuality=Draft, but for mirroring the option beats the header: MirrorPrint alone gives 2,
  // with mirror=true it gives 1. A value of -1 is what remains when neither source decides.
  // Sharpening distinguishes a missing option, which gives 0, from an unaccepted value such as 5
  // or 0, which gives 2. The resolutions pack as 600 * 10000 + 300 = 6000300.
  const Case cases[] = {
      {"compression 0: paper size 1", [](auto& h) { h.cupsCompression = 0; }, "",
       [](auto& j) { return j.getPaperSize() * 10 + j.getIsBorderless(); }, 10},
      {"compression 104: size 4, borderless", [](auto& h) { h.cupsCompression = 104; }, "",
       [](auto& j) { return j.getPaperSize() * 10 + j.getIsBorderless(); }, 41},
      {"compression 2: banner", [](auto& h) { h.cupsCompression = 2; }, "",
       [](auto& j) { return j.getPaperSize() * 10 + j.getIsBanner(); }, 21},
      {"compression 202: borderless, no banner", [](auto& h) { h.cupsCompression = 202; }, "",
       [](auto& j) { return j.getPaperSize() * 100 + j.getIsBorderless() * 10 + j.getIsBanner(); }, 210},
      {"InputSlot 7 gives tray 2", none, "InputSlot=7", [](auto& j) { return j.getMediaTray(); }, 2},
      {"no InputSlot gives tray 2", none, "", [](auto& j) { return j.getMediaTray(); }, 2},
      {"InputSlot 3", none, "InputSlot=3", [](auto& j) { return j.getMediaTray(); }, 3},
      {"MediaPosition wins", [](auto& h) { h.MediaPosition = 3; }, "InputSlot=1",
       [](auto& j) { return j.getMediaTray(); }, 3},
      {"media type as is", [](auto& h) { h.cupsMediaType = 17; }, "", [](auto& j) { return j.getMediaType(); }, 17},
      {"OutputType 3", [](auto& h) { std::strcpy(h.OutputType, "3"); }, "PrintQuality=Draft",
       [](auto& j) { return j.getPrintQuality(); }, 3},
      {"OutputType 9 without option", [](auto& h) { std::strcpy(h.OutputType, "9"); }, "",
       [](auto& j) { return j.getPrintQuality(); }, 0},
      {"empty OutputType, Best", none, "PrintQuality=Best", [](auto& j) { return j.getPrintQuality(); }, 4},
      {"Automatic quality", none, "PrintQuality=Automatic", [](auto& j) { return j.getPrintQuality(); }, 5},
      {"row count 1 is grayscale", [](auto& h) { h.cupsRowCount = 1; }, "",
       [](auto& j) { return j.getDocumentColor() * 10 + j.getGrayscale(); }, 11},
      {"mirror=true prints unmirrored", [](auto& h) { h.MirrorPrint = CUPS_TRUE; }, "mirror=true",
       [](auto& j) { return j.getMirrorPrint(); }, 1},
      {"MirrorPrint in the header", [](auto& h) { h.MirrorPrint = CUPS_TRUE; }, "", [](auto& j) { return j.getMirrorPrint(); },
       2},
      {"row step 7, PrintMirror False", [](auto& h) { h.cupsRowStep = 7; }, "PrintMirror=False",
       [](auto& j) { return j.getMirrorPrint(); }, 1},
      {"row step 7, PrintMirror true", [](auto& h) { h.cupsRowStep = 7; }, "PrintMirror=true",
       [](auto& j) { return j.getMirrorPrint(); }, 2},
      {"row step 7 alone", [](auto& h) { h.cupsRowStep = 7; }, "", [](auto& j) { return j.getMirrorPrint(); }, -1},
      {"row feed 3", [](auto& h) { h.cupsRowFeed = 3; }, "",
       [](auto& j) { return j.getDuplexType() * 10 + j.getIsDuplex(); }, 31},
      {"row feed 4", [](auto& h) { h.cupsRowFeed = 4; }, "",
       [](auto& j) { return j.getDuplexType() * 10 + j.getIsDuplex(); }, 40},
      {"header Duplex with Tumble", [](auto& h) { h.Duplex = CUPS_TRUE, h.Tumble = CUPS_TRUE; }, "",
       [](auto& j) { return j.getDuplexType() * 10 + j.getIsDuplex(); }, 31},
      {"Duplex None, one-sided", none, "Duplex=None sides=one-sided",
       [](auto& j) { return j.getDuplexType() * 10 + j.getIsDuplex(); }, 10},
      {"DuplexNoTumble", none, "Duplex=DuplexNoTumble",
       [](auto& j) { return j.getDuplexType() * 10 + j.getIsDuplex(); }, 21},
      {"printer's duplex setting", none, "Duplex=UsePrinterSettings",
       [](auto& j) { return j.getDuplexType() * 10 + j.getIsDuplex(); }, 40},
      {"sides short edge", none, "sides=two-sided-short-edge",
       [](auto& j) { return j.getDuplexType() * 10 + j.getIsDuplex(); }, 31},
      {"no duplex option", none, "", [](auto& j) { return j.getDuplexType() * 10 + j.getIsDuplex(); }, -1},
      {"dry time Extended", none, "DupDryTime=Extended", [](auto& j) { return j.getDuplexDryTimeDelay(); }, 4},
      {"dry time unknown", none, "DupDryTime=Long", [](auto& j) { return j.getDuplexDryTimeDelay(); }, 0},
      {"Sharpening 12", none, "Sharpening=12", [](auto& j) { return j.getImageSharpeningLevel(); }, 12},
      {"Sharpening 5", none, "Sharpening=5", [](auto& j) { return j.getImageSharpeningLevel(); }, 2},
      {"Sharpening 0", none, "Sharpening=0", [](auto& j) { return j.getImageSharpeningLevel(); }, 2},
      {"no Sharpening", none, "", [](auto& j) { return j.getImageSharpeningLevel(); }, 0},
      {"resolution as is", [](auto& h) { h.HWResolution[0] = 600, h.HWResolution[1] = 300; }, "",
       [](auto& j) { return j.getHorizontalResolution() * 10000 + j.getVerticalResolution(); }, 6000300},
      {"left margin truncated", [](auto& h) { h.cupsImagingBBox[0] = 18.9f; }, "",
       [](auto& j) { return static_cast<int>(j.getLeftPageMargin()); }, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh header, so one case's change cannot reach the next.
    auto h = rgbHeader(4, 2);
    c.header(h);
    JobFile file({Page{h, 2}});
    ASSERT_TRUE(file.ok());
    auto job = settings(file, c.options);
    EXPECT_EQ(c.field(*job), c.expected);
  }
}

TEST(CUPSJobSettings, PaperNameAndJobInformation) {
  const struct {
    // A media name with underscores is reduced to its size part, na_letter_8.5x11in to letter and
    // iso_a5 to a5; one without stays whole. PageSize wins over media when both are given.
    const char* options;
    const char* name;
  } cases[] = {
      {"media=na_letter_8.5x11in", "letter"},
      {"media=A4", "A4"},
      {"media=A4 PageSize=Legal", "Legal"},
      {"media=iso_a5", "a5"},
      {"", ""},
  };
  // The constructor takes no queue name; it comes from the environment, so this has to be set
  // before the jobs are built.
  setenv("PRINTER", "sim", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    JobFile file(rastertest::pages(1, 2, 2));
    auto job = settings(file, c.options);
    EXPECT_STREQ(job->getPaperName(), c.name);
    EXPECT_EQ(job->getQueueName(), "sim");
    EXPECT_STREQ(job->getUserName(), "ann");
    EXPECT_STREQ(job->getDocumentName(), "report.pdf");
    EXPECT_STREQ(job->getJobId(), "42");
  }
  unsetenv("PRINTER");
  std::string longName(100, 'x');
  JobFile file(rastertest::pages(1, 2, 2));
  auto job = settings(file, ("PageSize=" + longName).c_str());
  // An overlong name is shortened to its first 63 characters and not refused.
  EXPECT_EQ(std::string(job->getPaperName()), longName.substr(0, 63));
}

TEST(CUPSPageData, FlipLineMirrorsWholePixelsOnly) {
  // Three pixels of three bytes: the pixels change places, the bytes inside each keep their order,
  // and the middle pixel stays.
  unsigned char nine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  CUPSPageData::flipLine(nine, 9);
  EXPECT_EQ(std::vector<unsigned char>(nine, nine + 9), (std::vector<unsigned char>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
  // Ten bytes are no whole number of pixels, so the line has to stay untouched rather than be
  // mirrored in part.
  unsigned char ten[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  CUPSPageData::flipLine(ten, 10);
  EXPECT_EQ(std::vector<unsigned char>(ten, ten + 10), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // Four pixels, an even number, so there is no middle one and both inner pixels have to swap.
  unsigned char twelve[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  CUPSPageData::flipLine(twelve, 12);
  EXPECT_EQ(std::vector<unsigned char>(twelve, twelve + 12),
            (std::vector<unsigned char>{10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3}));
}

TEST(CUPSPageData, LongEdgeDuplexTurnsOnlyEvenPages) {
  // An odd width has a middle column and an even height has no middle row, so both kinds of swap
  // are exercised.
  const unsigned width = 5, height = 4;
  JobFile file(rastertest::pages(3, width, height));
  auto job = settings(file, "sides=two-sided-long-edge");
  job->setDuplexMode(3);  // the printer duplexes by itself
  ASSERT_TRUE(job->isDuplexLongEdge());
  // Counts from 1 because the fixture stores the one-based page number in the first byte of each
  // pixel.
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    ASSERT_TRUE(job->hasPage());
    auto lines = readPage(*job);
    ASSERT_EQ(lines.size(), height);
    for (unsigned row = 0; row < height; ++row) {
      for (unsigned col = 0; col < width; ++col) {
        const bool turned = page == 2;
        // A half turn reverses rows and columns together: position (0, 0) of page 2 must show
        // source row 3, column 4.
        const int srcRow = turned ? static_cast<int>(height - 1 - row) : static_cast<int>(row);
        const int srcCol = turned ? static_cast<int>(width - 1 - col) : static_cast<int>(col);
        std::vector<unsigned char> got(lines[row].begin() + col * 3, lines[row].begin() + col * 3 + 3);
        ASSERT_EQ(got, rastertest::pixel(page, srcRow, srcCol)) << "row " << row << " col " << col;
      }
    }
  }
  EXPECT_FALSE(job->hasPage());
  // Running out of pages at the end of a whole raster is the normal end of a job and must stay
  // distinct from a failure.
  EXPECT_FALSE(job->failed());
}

TEST(CUPSPageData, TurnedPageFileLivesUntilTheNextPage) {
  JobFile file(rastertest::pages(3, 3, 2));
  auto job = settings(file, "sides=two-sided-long-edge");
  job->setDuplexMode(3);
  ASSERT_TRUE(job->hasPage());
  // The pointer is used again after later getPage() calls, so the test relies on the job handing
  // out the same page object for each page.
  auto* page = static_cast<CUPSPageData*>(job->getPage());
  EXPECT_FALSE(page->readingTurnedPage());
  ASSERT_TRUE(job->hasPage());
  job->getPage();
  ASSERT_TRUE(page->readingTurnedPage());
  // Copied now, because the name is needed for the check made after the page object has moved on.
  const std::string turned = page->tempFileName();
  struct stat st;
  EXPECT_EQ(stat(turned.c_str(), &st), 0);
  ASSERT_TRUE(job->hasPage());
  job->getPage();
  EXPECT_FALSE(page->readingTurnedPage());
  // Page 3 is a front side and needs no turning, so asking for it must already have removed page
  // 2's file.
  EXPECT_NE(stat(turned.c_str(), &st), 0) << turned << " outlived its page";
}

TEST(CUPSPageData, EachPageIsReadWithItsOwnHeight) {
  // Page 2 taller than page 1, page 3 shorter: every line of each page
  // arrives, and page 3 still starts at its own first line.
  JobFile file({Page{rgbHeader(3, 2), 2}, Page{rgbHeader(3, 5), 5}, Page{rgbHeader(3, 1), 1}});
  auto job = settings(file, "");
  const unsigned heights[] = {2, 5, 1};
  for (int page = 1; page <= 3; ++page) {
    ASSERT_TRUE(job->hasPage());
    auto lines = readPage(*job);
    ASSERT_EQ(lines.size(), heights[page - 1]) << page;
    // The last line is the telling one: if page 2 were read with page 1's height of 2, it would
    // end at row 1 instead of row 4.
    EXPECT_EQ(lines.back(), rastertest::line(page, static_cast<int>(heights[page - 1]) - 1, 3)) << page;
    // The job's height follows the current page too, so it has to be asked again after each
    // getPage().
    EXPECT_EQ(job->getPrintableHeight(), static_cast<int>(heights[page - 1]));
  }
  EXPECT_FALSE(job->hasPage());
}

TEST(CUPSPageData, PartlyReadPageDoesNotShiftTheNext) {
  JobFile file(rastertest::pages(2, 3, 4));
  auto job = settings(file, "");
  ASSERT_TRUE(job->hasPage());
  PageData* page = job->getPage();
  std::vector<unsigned char> l(9);
  ASSERT_EQ(page->getLine(l.data()), 9);
  // Three of page 1's four lines are still unread. They have to be skipped here, or they would be
  // taken for the start of page 2.
  ASSERT_TRUE(job->hasPage());
  auto lines = readPage(*job);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], rastertest::line(2, 0, 3));
}

TEST(CUPSPageData, ShortTurnedPageIsWhiteWhereTheRasterEnded) {
  // Page 2 claims 4 lines and the raster ends after 2: the turned page has
  // the two lines at its bottom, turned, and white rows above them.
  JobFile file({Page{rgbHeader(2, 4), 4}, Page{rgbHeader(2, 4), 2}});
  // DuplexNoTumble counts as long-edge duplex, which is what makes page 2 a page to turn.
  auto job = settings(file, "Duplex=DuplexNoTumble");
  job->setDuplexMode(3);
  ASSERT_TRUE(job->hasPage());
  readPage(*job);
  ASSERT_TRUE(job->hasPage());
  auto lines = readPage(*job);
  ASSERT_EQ(lines.size(), 4u);
  // Two RGB pixels of three bytes, all at full value.
  const std::vector<unsigned char> white(6, 0xFF);
  EXPECT_EQ(lines[0], white);
  EXPECT_EQ(lines[1], white);
  // Output row 0 comes from source row 3 and row 1 from row 2, both missing. Rows 2 and 3 come
  // from source rows 1 and 0, each mirrored as well.
  auto turnedRow = [](int row) {
    auto l = rastertest::line(2, row, 2);
    CUPSPageData::flipLine(l.data(), 6);
    return l;
  };
  EXPECT_EQ(lines[2], turnedRow(1));
  EXPECT_EQ(lines[3], turnedRow(0));
}

// The back side of a long-edge job cannot be turned (no temporary file, or
// one that cannot be grown): the job stops with an error line instead of
// printing it upside down.
TEST(CUPSPageData, BackSideThatCannotBeTurnedFailsTheJob) {
  cvntest::TempDir dir("cupsturn");
  // Replaces the source of temporary files to force both failures: an empty path yields no
  // descriptor, any other path one that cannot be written.
  class TempFile : public CUPSApiWrapper {
   public:
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    int CupsTempFd(char* name, int length) override {
      if (path_.empty()) return -1;
      std::snprintf(name, static_cast<size_t>(length), "%s", path_.c_str());
      // Creates the file first, since the read-only open below does not create one.
      close(open(path_.c_str(), O_CREAT | O_WRONLY, 0600));
      return open(path_.c_str(), O_RDONLY);  // posix_fallocate refuses it
    }

   private:
    std::string path_;
  };
  for (const std::string& temp : {std::string(), dir.File("readonly")}) {
    SCOPED_TRACE(temp.empty() ? "no temporary file" : "temporary file not grown");
    JobFile file(rastertest::pages(3, 3, 2));
    CUPSJobSettings job(file.fd(), "sides=two-sided-long-edge", "ann", "report.pdf", "42", new TempFile(temp));
    job.setDuplexMode(3);
    ASSERT_TRUE(job.hasPage());
    // Page 1 is a front side, needs no temporary file and must still come through.
    readPage(job);
    ASSERT_TRUE(job.hasPage());
    testing::internal::CaptureStderr();
    // hasPage() has already said yes, so this failure shows only in the null page; a caller has to
    // check the pointer before using it.
    EXPECT_EQ(job.getPage(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: Page 2 could not be turned for two-sided printing; the job is stopped.\n");
    EXPECT_TRUE(job.failed());
    // The raster still holds page 3, but a failed job offers no further pages.
    EXPECT_FALSE(job.hasPage());
  }
}

TEST(CUPSPageData, MirroredJobMirrorsEveryLine) {
  auto h = rgbHeader(3, 2);
  h.MirrorPrint = CUPS_TRUE;
  JobFile file({Page{h, 2}});
  auto job = settings(file, "");
  ASSERT_EQ(job->getMirrorPrint(), 2);
  ASSERT_TRUE(job->hasPage());
  auto lines = readPage(*job);
  auto expected = rastertest::line(1, 0, 3);
  // The expected line is made with flipLine() itself, which has its own test on fixed bytes above.
  CUPSPageData::flipLine(expected.data(), 9);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], expected);
}

TEST(CUPSJobSettings, RefusesPagesItCannotPrint) {
  struct Case {
    const char* name;
    // Counted from 1, so page - 1 is both the index of the bad page and the number of good pages
    // before it.
    int page;  // the page that is bad
    std::function<void(cups_page_header2_t&)> spoil;
  };
  const Case cases[] = {
      {"16 bits per colour", 1, [](auto& h) { h.cupsBitsPerColor = 16, h.cupsBitsPerPixel = 48, h.cupsBytesPerLine = h.cupsWidth * 6; }},
      {"banded colour order", 1, [](auto& h) { h.cupsColorOrder = CUPS_ORDER_BANDED, h.cupsBitsPerPixel = 8; }},
      {"no resolution", 2, [](auto& h) { h.HWResolution[1] = 0; }},
      {"resolution beyond any printer", 1, [](auto& h) { h.HWResolution[0] = 100000; }},
      {"larger than the largest paper", 2, [](auto& h) { h.cupsHeight = 5000; }},
      {"wider than the first page", 2, [](auto& h) { h.cupsWidth = 5, h.cupsBytesPerLine = 15; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Page> pages = rastertest::pages(2, 4, 3);
    c.spoil(pages[c.page - 1].header);
    // One line is enough because the refusal has to come from the header, before any line is read.
    // It also spares writing out the case with 5000 rows.
    pages[c.page - 1].linesWritten = 1;
    JobFile file(pages);
    ASSERT_TRUE(file.ok());
    auto job = settings(file, "");
    // This limit is what makes 5000 rows too many: 1008 points / 72 * 300 dpi allow 4200.
    job->setPageLimit(612, 1008);  // Legal at 300 dpi: 2550 x 4200 pixels
    testing::internal::CaptureStderr();
    int served = 0;
    while (job->hasPage()) {
      readPage(*job);
      ++served;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // Good pages ahead of the bad one are still served: none when page 1 is bad, one when page 2
    // is.
    EXPECT_EQ(served, c.page - 1);
    EXPECT_TRUE(job->failed());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // CUPS reads that prefix on a filter's standard error as the message's level.
    EXPECT_EQ(err.rfind("ERROR: ", 0), 0u) << err;
  }
}

TEST(CUPSJobSettings, UnreadableRasterFailsTheJob) {
  cvntest::TempDir dir("cupsjob");
  const std::string path = dir.File("junk.ras");
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("this is no raster at all", f);
  std::fclose(f);
  int fd = open(path.c_str(), O_RDONLY);
  CUPSJobSettings job(fd, "Sharpening=12", "u", "t", "1");
  EXPECT_EQ(job.getImageSharpeningLevel(), 12);  // the options still count
  // Capturing starts after the constructor, so the message has to come from hasPage(), not from
  // building the job.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(job.hasPage());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: The job's raster could not be read.\n");
  EXPECT_TRUE(job.failed());
  close(fd);
  // An invalid descriptor must not break construction either; it ends in the same failed state
  // once a page is asked for.
  CUPSJobSettings none(-1, "", "u", "t", "1");
  EXPECT_FALSE(none.hasPage());
  EXPECT_TRUE(none.failed());
}
