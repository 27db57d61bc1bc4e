// The command-line driver prints a PPM image as one page through a test
// tree; its output file holds exactly the test plug-in's bytes.
#include "enginetree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

extern char** environ;

namespace {

// Runs the program; its standard error goes to `errors` when one is named.
int RunProgram(std::vector<std::string> args, const std::string& errors = "") {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!errors.empty())
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(EngineDriver, PrintsAPpmAsOnePage) {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  ASSERT_NE(nullptr, stage);
  const std::string driver = std::string(stage) + "/bin/hpedriver";
  EngineTree tree;
  ASSERT_TRUE(tree.Loaded());

  // 5 x 3 pixels; the middle row is white and is never pushed.
  const uint32_t w = 5, hgt = 3;
  std::vector<unsigned char> pixels(w * hgt * 3, 255);
  for (uint32_t x = 0; x < w; ++x) {
    pixels[x * 3] = static_cast<unsigned char>(10 * x);
    pixels[(2 * w + x) * 3 + 2] = static_cast<unsigned char>(200 - x);
  }
  const std::string image = tree.Dir() + "/page.ppm";
  {
    std::ofstream out(image, std::ios::binary);
    out << "P6\n# test page\n" << w << " " << hgt << "\n255\n";
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  }
  const std::string output = tree.Dir() + "/page.out";

  ASSERT_EQ(0, RunProgram({driver, "--library", tree.Prefix() + "hpec", "--prefix", tree.Prefix(), "--input", image,
                    "--output", output}));
  const std::string expected = "STUBDOC\nSTUBPAGE 5\n" + StubRasterCommand(0, &pixels[0], w * 3) +
                               StubRasterCommand(2, &pixels[2 * w * 3], w * 3) + "STUBENDPAGE\nSTUBENDDOC\n";
  EXPECT_EQ(expected, EngineTree::ReadAll(output));

  // An unsupported printer identifier fails the run with the engine's
  // status, named, and leaves no output file behind.
  const std::string errors = tree.Dir() + "/errors.txt";
  EXPECT_EQ(1, RunProgram({driver, "--library", tree.Prefix() + "hpec", "--prefix", tree.Prefix(), "--input", image,
                    "--output", output, "--printer-id", "5000"}, errors));
  EXPECT_NE(std::string::npos,
            EngineTree::ReadAll(errors).find("DIZStartDoc answered 49 printer id not served by this engine"))
      << EngineTree::ReadAll(errors);
  EXPECT_NE(0, access(output.c_str(), F_OK)) << "a refused job left " << output;
  EXPECT_EQ(2, RunProgram({driver, "--library", tree.Prefix() + "hpec"}));
}

}  // namespace
