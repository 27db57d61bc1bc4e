#include <new>

#include "pa08/coco/brackwencoco.h"
#include "pa08/hpehfactory.h"

namespace FACTORY {

namespace {
const char* const kCoCoObjects[] = {"BrackwenCoCo", nullptr};
}  // namespace

void* CoCoBrackwenFactory::CreateObject(const char* name) {
  switch (ZYTA::FindFactoryName(kCoCoObjects, name)) {
    // Handed out as the seam's pointer; the colour element converts back.
    case 0: return static_cast<CoCoWrapper*>(new (std::nothrow) BrackwenCoCo());
    default: return nullptr;
  }
}

}  // namespace FACTORY
