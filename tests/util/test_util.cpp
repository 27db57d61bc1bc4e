#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cvn/bytereader.h"
#include "cvn/debugfile.h"
#include "cvntest/tempdir.h"

TEST(ByteReader, ReadsWithinAndFailsPastTheEnd) {
  const uint8_t buf[] = {0x12, 0x34, 0x56, 0x78, 0x9a};
  cvn::ByteReader r(buf, sizeof buf);
  uint32_t be = 0;
  uint16_t le = 0;
  ASSERT_TRUE(r.u32be(be));
  EXPECT_EQ(be, 0x12345678u);
  EXPECT_FALSE(r.u16le(le));  // one byte left
  EXPECT_TRUE(r.failed());
  uint8_t b = 0;
  EXPECT_FALSE(r.u8(b));  // failure latches
}

TEST(ByteReader, SkipAndSubDoNotWrap) {
  const uint8_t buf[4] = {1, 2, 3, 4};
  cvn::ByteReader r(buf, 4);
  EXPECT_FALSE(r.skip(SIZE_MAX));
  cvn::ByteReader r2(buf, 4), sub;
  ASSERT_TRUE(r2.sub(sub, 3));
  uint8_t v = 0;
  ASSERT_TRUE(r2.u8(v));
  EXPECT_EQ(v, 4);
  EXPECT_EQ(sub.size(), 3u);
}

TEST(ByteWriter, RefusesToOverflow) {
  uint8_t buf[3] = {};
  cvn::ByteWriter w(buf, 3);
  EXPECT_TRUE(w.u16be(0xabcd));
  EXPECT_FALSE(w.u16le(1));
  EXPECT_EQ(buf[0], 0xab);
  EXPECT_EQ(buf[2], 0);
}

TEST(DebugFile, NamesKeepOnlyTheLastComponent) {
  struct Case {
    const char* in;
    const char* base;
  } cases[] = {{"C:\\test.klg", "test.klg"}, {"a/b/c.bin", "c.bin"}, {"plain", "plain"},
               {"C:x.lut", "x.lut"},       {"dir/", ""},           {"..", ""}};
  for (const auto& c : cases) EXPECT_EQ(cvn::debug_file_basename(c.in), c.base) << c.in;
}

TEST(DebugFile, CreatesPrivateFileAndRefusesLinks) {
  cvntest::TempDir scratch("cvn-dbg");
  ASSERT_TRUE(scratch.ok());
  // A directory that does not exist yet: the opener makes it.
  std::string dir = scratch.File("sub");
  setenv("CVN_DEBUG_DIR", dir.c_str(), 1);
  FILE* f = cvn::open_debug_file("C:\\trace.klg", "w");
  ASSERT_NE(f, nullptr);
  fputs("x", f);
  fclose(f);
  struct stat st {};
  ASSERT_EQ(stat((dir + "/trace.klg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(symlink("/dev/null", (dir + "/link.bin").c_str()), 0);
  EXPECT_EQ(cvn::open_debug_file("link.bin"), nullptr);
  unsetenv("CVN_DEBUG_DIR");
}

// What sits in the debug directory is trusted by name only when nobody else
// could have put it there, and only a regular file is written: a FIFO
// named like a trace must not hold the traced call for ever.
TEST(DebugFile, RefusesPlantedFifosAndSharedDirectories) {
  cvntest::TempDir scratch("cvn-dbg");
  ASSERT_TRUE(scratch.ok());
  setenv("CVN_DEBUG_DIR", scratch.path().c_str(), 1);
  ASSERT_EQ(mkfifo(scratch.File("trace.klg").c_str(), 0600), 0);
  for (bool append : {false, true}) EXPECT_EQ(cvn::open_debug_fd("trace.klg", append), -1) << append;
  // Even with a reader on the FIFO, so the open itself would succeed.
  int reader = open(scratch.File("trace.klg").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(cvn::open_debug_file("trace.klg", "w"), nullptr);
  close(reader);

  // A file planted for everybody in a directory everybody may write.
  ASSERT_EQ(chmod(scratch.path().c_str(), 0777), 0);
  const std::string planted = scratch.File("dump.bin");
  int fd = open(planted.c_str(), O_WRONLY | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(cvn::open_debug_fd("dump.bin", false), -1);
  EXPECT_EQ(cvn::open_debug_fd("fresh.bin", false), -1);
  EXPECT_FALSE(cvn::is_private_dir(scratch.path()));
  ASSERT_EQ(chmod(scratch.path().c_str(), 0700), 0);
  EXPECT_TRUE(cvn::is_private_dir(scratch.path()));
  fd = cvn::open_debug_fd("fresh.bin", false);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
  unsetenv("CVN_DEBUG_DIR");
}
