/*
 * Gives the noise, startup, bank and dot tables C names as plain arrays, filled from the constants
 * computed in qdsdthresholds.h, so both always hold the same values.
 */
#include "dorminth/qdsdtables.h"

#include "qdsdthresholds.h"

using namespace qdsd;

extern "C" {

// Bank b starts at b * 1024: entries 0, 1024 and 2048 are 178, 356 and 712.
const int32_t rand_nos[3072] = {DIZHT_E1024(kNoise, 0), DIZHT_E1024(kNoise, 1024), DIZHT_E1024(kNoise, 2048)};

// Level 40 lies halfway between the anchors 16 (61) and 64 (165), which gives 113.
const int32_t Startup6_25_1x1[256] = {DIZHT_E256(kStartup6_25_1x1, 0)};
const int32_t Startup12_5_1x1[256] = {DIZHT_E256(kStartup12_5_1x1, 0)};
const int32_t Startup25_1x1[256] = {DIZHT_E256(kStartup25_1x1, 0)};
const int32_t Startup25_4x1[256] = {DIZHT_E256(kStartup25_4x1, 0)};
const int32_t Startup50_2x1[256] = {DIZHT_E256(kStartup50_2x1, 0)};
const int32_t Startup50_1x1[256] = {DIZHT_E256(kStartup50_1x1, 0)};
const int32_t Startup100_1x1[256] = {DIZHT_E256(kStartup100_1x1, 0)};
const int32_t Startup100_1x2[256] = {DIZHT_E256(kStartup100_1x2, 0)};
const int32_t Startup200_1x1[256] = {DIZHT_E256(kStartup200_1x1, 0)};
const int32_t Startup50_1x2[256] = {};

// Entries are bank numbers, not offsets: level 249 holds 2, the bank at rand_nos[2048].
const int32_t Random25[256] = {DIZHT_E256(kRandom25, 0)};
const int32_t Random50[256] = {DIZHT_E256(kRandom50, 0)};
const int32_t Random100[256] = {DIZHT_E256(kRandom100, 0)};
const int32_t Random200[256] = {DIZHT_E256(kRandom200, 0)};
const int32_t Random50_1x2[256] = {DIZHT_E256(kRandom50_1x2, 0)};

const uint8_t ConsecDots[256] = {DIZHT_E256(kConsecDots, 0)};

}  // extern "C"
