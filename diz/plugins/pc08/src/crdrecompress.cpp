#include <pcg/crdrecompress.h>

#include "bytescan.h"

#include <cstdlib>
#include <cstring>

namespace {

// Field maxima of the two command forms.
constexpr uint32_t kLiteralOffsetMax = 15;
constexpr uint32_t kLiteralCountMax = 7;
constexpr uint32_t kRunOffsetMax = 3;
constexpr uint32_t kRunCountMax = 31;

// Extension bytes of a value in a field whose maximum is `max`.
uint32_t ExtensionBytes(uint32_t value, uint32_t max) { return value < max ? 0 : (value - max) / 255 + 1; }

unsigned char* PutExtension(unsigned char* out, uint32_t value, uint32_t max) {
  if (value < max) return out;
  uint32_t rest = value - max;
  while (rest >= 255) {
    *out++ = 255;
    rest -= 255;
  }
  *out++ = static_cast<unsigned char>(rest);
  return out;
}

// Every buffer size a 32-bit length can describe; more cannot be had.
constexpr uint64_t kMaxBufferBytes = 0xFFFFFFFFull;

}  // namespace

DataStreamCompression::~DataStreamCompression() = default;

CRDRECompress::~CRDRECompress() {
  std::free(m_pbCode);
  std::free(m_pbRunScratch);
}

uint64_t CRDRECompress::MaxCodeLength(uint64_t rowLength) {
  // A run-by-run code stays below the capacity (row + 16); the whole-row
  // command takes its byte, its count extensions and at most the row.
  const uint64_t runByRun = rowLength + 15;
  const uint64_t whole = 1 + (rowLength / 255 + 1) + rowLength;
  return runByRun > whole ? runByRun : whole;
}

uint32_t CRDRECompress::Initialize(uint32_t rowLength) {
  std::free(m_pbCode);
  std::free(m_pbRunScratch);
  m_pbCode = m_pbRunScratch = nullptr;
  m_b4RowLength = 0;
  m_b4CodeCapacity = 0;
  m_b4CodeLength = 0;
  m_b8CodeBufferBytes = 0;
  const uint64_t codeBytes = MaxCodeLength(rowLength);
  const uint64_t scratchBytes = uint64_t{rowLength} + 16;
  if (codeBytes > kMaxBufferBytes) return 0;
  m_pbCode = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(codeBytes)));
  m_pbRunScratch = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(scratchBytes)));
  if (!m_pbCode || !m_pbRunScratch) {
    std::free(m_pbCode);
    std::free(m_pbRunScratch);
    m_pbCode = m_pbRunScratch = nullptr;
    return 0;
  }
  m_b4RowLength = rowLength;
  m_b4CodeCapacity = static_cast<uint32_t>(scratchBytes);
  m_b8CodeBufferBytes = codeBytes;
  return 1;
}

void CRDRECompress::SetSeedRowPointer(unsigned char* row, uint32_t length) {
  m_pbSeed = row;
  m_b4SeedLength = row ? length : 0;
}

uint32_t CRDRECompress::DoRunLengthEncoding(const unsigned char* bytes, unsigned char* output, uint32_t length,
                                            uint32_t capacity) {
  uint32_t written = 0;
  uint32_t i = 0;
  while (i < length) {
    const unsigned char value = bytes[i];
    uint32_t run = 1;
    while (run < 256 && i + run < length && bytes[i + run] == value) ++run;
    if (written + 2 > capacity) return 0;
    output[written++] = static_cast<unsigned char>(run - 1);
    output[written++] = value;
    i += run;
  }
  return written;
}

