/*
 * Creates the Dorminth movement, dot-management and printhead objects by class name, each factory
 * looking the name up in its own null-terminated list and answering null for a name not in it.
 */
#include <dorminth/dotmanagement.h>
#include <dorminth/factories.h>
#include <dorminth/movement.h>
#include <dorminth/printheads.h>
#include <mech/edotmanagement.h>

#include <new>

namespace FACTORY {

void* MovementDorminthFactory::CreateObject(const char* name) {
  static const char* const kNames[] = {"DorminthMovement", nullptr};
  if (ZYTA::FindFactoryName(kNames, name) != 0) return nullptr;
  // Converted to the base before it becomes void*, so a caller must cast back to exactly
  // Movement*. Null can also mean that memory ran out.
  return static_cast<Movement*>(new (std::nothrow) DorminthMovement());
}

ZYTA::EObject* DotManagementDorminthFactory::CreateElement(const char* name) {
  static const char* const kNames[] = {"EDotManagement", nullptr};
  if (ZYTA::FindFactoryName(kNames, name) != 0) return nullptr;
  // Typed return, so the compiler converts to EObject itself.
  return new (std::nothrow) EDotManagement();
}

void* DotManagementDorminthFactory::CreateObject(const char* name) {
  static const char* const kNames[] = {"DorminthDotManagement", nullptr};
  if (ZYTA::FindFactoryName(kNames, name) != 0) return nullptr;
  return static_cast<DmBase*>(new (std::nothrow) DorminthDotManagement());
}

void* DorminthHeadFactory::CreateObject(const char* name) {
  static const char* const kNames[] = {"DorminthColorPrinthead", "DorminthPhotoPrinthead", "DorminthMonoPrinthead",
                                       nullptr};
  // Cases are positions in kNames: "DorminthPhotoPrinthead" is entry 1, hence case 1. Reorder both
  // together.
  switch (ZYTA::FindFactoryName(kNames, name)) {
    case 0: return static_cast<Printhead*>(new (std::nothrow) DorminthColorPrinthead());
    case 1: return static_cast<Printhead*>(new (std::nothrow) DorminthPhotoPrinthead());
    case 2: return static_cast<Printhead*>(new (std::nothrow) DorminthMonoPrinthead());
    default: return nullptr;
  }
}

}  // namespace FACTORY
