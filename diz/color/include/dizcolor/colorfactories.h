// Library factories of the colour pipeline, for the core's factory list.
#pragma once

#include <zyta/factory.h>

namespace FACTORY {

// Element "ERasterExpansionAlgorithm".
class REAFactory : public ZYTA::LibraryFactory {
 public:
  ZYTA::EObject* CreateElement(const char* name) override;
};

// Element "EImageSharpen".
class ImageSharpenFactory : public ZYTA::LibraryFactory {
 public:
  ZYTA::EObject* CreateElement(const char* name) override;
};

// Element "EColorInline".
class ColorInlineEnhancedLUTFactory : public ZYTA::LibraryFactory {
 public:
  ZYTA::EObject* CreateElement(const char* name) override;
};

}  // namespace FACTORY
