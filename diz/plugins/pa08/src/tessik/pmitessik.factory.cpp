/*
 * Answers "TessikPMI" with a new print-mode object as a PrintModeInfo pointer; an unknown name or
 * a failed allocation gives null.
 */
#include <tessik/hpepfactory.h>
#include <tessik/tessikpmi.h>

#include <new>

namespace FACTORY {

void* PMITessikFactory::CreateObject(const char* name) {
  static const char* const pchNames[] = {"TessikPMI", nullptr};
  if (ZYTA::FindFactoryName(pchNames, name) != 0) return nullptr;
  return static_cast<void*>(static_cast<PrintModeInfo*>(new (std::nothrow) TessikPrintModeInfo()));
}

}  // namespace FACTORY
