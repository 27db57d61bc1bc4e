// Facade over one colour-table file: opens it, tells the format and hands out
// the bins for a page's settings.
#pragma once

#include <memory>
#include <string>

#include "dizcolor/colortablelut.h"
#include "zyta/mfcolortable.h"

class ReadLUT {
 public:
  ReadLUT() = default;
  ~ReadLUT();
  ReadLUT(const ReadLUT&) = delete;
  ReadLUT& operator=(const ReadLUT&) = delete;

  // Opens "<name>.lut" (a trailing ".lut" in any case is taken off first).
  // 1 when a table object was made. A name too long for the file reader is
  // refused, never cut.
  int OpenLUT(const char* name);
  int OpenLUT(unsigned int) { return 0; }
  int OpenLUT(unsigned char*) { return 0; }

  int ReadLUTHeader();
  int DeleteLUTHeader();

  int SetReadLUTProperties(tagBinaryCMYKDescriptor descriptor, tagColorCartridgeSetType cartridgeSet,
                           ColorTableMedia media, ColorTablePreference preference, ColorTableIntent intent,
                           ColorTableQuality quality, ColorTablePaper paper, ColorTableDuplex duplex,
                           ColorTableSmartCopy smartCopy);
  int SetReadLUTProperties(tagBinaryCMYKDescriptor descriptor, tagColorCartridgeSetType cartridgeSet,
                           ColorTableMedia media, ColorTablePreference preference, ColorTableIntent intent,
                           ColorTableQuality quality, ColorTablePaper paper, ColorTableDuplex duplex);
  int SetReadLUTProperties(tagBinaryCMYKDescriptor descriptor, tagColorCartridgeSetType cartridgeSet,
                           ColorTableMedia media, ColorTablePreference preference, ColorTableIntent intent,
                           ColorTableQuality quality, ColorTablePaper paper);
  int SetReadLUTProperties(tagColorCartridgeSetType cartridgeSet, ColorTableMedia media,
                           ColorTablePreference preference, ColorTableIntent intent, ColorTableQuality quality,
                           ColorTablePaper paper);
  // The descriptor-first form without a cartridge set; named apart because
  // both six-argument forms take the same number types.
  int SetReadLUTPropertiesNoCartridge(tagBinaryCMYKDescriptor descriptor, ColorTableMedia media,
                                      ColorTablePreference preference, ColorTableIntent intent,
                                      ColorTableQuality quality, ColorTablePaper paper);

  unsigned char* GetBin(ColorTableIntent intent, ColorTablePreference preference);
  unsigned char* GetBin();
  unsigned char* GetBin(unsigned char* types, unsigned char* values, unsigned char count);
  unsigned char* GetBin(unsigned int* indices);
  unsigned char* GetBin(unsigned int offset);

  int DeleteBin(unsigned char* bin);
  unsigned char GetLUTType();
  int GetInfo(unsigned char key, unsigned char* value);
  unsigned int GetNumberOfDimensions();
  unsigned int GetDimensionSize(unsigned char dimension);
  unsigned char GetDimensionType(unsigned char dimension);
  unsigned char GetValidValues(unsigned char dimension, unsigned char position);
  ColorTablePreference GetColorPreference();
  ColorTableIntent GetPageIntent();
  int GetInfo(unsigned int* offset, unsigned int* storedLength, unsigned int* length);
  // Offsets of the planes of a bin of format `format` and their count; no
  // open table needed. 0 for an unknown letter.
  static int GetInfo(unsigned char format, unsigned int* planeOffsets, unsigned char* planes);

  ColorTableLUT* GetTable() { return m_pTable; }
#ifdef CVN_MONOLITHIC
  // Hands the colour-parameter log to the open table: 1, or 0 without one.
  int SetfpCLRPRM(FILE* log) { return m_pTable ? m_pTable->SetfpCLRPRM(log) : 0; }
#endif

 private:
  ColorTableLUT* m_pTable = nullptr;  // owned
  // A file reader is given one file in its life; each opening gets its own.
  std::unique_ptr<ZYTA::MFColorTable> m_pFile;
};

namespace dizcolor {
// Plane count and plane stride of a bin format letter; false when unknown.
bool FormatShape(unsigned char format, unsigned* planes, unsigned* stride);
}  // namespace dizcolor
