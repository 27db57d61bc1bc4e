// The loader and the destination over the recording engine library: the
// calls of each operation in order with their arguments, the step that
// fails and its log line, a library that is missing or lacks functions, the
// cartridge and alignment rules, and the command callback.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cvntest/logcapture.h"
#include "destination/dizdestination.h"
#include "destination/dizloader.h"
#include "hpecrecorder.h"
#include "jobengine/jobsettings.h"
#include "scripteddevice.h"

namespace {

// Falls back to the working directory when CVN_STAGE_DIR is unset, so kFull then resolves to
// "./lib/libcvnrecorder.so".
std::string StageLib(const std::string& name) {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  return std::string(stage ? stage : ".") + "/lib/" + name;
}

// Both are builds of the recording engine. The second exports neither SetPhysicalHeight nor
// GetPhysicalHeight, which the loader test below checks name by name.
const char kFull[] = "libcvnrecorder.so";
const char kNoHeight[] = "libcvnrecorder-noheight.so";

// A trailing newline yields no empty last element and empty text yields an empty vector, so the
// result can be compared whole with a list of expected calls.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// What the IO write function received.
std::string gWritten;
// Counted apart from the bytes, so a test can tell a command that was dropped from one that was
// handed on with no bytes. Both are globals because Write is a plain function without a context
// argument.
int gWrites = 0;
// Appends by explicit length rather than as a C string, because the band records carry zero bytes
// in their header.
int Write(unsigned char* bytes, int length) {
  gWritten.append(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
  ++gWrites;
  return 1;
}

// The type is the printer's code, not the engine's: in the traces 0x50 arrives as 4, 0x30 and 0x35
// as 3, and 0x72 as 2. Status 0 is a usable cartridge; the rules test uses 32 for one that counts
// as missing. Without the last argument the cartridge has no correction data.
scripted::CartSpec Cart(int type, int status, scripted::Bytes coco = {}) {
  scripted::CartSpec c;
  c.type = type;
  c.status = status;
  c.coco = std::move(coco);
  return c;
}

// A job, a printer with a colour cartridge in slot 1 and a black one in
// slot 2, and the recorder loaded as the destination will load it.
struct Rig {
  // Sets up one known job and printer from which the expected traces are built. A value changed
  // here has to change in kDocumentCalls or kPageCalls too, since those spell it out.
  explicit Rig(const char* library = kFull) : path(StageLib(library)), recorder(path) {
    // Aborts the whole program, because a fatal gtest assertion cannot be used in a constructor
    // and no test using this fixture means anything without the library.
    if (!recorder.ok()) {
      std::fprintf(stderr, "cannot load %s (CVN_STAGE_DIR)\n", path.c_str());
      std::abort();
    }
    // Table tests build a new Rig per case and compare whole traces or buffers, so calls, scripted
    // answers and written bytes of an earlier case must not carry over.
    recorder.reset();
    gWritten.clear();
    gWrites = 0;
    job.setDestinationPath(path);
    job.setPrefixPath("/opt/cvn/lib/libcvnpa08");
    job.setColorTablePath("/opt/cvn/share/cvn/color/cvnpa08");
    // Given as hexadecimal text; it reaches the engine as the number 16 in the DIZStartDoc line.
    job.setPrinterFamilyID("0x10");
    job.setCocoBinPath("/opt/cvn/share/coco.lut");
    job.setDuplexMode(1);
    job.setPrintQuality(2);
    job.setHorizontalResolution(600);
    job.setVerticalResolution(600);
    job.setImageSharpeningLevel(1);
    job.setMediaTray(1);
    job.setMediaType(1);
    job.setPaperSize(2);
    job.setTopPageMargin(50);
    job.setLeftPageMargin(75);
    job.setPrintableWidth(4800);
    job.setPrintableHeight(6000);
    // No physical height is set here, yet the page trace expects 6600 for it. That number is not
    // one of the fixture's values.
    job.setPhysicalWidth(5100);
    // Slots are counted from 0 here, so index 0 is slot 1. Both cartridges carry correction data,
    // but only the colour one's shows up in kDocumentCalls, as "4 3 010203": the black one's two
    // bytes must not be sent.
    device.setCart(0, Cart(0x50, 0, {1, 2, 3}));
    device.setCart(1, Cart(0x30, 0, {9, 8}));
    // Two of the 23 alignment values are non-zero, which gives two lines in the document trace:
    // field 1 with 3 and field 34 with 7.
    device.set("getCMYKHorizontalAlignment", 3);
    device.set("getBlackBestAlignment", 7);
  }

  // Reads the calls made so far. DestroyHostPrintEngine is in the result only if the destination
  // has already gone out of scope, which is why many tests put it in an inner block.
  std::vector<std::string> Trace() const { return Lines(recorder.trace()); }

  // Has to stay declared before recorder: members are initialised in declaration order, and
  // recorder is constructed from this string.
  std::string path;
  RecorderControl recorder;
  JobSettings job;
  // The destination is given pointers to job and device, so a Rig must outlive it; the tests
  // declare the Rig first.
  scripted::DeviceProperties device;
};

// What creating the engine, initialize() and startDoc() send together for the Rig's values.
// SetDuplexDryTimeDelay is missing because the Rig does not mark the job as duplex; the
// failing-step test does, and gets that call.
const char* const kDocumentCalls[] = {
    "CreateHostPrintEngine",
    "DIZInitialize /opt/cvn/lib/libcvnpa08 /opt/cvn/lib/libcvnpa08 /opt/cvn/lib/libcvnpa08",
    "DIZStartDoc /opt/cvn/share/cvn/color/cvnpa08 (null) 0 16 callback",
    "SetDuplexType 1",
    "SetCocoBinPathName /opt/cvn/share/coco.lut",
    "SetAlignmentInformation 1 3",
    "SetAlignmentInformation 34 7",
    "SetDIZRasterFormat 1",
    "SetInstalledCartridge 0 4 1",
    "SetInstalledCartridge 1 3 1",
    "SetPrintheadCoCoData 4 3 010203",
    "SetOutputPrintQuality 2",
    "SetInputResolution 0 600",
    "SetInputResolution 1 600",
    "SetPrintMaximumResolution 0",
    "SetImageSharpeningLevel 1",
    "SetGrayscaleOutput 1",
    "SetColorContent 3",
    "SetPaperTray 1",
};

// What startPage() adds. The settings are validated twice, before and after DIZStartPage, so a
// second failure can occur once the engine has already started the page.
const char* const kPageCalls[] = {
    "SetMediaType 1",           "SetHalftoneAlgorithm 1",  "SetPageIntent 1",        "SetColorPreference 2",
    "SetPaperCharacteristics 2", "SetEdgeToEdge 0",        "SetUseBothTrays 0",      "SetPageCharacteristics 1",
    "SetTopMargin 50",          "SetLeftMargin 75",        "SetPrintableWidth 4800", "SetPrintableHeight 6000",
    "SetPhysicalWidth 5100",    "SetPhysicalHeight 6600",  "ValidateProperties",     "DIZStartPage",
    "ValidateProperties",
};

// Builds the full expected trace from the two tables. Each change is a pair of the standard line
// and its replacement, matched on the whole line; a first half that matches nothing is ignored
// silently and leaves the standard line in place.
std::vector<std::string> Expected(bool physicalHeight, std::vector<std::pair<std::string, std::string>> changes) {
  std::vector<std::string> out(std::begin(kDocumentCalls), std::end(kDocumentCalls));
  for (const char* c : kPageCalls) {
    // rfind with position 0 tests for a prefix, so the line is dropped whatever height it carries.
    // A library without that function must cost just this one call and not fail the page.
    if (!physicalHeight && std::string(c).rfind("SetPhysicalHeight", 0) == 0) continue;
    out.push_back(c);
  }
  for (auto& line : out) {
    // Does not stop at the first match, so a replaced line is compared with the later changes as
    // well. A replacement must therefore not equal the first half of a later pair.
    for (const auto& change : changes)
      if (line == change.first) line = change.second;
  }
  return out;
}

// Golden call traces of a document and its first page: per library, and
// with the job values that change what is sent.
TEST(DIZDestination, DocumentAndPageCallsInOrder) {
  // Each row lists only its differences from the colour job. Grayscale changes two document calls,
  // while a banner changes one page call, sending 0 as the printable height in place of 6000.
  const struct {
    const char* name;
    const char* library;
    bool physicalHeight;
    int grayscale, banner;
    std::vector<std::pair<std::string, std::string>> changes;
  } cases[] = {
      {"colour", kFull, true, 0, 0, {}},
      {"without the physical-height pair", kNoHeight, false, 0, 0, {}},
      {"grayscale",
       kFull,
       true,
       1,
       0,
       {{"SetGrayscaleOutput 1", "SetGrayscaleOutput 2"}, {"SetColorContent 3", "SetColorContent 1"}}},
      {"banner", kFull, true, 0, 1, {{"SetPrintableHeight 6000", "SetPrintableHeight 0"}}},
  };
  for (const auto& c : cases) {
    Rig rig(c.library);
    rig.job.setGrayscale(c.grayscale);
    rig.job.setIsBanner(c.banner);
    DIZDestination destination(&rig.job, &rig.device);
    EXPECT_TRUE(destination.initialize()) << c.name;
    EXPECT_TRUE(destination.startDoc()) << c.name;
    EXPECT_TRUE(destination.startPage()) << c.name;
    // Read while the destination still exists, so the trace ends with the second
    // ValidateProperties and holds no destroy call. Comparing the whole list also catches extra
    // calls and wrong order.
    EXPECT_EQ(Expected(c.physicalHeight, c.changes), rig.Trace()) << c.name;
  }
}

TEST(DIZDestination, BandsAndCommandsReachTheWriteFunction) {
  Rig rig;
  {
    DIZDestination destination(&rig.job, &rig.device);
    // Set before startDoc(), because the engine already writes its document record there and a
    // command without a write function is dropped.
    destination.setIOWrite(&Write);
    ASSERT_TRUE(destination.initialize() && destination.startDoc() && destination.startPage());
    // Both bands send these same six bytes, which is why the two trace lines below end in the same
    // hash and differ only in the band index.
    unsigned char line[6] = {10, 20, 30, 40, 50, 60};
    EXPECT_TRUE(destination.sendBand(line, 0, 2, 6));
    EXPECT_TRUE(destination.sendBand(line, 1, 2, 6));
    EXPECT_TRUE(destination.endPage(false));
    EXPECT_TRUE(destination.endDoc(false));
  }
  const std::vector<std::string> trace = rig.Trace();
  // The inner block has ended, so the destructor's DestroyHostPrintEngine is the last line, behind
  // the two bands and the two end calls.
  const std::vector<std::string> tail(trace.end() - 5, trace.end());
  EXPECT_EQ((std::vector<std::string>{"DIZSendBand 0 0 1 2 6 #a3ec170b", "DIZSendBand 0 1 1 2 6 #a3ec170b",
                                      "DIZEndPage 0", "DIZEndDoc 0", "DestroyHostPrintEngine handle"}),
            tail);
  // The count of 9 keeps the zero bytes that a plain C string would be cut at: the letter B, then
  // index and length as four bytes each, lowest first. Here that is index 0 and length 6, followed
  // by the six bytes 10 to 60 in hexadecimal.
  const std::string band0 = std::string("B\0\0\0\0\6\0\0\0", 9) + "\x0a\x14\x1e\x28\x32\x3c";
  const std::string band1 = std::string("B\1\0\0\0\6\0\0\0", 9) + "\x0a\x14\x1e\x28\x32\x3c";
  // Compares the complete stream, so a record lost, doubled or written out of order shows up as
  // well as a wrong byte.
  EXPECT_EQ("RECDOC 16\nRECPAGE 1\n" + band0 + band1 + "RECENDPAGE 0\nRECENDDOC 0\n", gWritten);
}

// Each engine call that answers non-zero ends its operation there with the
// step's line; nothing behind it is called.
TEST(DIZDestination, AFailingStepStopsThereWithItsLine) {
  // The values double as indexes into the results array below, so the order here must match the
  // order of the calls there.
  enum Op { INIT, DOC, PAGE, BAND, END_PAGE, END_DOC };
  const struct {
    const char* function;
    // Tells repeated calls of one function apart. SetInputResolution 2 is the vertical value, and
    // ValidateProperties 2 is the check behind DIZStartPage.
    unsigned nth;
    Op op;
    const char* line;
  } cases[] = {
      {"DIZInitialize", 1, INIT, "HPEINITIALIZE FAILED. status=8 Return false."},
      {"DIZStartDoc", 1, DOC, "HPESTARTDOC FAILED. status=8 Return false"},
      {"SetDuplexType", 1, DOC, "SETDUPLEXTYPE FAILED. status=8 Return false"},
      {"SetCocoBinPathName", 1, DOC, "SETCOCOBINPATHNAME FAILED. status=8 Return false"},
      {"SetDIZRasterFormat", 1, DOC, "SETHPERASTERFORMAT FAILED. status=8 Return false"},
      {"SetInstalledCartridge", 1, DOC, "SETINSTALLEDCARTRIDGE 1 FAILED. status=8 Return false"},
      {"SetInstalledCartridge", 2, DOC, "SETINSTALLEDCARTRIDGE 2 FAILED. status=8 Return false"},
      {"SetDuplexDryTimeDelay", 1, DOC, "SETDUPLEXDRYTIMEDELAY FAILED. status=8 Return false"},
      {"SetOutputPrintQuality", 1, DOC, "SETOUTPUTPRINTQUALITY FAILED. status=8 Return false"},
      {"SetInputResolution", 1, DOC, "SETINPUTRESOLUTION HORIZONTAL FAILED. status=8 Return false"},
      {"SetInputResolution", 2, DOC, "SETINPUTRESOLUTION VERTICAL FAILED. status=8 Return false"},
      {"SetPrintMaximumResolution", 1, DOC, "SETPRINTMAXIMUMRESOLUTION FAILED. status=8 Return false"},
      {"SetImageSharpeningLevel", 1, DOC, "SETIMAGESHARPENINGLEVEL FAILED. status=8 Return false"},
      {"SetGrayscaleOutput", 1, DOC, "SETGRAYSCALEOUTPUT FAILED. status=8 Return false"},
      {"SetColorContent", 1, DOC, "SETCOLORCONTENT FAILED. status=8 Return false"},
      {"SetPaperTray", 1, DOC, "SETPAPERTRAY FAILED. status=8 Return false"},
      {"SetMediaType", 1, PAGE, "SETMEDIATYPE FAILED. status=8 Return false"},
      {"SetHalftoneAlgorithm", 1, PAGE, "SETHALFTONEALGORITHM FAILED. status=8 Return false"},
      {"SetPageIntent", 1, PAGE, "SETPAGEINTENT FAILED. status=8 Return false"},
      {"SetColorPreference", 1, PAGE, "SETCOLORPREFERENCE FAILED. status=8 Return false"},
      {"SetPaperCharacteristics", 1, PAGE, "SETPAPERCHARACTERISTICS FAILED. status=8 Return false"},
      {"SetEdgeToEdge", 1, PAGE, "SETEDGETOEDGE FAILED. status=8 Return false"},
      {"SetUseBothTrays", 1, PAGE, "SETUSEBOTHTRAY FAILED. status=8 Return false"},
      {"SetPageCharacteristics", 1, PAGE, "SETPAGECHARACTERISTICS FAILED. status=8 Return false"},
      {"SetTopMargin", 1, PAGE, "SETTOPMARGIN FAILED. status=8 Return false"},
      {"SetLeftMargin", 1, PAGE, "SETLEFTMARGIN FAILED. status=8 Return false"},
      {"SetPrintableWidth", 1, PAGE, "SETPRINTABLEWIDTH FAILED. status=8 Return false"},
      {"SetPrintableHeight", 1, PAGE, "SETPRINTABLEHEIGHT FAILED. status=8 Return false"},
      {"SetPhysicalWidth", 1, PAGE, "SETPHYSICALWIDTH FAILED. status=8 Return false"},
      {"SetPhysicalHeight", 1, PAGE, "SETPHYSICALHEIGHT FAILED. status=8 Return false"},
      {"ValidateProperties", 1, PAGE, "VALIDATEPROPERTIES FAILED. status=8 Return false"},
      {"DIZStartPage", 1, PAGE, "HPESTARTPAGE FAILED. status=8 Return false"},
      {"ValidateProperties", 2, PAGE, "VALIDATEPROPERTIES FAILED. status=8 Return false"},
      {"DIZSendBand", 1, BAND, "status == DIZ_FAILED. Return false"},
      {"DIZEndPage", 1, END_PAGE, "HPEENDPAGE FAILED. status = 8 Return false"},
      {"DIZEndDoc", 1, END_DOC, "HPEENDDOC FAILED. status = 8 Return false"},
  };
  cvntest::LogCapture log;
  for (const auto& c : cases) {
    Rig rig;
    // Needed for the SetDuplexDryTimeDelay row: without duplex that function is not called and its
    // scripted failure would not happen.
    rig.job.setIsDuplex(1);
    rig.recorder.script(c.function, c.nth, 8);
    // One capture serves all rows. Without clearing it, a line logged for an earlier row could
    // satisfy this one, as with the two ValidateProperties rows, which share their text.
    log.clear();
    // Stays -1 if no operation fails, which equals no Op and so fails the comparison.
    int failedAt = -1;
    {
      DIZDestination destination(&rig.job, &rig.device);
      unsigned char line[3] = {1, 2, 3};
      // Elements of a braced list are evaluated left to right, so the six operations run in job
      // order. All of them run even after a failure, because nothing short-circuits here.
      const bool results[] = {destination.initialize(), destination.startDoc(), destination.startPage(),
                              destination.sendBand(line, 0, 1, 3), destination.endPage(false),
                              destination.endDoc(false)};
      // Takes the first false result only; later operations may fail too as a consequence and say
      // nothing about where the fault began.
      for (int i = 0; i < 6 && failedAt < 0; ++i)
        if (!results[i]) failedAt = i;
    }
    EXPECT_EQ(c.op, failedAt) << c.function << " " << c.nth;
    EXPECT_TRUE(log.contains(c.line)) << c.function << " " << c.nth;
    // The failing call is the last of its operation: only the calls of the
    // later operations (each failing on its own) and the destroy follow.
    EXPECT_EQ(c.nth, rig.recorder.count(c.function)) << c.function;
  }
}

TEST(DIZDestination, MissingLibraryFailsEveryOperationWithoutACall) {
  cvntest::LogCapture log;
  JobSettings job;
  job.setDestinationPath("/nonexistent/libcvnmissinghpec.so");
  scripted::DeviceProperties device;
  DIZDestination destination(&job, &device);
  destination.setIOWrite(&Write);
  unsigned char line[3] = {1, 2, 3};
  // All six are called although the first already fails, to show that each one copes by itself
  // with having no function to call. The status 44 in the log lines cannot come from an engine, as
  // none was loaded.
  EXPECT_FALSE(destination.initialize());
  EXPECT_FALSE(destination.startDoc());
  EXPECT_FALSE(destination.startPage());
  EXPECT_FALSE(destination.sendBand(line, 0, 1, 3));
  EXPECT_FALSE(destination.endPage(false));
  EXPECT_FALSE(destination.endDoc(true));
  for (const char* expected :
       {"mHandle is NULL", "CREATEHOSTPRINTENGINE FAILED. mDIZHandle is NULL", "mDIZHandle is NULL. Return false.",
        "HPESTARTDOC FAILED. status=44 Return false", "HPESTARTPAGE FAILED. status=44 Return false",
        "HPEENDPAGE FAILED. status = 44 Return false", "HPEENDDOC FAILED. status = 44 Return false"})
    EXPECT_TRUE(log.contains(expected)) << expected;

  // Without a job record nothing is loaded and nothing is read from it.
  DIZDestination orphan(nullptr, nullptr);
  // The destination has neither job nor device here, so these operations must fail before they
  // touch either pointer.
  EXPECT_FALSE(orphan.initialize());
  EXPECT_FALSE(orphan.startDoc());
  EXPECT_FALSE(orphan.startPage());
  EXPECT_TRUE(log.contains("WARNING!!! mJob is NULL"));

  // An empty path opens nothing (not the program itself).
  JobSettings empty;
  DIZLoader loader(empty.getDestinationPath().c_str());
  EXPECT_FALSE(loader.isLoaded());
  // Looking a function up in a loader that has loaded nothing answers null, so callers can test
  // the pointer without asking isLoaded() first.
  EXPECT_EQ(nullptr, loader[DIZF_CreateHostPrintEngine]);
}

TEST(DIZDestination, NoEngineWithoutAHandle) {
  Rig rig;
  // Leaves the destination without an engine handle, although the library itself is loaded and its
  // functions are bound.
  rig.recorder.script("CreateHostPrintEngine", 0, 1);
  {
    DIZDestination destination(&rig.job, &rig.device);
    // initialize() gives up before calling DIZInitialize, as the trace below shows. startDoc() has
    // no such stop: it makes its first call with the null handle and ends on the engine's refusal.
    EXPECT_FALSE(destination.initialize());
    EXPECT_FALSE(destination.startDoc());
  }
  // Calls on a null handle answer 43; no engine to destroy.
  EXPECT_EQ((std::vector<std::string>{"CreateHostPrintEngine",
                                      "DIZStartDoc /opt/cvn/share/cvn/color/cvnpa08 (null) 0 16 callback"}),
            rig.Trace());
}

// The names and the enum are two lists tied only by position. The fixed indexes sample the table
// up to its last entry, 73, so a name inserted or lost in between shifts a later sample and fails.
TEST(DIZLoader, BindsTheSeventyFourNamesInIndexOrder) {
  EXPECT_STREQ("CreateHostPrintEngine", DIZLoader::mFunctionNames[DIZF_CreateHostPrintEngine]);
  EXPECT_STREQ("SetPhysicalHeight", DIZLoader::mFunctionNames[21]);
  EXPECT_STREQ("GetDropCounts", DIZLoader::mFunctionNames[55]);
  EXPECT_STREQ("SetCocoBinPathName", DIZLoader::mFunctionNames[69]);
  EXPECT_STREQ("GetColorContent", DIZLoader::mFunctionNames[73]);

  DIZLoader full(StageLib(kFull).c_str());
  DIZLoader noHeight(StageLib(kNoHeight).c_str());
  for (int i = 0; i < DIZF_COUNT; ++i) {
    const tagDIZFunctionIndex index = static_cast<tagDIZFunctionIndex>(i);
    // Each name has to resolve in the full library, so a misspelt entry in the table fails here
    // under its own name.
    EXPECT_NE(nullptr, full[index]) << DIZLoader::mFunctionNames[i];
    const bool heightPair = index == DIZF_SetPhysicalHeight || index == DIZF_GetPhysicalHeight;
    // Comparing two truth values checks both directions: the height pair must be null and each
    // other function must be found, so one absent name does not stop the binding of the rest.
    EXPECT_EQ(heightPair, noHeight.getFunctionPointer(index) == nullptr) << DIZLoader::mFunctionNames[i];
  }
  // One past the end and one before the start: an index outside the table must answer null instead
  // of reading beyond it.
  EXPECT_EQ(nullptr, full[DIZF_COUNT]);
  EXPECT_EQ(nullptr, full[static_cast<tagDIZFunctionIndex>(-1)]);
}

// Which cartridges are installed and used, and what page intent and
// halftoning a draft page gets, from the slots and the job.
TEST(DIZDestination, CartridgeRules) {
  // In the trace these become engine types 4, 3 and 2. A cartridge with status 32 is treated like
  // an empty slot and gives type 1, not in use.
  const scripted::CartSpec colour = Cart(0x50, 0), black = Cart(0x30, 0), kcm = Cart(0x72, 0),
                           missing = Cart(0x50, 32);
  const scripted::CartSpec* none = nullptr;
  // The install texts are slot index, engine type and whether it is used. Photo media (7 to 9
  // here) switches black off only if a colour cartridge is there: "1 3 0" with one, "1 3 1"
  // without. Draft quality gets halftone 3 and intent 2 unless a Kcm cartridge is fitted, which
  // keeps both at 1.
  const struct {
    const char* name;
    const scripted::CartSpec* slot1;
    const scripted::CartSpec* slot2;
    int quality, media, documentColor;
    const char* install1;
    const char* install2;
    const char* halftone;
    const char* intent;
  } cases[] = {
      {"colour and black", &colour, &black, 2, 1, 0, "0 4 1", "1 3 1", "1", "1"},
      {"draft with black", &colour, &black, 1, 1, 0, "0 4 1", "1 3 1", "3", "2"},
      {"draft with Kcm", &colour, &kcm, 1, 1, 0, "0 4 1", "1 2 1", "1", "1"},
      {"photo media leaves black out", &colour, &black, 2, 8, 0, "0 4 1", "1 3 0", "1", "1"},
      {"photo media, colour missing", &missing, &black, 2, 8, 0, "0 1 0", "1 3 1", "1", "1"},
      {"photo media, no colour object", none, &black, 2, 7, 0, "0 1 0", "1 3 1", "1", "1"},
      {"black-only document", &colour, &black, 2, 1, 1, "0 4 0", "1 3 1", "1", "1"},
      {"colour-only document", &colour, &black, 2, 1, 2, "0 4 1", "1 3 0", "1", "1"},
      {"Kcm on photo media", &colour, &kcm, 2, 9, 0, "0 4 1", "1 2 1", "1", "1"},
      {"no cartridges", none, none, 1, 1, 0, "0 1 0", "1 1 0", "3", "2"},
  };
  for (const auto& c : cases) {
    Rig rig;
    // Takes out the Rig's own cartridges first, so that a null entry in the table really means an
    // empty slot.
    rig.device.removeCart(0);
    rig.device.removeCart(1);
    if (c.slot1) rig.device.setCart(0, *c.slot1);
    if (c.slot2) rig.device.setCart(1, *c.slot2);
    rig.job.setPrintQuality(c.quality);
    rig.job.setMediaType(c.media);
    rig.job.setDocumentColor(c.documentColor);
    {
      DIZDestination destination(&rig.job, &rig.device);
      ASSERT_TRUE(destination.initialize() && destination.startDoc() && destination.startPage()) << c.name;
    }
    const std::vector<std::string> trace = rig.Trace();
    // Looks for the exact whole line at any position; the order of the calls is covered by the
    // golden traces.
    auto has = [&](const std::string& line) { return std::find(trace.begin(), trace.end(), line) != trace.end(); };
    EXPECT_TRUE(has(std::string("SetInstalledCartridge ") + c.install1)) << c.name;
    EXPECT_TRUE(has(std::string("SetInstalledCartridge ") + c.install2)) << c.name;
    EXPECT_TRUE(has(std::string("SetHalftoneAlgorithm ") + c.halftone)) << c.name;
    EXPECT_TRUE(has(std::string("SetPageIntent ") + c.intent)) << c.name;
    // The destination is gone by now, so each cartridge object handed to it must have been
    // deleted, including those it looked at and did not use.
    EXPECT_EQ(0, scripted::Cart::live()) << c.name;
  }
}

// The colour-correction bytes belong to the cartridge object, which the
// destination deletes when it reads the next slot: they are copied.
TEST(DIZDestination, CoCoBytesStayIntactAfterBothSlotsWereRead) {
  Rig rig;
  scripted::Bytes big(4096);
  // Because 7 is odd, the low byte runs through all 256 values before it repeats (index 37 gives
  // 259, stored as 3). Overwritten or shifted data would therefore not pass for the original.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 7);
  rig.device.setCart(0, Cart(0x50, 0, big));
  rig.device.setCart(1, Cart(0x72, 0, {0xAB}));
  {
    DIZDestination destination(&rig.job, &rig.device);
    ASSERT_TRUE(destination.initialize() && destination.startDoc());
  }
  std::string hex;
  // Two hexadecimal digits and the terminator. The loop reads unsigned char, so bytes from 0x80 up
  // are not sign-extended into longer numbers.
  char b[3];
  for (unsigned char v : big) {
    std::snprintf(b, sizeof(b), "%02x", v);
    hex += b;
  }
  const std::vector<std::string> trace = rig.Trace();
  // The text is engine type, length and the data itself, so this one comparison shows that all
  // 4096 bytes survived the reading of slot 2.
  EXPECT_NE(trace.end(), std::find(trace.begin(), trace.end(), "SetPrintheadCoCoData 4 4096 " + hex));
  EXPECT_NE(trace.end(), std::find(trace.begin(), trace.end(), "SetPrintheadCoCoData 2 1 ab"));
  // Every cartridge object made was deleted, once (ASan would see a second).
  EXPECT_GT(rig.device.cartsMade(), 2u);
  EXPECT_EQ(0, scripted::Cart::live());

  // Without colour-correction data nothing is sent.
  Rig bare;
  // Both slots are replaced because the Rig's own cartridges carry correction data.
  bare.device.setCart(0, Cart(0x50, 0));
  bare.device.setCart(1, Cart(0x30, 0));
  {
    DIZDestination destination(&bare.job, &bare.device);
    ASSERT_TRUE(destination.initialize() && destination.startDoc());
  }
  EXPECT_EQ(0u, bare.recorder.count("SetPrintheadCoCoData"));
}

// Correction data shorter than one record (a printer reports at most 255
// bytes in its property) is still handed over, and the engine leaves the
// colours uncorrected: the job's log says so, once. A black cartridge's
// data, which the engine is not given, does not count.
TEST(DIZDestination, CoCoDataTooShortForARecordIsLoggedOncePerJob) {
  // A record is 267 bytes. 255 and 0 bytes are reported, and so are 3 and 2; 267 bytes are enough.
  // The black cartridge's 10 bytes cause no line beside a full colour record, and a printer that
  // reports no data at all is not mentioned either.
  const struct {
    size_t slot1;
    int slot2Type;
    size_t slot2;
    const char* line;  // null: no such line
  } cases[] = {
      {255, 0x72, 0, "printhead colour correction off for this job: the printer's correction data (255 and 0 bytes) "
                     "is shorter than a record (267 bytes)"},
      {3, 0x72, 2, "printhead colour correction off for this job: the printer's correction data (3 and 2 bytes) "
                   "is shorter than a record (267 bytes)"},
      {267, 0x72, 300, nullptr},
      {267, 0x35, 10, nullptr},
      {0, 0x72, 0, nullptr},
  };
  const std::string prefix = "printhead colour correction off";
  cvntest::LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.slot1) + " " + std::to_string(c.slot2Type) + " " + std::to_string(c.slot2));
    Rig rig;
    rig.device.setCart(0, Cart(0x50, 0, scripted::Bytes(c.slot1, 0x11)));
    rig.device.setCart(1, Cart(c.slot2Type, 0, scripted::Bytes(c.slot2, 0x22)));
    log.clear();
    {
      DIZDestination destination(&rig.job, &rig.device);
      unsigned char line[3] = {1, 2, 3};
      // Two pages are run in one document, so a message given per page instead of per job would be
      // counted twice.
      ASSERT_TRUE(destination.initialize() && destination.startDoc() && destination.startPage() &&
                  destination.sendBand(line, 0, 1, 3) && destination.endPage(false) && destination.startPage() &&
                  destination.endPage(false) && destination.endDoc(false));
    }
    size_t said = 0;
    // Counts by the fixed beginning of the message, so a repeat with other byte counts in it is
    // noticed as well.
    for (const std::string& l : log.lines()) said += l.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    EXPECT_EQ(c.line ? 1u : 0u, said);
    if (c.line) {
      EXPECT_TRUE(log.contains(c.line));
    }
  }
}

