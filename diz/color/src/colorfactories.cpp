/*
 * Creates colour processing objects by name: each factory method looks the name up in its own
 * one-entry list and builds the matching object.
 */
#include "dizcolor/colorfactories.h"

#include <new>

#include "dizcolor/ecolorinline.h"
#include "dizcolor/eimagesharpen.h"
#include "dizcolor/erea.h"

namespace FACTORY {

ZYTA::EObject* REAFactory::CreateElement(const char* name) {
  static const char* const pchNames[] = {"ERasterExpansionAlgorithm", nullptr};
  // Index 0 is the list's single entry. Nothrow new makes a failed allocation return nullptr, just
  // like an unknown name.
  return ZYTA::FindFactoryName(pchNames, name) == 0 ? new (std::nothrow) ERasterExpansionAlgorithm() : nullptr;
}

ZYTA::EObject* ImageSharpenFactory::CreateElement(const char* name) {
  static const char* const pchNames[] = {"EImageSharpen", nullptr};
  return ZYTA::FindFactoryName(pchNames, name) == 0 ? new (std::nothrow) EImageSharpen() : nullptr;
}

ZYTA::EObject* ColorInlineEnhancedLUTFactory::CreateElement(const char* name) {
  static const char* const pchNames[] = {"EColorInline", nullptr};
  return ZYTA::FindFactoryName(pchNames, name) == 0 ? new (std::nothrow) EColorInline() : nullptr;
}

}  // namespace FACTORY
