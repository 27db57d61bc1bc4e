// cocodata OUTPUT: writes the default colour-correction data file.
#include <cstdio>

#include "cocodata.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cocodata OUTPUT\n");
    return 2;
  }
  const std::vector<uint8_t> file = cocodata::MakeDefaultCoCoData();
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  // The close comes first in the test so that it runs even after a short write; an error that
  // shows only when buffered bytes are flushed also ends in exit code 1.
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "cocodata: writing %s failed\n", argv[1]);
    return 1;
  }
  return 0;
}
