#include "demon/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace demon {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

ReadFileResult ReadSmallFile(const char* path, std::size_t maxBytes, std::string& out) {
  out.clear();
  if (!path) return READ_FILE_CANNOT_OPEN;
  // O_NONBLOCK: a FIFO planted under the name must not hold the open.
  Fd fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return errno == ENOENT ? READ_FILE_MISSING : READ_FILE_CANNOT_OPEN;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return READ_FILE_FAILED;
  if (!S_ISREG(st.st_mode)) return READ_FILE_NOT_REGULAR;
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) return READ_FILE_TOO_LARGE;
  // One byte more than the size: a file that grew since fstat shows as
  // too large instead of being cut.
  std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = ::read(fd.get(), &bytes[have], bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return READ_FILE_FAILED;
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have > static_cast<std::size_t>(st.st_size)) return READ_FILE_TOO_LARGE;
  bytes.resize(have);
  out.swap(bytes);
  return READ_FILE_OK;
}

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace demon
