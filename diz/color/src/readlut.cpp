/*
 * Opens a colour table file and gives callers one interface to its two layouts, LUT2 and LUT3.
 * OpenLUT looks at the first word of the file and creates the matching table object; nearly all
 * other methods forward to that object and answer 0 or null while there is none. The table works
 * on the file object held in m_pFile, so the file must outlive it. FormatShape is independent of
 * an open file and turns a bin's format letter into its plane count and plane size.
 */
#include "dizcolor/readlut.h"

#include <cctype>
#include <new>
#include <string>

namespace dizcolor {

// Letters come in runs of five that share the plane counts 3, 4, 6, 7 and 9 and differ in bytes
// per plane. R is the fourth letter from O, so it has 7 planes of 17 bytes, 119 in all. An unknown
// letter answers false and leaves both outputs untouched; either pointer may be null.
bool FormatShape(unsigned char format, unsigned* planes, unsigned* stride) {
  static const unsigned kPlanes[5] = {3, 4, 6, 7, 9};
  unsigned p = 0, s = 0;
  if (format == 'A' || format == 'T') {
    p = 1, s = 256;
  } else if (format >= 'C' && format <= 'G') {
    p = kPlanes[format - 'C'], s = 256;
  } else if (format >= 'O' && format <= 'S') {
    p = kPlanes[format - 'O'], s = 17;
  } else if (format >= 'U' && format <= 'Y') {
    p = kPlanes[format - 'U'], s = kCubeBytes;
  } else if (format >= 'a' && format <= 'e') {
    p = kPlanes[format - 'a'], s = 729;
  } else {
    return false;
  }
  if (planes) *planes = p;
  if (stride) *stride = s;
  return true;
}

}  // namespace dizcolor

ReadLUT::~ReadLUT() {
  // The table was given a pointer to the file object, so it goes first, before the members are
  // destroyed.
  delete m_pTable;
  m_pTable = nullptr;
}

int ReadLUT::OpenLUT(const char* name) {
  if (!name) return 0;
  // The old table is deleted before m_pFile is replaced below, as it still points to that file.
  // From here on a failure leaves no table open, whereas a null name returns earlier and keeps the
  // current one.
  delete m_pTable;
  m_pTable = nullptr;
  std::string base(name);
  // A trailing .lut in upper or lower case is cut off, so "page.LUT" and "page" both open as
  // "page". A name that is nothing but those four characters is kept.
  if (base.size() > 4) {
    const std::string tail = base.substr(base.size() - 4);
    if (tail[0] == '.' && std::tolower(static_cast<unsigned char>(tail[1])) == 'l' &&
        std::tolower(static_cast<unsigned char>(tail[2])) == 'u' &&
        std::tolower(static_cast<unsigned char>(tail[3])) == 't')
      base.resize(base.size() - 4);
  }
  // The file reader refuses a name that does not fit with its extension, so
  // a long name never opens a different, cut-off file.
  m_pFile.reset(new (std::nothrow) ZYTA::MFColorTable());
  if (!m_pFile || !m_pFile->SetFilename(base.c_str())) return 0;
  ZYTA::Byte4Type first = 0;
  if (!m_pFile->GetHeaderSize(&first)) return 0;
  // Read with the low byte first, this word is the letters L, U, T and the digit 3. In any other
  // file the word is the header size, which the LUT2 reader is given because it has already been
  // read.
  if (first == 0x3354554Cu)  // "LUT3"
    m_pTable = new (std::nothrow) ColorTableLUT3(m_pFile.get());
  else
    m_pTable = new (std::nothrow) ColorTableLUT2(m_pFile.get(), first);
  return m_pTable ? 1 : 0;
}

int ReadLUT::ReadLUTHeader() { return m_pTable ? m_pTable->ReadLUTHeader() : 0; }
int ReadLUT::DeleteLUTHeader() { return m_pTable ? m_pTable->DeleteLUTHeader() : 0; }

