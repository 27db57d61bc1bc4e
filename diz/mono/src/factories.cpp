/*
 * Makes the Pellion planner and heads by name; an unknown name and a failed allocation both answer
 * null.
 */
#include <mono/factories.h>
#include <mono/pellionheads.h>
#include <mono/pellionmovement.h>

#include <new>

namespace FACTORY {

void* MovementPellionFactory::CreateObject(const char* name) {
  static const char* const kNames[] = {"PellionMovement", nullptr};
  if (ZYTA::FindFactoryName(kNames, name) != 0) return nullptr;
  // void* keeps no type, so it must hold the address of the base the receiver casts back to.
  return static_cast<Movement*>(new (std::nothrow) PellionMovement());
}

void* PellionHeadFactory::CreateObject(const char* name) {
  static const char* const kNames[] = {"PellionColorPrinthead", "PellionMonoPrinthead", nullptr};
  // The cases are positions in kNames: reorder both together.
  switch (ZYTA::FindFactoryName(kNames, name)) {
    case 0: return static_cast<Printhead*>(new (std::nothrow) PellionColorPrinthead());
    case 1: return static_cast<Printhead*>(new (std::nothrow) PellionMonoPrinthead());
    default: return nullptr;
  }
}

}  // namespace FACTORY
