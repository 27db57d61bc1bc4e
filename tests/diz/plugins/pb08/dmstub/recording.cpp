#include "recording.h"

#include <dorminth/dotmanagement.h>
#include <mech/dmbase.h>
#include <mech/rasterfilterbase.h>
#include <zyta/factory.h>

#include <new>
#include <sstream>

namespace dmstub {

Record& Recorded() {
  static Record record;
  return record;
}

void Reset(const Answers& answers) {
  Record& r = Recorded();
  r.answers = answers;
  r.calls.clear();
  r.first.assign(4096, 0xF1);
  r.second.assign(4096, 0xF2);
}

namespace {

template <typename... Args>
void Log(const char* name, Args... args) {
  std::ostringstream out;
  out << name;
  const char* separator = " ";
  ((out << separator << args, separator = ","), ...);
  (void)separator;  // calls without arguments
  Recorded().calls.push_back(out.str());
}

class RecordingDotManagement : public DmBase {
 public:
  RecordingDotManagement() { ++Recorded().liveObjects; }
  ~RecordingDotManagement() override { --Recorded().liveObjects; }
  int StartDocument() override {
    Log("StartDocument");
    return Recorded().answers.startDocument;
  }
  int StartPage(tagBinaryCMYKDescriptor d, unsigned int n, unsigned short u, unsigned char p) override {
    Log("StartPage", d, n, u, static_cast<unsigned>(p));
    m_fSameWidth = Recorded().answers.sameWidth;
    return Recorded().answers.startPage;
  }
  int EndPage() override {
    Log("EndPage");
    return Recorded().answers.endPage;
  }
  int EndDocument() override {
    Log("EndDocument");
    return Recorded().answers.endDocument;
  }
  unsigned char* ProcessRaster(unsigned char*, unsigned int y, unsigned int* s, unsigned int* e, unsigned int* px,
                               unsigned int* bpp, tagBinaryCMYKDescriptor d) override {
    Log("ProcessRaster", y, *s, *e, *px, *bpp, d);
    if (Recorded().answers.refuseLines) return nullptr;
    *s *= 2;
    *e *= 2;
    *px *= 2;
    *bpp *= 2;
    return Recorded().first.data();
  }
  unsigned char* GetSecondRaster() override {
    return Recorded().answers.secondLine ? Recorded().second.data() : nullptr;
  }
  unsigned char GetInputColorsPerRaster() override { return Recorded().answers.inputColors; }
};

class RecordingFilter : public RasterFilterBase {
 public:
  RecordingFilter() { ++Recorded().liveObjects; }
  ~RecordingFilter() override { --Recorded().liveObjects; }
  int Initialize(uint32_t n) override {
    Log("Initialize", n, m_fKcmOnly);
    return Recorded().answers.initializeFilter;
  }
  void FilterCurrentRaster(unsigned char*& line, uint32_t y, uint32_t* s, uint32_t* e, uint32_t* bpp, uint32_t* px,
                           tagBinaryCMYKDescriptor d) override {
    Log("FilterCurrentRaster", y, *s, *e, *bpp, *px, d);
    *s *= 2;
    *e *= 2;
    *bpp *= 2;
    *px *= 2;
    line = Recorded().first.data();
  }
  void RasterSecondExpansion(unsigned char*& line, uint32_t y, uint32_t* s, uint32_t* e, uint32_t* bpp,
                             uint32_t* px, tagBinaryCMYKDescriptor d) override {
    Log("RasterSecondExpansion", y, *s, *e, *bpp, *px, d);
    line = Recorded().second.data();
  }
  void FilterColorPlanes(uint16_t) override {}
  void FilterBlackPlane(uint16_t) override {}
  unsigned char* GetSecondCurrentRaster() override {
    return Recorded().answers.filterSecondLine ? Recorded().second.data() : nullptr;
  }
};

RasterFilterBase* MakeRecordingFilter(DorminthFilter kind) {
  Log("MakeFilter", static_cast<int>(kind));
  return Recorded().answers.makeFilter ? new (std::nothrow) RecordingFilter() : nullptr;
}

class CountedDorminthDotManagement : public DorminthDotManagement {
 public:
  CountedDorminthDotManagement() : DorminthDotManagement(MakeRecordingFilter) { ++Recorded().liveObjects; }
  ~CountedDorminthDotManagement() override { --Recorded().liveObjects; }
};

class StubFactory : public ZYTA::LibraryFactory {
 public:
  void* CreateObject(const char* name) override {
    static const char* const kNames[] = {"RecordingDotManagement", "FilteringDorminthDotManagement", nullptr};
    switch (ZYTA::FindFactoryName(kNames, name)) {
      case 0: return static_cast<DmBase*>(new (std::nothrow) RecordingDotManagement());
      case 1: return static_cast<DmBase*>(new (std::nothrow) CountedDorminthDotManagement());
      default: return nullptr;
    }
  }
};

StubFactory cStub;
ZYTA::Factory* g_factories[] = {&cStub, nullptr};

class StubPlugin : public ZYTA::PluginFactory {
 public:
  StubPlugin() : ZYTA::PluginFactory(g_factories) {}
};
StubPlugin g_plugin;

}  // namespace

}  // namespace dmstub

extern "C" ZYTA::PluginFactory* GetFactory(void) { return &dmstub::g_plugin; }
