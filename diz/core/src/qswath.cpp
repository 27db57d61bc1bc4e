/*
 * Holds one swath: its print positions, counts and movements, and its bytes, with a recorded text
 * form. The field list macro drives Serialize and Deserialize, so a field added there is written,
 * read and copied, and one left out is none of these. Deserialize fills a scratch object first and
 * takes over fields and bytes only when all were read. After it, m_pbSwathStart points at the
 * bytes, m_pbSwathData at the same place only if some byte is not zero, and m_pbOwned at what must
 * be freed.
 */
#include <diz/qblockio.h>
#include <diz/qswath.h>

#include <zyta/sobject.h>

#include <cstdlib>
#include <new>

// Everything listed starts at 0 or null. Not all of these fields are recorded: of the six dot
// counts only the first three are in the list below, and m_b2PrintSpeed, m_b2NextPrintSpeed,
// m_bPasses, m_fJumpZone and m_bSkewPattern are not, so Deserialize leaves them as they were.
QSwath::QSwath()
    : m_pbSwathData(nullptr),
      m_pbSwathStart(nullptr),
      m_b2Resolution(0),
      m_b2FiregroupCount(0),
      m_b2CyanFiregroupCount(0),
      m_b2YellowFiregroupCount(0),
      m_b2MagentaFiregroupCount(0),
      m_b2LeftPrintPos(0),
      m_b2NextLeftPrintPos(0),
      m_b2NextRightPrintPos(0),
      m_b2RightPrintPos(0),
      m_b2CyanStartPos(0),
      m_b2MagentaStartPos(0),
      m_b2YellowStartPos(0),
      m_ab4DotCount{0, 0, 0, 0, 0, 0},
      m_b4NextVertMoveBeforePrint(0),
      m_b4SwathLength(0),
      m_b4VertMoveBeforePrint(0),
      m_bBytesPerFireGroup(0),
      m_eCompression(0),
      m_fEmptySwath(0),
      m_ePrintHead(0),
      m_eSlotType(0),
      m_eNextPrintHead(0),
      m_eNextSlotType(0),
      m_ePrintDirection(0),
      m_eNextPrintDirection(0),
      m_b2SwathNozzelByteSize(0),
      m_bOverflow(0),
      m_b4SwathByteSize(0),
      m_b2NextFiregroupCount(0),
      m_b2NextCyanFiregroupCount(0),
      m_b2NextYellowFiregroupCount(0),
      m_b2NextMagentaFiregroupCount(0),
      m_b2NextCyanStartPos(0),
      m_b2NextMagentaStartPos(0),
      m_b2NextYellowStartPos(0),
      m_b2PrintSpeed(0),
      m_b2NextPrintSpeed(0),
      m_bPasses(0),
      m_fJumpZone(0),
      m_bSkewPattern(0) {
  m_Properties.SetProperty("QObjectType", "QSwath");
  SetType(QT_SWATH);
}

QSwath::~QSwath() { FreeOwned(); }

// Frees only m_pbOwned; m_pbSwathStart and m_pbSwathData may still point into that block and have
// to be set again before use.
void QSwath::FreeOwned() {
  std::free(m_pbOwned);
  m_pbOwned = nullptr;
}

ZYTA::QObject* QSwath::Duplicate() {
  QSwath* copy = new (std::nothrow) QSwath();
  // Copies the base part alone, so the new swath has zero fields and no bytes; the field list is
  // not used here.
  if (copy) copy->QObject::Copy(this);
  return copy;
}

