// The data path between the transport and the front end: decoding of
// compressed chunks, interleaving, and the manipulation chain.
#pragma once

#include <memory>
#include <vector>

#include "scanlib/cdecomp.h"
#include "scanlib/clogger.h"
#include "scanlib/configreader.h"
#include "scanlib/databuffer.h"
#include "scanlib/manipulation.h"

// The manipulation chain of an open scanner, built from the feature file.
class RawDataHandler : public CLogger {
 public:
  // Builds the chain: BGR to RGB, side flip, colour correction, each when
  // its key is set. A second call replaces the chain.
  void SetUp(ConfigReader* config);
  // Runs the chain over the image's whole raw lines and marks them
  // processed; 0 when a chain exists and not one whole line is raw. Without
  // a chain every raw byte is marked processed.
  int Perform(ImageData* image);
  // Puts the scan bar's digit into the "COLORLUT" and "GRAYLUT" paths.
  int CheckForMultipleScanbars(ConfigReader* config);

  void Append(std::unique_ptr<IManipulation> step) { IM.push_back(std::move(step)); }
  size_t ChainLength() const { return IM.size(); }
  IManipulation* Step(size_t i) const { return IM[i].get(); }

 private:
  std::vector<std::unique_ptr<IManipulation>> IM;
};

// Puts interleaved lines (even pixels, then odd pixels) back in order.
class InterleaveHandler : public CLogger {
 public:
  // 1 interleaved, 0 moved without interleaving, -1 not enough data.
  int DoInterleave(DataBuffer* ScanData, ImageData* image);
  // One line from the front of the processed bytes into the image.
  void InterleaveLine(DataBuffer* ScanData, ImageData* image);

 private:
  std::vector<unsigned char> line_, built_;
};

// Decodes the compressed chunks of a page.
class DeCompHandler : public CLogger {
 public:
  // Decompress: the page cannot be decoded (damaged or oversized chunk);
  // the scanner handle ends the page with an I/O error.
  enum { DECOMPRESS_ERROR = -1 };

  // Prepares the decoder for a page; 1.
  int Initialize(ConfigReader* config);
  // Decodes every complete chunk of the scan data's raw bytes into decoded
  // lines, which become processed bytes in front of the rest. 1 done (or
  // nothing needed), 0 nothing decoded yet (a chunk waits for more data),
  // DECOMPRESS_ERROR.
  int Decompress(DataBuffer* ScanData, ImageData* image);

  bool HasDecoder() const { return DeCompressor != nullptr; }

 private:
  int DecodeChunk(DataBuffer* ScanData, int length);
  // The largest chunk this page can have.
  int64_t ChunkLimit() const;

  std::unique_ptr<CDecompTambel> DeCompressor;
  int CompressionType = 0;
  int width = 0, height = 0, channels = 0, complevel = 0, bits_per_channel = 0, stride = 0;
  std::vector<unsigned char> output_;  // decoded band, reused from chunk to chunk
};
