/*
 * Creates a halftone module by name; any lookup result other than 0, and a failed allocation, give
 * null.
 */
#include <new>

#include "pa08/ehalftonemodule.h"
#include "pa08/hpehfactory.h"

namespace FACTORY {

namespace {
const char* const kHalftoneElements[] = {"EHalftoneModule", nullptr};
}  // namespace

ZYTA::EObject* HalftoneBrackwenFactory::CreateElement(const char* name) {
  switch (ZYTA::FindFactoryName(kHalftoneElements, name)) {
    case 0: return new (std::nothrow) EHalftoneModule();
    default: return nullptr;
  }
}

}  // namespace FACTORY
