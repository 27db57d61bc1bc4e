// lutpack: writes the driver's default colour tables.
//
//   lutpack defaults <directory>    writes <directory>/cvnpa08.lut (LUT3) and
//                                   <directory>/cvnpb08.lut (LUT2) and
//                                   <directory>/cvnpd08.lut (LUT3, family 6)
//   lutpack lut3 <file>             only the LUT3 table
//   lutpack lut2 <file>             only the LUT2 table
#include "defaulttables.h"
#include "lutpack.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Usage() {
  std::fprintf(stderr, "usage: lutpack defaults <directory> | lutpack lut3 <file> | lutpack lut2 <file>\n");
  return 2;
}

bool Write(bool (*make)(std::vector<uint8_t>&), const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!make(bytes)) {
    std::fprintf(stderr, "lutpack: cannot build %s\n", path.c_str());
    return false;
  }
  if (!lutpack::WriteFile(path, bytes)) {
    std::fprintf(stderr, "lutpack: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  const std::string cmd = argv[1], target = argv[2];
  if (cmd == "defaults") {
    const bool ok = Write(lutpack::MakeDefaultLut3, target + "/cvnpa08.lut") &&
                    Write(lutpack::MakeDefaultLut2, target + "/cvnpb08.lut") &&
                    Write(lutpack::MakeDefaultFamily6Lut3, target + "/cvnpd08.lut");
    return ok ? 0 : 1;
  }
  if (cmd == "lut3") return Write(lutpack::MakeDefaultLut3, target) ? 0 : 1;
  if (cmd == "lut2") return Write(lutpack::MakeDefaultLut2, target) ? 0 : 1;
  return Usage();
}
