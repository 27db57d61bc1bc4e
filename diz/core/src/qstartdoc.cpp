/*
 * Holds the settings for starting a document as string properties, plus one block of download data
 * that the object owns. SetDownloadData and Deserialize both replace that block with a fresh
 * malloc'd one or null, and the destructor frees it.
 */
#include <diz/qblockio.h>
#include <diz/qstartdoc.h>

#include <zyta/sobject.h>

#include <cstdlib>
#include <cstring>
#include <new>

QStartDoc::QStartDoc() : m_pbDownloadData(nullptr), m_b4LengthDownloadData(0) {
  m_Properties.SetProperty("QObjectType", "QStartDoc");
  SetType(QT_START_DOC);
  static const char* const kKeys[] = {"SendCommand",          "ColorTableFileName",     "UserContext",
                                      "CommonFileName",       "MovementManagerClassName", "PrintModeInfoClassName",
                                      "PrinterCommandClassName", "DotManagementClassName"};
  for (const char* key : kKeys) m_Properties.SetProperty(key, "");
}

QStartDoc::~QStartDoc() { std::free(m_pbDownloadData); }

ZYTA::QObject* QStartDoc::Duplicate() {
  QStartDoc* copy = new (std::nothrow) QStartDoc();
  // The download data is not carried over: the copy starts with a null pointer, so two destructors
  // cannot free one block.
  if (copy) copy->QObject::Copy(this);
  return copy;
}

int QStartDoc::SetDownloadData(const unsigned char* data, uint32_t length) {
  // Null with length 0 is allowed and clears the stored data.
  if (!data && length != 0) return 0;
  unsigned char* copy = nullptr;
  if (length != 0) {
    copy = static_cast<unsigned char*>(std::malloc(length));
    if (!copy) return 0;
    std::memcpy(copy, data, length);
  }
  // The old block goes only after the copy succeeded, so a failed malloc changes nothing and data
  // may point into the old block.
  std::free(m_pbDownloadData);
  m_pbDownloadData = copy;
  m_b4LengthDownloadData = length;
  return 1;
}

int QStartDoc::Serialize(ZYTA::SWrite* writer) {
  if (!writer) return 0;
  int ok = QObject::Serialize(writer);
  ok &= dizq::WriteMemberHeader(writer);
  uint32_t length = m_pbDownloadData ? m_b4LengthDownloadData : 0;
  ok &= writer->Serialize("m_b4LengthDownloadData", length);
  ok &= writer->SerializeBlock("m_pbDownloadData", m_pbDownloadData, length);
  return ok ? 1 : 0;
}

int QStartDoc::Deserialize(ZYTA::SRead* reader) {
  if (!reader || !m_Properties.Deserialize(reader)) return 0;
  uint32_t length = 0;
  unsigned char* data = nullptr;
  if (!dizq::ReadMemberHeader(reader) || !reader->Deserialize(&length) || !dizq::ReadBlock(reader, length, &data))
    return 0;
  std::free(m_pbDownloadData);
  m_pbDownloadData = data;
  m_b4LengthDownloadData = data ? length : 0;
  return 1;
}
