// The element chain every command-generator plug-in builds in code, on a
// framework whose stand-in plug-in serves the seven element names.
#include <gtest/gtest.h>
#include <pcg/pssgeneric.h>
#include <zyta/eobject.h>
#include <zyta/epipeline.h>
#include <zyta/framework.h>
#include <zyta/pad.h>
#include <zyta/properties.h>

#include <fstream>
#include <string>

#include "cvntest/tempdir.h"

namespace {

class ChainPSS : public PSSGeneric {
 protected:
  void GenerateBinaryCMYKDescriptor() override {}
};

// A pipeline that refuses one addition or one connection.
class RefusingPipeline : public ZYTA::EPipeline {
 public:
  int AddElement(ZYTA::EObject* element) override {
    // The comparison uses the count before the increment, so refuseAdd = 4 lets calls 0 to 3
    // through and refuses the fifth. A refused element does not reach the base class, so the
    // pipeline does not hold it.
    return adds++ == refuseAdd ? 0 : ZYTA::EPipeline::AddElement(element);
  }
  int Connect(const char* source, unsigned short sourcePad, const char* sink, unsigned short sinkPad) override {
    return connects++ == refuseConnect ? 0 : ZYTA::EPipeline::Connect(source, sourcePad, sink, sinkPad);
  }
  // The value -1 switches a refusal off, because the counters start at 0 and only grow.
  int refuseAdd = -1, refuseConnect = -1;
  // Refused calls are counted too, which lets a test see whether the build went on after a
  // refusal.
  int adds = 0, connects = 0;
};

std::string Name(ZYTA::EObject* element) {
  // A null element or a missing property becomes an empty string, so a comparison fails with a
  // readable message and no null reaches std::string.
  const char* name = element ? element->m_Properties.GetValue("Name") : nullptr;
  return name ? name : "";
}

class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.ok());
    // The plug-in has to be registered before a build, since the framework is where the chain gets
    // its elements by name.
    ASSERT_EQ(1, framework.AddPlugin(CVN_ELEMENT_STANDINS));
    pss.SetFramework(&framework);
    configFile = scratch.path() + "/cfg.ini";
    pipeFile = scratch.path() + "/pipe.dbg";  // absent: the chain is built in code
  }

  void Configure(const char* text) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before SetConfigFile is given its path.
    std::ofstream(configFile) << text;
    ASSERT_EQ(0u, pss.SetConfigFile(&configFile[0]));
  }

  // Members are destroyed in reverse order: pss goes before the framework it was given, and the
  // scratch directory goes last.
  cvntest::TempDir scratch{"cvn-chain"};
  ZYTA::FRAMEWORK framework;
  ChainPSS pss;
  std::string configFile, pipeFile;
};

TEST_F(ChainTest, SevenElementsInOrderWithTheirDebugSections) {
  Configure(
      "[Configuration]\nUseDebugSettings=1\n"
      "[EPrintCommandGenerator]\nSendDataByRasters=1\nCompressRasters=0\n"
      "[ESwathBuilder]\nPrintDirection=2\n");
  const char* const order[] = {"EImageSharpen",  "EColorInline",  "ERasterExpansionAlgorithm", "EHalftoneModule",
                               "EDotManagement", "ESwathBuilder", "EPrintCommandGenerator"};
  ZYTA::EPipeline pipeline;
  pipeline.SetFramework(&framework);
  ASSERT_EQ(1, pss.GetPipeline(&pipeFile[0], &pipeline));

  // The loop below indexes elements 0 to 6, so a wrong count has to stop the test here.
  ASSERT_EQ(7u, pipeline.GetElementCount());
  for (unsigned i = 0; i < 7; ++i) {
    SCOPED_TRACE(order[i]);
    ZYTA::EObject* element = pipeline.GetElement(i);
    EXPECT_EQ(order[i], Name(element));
    EXPECT_STREQ(order[i], element->m_Properties.GetValue("EObjectType"));
    // Following the source pad to its peer proves the link itself; the order of addition alone
    // would not show that the elements are connected.
    ZYTA::SINKPAD* peer = element->GetSourcePad(0)->GetPeer();
    if (i + 1 < 7) {
      ASSERT_NE(nullptr, peer);
      EXPECT_EQ(pipeline.GetElement(i + 1), peer->GetOwner());
      EXPECT_EQ(0, peer->GetIndex());
    } else {
      EXPECT_EQ(nullptr, peer);  // the core joins the processed-data sink
    }
  }
  // The pipeline's own input is the first element's sink pad and its output belongs to the last
  // element, so callers can treat the chain as one element.
  EXPECT_STREQ("EImageSharpen", pipeline.m_Properties.GetValue("SinkElement"));
  EXPECT_STREQ("EPrintCommandGenerator", pipeline.m_Properties.GetValue("SourceElement"));
  EXPECT_EQ(pipeline.GetElement(0)->GetSinkPad(0), pipeline.GetSinkPad(0));

  // Each element reads its own section and nothing else.
  ZYTA::PROPERTIES& generator = pipeline.GetElement(6)->m_Properties;
  EXPECT_STREQ("1", generator.GetValue("SendDataByRasters", "EPrintCommandGenerator"));
  EXPECT_STREQ("0", generator.GetValue("CompressRasters", "EPrintCommandGenerator"));
  EXPECT_EQ(nullptr, generator.GetValue("PrintDirection", "ESwathBuilder"));
  EXPECT_STREQ("2", pipeline.GetElement(5)->m_Properties.GetValue("PrintDirection", "ESwathBuilder"));
  // The configuration has no section for EImageSharpen, so only Name and EObjectType are present;
  // a third property would mean that another element's section leaked in.
  EXPECT_EQ(2, pipeline.GetElement(0)->m_Properties.GetNumberOfProperties());
}

