// Start of a document: the class names and file names the elements need,
// and the download data of the document (owned).
#pragma once

#include <diz/dizenums.h>
#include <diz/qtypes.h>
#include <zyta/qobject.h>

#include <cstdint>

class DIZ_EXPORT QStartDoc : public ZYTA::QObject {
 public:
  QStartDoc();
  ~QStartDoc() override;

  ZYTA::QObject* Duplicate() override;  // properties only
  int Serialize(ZYTA::SWrite* writer) override;
  int Deserialize(ZYTA::SRead* reader) override;

  // Replaces the download data by a copy of `length` bytes; 0 when the copy
  // cannot be allocated (the old data is kept) or bytes are missing.
  int SetDownloadData(const unsigned char* data, uint32_t length);

  unsigned char* m_pbDownloadData;  // owned
  uint32_t m_b4LengthDownloadData;
};
