// Library factory of the core's queue items (by class name). The raster
// bases are not built by name.
#pragma once

#include <diz/dizenums.h>
#include <zyta/factory.h>

namespace FACTORY {

class DIZ_EXPORT QObjectsFactory : public ZYTA::LibraryFactory {
 public:
  static const char* const pchNames[];
  ZYTA::QObject* CreateQObject(const char* name) override;
};

}  // namespace FACTORY
