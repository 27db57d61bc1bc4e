/*
 * Holds the settings of a page: a property list with a fixed set of integer keys, a second list
 * for the binary descriptor, two margins and two data blocks, one for color and one for photo.
 * Serialize and Deserialize go through these in the same order, with both lengths ahead of both
 * blocks. m_pbColorCoCoData and m_pbPhotoCoCoData are the pointers in use, while FreeOwned frees
 * only the separate owned pointers.
 */
#include <diz/qblockio.h>
#include <diz/qstartpage.h>

#include <zyta/sobject.h>

#include <cstdlib>
#include <cstring>
#include <new>

// Positions matter: DefaultOf picks the range 29 to 54 by index, so a key inserted earlier shifts
// those defaults onto the wrong names. The constructor's loop counts to the same 64.
const char* const QStartPage::kPageKeys[64] = {
    "BinaryCMYKDescriptor", "Slot1PrintDirection", "Slot2PrintDirection", "Slot1CartridgeFamily",
    "Slot2CartridgeFamily", "TopOverSprayPixels", "LeftOverSprayPixels", "BottomOverSprayPixels",
    "RightOverSprayPixels", "PrinterFamily", "PrinterSubFamily", "DualHeadPrinting",
    "Compression", "HorizontalInputResolution", "VerticalInputResolution", "PrintQuality",
    "ColorPreference", "DIZRasterFormat", "HalftoneAlgorithm", "PageIntent",
    "PrintableWidth", "PrintableHeight", "PhysicalWidth", "MediaType",
    "MediaSubType", "PaperTrayLocation", "PaperCharacteristics", "SmartCopy",
    "GrayscaleOutput", "DraftHorizontalAlignment", "NonDraftHorizontalAlignment", "DraftVerticalAlignment",
    "NonDraftVerticalAlignment", "Slot1DraftBidiAlignment", "Slot2DraftBidiAlignment", "Slot1NonDraftBidiAlignment",
    "Slot1_Magenta_NonDraft_Bidi", "Slot1_Yellow_NonDraft_Bidi", "Slot1_Cyan_Best_Bidi", "Slot1_Magenta_Best_Bidi",
    "Slot1_Yellow_Best_Bidi", "Slot2NonDraftBidiAlignment", "Slot2_Magenta_NonDraft_Bidi", "Slot2_Yellow_NonDraft_Bidi",
    "Slot2_Cyan_Best_Bidi", "Slot2_Magenta_Best_Bidi", "Slot2_Yellow_Best_Bidi", "Slot1SkewValue",
    "Slot2SkewValue", "Slot1SkewPattern", "Slot2SkewPattern", "Slot1_Cyan_Skew",
    "Slot2_Cyan_Skew", "Slot1_PhotoK_Skew", "Slot2_PhotoK_Skew", "Slot1CartridgeType",
    "Slot1UseCartridge", "Slot2CartridgeType", "Slot2UseCartridge", "ImageSharpeningLevel",
    "UseBothTrays", "EdgeDetection", "QuickPick", "EdgeToEdge",
};

namespace {

// Gives the starting value of a key, by index first and then by name: index 30 gives -1,
// Slot1PrintDirection at 1 gives 3, PrintableWidth at 20 gives -1, and GrayscaleOutput at 28 falls
// through to 0.
int32_t DefaultOf(unsigned index, const char* key) {
  // Alignment and skew values run from "DraftHorizontalAlignment" (29) to
  // "Slot2_PhotoK_Skew" (54) and are unset (-1) until the host fills them.
  if (index >= 29 && index <= 54) return -1;
  if (!std::strcmp(key, "Slot1PrintDirection") || !std::strcmp(key, "Slot2PrintDirection")) return 3;
  if (!std::strcmp(key, "PrintableWidth") || !std::strcmp(key, "PrintableHeight") ||
      !std::strcmp(key, "PhysicalWidth"))
    return -1;
  return 0;
}

}  // namespace

