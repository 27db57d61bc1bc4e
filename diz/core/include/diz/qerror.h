// An error reported by an element: "ErrorID" (a DIZ status, signed),
// "EObjectName" (who reports) and "ErrorString" (message text).
#pragma once

#include <diz/dizenums.h>
#include <diz/qtypes.h>
#include <zyta/qobject.h>

class DIZ_EXPORT QError : public ZYTA::QObject {
 public:
  QError();
  ~QError() override;
  ZYTA::QObject* Duplicate() override;
};
