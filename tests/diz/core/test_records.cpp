/*
 * Drives the printer, media, cartridge and job records through their setters and getters and
 * checks status codes, stored values and trace text. Setters receive an AttributeContext through
 * which they reach the shared log, state, configuration and engine path buffer, all owned by the
 * fixture. A setter traces its call, checks the state, then the value, and on success stores it
 * and moves the state to 7. As 7 is itself an accepting state, several setters can follow one
 * another without a reset. Getters take no context, and the closing test covers the tables of
 * enumerator names.
 */
#include <diz/printer.h>
#include <diz/printjob.h>

#include <zyta/properties.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "debugdir.h"

namespace {

// Owns everything the context points to. The pointers refer to members of the same object, so they
// stay valid for the whole test.
class RecordsTest : public DebugDirTest {
 protected:
  void SetUp() override {
    // The base has to run first, since WriteConfig and the traces use its directory.
    DebugDirTest::SetUp();
    ctx.pKeyLog = &log;
    ctx.pState = &state;
    ctx.pConfiguration = &config;
    ctx.pchEngineCocoBinPath = enginePath;
    // The array has no initialiser of its own; clearing it makes it an empty string until a setter
    // fills it.
    std::memset(enginePath, 0, sizeof enginePath);
  }
  void WriteConfig(const std::string& body) {
    // The temporary stream closes with this statement, so ReadConfig sees the finished file.
    std::ofstream(dir + "/cfg.ini") << "[Configuration]\n" << body;
    configFile = dir + "/cfg.ini";
    config.ReadConfig(configFile.c_str(), "Configuration");
    // The context borrows the string's buffer. It is set again on each call because assigning
    // configFile may move that buffer.
    ctx.pchConfigFile = configFile.c_str();
  }
  KeyLog log;
  uint32_t state = DIZ_STATE_DOC_STARTED;
  ZYTA::PROPERTIES config;
  std::string configFile;
  char enginePath[DIZ_PATH_BUFFER_SIZE];
  AttributeContext ctx;
  PrintJob job;
  Printer printer;
};

TEST_F(RecordsTest, InitialValues) {
  int32_t s = 0;
  uint32_t u = 0;
  EXPECT_EQ(0u, printer.m_Media.GetLeftMargin(&s));
  // Values never set are still returned with status 0 and recognised by their content: -2147483647
  // for signed margins, 4294967295 for unsigned fields.
  EXPECT_EQ(-2147483647, s);
  EXPECT_EQ(0u, printer.m_Media.GetTopMargin(&s));
  EXPECT_EQ(-2147483647, s);
  for (auto get : {&Media::GetPrintableWidth, &Media::GetPrintableHeight, &Media::GetPhysicalWidth}) {
    EXPECT_EQ(0u, (printer.m_Media.*get)(&u));
    EXPECT_EQ(4294967295u, u);
  }
  EXPECT_EQ(PC_NORMAL, printer.m_Media.m_ePaperCharacteristics);
  EXPECT_EQ(MT_NOT_SET, printer.m_Media.m_eMediaType);
  EXPECT_EQ(4294967295u, printer.m_b4PrinterID);
  EXPECT_STREQ("", printer.m_achPrinterSerialNumber);
  EXPECT_STREQ("", printer.m_achCocoBinPathName);
  for (uint32_t v : printer.m_Cartridge.m_ab4AlignmentValues) EXPECT_EQ(4294967295u, v);
  EXPECT_EQ(CT_NOT_SET, printer.m_Cartridge.m_eSlot1CartridgeType);

  EXPECT_EQ(4294967295u, job.m_b4HorizontalInputResolution);
  EXPECT_EQ(4294967295u, job.m_b4VerticalInputResolution);
  EXPECT_EQ(CP_AUTOMATIC, job.m_eColorPreference);
  EXPECT_EQ(1u, job.m_eGrayscaleOutput);
  EXPECT_EQ(2u, job.m_eSmartCopy);
  EXPECT_EQ(1u, job.m_ePageCharacteristics);
  EXPECT_EQ(PQ_NOT_SET, job.m_eRequestedPrintQuality);
  EXPECT_EQ(0u, job.m_fPaperSizeSet);
  // Paper size is the exception to that rule: while unset, its getter answers 48. The null check
  // comes first, so a null pointer gives 1 even then.
  EXPECT_EQ(48u, job.GetPaperSize(&u));
  EXPECT_EQ(1u, job.GetPaperSize(nullptr));
  EXPECT_EQ(1u, printer.m_Media.GetLeftMargin(nullptr));
}

TEST_F(RecordsTest, MediaMapping) {
  // Expected class for each raw media type, indexed by the raw value, with entry 0 unused. Raw 1
  // to 6 and 10 keep their number, while the rest fold onto a lower class: 7 becomes 3, 11 becomes
  // 1 and 14 becomes 2.
  const uint32_t expected[19] = {0, 1, 2, 3, 4, 5, 6, 3, 3, 3, 10, 1, 1, 3, 2, 2, 1, 1, 1};
  for (uint32_t raw = 1; raw <= 18; ++raw) {
    EXPECT_EQ(0u, printer.m_Media.SetMediaType(ctx, raw)) << raw;
    tagDIZMediaType cls = MT_NOT_SET;
    printer.m_Media.GetMediaType(&cls);
    EXPECT_EQ(expected[raw], static_cast<uint32_t>(cls)) << raw;
    // The raw number is kept beside the class, because several raw types share one class and could
    // not be told apart afterwards.
    EXPECT_EQ(raw, printer.m_Media.m_b4RawMediaType);
  }
  EXPECT_EQ(13u, printer.m_Media.SetMediaType(ctx, 0));
  EXPECT_EQ(13u, printer.m_Media.SetMediaType(ctx, 19));
  // 18 is the last value the loop stored; the refused 0 and 19 have not touched it.
  EXPECT_EQ(18u, printer.m_Media.m_b4RawMediaType);
}

// Every setter: state first (2, 5, 7 accept), then the value; an accepted
// value moves to 7, a refused one changes nothing.
TEST_F(RecordsTest, StateAndRangeRules) {
  // One setter reduced to a function of a single number, with values at the edges of its range. An
  // empty bad list marks a setter that accepts each number tried, such as the flags, where 5 and
  // 77 pass.
  struct Case {
    const char* what;
    std::function<uint32_t(uint32_t)> set;
    std::vector<uint32_t> good, bad;
    // 13 when the value itself is out of range, 12 when the argument that picks a slot, alignment
    // field or resolution axis is.
    uint32_t badStatus;
  };
  Media& m = printer.m_Media;
  Cartridge& c = printer.m_Cartridge;
  std::vector<Case> cases = {
      {"DuplexType", [&](uint32_t v) { return job.SetDuplexType(ctx, v); }, {1, 3}, {0, 4}, 13},
      {"DuplexDryTimeDelay", [&](uint32_t v) { return job.SetDuplexDryTimeDelay(ctx, v); }, {1, 3}, {0, 4}, 13},
      {"OutputPrintQuality",
       [&](uint32_t v) { return job.SetOutputPrintQuality(ctx, static_cast<tagDIZOutputPrintQualityType>(v)); },
       {1, 5},
       {0, 6},
       13},
      {"ColorPreference",
       [&](uint32_t v) { return job.SetColorPreference(ctx, static_cast<tagDIZColorPreferenceType>(v)); },
       {1, 3},
       {0, 4},
       13},
      {"HalftoneAlgorithm",
       [&](uint32_t v) { return job.SetHalftoneAlgorithm(ctx, static_cast<tagDIZHalftoneAlgorithmType>(v)); },
       {1, 4},
       {0, 5},
       13},
      {"DIZRasterFormat",
       [&](uint32_t v) { return job.SetDIZRasterFormat(ctx, static_cast<tagDIZRasterFormatType>(v)); },
       {1, 27},
       {0, 28},
       13},
      {"PageIntent", [&](uint32_t v) { return job.SetPageIntent(ctx, static_cast<tagDIZPageIntentType>(v)); },
       {1, 3}, {0, 4}, 13},
      {"ColorContent", [&](uint32_t v) { return job.SetColorContent(ctx, v); }, {1, 3}, {0, 4}, 13},
      {"ImageSharpeningLevel", [&](uint32_t v) { return job.SetImageSharpeningLevel(ctx, v); }, {1, 12}, {0, 13}, 13},
      {"InputResolution",
       [&](uint32_t v) { return job.SetInputResolution(ctx, static_cast<tagDIZInputResolutionType>(v), 600); },
       {0, 1},
       {2},
       12},
      {"PaperTray", [&](uint32_t v) { return m.SetPaperTray(ctx, static_cast<tagDIZPaperTrayLocationType>(v)); },
       {1, 4}, {0, 5}, 13},
      {"PaperCharacteristics",
       [&](uint32_t v) { return m.SetPaperCharacteristics(ctx, static_cast<tagDIZPaperCharacteristicsType>(v)); },
       {1, 20},
       {0, 21},
       13},
      {"PrintableWidth", [&](uint32_t v) { return m.SetPrintableWidth(ctx, v); }, {1, 0xFFFFFFFFu}, {0}, 13},
      {"PhysicalWidth", [&](uint32_t v) { return m.SetPhysicalWidth(ctx, v); }, {1}, {0}, 13},
      {"PrintableHeight", [&](uint32_t v) { return m.SetPrintableHeight(ctx, v); }, {0, 7}, {}, 0},
      {"AlignmentInformation",
       [&](uint32_t v) { return c.SetAlignmentInformation(ctx, static_cast<tagDIZAlignmentFieldType>(v), 5); },
       {0, 36},
       {37},
       12},
      {"InstalledCartridge type",
       [&](uint32_t v) { return c.SetInstalledCartridge(ctx, CL_SLOT1, static_cast<tagDIZCartridgeType>(v), 1); },
       {1, 5},
       {0, 6},
       13},
      {"InstalledCartridge slot",
       [&](uint32_t v) { return c.SetInstalledCartridge(ctx, static_cast<tagDIZCartridgeLocationType>(v), CT_K, 1); },
       {0, 1},
       {2},
       12},
      {"EdgeToEdge", [&](uint32_t v) { return job.SetEdgeToEdge(ctx, v); }, {0, 5}, {}, 0},
      {"PaperSize", [&](uint32_t v) { return job.SetPaperSize(ctx, v); }, {0, 9}, {}, 0},
      {"GrayscaleOutput", [&](uint32_t v) { return job.SetGrayscaleOutput(ctx, v); }, {0, 77}, {}, 0},
  };
  for (const Case& k : cases) {
    for (uint32_t wrong : {0u, 1u, 3u, 4u}) {
      state = wrong;
      // Uses a value known to be good, so the state alone can cause the refusal.
      EXPECT_EQ(4u, k.set(k.good[0])) << k.what << " in state " << wrong;
      EXPECT_EQ(wrong, state);
    }
    for (uint32_t ok : {2u, 5u, 7u}) {
      for (uint32_t v : k.good) {
        // Set again for each value because the previous success left 7 behind.
        state = ok;
        EXPECT_EQ(0u, k.set(v)) << k.what << " value " << v;
        EXPECT_EQ(7u, state);
      }
      for (uint32_t v : k.bad) {
        state = ok;
        EXPECT_EQ(k.badStatus, k.set(v)) << k.what << " value " << v;
        // A refused value must leave the state as it was, not only the field. This tells most for
        // 2 and 5, since 7 would look the same after a success.
        EXPECT_EQ(ok, state) << k.what;
      }
    }
  }
  // The mapped quality stays the swath-setup object's; the getter reports the request.
  tagDIZOutputPrintQualityType q = PQ_NOT_SET;
  job.GetOutputPrintQuality(&q);
  // The last accepted quality was 5, which is PQ_ENDOF: the end marker itself lies within the
  // accepted range, and the refused 6 did not replace it.
  EXPECT_EQ(PQ_ENDOF, q);
  EXPECT_EQ(PQ_NOT_SET, job.m_ePrintQuality);
}

TEST_F(RecordsTest, HeadsOverrideByCartridgeType) {
  // A Heads setting with the type passed in and the type that must be stored. 1 and 49 turn Kcm
  // into K; 3 and 51 turn K into Kcm. Colour types and CT_NONE are never changed, and 2 or no
  // setting leaves the type as given.
  struct Case {
    const char* heads;
    tagDIZCartridgeType given, stored;
  } cases[] = {
      {"", CT_Kcm, CT_Kcm},    {"1", CT_Kcm, CT_K},   {"49", CT_Kcm, CT_K},    {"3", CT_K, CT_Kcm},
      {"51", CT_K, CT_Kcm},    {"49", CT_CMY, CT_CMY}, {"51", CT_CMY_PIGMENTED, CT_CMY_PIGMENTED},
      {"2", CT_Kcm, CT_Kcm},   {"1", CT_K, CT_K},     {"3", CT_Kcm, CT_Kcm},   {"49", CT_NONE, CT_NONE},
  };
  for (const Case& k : cases) {
    // Clears the previous case's Heads, so that the empty string tests a missing property and not
    // an empty one.
    config.Reset();
    if (*k.heads) config.SetProperty("Heads", k.heads, "Configuration");
    state = DIZ_STATE_PAGE_ENDED;
    EXPECT_EQ(0u, printer.m_Cartridge.SetInstalledCartridge(ctx, CL_SLOT2, k.given, 1));
    tagDIZCartridgeType t = CT_NOT_SET;
    uint32_t use = 0;
    ASSERT_EQ(0u, printer.GetInstalledCartridge(CL_SLOT2, &t, &use));
    EXPECT_EQ(k.stored, t) << "Heads " << k.heads << " type " << k.given;
  }
}

TEST_F(RecordsTest, UseFlagReadsZeroForBlackHeadsOnMediaClass10) {
  // Slot 2 gets a black type and slot 1 a colour type, both marked in use, so the media rule can
  // be seen to affect only one of them.
  ASSERT_EQ(0u, printer.m_Cartridge.SetInstalledCartridge(ctx, CL_SLOT2, CT_Kcm, 1));
  ASSERT_EQ(0u, printer.m_Cartridge.SetInstalledCartridge(ctx, CL_SLOT1, CT_CMY, 1));
  ASSERT_EQ(0u, printer.m_Media.SetMediaType(ctx, 10));
  tagDIZCartridgeType t;
  uint32_t use = 9;
  EXPECT_EQ(0u, printer.GetInstalledCartridge(CL_SLOT2, &t, &use));
  // The zero is worked out when the flag is read, from cartridge type and media class together.
  // use starts at 9 to prove that it was written.
  EXPECT_EQ(0u, use);
  EXPECT_EQ(1u, printer.m_Cartridge.m_fSlot2UseCartridge);  // stored flag unchanged
  EXPECT_EQ(1u, printer.EffectiveUseFlag(CL_SLOT1));
  // A null output pointer answers 1; the next line shows 12 for a location that is not a slot.
  EXPECT_EQ(1u, printer.GetInstalledCartridge(CL_SLOT2, nullptr, &use));
  EXPECT_EQ(12u, printer.GetInstalledCartridge(CL_ENDOF, &t, &use));
  printer.m_Media.SetMediaType(ctx, 1);
  // With another media class the stored 1 shows through again, without the cartridge being set a
  // second time.
  EXPECT_EQ(1u, printer.EffectiveUseFlag(CL_SLOT2));
}

TEST_F(RecordsTest, EdgeToEdgeOverrideRereadsTheConfiguration) {
  // A configuration line, the flag passed in and the flag stored. Setting 2 forces 0 and setting 1
  // forces 1, whatever was given; 7 or no setting keeps the caller's value.
  struct Case {
    const char* setting;
    uint32_t given, stored;
  } cases[] = {{"", 1, 1}, {"EdgeToEdge=2\n", 1, 0}, {"EdgeToEdge=1\n", 0, 1}, {"EdgeToEdge=7\n", 0, 0},
               {"EdgeToEdge=7\n", 1, 1}};
  for (const Case& k : cases) {
    // The loaded configuration has no EdgeToEdge entry, so an override can only come from the file
    // written next.
    WriteConfig("Heads=0\n");
    // The file changes after the engine read it: the setter reads it again.
    std::ofstream(configFile) << "[Configuration]\n" << k.setting;
    state = DIZ_STATE_DOC_STARTED;
    EXPECT_EQ(0u, job.SetEdgeToEdge(ctx, k.given));
    EXPECT_EQ(k.stored, job.m_fEdgeToEdge) << k.setting << " given " << k.given;
  }
}

TEST_F(RecordsTest, SerialNumberAndCoCoPath) {
  // Sixteen characters are the longest serial number accepted; the seventeenth below causes a
  // refusal, not a cut.
  EXPECT_EQ(0u, printer.SetPrinterSerialNumber(ctx, "0123456789ABCDEF"));
  char* sn = nullptr;
  printer.GetPrinterSerialNumber(&sn);
  EXPECT_STREQ("0123456789ABCDEF", sn);
  EXPECT_EQ(1u, printer.SetPrinterSerialNumber(ctx, "0123456789ABCDEFG"));
  EXPECT_EQ(1u, printer.SetPrinterSerialNumber(ctx, nullptr));
  EXPECT_STREQ("0123456789ABCDEF", printer.m_achPrinterSerialNumber);

  EXPECT_EQ(0u, printer.SetCocoBinPathName(ctx, "/usr/share/coco.lut"));
  // The setter also writes the path through the context into the engine's buffer, so both copies
  // have to be checked.
  EXPECT_STREQ("/usr/share/coco.lut", enginePath);
  // The accepted path moved the state to 7. Setting it back lets the check below show that a
  // refused path does not advance it.
  state = DIZ_STATE_DOC_STARTED;
  std::string tooLong(600, 'p');
  EXPECT_EQ(1u, printer.SetCocoBinPathName(ctx, tooLong.c_str()));
  EXPECT_EQ(DIZ_STATE_DOC_STARTED, state);
  char* path = nullptr;
  printer.GetCocoBinPathName(&path);
  EXPECT_STREQ("/usr/share/coco.lut", path);
  EXPECT_STREQ("/usr/share/coco.lut", enginePath);  // a refused path changes nothing
  // 549 characters fit whole; 550 are taken, but the engine, which opens
  // the file, keeps no cut name of another file.
  std::string fits(549, 'f');
  EXPECT_EQ(0u, printer.SetCocoBinPathName(ctx, fits.c_str()));
  EXPECT_EQ(fits, enginePath);
  std::string edge(550, 'q');
  EXPECT_EQ(0u, printer.SetCocoBinPathName(ctx, edge.c_str()));
  // The record keeps the first 549 of the 550 characters, while the engine's copy is emptied. At
  // 551 the call is refused outright.
  EXPECT_EQ(549u, std::strlen(printer.m_achCocoBinPathName));
  EXPECT_STREQ("", enginePath);
  EXPECT_EQ(1u, printer.SetCocoBinPathName(ctx, std::string(551, 'r').c_str()));
  EXPECT_EQ(1u, printer.SetCocoBinPathName(ctx, nullptr));
}

TEST_F(RecordsTest, CoCoBlocks) {
  Cartridge& c = printer.m_Cartridge;
  unsigned char color[4] = {1, 2, 3, 4}, photo[2] = {9, 8};
  // There are two blocks: CMY and CMY_PIGMENTED share the colour one, and Kcm has its own. Other
  // types have none and give 12.
  EXPECT_EQ(0u, c.SetPrintheadCoCoData(ctx, CT_CMY, color, 4));
  EXPECT_EQ(0u, c.SetPrintheadCoCoData(ctx, CT_Kcm, photo, 2));
  EXPECT_EQ(0u, c.SetPrintheadCoCoData(ctx, CT_CMY_PIGMENTED, color, 3));  // replaces the colour block
  // Taken after the replacement, so the comparison below shows that the three refused calls
  // neither freed nor swapped the block.
  unsigned char* before = c.m_pbColorCoCoData;
  EXPECT_EQ(12u, c.SetPrintheadCoCoData(ctx, CT_K, color, 4));
  EXPECT_EQ(1u, c.SetPrintheadCoCoData(ctx, CT_CMY, nullptr, 4));
  EXPECT_EQ(1u, c.SetPrintheadCoCoData(ctx, CT_CMY, color, 0));
  EXPECT_EQ(before, c.m_pbColorCoCoData);
  unsigned char* data = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(0u, c.GetPrintheadCoCoData(CT_CMY, &data, &length));
  // Stored as CMY_PIGMENTED and read back as CMY: the length is 3, from the replacement, not the
  // first call's 4.
  EXPECT_EQ(3u, length);
  // The record holds its own copy, so the caller's array may change or go away after the call.
  EXPECT_NE(color, data);
  EXPECT_EQ(0, std::memcmp(color, data, 3));
  EXPECT_EQ(0u, c.GetPrintheadCoCoData(CT_Kcm, &data, &length));
  EXPECT_EQ(2u, length);
  EXPECT_EQ(12u, c.GetPrintheadCoCoData(CT_NONE, &data, &length));
  EXPECT_EQ(1u, c.GetPrintheadCoCoData(CT_CMY, nullptr, &length));
}

TEST_F(RecordsTest, SettersTraceExactLines) {
  ASSERT_EQ(1, log.InitInstance("trace.klg", 1));
  job.SetDuplexType(ctx, 2);
  printer.m_Media.SetLeftMargin(ctx, -5);
  job.SetEdgeToEdge(ctx, 2);
  config.SetProperty("Heads", "49", "Configuration");
  // CT_Kcm is passed but the trace shows 3, whereas the time-stamp test traces CT_Kcm as 2. The
  // Heads override is therefore applied before the arguments are logged.
  printer.m_Cartridge.SetInstalledCartridge(ctx, CL_SLOT1, CT_Kcm, 1);
  // A state that refuses setters. The expected text still ends with SetPaperSize, so tracing has
  // to come before the state check.
  state = DIZ_STATE_CREATED;
  job.SetPaperSize(ctx, 9);  // refused by state, still traced
  log.ExitInstance();
  EXPECT_EQ(
      "Key:Method=MethodName:SetDuplexType\n"
      "Key:eDuplexType=Byte4Type:2\n"
      "Key:Method=MethodName:SetLeftMargin\n"
      "Key:sb4LeftMargin=Sbyte4Type:-5\n"
      "Key:Method=MethodName:SetEdgeToEdge\n"
      "Key:fEdgeToEdge=BoolType:FALSE\n"
      "Key:Method=MethodName:SetInstalledCartridge\n"
      "Key:eLocation=Byte4Type:0\n"
      "Key:eCartridge=Byte4Type:3\n"
      "Key:fUseCartridge=BoolType:TRUE\n"
      "Key:Method=MethodName:SetPaperSize\n"
      "Key:b4PaperSize=Byte4Type:9\n",
      Read("trace.klg"));
}

TEST_F(RecordsTest, TimeStampsFramePayload) {
  ASSERT_EQ(1, log.InitInstance("trace.klg", 1));
  // Adds an entry and an exit time after the arguments of each traced call.
  ctx.b4LogTimeStamp = 1;
  unsigned char data[3] = {0xDE, 0xAD, 0x01};
  printer.m_Cartridge.SetPrintheadCoCoData(ctx, CT_Kcm, data, 3);
  printer.SetCocoBinPathName(ctx, "coco.lut");
  log.ExitInstance();
  std::string text = Read("trace.klg");
  // The pieces in the order they must appear. Those for the times stop after the tag, since the
  // numbers differ from run to run.
  const char* expectedOrder[] = {"Key:Method=MethodName:SetPrintheadCoCoData\n",
                                 "Key:eCartridge=Byte4Type:2\n",
                                 "Key:b4DataLength=Byte4Type:3\n",
                                 "Key:pbPrintheadCoCoData=ByteBufferSize:3;ByteBufferData:\n\tDEAD01\n",
                                 "Key:MethodEntryTime=Byte4Type:",
                                 "Key:MethodExitTime=Byte4Type:",
                                 "Key:Method=MethodName:SetCoCoBinPathName\n",
                                 "Key:pchCocoBinPathName=CharTypeBuffer:coco.lut\n",
                                 "Key:MethodEntryTime=Byte4Type:",
                                 "Key:MethodExitTime=Byte4Type:"};
  size_t pos = 0;
  for (const char* piece : expectedOrder) {
    // Searching on from the end of the previous piece enforces the order and makes the second pair
    // of time lines match the second call, not the first again.
    size_t at = text.find(piece, pos);
    ASSERT_NE(std::string::npos, at) << piece << "\n" << text;
    pos = at + std::strlen(piece);
  }
}

// Each table is indexed directly by its enumerator, so an entry added or removed in one place
// shifts the later names.
TEST(NameTables, ValuesAreIndexes) {
  EXPECT_STREQ("DIZ_SUCCESS", DIZStatusStrings[DIZ_SUCCESS]);
  // Plain numbers, here and in a few lines below, tie a name to its position even if enumerator
  // and table were to move together.
  EXPECT_STREQ("DIZ_INVALID_DIZ_POINTER", DIZStatusStrings[43]);
  // The count marks the end of the table, so this pins the last entry and with it the table's
  // length.
  EXPECT_STREQ("DIZ_NOT_SUPPORTED", DIZStatusStrings[DIZ_STATUS_STRING_COUNT - 1]);
  EXPECT_STREQ("MT_GREETING_CARD", DIZMediaTypeStrings[MT_GREETING_CARD]);
  EXPECT_STREQ("PC_EXECTIVE", DIZPaperCharacteristicsTypeStrings[10]);
  // The end markers have entries of their own, so looking one up stays inside the table.
  EXPECT_STREQ("PC_ENDOF", DIZPaperCharacteristicsTypeStrings[PC_ENDOF]);
  EXPECT_STREQ("RF_CMYKBINARY_CcMmYyCcMmKk", DIZRasterFormatTypeStrings[22]);
  EXPECT_STREQ("RF_ENDOF", DIZRasterFormatTypeStrings[RF_ENDOF]);
  EXPECT_STREQ("AF_SLOT2_SKEW_PATTERN", DIZAlignmentFieldTypeStrings[11]);
  EXPECT_STREQ("CD_K", DIZColorOrderDescriptorStrings[CD_K]);
  EXPECT_STREQ("CT_CMY_PIGMENTED", DIZCartridgeTypeStrings[CT_CMY_PIGMENTED]);
  EXPECT_STREQ("PSF_TAVRINE", PrinterSubFamilyStrings[PSF_TAVRINE]);
  EXPECT_STREQ("CF_DORMINTH", CartridgeFamilyStrings[CF_DORMINTH]);
  EXPECT_STREQ("PD_DEFAULT", PrintDirectionStrings[PD_DEFAULT]);
  EXPECT_STREQ("CB_ENDOF", DIZColorBankTypeStrings[CB_ENDOF]);
  EXPECT_STREQ("IR_VERTICAL", DIZInputResolutionTypeStrings[IR_VERTICAL]);
  EXPECT_STREQ("CL_ENDOF", DIZCartridgeLocationTypeStrings[CL_ENDOF]);
  EXPECT_STREQ("PI_GRAPHIC", DIZPageIntentTypeStrings[PI_GRAPHIC]);
  EXPECT_STREQ("PQ_BEST", DIZOutputPrintQualityTypeStrings[PQ_BEST]);
  EXPECT_STREQ("CP_AUTOMATIC", DIZColorPreferenceTypeStrings[CP_AUTOMATIC]);
  EXPECT_STREQ("PT_PRINTER_SELECTED", DIZPaperTrayLocationTypeStrings[PT_PRINTER_SELECTED]);
  EXPECT_STREQ("HA_CLUSTER_MATRIX", DIZHalftoneAlgorithmTypeStrings[HA_CLUSTER_MATRIX]);
  EXPECT_STREQ("PF_SORDAVEL", PrinterFamilyStrings[PF_SORDAVEL]);
}

}  // namespace
