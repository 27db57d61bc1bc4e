// Size of the swaths to come: "SwathByteSize" (-1 until the swath builder
// sets it) and further keys of the builder.
#pragma once

#include <diz/dizenums.h>
#include <diz/qtypes.h>
#include <zyta/qobject.h>

class DIZ_EXPORT QSwathSize : public ZYTA::QObject {
 public:
  QSwathSize();
  ~QSwathSize() override;
  ZYTA::QObject* Duplicate() override;
};
