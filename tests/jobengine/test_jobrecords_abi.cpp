// The job records cross deliverables: a record subclass made in one module
// is read by another that carries its own copy of the records, and the
// deliverable libjobrunner loads into a program that exports the log
// client and the property interfaces, as the print filter does.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

#include "jobengine/jobsettings.h"
#include "scripteddevice.h"

namespace {

// Opened local, so each module binds to its own copy of the records.
struct Module {
  explicit Module(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Module() {
    if (handle) dlclose(handle);
  }
  template <typename F>
  F bind(const char* name) const {
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  void* handle;
};

TEST(JobRecordsAbi, ARecordMadeInOneModuleIsReadInAnother) {
  Module writer(CVN_ABI_WRITER);
  Module reader(CVN_ABI_READER);
  ASSERT_NE(nullptr, writer.handle) << dlerror();
  ASSERT_NE(nullptr, reader.handle) << dlerror();
  auto make = writer.bind<JobSettings* (*)()>("abi_make_job");
  auto destroy = writer.bind<void (*)(JobSettings*)>("abi_delete_job");
  auto read = reader.bind<void (*)(JobSettings*, std::string*)>("abi_read_job");
  ASSERT_TRUE(make && destroy && read);

  JobSettings* job = make();
  std::string seen;
  read(job, &seen);
  destroy(job);
  EXPECT_EQ(
      "2 3 4 5 6 0 1 1 2 3 7 8 9 1 4 4800 6000 600 300\n"
      "150 50 5100 612 792\n"
      "Letter (filter)|/opt/cvn/lib/libcvnpa08hpec.so|/opt/cvn/lib/libcvnpa08|/opt/cvn/share/cvn/color/cvnpa08|"
      "/opt/cvn/share/coco.lut\n"
      "1 1 2 0 1 16 1235 9\n"
      "alice|report.pdf|77|office|42|PRINTER\n"
      "page aaaa bbbb cccc\n"
      "page aaaa bbbb cccc\n",
      seen);
}

TEST(JobRecordsAbi, LibjobrunnerLoadsIntoAProgramThatExportsWhatItBinds) {
  // This program carries the property interfaces (and exports them).
  scripted::DeviceProperties properties;
  const std::string path = std::string(getenv("CVN_STAGE_DIR") ? getenv("CVN_STAGE_DIR") : ".") + "/lib/libjobrunner.so";
  Module runner(path);
  ASSERT_NE(nullptr, runner.handle) << dlerror();
}

}  // namespace
