/*
 * Answers "PSS" with a new object as a PSSBase pointer; an unknown name or a failed allocation
 * gives null.
 */
#include <diz/pssbase.h>
#include <tessik/hpepfactory.h>
#include <tessik/tessikpss.h>

#include <new>

void* FACTORY::PSSTessikFactory::CreateObject(const char* name) {
  static const char* const pchNames[] = {"PSS", nullptr};
  if (ZYTA::FindFactoryName(pchNames, name) != 0) return nullptr;
  return static_cast<void*>(static_cast<PSSBase*>(new (std::nothrow) PSS()));
}
