/*
 * Holds the properties that select a colour table and does the file reading beneath it. ReadBytes
 * checks a range against the file and returns a buffer obtained from m_pFile. ReadCompressed
 * builds on it, asking for a buffer large enough for the expanded table and letting the codec
 * unpack in place. Both report failure as nullptr.
 */
#include "dizcolor/colortablelut.h"

#include <climits>

#include "zyta/mfcolortable.h"

int ColorTableLUT::SetColorTableLUTProperties(tagBinaryCMYKDescriptor descriptor,
                                              tagColorCartridgeSetType cartridgeSet, ColorTableMedia media,
                                              ColorTablePreference preference, ColorTableIntent intent,
                                              ColorTableQuality quality, ColorTablePaper paper,
                                              ColorTableDuplex duplex, ColorTableSmartCopy smartCopy) {
  m_eDescriptor = descriptor;
  m_eCartridgeSet = cartridgeSet;
  m_eMedia = media;
  m_eColorPreference = preference;
  m_ePageIntent = intent;
  m_sb4PrintQuality = quality;
  m_ePaperCharacteristics = paper;
  m_eDuplex = duplex;
  m_eSmartCopy = smartCopy;
  return 1;
}

int ColorTableLUT::GetInfo(unsigned int* offset, unsigned int* storedLength, unsigned int* length) {
  if (offset) *offset = m_b4BinOffset;
  if (storedLength) *storedLength = m_b4BinStoredLength;
  if (length) *length = m_b4BinLength;
  return 1;
}

// Reads count bytes at offset into a buffer of size bytes, where size 0 means count. A non-null
// result belongs to the caller and goes back through m_pFile->DeleteData.
unsigned char* ColorTableLUT::ReadBytes(uint32_t offset, uint32_t count, uint32_t size) {
  if (!m_pFile || count == 0) return nullptr;
  if (size == 0) size = count;
  if (size < count || size > INT32_MAX) return nullptr;
  // Summed in 64 bits: offset 0xFFFFFFFF with count 2 would wrap to 1 in 32 bits and pass the
  // limit below.
  const uint64_t end = static_cast<uint64_t>(offset) + count;
  if (end > INT32_MAX) return nullptr;
  // The file must reach the last byte before anything is allocated, so a
  // count taken from a damaged file cannot ask for more memory than the file
  // holds.
  unsigned char probe = 0;
  if (!m_pFile->SetPosition(static_cast<int32_t>(end - 1)) || !m_pFile->GetBlock(&probe, 1)) return nullptr;
  unsigned char* buffer = nullptr;
  const int ok = size == count
                     ? m_pFile->GetData(static_cast<int32_t>(offset), static_cast<int32_t>(count), buffer)
                     : m_pFile->GetData(static_cast<int32_t>(offset), static_cast<int32_t>(count),
                                        static_cast<int32_t>(size), buffer);
  if (!ok) {
    m_pFile->DeleteData(buffer);
    return nullptr;
  }
  return buffer;
}

unsigned char* ColorTableLUT::ReadCompressed(Decompress& codec, uint32_t offset, uint32_t stored, uint32_t expanded) {
  if (stored == 0 || expanded == 0 || stored > expanded || expanded > dizcolor::kLargestBin) return nullptr;
  unsigned char* bin = ReadBytes(offset, stored, expanded);
  if (!bin) return nullptr;
  // The same buffer is input and output, which is why ReadBytes was given the expanded length as
  // its size.
  const int written =
      codec.deCompressTable(bin, static_cast<int>(expanded), static_cast<int>(stored));
  if (written != static_cast<int>(expanded)) {
    // A damaged block would otherwise pass as a table of wrong colours.
    m_pFile->DeleteData(bin);
    return nullptr;
  }
  return bin;
}
