/*
 * Supplies a print mode, a printhead and a movement with simple, predictable geometry, and a
 * plugin that creates the mode and the movement by name. SetMode has to come first: it reads the
 * test's settings, keeps or replaces the head and fills the job figures that other methods answer
 * from. GetVerticalMovement counts the moves and the print direction follows from that count, so
 * the order of these calls matters. The mode owns its head.
 */
#include <testswath/testmode.h>

#include <diz/binarydescriptor.h>
#include <zyta/factory.h>
#include <zyta/properties.h>

#include <algorithm>
#include <new>

namespace testswath {

// Objects alive at the moment: up in the constructor, down in the destructor, so a count that does
// not return to its start shows a leak.
std::atomic<int> TestMovement::s_live{0};
std::atomic<int> TestPrinthead::s_live{0};

TestMovement::TestMovement() { ++s_live; }
TestMovement::~TestMovement() { --s_live; }

TestPrinthead::TestPrinthead(uint16_t nozzles) {
  ++s_live;
  // Whole groups of 8 nozzles, and at least one group: 20 becomes 16, 5 becomes 8.
  const unsigned groups = std::max<unsigned>(nozzles / 8u, 1u);
  nozzles = static_cast<uint16_t>(groups * 8);
  m_eSlotType = CL_SLOT1;
  m_eHeadType = CT_CMY;
  m_b2NozzlesPerColor = nozzles;
  m_b2CurrentHeadSize = nozzles;
  m_b2ColorsOnHead = 3;
  m_b2ColorGroupCount = 1;
  m_b2ColorsInFiregroup = 1;
  m_b2FiregroupByteSize = static_cast<uint16_t>(groups);
  m_bFiregroupsPerByte = 8;
  m_b2FiregroupResolutionMultiplier = 1;
  m_b2VerticalHeadResolution = 600;
  m_b2ShiftResolution = 600;
  m_bReadsPerPass = 1;
  m_mapLtoR.resize(nozzles);
  // Nozzle numbers start at 1 and lie `groups` apart within a byte: 16 nozzles give 1, 3, 5 up to
  // 15 for the first byte and 2, 4, 6 up to 16 for the second.
  for (unsigned g = 0; g < groups; ++g)
    for (unsigned k = 0; k < 8; ++k) m_mapLtoR[8 * g + k] = static_cast<unsigned short>(k * groups + g + 1);
  m_mapRtoL.assign(m_mapLtoR.rbegin(), m_mapLtoR.rend());
  // The base's pointers look into these vectors, which must not be resized afterwards.
  m_pb2NozzleMapLtoR = m_mapLtoR.data();
  m_pb2NozzleMapRtoL = m_mapRtoL.data();
}

TestPrinthead::~TestPrinthead() { --s_live; }

void TestPrinthead::GetColorDelays(int* delays) {
  // Writes one entry per colour, here 3, so the caller's array has to hold that many.
  for (unsigned c = 0; c < m_b2ColorsOnHead; ++c) delays[c] = m_asb4ColorOffset[c];
}

TestPrintModeInfo::TestPrintModeInfo() = default;

// The head goes through the base: every head a mode owns is deleted that way.
TestPrintModeInfo::~TestPrintModeInfo() { delete static_cast<Printhead*>(m_pHead); }

uint32_t TestPrintModeInfo::Setting(const char* key, uint32_t fallback) const {
  // The fallback is also the answer while no properties are set.
  uint32_t value = fallback;
  if (m_pProperties) m_pProperties->GetProperty(key, &value, fallback, "ESwathBuilder");
  return value;
}

uint32_t TestPrintModeInfo::SetMode(tagBinaryDescriptorInfo d, unsigned short* rowBytes, unsigned short verticalAdjust,
                                    unsigned int bottomRasterLine, unsigned int, tagDIZCompressionType, unsigned int,
                                    unsigned char, unsigned short*, tagDIZMediaType) {
  // A refusal comes before any change, so the head and the former figures stay as they were.
  if (Setting("TestRefusePage", 0)) return 0;
  m_b2Passes = static_cast<uint16_t>(std::min<uint32_t>(std::max<uint32_t>(Setting("TestPasses", 1), 1), 2));
  // Rounded the same way as in TestPrinthead; otherwise the comparison below would never match for
  // a count such as 20 and the head would be replaced on each call.
  m_b2Nozzles = static_cast<uint16_t>(std::max<uint32_t>(Setting("TestNozzles", 16) / 8, 1) * 8);
  m_bShingleMode = static_cast<uint8_t>(Setting("TestShingleMode", m_b2Passes == 2 ? 2 : 1));
  m_fOnePass = Setting("TestOnePassPrinting", m_b2Passes == 1 ? 1 : 0);
  m_fBidirectional = Setting("TestBidirectional", 1);
  m_b4Bottom = bottomRasterLine;
  // The direction pattern starts over with each accepted mode.
  m_b2Moves = 0;
  if (!m_pHead || m_pHead->GetNozzlesPerColor() != m_b2Nozzles) {
    // Pointers to the old head, such as those given out by GetPrintheads, are dead after this.
    delete static_cast<Printhead*>(m_pHead);
    m_pHead = new (std::nothrow) TestPrinthead(m_b2Nozzles);
    if (!m_pHead) return 0;
  }
  m_pHead->SetDebugProperties(m_pProperties);
  m_pHead->InitializePrinthead(3, 0, 30, static_cast<unsigned char>(m_b2Passes), QS_NONE);
  m_pHead->AssignRotator(&m_Rotator);
  m_pHead->SetActive(1);
  m_pHead->SetVerticalAdjust(0);
  (void)verticalAdjust;

  JobInfo& j = m_aJobInfo[0];
  j.horizontalInputRes = static_cast<uint16_t>(d.b4Slot1HorizontalInputRes);
  j.verticalInputRes = static_cast<uint16_t>(d.b4Slot1VerticalInputRes);
  j.horizontalRes = static_cast<uint16_t>(d.b4Slot1HorizontalRes);
  j.verticalRes = static_cast<uint16_t>(d.b4Slot1VerticalRes);
  j.firingResolution = 600;
  // Equal to verticalRes, which makes the pitch in PageRebuilder::AddSwath 1.
  j.baseResolution = static_cast<uint16_t>(d.b4Slot1VerticalRes);  // one print row per nozzle
  j.rowBytes = rowBytes ? rowBytes[0] : 0;
  j.bitsPerByte = 8;
  j.columnGroupSize = 1;
  j.columnGroupCount = j.rowBytes;
  // An input resolution of 600 gives 8; the test keeps a zero from being divided by.
  j.positionsPerColumn = static_cast<uint16_t>(j.horizontalInputRes ? 4800 / j.horizontalInputRes : 0);
  m_aJobInfo[1] = JobInfo{};
  m_PrinterInfo = PrinterInfo{9600, 4800, 1, static_cast<uint16_t>(3 * m_pHead->GetFiregroupByteSize()), 0};
  return 1;
}

void TestPrintModeInfo::GetJobInfo(JobInfo* info) {
  info[0] = m_aJobInfo[0];
  info[1] = m_aJobInfo[1];
}

uint32_t TestPrintModeInfo::CalculateSwathStart(Printhead* head, unsigned char color) {
  const JobInfo& j = m_aJobInfo[0];
  // The colours lie one behind the other, each as long as the columns AddSwath walks through. Rows
  // of 10 bytes and firegroups of 2 bytes give (10 + 16) * 8 * 2 = 416, so colour 1 starts at 416
  // and colour 2 at 832.
  return (j.columnGroupCount + 2u * j.bitsPerByte) * 8u * color * head->GetFiregroupByteSize();
}

uint8_t TestPrintModeInfo::GetShingleMode(unsigned char slot, unsigned char, unsigned int) {
  return slot == CL_SLOT1 ? m_bShingleMode : 0;
}

uint32_t TestPrintModeInfo::TestPrintDirection(tagDIZCartridgeLocationType, unsigned int) {
  // An odd count of moves prints left to right, an even one right to left. After the first move
  // the count is 1, so the first swath goes left to right.
  return m_fBidirectional ? static_cast<uint32_t>((m_b2Moves & 1) ? PD_LTOR : PD_RTOL) : PD_LTOR;
}

uint32_t TestPrintModeInfo::GetPrintDirection(tagDIZCartridgeLocationType slot, unsigned int sameBandTest) {
  return TestPrintDirection(slot, sameBandTest);
}

uint16_t TestPrintModeInfo::GetVerticalMovement(int) {
  // Each call turns the direction of a bidirectional mode, so one call too many shifts the pattern
  // for the rest of the page.
  ++m_b2Moves;
  return GetAdvance();
}

void TestPrintModeInfo::GetPrintheads(Printhead** heads) {
  heads[0] = m_pHead;
  heads[1] = nullptr;
}

uint16_t TestPrintModeInfo::GetColorLayerQueueNumber(Printhead* head, unsigned short raster, unsigned char color,
                                                     unsigned short drop) {
  return static_cast<uint16_t>(GetColorLayerQueueNumber(head, raster, color) + (drop == 2 ? 1 : 0));
}

void TestPrintModeInfo::SetAlignmentAdjust(unsigned short (*)[3], unsigned short (*)[3], unsigned int* flags) {
  // Only the flags are written; the two tables stay as the caller filled them.
  flags[0] = m_fBidirectional;
  flags[1] = 0;
}

void TestPrintModeInfo::GetNozzleOffsets(short* a, short* b, short* c, short* d, short* e, short* f, short* g,
                                         short* h) {
  for (short* p : {a, b, c, d, e, f, g, h}) *p = 0;
}

}  // namespace testswath

