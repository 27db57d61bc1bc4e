/*
 * Loads real plugin libraries into a framework and checks which one answers a request for an
 * object, a plain data object or an element. The framework asks its plugins in the order they were
 * added and the first that knows the name wins, so the tests vary that order and identify the
 * maker by what the object says of itself. Other tests cover libraries that cannot be loaded, the
 * chaining of factories within one plugin, and the links through which the libraries are found.
 */
#include <zyta/eobject.h>
#include <zyta/factory.h>
#include <zyta/framework.h>
#include <zyta/plugin.h>
#include <zyta/qobject.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "testthing.h"
#include "testutil.h"

using namespace ZYTA;

namespace {

// CreateObject gives an untyped pointer, so the cast relies on each plugin building a TestThing
// under the name "Thing". An empty result means no plugin knew it.
std::string WhoBuildsThing(FRAMEWORK& fw) {
  TestThing* t = static_cast<TestThing*>(fw.CreateObject("Thing"));
  if (!t) return "";
  // Copied into a string before the object is deleted.
  std::string who = t->Who();
  delete t;
  return who;
}

// An element without an Origin property counts as the framework's own. A null element gives the
// same answer, so callers have to check for null first.
std::string OriginOf(EObject* e) {
  const char* o = e ? e->m_Properties.GetValue("Origin") : nullptr;
  return o ? o : "framework";
}

}  // namespace

TEST(Plugins, LoadOrderDecidesWhoWins) {
  struct Case {
    std::vector<const char*> order;
    const char* thing;
    // Differs from `thing` only in the last case: the framework library comes first and has an
    // ESink, but it has no Thing, so that request passes on to plugin B.
    const char* sink;
  } cases[] = {
      {{PLUGIN_A, PLUGIN_B}, "A", "A"},
      {{PLUGIN_B, PLUGIN_A}, "B", "B"},
      {{PLUGIN_A, FW_LIBRARY_LINK, PLUGIN_B}, "A", "A"},
      {{FW_LIBRARY_LINK, PLUGIN_B, PLUGIN_A}, "B", "framework"},
  };
  for (const auto& c : cases) {
    FRAMEWORK fw;
    for (const char* path : c.order) ASSERT_EQ(fw.AddPlugin(path), 1) << path;
    EXPECT_EQ(fw.GetPluginCount(), c.order.size());
    EXPECT_EQ(WhoBuildsThing(fw), c.thing);
    EObject* sink = fw.CreateElement("ESink");
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(OriginOf(sink), c.sink);
    EXPECT_EQ(sink->GetFramework(), &fw);
    delete sink;
  }
}

TEST(Plugins, FactoriesPostOnTheFrameworkBoard) {
  FRAMEWORK fw;
  ASSERT_EQ(fw.AddPlugin(PLUGIN_B), 1);
  // No object has been requested yet, so the value must have been posted while the plugin was
  // being added.
  EXPECT_STREQ(fw.m_Properties.GetValue("LoadedByB"), "yes");
  EXPECT_EQ(fw.m_Properties.GetValue("LoadedByA"), nullptr);
}