// The recorded fields in their fixed order; one list serves writer, reader
// and copy, so they cannot drift apart.
#define QSWATH_RECORDED_FIELDS(X)                                                                    \
  X(m_ab4DotCount[0], "m_ab4DotCount")                                                               \
  X(m_ab4DotCount[1], "m_ab4DotCount")                                                               \
  X(m_ab4DotCount[2], "m_ab4DotCount")                                                               \
  X(m_b2CyanFiregroupCount, "m_b2CyanFiregroupCount")                                                \
  X(m_b2CyanStartPos, "m_b2CyanStartPos")                                                            \
  X(m_b2FiregroupCount, "m_b2FiregroupCount")                                                        \
  X(m_b2LeftPrintPos, "m_b2LeftPrintPos")                                                            \
  X(m_b2MagentaFiregroupCount, "m_b2MagentaFiregroupCount")                                          \
  X(m_b2MagentaStartPos, "m_b2MagentaStartPos")                                                      \
  X(m_b2NextLeftPrintPos, "m_b2NextLeftPrintPos")                                                    \
  X(m_b2NextRightPrintPos, "m_b2NextRightPrintPos")                                                  \
  X(m_b2Resolution, "m_b2Resolution")                                                                \
  X(m_b2RightPrintPos, "m_b2RightPrintPos")                                                          \
  X(m_b2SwathNozzelByteSize, "m_b2SwathNozzelByteSize")                                              \
  X(m_b2YellowFiregroupCount, "m_b2YellowFiregroupCount")                                            \
  X(m_b2YellowStartPos, "m_b2YellowStartPos")                                                        \
  X(m_b4NextVertMoveBeforePrint, "m_b4NextVertMoveBeforePrint")                                      \
  X(m_b4SwathLength, "m_b4SwathLength")                                                              \
  X(m_b4VertMoveBeforePrint, "m_b4VertMoveBeforePrint")                                              \
  X(m_bBytesPerFireGroup, "m_bBytesPerFireGroup")                                                    \
  X(m_bOverflow, "m_bOverflow")                                                                      \
  X(m_eNextPrintDirection, "m_eNextPrintDirection")                                                  \
  X(m_eNextPrintHead, "m_eNextPrintHead")                                                            \
  X(m_ePrintDirection, "m_ePrintDirection")                                                          \
  X(m_ePrintHead, "m_ePrintHead")                                                                    \
  X(m_eCompression, "m_eCompression")                                                                \
  X(m_fEmptySwath, "m_fEmptySwath")                                                                  \
  X(m_b4SwathByteSize, "m_b4SwathByteSize")                                                          \
  X(m_b2NextFiregroupCount, "m_b2NextFiregroupCount")                                                \
  X(m_b2NextCyanFiregroupCount, "m_b2NextCyanFiregroupCount")                                        \
  X(m_b2NextMagentaFiregroupCount, "m_b2NextMagentaFiregroupCount")                                  \
  X(m_b2NextYellowFiregroupCount, "m_b2NextYellowFiregroupCount")                                    \
  X(m_b2NextCyanStartPos, "m_b2NextCyanStartPos")                                                    \
  X(m_b2NextMagentaStartPos, "m_b2NextMagentaStartPos")                                              \
  X(m_b2NextYellowStartPos, "m_b2NextYellowStartPos")                                                \
  X(m_eSlotType, "m_eSlotType")                                                                      \
  X(m_eNextSlotType, "m_eNextSlotType")

// Writes the property list, the heading, the listed fields and last the bytes at m_pbSwathStart.
// The size field is part of the list and so comes before the bytes, as the reader needs it to size
// the block. A result of 1 says only that a writer was given.
int QSwath::Serialize(ZYTA::SWrite* writer) {
  if (!writer) return 0;
  QObject::Serialize(writer);
  dizq::WriteMemberHeader(writer);
// Expands to one call per field; the three dot counts share one key and are told apart by their
// order.
#define QSWATH_WRITE(field, key) writer->Serialize(key, field);
  QSWATH_RECORDED_FIELDS(QSWATH_WRITE)
#undef QSWATH_WRITE
  writer->SerializeBlock("m_pbSwathStart", m_pbSwathStart, m_pbSwathStart ? m_b4SwathByteSize : 0);
  return 1;
}

int QSwath::Deserialize(ZYTA::SRead* reader) {
  if (!reader || !m_Properties.Deserialize(reader) || !dizq::ReadMemberHeader(reader)) return 0;
  // Read into a scratch record first: a recording cut short is refused
  // rather than half taken.
  QSwath in;
  bool ok = true;
// Once a read fails, && skips the later ones; a read counts only when it returns exactly 1.
#define QSWATH_READ(field, key) ok = ok && reader->Deserialize(key, &in.field) == 1;
  QSWATH_RECORDED_FIELDS(QSWATH_READ)
#undef QSWATH_READ
  unsigned char* bytes = nullptr;
  // The new block stays in a local and is not put into the scratch object, whose destructor would
  // free it.
  if (!ok || !dizq::ReadBlock(reader, in.m_b4SwathByteSize, &bytes)) return 0;
// Nothing from here on can fail, so the fields, the size and the buffer change together.
#define QSWATH_COPY(field, key) field = in.field;
  QSWATH_RECORDED_FIELDS(QSWATH_COPY)
#undef QSWATH_COPY
  FreeOwned();
  m_pbOwned = bytes;
  m_pbSwathStart = bytes;
  if (!bytes) m_b4SwathByteSize = 0;
  m_pbSwathData = nullptr;
  // Looks for a byte that is not 0. Bytes 0, 0, 7 stop the loop at i = 2 and set m_pbSwathData to
  // the start of the block, not to the 7; a block of zeros leaves it null while m_pbSwathStart
  // still points at the bytes.
  for (uint32_t i = 0; bytes && i < m_b4SwathByteSize; ++i) {
    if (bytes[i] != 0) {
      m_pbSwathData = bytes;
      break;
    }
  }
  return 1;
}
