/*
 * Decompresses image bands from a ring buffer, one chunk per call to Decomp. StartDecomp must set
 * the scan's width and channel count first, since the size checks and the output count depend on
 * them. Each chunk opens with a big-endian header, which is checked before the Tambel object gets
 * the data. The read index carries over between calls, so the caller must keep passing the same
 * ring with the same size.
 */
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "scanlib/cdecomp.h"
#include "tambel.h"

namespace {

uint32_t BigEndian32(const unsigned char* p) {
  // The casts keep the top byte from being shifted into the sign bit of an int. Bytes 0, 0, 1, 44
  // give 300.
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

// Works in 64 bits so that adding unit - 1 cannot overflow for a 32-bit width.
int64_t RoundUp(int64_t v, int64_t unit) { return (v + unit - 1) / unit * unit; }

}  // namespace

CDecompTambel::CDecompTambel(int byteStuffing)
    : m_pTambel(new (std::nothrow) tambel::Tambel), m_ByteStuffing(byteStuffing) {
  if (m_pTambel) m_pTambel->SetByteStuffing(byteStuffing);
}

CDecompTambel::~CDecompTambel() = default;

uint32_t CDecompTambel::GetChunkSize(const unsigned char* chunk) { return BigEndian32(chunk); }
uint32_t CDecompTambel::GetChunkHeight(const unsigned char* chunk) { return BigEndian32(chunk + 4); }
uint32_t CDecompTambel::GetChunkWidth(const unsigned char* chunk) { return BigEndian32(chunk + 8); }
uint32_t CDecompTambel::GetChunkQualityFactor(const unsigned char* chunk) { return BigEndian32(chunk + 12); }

int CDecompTambel::StartDecomp(int width, int height, int channels, int bytesPerChannel) {
  m_Width = width;
  m_Height = height;
  m_NumChannels = channels;
  m_BytesPerChannel = bytesPerChannel;
  const int64_t w = width > 0 ? width : 0;
  const int64_t ch = channels == 1 ? 1 : 3;
  // The padding matches RaisedWidth. A line of 100 pixels in three channels gets 4 * 3 = 12 bytes
  // with byte stuffing, up to 104 pixels; without it 300 % 48 = 12 gives 36 bytes, up to 112
  // pixels.
  int64_t pad = 0;
  if (m_ByteStuffing) {
    if (w % 8) pad = (8 - w % 8) * ch;
  } else {
    const int64_t rest = (w * ch) % 48;
    if (rest) pad = 48 - rest;
  }
  m_NumPadBytesPerLine = static_cast<int>(pad);
  return 0;
}

int CDecompTambel::RaisedWidth(uint32_t width) const {
  int64_t unit = 8;
  if (!m_ByteStuffing) unit = m_NumChannels == 1 ? 48 : 16;
  const int64_t raised = RoundUp(width, unit);
  return raised > INT_MAX ? INT_MAX : static_cast<int>(raised);
}

// Counts the raised size because that is what the decompressor is told to write, so the output
// buffer needs room for the padding too.
int64_t CDecompTambel::BandBytes(uint32_t width, uint32_t height) const {
  return int64_t{RaisedWidth(width)} * RaisedHeight(height) * (m_NumChannels == 1 ? 1 : 3);
}

bool CDecompTambel::HeaderFits(uint32_t size, uint32_t width, uint32_t height) const {
  if (size < kHeaderSize || height > kMaxLinesPerBand) return false;
  // A chunk may be as wide as the scan rounded up to 8: a scan of 100 pixels accepts up to 104.
  const int64_t widest = RoundUp(m_Width > 0 ? m_Width : 0, 8);
  return width <= widest;
}

int CDecompTambel::Decomp(unsigned char* input, int inputSize, int* bytesConverted, unsigned char* output,
                          int outputSize, int* bytesGenerated) {
  if (!input || !output || !bytesConverted || !bytesGenerated) {
    log_debug("Null pointer passed!");
    return DECOMP_ERROR;
  }
  if (!m_pTambel || inputSize < kHeaderSize || m_InputIndex < 0 || m_InputIndex >= inputSize) return DECOMP_ERROR;

  // The header may wrap around the end of the ring.
  unsigned char header[kHeaderSize];
  for (int i = 0; i < kHeaderSize; ++i) header[i] = input[(m_InputIndex + i) % inputSize];
  const uint32_t size = GetChunkSize(header);
  log_debug(inputSize - m_InputIndex < kHeaderSize ? "after getchunksize = %d" : "dwChunkSize = %d",
            static_cast<int>(size));
  // Errors from here up to the decompression leave the read index alone, so the next call meets
  // the same chunk again.
  if (size < kHeaderSize || size > static_cast<uint32_t>(inputSize)) {
    log_debug("chunk size %u does not fit the input of %d bytes", size, inputSize);
    return DECOMP_ERROR;
  }
  const uint32_t quality = GetChunkQualityFactor(header);
  const uint32_t width = GetChunkWidth(header);
  const uint32_t height = GetChunkHeight(header);
  log_debug("GetChunkQualityFactor = %u", quality);
  log_debug("after getchunkwidth = %u", width);
  log_debug("after getchunkheight = %u", height);

  int result = tambel::kOk;
  // A chunk of zero width holds no pixels: it is consumed whole and reported as completed with no
  // output.
  if (width == 0) {
    *bytesConverted = static_cast<int>(size);
    *bytesGenerated = 0;
  } else {
    if (!HeaderFits(size, width, height) || BandBytes(width, height) > outputSize) {
      log_debug("chunk of %u x %u pixels does not fit the scan", width, height);
      return DECOMP_ERROR;
    }
    unsigned char* chunk = input + m_InputIndex;
    unsigned char* copy = nullptr;
    // The decompressor needs contiguous data, so a wrapped chunk is joined in a copy. With a ring
    // of 1000, index 900 and size 300, 100 bytes come from the end and 200 from the start.
    if (static_cast<int64_t>(m_InputIndex) + size > inputSize) {
      copy = static_cast<unsigned char*>(std::malloc(size));
      if (!copy) return DECOMP_ERROR;
      const size_t first = static_cast<size_t>(inputSize - m_InputIndex);
      std::memcpy(copy, input + m_InputIndex, first);
      std::memcpy(copy + first, input, size - first);
      chunk = copy;
    }
    // Compared while unsigned, so a huge value becomes 100 and not a negative int.
    m_pTambel->QualityFactor(quality > 100 ? 100 : static_cast<int>(quality));
    const int w = RaisedWidth(width), h = RaisedHeight(height);
    const int dataSize = static_cast<int>(size) - kHeaderSize;
    if (m_NumChannels == 1) {
      result = m_pTambel->DecompressOnePlane(chunk + kHeaderSize, dataSize, output, w, h, nullptr, nullptr);
      log_debug("after oneplane");
    } else {
      result = m_pTambel->DecompressThreePlanes(chunk + kHeaderSize, dataSize, output, w, h, nullptr, nullptr);
    }
    std::free(copy);
    // Counts lines of the scan's own width, without the padding that BandBytes includes.
    const int64_t generated = int64_t{m_NumChannels == 1 ? 1 : 3} * (m_Width > 0 ? m_Width : 0) * height;
    *bytesGenerated = generated > INT_MAX ? INT_MAX : static_cast<int>(generated);
    *bytesConverted = static_cast<int>(size);
  }
  // Moves on even when decompression failed, so the next call starts at the following chunk. As
  // size is at most inputSize, one subtraction is enough to wrap.
  m_InputIndex += static_cast<int>(size);
  if (m_InputIndex >= inputSize) m_InputIndex -= inputSize;

  if (result == tambel::kOk) return DECOMP_LINE_COMPLETED;
  // These three codes become DECOMP_ERROR; other failures reach the caller unchanged.
  if (result == tambel::kErrWidth || result == tambel::kErrHeight || result == tambel::kErrRuns) return DECOMP_ERROR;
  return result;
}