// A printer may report colour-correction data for any cartridge; the engine
// corrects colour and photo printheads only and refuses a black one's data.
// What it cannot use or refuses is left out and the document still starts.
TEST(DIZDestination, CorrectionDataTheEngineCannotUseIsLeftOut) {
  const struct {
    const char* name;
    int slot2Type;
    unsigned refusedCall;  // the nth SetPrintheadCoCoData answers 12 (0: none)
    std::vector<std::string> sent;
    const char* logLine;
  } cases[] = {
      {"black cartridge's data", 0x35, 0, {"SetPrintheadCoCoData 4 3"},
       "slot 2: 120 bytes of colour-correction data for cartridge type 3 not used"},
      {"photo cartridge's data", 0x72, 0, {"SetPrintheadCoCoData 4 3", "SetPrintheadCoCoData 2 120"}, nullptr},
      {"colour data refused", 0x72, 1, {"SetPrintheadCoCoData 4 3", "SetPrintheadCoCoData 2 120"},
       "SETPRINTHEADCOCODATA 1 FAILED. status=12; printing without this correction"},
  };
  cvntest::LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // Slot 1 keeps the Rig's colour cartridge with three bytes, so "4 3" comes first in each row
    // and a refusal of call 1 hits the colour data.
    rig.device.setCart(1, Cart(c.slot2Type, 0, scripted::Bytes(120, 0x22)));
    if (c.refusedCall) rig.recorder.script("SetPrintheadCoCoData", c.refusedCall, 12);
    log.clear();
    {
      DIZDestination destination(&rig.job, &rig.device);
      ASSERT_TRUE(destination.initialize());
      // Unlike the other settings of the document, a refused correction, status 12 here, must not
      // make this fail.
      EXPECT_TRUE(destination.startDoc());
    }
    // Function, cartridge type and size of each call.
    std::vector<std::string> sent;
    // Keeps the first three words and drops the data behind them. Lines with fewer words leave
    // type and size empty, which does not matter since only the correction calls are kept.
    for (const std::string& line : rig.Trace()) {
      std::istringstream words(line);
      std::string function, type, size;
      words >> function >> type >> size;
      if (function == "SetPrintheadCoCoData") sent.push_back(function + " " + type + " " + size);
    }
    EXPECT_EQ(sent, c.sent);
    // SetPaperTray is the last document call, so this shows that startDoc() ran to its end after
    // leaving the data out.
    EXPECT_EQ(rig.recorder.count("SetPaperTray"), 1u);
    if (c.logLine) {
      EXPECT_TRUE(log.anyRecordHolds(c.logLine)) << c.logLine;
    }
  }
}

