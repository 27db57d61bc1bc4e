// buttonmon, run as a person would: typed presses against a simulated
// scanner show the commands sent, the answers decoded and the programs the
// daemon would start.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cvntest/process.h"
#include "cvntest/tempdir.h"

namespace {

// Runs the buttonmon program as a child process and checks the text it prints. The test writes a
// scanner script and a file of typed lines into a scratch directory, passes the first as the
// argument and the second as standard input, and searches the captured output for the expected
// passages.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(ButtonMonTool, TypedPressesShowCommandsAnswersAndPrograms) {
  cvntest::TempDir dir("buttonmon");
  Write(dir.File("sim"),
        "bus 001\ndevice 004 class=0 vid=0x1234 pid=0x0042\ninterface class=0xff endpoints=0x81,0x02\nscanner\n"
        "panel scanres=0x34 button2=1 app=Viewer\npick bytes=1,1,0x34,0,0,0,1,0\n"
        "workflow id=2 url=http://printer.test/\n");
  // The first line is shorthand that becomes request 01 02 00 00 00 00 01 00, with the type in the
  // second byte and the button in the seventh. The second must bring up the usage hint, and the
  // third gives all eight bytes directly.
  Write(dir.File("in"), "type 2, button 1\nnonsense\nrequest 01 01 00 00 00 00 09 00\nquit\n");
  ASSERT_EQ(cvntest::RunProgram({BUTTONMON, dir.File("sim")}, dir.File("out"), dir.File("in")), 0);
  const std::string out = cvntest::ReadFile(dir.File("out"));
  // Each passage is searched for on its own, so the order between passages is not checked, but the
  // lines inside one must follow each other exactly. The viewer passage stops before the scan
  // file's name.
  for (const char* expected : {
           "monitoring libusb:001:004",
           "> request 01 02 00 00 00 00 01 00\n  sent:  wake (8) -> 8\n  sent:  lock (0) -> 0\n"
           "  sent:  code page (3) -> 3\n  sent:  application list (2) -> 2\n  sent:  unlock (1) -> 1\n"
           "  sent:  wake (8) -> 8\n  sent:  scan parameters (6) -> 6\n"
           "  answer: 600 dpi, 24-bit Color, scan size A4 (210 x 297 mm), paper Letter (8 1/2 x 11 in), "
           "destination 1, file type \"\", application \"Viewer\"\n"
           "  run:   /usr/bin/scanimage -d CorvaneLegacy_1_0_0:libusb/001/004 --resolution 600 --mode 24-bit Color "
           "--media A4 (210 x 297 mm) > (scan file)\n  start: /usr/bin/viewer ",
           "? type T, button B",
           "> request 01 01 00 00 00 00 09 00\n  sent:  wake (8) -> 8\n  sent:  workflow request (9) -> 9\n"
           "  answer: workflow 2, URL \"http://printer.test/\"\n  start: /usr/bin/firefox http://printer.test/\n"
           "  sent:  workflow status (10) -> 10\n",
       }) {
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n--- got:\n" << out;
  }
  // Without a script argument the program must exit with status 2.
  EXPECT_EQ(cvntest::RunProgram({BUTTONMON}, dir.File("out"), dir.File("in")), 2);
}

}  // namespace
