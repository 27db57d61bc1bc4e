// Start of a page: 64 page keys (numbers) in the property list, the binary
// descriptor of the swath-setup object in a second list, margins and the
// printhead colour-correction blocks (lent by the host).
#pragma once

#include <diz/dizenums.h>
#include <diz/qtypes.h>
#include <zyta/properties.h>
#include <zyta/qobject.h>

#include <cstdint>

class DIZ_EXPORT QStartPage : public ZYTA::QObject {
 public:
  // The page keys in the order the constructor sets them.
  static const char* const kPageKeys[64];

  QStartPage();
  ~QStartPage() override;

  ZYTA::QObject* Duplicate() override;  // properties only
  int Serialize(ZYTA::SWrite* writer) override;
  // Blocks read here belong to this object and are freed with it.
  int Deserialize(ZYTA::SRead* reader) override;

  int32_t m_sb4LeftMargin;
  int32_t m_sb4TopMargin;
  ZYTA::PROPERTIES m_BinaryDescriptorProperties;
  unsigned char* m_pbColorCoCoData;  // lent by the sender
  uint32_t m_b4ColorCoCoDataLength;
  unsigned char* m_pbPhotoCoCoData;  // lent by the sender
  uint32_t m_b4PhotoCoCoDataLength;

 private:
  void FreeOwned();
  unsigned char* m_pbOwnedColor = nullptr;  // what Deserialize allocated
  unsigned char* m_pbOwnedPhoto = nullptr;
};
