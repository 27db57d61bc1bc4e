/*
 * Runs pipelines of connected elements from start to end, built from the text of a pipe file or by
 * direct calls, and compares results, captured output and recordings with exact expectations. The
 * fixture loads the framework library before each test, which is what makes the built-in element
 * names creatable. A pipeline has to get its framework first, then its elements and connections,
 * then Initialize, and only then objects, through Run or DataArrived. Elements given to a pipeline
 * are not deleted by the tests, while those created and used on their own are.
 */
#include <zyta/epipeline.h>
#include <zyta/eserialize.h>
#include <zyta/esource.h>
#include <zyta/etee.h>
#include <zyta/framework.h>
#include <zyta/qobject.h>

#include <string>

#include "testutil.h"

using namespace ZYTA;

namespace {

// Counts what arrives and answers a chosen result.
class Counter : public EObject {
 public:
  // The default answer 1 means the object was accepted; a test passes 0 to play a receiver that
  // fails.
  explicit Counter(int answer = 1) : answer_(answer) {}
  // The pad exists only after this call, so a test has to initialise a counter before it asks for
  // GetSinkPad(0).
  int Initialize() override { return AddSinkPad(new SINKPAD(this, 0)); }
  // Counts before answering, so an object that is refused with 0 still shows up in `count`.
  int DataArrived(QObject*, unsigned short) override {
    ++count;
    return answer_;
  }
  int count = 0;

 private:
  int answer_;
};

// GoogleTest constructs a new fixture for each test, so plugins loaded and properties set on `fw`
// in one test do not reach the next.
class PipelineTest : public ::testing::Test {
 protected:
  // A failed assertion here skips the test body, which would otherwise report a misleading failure
  // for each element it tries to create.
  void SetUp() override { ASSERT_EQ(fw.AddPlugin(FW_LIBRARY_LINK), 1); }

  // Builds `text` as a pipe file; captures standard error into `err` and
  // fails the test if anything reached standard output.
  int Build(EPipeline& p, const std::string& text, const std::string& name = "test.pipe") {
    std::string path = dir.File(name);
    fwtest::WriteFile(path, text);
    // Has to come before BuildPipe, which builds nothing and answers 0 on a pipeline without a
    // framework.
    p.SetFramework(&fw);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int rv = p.BuildPipe(path.c_str());
    // Overwritten by each Build, so messages must be checked before the next call.
    err = testing::internal::GetCapturedStderr();
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value and
    // cannot be used in a function that returns int.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    return rv;
  }

  // Pipelines are locals of the test bodies and `fw` is a fixture member, so the framework
  // outlives the pipelines that point to it.
  FRAMEWORK fw;
  fwtest::TempDir dir;
  std::string err;
};

}  // namespace

TEST_F(PipelineTest, SourceTeeSinkAndRecorderFromAPipeFile) {
  std::string rec = dir.File("out.rec");
  EPipeline p;
  // A property line applies to the element declared just before it, so each Name follows its
  // element, and the names must be set before the connect lines use them. Tee output 0 leads to
  // the printing sink and output 1 to the recorder.
  ASSERT_EQ(Build(p,
                  "# a source feeding a tee with two outputs\n"
                  "element ESource\n"
                  "property Name src\n"
                  "element ETee\n"
                  "property Name tee\n"
                  "element ESink\n"
                  "property Name show\n"
                  "element ESerialize\n"
                  "property Name rec\n"
                  "property Filename " +
                      rec +
                      "\n"
                      "connect src 0 tee 0\n"
                      "connect tee 0 show 0\n"
                      "connect tee 1 rec 0\n"
                      "sink src\n"),
            1)
      << err;
  EXPECT_NE(err.find("Processing pipe file: "), std::string::npos);
  EXPECT_NE(err.find("Instantiating ETee\n"), std::string::npos);
  EXPECT_NE(err.find("Setting property Name to tee\n"), std::string::npos);
  EXPECT_NE(err.find("Connecting tee(1) -> rec(0)\n"), std::string::npos);
  EXPECT_NE(err.find("Setting sink element to src\n"), std::string::npos);
  // Only the four element lines add elements; property, connect and sink lines do not.
  EXPECT_EQ(p.GetElementCount(), 4u);

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_EQ(p.Initialize(), 1);
  EXPECT_EQ(p.Run(), 1);
  err = testing::internal::GetCapturedStderr();
  // Nothing of the framework reaches standard output: it is the printer's
  // data channel in the print filter.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // One run of the source pushes 1000 objects and the tee repeats each on both outputs, so the
  // sink and the recorder must each show 1000, not 500.
  EXPECT_EQ(fwtest::CountOf(err, "ESink::DataArrived: QObject\n"), 1000);

  // The pipeline is still alive here, so the records must have reached the file by the end of Run
  // and not just when the recorder is destroyed.
  std::string recording = fwtest::ReadFile(rec);
  // The searched text stops at "Count=" so that it matches each record whatever its number; the
  // next two checks pin the first number, 0, and the last, 999.
  EXPECT_EQ(fwtest::CountOf(recording, "QObject\nm_b2PropertyCount=2\nQObjectType=QObject\nCount="), 1000);
  EXPECT_NE(recording.find("Count=0\n"), std::string::npos);
  EXPECT_NE(recording.find("Count=999\n"), std::string::npos);
}