QStartPage::QStartPage()
    : m_sb4LeftMargin(0),
      m_sb4TopMargin(0),
      m_pbColorCoCoData(nullptr),
      m_b4ColorCoCoDataLength(0),
      m_pbPhotoCoCoData(nullptr),
      m_b4PhotoCoCoDataLength(0) {
  m_Properties.SetProperty("QObjectType", "QStartPage");
  SetType(QT_START_PAGE);
  for (unsigned i = 0; i < 64; ++i) m_Properties.SetProperty(kPageKeys[i], DefaultOf(i, kPageKeys[i]));
#ifdef CVN_MONOLITHIC
  m_Properties.SetProperty("PhysicalHeight", -1);  // unset, like the other page dimensions
#endif
}

QStartPage::~QStartPage() { FreeOwned(); }

// Leaves m_pbColorCoCoData and m_pbPhotoCoCoData as they are; if they pointed at the owned blocks,
// the caller must reset them before use, as Deserialize does.
void QStartPage::FreeOwned() {
  std::free(m_pbOwnedColor);
  std::free(m_pbOwnedPhoto);
  m_pbOwnedColor = nullptr;
  m_pbOwnedPhoto = nullptr;
}

ZYTA::QObject* QStartPage::Duplicate() {
  QStartPage* copy = new (std::nothrow) QStartPage();
  // Only the base part is copied: margins and data blocks keep their constructor values, and no
  // block gets two owners.
  if (copy) copy->QObject::Copy(this);
  return copy;
}

int QStartPage::Serialize(ZYTA::SWrite* writer) {
  if (!writer) return 0;
  int ok = QObject::Serialize(writer);
  ok &= dizq::WriteMemberHeader(writer);
  ok &= m_BinaryDescriptorProperties.Serialize(writer);
  ok &= writer->Serialize("m_sb4LeftMargin", m_sb4LeftMargin);
  ok &= writer->Serialize("m_sb4TopMargin", m_sb4TopMargin);
  // A null pointer forces its length to 0, so the lengths written match the blocks that follow.
  uint32_t colorLength = m_pbColorCoCoData ? m_b4ColorCoCoDataLength : 0;
  uint32_t photoLength = m_pbPhotoCoCoData ? m_b4PhotoCoCoDataLength : 0;
  ok &= writer->Serialize("m_b4ColorCoCoDataLength", colorLength);
  ok &= writer->Serialize("m_b4PhotoCoCoDataLength", photoLength);
  ok &= writer->SerializeBlock("m_pbColorCoCoData", m_pbColorCoCoData, colorLength);
  ok &= writer->SerializeBlock("m_pbPhotoCoCoData", m_pbPhotoCoCoData, photoLength);
  return ok ? 1 : 0;
}

int QStartPage::Deserialize(ZYTA::SRead* reader) {
  if (!reader || !m_Properties.Deserialize(reader) || !dizq::ReadMemberHeader(reader)) return 0;
  // A descriptor list cut short is a broken recording too.
  if (!m_BinaryDescriptorProperties.Deserialize(reader)) return 0;
  // Margins, lengths and blocks wait in locals until everything is read; the two property lists
  // are read straight into the object.
  int32_t left = 0, top = 0;
  uint32_t colorLength = 0, photoLength = 0;
  if (!reader->Deserialize(&left) || !reader->Deserialize(&top) || !reader->Deserialize(&colorLength) ||
      !reader->Deserialize(&photoLength))
    return 0;
  unsigned char* color = nullptr;
  unsigned char* photo = nullptr;
  if (!dizq::ReadBlock(reader, colorLength, &color)) return 0;
  if (!dizq::ReadBlock(reader, photoLength, &photo)) {
    // The photo block failed and left photo null, so the color block is the only one to release.
    std::free(color);
    return 0;
  }
  FreeOwned();
  m_pbOwnedColor = color;
  m_pbOwnedPhoto = photo;
  m_sb4LeftMargin = left;
  m_sb4TopMargin = top;
  m_pbColorCoCoData = color;
  m_b4ColorCoCoDataLength = color ? colorLength : 0;
  m_pbPhotoCoCoData = photo;
  m_b4PhotoCoCoDataLength = photo ? photoLength : 0;
  return 1;
}
