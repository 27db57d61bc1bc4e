/*
 * Creates elements and objects by name: each factory method looks the name up in a name table and
 * switches on the resulting index, and both an unmatched name and a failed allocation come back as
 * nullptr.
 */
#include <diz/hpes.factory.h>

#include <diz/diz.h>
#include <diz/eprocesseddata.h>
#include <zyta/epassthrough.h>

#include <new>

namespace FACTORY {

namespace {
// A name's position is its case number below, with nullptr closing the list.
const char* const kHPESElements[] = {"EProcessedData", nullptr};
const char* const kHPESObjects[] = {"HostPrintEngine", nullptr};
const char* const kEDSElements[] = {"EDS", nullptr};
}  // namespace

ZYTA::EObject* HPESFactory::CreateElement(const char* name) {
  switch (ZYTA::FindFactoryName(kHPESElements, name)) {
    case 0: return new (std::nothrow) EProcessedData();
    default: return nullptr;
  }
}

void* HPESFactory::CreateObject(const char* name) {
  switch (ZYTA::FindFactoryName(kHPESObjects, name)) {
    case 0: return new (std::nothrow) HostPrintEngine();
    default: return nullptr;
  }
}

ZYTA::EObject* EDSFactory::CreateElement(const char* name) {
  switch (ZYTA::FindFactoryName(kEDSElements, name)) {
    case 0: return new (std::nothrow) ZYTA::EPassthrough();
    default: return nullptr;
  }
}

}  // namespace FACTORY
