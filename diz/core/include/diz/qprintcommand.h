// Printer-command bytes on their way out of the pipeline. The sender lends
// its buffer for one push; bytes this object copied or read from a recording
// are its own and are freed with it.
#pragma once

#include <diz/dizenums.h>
#include <diz/qtypes.h>
#include <zyta/qobject.h>

#include <cstdint>

class DIZ_EXPORT QPrintCommand : public ZYTA::QObject {
 public:
  QPrintCommand();
  ~QPrintCommand() override;

  // A copy with its own bytes; null when they cannot be allocated.
  ZYTA::QObject* Duplicate() override;
  int Serialize(ZYTA::SWrite* writer) override;
  int Deserialize(ZYTA::SRead* reader) override;

  // Copies the properties and the bytes of `other` into a buffer of this
  // object. 0 (null bytes, length 0) when that buffer cannot be allocated.
  int Copy(QPrintCommand* other);

  unsigned char* m_pbCommand;  // lent by the sender unless copied/read here
  uint32_t m_b4CommandByteLength;

 private:
  void FreeOwned();
  unsigned char* m_pbOwned = nullptr;
};
