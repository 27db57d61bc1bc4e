// The threshold tables of the pa08 halftoning plug-in, exported as plain C
// data beside GetFactory. A kernel deciding a pixel of level L at noise
// position p places a dot when the pixel's error exceeds
//   rand_nos[Random[L] * 1024 + p] + Startup[L].
// Read only; how the values were made is written in thresholds.cpp.
#pragma once

#include <cstdint>

#define PA08_THRESHOLD_EXPORT __attribute__((visibility("default")))

extern "C" {

// Four banks of 1024 noise values: bank 0 holds 1 ... 256 four times each,
// banks 1, 2, 3 are bank 0 times 2, 4, 6.
PA08_THRESHOLD_EXPORT extern const int32_t rand_nos[4096];

// Base thresholds by input level (0 at level 0).
PA08_THRESHOLD_EXPORT extern const int32_t Startup6_25_1x1[256];
PA08_THRESHOLD_EXPORT extern const int32_t Startup12_5_1x1[256];
PA08_THRESHOLD_EXPORT extern const int32_t Startup25_1x1[256];
PA08_THRESHOLD_EXPORT extern const int32_t Startup25_2x1[256];
PA08_THRESHOLD_EXPORT extern const int32_t Startup25_4x1[256];
PA08_THRESHOLD_EXPORT extern const int32_t Startup50_1x1[256];
PA08_THRESHOLD_EXPORT extern const int32_t Startup50_1x2[256];  // all 0
PA08_THRESHOLD_EXPORT extern const int32_t Startup50_2x1[256];
PA08_THRESHOLD_EXPORT extern const int32_t Startup50_4x1[256];
PA08_THRESHOLD_EXPORT extern const int32_t Startup100_1x1[256];
PA08_THRESHOLD_EXPORT extern const int32_t Startup100_1x2[256];
PA08_THRESHOLD_EXPORT extern const int32_t Startup200_1x1[256];

// Noise bank (0 ... 3) by input level.
PA08_THRESHOLD_EXPORT extern const int32_t Random25[256];
PA08_THRESHOLD_EXPORT extern const int32_t Random50[256];
PA08_THRESHOLD_EXPORT extern const int32_t Random100[256];
PA08_THRESHOLD_EXPORT extern const int32_t Random200[256];
PA08_THRESHOLD_EXPORT extern const int32_t Random50_1x2[256];

// An output byte with each pixel pair (bits 7-6, 5-4, 3-2, 1-0) reduced to
// its left pixel when either is set.
PA08_THRESHOLD_EXPORT extern const uint8_t ConsecDots[256];

}  // extern "C"
