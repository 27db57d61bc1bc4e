/*
 * Turns a raw or compressed scan stream into a PPM or PGM page of a fixed size. The parsed options
 * are written into the feature file's configuration, which then sets up the image, the decoder and
 * the handler chain. Data moves in small pieces from the input through decoding, interleaving and
 * the chain, and the results are gathered in one page buffer. The page is written out only after
 * the whole input has been decoded.
 */
#include "scantool.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "scanlib/databuffer.h"
#include "scanlib/imagehandlers.h"

namespace scantool {

namespace {

// An overflowing number needs no errno test: strtol clamps it to the limits of long, which lie
// outside the ranges asked for here.
bool ParseInt(const char* text, int low, int high, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!text[0] || *end || v < low || v > high) return false;
  value = static_cast<int>(v);
  return true;
}

// The extra %c catches trailing text: "5000,10,2" converts three fields and passes, "5000,10,2x"
// converts four and fails.
bool ParseTriple(const char* text, int& a, int& b, int& c) {
  char extra = 0;
  return std::sscanf(text, "%d,%d,%d%c", &a, &b, &c, &extra) == 3 && a > 0;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--adf") {
      o.adf = true;
    } else if (arg == "--compressed") {
      o.compressed = true;
    } else if (arg == "--width" && hasValue) {
      if (!ParseInt(argv[++i], 1, 1 << 20, o.width)) return error = "bad --width", false;
    } else if (arg == "--height" && hasValue) {
      if (!ParseInt(argv[++i], 1, 1 << 20, o.height)) return error = "bad --height", false;
    } else if (arg == "--channels" && hasValue) {
      if (!ParseInt(argv[++i], 1, 3, o.channels) || o.channels == 2) return error = "--channels is 1 or 3", false;
    } else if (arg == "--scanbar" && hasValue) {
      if (!ParseInt(argv[++i], 0, 99, o.scanbar)) return error = "bad --scanbar", false;
    } else if (arg == "--interleave" && hasValue) {
      o.interleave = true;
      if (!ParseTriple(argv[++i], o.fullWidth, o.offsetX, o.trim)) return error = "bad --interleave", false;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // An option whose value is missing ends up here too, since its own branch requires hasValue.
      // A lone "-" counts as positional.
      return error = "unknown or incomplete option " + arg, false;
    } else {
      o.positional.push_back(arg);
    }
  }
  if (o.width == 0 || o.height == 0) return error = "--width and --height are required", false;
  // Multiplied as long long, so the check itself cannot overflow. 1048576 x 1024 x 1 is
  // 1073741824, one more than the limit, and is refused.
  if (static_cast<long long>(o.width) * o.height * o.channels > INT_MAX / 2) return error = "page too large", false;
  return true;
}

bool Run(FlatFileReader& config, const Options& o, const std::string& input, FILE* out, std::string& error) {
  FILE* in = std::fopen(input.c_str(), "rb");
  if (!in) return error = "cannot open " + input, false;
  // The geometry is set before config is handed to the image, the decoder and the chain below.
  config.SetIntOption("PIXELS_PER_LINE", o.width);
  config.SetIntOption("LINES", o.height);
  config.SetIntOption("COLORDEPTH", o.channels);
  config.SetIntOption("BYTES_PER_LINE", o.width * o.channels);
  if (o.scanbar) config.SetIntOption("SCANBARID", o.scanbar);
  if (o.compressed) {
    config.SetIntOption("COMPRESSION", 1);
    config.SetIntOption("COMPRESSIONTECH", 2);
  }
  ImageData image;
  image.SetAttributes(&config, o.adf ? 1 : 0);
  if (o.interleave) image.SetInterleaveInfo(o.fullWidth, o.height, o.offsetX, 0, o.trim);
  DeCompHandler decoder;
  decoder.Initialize(&config);
  InterleaveHandler interleaver;
  RawDataHandler chain;
  chain.SetUp(&config);

  const size_t pageBytes = static_cast<size_t>(o.width) * o.height * o.channels;
  std::vector<unsigned char> page;
  page.reserve(pageBytes);
  DataBuffer scan;
  std::vector<unsigned char> piece(4096), drained(32768);
  bool ok = true;
  for (;;) {
    const size_t n = std::fread(piece.data(), 1, piece.size(), in);
    // At the end of input n is 0: no data is added, but the handlers run once more before the loop
    // ends, so what they still hold can come out.
    if (n > 0) scan.SetRawData(piece.data(), static_cast<int>(n));
    if (decoder.Decompress(&scan, &image) < 0) {
      error = "the scan data cannot be decoded";
      ok = false;
      break;
    }
    interleaver.DoInterleave(&scan, &image);
    chain.Perform(&image);
    for (int got; (got = image.GetProcessedData(drained.data(), static_cast<int>(drained.size()))) > 0;) {
      // Bytes past the page are dropped, yet the draining goes on until the image has nothing left
      // to give.
      const size_t take = std::min<size_t>(static_cast<size_t>(got), pageBytes - page.size());
      page.insert(page.end(), drained.begin(), drained.begin() + static_cast<long>(take));
    }
    if (n == 0) break;
  }
  std::fclose(in);
  if (!ok) return false;
  // A page that is not the one asked for is still written, for a look at
  // it, but the run fails.
  const size_t whole = page.size();
  // Filled up with zeros so that the data matches the size in the header; whole keeps the real
  // count for the error below.
  if (whole < pageBytes) page.resize(pageBytes, 0);
  std::fprintf(out, "P%d\n%d %d\n255\n", o.channels == 1 ? 5 : 6, o.width, o.height);
  if (std::fwrite(page.data(), 1, page.size(), out) != page.size()) return error = "cannot write the image", false;
  if (whole < pageBytes) {
    return error = "short page: " + std::to_string(whole) + " of " + std::to_string(pageBytes) +
                   " bytes, the rest is black",
           false;
  }
  if (image.GetExcessBytes() > 0) {
    return error = std::to_string(image.GetExcessBytes()) + " bytes past the page of " + std::to_string(pageBytes) +
                   " bytes, left out",
           false;
  }
  return true;
}

}  // namespace scantool
