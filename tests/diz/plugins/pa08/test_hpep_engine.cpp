// The pa08 command-generator plug-in as the engine core sees it: a document
// start of the core that loads it (what the plug-in serves by name is the
// command-generator plug-ins' shared test, pc08/test_hpep_plugin.cpp).
#include <diz/dizenums.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "enginefixture.h"

namespace {

// The core starts a document only for the printers the plug-in serves; the
// refusal's status, beyond the named statuses, comes back as it is.
TEST(HpepPluginEngine, DocumentStartAsksThePlugin) {
  EngineHarness engine("pa08", "libcvnpa08hpeh.so", "libcvnpa08hpep.so");
  engine.Start();
  ASSERT_EQ(0u, engine.Initialize());
  EXPECT_EQ(49u, engine.StartDoc(267));
  EXPECT_EQ(static_cast<uint32_t>(DIZ_STATE_INITIALIZED), engine.State());
  EXPECT_EQ(0u, engine.StartDoc(255));
  EXPECT_EQ(static_cast<uint32_t>(DIZ_STATE_DOC_STARTED), engine.State());
  EXPECT_EQ(0u, engine.api().DIZEndDoc(engine.h, 0));
}

}  // namespace
