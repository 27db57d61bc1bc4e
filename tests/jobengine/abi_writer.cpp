// Built as its own module with its own copy of the job records: a job record
// subclass as the print filter makes one, with two pages of three lines.
#include <cstring>

#include "jobengine/pagedata.h"
#include "jobengine/jobsettings.h"

namespace {

// Gives the lines "aaaa", "bbbb" and "cccc", then reports no more until rewind() is called. The
// length of four matches the job's bytes per line.
class AbiPage : public PageData {
 public:
  bool hasLine() override { return mLine < 3; }
  int getLine(unsigned char* buffer) override {
    std::memset(buffer, 'a' + mLine, 4);
    ++mLine;
    return 4;
  }
  void rewind() { mLine = 0; }

 private:
  int mLine = 0;
};

class AbiJob : public JobSettings {
 public:
  // Paired values differ, such as 4800 and 6000 or 600 and 300, so a getter that reads its
  // neighbour's field shows in the reader's text.
  AbiJob() {
    setPaperSize(2);
    setMediaTray(3);
    setMediaType(4);
    setPrintQuality(5);
    setMirrorPrint(6);
    setIsBorderless(0);
    setIsBanner(1);
    setIsDuplex(1);
    setDuplexType(2);
    setDuplexMode(3);
    setDuplexDryTimeDelay(7);
    setImageSharpeningLevel(8);
    setDocumentColor(9);
    setGrayscale(1);
    setBytesPerLine(4);
    setPrintableWidth(4800);
    setPrintableHeight(6000);
    setHorizontalResolution(600);
    setVerticalResolution(300);
    setPageWidth(612);
    setPageHeight(792);
    setPaperName("Letter");
    setDestinationPath("/opt/cvn/lib/libcvnpa08hpec.so");
    setPrefixPath("/opt/cvn/lib/libcvnpa08");
    setColorTablePath("/opt/cvn/share/cvn/color/cvnpa08");
    setCocoBinPath("/opt/cvn/share/coco.lut");
    setIsPrintMaxResolution(1);
    setIsUseBothTrays(1);
    setPageNumber(2);
    setIsCustomPaperSize(1);
    setPrinterFamilyID("0x10");
    setTotalPagesPrinted(1234);
    setUserName("alice");
    setDocumentName("report.pdf");
    setJobId("77");
    setQueueName("office");
    setPrinterJobID(42);
  }
  // Differs from the name stored in the constructor, so the text tells whether a call through the
  // base class reached this override.
  const char* getPaperName() override { return "Letter (filter)"; }
  bool hasPage() override { return mPages < 2; }
  PageData* getPage() override {
    ++mPages;
    mPage.rewind();
    return &mPage;
  }

 private:
  int mPages = 0;
  AbiPage mPage;
};

}  // namespace

// The caller must hand the job back to abi_delete_job, so that it is freed in the module that
// allocated it.
extern "C" __attribute__((visibility("default"))) JobSettings* abi_make_job() { return new AbiJob; }
extern "C" __attribute__((visibility("default"))) void abi_delete_job(JobSettings* job) { delete job; }