TEST(Plugins, FailuresLeaveTheListAndReportOnStandardError) {
  struct Case {
    const char* path;
    const char* message;
  } cases[] = {
      {"/nonexistent/libnothing", "FWPLUGIN: dlopen() Error: /nonexistent/libnothing"},
      {PLUGIN_NOFACTORY, "FWPLUGIN: dlsym() Error: "},
      {PLUGIN_NULLFACTORY, "FWPLUGIN: Error: Could not get factory.\n"},
  };
  for (const auto& c : cases) {
    FRAMEWORK fw;
    // A working plugin is loaded first, to show that the failed one neither joins the list nor
    // disturbs what is there.
    ASSERT_EQ(fw.AddPlugin(PLUGIN_A), 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(fw.AddPlugin(c.path), 0);
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    // Tests for a prefix only, because the text after it can come from the system's loader and
    // varies between platforms.
    EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
    EXPECT_EQ(out, "");
    EXPECT_EQ(fw.GetPluginCount(), 1);
    EXPECT_EQ(WhoBuildsThing(fw), "A");
  }
}

TEST(Plugins, OverlongPathsAreRefusedNotCut) {
  std::string path(300, 'x');
  FRAMEWORK fw;
  testing::internal::CaptureStderr();
  EXPECT_EQ(fw.AddPlugin(path.c_str()), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("FWPLUGIN: dlopen() Error: "), std::string::npos);
}

TEST(Plugins, UnknownNamesAndKindsHaveTheirOwnTables) {
  // Even the built-in names are unknown until the framework library has been added as a plugin.
  FRAMEWORK empty;
  testing::internal::CaptureStderr();
  EXPECT_EQ(empty.CreateElement("ESink"), nullptr);
  EXPECT_EQ(empty.CreateQObject("QObject"), nullptr);
  EXPECT_EQ(empty.CreateObject("Thing"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "FRAMEWORK::CreateElement: Could not instantiate: ESink\n"
            "FRAMEWORK::CreateQObject: Could not instantiate: QObject\n"
            "FRAMEWORK::CreateObject: Could not instantiate: Thing\n");

  FRAMEWORK fw;
  ASSERT_EQ(fw.AddPlugin(FW_LIBRARY_LINK), 1);
  QObject* q = fw.CreateQObject("QObject");
  ASSERT_NE(q, nullptr);
  EXPECT_STREQ(q->m_Properties.GetValue("QObjectType"), "QObject");
  delete q;
  testing::internal::CaptureStderr();
  // "QObject" was created just above as a data object, but it is no element name; the next line
  // shows that names are case-sensitive.
  EXPECT_EQ(fw.CreateElement("QObject"), nullptr);
  EXPECT_EQ(fw.CreateElement("esink"), nullptr);
  testing::internal::GetCapturedStderr();

  const char* builtins[] = {"EDevNull", "EPassthrough", "ETee", "ESource", "ESink", "ESerialize", "EDeserialize"};
  for (const char* name : builtins) {
    EObject* e = fw.CreateElement(name);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_STREQ(e->m_Properties.GetValue("EObjectType"), name);
    delete e;
  }
}

TEST(Plugins, NoDataRecorder) {
  FRAMEWORK fw;
  // The address is never followed; it only serves to show that the call leaves `out` as it was
  // while answering 1.
  TORVIK::IComponent* marker = reinterpret_cast<TORVIK::IComponent*>(&fw);
  TORVIK::IComponent* out = marker;
  EXPECT_EQ(fw.GetDataRecorderComponentPortal("libanything", &out), 1);
  EXPECT_EQ(out, marker);
  EXPECT_EQ(fw.GetDataRecorderComponentPortal(nullptr, nullptr), 1);
}

TEST(Plugins, SameLibraryThroughTheLinkIsOneLibrary) {
  // The test links the framework library; loading it again by its
  // extension-less link must hand out the very same factory, not a copy.
  FRAMEWORK fw;
  ASSERT_EQ(fw.AddPlugin(FW_LIBRARY_LINK), 1);
  // Equal pointers prove that the loader returned the library already in the process. A second
  // copy would have its own factory at another address.
  EXPECT_EQ(fw.GetPlugin(0)->GetFactory(), GetFactory());
}

TEST(PluginFactoryTest, AsksLibraryFactoriesInOrder) {
  struct Named : LibraryFactory {
    explicit Named(const char* n) : name(n) {}
    // Returns its own name in place of an object, so the test can see which factory answered.
    void* CreateObject(const char* what) override { return std::string(what) == "x" ? (void*)name : nullptr; }
    int Initialize(FRAMEWORK*) override {
      ++inits;
      // Answers 0 on purpose, to show that one part's result neither stops the next nor changes
      // the overall 1.
      return 0;
    }
    const char* name;
    int inits = 0;
  };
  Named first("first"), second("second");
  // The list ends at the null entry; a null list, as used for `none`, behaves like an empty one.
  Factory* list[] = {&first, &second, nullptr};
  struct PF : PluginFactory {
    explicit PF(Factory** l) : PluginFactory(l) {}
  } pf(list), none(nullptr);
  EXPECT_STREQ(static_cast<const char*>(pf.CreateObject("x")), "first");
  EXPECT_EQ(pf.CreateObject("y"), nullptr);
  EXPECT_EQ(pf.CreateElement("x"), nullptr);
  EXPECT_EQ(pf.Initialize(nullptr), 1);  // results of the parts are ignored
  EXPECT_EQ(first.inits + second.inits, 2);
  EXPECT_EQ(none.CreateObject("x"), nullptr);
  EXPECT_EQ(none.Initialize(nullptr), 1);
}

TEST(Plugins, ExtensionLessNamesAreLinksNotCopies) {
  // A copy would be loaded as a second library with factories of its own.
  std::string dir = FW_LIBRARY_LINK;
  dir = dir.substr(0, dir.rfind('/'));
  for (const char* family : {"pa08", "pb08", "pc08"}) {
    std::string link = dir + "/libcvn" + family + "flib";
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and report the library behind it.
    ASSERT_EQ(lstat(link.c_str(), &st), 0) << link;
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
    char target[256] = {};
    // readlink writes no terminator, so one byte of the zeroed buffer is kept back for it.
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    // The target is a bare file name, so link and library have to stay in the same directory.
    EXPECT_EQ(std::string(target), std::string("libcvn") + family + "flib.so");
  }
}
