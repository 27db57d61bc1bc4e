// The scan data path as the development tools run it: a file of scan data
// (raw lines or Tambel chunks) goes in 4 KB pieces through decoding,
// interleaving and the manipulation chain, and the page comes out as a
// binary PPM (colour) or PGM (grey).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "scanlib/configreader.h"

namespace scantool {

struct Options {
  int width = 0;
  int height = 0;
  int channels = 3;
  bool adf = false;         // a feeder page (the feeder's side flip)
  bool compressed = false;  // Tambel chunks
  int scanbar = 0;          // "SCANBARID"
  bool interleave = false;  // lines arrive as even and odd halves
  int fullWidth = 0, offsetX = 0, trim = 0;
  std::vector<std::string> positional;
};

// Parses --width W --height H --channels C [--adf] [--compressed]
// [--scanbar N] [--interleave FULLWIDTH,OFFSETX,TRIM] and positional
// arguments. False with `error` set on a bad or missing value.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

// Stores the page geometry and switches of `options` in `config` and runs
// the file at `input` through the data path into `out`. False with `error`
// set when the file cannot be read or the data cannot be decoded.
bool Run(FlatFileReader& config, const Options& options, const std::string& input, FILE* out, std::string& error);

}  // namespace scantool