TEST_F(PipelineTest, CommentsBlankLinesAndTrailingWords) {
  EPipeline p;
  // Covers an empty line, a comment, a line of blanks, a commented-out element with no space after
  // the '#', and a line ending in carriage return and line feed. None may create an element or
  // fail the build.
  EXPECT_EQ(Build(p, "\n# comment\n   \t\n#element ESink\n\r\n"), 1) << err;
  EXPECT_EQ(p.GetElementCount(), 0u);

  EPipeline q;
  EXPECT_EQ(Build(q, std::string("plugin ") + PLUGIN_A + " # trailing words\nelement TestElement extra words\r\n"), 1)
      << err;
  // The library loaded in SetUp is the first plugin and the one named in the pipe file the second:
  // a plugin line adds to the shared framework, not to the pipeline.
  EXPECT_EQ(fw.GetPluginCount(), 2);
  EXPECT_NE(err.find("Loading "), std::string::npos);
}

TEST_F(PipelineTest, FailingLinesStopTheFile) {
  struct Case {
    const char* text;
    const char* message;
    // Elements built before the failing line stay in the pipeline. In the first case one ESink is
    // made, the capitalised "Element" stops the build, and the third line is never reached, so the
    // count is 1 and not 2.
    Byte4Type elements;
  } cases[] = {
      {"element ESink\nElement ESink\nelement ESink\n", "Unknown token Element\n", 1},
      {"element ESink\nconnect nobody 0 other 0\n", "Unable to connect pipe\n", 1},
      {"element ENoSuchElement\n", "Creation of element failed.\n", 0},
      {"plugin /nonexistent/lib\nelement ESink\n", "Could not load plugin /nonexistent/lib\n", 0},
      {"element ESink\nconfig /nonexistent.ini Section\n", "Unable to read config file/section.\n", 1},
      {"connect a 0 b\n", "Missing arguments for connect\n", 0},
      {"element\n", "Missing arguments for element\n", 0},
      {"pipe /nonexistent.pipe\n", "Unable to open pipefile /nonexistent.pipe\n", 0},
  };
  for (const auto& c : cases) {
    EPipeline p;
    EXPECT_EQ(Build(p, c.text), 0) << c.text;
    // Searches instead of comparing the whole text, since progress messages go to the same stream
    // as the error.
    EXPECT_NE(err.find(c.message), std::string::npos) << c.text << "\n" << err;
    EXPECT_EQ(p.GetElementCount(), c.elements) << c.text;
  }
}

TEST_F(PipelineTest, PropertyAndConfigBeforeAnyElementDoNothing) {
  std::string cfg = dir.File("c.ini");
  // The file and its section really exist, because an unreadable config line would fail the build
  // and hide what is tested here.
  fwtest::WriteFile(cfg, "[ESink]\nDebug=2\n");
  EPipeline p;
  EXPECT_EQ(Build(p, "property Name x\nconfig " + cfg + " ESink\nfwprop Debug 4\n"), 1) << err;
  // The fwprop line writes to the framework's own list and so takes effect without an element; the
  // Name must not land on the pipeline either.
  EXPECT_STREQ(fw.m_Properties.GetValue("Debug"), "4");
  EXPECT_EQ(p.m_Properties.GetValue("Name"), nullptr);
}

