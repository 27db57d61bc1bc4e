// The library factories of the framework library and its plug-in factory.
#pragma once

#include "zyta/factory.h"

namespace FACTORY {

// "QObject" -> a plain ZYTA::QObject.
class FWLibFactory : public ZYTA::LibraryFactory {
 public:
  ZYTA::QObject* CreateQObject(const char* name) override;
  static const char* const pchNames[];
};

// The built-in elements: "EDevNull", "EPassthrough", "ETee", "ESource",
// "ESink", "ESerialize", "EDeserialize".
class FWElementsFactory : public ZYTA::LibraryFactory {
 public:
  ZYTA::EObject* CreateElement(const char* name) override;
  static const char* const pchNames[];
};

}  // namespace FACTORY

// The plug-in factory of the framework library (GetFactory answers it).
class flibfactory : public ZYTA::PluginFactory {
 public:
  constexpr flibfactory() : ZYTA::PluginFactory(flibfactorylist) {}
  static ZYTA::Factory* flibfactorylist[];
};
