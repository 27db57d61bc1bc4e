/*
 * Picks the colour table bins for a page and the converter that can read them. A bin's format
 * letter selects the converter, whose 256 entries in m_apbBins are then pointed at one bin or
 * split between a photo and a graphic bin. Bins come from a ReadLUT and go back to it through
 * DeleteBinList, except for a widened copy that is allocated here. DeleteBinList finds the bins
 * through the converter, so it has to run while that converter still stands.
 */
#include "dizcolor/inputraster.h"

#include <cstring>
#include <new>

#include "dizcolor/readlut.h"

InputRaster::InputRaster() { std::memset(m_abEnum, 1, sizeof(m_abEnum)); }

namespace dizcolor {

template <class T>
int InputRasterBase<T>::SetupColorConvert(tagColorAlgorithmType letter) {
  DropConverter();
  m_pConverter = ChooseConvertFunction<T>(letter);
  return m_pConverter ? 1 : 0;
}

// The length and letter queries take no bin argument, so they follow directly after the GetBin
// they describe. On success the caller owns the bin and must give it back; a bin without a usable
// letter is returned to the table at once.
template <class T>
unsigned char* InputRasterBase<T>::FetchBin(ReadLUT* table, int intent, int preference, unsigned char* letter,
                                            unsigned* length) {
  unsigned char* bin = table->GetBin(intent, preference);
  if (!bin) return nullptr;
  unsigned int offset = 0, stored = 0, expanded = 0;
  table->GetInfo(&offset, &stored, &expanded);
  *letter = 0;
  if (!table->GetInfo(static_cast<unsigned char>('H'), letter) || *letter == 0) {
    table->DeleteBin(bin);
    return nullptr;
  }
  *length = expanded;
  return bin;
}

// A bin allocated here needs delete[], while the table's own bins must return to the table;
// m_pbOwnBin tells the two apart.
template <class T>
void InputRasterBase<T>::GiveBack(ReadLUT* table, unsigned char* bin) {
  if (!bin) return;
  if (bin == m_pbOwnBin) {
    delete[] m_pbOwnBin;
    m_pbOwnBin = nullptr;
  } else {
    table->DeleteBin(bin);
  }
}

template <class T>
int InputRasterBase<T>::GetBinList(ReadLUT* table, unsigned char* types, unsigned char* values, unsigned char count) {
  DropConverter();
  if (!table) return 0;
  unsigned char* bin = table->GetBin(types, values, count);
  if (!bin) return 0;
  unsigned int offset = 0, stored = 0, expanded = 0;
  table->GetInfo(&offset, &stored, &expanded);
  unsigned char letter = 0;
  if (table->GetInfo(static_cast<unsigned char>('H'), &letter)) m_pConverter = ChooseConvertFunction<T>(letter);
  // A bin shorter than its letter promises would be read past its end.
  if (!m_pConverter || expanded < m_pConverter->BinBytes()) {
    DropConverter();
    table->DeleteBin(bin);
    return 0;
  }
  for (unsigned char*& entry : m_pConverter->m_apbBins) entry = bin;
  return 1;
}

template <class T>
int InputRasterBase<T>::DeleteBinList(ReadLUT* table) {
  if (!table) return 0;
  if (!m_pConverter) return 1;
  unsigned char** bins = m_pConverter->m_apbBins;
  for (unsigned i = 0; i < 256; ++i) {
    unsigned char* bin = bins[i];
    if (!bin) continue;
    // Many entries share one bin, so all its copies are cleared before it is given back. Otherwise
    // a later entry would give the same memory back twice.
    for (unsigned j = i; j < 256; ++j)
      if (bins[j] == bin) bins[j] = nullptr;
    GiveBack(table, bin);
  }
  if (m_pbUnlisted) GiveBack(table, m_pbUnlisted);
  m_pbUnlisted = nullptr;
  return 1;
}

template <class T>
void InputRasterBase<T>::ResetEnum() {
  std::memset(m_abEnum, 1, sizeof(m_abEnum));
}

// Hands out each distinct bin once, then null. With the photo bin in entries 0 and 1 and the
// graphic bin in the rest, the first call returns photo, the second graphic and the third null.
// ResetEnum starts the round again.
template <class T>
unsigned char* InputRasterBase<T>::EnumBin() {
  if (!m_pConverter) return nullptr;
  unsigned char** bins = m_pConverter->m_apbBins;
  for (unsigned i = 0; i < 256; ++i) {
    if (!bins[i] || !m_abEnum[i]) continue;
    unsigned char* bin = bins[i];
    for (unsigned j = i; j < 256; ++j)
      if (bins[j] == bin) m_abEnum[j] = 0;
    return bin;
  }
  return nullptr;
}

template <class T>
int InputRasterBase<T>::SingleBinList(ReadLUT* table) {
  DropConverter();
  if (!table) return 0;
  const int preference = table->GetColorPreference();
  const int intent = table->GetPageIntent();
  int binPreference = 0;
  switch (preference) {
    case 1: binPreference = 1; break;
    case 2: binPreference = 2; break;
    // Preference 3 mixes the two: intent 2 reads the bin of preference 1, and other intents read
    // that of preference 2.
    case 3: binPreference = intent == 2 ? 1 : 2; break;
    default: return 0;
  }
  const int binIntent = intent == 2 ? 2 : 1;
  unsigned char letter = 0;
  unsigned length = 0;
  unsigned char* bin = FetchBin(table, binIntent, binPreference, &letter, &length);
  if (!bin) return 0;
  m_pConverter = ChooseConvertFunction<T>(letter);
  if (!m_pConverter || length < m_pConverter->BinBytes()) {
    DropConverter();
    table->DeleteBin(bin);
    return 0;
  }
  for (unsigned char*& entry : m_pConverter->m_apbBins) entry = bin;
  return 1;
}

template class InputRasterBase<RGBInputRaster>;
template class InputRasterBase<RGBMInputRaster>;
template class InputRasterBase<GRAYInputRaster>;

}  // namespace dizcolor

