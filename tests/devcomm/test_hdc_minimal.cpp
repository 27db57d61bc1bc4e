// Request builders that return no frame, or frames too short for the bytes
// the device object writes: nothing is written and nothing is read or
// written past a frame (ASan watches every byte). This program puts its
// own builders in front of the stand-in's.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "deviceprops.h"
#include "hostdevtest.h"

namespace {

enum class Shape { Real, None, HeaderOnly };
Shape gShape = Shape::Real;

using Builder = unsigned char* (*)();

// The stand-in's frame, or none, or only its first six bytes in a buffer of
// exactly that size.
unsigned char* shaped(const char* name) {
  static_assert(sizeof(void*) == sizeof(Builder), "function pointers");
  auto real = reinterpret_cast<Builder>(dlsym(RTLD_NEXT, name));
  if (gShape == Shape::None || !real) return nullptr;
  unsigned char* f = real();
  if (gShape == Shape::Real || !f) return f;
  auto* small = static_cast<unsigned char*>(std::malloc(6));
  std::memcpy(small, f, 6);
  small[1] = 0;
  small[2] = 3;
  std::free(f);
  return small;
}

}  // namespace

extern "C" {
unsigned char* npalib_createDataLoopBack(void) { return shaped("npalib_createDataLoopBack"); }
unsigned char* npalib_createStartJob(void) { return shaped("npalib_createStartJob"); }
unsigned char* npalib_createEndJob(void) { return shaped("npalib_createEndJob"); }
unsigned char* npalib_createSetupJobParameters(void) { return shaped("npalib_createSetupJobParameters"); }
unsigned char* npalib_createLockUnlock(void) { return shaped("npalib_createLockUnlock"); }
unsigned char* npalib_createExtendedLock(void) { return shaped("npalib_createExtendedLock"); }
unsigned char* npalib_createPowerOn(void) { return shaped("npalib_createPowerOn"); }
unsigned char* npalib_createRegisterForAlerts(void) { return shaped("npalib_createRegisterForAlerts"); }
unsigned char* npalib_createQueryJobsCompleted(void) { return shaped("npalib_createQueryJobsCompleted"); }
unsigned char* npalib_createQueryPaperStatus(void) { return shaped("npalib_createQueryPaperStatus"); }
unsigned char* npalib_createPageCount(void) { return shaped("npalib_createPageCount"); }
unsigned char* npalib_createClearPaperOut(void) { return shaped("npalib_createClearPaperOut"); }
unsigned char* npalib_createQueryAll(void) { return shaped("npalib_createQueryAll"); }
unsigned char* npalib_createSerialNumber(void) { return shaped("npalib_createSerialNumber"); }
unsigned char* npalib_createFWversion(void) { return shaped("npalib_createFWversion"); }
unsigned char* npalib_createCocoData(void) { return shaped("npalib_createCocoData"); }
}

namespace {

using hostdevtest::TestHDC;

TEST(HDCMinimalFrames, ShortOrMissingRequestFramesAreNeverWritten) {
  // Echoes must arrive inside the shortened waits even on a loaded machine.
  hostdevtest::Scale scale(100);
  short job = 0;
  DeviceProperties props;
  std::string text;
  struct Op {
    const char* name;
    std::function<HDCResult(TestHDC&)> call;
    bool writtenWhenHeaderOnly;  // writes nothing into the frame
    HDCResult headerOnlyResult;
  };
  const Op ops[] = {
      {"dataLoopBack", [](TestHDC& d) { return d.dataLoopBack(); }, true, HDC_SUCCESS},
      {"startJob", [&](TestHDC& d) { return d.startJob(job); }, true, HDC_COMMANDERROR},
      {"endJob", [](TestHDC& d) { return d.endJob(3); }, false, HDC_FAILED},
      {"setupJobParameters", [](TestHDC& d) { return d.setupJobParameters(1, 2, 3, 4); }, false, HDC_FAILED},
      {"lock", [](TestHDC& d) { return d.lock(1, 2, 3, 4, 5, 6, 7, 8); }, false, HDC_FAILED},
      {"unLock", [](TestHDC& d) { return d.unLock(); }, false, HDC_FAILED},
      {"powerOn", [](TestHDC& d) { return d.powerOn(); }, false, HDC_FAILED},
      {"powerOff", [](TestHDC& d) { return d.powerOff(); }, false, HDC_FAILED},
      {"registerForAlerts", [](TestHDC& d) { return d.registerForAlerts(); }, false, HDC_FAILED},
      {"unRegisterForAlerts", [](TestHDC& d) { return d.unRegisterForAlerts(); }, false, HDC_FAILED},
      // Goes out as built, without the job id.
      {"queryJobsCompleted", [](TestHDC& d) { return d.queryJobsCompleted(0x123); }, true, HDC_SUCCESS},
      // Goes out without the tray selector; a 6-byte echo is no answer.
      {"queryPaperStatus", [](TestHDC& d) { unsigned char p = 0; return d.queryPaperStatus(p, 2); }, true,
       HDC_WAITEXCEEDED},
      {"setPageCount", [](TestHDC& d) { return d.setPageCount(300, 2); }, false, HDC_FAILED},
      {"clearPaperOut", [](TestHDC& d) { return d.clearPaperOut(); }, true, HDC_WAITEXCEEDED},
      // The query-all goes out as built and a 6-byte echo is no answer; the
      // colour-correction requests have no room for their identifier.
      {"getDeviceProperties", [&](TestHDC& d) { return d.getDeviceProperties(&props); }, true, HDC_WAITEXCEEDED},
      {"getCocoData", [&](TestHDC& d) { return d.getCocoData(1, &props); }, false, HDC_FAILED},
      // The echo matches and holds no triplet.
      {"getSerialNumber", [&](TestHDC& d) { return d.getSerialNumber(text); }, true, HDC_FAILED},
      {"getFWVersion", [&](TestHDC& d) { return d.getFWVersion(text); }, true, HDC_FAILED},
  };
  for (Shape shape : {Shape::None, Shape::HeaderOnly}) {
    gShape = shape;
    for (const Op& op : ops) {
      SCOPED_TRACE(std::string(op.name) + (shape == Shape::None ? " without frame" : " with a 6-byte frame"));
      hostdevtest::Rig rig("");  // echoes every request
      ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
      const bool written = shape == Shape::HeaderOnly && op.writtenWhenHeaderOnly;
      EXPECT_EQ(op.call(*rig.device), written ? op.headerOnlyResult : HDC_FAILED);
      EXPECT_EQ(rig.adapter->writes(), written ? 1u : 0u);
      if (written) {
        const auto requests = rig.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].size(), 6u);
      }
    }
  }
  gShape = Shape::Real;
}

}  // namespace
