// Library factories of the framework library.
#include "zyta/fwfactories.h"

#include <new>

#include "zyta/edeserialize.h"
#include "zyta/edevnull.h"
#include "zyta/epassthrough.h"
#include "zyta/eserialize.h"
#include "zyta/esink.h"
#include "zyta/esource.h"
#include "zyta/etee.h"
#include "zyta/qobject.h"

namespace FACTORY {

// The position of a name is the case number in CreateQObject, so the list and the switch must
// change together. The closing null ends the search.
const char* const FWLibFactory::pchNames[] = {"QObject", nullptr};

ZYTA::QObject* FWLibFactory::CreateQObject(const char* name) {
  // An unknown or null name gives -1, matches no case and ends in the null return, which
  // PluginFactory takes as a sign to ask the next factory.
  switch (ZYTA::FindFactoryName(pchNames, name)) {
    case 0:
      return new (std::nothrow) ZYTA::QObject();
  }
  return nullptr;
}

// The order is tied to the switch in CreateElement: "ETee" stands at index 2 and case 2 makes an
// ETee. A name inserted in the middle would shift all cases behind it.
const char* const FWElementsFactory::pchNames[] = {"EDevNull", "EPassthrough", "ETee",        "ESource",
                                                   "ESink",    "ESerialize",   "EDeserialize", nullptr};

ZYTA::EObject* FWElementsFactory::CreateElement(const char* name) {
  switch (ZYTA::FindFactoryName(pchNames, name)) {
    case 0:
      // With nothrow a failed allocation also gives null, so the caller cannot tell it from an
      // unknown name.
      return new (std::nothrow) ZYTA::EDevNull();
    case 1:
      return new (std::nothrow) ZYTA::EPassthrough();
    case 2:
      return new (std::nothrow) ZYTA::ETee();
    case 3:
      return new (std::nothrow) ZYTA::ESource();
    case 4:
      return new (std::nothrow) ZYTA::ESink();
    case 5:
      return new (std::nothrow) ZYTA::ESerialize();
    case 6:
      return new (std::nothrow) ZYTA::EDeserialize();
  }
  return nullptr;
}

}  // namespace FACTORY
