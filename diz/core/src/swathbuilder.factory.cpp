/*
 * Creates swath-building objects for callers that know a class only by its name. Both methods look
 * the name up in a table, and the position found selects what to construct, so the order of the
 * names and the case numbers have to stay in step. Allocation does not throw: null comes back when
 * memory runs out as well as for a name that matches no case.
 */
#include <diz/colorlayer.h>
#include <diz/printcontroller.h>
#include <diz/rotator.h>
#include <diz/sendswath.h>
#include <diz/shingle.h>
#include <diz/shinglemanager.h>
#include <diz/swathbuilder.h>

#include <new>

namespace FACTORY {

namespace {

// The null entry ends the list for the lookup.
const char* const kElements[] = {"ESwathBuilder", nullptr};
// Asked in this order.
const char* const kObjects[] = {"ColorLayer",  "ColorLayerDataHeap", "PrintController", "Rotator4aa",
                                "Rotator8",    "SendSwath",          "Shingle100",      "Shingle16",
                                "Shingle25",   "Shingle33",          "Shingle33_1",     "Shingle50",
                                "Shingle50_2", "Shingle50_3",        "Shingle50AltStartPattern",
                                "ShingleBase", "ShingleManager",     nullptr};

// The shinglers and rotators come back as their interface, so that whoever
// asked by name can convert the untyped pointer straight back to it.
template <class Interface, class T>
void* Make() {
  // The conversion to Interface has to come before the type is lost, since a base inside T may lie
  // at another address than T itself.
  return static_cast<Interface*>(new (std::nothrow) T());
}

}  // namespace

ZYTA::EObject* SwathBuilderFactory::CreateElement(const char* name) {
  return ZYTA::FindFactoryName(kElements, name) == 0 ? new (std::nothrow) ESwathBuilder() : nullptr;
}

void* SwathBuilderFactory::CreateObject(const char* name) {
  // Positions count from zero: "Rotator8" is the fifth name and so case 4. A name inserted in the
  // middle shifts the cases after it.
  switch (ZYTA::FindFactoryName(kObjects, name)) {
    // Returned as its own class, so the caller must convert the pointer back to exactly
    // ColorLayer.
    case 0: return new (std::nothrow) ColorLayer();
    case 1: return new (std::nothrow) ColorLayerDataHeap();
    case 2: return new (std::nothrow) PrintController();
    case 3: return Make<Rotator, Rotator4aa>();
    case 4: return Make<Rotator, Rotator8>();
    case 5: return new (std::nothrow) SendSwath();
    case 6: return Make<Shingler, Shingle100>();
    case 7: return Make<Shingler, Shingle16>();
    case 8: return Make<Shingler, Shingle25>();
    case 9: return Make<Shingler, Shingle33>();
    case 10: return Make<Shingler, Shingle33_1>();
    case 11: return Make<Shingler, Shingle50>();
    case 12: return Make<Shingler, Shingle50_2>();
    case 13: return Make<Shingler, Shingle50_3>();
    case 14: return Make<Shingler, Shingle50AltStartPattern>();
    case 15: return Make<Shingler, ShingleBase>();
    case 16: return new (std::nothrow) ShingleManager();
    default: return nullptr;
  }
}

}  // namespace FACTORY
