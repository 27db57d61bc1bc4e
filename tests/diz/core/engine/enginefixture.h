// A loaded core library in a private tree, one engine, and the steps that
// bring the engine into each of its states.
#pragma once

#include "enginetree.h"

#include <diz/diz.h>
#include <gtest/gtest.h>

#include <vector>

// Owns a private install tree, one engine and the sink that collects its output, and moves the
// engine from state to state through the library's C functions. Files the engine should find are
// written to the tree first, then come Start, Initialize, StartDoc and Configure in that order.
// Stop runs in the destructor body, before the tree member unloads the library that holds the
// destroy function.
class EngineHarness {
 public:
  explicit EngineHarness(const std::string& family = "pa08", const std::string& hpeh = "",
                         const std::string& hpep = "")
      : tree(family, hpeh, hpep) {}
  ~EngineHarness() { Stop(); }
  EngineHarness(const EngineHarness&) = delete;
  EngineHarness& operator=(const EngineHarness&) = delete;

  // A failed assertion only returns from this method and leaves h null; called from SetUp, it also
  // keeps the test body from running.
  void Start() {
    ASSERT_TRUE(tree.Loaded()) << dlerror();
    h = api().CreateHostPrintEngine();
    ASSERT_NE(nullptr, h);
  }
  // Clearing h makes a second call harmless, which matters because TearDown and the destructor
  // both end up here.
  void Stop() {
    if (h) api().DestroyHostPrintEngine(h);
    h = nullptr;
  }

  const HpecApi& api() const { return tree.api; }
  uint32_t State() const { return h->GetState(); }

  unsigned Initialize() { return api().DIZInitialize(h, tree.PrefixArg(), tree.PrefixArg(), tree.PrefixArg()); }
  unsigned StartDoc(unsigned printerId = 1) {
    char table[] = "colortable";
    // The engine gets the address of sink as user pointer, so the harness has to stay in place
    // while a document is open; copying is deleted.
    return api().DIZStartDoc(h, CommandSink::Callback, table, nullptr, 0, printerId, &sink);
  }
  // Settings that the test plug-in accepts for a contone RGB page.
  unsigned Configure(uint32_t width = 16) {
    // The statuses are OR-ed, so 0 means that all setters accepted, while a nonzero result may
    // blend several codes: 4 and 1 would give 5.
    unsigned s = 0;
    s |= api().SetInputResolution(h, IR_HORIZONTAL, 600);
    s |= api().SetInputResolution(h, IR_VERTICAL, 600);
    s |= api().SetOutputPrintQuality(h, PQ_NORMAL);
    s |= api().SetMediaType(h, MT_PLAIN);
    s |= api().SetPaperTray(h, PT_TRAY1);
    s |= api().SetDIZRasterFormat(h, RF_RGBCONTONE_RGBRGB);
    s |= api().SetPrintableWidth(h, width);
    return s;
  }
  // Brings a fresh engine into `state` (0, 1, 2, 7, 3, 4 or 5).
  void DriveTo(uint32_t state) {
    // The steps build on each other, and state 7 lies between 2 and 3. A failed step returns early
    // with the engine in an earlier state.
    if (state == 0) return;
    ASSERT_EQ(0u, Initialize());
    if (state == 1) return;
    ASSERT_EQ(0u, StartDoc());
    if (state == 2) return;
    ASSERT_EQ(0u, Configure());
    if (state == 7) return;
    ASSERT_EQ(0u, api().DIZStartPage(h));
    if (state == 3) return;
    // A band of zero rasters needs no data and still counts as a band.
    ASSERT_EQ(0u, api().DIZSendBand(h, 0, 0, 0, 0, 0, nullptr));
    if (state == 4) return;
    ASSERT_EQ(0u, api().DIZEndPage(h, 0));
  }

  EngineTree tree;
  HostPrintEngine* h = nullptr;
  CommandSink sink;
};

// Ties the harness to a test's set-up and tear-down. A test that needs several engines creates
// EngineHarness objects itself and calls Start on them.
class EngineFixture : public ::testing::Test, public EngineHarness {
 protected:
  void SetUp() override { Start(); }
  void TearDown() override { Stop(); }
};
