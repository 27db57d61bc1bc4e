// The command-generator plug-in as the framework sees it: loaded by dlopen
// under its "hpep" name, one factory, the "HPEP" class names, the objects it
// serves by exact name, and one unmangled export.
#include <gtest/gtest.h>
#include <diz/printercommand.h>
#include <diz/printmodeinfo.h>
#include <diz/pssbase.h>
#include <zyta/eobject.h>
#include <zyta/factory.h>
#include <zyta/framework.h>
#include <zyta/properties.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class HpepPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pHandle = dlopen(CVN_HPEP_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_pHandle, nullptr) << dlerror();
    auto get = reinterpret_cast<GetFactoryFunction>(dlsym(m_pHandle, "GetFactory"));
    ASSERT_NE(get, nullptr);
    m_pFactory = get();
    ASSERT_NE(m_pFactory, nullptr);
    EXPECT_EQ(get(), m_pFactory);  // the same factory on every call
  }
  void TearDown() override {
    if (m_pHandle) dlclose(m_pHandle);
  }

  std::string Hpep(ZYTA::FRAMEWORK& framework, const char* key) {
    char value[64];
    if (!framework.m_Properties.GetProperty(key, value, sizeof value, "", "HPEP")) return "<missing>";
    return value;
  }

  void* m_pHandle = nullptr;
  ZYTA::PluginFactory* m_pFactory = nullptr;
};

TEST_F(HpepPlugin, InitializeRegistersTheClassNames) {
  ZYTA::FRAMEWORK framework;
  framework.m_Properties.SetProperty("PCG", "KarstPrinterCommand", "HPEP");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(m_pFactory->Initialize(&framework), 1);
    EXPECT_EQ(Hpep(framework, "PSS"), "SordavelPSS");
    EXPECT_EQ(Hpep(framework, "PMI"), "SordavelPMI");
    EXPECT_EQ(Hpep(framework, "PCG"), "MarrowenPrinterCommand");
  }
}

TEST_F(HpepPlugin, ServesItsNamesExactly) {
  ZYTA::FRAMEWORK framework;
  m_pFactory->Initialize(&framework);

  void* command = m_pFactory->CreateObject("MarrowenPrinterCommand");
  ASSERT_NE(command, nullptr);
  delete static_cast<PrinterCommand*>(command);
  void* sink = m_pFactory->CreateObject("SendCommand");
  ASSERT_NE(sink, nullptr);
  delete static_cast<SendCommand*>(sink);
  void* pmi = m_pFactory->CreateObject("SordavelPMI");
  ASSERT_NE(pmi, nullptr);
  PrintModeInfo::PrinterInfo info{};
  static_cast<PrintModeInfo*>(pmi)->GetPrinterInfo(&info);
  delete static_cast<PrintModeInfo*>(pmi);
  void* pss = m_pFactory->CreateObject("PSS");
  ASSERT_NE(pss, nullptr);
  delete static_cast<PSSBase*>(pss);
  ZYTA::EObject* element = m_pFactory->CreateElement("EPrintCommandGenerator");
  ASSERT_NE(element, nullptr);
  delete element;

  const char* objectMisses[] = {"marrowenPrinterCommand", "SordavelPMI ", "PSSx", "sendcommand",
                                "EPrintCommandGenerator", "SordavelPSS", "KarstPrinterCommand", ""};
  for (const char* name : objectMisses) EXPECT_EQ(m_pFactory->CreateObject(name), nullptr) << name;
  EXPECT_EQ(m_pFactory->CreateObject(nullptr), nullptr);
  const char* elementMisses[] = {"MarrowenPrinterCommand", "EPrintCommandGenerator ", "eprintcommandgenerator",
                                 "PSS"};
  for (const char* name : elementMisses) EXPECT_EQ(m_pFactory->CreateElement(name), nullptr) << name;
  const char* qobjects[] = {"SordavelPMI", "EPrintCommandGenerator", "MarrowenPrinterCommand", "QEOF"};
  for (const char* name : qobjects) EXPECT_EQ(m_pFactory->CreateQObject(name), nullptr) << name;
}

// The defined function symbols of the dynamic table.
std::vector<std::string> DynamicFunctions(const char* path) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execlp("nm", "nm", "-D", "--defined-only", path, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(pos, end - pos);
    pos = end + 1;
    // "<address> <type> <name>"
    const size_t a = line.find(' ');
    if (a == std::string::npos || a + 3 > line.size()) continue;
    const char type = line[a + 1];
    if (type == 'T' || type == 'W' || type == 'i') names.push_back(line.substr(a + 3));
  }
  return names;
}

TEST(HpepPluginSymbols, GetFactoryIsTheOnlyUnmangledFunction) {
  const std::vector<std::string> functions = DynamicFunctions(CVN_HPEP_PLUGIN);
  ASSERT_FALSE(functions.empty()) << "nm -D gave nothing";
  std::vector<std::string> unmangled;
  for (const std::string& name : functions)
    if (name.compare(0, 2, "_Z") != 0) unmangled.push_back(name);
  EXPECT_EQ(unmangled, std::vector<std::string>{"GetFactory"});
}

}  // namespace
