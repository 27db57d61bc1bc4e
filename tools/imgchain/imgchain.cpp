// imgchain: runs a scan page through a scanner model's data path, as the
// backend would: decoding when the data is compressed, interleaving, and
// the feature file's manipulation chain (BGR to RGB, side flip, colour
// correction through libscanadjust). Writes a PPM (colour) or PGM (grey).
//
//   imgchain FEATUREFILE DATA --width W --height H [--channels 1|3] [--adf]
//            [--compressed] [--scanbar N] [--interleave FULLWIDTH,OFFSETX,TRIM]
//            > out.ppm
#include <cstdio>
#include <string>

#include "scantool.h"

int main(int argc, char** argv) {
  scantool::Options options;
  std::string error;
  if (!scantool::ParseOptions(argc, argv, options, error) || options.positional.size() != 2) {
    std::fprintf(stderr, "%s%susage: imgchain FEATUREFILE DATA --width W --height H [--channels 1|3] [--adf]\n"
                 "                [--compressed] [--scanbar N] [--interleave FULLWIDTH,OFFSETX,TRIM] > out.ppm\n",
                 error.c_str(), error.empty() ? "" : "\n");
    return 2;
  }
  FlatFileReader config;
  if (!config.LoadConfig(options.positional[0].c_str())) {
    std::fprintf(stderr, "cannot read feature file %s\n", options.positional[0].c_str());
    return 1;
  }
  if (!scantool::Run(config, options, options.positional[1], stdout, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
