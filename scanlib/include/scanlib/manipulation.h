// Steps of the manipulation chain. Each works in place on the first `size`
// raw bytes of the image (always whole lines) and answers 1 when it ran,
// 0 when it had nothing to do. The pixels of a line never reach past its
// stride, whatever the width says.
#pragma once

#include <cstddef>

#include "scanlib/clogger.h"
#include "scanlib/databuffer.h"
#include "scanlib/scanadjust.h"

class IManipulation {
 public:
  virtual ~IManipulation() = default;
  virtual int Perform(ImageData* image, int size) = 0;
};

// BGR pixels of a BGR image become RGB (the image keeps its triplet type).
class IMBGRtoRGB : public IManipulation {
 public:
  int Perform(ImageData* image, int size) override;
};

// Mirrors the lines of an image whose side flip is on; filler bytes behind
// the pixels stay in place.
class IMSideFlip : public IManipulation {
 public:
  int Perform(ImageData* image, int size) override;
};

// Colour correction through libscanadjust. Inert (a pass-through that logs
// "Scan Correct failed.") when the library path is not absolute, the library
// or the function cannot be found, or a table cannot be read (missing, or
// larger than kMaxTableSize).
class IMColorCorrect : public IManipulation, public CLogger {
 public:
  static constexpr long kMaxTableSize = 16L * 1024 * 1024;

  // The built-in library and tables under the install root.
  IMColorCorrect();
  IMColorCorrect(const char* SCLib, const char* SCFunc, const char* color, const char* gray);
  ~IMColorCorrect() override;
  IMColorCorrect(const IMColorCorrect&) = delete;
  IMColorCorrect& operator=(const IMColorCorrect&) = delete;

  int Perform(ImageData* image, int size) override;
  // Reads a whole table file; the table stays absent when that fails.
  void SetupLutFiles(unsigned char*& table, const char* fileName, int& size);

  bool IsActive() const { return hScanAdjustHandle && fpScanAdjust && pLutColor && pLutGray; }

 private:
  void Load(const char* SCLib, const char* SCFunc, const char* color, const char* gray);

  void* hScanAdjustHandle = nullptr;
  SCANADJUST fpScanAdjust = nullptr;
  unsigned char* pLutColor = nullptr;
  int pLutColorSize = 0;
  unsigned char* pLutGray = nullptr;
  int pLutGraySize = 0;
};
