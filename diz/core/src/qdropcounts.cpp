/*
 * Fills a property list with defaults for two slots, eight keys each, from Slot1CartridgeType to
 * Slot2DropCount6; cartridge types start at 1, the rest at 0. Duplicate needs only the list.
 */
#include <diz/qdropcounts.h>

#include <string>

#include "qduplicate.h"

QDropCounts::QDropCounts() {
  m_Properties.SetProperty("QObjectType", "QDropCounts");
  SetType(QT_DROP_COUNTS);
  for (int slot = 1; slot <= 2; ++slot) {
    std::string prefix = "Slot" + std::to_string(slot);
    m_Properties.SetProperty((prefix + "CartridgeType").c_str(), static_cast<int32_t>(1));
    m_Properties.SetProperty((prefix + "ColorOrderDescriptor").c_str(), static_cast<int32_t>(0));
    for (int i = 1; i <= 6; ++i)
      m_Properties.SetProperty((prefix + "DropCount" + std::to_string(i)).c_str(), static_cast<int32_t>(0));
  }
}
QDropCounts::~QDropCounts() {}
ZYTA::QObject* QDropCounts::Duplicate() { return dizq::DuplicateOf<QDropCounts>(this); }
