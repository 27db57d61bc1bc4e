// End of a page; "AbortFlag" nonzero when the page ends by an abort.
#pragma once

#include <diz/dizenums.h>
#include <diz/qtypes.h>
#include <zyta/qobject.h>

class DIZ_EXPORT QEndPage : public ZYTA::QObject {
 public:
  QEndPage();
  ~QEndPage() override;
  ZYTA::QObject* Duplicate() override;
};
