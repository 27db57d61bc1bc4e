// Rotators turn eight raster rows (one per nozzle of a fire group) into the
// nozzle-ordered bytes the printer fires: one output byte per pixel column,
// row 0 in bit 7 and row 7 in bit 0. The print mode owns the rotators it
// assigns to its heads; the core's factory also builds them by name.
#pragma once

#include <diz/dizenums.h>

#include <cstdint>

class DIZ_EXPORT Rotator {
 public:
  Rotator() = default;
  Rotator(const Rotator&) = delete;
  Rotator& operator=(const Rotator&) = delete;
  virtual ~Rotator();

  // Reads rows[0..7] from byte `startByte` on, one byte of each row per input
  // column, and writes output bytes `stride` apart from `out` until `count`
  // bytes are written (count is a multiple of the bytes one column gives).
  // `unused` is ignored. Answers non-zero when any byte read was non-zero.
  virtual unsigned int Rotate(unsigned char** rows, unsigned short unused, unsigned char* out,
                              unsigned int startByte, unsigned short stride, unsigned int count) = 0;
  virtual void TestInvariant(char* text, unsigned short value) = 0;
};

// Every pixel fires: one column gives 8 bytes (a transpose of the 8 x 8 bits).
class DIZ_EXPORT Rotator8 : public Rotator {
 public:
  unsigned int Rotate(unsigned char** rows, unsigned short unused, unsigned char* out, unsigned int startByte,
                      unsigned short stride, unsigned int count) override;
  void TestInvariant(char*, unsigned short) override {}
};

// Every second pixel fires (bits 7, 5, 3, 1 of each row): one column gives 4
// bytes; bits 6, 4, 2, 0 are not printed by such a head.
class DIZ_EXPORT Rotator4aa : public Rotator {
 public:
  unsigned int Rotate(unsigned char** rows, unsigned short unused, unsigned char* out, unsigned int startByte,
                      unsigned short stride, unsigned int count) override;
  void TestInvariant(char*, unsigned short) override {}
};
