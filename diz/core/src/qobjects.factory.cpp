/*
 * Creates an item from its class name: the name's position in the table picks the case, and so the
 * class. The caller owns the result, which is null for an unknown name or a failed allocation.
 */
#include <diz/qobjects.h>
#include <diz/qobjectsfactory.h>

#include <new>

namespace FACTORY {

// Position is the link to the switch: QSwathSize at 11 is case 11. A new name goes before the
// closing nullptr, with a case to match.
const char* const QObjectsFactory::pchNames[] = {
    "QSwath",      "QStartPage",  "QStartDoc",         "QPrintCommand",      "QError",            "QEndPage",
    "QEndDoc",     "QDropCounts", "QCMYKBinaryRaster", "QCMYKContoneRaster", "QRGBContoneRaster", "QSwathSize",
    nullptr,
};

ZYTA::QObject* QObjectsFactory::CreateQObject(const char* name) {
  switch (ZYTA::FindFactoryName(pchNames, name)) {
    case 0: return new (std::nothrow) QSwath();
    case 1: return new (std::nothrow) QStartPage();
    case 2: return new (std::nothrow) QStartDoc();
    case 3: return new (std::nothrow) QPrintCommand();
    case 4: return new (std::nothrow) QError();
    case 5: return new (std::nothrow) QEndPage();
    case 6: return new (std::nothrow) QEndDoc();
    case 7: return new (std::nothrow) QDropCounts();
    case 8: return new (std::nothrow) QCMYKBinaryRaster();
    case 9: return new (std::nothrow) QCMYKContoneRaster();
    case 10: return new (std::nothrow) QRGBContoneRaster();
    case 11: return new (std::nothrow) QSwathSize();
    default: return nullptr;
  }
}

}  // namespace FACTORY
