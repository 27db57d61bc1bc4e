// Library factories of the pb08/pc08 halftoning and mechanics, asked in the
// order of the plug-in's list. Objects are answered converted to their seam
// pointer first (Movement*, DmBase*, Printhead*); the caller owns what it
// gets.
#pragma once

#include <zyta/factory.h>

namespace FACTORY {

// Element "EHalftoneModule".
class HalftoneDorminthFactory : public ZYTA::LibraryFactory {
 public:
  ZYTA::EObject* CreateElement(const char* name) override;
};

// Object "DorminthMovement".
class MovementDorminthFactory : public ZYTA::LibraryFactory {
 public:
  void* CreateObject(const char* name) override;
};

// Object "DorminthDotManagement", element "EDotManagement".
class DotManagementDorminthFactory : public ZYTA::LibraryFactory {
 public:
  ZYTA::EObject* CreateElement(const char* name) override;
  void* CreateObject(const char* name) override;
};

// Objects "DorminthColorPrinthead", "DorminthPhotoPrinthead",
// "DorminthMonoPrinthead".
class DorminthHeadFactory : public ZYTA::LibraryFactory {
 public:
  void* CreateObject(const char* name) override;
};

}  // namespace FACTORY