namespace {

class TestSwathFactory : public ZYTA::LibraryFactory {
 public:
  void* CreateObject(const char* name) override {
    static const char* const kNames[] = {"TestPMI", "TestMovement", nullptr};
    // The position in kNames picks the case, so names and cases must keep the same order.
    switch (ZYTA::FindFactoryName(kNames, name)) {
      // Cast to the base before it becomes a void pointer, because the receiver can turn that back
      // only into the type it was made from.
      case 0: return static_cast<PrintModeInfo*>(new (std::nothrow) testswath::TestPrintModeInfo());
      case 1: return static_cast<Movement*>(new (std::nothrow) testswath::TestMovement());
      default: return nullptr;
    }
  }
};

// Objects in one source file are built from top to bottom, so the factory stands before the list
// and the list before the plugin that takes it. A null ends the list.
TestSwathFactory cTestSwath;
ZYTA::Factory* g_factories[] = {&cTestSwath, nullptr};

class TestSwathPlugin : public ZYTA::PluginFactory {
 public:
  TestSwathPlugin() : ZYTA::PluginFactory(g_factories) {}
};
TestSwathPlugin g_plugin;

}  // namespace

// C linkage keeps the name unmangled, so it can be looked up in the loaded library.
extern "C" ZYTA::PluginFactory* GetFactory(void) { return &g_plugin; }
