// The three printheads of the pa08 printers: the slot-1 colour head (cyan,
// magenta, yellow; 312 nozzles a colour), and in slot 2 the photo head or the
// black head (two rows of 320 nozzles, interleaved at 1,200 dpi). Each is a
// geometry row and its head-data bytes on the generic bases. The print mode
// constructs them directly and deletes them through the Printhead
// destructor; the plug-in also serves them by class name. They are the
// plug-in's only exported classes.
#pragma once

#include <diz/dizenums.h>
#include <mech/colorprinthead.h>
#include <mech/headgeometry.h>
#include <mech/monoprinthead.h>

#include <cstdint>

// A head's geometry and its two head-data bytes: the geometry row's for any
// variant but 1, `variant1` for variant 1.
template <class Base>
class BrackwenHead : public WithGeometry<Base> {
 public:
  unsigned char GetHeadData(unsigned char variant) override {
    return variant == 1 ? m_bVariant1HeadData : this->m_bHeadData;
  }

 protected:
  BrackwenHead(const PrintheadGeometry& geometry, uint8_t variant1) : m_bVariant1HeadData(variant1) {
    this->SetGeometry(geometry);
  }

 private:
  uint8_t m_bVariant1HeadData;
};

class DIZ_EXPORT BrackwenColorPrinthead : public BrackwenHead<ColorPrinthead> {
 public:
  BrackwenColorPrinthead();
  ~BrackwenColorPrinthead() override;
  // 108, 54, 0 for variant 1 (the first input), else 120, 60, 0.
  void GetColorbankOffset(unsigned short* offsets, unsigned char variant, unsigned char) override;
};

class DIZ_EXPORT BrackwenPhotoPrinthead : public BrackwenHead<ColorPrinthead> {
 public:
  BrackwenPhotoPrinthead();
  ~BrackwenPhotoPrinthead() override;
};

class DIZ_EXPORT BrackwenMonoPrinthead : public BrackwenHead<MonoPrinthead> {
 public:
  BrackwenMonoPrinthead();
  ~BrackwenMonoPrinthead() override;
  // The raster line of a nozzle within the head: the nozzle modulo the
  // nozzle count for a head of one row; with a larger count (a head-size
  // setting) the two rows interleave line by line, 2n for the first row and
  // 2n - 639 for the second, taken modulo the count, so that no answer lies
  // past the head.
  unsigned short MapNozzleNumToRLN(unsigned short nozzle) override;
};
