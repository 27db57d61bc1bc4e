/*
 * Turns class names into new Brackwen objects for the plug-in. Each method looks the name up in
 * its own null-terminated table and builds the object whose index comes back. An unlisted name
 * gives null, and so does a failed allocation, because every new is nothrow.
 */
#include <brackwen/dotmanagement.h>
#include <brackwen/factories.h>
#include <brackwen/movement.h>
#include <brackwen/printheads.h>
#include <mech/edotmanagement.h>

#include <new>

namespace FACTORY {

void* MovementBrackwenFactory::CreateObject(const char* name) {
  static const char* const kNames[] = {"BrackwenMovement", nullptr};
  if (ZYTA::FindFactoryName(kNames, name) != 0) return nullptr;
  // The cast to Movement* comes before the conversion to void*, which drops the type. The receiver
  // must therefore cast back to Movement* and not to BrackwenMovement*.
  return static_cast<Movement*>(new (std::nothrow) BrackwenMovement());
}

ZYTA::EObject* DotManagementBrackwenFactory::CreateElement(const char* name) {
  static const char* const kNames[] = {"EDotManagement", nullptr};
  if (ZYTA::FindFactoryName(kNames, name) != 0) return nullptr;
  return new (std::nothrow) EDotManagement();
}

void* DotManagementBrackwenFactory::CreateObject(const char* name) {
  static const char* const kNames[] = {"BrackwenDotManagement", nullptr};
  if (ZYTA::FindFactoryName(kNames, name) != 0) return nullptr;
  return static_cast<DmBase*>(new (std::nothrow) BrackwenDotManagement());
}

void* BrackwenHeadFactory::CreateObject(const char* name) {
  static const char* const kNames[] = {"BrackwenColorPrinthead", "BrackwenPhotoPrinthead", "BrackwenMonoPrinthead",
                                       nullptr};
  // The case numbers are positions in kNames, so the table and the cases must be reordered
  // together.
  switch (ZYTA::FindFactoryName(kNames, name)) {
    case 0: return static_cast<Printhead*>(new (std::nothrow) BrackwenColorPrinthead());
    case 1: return static_cast<Printhead*>(new (std::nothrow) BrackwenPhotoPrinthead());
    case 2: return static_cast<Printhead*>(new (std::nothrow) BrackwenMonoPrinthead());
    default: return nullptr;
  }
}

}  // namespace FACTORY
