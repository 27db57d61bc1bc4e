// libdevproto and libhostdev loaded as the print filter loads them: by
// path, the request library first with global symbols; the device object
// made and deleted through the C entry points, talking to the simulated
// printer. The program exports the property interfaces the library binds.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "devcomm/deviceproperties.h"
#include "devcomm/hostdev.h"
#include "hostdevtest.h"

namespace {

// Makes this program carry (and so export) the property interfaces.
class Tank : public TankLevelIF {
 public:
  int getLevel() override { return 40; }
  int getColor() override { return CartPropertiesIF::TANK_BLACK; }
};

std::string stageLib(const char* name) {
  const char* stage = getenv("CVN_STAGE_DIR");
  return std::string(stage ? stage : ".") + "/lib/" + name;
}

class Loaded : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    devproto = dlopen(stageLib("libdevproto.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
    hostdev = dlopen(stageLib("libhostdev.so").c_str(), RTLD_NOW);
  }
  void SetUp() override {
    ASSERT_NE(devproto, nullptr) << dlerror();
    ASSERT_NE(hostdev, nullptr) << dlerror();
  }
  static void* devproto;
  static void* hostdev;
};
void* Loaded::devproto = nullptr;
void* Loaded::hostdev = nullptr;

TEST_F(Loaded, EntryPointsDriveTheSimulatedPrinter) {
  auto create = reinterpret_cast<hdc_createInstance_t>(dlsym(hostdev, "hdc_createInstance"));
  auto destroy = reinterpret_cast<hdc_deleteInstance_t>(dlsym(hostdev, "hdc_deleteInstance"));
  ASSERT_NE(create, nullptr);
  ASSERT_NE(destroy, nullptr);
  destroy(nullptr);

  printersim::Scenario sc;
  std::string error;
  ASSERT_TRUE(printersim::parseScenario("on 04 01\n  echo 7=01,02\n", sc, error)) << error;
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  printersim::PrinterSim sim(sc);
  sim.start(sv[1]);
  {
    printersim::FdIOAdapter adapter(sv[0]);
    HDCIF* device = create(&adapter);
    ASSERT_NE(device, nullptr);
    hostdevtest::Events events;
    device->attachEventListener(&events);
    ASSERT_EQ(device->open(), HDC_SUCCESS);
    short job = 0;
    EXPECT_EQ(device->startJob(job), HDC_SUCCESS);
    EXPECT_EQ(job, 0x0102);
    EXPECT_EQ(device->close(), HDC_SUCCESS);
    destroy(device);
  }
  sim.stop();
  close(sv[1]);
}

TEST_F(Loaded, ExportsAndBindings) {
  // The exported member outside the interface, and no test hook.
  EXPECT_NE(dlsym(hostdev, "_ZN3HDC11sendRawFileEPKc"), nullptr);
  EXPECT_EQ(dlsym(hostdev, "_ZN7hostdev26setMillisPerSecondForTestsEj"), nullptr);
  // The property interfaces come from this program, one copy for all.
  Tank tank;
  TankLevelIF* base = &tank;
  EXPECT_EQ(base->getLevel(), 40);
  void* mine = dlsym(RTLD_DEFAULT, "_ZTI11TankLevelIF");
  ASSERT_NE(mine, nullptr) << "the program does not export the property interfaces";
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZTI18DevicePropertiesIF") != nullptr, true);
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZTI16CartPropertiesIF") != nullptr, true);
}

}  // namespace