TEST_F(PipelineTest, ConfigSectionsPerElement) {
  std::string cfg = dir.File("e.ini");
  fwtest::WriteFile(cfg, "[ETee]\nTotalSourcePads=3\n[Extra]\nMode=7\n");
  std::string path = dir.File("cfg.pipe");
  fwtest::WriteFile(path, "element ETee\nproperty Name t\nconfig " + cfg + " Extra\n");
  EPipeline p;
  p.SetFramework(&fw);
  testing::internal::CaptureStderr();
  // The file given as third argument supplies the section named after the element's type, although
  // the pipe file asks only for Extra. The values stay under their section names, so the lookups
  // below have to pass the section.
  ASSERT_EQ(p.BuildPipe(path.c_str(), 1, cfg.c_str()), 1);
  testing::internal::GetCapturedStderr();
  EObject* tee = p.GetElement(0);
  EXPECT_STREQ(tee->m_Properties.GetValue("TotalSourcePads", "ETee"), "3");
  EXPECT_STREQ(tee->m_Properties.GetValue("Mode", "Extra"), "7");
}

TEST_F(PipelineTest, NestedPipesAndIncludeCycles) {
  std::string inner = dir.File("inner.pipe");
  // The same element serves as entry and exit of the inner pipeline, which lets the outer one
  // connect to it on both sides.
  fwtest::WriteFile(inner, "element EPassthrough\nproperty Name pass\nsink pass\nsource pass\n");
  EPipeline p;
  // After the pipe line the inner pipeline is the current element, so the next property line names
  // it "nested" and it can be connected like a simple element.
  ASSERT_EQ(Build(p, "pipe " + inner + "\nproperty Name nested\nelement EDevNull\nproperty Name null\n"
                     "connect nested 0 null 0\nsink nested\n"),
            1)
      << err;
  // The inner pipeline counts as one element, whatever it contains; EDevNull is the second.
  ASSERT_EQ(p.GetElementCount(), 2u);
  testing::internal::CaptureStderr();
  ASSERT_EQ(p.Initialize(), 1);
  testing::internal::GetCapturedStderr();
  QObject q;
  SINKPAD* in = p.GetSinkPad(0);
  ASSERT_NE(in, nullptr);
  // A pad handed out by a pipeline belongs to an element behind it, so the object goes to the
  // pad's owner with the pad's own index, not to the pipeline.
  EXPECT_EQ(in->GetOwner()->DataArrived(&q, in->GetIndex()), 1);

  // A file including itself, directly or through another file, fails after
  // a bounded depth instead of exhausting the stack.
  std::string self = dir.File("self.pipe");
  fwtest::WriteFile(self, "element EDevNull\npipe " + self + "\n");
  std::string a = dir.File("a.pipe"), b = dir.File("b.pipe");
  fwtest::WriteFile(a, "pipe " + b + "\n");
  fwtest::WriteFile(b, "pipe " + a + "\n");
  for (const std::string& start : {self, a}) {
    EPipeline cyc;
    cyc.SetFramework(&fw);
    testing::internal::CaptureStderr();
    EXPECT_EQ(cyc.BuildPipe(start.c_str()), 0);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Could not build pipe "), std::string::npos);
    // Each opened file prints this line once, so the number of lines measures how deep the nesting
    // went.
    EXPECT_LE(fwtest::CountOf(err, "Processing pipe file"), static_cast<int>(EPipeline::kMaxPipeDepth));
  }
}