// The shorter forms below fill in fixed values for what they leave out and end up here. An answer
// of 1 means that a table was open to take the properties, not that a bin matches them.
int ReadLUT::SetReadLUTProperties(tagBinaryCMYKDescriptor descriptor, tagColorCartridgeSetType cartridgeSet,
                                  ColorTableMedia media, ColorTablePreference preference, ColorTableIntent intent,
                                  ColorTableQuality quality, ColorTablePaper paper, ColorTableDuplex duplex,
                                  ColorTableSmartCopy smartCopy) {
  if (!m_pTable) return 0;
  m_pTable->SetColorTableLUTProperties(descriptor, cartridgeSet, media, preference, intent, quality, paper, duplex,
                                       smartCopy);
  return 1;
}
int ReadLUT::SetReadLUTProperties(tagBinaryCMYKDescriptor descriptor, tagColorCartridgeSetType cartridgeSet,
                                  ColorTableMedia media, ColorTablePreference preference, ColorTableIntent intent,
                                  ColorTableQuality quality, ColorTablePaper paper, ColorTableDuplex duplex) {
  return SetReadLUTProperties(descriptor, cartridgeSet, media, preference, intent, quality, paper, duplex, 2);
}
int ReadLUT::SetReadLUTProperties(tagBinaryCMYKDescriptor descriptor, tagColorCartridgeSetType cartridgeSet,
                                  ColorTableMedia media, ColorTablePreference preference, ColorTableIntent intent,
                                  ColorTableQuality quality, ColorTablePaper paper) {
  return SetReadLUTProperties(descriptor, cartridgeSet, media, preference, intent, quality, paper, 1, 2);
}
int ReadLUT::SetReadLUTProperties(tagColorCartridgeSetType cartridgeSet, ColorTableMedia media,
                                  ColorTablePreference preference, ColorTableIntent intent, ColorTableQuality quality,
                                  ColorTablePaper paper) {
  return SetReadLUTProperties(0, cartridgeSet, media, preference, intent, quality, paper, 1, 2);
}
int ReadLUT::SetReadLUTPropertiesNoCartridge(tagBinaryCMYKDescriptor descriptor, ColorTableMedia media,
                                             ColorTablePreference preference, ColorTableIntent intent,
                                             ColorTableQuality quality, ColorTablePaper paper) {
  return SetReadLUTProperties(descriptor, 42, media, preference, intent, quality, paper, 1, 2);
}

// A bin must go back through DeleteBin while the same table is open: DeleteBin asks whichever
// table is current, and after another OpenLUT that is a different object.
unsigned char* ReadLUT::GetBin(ColorTableIntent intent, ColorTablePreference preference) {
  return m_pTable ? m_pTable->ReadBin(intent, preference) : nullptr;
}
unsigned char* ReadLUT::GetBin() { return m_pTable ? m_pTable->ReadBin() : nullptr; }
unsigned char* ReadLUT::GetBin(unsigned char* types, unsigned char* values, unsigned char count) {
  return m_pTable ? m_pTable->ReadBin(types, values, count) : nullptr;
}
unsigned char* ReadLUT::GetBin(unsigned int* indices) { return m_pTable ? m_pTable->ReadBin(indices) : nullptr; }
unsigned char* ReadLUT::GetBin(unsigned int offset) { return m_pTable ? m_pTable->ReadBin(offset) : nullptr; }

int ReadLUT::DeleteBin(unsigned char* bin) { return m_pTable ? m_pTable->DeleteBin(bin) : 0; }
unsigned char ReadLUT::GetLUTType() { return m_pTable ? m_pTable->GetLUTType() : 0; }
// Without a table the value is left as it was, so callers set it beforehand, as FetchBin does with
// its letter.
int ReadLUT::GetInfo(unsigned char key, unsigned char* value) { return m_pTable ? m_pTable->GetInfo(key, value) : 0; }
unsigned int ReadLUT::GetNumberOfDimensions() { return m_pTable ? m_pTable->GetNumberOfDimensions() : 0; }
unsigned int ReadLUT::GetDimensionSize(unsigned char d) { return m_pTable ? m_pTable->GetDimensionSize(d) : 0; }
unsigned char ReadLUT::GetDimensionType(unsigned char d) { return m_pTable ? m_pTable->GetDimensionType(d) : 0; }
unsigned char ReadLUT::GetValidValues(unsigned char d, unsigned char p) {
  return m_pTable ? m_pTable->GetValidValues(d, p) : 0;
}
ColorTablePreference ReadLUT::GetColorPreference() { return m_pTable ? m_pTable->GetColorPreference() : 0; }
ColorTableIntent ReadLUT::GetPageIntent() { return m_pTable ? m_pTable->GetPageIntent() : 0; }
// Takes no bin argument; FetchBin calls it right after GetBin to learn the length of the bin just
// read.
int ReadLUT::GetInfo(unsigned int* offset, unsigned int* storedLength, unsigned int* length) {
  return m_pTable ? m_pTable->GetInfo(offset, storedLength, length) : 0;
}

// Works from the letter alone, with or without an open table. Planes lie back to back, so D gives
// the offsets 0, 256, 512 and 768 and a count of 4. The offset array needs room for up to 9
// entries.
int ReadLUT::GetInfo(unsigned char format, unsigned int* planeOffsets, unsigned char* planes) {
  unsigned n = 0, stride = 0;
  if (!dizcolor::FormatShape(format, &n, &stride)) return 0;
  if (planeOffsets)
    for (unsigned p = 0; p < n; ++p) planeOffsets[p] = p * stride;
  if (planes) *planes = static_cast<unsigned char>(n);
  return 1;
}
