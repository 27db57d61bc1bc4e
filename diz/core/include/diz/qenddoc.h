// End of a document; "AbortFlag" nonzero when the document ends by an abort.
#pragma once

#include <diz/dizenums.h>
#include <diz/qtypes.h>
#include <zyta/qobject.h>

class DIZ_EXPORT QEndDoc : public ZYTA::QObject {
 public:
  QEndDoc();
  ~QEndDoc() override;
  ZYTA::QObject* Duplicate() override;
};
