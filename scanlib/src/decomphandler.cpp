/*
 * Decodes compressed chunks inside a DataBuffer, replacing each one with its plain lines.
 * Initialize must run first, as it creates the decoder and takes the page geometry from the
 * configuration. Decompress then checks the header of each chunk at the front of the raw bytes,
 * and DecodeChunk decodes it into output_ and swaps the lines in as processed bytes. An incomplete
 * chunk stays raw until a later call brings the rest. Without a decoder, or for a page that needs
 * interleaving, the bytes pass through unchanged.
 */
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "scanlib/imagehandlers.h"

namespace {

constexpr int kTambel = 2;

// The most one coded block can take: a DC code with its bits, 63 AC codes
// with theirs, every byte stuffed.
constexpr int64_t kWorstBlockBytes = 2 * (11 + 11 + 63 * (16 + 10) + 7) / 8;

}  // namespace

int DeCompHandler::Initialize(ConfigReader* config) {
  if (!config) return 0;
  log_debug("DeCompHandler Initialize called");
  CompressionType = config->GetIntOption("COMPRESSIONTECH");
  if (config->GetIntOption("COMPRESSION") == 1) {
    log_debug("Compression is on");
    if (CompressionType == kTambel) {
      DeCompressor.reset(new (std::nothrow) CDecompTambel(1));
      log_debug("Type is Tambel4");
    }
  }
  // Tests the decoder and not the options: one made by an earlier call is kept and gets the new
  // geometry.
  if (!DeCompressor) return 1;
  width = config->GetIntOption("PIXELS_PER_LINE");
  height = config->GetIntOption("LINES");
  channels = config->GetIntOption("COLORDEPTH");
  complevel = config->GetIntOption("COMPRESSIONLEVEL");
  bits_per_channel = 8;
  stride = config->GetIntOption("BYTES_PER_LINE");
  log_debug("width = %d", width);
  log_debug("height = %d", height);
  log_debug("channels = %d", channels);
  DeCompressor->SetQualityFactor(complevel);
  DeCompressor->StartDecomp(width, height, channels, channels * 8);
  return 1;
}

// A page's chunk is never larger than the page's raw bytes, or than one
// band of the page's width at its worst coding when that is more (tiny
// pages at high quality).
int64_t DeCompHandler::ChunkLimit() const {
  const int64_t page = static_cast<int64_t>(std::max(stride, 0)) * std::max(height, 0);
  // Blocks are 8 pixels wide and partial ones count in full: a width of 20 gives 3 across.
  // Negative settings count as 0.
  const int64_t blocks = (static_cast<int64_t>(std::max(width, 0)) + 7) / 8 * (CDecompTambel::kMaxLinesPerBand / 8);
  const int64_t band = CDecompTambel::kHeaderSize + blocks * (channels == 1 ? 1 : 3) * kWorstBlockBytes;
  // The cap lets an accepted chunk size be cast to int.
  return std::min<int64_t>(std::max(page, band), INT_MAX);
}

int DeCompHandler::Decompress(DataBuffer* ScanData, ImageData* image) {
  if (!ScanData || !image) return 0;
  if (!DeCompressor) {
    log_debug("Decompression is not needed.");
    ScanData->SetProcessedDataSize(ScanData->GetRawDataSize());
    return 1;
  }
  // Set through SetInterleaveInfo when a page marker carries the flag value 1.
  if (image->GetInterleave()) {
    log_debug("Data needs interleaving so no decompression needed.");
    ScanData->SetProcessedDataSize(ScanData->GetRawDataSize());
    return 1;
  }
  if (ScanData->GetRawDataSize() == 0) {
    log_debug("There's nothing to decompress.");
    return 0;
  }
  int decoded = 0;
  // The raw size is read again on each pass because DecodeChunk takes the chunk out of the raw
  // bytes.
  for (int raw = ScanData->GetRawDataSize(); raw > 0; raw = ScanData->GetRawDataSize()) {
    // Every chunk starts with its header, whatever technique kept the
    // decoder alive from an earlier page.
    if (raw < CDecompTambel::kHeaderSize) {
      log_debug("cannot decompress ... not enough data");
      break;
    }
    int length = raw;
    if (CompressionType == kTambel) {
      const unsigned char* header = ScanData->GetRawDataPtr();
      const uint32_t size = CDecompTambel::GetChunkSize(header);
      const uint32_t w = CDecompTambel::GetChunkWidth(header);
      const uint32_t h = CDecompTambel::GetChunkHeight(header);
      // Checked before waiting for the whole chunk; an impossible size would otherwise keep the
      // loop waiting for bytes that never come. A width of 0 skips the geometry check, since such
      // a chunk yields no lines.
      if (size > ChunkLimit() || (w != 0 && !DeCompressor->HeaderFits(size, w, h)) ||
          size < static_cast<uint32_t>(CDecompTambel::kHeaderSize)) {
        log_debug("CHUNKSIZE = %u refused (%u x %u pixels)", size, w, h);
        return DECOMPRESS_ERROR;
      }
      if (size > static_cast<uint32_t>(raw)) {
        log_debug("cannot decompress ... not enough data");
        break;
      }
      length = static_cast<int>(size);
    }
    if (DecodeChunk(ScanData, length) != 1) return DECOMPRESS_ERROR;
    ++decoded;
  }
  // 0 asks for more data: not one whole chunk was there. A cut chunk behind a decoded one still
  // gives 1.
  return decoded ? 1 : 0;
}

