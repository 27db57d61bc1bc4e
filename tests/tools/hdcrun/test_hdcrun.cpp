// hdcrun takes its printer the way the print filter does: the printer
// behind a device node (printersim on a pseudo-terminal) and a program
// started as a CUPS backend (printersim on standard input and descriptor
// 3). A job of several print-data packets goes through each, the printer
// receives the file whole, and hdcrun reports each step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "cvntest/process.h"
#include "cvntest/tempdir.h"
#include "ptyprinter.h"

namespace {

std::string Stage() {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  return stage ? stage : ".";
}

// A job that sends `file` as print data: three packets and a short one.
struct Job {
  Job() {
    std::ofstream data(file, std::ios::binary);
    for (unsigned i = 0; i < 3 * 32692 + 1000; ++i) data.put(static_cast<char>((i * 131 + i / 256) & 0xFF));
    std::ofstream sim(scenario);
    sim << "on 04 01\n  echo 7=00,2A\non printdata\n  ack\n"
        << "host startJob\nhost printFile " << file << "\nhost endJob 42\n";
  }
  cvntest::TempDir dir{"cvnhdcrun"};
  std::string file = dir.File("data.bin"), scenario = dir.File("job.sim");
};

void ExpectTheJobRan(const cvntest::RunResult& r) {
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("job id 42"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("sent 99076 bytes\n  result HDC_SUCCESS"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("endJob 42\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("close: HDC_SUCCESS"), std::string::npos) << r.out;
}

TEST(Hdcrun, ReachesThePrinterBehindADeviceNode) {
  Job job;
  printersim::PtyPrinter printer(Stage() + "/bin/printersim", job.scenario);
  ASSERT_FALSE(printer.node().empty()) << printer.transcript();
  const auto r = cvntest::runProgram(Stage() + "/bin/hdcrun", {"hdcrun", "--device", printer.node(), job.scenario},
                                     cvntest::sanitizerEnvironment());
  ExpectTheJobRan(r);
  EXPECT_EQ(printer.finish(), 0);
  EXPECT_NE(printer.transcript().find("printdata seq="), std::string::npos) << printer.transcript();
  EXPECT_TRUE(printer.payload() == cvntest::ReadFile(job.file));
}

TEST(Hdcrun, StartsThePrinterAsABackend) {
  Job job;
  const std::string payload = job.dir.File("payload.bin");
  const auto r = cvntest::runProgram(
      Stage() + "/bin/hdcrun",
      {"hdcrun", job.scenario, "--", Stage() + "/bin/printersim", job.scenario, "--stdio", "--payload", payload},
      cvntest::sanitizerEnvironment());
  ExpectTheJobRan(r);
  // The program's own transcript went to hdcrun's standard output.
  EXPECT_NE(r.out.find("cmd=04 sub=01"), std::string::npos) << r.out;
  EXPECT_TRUE(cvntest::ReadFile(payload) == cvntest::ReadFile(job.file));
}

// A node that is not there and a program that cannot start are told,
// nothing runs.
TEST(Hdcrun, APrinterThatCannotBeReachedIsTold) {
  Job job;
  const auto node = cvntest::runProgram(Stage() + "/bin/hdcrun",
                                        {"hdcrun", "--device", job.dir.File("no-such-node"), job.scenario},
                                        cvntest::sanitizerEnvironment());
  EXPECT_EQ(node.status, 1);
  EXPECT_NE(node.err.find("cannot open"), std::string::npos) << node.err;
  const auto program = cvntest::runProgram(
      Stage() + "/bin/hdcrun", {"hdcrun", job.scenario, "--", job.dir.File("no-such-program")},
      cvntest::sanitizerEnvironment());
  EXPECT_NE(program.status, 0);
  EXPECT_EQ(program.out.find("job id"), std::string::npos) << program.out;
}

}  // namespace
