// Library factories of the pa08 mechanics, asked in the order of the
// plug-in's list. Objects are answered converted to their seam pointer first
// (Movement*, DmBase*, Printhead*); the caller owns what it gets.
#pragma once

#include <zyta/factory.h>

namespace FACTORY {

// Object "BrackwenMovement".
class MovementBrackwenFactory : public ZYTA::LibraryFactory {
 public:
  void* CreateObject(const char* name) override;
};

// Object "BrackwenDotManagement", element "EDotManagement".
class DotManagementBrackwenFactory : public ZYTA::LibraryFactory {
 public:
  ZYTA::EObject* CreateElement(const char* name) override;
  void* CreateObject(const char* name) override;
};

// Objects "BrackwenColorPrinthead", "BrackwenPhotoPrinthead",
// "BrackwenMonoPrinthead".
class BrackwenHeadFactory : public ZYTA::LibraryFactory {
 public:
  void* CreateObject(const char* name) override;
};

}  // namespace FACTORY
