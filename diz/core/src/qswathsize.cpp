/*
 * A typed queue item that carries a swath's byte size, set to -1 until someone fills it in.
 */
#include <diz/qswathsize.h>

#include "qduplicate.h"

QSwathSize::QSwathSize() {
  m_Properties.SetProperty("QObjectType", "QSwathSize");
  SetType(QT_SWATH_SIZE);
  m_Properties.SetProperty("SwathByteSize", static_cast<int32_t>(-1));
}
QSwathSize::~QSwathSize() {}
ZYTA::QObject* QSwathSize::Duplicate() { return dizq::DuplicateOf<QSwathSize>(this); }
