// The items without members of their own: their keys and defaults.
#include <diz/qdropcounts.h>
#include <diz/qenddoc.h>
#include <diz/qendpage.h>
#include <diz/qerror.h>
#include <diz/qswathsize.h>

#include <new>
#include <string>

namespace {

// Builds a T with its defaults and then copies the source's property list. The qualified call
// picks the base Copy, which is enough for items that keep everything in the list; a type with
// members of its own needs its own Duplicate. Returns null when the allocation fails.
template <typename T>
ZYTA::QObject* DuplicateOf(ZYTA::QObject* self) {
  T* copy = new (std::nothrow) T();
  if (copy) copy->ZYTA::QObject::Copy(self);
  return copy;
}

}  // namespace

QEndPage::QEndPage() {
  m_Properties.SetProperty("QObjectType", "QEndPage");
  SetType(QT_END_PAGE);
  m_Properties.SetProperty("AbortFlag", static_cast<int32_t>(0));
}
QEndPage::~QEndPage() {}
ZYTA::QObject* QEndPage::Duplicate() { return DuplicateOf<QEndPage>(this); }

QEndDoc::QEndDoc() {
  m_Properties.SetProperty("QObjectType", "QEndDoc");
  SetType(QT_END_DOC);
  m_Properties.SetProperty("AbortFlag", static_cast<int32_t>(0));
}
QEndDoc::~QEndDoc() {}
ZYTA::QObject* QEndDoc::Duplicate() { return DuplicateOf<QEndDoc>(this); }

QDropCounts::QDropCounts() {
  m_Properties.SetProperty("QObjectType", "QDropCounts");
  SetType(QT_DROP_COUNTS);
  // Builds the key names from numbers: two slots with eight keys each make 16, such as
  // Slot1CartridgeType and Slot2DropCount6. CartridgeType starts at 1, the others at 0.
  for (int slot = 1; slot <= 2; ++slot) {
    std::string prefix = "Slot" + std::to_string(slot);
    m_Properties.SetProperty((prefix + "CartridgeType").c_str(), static_cast<int32_t>(1));
    m_Properties.SetProperty((prefix + "ColorOrderDescriptor").c_str(), static_cast<int32_t>(0));
    for (int i = 1; i <= 6; ++i)
      m_Properties.SetProperty((prefix + "DropCount" + std::to_string(i)).c_str(), static_cast<int32_t>(0));
  }
}
QDropCounts::~QDropCounts() {}
ZYTA::QObject* QDropCounts::Duplicate() { return DuplicateOf<QDropCounts>(this); }

QError::QError() {
  m_Properties.SetProperty("QObjectType", "QError");
  SetType(QT_ERROR);
  // ErrorID is an integer property, the other two are strings.
  m_Properties.SetProperty("ErrorID", static_cast<int32_t>(0));
  m_Properties.SetProperty("EObjectName", "");
  m_Properties.SetProperty("ErrorString", "");
}
QError::~QError() {}
ZYTA::QObject* QError::Duplicate() { return DuplicateOf<QError>(this); }

QSwathSize::QSwathSize() {
  m_Properties.SetProperty("QObjectType", "QSwathSize");
  SetType(QT_SWATH_SIZE);
  // Starts at -1, which no byte size can be, so an unset value can be told from a size of 0.
  m_Properties.SetProperty("SwathByteSize", static_cast<int32_t>(-1));
}
QSwathSize::~QSwathSize() {}
ZYTA::QObject* QSwathSize::Duplicate() { return DuplicateOf<QSwathSize>(this); }
