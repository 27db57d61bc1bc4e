/*
 * Builds an item that lives in its property list, with AbortFlag starting at 0.
 */
#include <diz/qenddoc.h>

#include "qduplicate.h"

QEndDoc::QEndDoc() {
  m_Properties.SetProperty("QObjectType", "QEndDoc");
  SetType(QT_END_DOC);
  m_Properties.SetProperty("AbortFlag", static_cast<int32_t>(0));
}
QEndDoc::~QEndDoc() {}
ZYTA::QObject* QEndDoc::Duplicate() { return dizq::DuplicateOf<QEndDoc>(this); }
