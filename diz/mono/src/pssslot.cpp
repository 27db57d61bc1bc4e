// Slot 16 of the shipped libraries: the Vesprin swath setup, which answers
// null until its class joins the library.
#include <mono/factories.h>

namespace FACTORY {
class PSSVesprinFactory : public ZYTA::LibraryFactory {};
}  // namespace FACTORY

ZYTA::Factory* mono::SwathSetupFactory() {
  static FACTORY::PSSVesprinFactory factory;
  return &factory;
}
