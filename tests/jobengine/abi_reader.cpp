// Built as its own module with its own copy of the job records: reads a job
// record made elsewhere through the base class, as the job engine does, and
// describes what it saw.
#include <sstream>
#include <string>

#include "jobengine/pagedata.h"
#include "jobengine/jobsettings.h"

namespace {

// The top edge is the larger number, 783 against 12, so heights count up from the foot of the
// page. The blank strips are 9 above and 12 below, so the two cannot be taken for each other.
PageInfo LetterPage() {
  PageInfo p;
  p.left = 18;
  p.top = 783;
  p.right = 594;
  p.bottom = 12;
  p.width = 612;
  p.height = 792;
  return p;
}

}  // namespace

// The job stays the caller's, but it is changed: page info, resolve calls and the page counter
// come before the first read, so the text shows values set from this side beside those its maker
// stored. It holds five lines of fields, then one line for each page.
extern "C" __attribute__((visibility("default"))) void abi_read_job(JobSettings* job, std::string* out) {
  job->setPageInfo(LetterPage());
  job->resolveLeftMargin();
  job->resolvePhysicalWidth();
  job->resolveTopMargin();
  job->incrementTotalPagesPrinted();
  std::ostringstream o;
  o << job->getPaperSize() << ' ' << job->getMediaTray() << ' ' << job->getMediaType() << ' '
    << job->getPrintQuality() << ' ' << job->getMirrorPrint() << ' ' << job->getIsBorderless() << ' '
    << job->getIsBanner() << ' ' << job->getIsDuplex() << ' ' << job->getDuplexType() << ' '
    << job->getDuplexMode() << ' ' << job->getDuplexDryTimeDelay() << ' ' << job->getImageSharpeningLevel() << ' '
    << job->getDocumentColor() << ' ' << job->getGrayscale() << ' ' << job->getBytesPerLine() << ' '
    << job->getPrintableWidth() << ' ' << job->getPrintableHeight() << ' ' << job->getHorizontalResolution() << ' '
    << job->getVerticalResolution() << '\n';
  o << job->getLeftPageMargin() << ' ' << job->getTopPageMargin() << ' ' << job->getPhysicalWidth() << ' '
    << job->getPageWidth() << ' ' << job->getPageHeight() << '\n';
  // Bars separate the strings because a name may hold spaces. For an AbiJob the first entry is
  // "Letter (filter)", from the override, not the stored "Letter".
  o << job->getPaperName() << '|' << job->getDestinationPath() << '|' << job->getPrefixPath() << '|'
    << job->getColorTablePath() << '|' << job->getCocoBinPath() << '\n';
  o << job->getIsPrintMaxResolution() << ' ' << job->getIsUseBothTrays() << ' ' << job->getPageNumber() << ' '
    << job->getJobType() << ' ' << job->getIsCustomPaperSize() << ' ' << job->getPrinterFamilyID() << ' '
    << job->getTotalPagesPrinted() << ' ' << job->getPageInfo().top << '\n';
  o << job->getUserName() << '|' << job->getDocumentName() << '|' << job->getJobId() << '|' << job->getQueueName()
    << '|' << job->getPrinterJobID() << '|' << job->getKeyword(JobSettings::KW_PRINTER) << '\n';
  // getLine is not told the buffer's size, so this must hold the longest line a page gives;
  // AbiPage writes exactly four bytes.
  unsigned char line[4];
  // Pages and lines are asked for before each fetch. An AbiJob gives "page aaaa bbbb cccc" twice.
  // The page is not deleted here, as it belongs to the job.
  while (job->hasPage()) {
    PageData* page = job->getPage();
    o << "page";
    while (page->hasLine()) {
      const int n = page->getLine(line);
      o << ' ' << std::string(reinterpret_cast<char*>(line), static_cast<size_t>(n));
    }
    o << '\n';
  }
  *out = o.str();
}
