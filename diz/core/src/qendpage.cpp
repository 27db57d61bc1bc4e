/*
 * Sets up an item with one default, AbortFlag at 0, and copies it through its property list.
 */
#include <diz/qendpage.h>

#include "qduplicate.h"

QEndPage::QEndPage() {
  m_Properties.SetProperty("QObjectType", "QEndPage");
  SetType(QT_END_PAGE);
  m_Properties.SetProperty("AbortFlag", static_cast<int32_t>(0));
}
QEndPage::~QEndPage() {}
ZYTA::QObject* QEndPage::Duplicate() { return dizq::DuplicateOf<QEndPage>(this); }
