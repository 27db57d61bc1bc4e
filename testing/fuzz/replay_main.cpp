// Replays files (or every file of directories) through a libFuzzer entry
// point, so fuzz corpora run as ordinary tests with any compiler.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int replay_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: cannot open %s\n", path.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An exact-size heap copy, so sanitizers see reads past the end.
  std::vector<uint8_t> exact(bytes);
  LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
  return 0;
}

int replay(const std::string& path, unsigned& count) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    std::fprintf(stderr, "replay: no such file %s\n", path.c_str());
    return 1;
  }
  if (!S_ISDIR(st.st_mode)) {
    ++count;
    return replay_file(path);
  }
  DIR* dir = opendir(path.c_str());
  if (!dir) return 1;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(path + "/" + n);
  }
  closedir(dir);
  int rc = 0;
  for (const auto& n : names) rc |= replay(n, count);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned count = 0;
  int rc = 0;
  for (int i = 1; i < argc; ++i) rc |= replay(argv[i], count);
  // Also exercise the empty input, which corpora rarely hold.
  LLVMFuzzerTestOneInput(nullptr, 0);
  std::printf("replayed %u inputs\n", count);
  return rc;
}
