// The adapter base over a descriptor, and the USB adapter on top of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cvntest/tempdir.h"
#include "filter/ioadapter.h"
#include "filter/usbioadapter.h"

namespace {

// The base with a descriptor handed in.
class FdAdapter : public IOAdapter {
 public:
  // Takes over the descriptor: the destructor closes it, so a test must not close it as well. The
  // default argument is evaluated on each call, giving every adapter its own selector.
  explicit FdAdapter(int fd, SelectorWrapper* selector = new SelectorWrapper) : IOAdapter(selector) { mFd = fd; }
  ~FdAdapter() override { close(); }
  int open() override { return IO_OPEN_LOCAL; }
  // Can be called repeatedly: the descriptor becomes -1 after the first close, so a number the
  // system has since reused is not closed by mistake. Later calls still report success.
  int close() override {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
    return IO_CLOSE_OK;
  }
};

// Makes the wait fail on a perfectly good descriptor, which is hard to provoke with the real
// select.
class FailingSelector : public SelectorWrapper {
 public:
  int Select(int, fd_set*, fd_set*, fd_set*, timeval*) override { return -1; }
};

TEST(FilterIOAdapter, ReadAndWriteThroughTheDescriptor) {
  int fds[2];
  // Non-blocking, so that reading the drained socket further down returns at once instead of
  // hanging the test.
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds));
  FdAdapter a(fds[0]), b(fds[1]);
  unsigned char out[] = {0xA5, 0x00, 0x03, 0x10, 0x01, 0x02};
  // Starts at a wrong value, so the check below passes only if write sets the count itself.
  unsigned count = 99;
  EXPECT_EQ(IO_WRITE_OK, a.write(out, sizeof(out), count));
  EXPECT_EQ(sizeof(out), count);
  EXPECT_EQ(IO_READABLE, b.waitUntilReadable(1000));
  unsigned char in[16];
  // The buffer holds 16 bytes but only 6 are waiting; read returns with those.
  EXPECT_EQ(IO_READ_OK, b.read(in, sizeof(in), count));
  ASSERT_EQ(sizeof(out), count);
  EXPECT_EQ(0, std::memcmp(in, out, sizeof(out)));
  EXPECT_EQ(IO_TIMEOUT, b.waitUntilReadable(10));
  EXPECT_EQ(IO_READ_NONE, b.read(in, sizeof(in), count));
  EXPECT_EQ(0u, count);
  std::string s;
  // The plain adapter knows no device, so all four outputs can share one string.
  EXPECT_EQ(IO_READ_NONE, a.getZeroConfigInfo(s, s, s, s));
}

TEST(FilterIOAdapter, FullChannelAsksToWriteAgain) {
  int fds[2];
  ASSERT_EQ(0, pipe2(fds, O_NONBLOCK));
  FdAdapter reader(fds[0]), writer(fds[1]);
  // Larger than the usual pipe capacity. The reader stays open but never reads, so the pipe fills
  // up instead of breaking.
  std::vector<unsigned char> block(1 << 20, 0x55);
  unsigned count = 0;
  int status = IO_WRITE_OK;
  // Stops at the first refusal; the limit of 64 keeps a pipe that went on accepting data from
  // looping forever.
  for (int i = 0; i < 64 && status == IO_WRITE_OK; ++i) status = writer.write(block.data(), block.size(), count);
  EXPECT_EQ(IO_WRITE_AGAIN, status);
  EXPECT_EQ(0u, count);
}

TEST(FilterIOAdapter, WithoutDescriptorEverythingFails) {
  FdAdapter none(-1);
  unsigned char b[4] = {};
  unsigned count = 7;
  EXPECT_EQ(IO_READ_NONE, none.read(b, 4, count));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(IO_WRITE_FAILED, none.write(b, 4, count));
  EXPECT_EQ(IO_WRITE_FAILED, none.sendFile(5, 4, count));
  EXPECT_EQ(IO_SELECT_ERROR, none.waitUntilReadable(1));
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  // The descriptor is valid here, so the error can come only from the selector.
  FdAdapter failing(fds[0], new FailingSelector);
  EXPECT_EQ(IO_SELECT_ERROR, failing.waitUntilReadable(1));
  ::close(fds[1]);
}

