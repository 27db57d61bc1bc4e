// usbscan, run as a person would: a scripted scanner through the USB
// transport into a PPM that equals the simulator's page.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cvntest/tempdir.h"
#include "runtool.h"
#include "scannersim/script.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Reads in binary mode so that pixel bytes arrive unchanged. A file that cannot be opened gives an
// empty string, which then fails the comparisons below.
std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// One script text serves twice: the tool scans from it in its own run, and the test parses it
// again to compute the pixels the page must have.
TEST(UsbScanTool, PageEqualsTheSimulators) {
  struct Case {
    const char* scanner;
    const char* page;
    // P6 stands for three channels and P5 for one, followed by the width and height of the page
    // line and the maximum value 255.
    const char* header;
  } cases[] = {
      {"scanner version=402 npa=1 block=1500", "page width=37 height=21 channels=3 record=900", "P6\n37 21\n255\n"},
      {"scanner version=401 block=700", "page width=30 height=12 channels=1", "P5\n30 12\n255\n"},
      {"scanner version=326", "page width=24 height=10 channels=3 format=interleaved", "P6\n24 10\n255\n"},
  };
  for (const Case& c : cases) {
    cvntest::TempDir dir("usbscan");
    const std::string script = std::string(
                                   "bus 002\n"
                                   "device 007 class=0 vid=0x1234 pid=0x0042 vendor=Acme product=\"Scan 100\"\n"
                                   "interface class=0xff endpoints=0x81,0x02\n"
                                   "usb claim=-16,0\n") +
                               c.scanner + "\nsource type=1 res=300x300x3,600x600x3\n" + c.page + "\n";
    // The temporary stream is destroyed at the end of this statement, so the script is flushed and
    // closed before the tool opens it.
    std::ofstream(dir.File("scanner.sim")) << script;
    ASSERT_EQ(RunTool({USBSCAN, dir.File("scanner.sim"), "--out", dir.File("page.ppm")}, dir.File("report")), 0)
        << ReadText(dir.File("report"));
    const std::string report = ReadText(dir.File("report"));
    // The name joins the script's vendor and product with its bus and device numbers, 002 and 007.
    EXPECT_NE(report.find("scanner: Acme/Scan 100/libusb:002:007"), std::string::npos) << report;
    EXPECT_NE(report.find("source 0: type 1, bar 0, offset 0, 2550 x 3508, resolutions: 300x300/3 600x600/3"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("1B 53 03 00 00 00 80 00"), std::string::npos) << report;
    EXPECT_EQ(report.find("scanner fault"), std::string::npos) << report;

    std::vector<scannersim::BusSpec> busses;
    std::string error;
    ASSERT_TRUE(scannersim::ParseScript(script, busses, error)) << error;
    const std::string header = c.header;
    std::string pixels(ReadText(dir.File("page.ppm")));
    // Has to stop the test on a mismatch: with a file shorter than the header, the iterator below
    // would start past the end.
    ASSERT_EQ(pixels.substr(0, header.size()), header);
    const Bytes expected = scannersim::PagePixels(busses[0].devices[0].scanner.pages[0]);
    // Compares everything after the header, so missing or surplus bytes fail as well as wrong
    // ones.
    EXPECT_EQ(Bytes(pixels.begin() + static_cast<long>(header.size()), pixels.end()), expected) << c.page;
  }
}

// Exit status 2 means missing arguments or a script that is not accepted; 1 means the script was
// fine but the scan failed, here because setconfig is refused with eperm.
TEST(UsbScanTool, UsageAndBadScripts) {
  cvntest::TempDir dir("usbscan");
  EXPECT_EQ(RunTool({USBSCAN}, dir.File("out")), 2);
  std::ofstream(dir.File("bad.sim")) << "device 001\npage format=png\n";
  EXPECT_EQ(RunTool({USBSCAN, dir.File("bad.sim")}, dir.File("out")), 2);
  std::ofstream(dir.File("locked.sim")) << "device 001 vid=1 pid=2\ninterface endpoints=0x81,0x02\nusb setconfig=eperm\n"
                                           "scanner\npage\n";
  EXPECT_EQ(RunTool({USBSCAN, dir.File("locked.sim"), "--out", dir.File("x.ppm")}, dir.File("out")), 1);
}

}  // namespace
