// tambeldecode: decodes a file of Tambel chunks (as a scanner sends them,
// 32-line bands) into a PPM (colour) or PGM (grey).
//
//   tambeldecode CHUNKS --width W --height H --channels 1|3 > out.ppm
#include <cstdio>
#include <string>

#include "scantool.h"

int main(int argc, char** argv) {
  scantool::Options options;
  std::string error;
  if (!scantool::ParseOptions(argc, argv, options, error) || options.positional.size() != 1) {
    std::fprintf(stderr, "%s%susage: tambeldecode CHUNKS --width W --height H --channels 1|3 > out.ppm\n",
                 error.c_str(), error.empty() ? "" : "\n");
    return 2;
  }
  options.compressed = true;
  FlatFileReader config;
  if (!scantool::Run(config, options, options.positional[0], stdout, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