// A refused step is told in words with the engine's status; a later
// operation that succeeds leaves nothing to tell from its own steps.
TEST(DIZDestination, RefusalNamesTheRefusedStep) {
  const struct {
    const char* function;
    // True if the refused step belongs to startPage(). The document must then start normally, and
    // the text must come from the page operation.
    bool page;
    const char* refusal;
  } cases[] = {
      {"DIZStartDoc", false, "the start of the document, engine status 8"},
      {"SetOutputPrintQuality", false, "the print quality, engine status 8"},
      {"SetMediaType", true, "the media type, engine status 8"},
      {"ValidateProperties", true, "the combination of the page's settings, engine status 8"},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.recorder.script(c.function, 1, 8);
    DIZDestination destination(&rig.job, &rig.device);
    ASSERT_TRUE(destination.initialize());
    // One comparison serves both kinds of row: startDoc() has to succeed exactly when the refusal
    // is meant for the page.
    EXPECT_EQ(destination.startDoc(), c.page) << c.function;
    if (c.page) {
      EXPECT_FALSE(destination.startPage()) << c.function;
    }
    EXPECT_EQ(destination.refusal(), c.refusal);
  }
}

TEST(DIZDestination, AlignmentValuesInTableOrderZeroSkipped) {
  // Parallel to fields below: position i in one belongs to position i in the other. The sending
  // order is the table's and not that of the field numbers, as 9 and 11 come after 16.
  const char* const getters[] = {
      "getCMYKHorizontalAlignment", "getCMYKVerticalAlignment", "getDraftColorNearBidiAlignment",
      "getDraftBlackBidiAlignment", "getColorNearBidiAlignment", "getBlackBidiAlignment",
      "getPhotoNearBidiAlignment", "getColorVerticalBidiAlignment", "getColorFarBidiAlignment",
      "getPhotoFarBidiAlignment", "getPhotoVerticalBidiAlignment", "getPrinterAlignmentBlackSkewAdjustment",
      "getPrinterAlignmentBlackSkewActivatorPattern", "getCyanColorSkewAlignment", "getMagentaNormalBidiAlignment",
      "getYellowNormalBidiAlignment", "getColorPrintheadHeightAlignment", "getPhotoBlackSkewAlignment",
      "getCyanBestAlignment", "getMagentaBestAlignment", "getYellowBestAlignment", "getBlackBestAlignment",
      "getPhotoCyanBestAlignment"};
  const int fields[] = {1, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 9, 11, 17, 19, 21, 23, 26, 27, 29, 31, 34, 36};

  // All 23, values 100 + position.
  Rig all;
  for (int i = 0; i < 23; ++i) all.device.set(getters[i], 100 + i);
  {
    DIZDestination destination(&all.job, &all.device);
    // Called on its own, without initialize() or startDoc(), so the trace holds only the engine's
    // creation, the alignment calls and its destruction.
    EXPECT_TRUE(destination.setAlignmentInfo());
  }
  std::vector<std::string> expected = {"CreateHostPrintEngine"};
  for (int i = 0; i < 23; ++i)
    expected.push_back("SetAlignmentInformation " + std::to_string(fields[i]) + " " + std::to_string(100 + i));
  expected.push_back("DestroyHostPrintEngine handle");
  EXPECT_EQ(expected, all.Trace());

  // All 0: nothing sent, and that is success.
  Rig zero;
  // These are the two values the Rig sets; with them at 0 there is nothing left to send.
  zero.device.set("getCMYKHorizontalAlignment", 0);
  zero.device.set("getBlackBestAlignment", 0);
  {
    DIZDestination destination(&zero.job, &zero.device);
    EXPECT_TRUE(destination.setAlignmentInfo());
  }
  EXPECT_EQ(0u, zero.recorder.count("SetAlignmentInformation"));

  // A refused value ends the list there; the document goes on.
  Rig refused;
  for (int i = 0; i < 23; ++i) refused.device.set(getters[i], 1);
  // Refuses only the second alignment call. The direct call below therefore stops after two, and
  // the list that startDoc() sends afterwards meets no refusal.
  refused.recorder.script("SetAlignmentInformation", 2, 30);
  {
    DIZDestination destination(&refused.job, &refused.device);
    EXPECT_FALSE(destination.setAlignmentInfo());
    EXPECT_TRUE(destination.startDoc());
  }
  // Two calls from the list that was cut short plus the full 23 from startDoc(), which starts
  // again at the first value.
  EXPECT_EQ(2u + 23u, refused.recorder.count("SetAlignmentInformation"));
}

