// Readers of one contone input line: they walk its pixels, choose the page's
// colour-table bins from the table reader and hold the converter that maps
// each pixel through them into ink planes.
#pragma once

#include <cstdint>

#include "dizcolor/colorconvert.h"
#include "dizcolor/colortypes.h"

class ReadLUT;

class InputRaster {
 public:
  InputRaster();
  virtual ~InputRaster() = default;
  InputRaster(const InputRaster&) = delete;
  InputRaster& operator=(const InputRaster&) = delete;

  virtual int SetupColorConvert(tagColorAlgorithmType letter) = 0;
  // Chooses the page's bins and converter; 1 on success.
  virtual int GetBinList(ReadLUT* table) = 0;
  virtual int GetBinList(ReadLUT* table, unsigned char* types, unsigned char* values, unsigned char count) = 0;
  // Gives every distinct bin back to the table reader once.
  virtual int DeleteBinList(ReadLUT* table) = 0;
  virtual void Convert(unsigned char* line, unsigned char* out, unsigned int first, unsigned int end,
                       unsigned int planeDistance) = 0;
  virtual void GetData(unsigned char* r, unsigned char* g, unsigned char* b, unsigned char* m) = 0;
  virtual void Offset(unsigned int pixel) = 0;
  virtual void ResetEnum() = 0;
  virtual unsigned char* EnumBin() = 0;

  // Output planes of the converter, 0 without one.
  virtual unsigned GetPlanes() = 0;
  // Format letter of the converter's bins (for an RGB-plus-tag page with a
  // widened photo bin, the graphic bin's letter), 0 without a converter.
  virtual tagColorAlgorithmType GetAlgorithm() = 0;
  // Bytes of one input pixel.
  virtual unsigned BytesPerPixel() const = 0;

  // The read position in the current line; the converters walk the line
  // from it and leave it after the last pixel they read.
  unsigned char* Cursor() const { return m_pbCursor; }
  void SetCursor(unsigned char* position) { m_pbCursor = position; }

 protected:
  unsigned char* m_pbLineStart = nullptr;
  unsigned char* m_pbCursor = nullptr;
  unsigned char m_abEnum[256];
};

namespace dizcolor {

// The parts every reader shares: converter ownership, bin list bookkeeping.
template <class T>
class InputRasterBase : public InputRaster {
 public:
  ~InputRasterBase() override {
    DropConverter();
    delete[] m_pbOwnBin;
  }

  int SetupColorConvert(tagColorAlgorithmType letter) override;
  int GetBinList(ReadLUT* table, unsigned char* types, unsigned char* values, unsigned char count) override;
  int DeleteBinList(ReadLUT* table) override;
  void Convert(unsigned char* line, unsigned char* out, unsigned int first, unsigned int end,
               unsigned int planeDistance) override {
    m_pbLineStart = m_pbCursor = line;
    if (m_pConverter) m_pConverter->Convert(static_cast<T*>(this), out, first, end, planeDistance);
  }
  void ResetEnum() override;
  unsigned char* EnumBin() override;
  unsigned GetPlanes() override { return m_pConverter ? m_pConverter->Planes() : 0; }
  tagColorAlgorithmType GetAlgorithm() override { return m_pConverter ? m_pConverter->Letter() : 0; }

  ColorConvert<T>* GetConverter() { return m_pConverter; }

 protected:
  void DropConverter() {
    delete m_pConverter;
    m_pConverter = nullptr;
  }
  // Fetches one bin and its letter; checks that the bin is as long as its
  // letter says, so a converter never reads past it. Null on failure (the bin
  // is given back).
  unsigned char* FetchBin(ReadLUT* table, int intent, int preference, unsigned char* letter, unsigned* length);
  // Bins of the list, with the one that this reader made itself (an RGB
  // plus tag photo bin widened by a zero plane): that one it frees itself.
  void GiveBack(ReadLUT* table, unsigned char* bin);
  // One bin for all tags, chosen by colour preference and page intent.
  int SingleBinList(ReadLUT* table);

  ColorConvert<T>* m_pConverter = nullptr;
  unsigned char* m_pbOwnBin = nullptr;
  // A fetched bin that no list entry names; given back with the list.
  unsigned char* m_pbUnlisted = nullptr;
};

}  // namespace dizcolor

class RGBInputRaster final : public dizcolor::InputRasterBase<RGBInputRaster> {
 public:
  static constexpr dizcolor::PixelLayout kLayout = dizcolor::PixelLayout::kRGB;
  int GetBinList(ReadLUT* table) override;
  using InputRasterBase::GetBinList;
  void GetData(unsigned char* r, unsigned char* g, unsigned char* b, unsigned char* m) override {
    *r = m_pbCursor[0], *g = m_pbCursor[1], *b = m_pbCursor[2], *m = 0;
    m_pbCursor += 3;
  }
  void Offset(unsigned int pixel) override { m_pbCursor = m_pbLineStart + pixel * 3u; }
  unsigned BytesPerPixel() const override { return 3; }
};

class RGBMInputRaster final : public dizcolor::InputRasterBase<RGBMInputRaster> {
 public:
  static constexpr dizcolor::PixelLayout kLayout = dizcolor::PixelLayout::kRGBM;
  // The pb08 build fills the bin list by tag alone; the pa08 build lets the
  // page intent choose one bin for all tags. The default is the build's.
  RGBMInputRaster();
  explicit RGBMInputRaster(bool tagAlwaysSplits) : m_bTagAlwaysSplits(tagAlwaysSplits) {}
  int GetBinList(ReadLUT* table) override;
  using InputRasterBase::GetBinList;
  void GetData(unsigned char* r, unsigned char* g, unsigned char* b, unsigned char* m) override {
    *r = m_pbCursor[0], *g = m_pbCursor[1], *b = m_pbCursor[2], *m = m_pbCursor[3];
    m_pbCursor += 4;
  }
  void Offset(unsigned int pixel) override { m_pbCursor = m_pbLineStart + pixel * 4u; }
  unsigned BytesPerPixel() const override { return 4; }

 private:
  bool m_bTagAlwaysSplits;
};

class GRAYInputRaster final : public dizcolor::InputRasterBase<GRAYInputRaster> {
 public:
  static constexpr dizcolor::PixelLayout kLayout = dizcolor::PixelLayout::kGray;
  int GetBinList(ReadLUT* table) override;
  using InputRasterBase::GetBinList;
  void GetData(unsigned char* r, unsigned char* g, unsigned char* b, unsigned char* m) override {
    *r = *g = *b = m_pbCursor[0], *m = 0;
    m_pbCursor += 1;
  }
  void Offset(unsigned int pixel) override { m_pbCursor = m_pbLineStart + pixel; }
  unsigned BytesPerPixel() const override { return 1; }
};

namespace dizcolor {
// True in the pb08 build: an RGB-plus-tag page always splits its bin list by
// tag (0 and 1 photo, 2 to 255 graphic), whatever the page intent.
bool TagAlwaysSplitsBins();
}  // namespace dizcolor