bool CRDRECompress::AppendCommand(uint32_t offset, uint32_t countMinus1, const unsigned char* bytes,
                                  uint32_t runLength, uint64_t capacity) {
  const uint32_t count = countMinus1 + 1;
  uint32_t pairs = 0;
  // Pairs are tried within the count (the scratch holds a row and more):
  // they are used only when not longer. Every run of equal bytes takes a
  // pair at least, so when the runs alone pass the count the pairs are not
  // tried at all.
  if (runLength && count <= uint64_t{m_b4RowLength} + 16 &&
      2 * (uint64_t{count} - pcg::EqualNeighbours(bytes, count)) <= count)
    pairs = DoRunLengthEncoding(bytes, m_pbRunScratch, count, count);
  const bool run = pairs != 0;
  const uint32_t offsetMax = run ? kRunOffsetMax : kLiteralOffsetMax;
  const uint32_t countMax = run ? kRunCountMax : kLiteralCountMax;
  const uint32_t payload = run ? pairs : count;
  const uint64_t size = uint64_t{payload} + 1 + ExtensionBytes(offset, offsetMax) + ExtensionBytes(countMinus1, countMax);
  if (m_b4CodeLength + size >= capacity) return false;
  unsigned char* out = m_pbCode + m_b4CodeLength;
  const uint32_t offsetField = offset < offsetMax ? offset : offsetMax;
  const uint32_t countField = countMinus1 < countMax ? countMinus1 : countMax;
  *out++ = static_cast<unsigned char>(run ? 0x80 | offsetField << 5 | countField : offsetField << 3 | countField);
  out = PutExtension(out, offset, offsetMax);
  out = PutExtension(out, countMinus1, countMax);
  std::memcpy(out, run ? m_pbRunScratch : bytes, payload);
  m_b4CodeLength += static_cast<uint32_t>(size);
  return true;
}

uint32_t CRDRECompress::BuildString(uint32_t offset, uint32_t countMinus1, const unsigned char* bytes,
                                    uint32_t runLength) {
  if (!m_pbCode || !bytes) return 0;
  return AppendCommand(offset, countMinus1, bytes, runLength, m_b4CodeCapacity) ? 1 : 0;
}

uint32_t CRDRECompress::DoCRDREncoding(const unsigned char* seed, const unsigned char* row, uint32_t length,
                                       uint32_t runLength, uint32_t* codeLength, const unsigned char** code) {
  m_b4CodeLength = 0;
  uint32_t answer = 0;
  if (seed && row && m_pbCode && length <= m_b4RowLength) {
    m_b4CodeCapacity = length + 16;
    answer = 1;
    size_t start = 0;
    size_t i = pcg::FirstDifference(row, seed, 0, length);
    while (i < length) {
      const size_t end = pcg::FirstEquality(row, seed, i + 1, length);
      if (!BuildString(static_cast<uint32_t>(i - start), static_cast<uint32_t>(end - i - 1), row + i, runLength)) {
        // The runs cost more than the row: the whole row as one command,
        // which the buffer always holds.
        m_b4CodeLength = 0;
        AppendCommand(0, length - 1, row, runLength, m_b8CodeBufferBytes + 1);
        answer = 0;
        break;
      }
      start = end;
      i = pcg::FirstDifference(row, seed, end, length);
    }
  }
  if (codeLength) *codeLength = m_b4CodeLength;
  if (code) *code = m_pbCode;
  return answer;
}

#if defined(CVN_FAMILY_PB08)
uint32_t CRDRECompress::CompressRasterDataBand(const unsigned char* rows, int32_t rowLength, int32_t rowCount,
                                               unsigned char* output, int32_t outputCapacity,
                                               int32_t* outputLength) {
  const uint32_t runLength = 1;
#else
uint32_t CRDRECompress::CompressRasterDataBand(const unsigned char* rows, int32_t rowLength, int32_t rowCount,
                                               unsigned char* output, int32_t outputCapacity, int32_t* outputLength,
                                               uint32_t runLength) {
#endif
  if (outputLength) *outputLength = 0;
  if (!rows || !output || !m_pbSeed || !outputLength || rowLength < 0 || rowCount < 0 || outputCapacity < 0)
    return 0;
  const uint32_t n = static_cast<uint32_t>(rowLength);
  // A row the seed or the code buffer cannot take would code as "unchanged".
  if (n > m_b4SeedLength || n > m_b4RowLength) return 0;
  uint64_t written = 0;
  for (int32_t r = 0; r < rowCount; ++r) {
    const unsigned char* row = rows + static_cast<size_t>(r) * n;
    uint32_t length = 0;
    const unsigned char* code = nullptr;
    DoCRDREncoding(m_pbSeed, row, n, runLength, &length, &code);
    // The length field has 16 bits, and the output its capacity.
    if (length > 0xFFFF || written + 2 + length > static_cast<uint64_t>(outputCapacity)) return 0;
    output[written] = static_cast<unsigned char>(length >> 8);
    output[written + 1] = static_cast<unsigned char>(length);
    std::memcpy(output + written + 2, code, length);
    written += 2 + length;
    if (length) std::memcpy(m_pbSeed, row, n);
  }
  *outputLength = static_cast<int32_t>(written);
  return 1;
}
