#include "printerlink.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "filter/cupsioadapter.h"
#include "filter/usbioadapter.h"

extern char** environ;

namespace printerlink {

Link::~Link() = default;

namespace {

// How long a full node may keep a frame waiting before the write fails.
constexpr unsigned kNodeWriteWaitMs = 10000;
// Where CUPS gives a backend its back channel.
constexpr int kBackChannelFd = 3;

// The filter's USB adapter with each frame written whole: the node is open
// non-blocking and may take a frame in pieces (a pty a few kilobytes at a
// time), while the device library counts a frame as sent only when the
// adapter took all of it.
class NodeAdapter : public USBIOAdapter {
 public:
  using USBIOAdapter::USBIOAdapter;
  int write(unsigned char* data, unsigned int size, unsigned int& count) override {
    count = 0;
    while (count < size) {
      unsigned n = 0;
      const int status = USBIOAdapter::write(data + count, size - count, n);
      if (status == IO_WRITE_OK && n > 0) {
        count += n;
        continue;
      }
      if (status != IO_WRITE_OK && status != IO_WRITE_AGAIN) return status;
      if (waitFor(descriptor(), true, kNodeWriteWaitMs) != IO_READABLE) return IO_WRITE_FAILED;
    }
    return IO_WRITE_OK;
  }
};

class NodeLink : public Link {
 public:
  explicit NodeLink(const std::string& path) : mAdapter(path) {}
  IOAdapterIF& adapter() override { return mAdapter; }
  int finish(unsigned) override {
    mAdapter.close();
    return 0;
  }

 private:
  NodeAdapter mAdapter;
};

// Printer data into the program's standard input, its back channel read
// with the wait the filter's own reads have.
class PipeChannel : public CupsIOWrapper {
 public:
  PipeChannel(int dataFd, int backFd) : CupsIOWrapper(dataFd), mBack(backFd) {}
  long cupsBackChannelRead(unsigned char* buffer, unsigned length, unsigned&) override {
    if (mEnded) {
      // The program has gone: nothing more will come; do not spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return -1;
    }
    pollfd back = {mBack, POLLIN, 0};
    int ready;
    do {
      ready = poll(&back, 1, 1000);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return -1;
    ssize_t n;
    do {
      n = ::read(mBack, buffer, length);
    } while (n < 0 && errno == EINTR);
    if (n == 0) mEnded = true;
    return n > 0 ? static_cast<long>(n) : -1;
  }

 private:
  int mBack;
  bool mEnded = false;  // only the device's reader thread reads
};

// A descriptor of ours placed above the ones the program receives, so
// placing the program's never meets one of ours.
int lifted(int fd) {
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  close(fd);
  return high;
}

class BackendLink : public Link {
 public:
  BackendLink(pid_t pid, int dataFd, int backFd, const std::string& uri)
      : mPid(pid), mData(dataFd), mBack(backFd), mAdapter(new PipeChannel(dataFd, backFd), uri.c_str()) {}
  ~BackendLink() override { finish(0); }
  IOAdapterIF& adapter() override { return mAdapter; }
  int finish(unsigned waitMs) override {
    if (mData >= 0) close(mData);
    mData = -1;
    int result = 0;
    if (mPid > 0) {
      int status = 0;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
      pid_t done;
      while ((done = waitpid(mPid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (done == 0) {
        kill(mPid, SIGTERM);
        waitpid(mPid, &status, 0);
        result = 1;
      } else {
        result = done == mPid && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
      }
      mPid = -1;
    }
    if (mBack >= 0) close(mBack);
    mBack = -1;
    return result;
  }

 private:
  pid_t mPid;
  int mData;
  int mBack;
  CupsIOAdapter mAdapter;
};

}  // namespace

std::unique_ptr<Link> openDeviceNode(const std::string& path, std::string& error) {
  std::unique_ptr<NodeLink> link(new NodeLink(path));
  // The device opens its channel itself; a node that does not open is told now.
  if (link->adapter().open() != IO_OPEN_LOCAL) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  link->adapter().close();
  return link;
}

std::unique_ptr<Link> startBackend(const std::vector<std::string>& argv, const std::string& deviceUri,
                                   std::string& error) {
  if (argv.empty()) {
    error = "no program to start";
    return nullptr;
  }
  // The program may end before the last frame is written.
  signal(SIGPIPE, SIG_IGN);
  int data[2], back[2];
  if (pipe2(data, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (pipe2(back, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    close(data[0]);
    close(data[1]);
    return nullptr;
  }
  for (int* fd : {&data[0], &data[1], &back[0], &back[1]}) *fd = lifted(*fd);
  std::vector<std::string> args = argv;
  std::vector<char*> raw;
  for (std::string& a : args) raw.push_back(&a[0]);
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, data[0], 0);
  posix_spawn_file_actions_adddup2(&actions, back[1], kBackChannelFd);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(data[0]);
  close(back[1]);
  if (rc != 0) {
    error = "cannot start " + argv[0] + ": " + std::strerror(rc);
    close(data[1]);
    close(back[0]);
    return nullptr;
  }
  return std::unique_ptr<Link>(new BackendLink(pid, data[1], back[0], deviceUri));
}

}  // namespace printerlink
