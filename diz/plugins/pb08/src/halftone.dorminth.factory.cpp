/*
 * Makes an EHalftoneModule when the name matches entry 0 of its list, and otherwise gives null.
 */
#include <dorminth/ehalftonemodule.h>
#include <dorminth/factories.h>

#include <new>

namespace FACTORY {

ZYTA::EObject* HalftoneDorminthFactory::CreateElement(const char* name) {
  static const char* const kNames[] = {"EHalftoneModule", nullptr};
  if (ZYTA::FindFactoryName(kNames, name) != 0) return nullptr;
  return new (std::nothrow) EHalftoneModule();
}

}  // namespace FACTORY
