/*
 * Builds a plugin whose dot-management objects log their calls and answer as a test tells them to.
 * GetFactory hands out the plugin, and its factory creates objects by name: either a complete
 * fake, or the real Dorminth class fed with recording filters. Both share the one record behind
 * Recorded(), which holds the scripted answers, the call log, the fake output lines and a count of
 * live objects. A test calls Reset with its answers before driving the objects, then reads the
 * log.
 */
#include "recording.h"

#include <dorminth/dotmanagement.h>
#include <mech/dmbase.h>
#include <mech/rasterfilterbase.h>
#include <zyta/factory.h>

#include <memory>
#include <new>
#include <sstream>

namespace dmstub {

Record& Recorded() {
  static Record record;
  return record;
}

// The count of live objects is left alone, so objects that outlive a reset are still counted down
// correctly. The two fill bytes differ so that a test can tell the first line from the second.
void Reset(const Answers& answers) {
  Record& r = Recorded();
  r.answers = answers;
  r.calls.clear();
  r.first.assign(4096, 0xF1);
  r.second.assign(4096, 0xF2);
}

namespace {

// Writes the name, a space and the arguments parted by commas: "StartPage 52,600,1,2", or just
// "EndPage" without arguments.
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
    // The cast makes the last argument print as a number; an unsigned char would go out as a
    // character.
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
    // Logged before the doubling, so the log shows the caller's values. A refused line returns
    // before the doubling and leaves them unchanged.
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

// Planes a glossy filter reads and writes for a descriptor: two-level input
// plane i becomes output plane i; three-level input reads two planes for each
// plane it writes.
struct PassPlanes {
  int32_t descriptor;
  unsigned twoLevel, threeLevelReads;
};
// A 0 in the last column means that the three-level filter reads nothing for that descriptor. The
// counts are listed because they follow no single formula: 52 has 6 and 12, but 54 has 7 and 13.
const PassPlanes kPassPlanes[] = {{52, 6, 12}, {54, 7, 13}, {83, 6, 0}, {84, 7, 0}, {108, 9, 18}, {109, 9, 0}};

class RecordingFilter : public RasterFilterBase {
 public:
  explicit RecordingFilter(DorminthFilter kind) : m_kind(kind) { ++Recorded().liveObjects; }
  ~RecordingFilter() override { --Recorded().liveObjects; }
  int Initialize(uint32_t n) override {
    Log("Initialize", n, m_fKcmOnly);
    if (!Recorded().answers.initializeFilter) return 0;
    if (!m_fKcmOnly) m_line1 = Buffer(n);
    if (m_kind == DorminthFilter::kBetterGlossy1) m_line2 = Buffer(n);
    // Room for twelve planes when n covers nine: n = 900 gives 1200 bytes. The division comes
    // first, so a remainder of n is dropped.
    if (m_kind == DorminthFilter::kBestGlossy) m_expansion = Buffer(n / 3 * 4);
    // The filter keeps ownership, so these pointers are valid only while it lives.
    Recorded().filterLine1 = m_line1.get();
    Recorded().filterLine2 = m_line2.get();
    Recorded().filterExpansion = m_expansion.get();
    return 1;
  }
  void FilterCurrentRaster(unsigned char*& line, uint32_t y, uint32_t* s, uint32_t* e, uint32_t* bpp, uint32_t* px,
                           tagBinaryCMYKDescriptor d) override {
    Log("FilterCurrentRaster", y, *s, *e, *bpp, *px, d);
    // The width in bytes comes before the one in pixels here, the other way round from
    // ProcessRaster. With P = 100, S = 10 and E = 20, plane 1 is read at 110 to 119 and written at
    // 220 to 239, because an output plane is twice as wide.
    const size_t P = *bpp, S = *s, E = *e;
    unsigned reads = 0, writes = 0;
    for (const PassPlanes& p : kPassPlanes)
      if (p.descriptor == d) {
        const bool threeLevel = m_kind == DorminthFilter::kBetterGlossy1;
        reads = threeLevel ? p.threeLevelReads : p.twoLevel;
        writes = p.twoLevel;
      }
    unsigned sum = 0;
    for (unsigned i = 0; i < reads; ++i)
      for (size_t b = i * P + S; b < i * P + E; ++b) sum += line[b];
    for (unsigned char* out : {m_line1.get(), m_line2.get()})
      if (out)
        for (unsigned j = 0; j < writes; ++j)
          for (size_t b = 2 * j * P + 2 * S; b < 2 * j * P + 2 * E; ++b) out[b] = static_cast<unsigned char>(sum);
    *s *= 2;
    *e *= 2;
    *bpp *= 2;
    *px *= 2;
    line = m_line1.get();
  }
  void RasterSecondExpansion(unsigned char*& line, uint32_t y, uint32_t* s, uint32_t* e, uint32_t* bpp,
                             uint32_t* px, tagBinaryCMYKDescriptor d) override {
    Log("RasterSecondExpansion", y, *s, *e, *bpp, *px, d);
    const size_t P = *bpp, S = *s, E = *e;
    unsigned char* out = m_expansion.get();
    for (size_t b = 0; b < 12 * P; ++b) out[b] = 0;
    for (size_t b = 0; b < 6 * P; ++b) out[b] = line[b];
    // Each of these planes is stretched into the space of two. With P = 100, byte 5 of plane 7
    // lands at 810 and 811.
    for (size_t plane : {6u, 7u, 8u})
      for (size_t b = S; b < E; ++b) {
        const size_t to = (6 + 2 * (plane - 6)) * P + 2 * b;
        out[to] = out[to + 1] = line[plane * P + b];
      }
    line = out;
  }
  void FilterColorPlanes(uint16_t) override {}
  void FilterBlackPlane(uint16_t) override {}
  unsigned char* GetSecondCurrentRaster() override { return m_line2.get(); }

 private:
  static std::unique_ptr<unsigned char[]> Buffer(size_t n) { return std::unique_ptr<unsigned char[]>(new unsigned char[n]); }
  DorminthFilter m_kind;
  std::unique_ptr<unsigned char[]> m_line1, m_line2, m_expansion;  // exactly as large as the filters make them
};

RasterFilterBase* MakeRecordingFilter(DorminthFilter kind) {
  Log("MakeFilter", static_cast<int>(kind));
  return Recorded().answers.makeFilter ? new (std::nothrow) RecordingFilter(kind) : nullptr;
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
      // Cast to the base before it becomes a void pointer, since the receiver can only turn it
      // back into the type it was made from.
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

// C linkage keeps the exported name plain, so it can be looked up by that name. The plugin is a
// static object and must not be deleted by the caller.
extern "C" ZYTA::PluginFactory* GetFactory(void) { return &dmstub::g_plugin; }
