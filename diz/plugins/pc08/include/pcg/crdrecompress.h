// Delta-row coding of raster lines (compressed replacement delta rows): each
// row is coded as the runs of bytes that differ from a seed row, as literal
// bytes or as (repeat, value) pairs.
//
// A command: one command byte, offset extension bytes, count extension
// bytes, then the replacement bytes or pairs.
//   literal     bit 7 = 0, bits 6-3 offset (0-15), bits 2-0 count - 1 (0-7)
//   run length  bit 7 = 1, bits 6-5 offset (0-3), bits 4-0 count - 1 (0-31)
// A field at its maximum is followed by extension bytes carrying the value
// less the maximum: 255 while more remains, then one byte below 255. The
// offset counts the bytes taken from the seed since the previous run; after
// the last command the rest of the row equals the seed. An empty code means
// the row equals its seed.
//
// A coded band is, for each row, a 16-bit big-endian length and that many
// bytes of commands.
#pragma once

#include <cstddef>
#include <cstdint>

class DataStreamCompression {
 public:
  virtual ~DataStreamCompression();
  virtual uint32_t Initialize() = 0;
  virtual uint32_t Initialize(uint32_t rowLength) = 0;
  // Codes `rowCount` rows of `rowLength` bytes into `output`, which holds
  // `outputCapacity` bytes; 1 with `*outputLength` set, 0 when something is
  // missing or the band does not fit.
#if defined(CVN_FAMILY_PB08)
  virtual uint32_t CompressRasterDataBand(const unsigned char* rows, int32_t rowLength, int32_t rowCount,
                                          unsigned char* output, int32_t outputCapacity,
                                          int32_t* outputLength) = 0;
#else
  virtual uint32_t CompressRasterDataBand(const unsigned char* rows, int32_t rowLength, int32_t rowCount,
                                          unsigned char* output, int32_t outputCapacity, int32_t* outputLength,
                                          uint32_t runLength) = 0;
#endif
  virtual uint32_t CompressSwathData() = 0;
};

class CRDRECompress : public DataStreamCompression {
 public:
  CRDRECompress() = default;
  ~CRDRECompress() override;  // frees its two buffers; the seed is the caller's
  CRDRECompress(const CRDRECompress&) = delete;
  CRDRECompress& operator=(const CRDRECompress&) = delete;

  uint32_t Initialize() override { return 1; }
  // Buffers for rows of up to `rowLength` bytes; 0 when they cannot be had.
  uint32_t Initialize(uint32_t rowLength) override;
#if defined(CVN_FAMILY_PB08)
  uint32_t CompressRasterDataBand(const unsigned char* rows, int32_t rowLength, int32_t rowCount,
                                  unsigned char* output, int32_t outputCapacity, int32_t* outputLength) override;
#else
  uint32_t CompressRasterDataBand(const unsigned char* rows, int32_t rowLength, int32_t rowCount,
                                  unsigned char* output, int32_t outputCapacity, int32_t* outputLength,
                                  uint32_t runLength) override;
#endif
  uint32_t CompressSwathData() override { return 0; }

  // The band coder codes against this row and copies each changed row into
  // it; not owned, not copied.
  void SetSeedRowPointer(unsigned char* row, uint32_t length);

  // Codes one row against `seed`. 1 when it was coded run by run; 0 when the
  // seed or row is missing or longer than the initialised rows (empty code),
  // or when the runs did not fit and the row was coded whole. `*code` lends
  // the coder's buffer until the next call.
  uint32_t DoCRDREncoding(const unsigned char* seed, const unsigned char* row, uint32_t length, uint32_t runLength,
                          uint32_t* codeLength, const unsigned char** code);
  // Appends one command: 1, or 0 when it does not fit the row's capacity.
  uint32_t BuildString(uint32_t offset, uint32_t countMinus1, const unsigned char* bytes, uint32_t runLength);
  // (repeat, value) pairs of `length` bytes: the pair bytes, 0 when they
  // would pass `capacity`.
  static uint32_t DoRunLengthEncoding(const unsigned char* bytes, unsigned char* output, uint32_t length,
                                      uint32_t capacity);

  // The longest code of one row of `rowLength` bytes: the whole-row command
  // or a run-by-run code just inside the capacity.
  static uint64_t MaxCodeLength(uint64_t rowLength);
  // The longest band of `rows` such rows, length fields included.
  static uint64_t MaxBandLength(uint64_t rowLength, uint64_t rows) { return rows * (2 + MaxCodeLength(rowLength)); }

 private:
  bool AppendCommand(uint32_t offset, uint32_t countMinus1, const unsigned char* bytes, uint32_t runLength,
                     uint64_t capacity);

  unsigned char* m_pbCode = nullptr;       // owned
  unsigned char* m_pbSeed = nullptr;       // the caller's
  unsigned char* m_pbRunScratch = nullptr;  // owned
  uint32_t m_b4CodeLength = 0;
  uint32_t m_b4CodeCapacity = 0;  // row length + 16: what a run-by-run code may take
  uint32_t m_b4SeedLength = 0;
  uint32_t m_b4RowLength = 0;         // the initialised row length
  uint64_t m_b8CodeBufferBytes = 0;  // room for the whole-row command of the longest row
};