int RGBInputRaster::GetBinList(ReadLUT* table) { return SingleBinList(table); }

int GRAYInputRaster::GetBinList(ReadLUT* table) { return SingleBinList(table); }

RGBMInputRaster::RGBMInputRaster() : m_bTagAlwaysSplits(dizcolor::TagAlwaysSplitsBins()) {}

int RGBMInputRaster::GetBinList(ReadLUT* table) {
  DropConverter();
  if (!table) return 0;
  int p = 0, g = 0;
  switch (table->GetColorPreference()) {
    case 1: p = 1, g = 1; break;
    case 2: p = 2, g = 2; break;
    case 3: p = 2, g = 1; break;
    default: return 0;
  }
  unsigned char photoLetter = 0, graphicLetter = 0;
  unsigned photoLength = 0, graphicLength = 0;
  unsigned char* photo = FetchBin(table, 1, p, &photoLetter, &photoLength);
  if (!photo) return 0;
  unsigned char* graphic = FetchBin(table, 2, g, &graphicLetter, &graphicLength);
  if (!graphic) {
    table->DeleteBin(photo);
    return 0;
  }
  // The bins are captured by reference, so after the widening below this gives back the new photo
  // bin and not the old pointer.
  auto fail = [&]() {
    GiveBack(table, photo);
    GiveBack(table, graphic);
    DropConverter();
    return 0;
  };
  if (photoLetter != graphicLetter) {
    // The photo bin lacks the graphic bin's last plane: widen it by a zero
    // plane so that one converter serves both.
    struct Pair {
      unsigned char photo, graphic;
      unsigned photoBytes, graphicBytes;
    };
    // Sizes are planes times stride as in FormatShape: C is 3 x 256 = 768 bytes and D is 4 x 256 =
    // 1024, so widening C to D appends 256 zero bytes. Letters that differ in any other way are
    // refused.
    static const Pair kPairs[] = {{'C', 'D', 768, 1024},     {'E', 'F', 1536, 1792}, {'O', 'P', 51, 68},
                                  {'Q', 'R', 102, 119},      {'U', 'V', 14739, 19652},
                                  {'W', 'X', 29478, 34391},  {'a', 'b', 2187, 2916}, {'c', 'd', 4374, 5103}};
    const Pair* pair = nullptr;
    for (const Pair& row : kPairs)
      if (row.photo == photoLetter && row.graphic == graphicLetter) pair = &row;
    if (!pair || photoLength < pair->photoBytes || graphicLength < pair->graphicBytes) return fail();
    unsigned char* widened = new (std::nothrow) unsigned char[pair->graphicBytes];
    if (!widened) return fail();
    std::memcpy(widened, photo, pair->photoBytes);
    std::memset(widened + pair->photoBytes, 0, pair->graphicBytes - pair->photoBytes);
    // The old bin goes back before its pointer is overwritten, and m_pbOwnBin marks the new one
    // for delete[].
    table->DeleteBin(photo);
    photo = m_pbOwnBin = widened;
  }
  m_pConverter = ChooseConvertFunction<RGBMInputRaster>(graphicLetter);
  // photoLength still holds the size before widening, so it is checked just for a bin that came
  // from the table.
  if (!m_pConverter || graphicLength < m_pConverter->BinBytes() ||
      (photo != m_pbOwnBin && photoLength < m_pConverter->BinBytes()))
    return fail();
  unsigned char** bins = m_pConverter->m_apbBins;
  const int intent = table->GetPageIntent();
  // A page of one intent uses one bin for all tags, unless this build splits regardless. In a
  // split, tags 0 and 1 read the photo bin and 2 to 255 the graphic bin.
  if (!m_bTagAlwaysSplits && intent == 1) {
    for (unsigned i = 0; i < 256; ++i) bins[i] = photo;
  } else if (!m_bTagAlwaysSplits && intent == 2) {
    for (unsigned i = 0; i < 256; ++i) bins[i] = graphic;
  } else {
    bins[0] = bins[1] = photo;
    for (unsigned i = 2; i < 256; ++i) bins[i] = graphic;
  }
  // A bin that no entry names is kept aside and given back with the list,
  // so it is neither lost nor given back while the page runs.
  bool photoUsed = false, graphicUsed = false;
  for (unsigned i = 0; i < 256; ++i) {
    photoUsed = photoUsed || bins[i] == photo;
    graphicUsed = graphicUsed || bins[i] == graphic;
  }
  // Each branch above lists at least one of the two bins, so a single slot is enough for the one
  // left over.
  if (!photoUsed) m_pbUnlisted = photo;
  if (!graphicUsed) m_pbUnlisted = graphic;
  return 1;
}
