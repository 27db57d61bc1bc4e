// Printing through a real cupsd: a private cupsd whose filter folder holds
// the system's filters and printfilter, a queue on each of our PPDs whose
// device is the simulated printer (the cvnsim backend). Documents given to
// lp are converted by CUPS (texttopdf, pdftopdf, gstoraster), printed by the
// job engine and the queue's host print engine (pc08, pa08, or the family-6
// one-library engine), and the printer's payload is read back by the
// printer-language decoder.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "cvntest/process.h"
#include "cvntest/tempdir.h"
#include "privatecupsd.h"
#include "rasterfixture.h"

namespace {

std::string stage() {
  const char* s = std::getenv("CVN_STAGE_DIR");
  return s ? s : "";
}

// A PDF of `pages` pages of `width` x `height` points, each with the same
// `content` stream (default: one line of text naming the page), offsets
// computed.
std::string pdfOf(int pages, int width = 288, int height = 432, const std::string& content = "") {
  std::vector<std::string> objects;
  std::string kids;
  for (int p = 0; p < pages; ++p) kids += std::to_string(4 + 2 * p) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int p = 0; p < pages; ++p) {
    const std::string text =
        content.empty() ? "BT /F1 24 Tf 36 300 Td (Page " + std::to_string(p + 1) + ") Tj ET" : content;
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
                      std::to_string(height) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                      std::to_string(5 + 2 * p) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (size_t o : offsets) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", o);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// A page of black text under a coloured heading and rule, in PostScript.
const char kColourAndBlack[] =
    "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 288 432\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
    "/Helvetica-Bold findfont 18 scalefont setfont\n"
    "0.8 0.1 0.1 setrgbcolor 36 380 moveto (Colour and black) show\n"
    "0.1 0.3 0.8 setrgbcolor 36 368 216 4 rectfill\n"
    "/Helvetica findfont 11 scalefont setfont 0 0 0 setrgbcolor\n"
    "36 344 moveto (Black text in the black printhead,) show\n"
    "36 330 moveto (the heading in the colour one.) show\n"
    "showpage\n%%EOF\n";

// The dots the decoder's listing gives each printhead: black, colour.
std::pair<unsigned long long, unsigned long long> dotsByPrinthead(const std::string& listing) {
  unsigned long long black = 0, colour = 0, photo = 0;
  const size_t at = listing.find("dots by printhead: ");
  if (at != std::string::npos)
    std::sscanf(listing.c_str() + at, "dots by printhead: black %llu, colour %llu, photo %llu", &black, &colour,
                &photo);
  return {black, colour};
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return out.good();
}

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// One cupsd with the queues "sim" (pc08), "simpa08" and "simpd08" for the
// whole suite: starting cupsd costs a second, a job several.
class CupsdPrinting : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string system = privatecupsd::PrivateCupsd::systemServerBin();
    if (privatecupsd::PrivateCupsd::cupsdPath().empty() || system.empty() ||
        access((system + "/filter/gstoraster").c_str(), X_OK) != 0 ||
        access((system + "/filter/texttopdf").c_str(), X_OK) != 0) {
      sSkip = "cupsd, cups-filters or ghostscript is not installed (scripts/setup.sh installs them)";
      return;
    }
    sPayload.reset(new cvntest::TempDir("cvnsimprinter"));
    // A printer with a duplex unit in a folder of its own.
    sDuplexPrinter.reset(new cvntest::TempDir("cvnduplexprinter"));
    const std::string duplexUnit = cvntest::ReadFile(CVN_PRINTER_SCENARIOS "/duplex.sim");
    ASSERT_FALSE(duplexUnit.empty());
    ASSERT_TRUE(writeFile(sDuplexPrinter->File("printer.sim"), duplexUnit));
    // As root cupsd runs backends as "lp", which must write the payload.
    if (geteuid() == 0) {
      const passwd* lp = getpwnam("lp");
      ASSERT_NE(lp, nullptr);
      for (const auto* folder : {sPayload.get(), sDuplexPrinter.get()})
        ASSERT_EQ(chown(folder->path().c_str(), lp->pw_uid, lp->pw_gid), 0);
    }
    privatecupsd::Options o;
    o.backends = {{CVN_SIMBACKEND, "cvnsim"}};
    // The filter finds its install root (libraries, colour tables) from
    // where its program lies: the staging tree, which the PPD's Path names.
    o.filters = {{stage() + "/bin/printfilter", "printfilter"}};
    o.systemFilters = true;
    sCupsd.reset(new privatecupsd::PrivateCupsd);
    std::string error;
    ASSERT_TRUE(sCupsd->start(o, error)) << error;
    const struct {
      const char* queue;
      const char* ppd;
      const cvntest::TempDir* printer;
    } queues[] = {
        {"sim", "cvnpc08.ppd", sPayload.get()},
        {"simpa08", "cvnpa08.ppd", sPayload.get()},
        {"simpd08", "cvnpd08.ppd", sPayload.get()},
        {"duplexpc08", "cvnpc08.ppd", sDuplexPrinter.get()},
        {"duplexpa08", "cvnpa08.ppd", sDuplexPrinter.get()},
        {"duplexpd08", "cvnpd08.ppd", sDuplexPrinter.get()},
    };
    for (const auto& q : queues) {
      const cvntest::RunResult r = sCupsd->runClient(
          "lpadmin", {"-p", q.queue, "-E", "-v", "cvnsim:" + q.printer->path(), "-P",
                      stage() + "/share/cups/model/cvn/" + q.ppd});
      ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
  }
  static void TearDownTestSuite() {
    sCupsd.reset();
    sPayload.reset();
    sDuplexPrinter.reset();
  }
  void SetUp() override {
    if (!sSkip.empty()) GTEST_SKIP() << sSkip;
  }

  // Submits `file` to `queue`; the job id, 0 when lp refused it.
  int submit(const std::string& file, const std::string& queue = "sim", std::vector<std::string> options = {},
             const std::string& pageSize = "4x6") {
    std::vector<std::string> args = {"-d", queue, "-o", "PageSize=" + pageSize};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(file);
    const cvntest::RunResult r = sCupsd->runClient("lp", args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const size_t at = r.out.find(queue + "-");
    return at == std::string::npos ? 0 : std::atoi(r.out.c_str() + at + queue.size() + 1);
  }

  // Waits until the job has ended or stopped; that state (IPP_JSTATE_*).
  ipp_jstate_t finalState(int job) {
    http_t* http = httpConnect2(sCupsd->socketPath().c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 30000,
                                nullptr);
    if (!http) return IPP_JSTATE_PENDING;
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (state < IPP_JSTATE_STOPPED && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      cups_job_t* jobs = nullptr;
      const int n = cupsGetJobs2(http, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
      for (int i = 0; i < n; ++i)
        if (jobs[i].id == job) state = jobs[i].state;
      cupsFreeJobs(n, jobs);
    }
    httpClose(http);
    return state;
  }

  std::string payloadOf(int job, const cvntest::TempDir* printer = nullptr) {
    return (printer ? printer : sPayload.get())->File("payload-" + std::to_string(job) + ".bin");
  }

  // The decoder's reading of a job's payload (a printer's other than the
  // suite's first one; with its images written into `images`): its
  // listing, or empty when the stream is not consistent.
  std::string decode(int job, const cvntest::TempDir* printer = nullptr, const std::string& images = "") {
    std::vector<std::string> args = {"prndecode", payloadOf(job, printer)};
    if (!images.empty()) args.insert(args.end(), {"--out", images});
    const cvntest::RunResult r =
        cvntest::runProgram(stage() + "/bin/prndecode", args, cvntest::sanitizerEnvironment());
    EXPECT_EQ(r.status, 0) << r.err;
    return r.status == 0 ? r.out : "";
  }

  // What the filter of a job wrote on standard error, as cupsd logged it.
  std::string jobLog(int job) {
    std::istringstream in(sCupsd->errorLog());
    const std::string tag = "[Job " + std::to_string(job) + "] ";
    std::string lines;
    for (std::string line; std::getline(in, line);)
      if (line.find(tag) != std::string::npos) lines += line + "\n";
    return lines;
  }

  cvntest::TempDir mDir{"cvncupsjob"};
  static std::string sSkip;
  static std::unique_ptr<cvntest::TempDir> sPayload;
  static std::unique_ptr<cvntest::TempDir> sDuplexPrinter;
  static std::unique_ptr<privatecupsd::PrivateCupsd> sCupsd;
};

std::string CupsdPrinting::sSkip;
std::unique_ptr<cvntest::TempDir> CupsdPrinting::sPayload;
std::unique_ptr<cvntest::TempDir> CupsdPrinting::sDuplexPrinter;
std::unique_ptr<privatecupsd::PrivateCupsd> CupsdPrinting::sCupsd;

}  // namespace

// A text file, a two-page PDF and a page of black text under a coloured
// heading on each queue (pc08, pa08, family 6), in the default colour
// choice, in grey and in draft: each job completes, the printer received a
// stream the decoder reads without fault, with one page end per page (pc08
// prints swaths and ejects each sheet; pa08 and family 6 send raster
// pages), black text is fired by the black printhead in colour as in grey
// (in colour the tables lay colour ink under it too), the colour heading by
// the colour one, the colour choice without the black cartridge fires no
// black at all and grey no colour, and the job engine's page and marker
// lines reached cupsd. The printer reports colour-correction data
// for its black cartridge as well as for its colour one.
TEST_F(CupsdPrinting, DocumentsReachTheSimulatedPrinter) {
  const std::string text = mDir.File("letter.txt");
  ASSERT_TRUE(writeFile(text, "Dear printer,\nthis line went through a real cupsd.\n"));
  const std::string pdf = mDir.File("two.pdf");
  ASSERT_TRUE(writeFile(pdf, pdfOf(2)));
  const std::string colour = mDir.File("colour.ps");
  ASSERT_TRUE(writeFile(colour, kColourAndBlack));
  // The printheads that fire: the black one alone, the colour one alone,
  // both, or the black one and perhaps the colour one.
  enum Fires { BLACK, COLOUR, BOTH, BLACK_AND_ANY };
  const std::vector<std::string> grey = {"-o", "ColorModel=Gray"}, draft = {"-o", "PrintQuality=Draft"},
                                 colourOnly = {"-o", "ColorModel=CMY"};
  const struct {
    const char* name;
    const char* queue;
    std::vector<std::string> options;
    std::string file;
    int pages;
    const char* pageEnd;  // listing text once per page
    const char* inked;    // listing text of the printed data
    Fires fires;          // the printheads that fire
  } documents[] = {
      {"text file", "sim", {}, text, 1, "eject paper", "swath header", BLACK_AND_ANY},
      {"two-page PDF", "sim", {}, pdf, 2, "eject paper", "swath header", BLACK_AND_ANY},
      {"colour page", "sim", {}, colour, 1, "eject paper", "swath header", BOTH},
      {"grey colour page", "sim", grey, colour, 1, "eject paper", "swath header", BLACK},
      {"colour page without black", "sim", colourOnly, colour, 1, "eject paper", "swath header", COLOUR},
      {"pa08 text file", "simpa08", {}, text, 1, "raster end of page", "file type 47", BLACK_AND_ANY},
      {"pa08 colour page", "simpa08", {}, colour, 1, "raster end of page", "file type 47", BOTH},
      {"pa08 grey colour page", "simpa08", grey, colour, 1, "raster end of page", "file type 10, 1200 dpi, 1 planes",
       BLACK},
      {"pa08 colour page without black", "simpa08", colourOnly, colour, 1, "raster end of page",
       "file type 11, 1200 dpi, 3 planes", COLOUR},
      {"pd08 text file", "simpd08", {}, text, 1, "raster end of page", "file type 12", BLACK_AND_ANY},
      {"pd08 colour page", "simpd08", {}, colour, 1, "raster end of page", "file type 12", BOTH},
      {"pd08 grey colour page", "simpd08", grey, colour, 1, "raster end of page", "file type 10, 4500 pixels",
       BLACK},
      {"pd08 colour page without black", "simpd08", colourOnly, colour, 1, "raster end of page",
       "file type 11, 4500 pixels", COLOUR},
      // Draft modes take 300 dpi input: the quality choice brings the raster's resolution along.
      {"pc08 draft text file", "sim", draft, text, 1, "eject paper", "swath header", BLACK_AND_ANY},
      {"pa08 draft text file", "simpa08", draft, text, 1, "raster end of page", "raster start of page",
       BLACK_AND_ANY},
      {"pd08 draft text file", "simpd08", draft, text, 1, "raster end of page", "raster start of page",
       BLACK_AND_ANY},
  };
  for (const auto& d : documents) {
    SCOPED_TRACE(d.name);
    const int job = submit(d.file, d.queue, d.options);
    ASSERT_GT(job, 0);
    EXPECT_EQ(finalState(job), IPP_JSTATE_COMPLETED) << jobLog(job);
    const std::string listing = decode(job);
    EXPECT_EQ(countOf(listing, d.pageEnd), d.pages) << listing;
    EXPECT_NE(listing.find(d.inked), std::string::npos) << listing;
    const auto dots = dotsByPrinthead(listing);
    EXPECT_EQ(dots.first > 0, d.fires != COLOUR) << listing;
    if (d.fires != BLACK_AND_ANY) {
      EXPECT_EQ(dots.second > 0, d.fires != BLACK) << listing;
    }
    const std::string log = jobLog(job);
    EXPECT_NE(log.find("PAGE: " + std::to_string(d.pages) + " 1"), std::string::npos) << log;
    EXPECT_NE(log.find("ATTR: marker-levels="), std::string::npos) << log;
    EXPECT_NE(log.find("/filter/printfilter (PID"), std::string::npos) << log;
  }
}

// Where the ink of a raster page image lies: the centre of its dots within
// the box around them, as fractions of the box (0,0 top left); nothing
// when the image has no dots or cannot be read.
bool inkCentre(const std::string& pbmPath, double& x, double& y) {
  const std::string pbm = cvntest::ReadFile(pbmPath);
  // "P4", a comment line, the size.
  unsigned width = 0, height = 0;
  int header = 0;
  const size_t size = pbm.find('\n', pbm.find('#'));
  if (pbm.compare(0, 3, "P4\n") != 0 || size == std::string::npos ||
      std::sscanf(pbm.c_str() + size, "%u %u%n", &width, &height, &header) != 2 || width == 0 || height == 0)
    return false;
  header += static_cast<int>(size);
  const size_t rowBytes = (width + 7) / 8, start = static_cast<size_t>(header) + 1;
  if (pbm.size() < start + rowBytes * height) return false;
  double sumX = 0, sumY = 0, dots = 0;
  unsigned left = width, right = 0, top = height, bottom = 0;
  for (unsigned row = 0; row < height; ++row)
    for (unsigned column = 0; column < width; ++column) {
      if (!(static_cast<unsigned char>(pbm[start + row * rowBytes + column / 8]) & (0x80 >> (column % 8)))) continue;
      sumX += column, sumY += row, ++dots;
      left = std::min(left, column), right = std::max(right, column);
      top = std::min(top, row), bottom = std::max(bottom, row);
    }
  if (dots == 0 || right == left || bottom == top) return false;
  x = (sumX / dots - left) / (right - left);
  y = (sumY / dots - top) / (bottom - top);
  return true;
}

// A two-page two-sided (long edge) Letter document on a printer with a
// duplex unit: the job completes, the printer receives two pages, and the
// back page arrives turned by 180 degrees. Both pages carry a large black
// box near their top left corner and a small one near the bottom right: on
// the front the ink lies towards the top left, on the back towards the
// bottom right (read from the raster pages of pa08 and family 6; pc08
// prints the two sheets as swaths).
TEST_F(CupsdPrinting, TwoSidedLongEdgeTurnsTheBackPage) {
  const std::string pdf = mDir.File("twosided.pdf");
  ASSERT_TRUE(writeFile(pdf, pdfOf(2, 612, 792, "0 0 0 rg 72 560 216 144 re f 500 100 12 12 re f")));
  for (const char* queue : {"duplexpc08", "duplexpa08", "duplexpd08"}) {
    SCOPED_TRACE(queue);
    const int job = submit(pdf, queue, {"-o", "sides=two-sided-long-edge"}, "Letter");
    ASSERT_GT(job, 0);
    EXPECT_EQ(finalState(job), IPP_JSTATE_COMPLETED) << jobLog(job);
    const std::string log = jobLog(job);
    EXPECT_NE(log.find("PAGE: 2 1"), std::string::npos) << log;
    const std::string images = mDir.File(std::string(queue) + "-images");
    ASSERT_EQ(mkdir(images.c_str(), 0700), 0);
    const std::string listing = decode(job, sDuplexPrinter.get(), images);
    if (std::string(queue) == "duplexpc08") {
      EXPECT_EQ(countOf(listing, "eject paper"), 2) << listing;
      continue;
    }
    EXPECT_EQ(countOf(listing, "raster end of page"), 2) << listing;
    double frontX = 0, frontY = 0, backX = 0, backY = 0;
    ASSERT_TRUE(inkCentre(images + "/page01-plane3.pbm", frontX, frontY)) << listing;
    ASSERT_TRUE(inkCentre(images + "/page02-plane3.pbm", backX, backY)) << listing;
    EXPECT_LT(frontX, 0.5);
    EXPECT_LT(frontY, 0.5);
    EXPECT_GT(backX, 0.5);
    EXPECT_GT(backY, 0.5);
  }
}

// A raster the filter refuses (its page has no resolution) fails the job:
// cupsd stops a job whose filter failed, and its log holds the filter's own
// error text; no page was printed.
TEST_F(CupsdPrinting, RefusedRasterFailsTheJob) {
  auto pages = rastertest::pages(1, 8, 4);
  pages[0].header.HWResolution[0] = pages[0].header.HWResolution[1] = 0;
  const std::string raster = mDir.File("bad.ras");
  ASSERT_TRUE(rastertest::writeRaster(raster, pages));
  const int job = submit(raster);
  ASSERT_GT(job, 0);
  EXPECT_EQ(finalState(job), IPP_JSTATE_STOPPED);
  const std::string log = jobLog(job);
  EXPECT_NE(log.find("Page 1 has no resolution; the job is stopped."), std::string::npos) << log;
  EXPECT_NE(log.find("Job stopped due to filter errors"), std::string::npos) << log;
  EXPECT_EQ(log.find("PAGE: "), std::string::npos) << log;
  sCupsd->runClient("cancel", {"sim-" + std::to_string(job)});
}
