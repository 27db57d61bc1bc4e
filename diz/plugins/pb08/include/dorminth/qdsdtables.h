// The threshold tables of the pb08/pc08 halftoning plug-in, exported as
// plain C data beside GetFactory. A QDSD plane of level v at noise index n
// places a dot when its error exceeds
//   Startup[v] + rand_nos[Random[v] * 1024 + n].
// Read only; how the values were made is written in qdsdthresholds.h.
#pragma once

#include <cstdint>

#define DORMINTH_TABLE_EXPORT __attribute__((visibility("default")))

extern "C" {

// Three banks of 1024 noise values: bank 0 holds 1 ... 256 four times each,
// banks 1 and 2 are bank 0 times 2 and 4. Entry line mod 1024 of bank 0
// also seeds each line's noise index.
DORMINTH_TABLE_EXPORT extern const int32_t rand_nos[3072];

// Base thresholds by level (0 at level 0).
DORMINTH_TABLE_EXPORT extern const int32_t Startup6_25_1x1[256];
DORMINTH_TABLE_EXPORT extern const int32_t Startup12_5_1x1[256];
DORMINTH_TABLE_EXPORT extern const int32_t Startup25_1x1[256];
DORMINTH_TABLE_EXPORT extern const int32_t Startup25_4x1[256];
DORMINTH_TABLE_EXPORT extern const int32_t Startup50_2x1[256];
DORMINTH_TABLE_EXPORT extern const int32_t Startup50_1x1[256];
DORMINTH_TABLE_EXPORT extern const int32_t Startup100_1x1[256];
DORMINTH_TABLE_EXPORT extern const int32_t Startup100_1x2[256];
DORMINTH_TABLE_EXPORT extern const int32_t Startup200_1x1[256];
DORMINTH_TABLE_EXPORT extern const int32_t Startup50_1x2[256];  // all 0

// Noise bank (0, 1 or 2) by level.
DORMINTH_TABLE_EXPORT extern const int32_t Random25[256];
DORMINTH_TABLE_EXPORT extern const int32_t Random50[256];
DORMINTH_TABLE_EXPORT extern const int32_t Random100[256];
DORMINTH_TABLE_EXPORT extern const int32_t Random200[256];
DORMINTH_TABLE_EXPORT extern const int32_t Random50_1x2[256];

// An output byte with each aligned pixel pair (bits 7-6, 5-4, 3-2, 1-0)
// that holds a dot reduced to a dot on the pair's first pixel.
DORMINTH_TABLE_EXPORT extern const uint8_t ConsecDots[256];

}  // extern "C"