TEST(DIZDestination, EndPageTakesFortySevenAsACompletedPage) {
  cvntest::LogCapture log;
  Rig rig;
  // The two end-of-page calls get neighbouring codes, to show that 47 alone is let through and not
  // a range of codes around it.
  rig.recorder.script("DIZEndPage", 1, 47);
  rig.recorder.script("DIZEndPage", 2, 46);
  DIZDestination destination(&rig.job, &rig.device);
  ASSERT_TRUE(destination.initialize() && destination.startDoc() && destination.startPage());
  EXPECT_TRUE(destination.endPage(false));
  EXPECT_TRUE(log.contains("HPEENDPAGE: status = 47 counts as a completed page"));
  EXPECT_FALSE(destination.endPage(true));
  EXPECT_TRUE(log.contains("HPEENDPAGE FAILED. status = 46 Return false"));
}

// The callback drops what it cannot hand on safely, with its line.
TEST(DIZDestination, SendCommandDropsWhatItCannotHandOn) {
  cvntest::LogCapture log;
  Rig rig;
  DIZDestination destination(&rig.job, &rig.device);
  unsigned char bytes[4] = {'a', 'b', 'c', 'd'};
  // sendCommand takes its destination as a pointer argument, as a C style callback needs, so it
  // has to cope with null there before it looks for the write function.
  DIZDestination::sendCommand(nullptr, bytes, 4);
  DIZDestination::sendCommand(&destination, bytes, 4);  // no write function yet
  EXPECT_TRUE(log.contains("dizDest && dizDest->mIOWrite is NULL"));
  destination.setIOWrite(&Write);
  DIZDestination::sendCommand(&destination, nullptr, 4);
  // Write takes an int, so this length would not fit and must be turned down before any byte is
  // read: the buffer holds only four. The cast comes before the addition because INT_MAX + 1 would
  // overflow as an int.
  DIZDestination::sendCommand(&destination, bytes, static_cast<uint64_t>(INT_MAX) + 1);
  EXPECT_TRUE(log.contains("command bytes NULL or longer than INT_MAX, dropped"));
  // None of the four calls above may have reached Write. The Rig set the counter to 0, so earlier
  // tests do not matter.
  EXPECT_EQ(0, gWrites);
  DIZDestination::sendCommand(&destination, bytes, 4);
  EXPECT_EQ(1, gWrites);
  // The bytes pass through unchanged, with no header or terminator added by the callback.
  EXPECT_EQ("abcd", gWritten);
}

}  // namespace
