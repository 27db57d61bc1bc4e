// Builds printhead records and blocks from chosen Lab values: what a
// device hands the host after measuring its head. For tests, fuzz seeds and
// the cocorecord tool; written apart from the correction's unpacker so each
// checks the other.
//
// Record (266 bytes): header 0..21 (11 rows of 16 bits, byte 5 the mask)
// with its parity 22..25 (row bits 0..10, column bits 12..27); 30 groups of
// 6 data bytes (6 rows of 8 bits) at 26 + 8g with 2 parity bytes (row bits
// 0..5, column bits 7..14); parity strings are read most significant bit
// first. Patch values are scrambled with the mask and the pattern (group
// 29): value j of pair k with pattern byte (k + j) mod 6.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pa08/coco/cocotypes.h"

namespace cocorecord {

struct RecordLayout {
  uint8_t leadByte = 0x43;  // the block's first byte, which the host skips
  uint8_t mask = 0xA5;
  uint8_t pattern[6] = {0x3C, 0x96, 0x0F, 0xE1, 0x5A, 0x69};
  // Header bytes; byte 5 is replaced by the mask.
  uint8_t header[22] = {0x50, 0x41, 0x30, 0x38, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78, 0x00,
                        0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
  // Bytes of the groups a record of its kind does not carry.
  uint8_t filler = 0xC3;
};

// The byte a component value is stored as (nearest, clamped to 0..255).
uint8_t EncodeL(float L);
uint8_t EncodeA(float a);
uint8_t EncodeB(float b);
// The value a byte stands for.
tagLAB DecodeBytes(uint8_t L, uint8_t a, uint8_t b);

// Kind 0: 57 patches; kind 1: 49. The record alone, 266 bytes.
std::vector<uint8_t> EncodeRecord(int kind, const tagLAB* patches, const RecordLayout& layout = RecordLayout());
// The block: the lead byte, then the record (267 bytes).
std::vector<uint8_t> EncodeBlock(int kind, const tagLAB* patches, const RecordLayout& layout = RecordLayout());

// Bit positions in a record (bit k is bit 7 - k mod 8 of byte k / 8).
size_t HeaderBit(int row, int column);
size_t HeaderRowParityBit(int row);
size_t HeaderColumnParityBit(int column);
size_t DataBit(int group, int row, int column);
size_t GroupRowParityBit(int group, int row);
size_t GroupColumnParityBit(int group, int column);
// Inverts bit `bit` of `bytes`, counted from `offset` bytes in.
void FlipBit(std::vector<uint8_t>& bytes, size_t bit, size_t offset = 0);

}  // namespace cocorecord