// Decodes the chunk at the front of the raw bytes and puts its lines in its
// place. The output block follows the chunk's own geometry.
int DeCompHandler::DecodeChunk(DataBuffer* ScanData, int length) {
  unsigned char* chunk = ScanData->GetRawDataPtr();
  const uint32_t chunkWidth = CDecompTambel::GetChunkWidth(chunk);
  const uint32_t chunkHeight = CDecompTambel::GetChunkHeight(chunk);
  // For a width of 0 the band is empty, yet the decoder still gets the chunk, which is then
  // removed with nothing in its place.
  const int64_t band = chunkWidth ? DeCompressor->BandBytes(chunkWidth, chunkHeight) : 0;
  if (band > INT_MAX) return DECOMPRESS_ERROR;
  log_debug("GetNumPadBytesPerLine = %d", DeCompressor->GetNumPadBytesPerLine());
  log_debug("GetMaxLinesPerBand = %d", DeCompressor->GetMaxLinesPerBand());
  log_debug("OutBufferSize = %d", static_cast<int>(band));
  // Grows only, so one allocation serves later chunks. The extra byte keeps data() non-null for an
  // empty band.
  if (output_.size() < static_cast<size_t>(std::max<int64_t>(band, 1))) output_.resize(static_cast<size_t>(band) + 1);

  int converted = 0, generated = 0;
  const int result = DeCompressor->Decomp(chunk, length, &converted, output_.data(), static_cast<int>(band),
                                          &generated);
  log_debug("BytesGen = %d", generated);
  log_debug("BytesConverted = %d", converted);
  // The decoder must use up exactly the chunk; a different count means that header and content
  // disagree.
  if (result != CDecomp::DECOMP_LINE_COMPLETED || converted != length) {
    log_debug("Decompression failed: %d", result);
    return DECOMPRESS_ERROR;
  }

  const int lines = chunkWidth && stride > 0 ? static_cast<int>(chunkHeight) : 0;
  // The decoder's own row length, which can differ from the page's stride.
  const int64_t rowPitch = band && chunkHeight ? band / CDecompTambel::RaisedHeight(chunkHeight) : 0;
  const int64_t bytes = static_cast<int64_t>(lines) * std::max(stride, 0);
  if (bytes > INT_MAX) return DECOMPRESS_ERROR;
  // May move the stored bytes, so chunk must not be used after this. The decoded rows are not
  // affected, as they lie in output_.
  unsigned char* to = ScanData->ReplaceRawFront(length, static_cast<int>(bytes));
  if (!to && bytes > 0) return DECOMPRESS_ERROR;
  // With a stride of 20, rows of 24 bytes are cut to 20, and rows of 16 are padded with 4 zero
  // bytes.
  const size_t copy = static_cast<size_t>(std::min<int64_t>(stride, rowPitch));
  for (int i = 0; i < lines; ++i, to += stride) {
    log_debug("LinesPerBand = %d", i);
    std::memcpy(to, output_.data() + i * rowPitch, copy);
    if (copy < static_cast<size_t>(stride)) std::memset(to + copy, 0, stride - copy);
  }
  log_debug("Decompression successful!");
  return 1;
}