TEST_F(ChainTest, SectionsAreReadOnlyWhenDebugging) {
  Configure("[Configuration]\nUseDebugSettings=0\n[EPrintCommandGenerator]\nSendDataByRasters=1\n");
  ZYTA::EPipeline pipeline;
  pipeline.SetFramework(&framework);
  ASSERT_EQ(1, pss.BuildPipeline(&pipeline));
  EXPECT_EQ(nullptr, pipeline.GetElement(6)->m_Properties.GetValue("SendDataByRasters", "EPrintCommandGenerator"));
}

// A failure ends the build at once; what was added stays with the pipeline
// (the run under the leak checker shows an element not added is freed).
TEST_F(ChainTest, FailuresEndTheBuild) {
  const struct {
    const char* name;
    const char* refuseCreate;
    int refuseAdd, refuseConnect;
    // Additions come before connections: a refused third connection still leaves all seven
    // elements, while a failed creation of the fourth leaves the three before it.
    unsigned elementsLeft;
  } cases[] = {
      {"first element not created", "EImageSharpen", -1, -1, 0},
      {"halftone element not created", "EHalftoneModule", -1, -1, 3},
      {"last element not created", "EPrintCommandGenerator", -1, -1, 6},
      {"fifth element not added", nullptr, 4, -1, 4},
      {"third connection refused", nullptr, -1, 2, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework outlives the loop pass, so the name set by an earlier case must be replaced
    // even when this case refuses no creation.
    if (c.refuseCreate) {
      framework.m_Properties.SetProperty("Refuse", c.refuseCreate, "ElementStub");
    } else {
      framework.m_Properties.SetProperty("Refuse", "", "ElementStub");
    }
    RefusingPipeline pipeline;
    pipeline.SetFramework(&framework);
    pipeline.refuseAdd = c.refuseAdd;
    pipeline.refuseConnect = c.refuseConnect;
    EXPECT_EQ(0, pss.BuildPipeline(&pipeline));
    EXPECT_EQ(c.elementsLeft, pipeline.GetElementCount());
    // SinkElement is set only once the chain is complete, so its absence marks a pipeline that was
    // not finished.
    EXPECT_EQ(nullptr, pipeline.m_Properties.GetValue("SinkElement"));
    if (c.refuseConnect >= 0) {
      // With refuseConnect = 2 the calls numbered 0, 1 and 2 are made and counted; a total of 3
      // shows that no connection was tried after the refusal.
      EXPECT_EQ(c.refuseConnect + 1, pipeline.connects);
    }
  }
  // Through the core's entry: a failed build answers 0.
  framework.m_Properties.SetProperty("Refuse", "ESwathBuilder", "ElementStub");
  ZYTA::EPipeline pipeline;
  pipeline.SetFramework(&framework);
  EXPECT_EQ(0, pss.GetPipeline(&pipeFile[0], &pipeline));

  // A missing framework and a null pipeline are both answered with 0, the same result as a failed
  // build.
  ChainPSS noFramework;
  EXPECT_EQ(0, noFramework.BuildPipeline(&pipeline));
  EXPECT_EQ(0, pss.BuildPipeline(nullptr));
}

}  // namespace
