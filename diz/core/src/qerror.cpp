/*
 * Holds an error as properties alone: ErrorID starts at 0, both strings start empty, and Duplicate
 * copies the list.
 */
#include <diz/qerror.h>

#include "qduplicate.h"

QError::QError() {
  m_Properties.SetProperty("QObjectType", "QError");
  SetType(QT_ERROR);
  m_Properties.SetProperty("ErrorID", static_cast<int32_t>(0));
  m_Properties.SetProperty("EObjectName", "");
  m_Properties.SetProperty("ErrorString", "");
}
QError::~QError() {}
ZYTA::QObject* QError::Duplicate() { return dizq::DuplicateOf<QError>(this); }