TEST_F(PipelineTest, WithoutFrameworkNothingIsBuilt) {
  // The fixture's Build cannot be used here, since it sets the framework itself.
  EPipeline p;
  std::string path = dir.File("x.pipe");
  fwtest::WriteFile(path, "element ESink\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(p.BuildPipe(path.c_str()), 0);
  // Comparing the whole text also shows that the refusal comes before the "Processing pipe file"
  // message.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Framework has not been set on EPipeline.\n");
}

TEST_F(PipelineTest, PadsAndConnectionsInCode) {
  EPipeline p;
  p.SetFramework(&fw);
  EObject* tee = fw.CreateElement("ETee");
  Counter* c = new Counter();
  // Connect and the lookups below find elements by their Name property, so both names are set
  // first.
  tee->m_Properties.SetProperty("Name", "tee");
  c->m_Properties.SetProperty("Name", "count");
  ASSERT_EQ(p.AddElement(tee), 1);
  ASSERT_EQ(p.AddElement(c), 1);
  EXPECT_EQ(p.AddElement(nullptr), 0);
  EXPECT_EQ(p.GetSinkPad(0), nullptr);  // no "SinkElement" yet
  EXPECT_EQ(p.GetSinkPadCount(), 0);
  // The tee has two outputs by default, so output 5 does not exist. Connect accepts it because
  // both names are known; Initialize is the step that looks for the pads and fails.
  ASSERT_EQ(p.Connect("tee", 5, "count", 0), 1);  // pads are checked later
  testing::internal::CaptureStderr();
  EXPECT_EQ(p.Initialize(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "EPipeline::Initialize(): No sink or source pad\n");

  // Starts at 9 so that the 1 below can only have been written by FindElement; the counter was
  // added second and so has index 1.
  unsigned short index = 9;
  EXPECT_EQ(p.FindElement("count", &index), 1);
  EXPECT_EQ(index, 1);
  // The name exists, yet without a place for the index the answer is 0.
  EXPECT_EQ(p.FindElement("count", nullptr), 0);
  EXPECT_EQ(p.SetElementProperty("tee", "K", "12"), 1);
  unsigned short v = 0;
  EXPECT_EQ(p.GetElementProperty("tee", "K", &v), 1);
  EXPECT_EQ(v, 12);
  // Room for two characters and the terminator: "tee" is cut to "te", and the call still answers
  // 1.
  char buf[3];
  EXPECT_EQ(p.GetElementProperty("tee", "Name", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "te");
  EXPECT_EQ(p.GetElementProperty("nobody", "Name", buf, sizeof buf), 0);

  // The entry element is looked up through this property, so setting it is enough to turn the null
  // result above into the tee's pad.
  p.m_Properties.SetProperty("SinkElement", "tee");
  ASSERT_NE(p.GetSinkPad(0), nullptr);
  EXPECT_EQ(p.GetSinkPad(0)->GetOwner(), tee);
  EXPECT_EQ(p.DataArrived(nullptr, 0), 0);
}

TEST_F(PipelineTest, TeeOutputsAndFailures) {
  struct Case {
    const char* total;  // null: property unset
    int firstAnswer;
    unsigned short pads;
    int answer;
    int first, second;
  } cases[] = {
      {nullptr, 1, 2, 1, 1, 1},
      {"0", 1, 0, 1, 0, 0},
      {nullptr, 0, 2, 0, 1, 0},  // the first failure stops the tee
      {"1", 1, 1, 1, 1, 0},
  };
  for (const auto& c : cases) {
    ETee tee;
    tee.SetFramework(&fw);
    // Has to be set before Initialize, which creates the pads from it; unset, the tee makes two.
    if (c.total) tee.m_Properties.SetProperty("TotalSourcePads", c.total);
    ASSERT_EQ(tee.Initialize(), 1);
    EXPECT_EQ(tee.GetSourcePadCount(), c.pads);
    Counter a(c.firstAnswer), b;
    a.Initialize();
    b.Initialize();
    // GetSourcePad answers null past the last output, so the cases with no or one output connect
    // only what exists.
    if (tee.GetSourcePad(0)) tee.GetSourcePad(0)->SetPeer(a.GetSinkPad(0));
    if (tee.GetSourcePad(1)) tee.GetSourcePad(1)->SetPeer(b.GetSinkPad(0));
    QObject q;
    // With no outputs nothing is pushed and the answer is still 1. In the third case `a` counts
    // the object but answers 0, so the tee answers 0 and `b` never sees it.
    EXPECT_EQ(tee.DataArrived(&q, 0), c.answer);
    EXPECT_EQ(a.count, c.first);
    EXPECT_EQ(b.count, c.second);
  }
}

// The number of outputs comes from a pipe file: every count an element may
// have is built with all its pads, one more is refused without a crash.
TEST_F(PipelineTest, ElementsTakeAsManyPadsAsTheyMayHave) {
  // 65520 is the largest count accepted. For 65521 Initialize answers 0, but the 65520 pads made
  // up to then remain and can be fetched.
  const struct {
    const char* total;
    int initialized;
    unsigned short pads;
  } cases[] = {
      {"16", 1, 16}, {"17", 1, 17}, {"65520", 1, 65520}, {"65521", 0, 65520}, {"65535", 0, 65520},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    ESource source;
    source.SetFramework(&fw);
    source.m_Properties.SetProperty("TotalSourcePads", c.total);
    EXPECT_EQ(source.Initialize(), c.initialized);
    EXPECT_EQ(source.GetSourcePadCount(), c.pads);
    // The subtraction is done in int, hence the cast back to the index type; it addresses the last
    // pad, 65519 at the limit.
    ASSERT_NE(source.GetSourcePad(static_cast<unsigned short>(c.pads - 1)), nullptr);
  }
}

TEST_F(PipelineTest, BrokenPipeAndMessages) {
  EObject* pass = fw.CreateElement("EPassthrough");
  pass->m_Properties.SetProperty("Name", "p1");
  ASSERT_EQ(pass->Initialize(), 1);
  QObject q;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The output has no peer yet, so the push fails with 0 and prints the first line expected below.
  EXPECT_EQ(pass->DataArrived(&q, 0), 0);
  pass->SetDebugLevel(1);
  // At level 1 a message of level 2 is dropped and answers 0, while one of level 1 is printed and
  // answers more than 0.
  EXPECT_EQ(pass->Message(2, "hidden %d\n", 2), 0);
  EXPECT_GT(pass->Message(1, "shown %d\n", 1), 0);
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(err,
            "ERROR: EPassthrough - p1: SourcePad: No sink pad (broken pipe)\n"
            "EPassthrough - p1: shown 1\n");
  EXPECT_EQ(fw.GetErrorFlag(), 1u);
  delete pass;

  // The trace switch of the pass-through and the null sink's error report.
  EObject* traced = fw.CreateElement("EPassthrough");
  EObject* null = fw.CreateElement("EDevNull");
  traced->m_Properties.SetProperty("Name", "t");
  traced->m_Properties.SetProperty("Debug", "1");
  null->m_Properties.SetProperty("Debug", "1");
  traced->Initialize();
  null->Initialize();
  // Connecting by hand has to follow both Initialize calls, which create the pads.
  traced->GetSourcePad(0)->SetPeer(null->GetSinkPad(0));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(traced->DataArrived(&q, 0), 1);
  EXPECT_EQ(null->DataArrived(nullptr, 3), 0);
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The pass-through reports before and after its push, so the null sink's line stands between the
  // two. The null sink was given no Name and shows the placeholder; the last line comes from the
  // direct call with a null object.
  EXPECT_EQ(err,
            "EPassthrough::t: QObject\n"
            "EDevNull - [No Element Name]: DataArrived(0): QObjectType = QObject\n"
            "EPassthrough::t: QObject, rv=1\n"
            "ERROR: EDevNull - [No Element Name]: DataArrived(3): QObject pointer is NULL\n");
  delete traced;
  delete null;

  // The debug level falls back to the framework's "Debug".
  fw.m_Properties.SetProperty("Debug", "3");
  EObject* sink = fw.CreateElement("EDevNull");
  sink->Initialize();
  // The element has no Debug of its own, so the 3 can only come from the framework.
  EXPECT_EQ(sink->GetDebugLevel(), 3);
  testing::internal::CaptureStderr();
  EXPECT_EQ(sink->Run(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "EObject::Run: Should not be called: EDevNull.\n");
  delete sink;
}

TEST_F(PipelineTest, SourceWithoutOutputsDoesNotPush) {
  EObject* src = fw.CreateElement("ESource");
  src->m_Properties.SetProperty("TotalSourcePads", "0");
  ASSERT_EQ(src->Initialize(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(src->Run(), 0);
  testing::internal::GetCapturedStderr();
  delete src;

  // An unconnected source reports the broken pipe for every object.
  EObject* lonely = fw.CreateElement("ESource");
  lonely->Initialize();
  testing::internal::CaptureStderr();
  // Run answers 1 although each push fails, unlike the source with no outputs above, which answers
  // 0.
  EXPECT_EQ(lonely->Run(), 1);
  EXPECT_EQ(fwtest::CountOf(testing::internal::GetCapturedStderr(), "broken pipe"), 1000);
  delete lonely;
}

TEST_F(PipelineTest, SerializerForwardsToItsOutputs) {
  std::string rec = dir.File("fw.rec");
  ESerialize ser;
  ser.SetFramework(&fw);
  ser.m_Properties.SetProperty("Filename", rec.c_str());
  // Sets the number of outputs behind the recorder.
  ser.m_Properties.SetProperty("Passthrough", "2");
  ASSERT_EQ(ser.Initialize(), 1);
  ASSERT_EQ(ser.GetSourcePadCount(), 2);
  Counter a, b;
  a.Initialize();
  b.Initialize();
  ser.GetSourcePad(0)->SetPeer(a.GetSinkPad(0));
  QObject q;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ser.DataArrived(&q, 0), 0);  // second output unconnected
  EXPECT_NE(testing::internal::GetCapturedStderr().find("broken pipe"), std::string::npos);
  ser.GetSourcePad(1)->SetPeer(b.GetSinkPad(0));
  EXPECT_EQ(ser.DataArrived(&q, 0), 1);
  // The first object reached `a` before the push to the unconnected second output failed, so `a`
  // has both objects and `b` only the later one.
  EXPECT_EQ(a.count, 2);
  EXPECT_EQ(b.count, 1);
  // Two records: an object is written even when forwarding it fails.
  EXPECT_EQ(fwtest::CountOf(fwtest::ReadFile(rec), "\nQObjectType=QObject\n"), 2);
}

TEST_F(PipelineTest, RecorderWithoutFileNameWritesToStandardOutput) {
  // Standard output is used only when a recording is asked for there.
  ESerialize ser;
  ser.SetFramework(&fw);
  ASSERT_EQ(ser.Initialize(), 1);
  QObject q;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ser.DataArrived(&q, 0), 1);
  // A bare object carries only QObjectType, so the count is 1; the objects of the source in the
  // first test also carry Count and show 2.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "QObject\nm_b2PropertyCount=1\nQObjectType=QObject\n");
}

TEST_F(PipelineTest, LoopsInThePipelineFailInsteadOfOverflowingTheStack) {
  EPipeline p;
  // Output 1 of the tee leads back to the tee, so each pass first prints through `show` and then
  // goes one level deeper.
  ASSERT_EQ(Build(p,
                  "element ETee\nproperty Name tee\n"
                  "element ESink\nproperty Name show\n"
                  "connect tee 0 show 0\nconnect tee 1 tee 0\nsink tee\n"),
            1)
      << err;
  testing::internal::CaptureStderr();
  ASSERT_EQ(p.Initialize(), 1);
  QObject q;
  SINKPAD* in = p.GetSinkPad(0);
  EXPECT_EQ(in->GetOwner()->DataArrived(&q, 0), 0);
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(fwtest::CountOf(err, "Pushes nested too deep"), 1);
  // With a limit of 3, `show` would print at depths 1, 2 and 3, and the push to it at depth 4
  // would be refused. The tee stops at that failure and each outer level passes the 0 up, so there
  // is one error line and as many prints as the limit.
  EXPECT_EQ(fwtest::CountOf(err, "ESink::DataArrived"), static_cast<int>(SOURCEPAD::kMaxPushDepth));

  // The depth is counted per push, so the next object goes through again.
  testing::internal::CaptureStderr();
  // Had the failed push left the depth raised, this object would be refused at a different level.
  EXPECT_EQ(in->GetOwner()->DataArrived(&q, 0), 0);
  EXPECT_EQ(fwtest::CountOf(testing::internal::GetCapturedStderr(), "Pushes nested too deep"), 1);
}
