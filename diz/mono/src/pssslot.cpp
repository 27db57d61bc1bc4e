// Slot 16 of the shipped libraries: the Vesprin swath setup.
#include <mono/factories.h>
#include <mono/vesprinpss.h>

ZYTA::Factory* mono::SwathSetupFactory() {
  static FACTORY::PSSVesprinFactory factory;
  return &factory;
}