TEST(FilterIOAdapter, SendFileCopiesFromTheFilePosition) {
  cvntest::TempDir dir;
  // The temporary stream is destroyed at the end of the statement, which flushes the file before
  // it is opened for reading.
  std::ofstream(dir.File("data")) << "skip:payload bytes";
  const int file = ::open(dir.File("data").c_str(), O_RDONLY);
  ASSERT_GE(file, 0);
  // Skips the 5 bytes of "skip:", leaving exactly the 13 of "payload bytes" up to the end of the
  // file at 18.
  ASSERT_EQ(5, lseek(file, 5, SEEK_SET));
  int fds[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds));
  FdAdapter out(fds[0]), in(fds[1]);
  unsigned count = 0;
  EXPECT_EQ(IO_WRITE_OK, out.sendFile(file, 13, count));
  EXPECT_EQ(13u, count);
  EXPECT_NE(0, fcntl(fds[0], F_GETFL) & O_NONBLOCK) << "flags restored";
  char got[32] = {};
  unsigned n = 0;
  in.read(reinterpret_cast<unsigned char*>(got), sizeof(got), n);
  EXPECT_EQ("payload bytes", std::string(got, n));
  EXPECT_EQ(IO_WRITE_FAILED, out.sendFile(file, 1, count)) << "the file has nothing left";
  EXPECT_EQ(IO_WRITE_FAILED, out.sendFile(0, 1, count));
  ::close(file);
}

TEST(FilterIOAdapter, SendFileFromAPipeIsLeftToTheCaller) {
  int source[2], fds[2];
  ASSERT_EQ(0, pipe(source));
  ASSERT_EQ(3, ::write(source[1], "abc", 3));
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
  FdAdapter out(fds[0]);
  unsigned count = 0;
  // sendfile() takes a pipe as source on new kernels; either answer is one
  // the caller knows how to handle.
  const int status = out.sendFile(source[0], 3, count);
  EXPECT_TRUE(status == IO_SENDFILE_UNSUPPORTED || (status == IO_WRITE_OK && count == 3)) << status;
  ::close(source[0]);
  ::close(source[1]);
  ::close(fds[1]);
}

// Counts the open calls and still performs them. The counter lives in the test, which can
// therefore read it after handing the wrapper to the adapter.
class CountingUsb : public USBIOWrapper {
 public:
  explicit CountingUsb(int* opens) : mOpens(opens) {}
  int open(const char* path) override {
    // Counted before forwarding, so attempts that fail are included.
    ++*mOpens;
    return USBIOWrapper::open(path);
  }

 private:
  int* mOpens;
};

TEST(FilterUSBIOAdapter, OpenAndClose) {
  cvntest::TempDir dir;
  // An empty regular file takes the place of the device node.
  std::ofstream(dir.File("lp0")) << "";
  // An empty path is turned down before the wrapper is called, so its count is 0; a missing file
  // is tried once and fails there.
  struct {
    std::string path;
    int open;
    int opens;  // calls that reached the file system
  } cases[] = {
      {"", IO_OPEN_FAILED, 0},
      {dir.File("missing"), IO_OPEN_FAILED, 1},
      {dir.File("lp0"), IO_OPEN_LOCAL, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    int opens = 0;
    USBIOAdapter usb(c.path, new CountingUsb(&opens));
    EXPECT_EQ(c.open, usb.open());
    EXPECT_EQ(c.opens, opens);
    unsigned char b[2] = {1, 2};
    unsigned count = 0;
    std::string s;
    // Succeeds even when the open failed, unlike the plain adapter, which answers IO_READ_NONE.
    EXPECT_EQ(IO_READ_OK, usb.getZeroConfigInfo(s, s, s, s));
    if (c.open == IO_OPEN_LOCAL) {
      EXPECT_EQ(IO_WRITE_OK, usb.write(b, 2, count));
      EXPECT_EQ(IO_CLOSE_OK, usb.close());
    } else {
      EXPECT_EQ(-1, usb.descriptor()) << "no descriptor, never standard input";
      EXPECT_EQ(IO_WRITE_FAILED, usb.write(b, 2, count));
    }
    // Fails in every case: the descriptor was either closed just above or never opened.
    EXPECT_EQ(IO_CLOSE_FAILED, usb.close());
  }
}

}  // namespace
