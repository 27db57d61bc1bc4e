// The data path on an arbitrary scan-data stream: decoding, interleaving
// and the chain, fed in pieces. The first bytes choose the page.
#include <cstdint>
#include <vector>

#include "scanlib/configreader.h"
#include "scanlib/databuffer.h"
#include "scanlib/imagehandlers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 300000) return 0;
  FlatFileReader config;
  config.SetIntOption("CURRENTDPI", 100);
  // At 100 dpi one pixel is 0.254 mm. A first byte of 99 with the low bit of the second clear
  // gives 25.41, and the extra 0.01 keeps a truncating conversion at 100 pixels.
  config.SetDoubleOption("CURRENTBRX", (1 + (data[0] | (data[1] & 1) << 8)) * 0.254 + 0.01);  // 1..512 px
  config.SetDoubleOption("CURRENTBRY", (1 + data[2]) * 0.254 + 0.01);
  config.SetIntOption("COLORDEPTH", data[1] & 2 ? 3 : 1);
  config.SetIntOption("COMPRESSION", 1);
  config.SetIntOption("COMPRESSIONTECH", 2);
  config.SetIntOption("BGRTORGB", data[1] & 4 ? 1 : 0);
  config.SetIntOption("FLATBEDSIDEFLIP", data[1] & 8 ? 1 : 0);
  ImageData image;
  image.SetAttributes(&config, 0);
  // The fourth byte serves twice here and again as the piece size: 0x23 passes 3 and 2, and gives
  // pieces of 1 + 35 * 16 = 561 bytes.
  if (data[1] & 16) image.SetInterleaveInfo(data[0], data[2], data[3] & 15, 0, data[3] >> 4);
  DeCompHandler decoder;
  decoder.Initialize(&config);
  InterleaveHandler interleaver;
  RawDataHandler chain;
  chain.SetUp(&config);
  DataBuffer scan;
  std::vector<unsigned char> sink(32768);
  const size_t piece = 1 + data[3] * 16;
  for (size_t at = 4; at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    scan.SetRawData(data + at, static_cast<int>(n));
    // Decoder, image and chain live across the loop, so coded data may be split at any byte. Each
    // piece is decoded before it is interleaved and passed on.
    if (decoder.Decompress(&scan, &image) < 0) break;
    interleaver.DoInterleave(&scan, &image);
    chain.Perform(&image);
    image.GetProcessedData(sink.data(), static_cast<int>(sink.size()));
  }
  return 0;
}
