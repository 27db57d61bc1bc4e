// The engine object: state machine and orchestration of one engine instance.
#include <diz/diz.h>

#include <cvn/workers.h>
#include <diz/eprocesseddata.h>
#include <diz/estagehandoff.h>
#include <diz/pssbase.h>
#include <diz/qobjects.h>
#include <zyta/epipeline.h>
#include <zyta/framework.h>
#include <zyta/pad.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// kStandard goes with the properties set on items, elements and the framework; the other two name
// the sections that m_Config reads from the configuration file.
const char kStandard[] = "Standard";
const char kConfiguration[] = "Configuration";
const char kAlignment[] = "Alignment";

// prefix + suffix into a path buffer of 549 characters. A longer path is
// refused, not cut: cut, it would name another file ("...cfg.", "...coco").
// The buffer is left empty, which no file answers to, so the engine goes on
// as it does for a file that cannot be opened.
void ComposePath(char* target, const char* prefix, const char* suffix) {
  const size_t max = HostPrintEngine::kPathSize - 1;
  // The scan stops one past the limit, which is enough to tell that a text does not fit. With the
  // limit of 549 a prefix of 545 characters still takes "hpeh" but not "cfg.ini". Neither argument
  // may be null; the callers test for that before they come here.
  const size_t n = strnlen(prefix, max + 1);
  const size_t s = strnlen(suffix, max + 1);
  if (n + s > max) {
    target[0] = 0;
    return;
  }
  std::memcpy(target, prefix, n);
  std::memcpy(target + n, suffix, s);
  target[n + s] = 0;
}

// A whole path into a path buffer, cut the same way.
void CopyIntoPath(char* target, const char* text) { ComposePath(target, text, ""); }

// Where the chain is cut into stages that run side by side, in chain order:
// in front of the element of that name, the lines of that type going ahead.
// Each hand-off takes one thread more; a chain without the element (a pipe
// file's, say) is not cut there.
struct HandOffPlace {
  const char* element;
  unsigned short ahead;
};
// The position in this table is also the slot in m_apHandOffs and m_apFedByHandOff, and thereby
// the order in which RemoveHandOffs stops the stages. InstallHandOffs looks up entry 0 once more
// as the halftoning element, so that entry has to stay first, and kHandOffs has to agree with the
// number of entries.
const HandOffPlace kHandOffPlaces[] = {
    // Sharpening, colour conversion and expansion a few lines ahead of the
    // halftoning.
    {"EHalftoneModule", QT_CMYK_CONTONE_RASTER},
    // Dot management, swath building and command coding behind it.
    {"EDotManagement", QT_CMYK_BINARY_RASTER},
};

// The output pad of `pipeline` that feeds `sink`, or null.
ZYTA::SOURCEPAD* FeedingPad(ZYTA::EPipeline* pipeline, ZYTA::SINKPAD* sink) {
  // Searches forward from the outputs: the first output pad whose peer is the given sink wins, and
  // null elements or pads are passed over.
  for (ZYTA::Byte4Type i = 0; i < pipeline->GetElementCount(); ++i) {
    ZYTA::EObject* element = pipeline->GetElement(i);
    for (unsigned short p = 0; element && p < element->GetSourcePadCount(); ++p) {
      ZYTA::SOURCEPAD* pad = element->GetSourcePad(p);
      if (pad && pad->GetPeer() == sink) return pad;
    }
  }
  return nullptr;
}

}  // namespace

HostPrintEngine::HostPrintEngine() = default;

HostPrintEngine::~HostPrintEngine() {
  // The framework never hands out a data-recorder portal, so there is
  // nothing to release before the document objects.
  m_pDataRecorder = nullptr;
  m_pDataRecorderPortal = nullptr;
  // Covers an engine destroyed in the middle of a document: whatever StartDoc built is released
  // here, and the log is closed.
  CleanUp();
}

// ---------------------------------------------------------------- tracing

void HostPrintEngine::TraceMethod(const char* name) {
  // The log is opened by InitializeDIZ when "LogData" is not 0 and closed by CleanUp; outside that
  // stretch tracing does nothing.
  if (m_KeyLog.IsInitialized()) m_KeyLog.LogKeyValueMethodName("Method", name);
}

void HostPrintEngine::TraceEntry() {
  if (m_b2LogTimeStamp == 1 && m_KeyLog.IsInitialized()) m_KeyLog.LogClock("MethodEntryTime");
}

void HostPrintEngine::TraceExit() {
  if (m_b2LogTimeStamp == 1 && m_KeyLog.IsInitialized()) m_KeyLog.LogClock("MethodExitTime");
}

// Lets a method stamp its exit time and return its status in one expression. Returns that go
// through Fail, or that are plain, leave no exit stamp in the log.
uint32_t HostPrintEngine::Exit(uint32_t status) {
  TraceExit();
  return status;
}

uint16_t HostPrintEngine::ConfigU16(const char* key, uint16_t def) {
  // Starts out as the default, so the default also stands should GetProperty leave the variable
  // untouched.
  uint16_t value = def;
  m_Config.GetProperty(key, &value, def, kConfiguration);
  return value;
}

// ---------------------------------------------------------------- lifecycle

uint32_t HostPrintEngine::InitializeDIZ(const char* pchMechanismPrefix, const char* pchPrintheadPrefix,
                                        const char* pchCommonPrefix) {
  if (pchMechanismPrefix) {
    // Renewed in every state: a later call may switch tracing on again.
    ComposePath(m_achCoCoDataFile, pchMechanismPrefix, "coco.lut");
    ComposePath(m_achConfigFile, pchMechanismPrefix, "cfg.ini");
    ComposePath(m_achPlatformLibrary, pchMechanismPrefix, "plom.dll");
    ComposePath(m_achDataRecorderLibrary, pchMechanismPrefix, "wexo.dll");
    // Has to come before the ConfigU16 calls below, which answer from m_Config.
    m_Config.ReadConfig(m_achConfigFile, kConfiguration);
    m_b2UseDebugSettings = ConfigU16("UseDebugSettings", 0);
    m_b2LogTimeStamp = ConfigU16("LogTimeStamp", 0);
    // The log is opened ahead of the first trace call, so this very call is recorded. CleanUp
    // closes the log at the end of a document, and passing through here again is what reopens it.
    if (ConfigU16("LogData", 0) != 0) {
      char logFile[kPathSize];
      m_Config.GetProperty("LogFile", logFile, sizeof logFile, "C:\\test.klg", kConfiguration);
      m_KeyLog.InitInstance(logFile, 1);
      m_KeyLog.SetLogBuffers(ConfigU16("LogBinaryData", 0) != 0 ? 1 : 0);
    }
    TraceMethod("InitializeDIZ");
    if (m_KeyLog.IsInitialized()) {
      m_KeyLog.LogKeyValueCharTypeBuffer("pchMechanismPrefix", pchMechanismPrefix);
      m_KeyLog.LogKeyValueCharTypeBuffer("pchPrintheadPrefix", pchPrintheadPrefix);
      m_KeyLog.LogKeyValueCharTypeBuffer("pchCommonPrefix", pchCommonPrefix);
    }
    TraceEntry();
  }
  // A call after a successful one gets this far: it has renewed the file paths, the configuration
  // and the tracing above, and is then answered with DIZ_INVALID_STATE.
  if (m_b4State != DIZ_STATE_CREATED) return Exit(DIZ_INVALID_STATE);
  // Each prefix is tested just before it is used. A missing one leaves the state at
  // DIZ_STATE_CREATED, so the whole call can be repeated with all three.
  if (!pchMechanismPrefix) return DIZ_INVALID_MECHANISM_PREFIX;
  ComposePath(m_achHpepPath, pchMechanismPrefix, "hpep");
  ComposePath(m_achFlibPath, pchMechanismPrefix, "flib");
  if (!pchPrintheadPrefix) return DIZ_INVALID_PRINTHEAD_PREFIX;
  ComposePath(m_achHpehPath, pchPrintheadPrefix, "hpeh");
  if (!pchCommonPrefix) return DIZ_INVALID_COMMON_PREFIX;
  ComposePath(m_achHpecPath, pchCommonPrefix, "hpec");
  // This is the default place of the pipe file. It overwrites an earlier SetPipefilePath, which
  // therefore has to follow this call to have an effect.
  ComposePath(m_achPipeFile, pchMechanismPrefix, "pipe.dbg");
  m_b4State = DIZ_STATE_INITIALIZED;
  return Exit(DIZ_SUCCESS);
}

uint32_t HostPrintEngine::SetPipefilePath(const char* directory) {
  // The path is read when StartPage builds the pipeline for the first page, so a change made later
  // waits for the next document. A null directory keeps the present path.
  if (directory) ComposePath(m_achPipeFile, directory, "pipe.dbg");
  return DIZ_SUCCESS;
}

// Builds the objects of a document and prepares its QStartDoc item, but sends nothing yet: the
// pipeline has no elements until the first StartPage, which pushes the item through SendStartDoc.
uint32_t HostPrintEngine::StartDoc(DIZSendCommandCallback callback, const char* pchColorDataFileName,
                                   const unsigned char* pbDownloadData, uint32_t b4LengthDownloadData,
                                   uint32_t b4PrinterID, void* user) {
  TraceMethod("StartDoc");
  if (m_KeyLog.IsInitialized()) {
    m_KeyLog.LogKeyValueCharTypeBuffer("pchColorDataFileName", pchColorDataFileName);
    m_KeyLog.LogKeyValue("b4LengthDownloadData", b4LengthDownloadData);
    if (b4LengthDownloadData != 0 && pbDownloadData)
      m_KeyLog.LogKeyValueByteBuffer("pbDownloadData", pbDownloadData, b4LengthDownloadData);
    m_KeyLog.LogKeyValue("b4PrinterID", b4PrinterID);
  }
  TraceEntry();
  if (m_b4State != DIZ_STATE_INITIALIZED) return Exit(DIZ_INVALID_STATE);

  // Every failure below releases what was built, so a later attempt starts
  // from nothing and no object of a failed attempt outlives it.
  uint32_t status = CreateAll();
  if (status != DIZ_SUCCESS) return Fail(status);
  // The sink that takes the callback exists only after CreateAll, so a null callback is found late
  // and the new objects are torn down again.
  if (!callback) return Fail(DIZ_INVALID_SENDCOMMAND_POINTER);
  m_pSink->SetSendCommandDetails(callback, user);
  if (!pchColorDataFileName) return Fail(DIZ_INVALID_COLOR_TABLE);
  CopyIntoPath(m_achColorDataFile, pchColorDataFileName);
  if (b4LengthDownloadData != 0 && !pbDownloadData) return Fail(DIZ_FAILED);

  // dynamic_cast yields null both for a null result and for an object of another type, so the one
  // test below covers both cases.
  m_pStartDoc = dynamic_cast<QStartDoc*>(m_pFramework->CreateQObject("QStartDoc"));
  if (!m_pStartDoc) return Fail(DIZ_INSUFFICIENT_MEMORY);
  m_pStartDoc->m_Properties.SetProperty("ColorTableFilename", m_achColorDataFile, kStandard);
  // Download data is optional: with a length of 0 the pointer is ignored, whatever it holds.
  if (b4LengthDownloadData != 0) {
    if (!m_pStartDoc->SetDownloadData(pbDownloadData, b4LengthDownloadData)) return Fail(DIZ_INSUFFICIENT_MEMORY);
  }

  status = m_pPSS->ValidatePrinterID(b4PrinterID);
  if (status != DIZ_SUCCESS) return Fail(status);
  // Stored only once the swath-setup object has accepted the ID, and the state moves on only after
  // that.
  m_Printer.m_b4PrinterID = b4PrinterID;
  m_b4State = DIZ_STATE_DOC_STARTED;
  return Exit(DIZ_SUCCESS);
}

// Calls ReleaseDocument and not CleanUp, so the log stays open, and leaves the state at
// DIZ_STATE_INITIALIZED, from which StartDoc may be tried again.
uint32_t HostPrintEngine::Fail(uint32_t status) {
  ReleaseDocument();
  return status;
}

// Creates the framework first, since the sink, the entry element and the swath-setup object all
// come from it after its plugins are loaded. A failure leaves the objects made so far in their
// members; StartDoc hands the status to Fail, which releases them.
uint32_t HostPrintEngine::CreateAll() {
  m_fFirstPage = 1;
  m_pFramework = new (std::nothrow) ZYTA::FRAMEWORK();
  if (!m_pFramework) return DIZ_INSUFFICIENT_MEMORY;
#ifdef CVN_MONOLITHIC
  // The one-library engine carries everything: it registers only itself.
  const char* plugins[] = {m_achHpecPath};
#else
  const char* plugins[] = {m_achFlibPath, m_achHpecPath, m_achHpehPath, m_achHpepPath};
#endif
  for (const char* path : plugins) {
    // An empty path (one too long to hold) would load the program itself.
    if (!path[0] || !m_pFramework->AddPlugin(path)) return DIZ_FAILED_TO_LOAD_PLUGINS;
  }

  // The framework answers the data-recorder request with failure in this
  // system, so the sink never gets a recorder.
  TORVIK::IComponent* portal = nullptr;
  m_pFramework->GetDataRecorderComponentPortal(m_achDataRecorderLibrary, &portal);

  m_pSink = dynamic_cast<EProcessedData*>(m_pFramework->CreateElement("EProcessedData"));
  if (!m_pSink) return DIZ_INSUFFICIENT_MEMORY;
  m_pSink->m_Properties.SetProperty("Name", "EProcessedData", kStandard);
  m_pSink->Initialize();

  m_pEntry = m_pFramework->CreateElement("EDS");
  if (!m_pEntry) return DIZ_INSUFFICIENT_MEMORY;
  m_pEntry->m_Properties.SetProperty("Name", "EDS", kStandard);
  if (!m_pEntry->Initialize()) return 46;

  // The pipeline stays without elements here; StartPage has the swath-setup object fill it when
  // the first page begins.
  m_pPipeline = new (std::nothrow) ZYTA::EPipeline();
  if (!m_pPipeline) return DIZ_INSUFFICIENT_MEMORY;
  m_pPipeline->SetFramework(m_pFramework);
  return CreatePSS();
}

uint32_t HostPrintEngine::CreatePSS() {
  if (m_pPSS) return DIZ_SUCCESS;
  void* object = m_pFramework->CreateObject("PSS");
  if (!object) return DIZ_INSUFFICIENT_MEMORY;
  // CreateObject returns a void pointer, so no type check is possible here as it is with the
  // dynamic_casts elsewhere. Whatever provides "PSS" has to return the address as a PSSBase
  // pointer.
  m_pPSS = static_cast<PSSBase*>(object);
  // The printer and job records are members of the engine and outlive this object, which
  // ReleaseDocument deletes, so the pointers given here do not dangle.
  m_pPSS->SetPrinter(&m_Printer);
  m_pPSS->SetPrintJob(&m_PrintJob);
  m_pPSS->SetFramework(m_pFramework);
  m_pPSS->SetPluginPaths(m_achHpepPath, m_achHpehPath, m_achHpecPath);
  m_pPSS->Initialize();
  // The answer about the configuration file becomes the result of CreateAll as well, so a file
  // that is refused makes StartDoc fail.
  return m_pPSS->SetConfigFile(m_achConfigFile);
}

// Runs three checks in sequence, each only if the one before succeeded, so the caller gets the
// status of the first failure. StartPage calls it too when properties have changed.
uint32_t HostPrintEngine::ValidateProperties() {
  TraceMethod("ValidateProperties");
  TraceEntry();
  // The swath-setup object exists only inside a document.
  if (!m_pPSS) return Exit(DIZ_INVALID_STATE);
  uint32_t status = m_pPSS->MapRequestedPrintQuality();
  if (status == DIZ_SUCCESS) status = m_pPSS->VerifyPrinterSettings();
  if (status == DIZ_SUCCESS) status = m_pPSS->VerifyJobSettings();
  return Exit(status);
}

uint32_t HostPrintEngine::GetDropCounts(tagDropCounts* counts) {
  // The sink lives from StartDoc to EndDoc, so the counts have to be fetched before the document
  // is ended.
  if (!m_pSink) return DIZ_INVALID_STATE;
  if (!counts) return DIZ_FAILED;
  m_pSink->GetDropCounts(counts);
  return DIZ_SUCCESS;
}

// Opens a page; the first one of a document also builds and connects the pipeline and sends the
// waiting start-document item. DIZ_STATE_DOC_STARTED is not accepted, so after StartDoc the state
// must first become DIZ_STATE_PROPERTIES_CHANGED, for which Context() lends out a pointer to it.
uint32_t HostPrintEngine::StartPage() {
  TraceMethod("StartPage");
  TraceEntry();
  if (m_b4State != DIZ_STATE_PAGE_ENDED && m_b4State != DIZ_STATE_PROPERTIES_CHANGED) return Exit(DIZ_INVALID_STATE);
  uint32_t status;
  // A page that follows another without any property change has nothing new to validate and skips
  // this.
  if (m_b4State == DIZ_STATE_PROPERTIES_CHANGED) {
    status = ValidateProperties();
    if (status != DIZ_SUCCESS) return Exit(status);
  }
  if (m_fFirstPage) {
    m_pFramework->m_Properties.SetProperty("ColorTableFilename", m_achColorDataFile, kStandard);
    m_pFramework->m_Properties.SetProperty("CoCoDataFilename", m_achCoCoDataFile, kStandard);
#ifdef CVN_MONOLITHIC
    m_pFramework->m_Properties.SetProperty("DocumentName", m_achDocumentName, kStandard);
#endif
    // A pipeline left over from a failed first page is never built twice.
    if (m_pPipeline->GetElementCount() != 0) {
      // Allocated before the old pipeline is touched, so running out of memory leaves everything
      // as it was.
      ZYTA::EPipeline* fresh = new (std::nothrow) ZYTA::EPipeline();
      if (!fresh) return Exit(DIZ_INSUFFICIENT_MEMORY);
      fresh->SetFramework(m_pFramework);
      // The entry element outlives the old pipeline, so its pad must let go of the sink pad that
      // is about to be deleted.
      if (m_pEntry->GetSourcePad(0)) m_pEntry->GetSourcePad(0)->SetPeer(nullptr);
      // Must come before the delete: the hand-offs may still be working for elements of the old
      // pipeline, and the pads they are hooked to belong to those elements.
      RemoveHandOffs();
      delete m_pPipeline;
      m_pPipeline = fresh;
      m_fPipelineConnected = 0;
    }
    if (!m_pPSS->GetPipeline(m_achPipeFile, m_pPipeline)) return Exit(DIZ_FAILED);
    // Needs the finished chain, because the hand-offs are put between elements that are already
    // connected. It also has to precede the first push.
    InstallHandOffs();
    // Must be set before SendStartDoc, because Push drops the item and still reports success while
    // this is 0.
    m_fPipelineConnected = 1;
    // Items run from the entry element through the pipeline to the sink; these two lines join the
    // ends that GetPipeline does not know about.
    if (ZYTA::SOURCEPAD* out = m_pPipeline->GetSourcePad(0)) out->SetPeer(m_pSink->GetSinkPad(0));
    if (ZYTA::SOURCEPAD* entryOut = m_pEntry->GetSourcePad(0)) entryOut->SetPeer(m_pPipeline->GetSinkPad(0));
    // Push sends items to the owner of this pad.
    m_pEntryPad = m_pEntry->GetSinkPad(0);
    status = SendStartDoc();
    if (status != DIZ_SUCCESS) return Exit(status);
    // Cleared only after the start-document item went through, so a failure further up makes the
    // next StartPage build the pipeline again.
    m_fFirstPage = 0;
  }
  status = AllocateRasters();
  if (status != DIZ_SUCCESS) return Exit(status);
  status = SendStartPage();
  if (status != DIZ_SUCCESS) {
    // The state has not moved yet, so after this the page can be started again from the beginning.
    ReleasePage();
    return Exit(status);
  }
  m_b4State = DIZ_STATE_PAGE_STARTED;
  return Exit(DIZ_SUCCESS);
}

// Sets up the single raster item and the one-line buffer that SendBand reuses for every line of
// the page. What a former page left is released first.
uint32_t HostPrintEngine::AllocateRasters() {
  ReleasePage();
  const uint32_t format = m_PrintJob.m_eDIZRasterFormat;
  // Widened to 64 bits so that the products below cannot wrap.
  const uint64_t w = m_Printer.m_Media.m_b4PrintableWidth;
  if (format == RF_NOT_SET || format >= RF_ENDOF) return DIZ_INVALID_RASTER_FORMAT;
  if (w > kMaxPrintableWidth) return DIZ_INVALID_PRINTABLE_WIDTH;
  const char* itemName;
  uint64_t bytes;
  // The comparisons rely on the order of the format values: RGB up to RF_RGBCONTONE_GRAY, then
  // CMYK contone, then binary. For a width of 2400 the buffer gets 7200 bytes for RGBRGB or
  // BGRBGR, 2400 for gray and 9600 for the other RGB and the CMYK contone formats.
  if (format <= RF_RGBCONTONE_GRAY) {
    itemName = "QRGBContoneRaster";
    bytes = (format <= RF_RGBCONTONE_BGRBGR) ? 3 * w : (format == RF_RGBCONTONE_GRAY ? w : 4 * w);
  } else if (format <= RF_CMYKCONTONE_CMYKCMYKCMYK) {
    itemName = "QCMYKContoneRaster";
    bytes = 4 * w;
  } else {
    itemName = "QCMYKBinaryRaster";
    // The extra byte makes up for the division rounding down: 4 planes of 2401 pixels are 9604
    // bits, which gives 1200 + 1 = 1201 bytes.
    bytes = BinaryPlanes(format) * w / 8 + 1;
  }
  m_pRaster = dynamic_cast<QRaster*>(m_pFramework->CreateQObject(itemName));
  if (!m_pRaster) return DIZ_INSUFFICIENT_MEMORY;
  m_pbRasterBuffer = new (std::nothrow) unsigned char[bytes];
  if (!m_pbRasterBuffer) {
    // Deletes the raster item just created, so a page never has an item without a buffer.
    ReleasePage();
    return DIZ_INSUFFICIENT_MEMORY;
  }
  m_b4RasterBufferSize = static_cast<uint32_t>(bytes);
  return DIZ_SUCCESS;
}

// A doubled letter in a format name counts as one plane, so RF_CMYKBINARY_CCMMYYcmK gives 6.
// Formats that are not listed get 8, the largest figure here. AllocateRasters and
// RasterBytesNeeded both use this count, which keeps the buffer size and the check in SendBand in
// step.
uint32_t HostPrintEngine::BinaryPlanes(uint32_t format) {
  switch (format) {
    case RF_CMYKBINARY_K: return 1;
    case RF_CMYKBINARY_CMY:
    case RF_CMYKBINARY_CCMMYY: return 3;
    case RF_CMYKBINARY_CMYK:
    case RF_CMYKBINARY_CCMMYYK: return 4;
    case RF_CMYKBINARY_CMYcmK:
    case RF_CMYKBINARY_CcMmYy:
    case RF_CMYKBINARY_CCccMMmmYYyy:
    case RF_CMYKBINARY_CCMMYYcmK: return 6;
    case RF_CMYKBINARY_CcMmYyK:
    case RF_CMYKBINARY_CCccMMmmYYyyK: return 7;
    default: return 8;
  }
}

// Gives the least number of bytes that hold the pixels of one line. The 3-byte and 1-byte formats
// are picked out first, so the third test is left with 4-byte formats only. Binary lines round up:
// 7 planes of 100 pixels are 700 bits, and (700 + 7) / 8 = 88 bytes.
uint64_t HostPrintEngine::RasterBytesNeeded(uint32_t format, uint64_t pixels) {
  if (format == RF_RGBCONTONE_RGBRGB || format == RF_RGBCONTONE_BGRBGR) return 3 * pixels;
  if (format == RF_RGBCONTONE_GRAY) return pixels;
  if (format <= RF_CMYKCONTONE_CMYKCMYKCMYK) return 4 * pixels;
  return (BinaryPlanes(format) * pixels + 7) / 8;
}

void HostPrintEngine::ReleasePage() {
  delete m_pRaster;
  m_pRaster = nullptr;
  delete[] m_pbRasterBuffer;
  m_pbRasterBuffer = nullptr;
  // With a size of 0, SendBand refuses any line that has bytes until the next AllocateRasters.
  // Calling this without an open page does no harm, since deleting null has no effect.
  m_b4RasterBufferSize = 0;
}

// Cuts the chain by placing an EStageHandOff between a listed element and the pad that feeds it. A
// place that cannot be cut is skipped with its slot left null, so the chain then runs on fewer
// threads and the page does not fail.
void HostPrintEngine::InstallHandOffs() {
  RemoveHandOffs();
  const unsigned cap = cvn::ThreadCap(ConfigU16("Threads", 0));
  // The caller's own thread is the first one counted, so a cap of 1 leaves the chain uncut.
  unsigned threads = 1;
  for (unsigned i = 0; i < kHandOffs && threads < cap; ++i) {
    const HandOffPlace& place = kHandOffPlaces[i];
    unsigned short index = 0;
    if (!m_pPipeline->FindElement(place.element, &index)) continue;
    ZYTA::SINKPAD* in = m_pPipeline->GetElement(index)->GetSinkPad(0);
    ZYTA::SOURCEPAD* feeding = in ? FeedingPad(m_pPipeline, in) : nullptr;
    if (!feeding) continue;
    EStageHandOff* handOff = new (std::nothrow) EStageHandOff(place.ahead);
    if (!handOff) continue;
    handOff->SetFramework(m_pFramework);
    if (!handOff->Initialize()) {
      delete handOff;
      continue;
    }
    handOff->GetSourcePad(0)->SetPeer(in);
    // The feeding pad is switched over last, when the hand-off already leads on to the element.
    // The pad is remembered below because RemoveHandOffs has to join it to that element again.
    feeding->SetPeer(handOff->GetSinkPad(0));
    m_apHandOffs[i] = handOff;
    m_apFedByHandOff[i] = feeding;
    ++threads;
  }
  // With stages on other threads, output may reach the sink away from the caller's thread. The
  // sink then holds it back until Push calls DeliverPending.
  if (threads > 1) m_pSink->DeferDelivery(true);
  // What the cap leaves goes to the halftoning, which may decide lines or
  // planes that share no error side by side: "Threads" counts the thread
  // the element already runs on.
  unsigned short halftone = 0;
  // With a cap of 4 and both hand-offs in place threads is 3, so the element gets 4 - 3 + 1 = 2;
  // without any hand-off it gets the full 4.
  if (m_pPipeline->FindElement(kHandOffPlaces[0].element, &halftone))
    m_pPipeline->GetElement(halftone)->GetProperties()->SetProperty("Threads", cap - threads + 1, kStandard);
}

void HostPrintEngine::RemoveHandOffs() {
  // Front stage first: a stage behind may still be needed to drain what the
  // one in front is pushing when it is told to stop.
  for (EStageHandOff* handOff : m_apHandOffs)
    if (handOff) handOff->Stop();
  // Starts only after the loop above has stopped all stages, so no pad is changed while items are
  // still passing through it.
  for (unsigned i = 0; i < kHandOffs; ++i) {
    if (!m_apHandOffs[i]) continue;
    // Joins the feeding pad directly to the element the hand-off was feeding, so the chain is
    // whole again. The peer is read from the hand-off, hence before the delete, and the pad
    // belongs to a pipeline element, hence before the pipeline goes.
    m_apFedByHandOff[i]->SetPeer(m_apHandOffs[i]->GetSourcePad(0)->GetPeer());
    delete m_apHandOffs[i];
    m_apHandOffs[i] = nullptr;
    m_apFedByHandOff[i] = nullptr;
  }
  // The sink may be missing when CreateAll failed early and Fail is clearing up.
  if (m_pSink) m_pSink->DeferDelivery(false);
}

// Hands one item to the entry element and turns its answer into a status. The item stays the
// property of the caller, which deletes it or, like SendBand, uses it again after the call.
uint32_t HostPrintEngine::Push(ZYTA::QObject* item) {
  // Without a connected pipeline the item counts as sent. This lets EndDoc finish normally for a
  // document that never had a page.
  if (!m_fPipelineConnected) return DIZ_SUCCESS;
  ZYTA::EObject* owner = m_pEntryPad ? m_pEntryPad->GetOwner() : nullptr;
  // A missing entry pad or owner counts as a refusal.
  const int taken = owner && owner->DataArrived(item, m_pEntryPad->GetIndex()) != 0;
  // What the stages behind made meanwhile reaches the caller now, on its
  // own thread.
  if (m_apHandOffs[0] || m_apHandOffs[1]) m_pSink->DeliverPending();
  if (taken) return DIZ_SUCCESS;
  // Refused: report the last error item that reached the sink. A refusal
  // without one (or with error number 0) is still a failure.
  int32_t status = 0;
  char name[kPathSize];
  char text[kPathSize];
  if (m_pSink) m_pSink->GetErrorDetails(&status, name, sizeof name, text, sizeof text);
  return status != 0 ? static_cast<uint32_t>(status) : static_cast<uint32_t>(DIZ_FAILED);
}

uint32_t HostPrintEngine::SendStartDoc() {
  if (!m_pStartDoc) return DIZ_FAILED;
  ZYTA::PROPERTIES& p = m_pStartDoc->m_Properties;
  // The class names the elements create their helpers by, in key order.
  for (const auto& entry : PSSBase::kClassNameGetters) {
    // Cleared for each entry, so a getter that writes nothing leaves an empty name and not the one
    // from the round before.
    char name[kPathSize] = {0};
    (m_pPSS->*entry.get)(name, kPathSize);
    p.SetProperty(entry.key, name, kStandard);
  }
  p.SetProperty("CommonFileName", m_achHpecPath, kStandard);
  const uint32_t status = Push(m_pStartDoc);
  // On failure the item stays with the engine so that the next page start
  // can send it again; clean-up frees it in any case.
  if (status == DIZ_SUCCESS) {
    delete m_pStartDoc;
    m_pStartDoc = nullptr;
  }
  return status;
}

// Cuts a band into lines, copies each into the page buffer and pushes the same raster item again
// and again with a new Y position. A failed push ends the call: lines already pushed stay pushed,
// the rest of the band is dropped, and the state does not move.
uint32_t HostPrintEngine::SendBand(uint32_t b4Xstart, uint32_t b4Ystart, uint32_t b4NumRasters,
                                   uint32_t b4PixelsPerRaster, uint32_t b4BytesPerRaster,
                                   const unsigned char* pbRasterData) {
  TraceMethod("SendBand");
  if (m_KeyLog.IsInitialized()) {
    m_KeyLog.LogKeyValue("b4Xstart", b4Xstart);
    m_KeyLog.LogKeyValue("b4Ystart", b4Ystart);
    m_KeyLog.LogKeyValue("b4NumRasters", b4NumRasters);
    m_KeyLog.LogKeyValue("b4PixelsPerRaster", b4PixelsPerRaster);
    m_KeyLog.LogKeyValue("b4BytesPerRaster", b4BytesPerRaster);
    // Only a band that holds a raster the page can take has bytes to show;
    // anything else is refused below without reading the band.
    if (b4NumRasters != 0 && pbRasterData && b4BytesPerRaster <= m_b4RasterBufferSize &&
        (m_b4State == DIZ_STATE_PAGE_STARTED || m_b4State == DIZ_STATE_BANDS_SENT))
      m_KeyLog.LogKeyValueByteBuffer("pbRasterData", pbRasterData, b4BytesPerRaster);
  }
  TraceEntry();
  // Tested ahead of the state: outside a page the buffer size is 0, so a call with a non-zero
  // b4BytesPerRaster gets DIZ_INVALID_VALUE and not DIZ_INVALID_STATE.
  if (b4BytesPerRaster > m_b4RasterBufferSize) return Exit(DIZ_INVALID_VALUE);
  if (m_b4State != DIZ_STATE_PAGE_STARTED && m_b4State != DIZ_STATE_BANDS_SENT) return Exit(DIZ_INVALID_STATE);
  // A band without lines is accepted even with a null pointer; it sends nothing but still moves
  // the state to DIZ_STATE_BANDS_SENT.
  if (b4NumRasters != 0) {
    if (!pbRasterData) return Exit(DIZ_FAILED);
    // The elements read pixels-per-raster pixels from the page buffer.
    const uint64_t needed = RasterBytesNeeded(m_PrintJob.m_eDIZRasterFormat, b4PixelsPerRaster);
    // The line must hold its pixels both in the caller's data and in the page buffer: 1000 pixels
    // in a 4-byte format need 4000 bytes, so 3999 bytes per raster are refused.
    if (needed > b4BytesPerRaster || needed > m_b4RasterBufferSize) return Exit(DIZ_INVALID_VALUE);
  }
  m_pRaster->m_b4PixelsPerRaster = b4PixelsPerRaster;
  m_pRaster->m_b4BytesPerRaster = b4BytesPerRaster;
  m_pRaster->m_eDIZRasterFormatType = m_PrintJob.m_eDIZRasterFormat;
  m_pRaster->m_b4XStart = b4Xstart;
  for (uint32_t i = 0; i < b4NumRasters; ++i) {
    // b4BytesPerRaster is also the distance between lines, so bands are packed without gaps. The
    // index is widened before the multiplication, which keeps large bands from wrapping at 32 bits
    // on a 64-bit build.
    const size_t offset = static_cast<size_t>(i) * b4BytesPerRaster;
    std::memcpy(m_pbRasterBuffer, pbRasterData + offset, b4BytesPerRaster);
    // Set afresh for each line, so a change an element made to the pointer in the shared item does
    // not carry over.
    m_pRaster->m_pbRasterData = m_pbRasterBuffer;
    m_pRaster->m_b4YStart = b4Ystart + i;
    m_pRaster->CalculateRasterOffsets();
    // A line whose start offset lies at or beyond its own width is skipped without being treated
    // as an error.
    if (m_pRaster->m_b4XStartOffsetPixel < b4PixelsPerRaster) {
      const uint32_t status = Push(m_pRaster);
      if (status != DIZ_SUCCESS) return Exit(status);
    }
  }
  m_b4State = DIZ_STATE_BANDS_SENT;
  return Exit(DIZ_SUCCESS);
}

// The abort flag is only passed along as a property of the item; the engine itself takes the same
// steps with or without it.
uint32_t HostPrintEngine::EndPage(uint32_t fAbortFlag) {
  TraceMethod("EndPage");
  if (m_KeyLog.IsInitialized()) m_KeyLog.LogKeyValueBoolType("fAbortFlag", fAbortFlag);
  TraceEntry();
  if (m_b4State != DIZ_STATE_PAGE_STARTED && m_b4State != DIZ_STATE_BANDS_SENT) return Exit(DIZ_INVALID_STATE);
  // This is the answer if the QEndPage item cannot be created; the page is closed in that case
  // too.
  uint32_t status = DIZ_INSUFFICIENT_MEMORY;
  if (ZYTA::QObject* item = m_pFramework->CreateQObject("QEndPage")) {
    item->m_Properties.SetProperty("AbortFlag", fAbortFlag, kStandard);
    status = Push(item);
    delete item;
  }
  ReleasePage();
  // The page is over whatever the pipeline answered.
  m_b4State = DIZ_STATE_PAGE_ENDED;
  return Exit(status);
}

uint32_t HostPrintEngine::EndDoc(uint32_t fAbortFlag) {
  TraceMethod("EndDoc");
  if (m_KeyLog.IsInitialized()) m_KeyLog.LogKeyValueBoolType("fAbortFlag", fAbortFlag);
  TraceEntry();
  const uint32_t state = m_b4State;
  // An open page has to be closed with EndPage first, since the two states inside a page are
  // refused here.
  if (state != DIZ_STATE_DOC_STARTED && state != DIZ_STATE_PAGE_ENDED && state != DIZ_STATE_PROPERTIES_CHANGED)
    return Exit(DIZ_INVALID_STATE);
  // If no StartPage has completed the first-page set-up, an aborted document is simply released,
  // without sending a QEndDoc item.
  if (state != DIZ_STATE_PAGE_ENDED && m_fFirstPage && fAbortFlag) {
    CleanUp();
    m_b4State = DIZ_STATE_INITIALIZED;
    return DIZ_SUCCESS;
  }
  uint32_t status = DIZ_INSUFFICIENT_MEMORY;
  if (ZYTA::QObject* item = m_pFramework->CreateQObject("QEndDoc")) {
    item->m_Properties.SetProperty("AbortFlag", fAbortFlag, kStandard);
    status = Push(item);
    delete item;
  }
  m_fFirstPage = 1;
  m_fPipelineConnected = 0;
  CleanUp();
  // The document objects are gone whatever the pipeline answered.
  m_b4State = DIZ_STATE_INITIALIZED;
  // A plain return, because CleanUp has closed the log and an exit time could no longer be
  // written.
  return status;
}

// Also copes with a document that was only partly built, since members not yet created are null.
// It leaves the state and the log alone; the callers see to those.
void HostPrintEngine::ReleaseDocument() {
  delete m_pStartDoc;
  m_pStartDoc = nullptr;
  ReleasePage();
  // Nothing may run in the elements while they are deleted.
  RemoveHandOffs();
  delete m_pPipeline;
  m_pPipeline = nullptr;
  m_fPipelineConnected = 0;
  delete m_pSink;
  m_pSink = nullptr;
  delete m_pEntry;
  m_pEntry = nullptr;
  delete m_pPSS;
  m_pPSS = nullptr;
  // Goes last, because the objects deleted above were created through it or were given a pointer
  // to it.
  delete m_pFramework;
  m_pFramework = nullptr;
  // This pad belonged to the entry element deleted above, so the pointer would dangle.
  m_pEntryPad = nullptr;
}

// Closes the log in addition to releasing the document, so tracing stays silent until
// InitializeDIZ opens it again.
void HostPrintEngine::CleanUp() {
  ReleaseDocument();
  m_KeyLog.ExitInstance();
}

// Lends out pointers to the engine's own members, so the result must not outlive the engine, and
// writing through pState moves the engine's state. b4LogTimeStamp is a copy: a context taken
// before another InitializeDIZ keeps the old setting.
AttributeContext HostPrintEngine::Context() {
  AttributeContext ctx;
  ctx.pKeyLog = &m_KeyLog;
  ctx.pState = &m_b4State;
  ctx.b4LogTimeStamp = m_b2LogTimeStamp;
  ctx.pConfiguration = &m_Config;
  ctx.pchConfigFile = m_achConfigFile;
  ctx.pchEngineCocoBinPath = m_achCoCoDataFile;
  return ctx;
}

namespace {

struct ConfigKey {
  const char* key;
  // Narrowed to 16 bits where it is used, so it has to stay within 65535.
  uint32_t def;
};

// Configuration values copied into every start-page item, by width.
const ConfigKey kConfigU16[] = {
    {"UseAlternateModes", 0}, {"E2EStartPosOffsetAdjust", 0}, {"FrontDistAfterInd", 0}, {"FrontDistRev", 0},
    {"RearDistAfterInd", 0},  {"RearDistRev", 0},             {"TopForm", 0},           {"Points", 0},
    {"CoCoTest", 0},          {"DotCounts", 0},               {"DiluteTest", 0},        {"SaveRgb", 0},
    {"CoCoOnOff", 1},
#ifdef CVN_MONOLITHIC
    {"LogColor", 0},
#endif
};
// Read as signed values, so an adjustment may be negative. These keys and those in the next list
// default to 0.
const char* const kConfigS32[] = {"LeftMarginAdjust", "TopMarginAdjust", "TopFormAdjust"};
const char* const kConfigU32[] = {"PrintHeadSet", "KillPlanes", "KillC", "Killc", "KillM", "Killm",
                                  "KillY",        "Killy",      "Killdc", "Killdm", "KillK"};

// Ties a property of the start-page item to its place in the cartridge's m_ab4AlignmentValues.
struct AlignmentKey {
  const char* key;
  int index;             // -1: chosen by the slot-2 rule
  const char* override;  // key of section "Alignment" in debug mode, or null
};

// The indexes run up to 36, so m_ab4AlignmentValues needs at least 37 entries. Index 7 has no row
// of its own and is reached only through the -1 row; index 12 has its own key and may be sent a
// second time through that row.
const AlignmentKey kAlignmentKeys[] = {
    {"DraftHorizontalAlignment", 0, nullptr},
    {"NonDraftHorizontalAlignment", 1, "HorizontalAlignmentValue"},
    {"DraftVerticalAlignment", 2, nullptr},
    {"NonDraftVerticalAlignment", 3, "VerticalAlignmentValue"},
    {"Slot1DraftBidiAlignment", 4, nullptr},
    {"Slot2DraftBidiAlignment", 5, nullptr},
    {"Slot1NonDraftBidiAlignment", 6, "Slot1_Cyan_NonDraft_Bidi"},
    {"Slot2NonDraftBidiAlignment", -1, "Slot2_Cyan_NonDraft_Bidi"},
    {"Slot1SkewValue", 8, nullptr},
    {"Slot2SkewValue", 9, nullptr},
    {"Slot1SkewPattern", 10, nullptr},
    {"Slot2SkewPattern", 11, nullptr},
    {"Slot2_NonDraft_Bidi_Near", 12, nullptr},
    {"Slot1_Vertical_Bidi", 13, nullptr},
    {"Slot1_NonDraft_Bidi_Far", 14, nullptr},
    {"Slot2_NonDraft_Bidi_Far", 15, nullptr},
    {"Slot2_Vertical_Bidi", 16, nullptr},
    {"Slot1_Cyan_Skew", 17, "Slot1_Cyan_Skew"},
    {"Slot2_Cyan_Skew", 18, "Slot2_Cyan_Skew"},
    {"Slot1_Magenta_NonDraft_Bidi", 19, "Slot1_Magenta_NonDraft_Bidi"},
    {"Slot2_Magenta_NonDraft_Bidi", 20, "Slot2_Magenta_NonDraft_Bidi"},
    {"Slot1_Yellow_NonDraft_Bidi", 21, "Slot1_Yellow_NonDraft_Bidi"},
    {"Slot2_Yellow_NonDraft_Bidi", 22, "Slot2_Yellow_NonDraft_Bidi"},
    {"Slot1_Color_Printhead_Height", 23, "Slot1_Color_Printhead_Height"},
    {"Slot2_Color_Printhead_Height", 24, "Slot2_Color_Printhead_Height"},
    {"Slot1_PhotoK_Skew", 25, "Slot1_PhotoK_Skew"},
    {"Slot2_PhotoK_Skew", 26, "Slot2_PhotoK_Skew"},
    {"Slot1_Cyan_Best_Bidi", 27, "Slot1_Cyan_Best_Bidi"},
    {"Slot2_Cyan_Best_Bidi", 28, "Slot2_Cyan_Best_Bidi"},
    {"Slot1_Magenta_Best_Bidi", 29, "Slot1_Magenta_Best_Bidi"},
    {"Slot2_Magenta_Best_Bidi", 30, "Slot2_Magenta_Best_Bidi"},
    {"Slot1_Yellow_Best_Bidi", 31, "Slot1_Yellow_Best_Bidi"},
    {"Slot2_Yellow_Best_Bidi", 32, "Slot2_Yellow_Best_Bidi"},
    {"Slot1_PhotoK_Best_Bidi", 33, "Slot1_PhotoK_Best_Bidi"},
    {"Slot2_PhotoK_Best_Bidi", 34, "Slot2_PhotoK_Best_Bidi"},
    {"Slot1_Photo_Cyan_Best_Bidi", 35, "Slot1_Photo_Cyan_Best_Bidi"},
    {"Slot2_Photo_Cyan_Best_Bidi", 36, "Slot2_Photo_Cyan_Best_Bidi"},
};

}  // namespace

// Gathers what the elements are told about a page into one QStartPage item, drawing on the
// swath-setup object, the configuration file, the job and the printer, and pushes it. StartPage
// calls it after AllocateRasters and releases the raster again if it fails.
uint32_t HostPrintEngine::SendStartPage() {
  QStartPage* page = dynamic_cast<QStartPage*>(m_pFramework->CreateQObject("QStartPage"));
  ZYTA::PROPERTIES* descriptor = new (std::nothrow) ZYTA::PROPERTIES();
  // Both objects are requested before the test; deleting null has no effect, so one branch serves
  // whichever is missing.
  if (!page || !descriptor) {
    delete page;
    delete descriptor;
    return DIZ_INSUFFICIENT_MEMORY;
  }
  ZYTA::PROPERTIES& p = page->m_Properties;
  Media& media = m_Printer.m_Media;
  Cartridge& cart = m_Printer.m_Cartridge;

  // 1. Binary descriptor of the print mode.
  m_pPSS->GetBinaryCMYKDescriptor(descriptor);
  // The list is not read again after this copy, but it stays allocated until the item has been
  // pushed.
  page->m_BinaryDescriptorProperties.Copy(descriptor);

  // 2. Answers of the swath-setup object; their statuses are not examined.
  tagPrinterFamily family = PF_NOT_SET;
  // The starting values matter: as the statuses go unexamined, they are what the item carries when
  // a getter writes nothing.
  tagPrinterSubFamily subFamily = PSF_NOT_SET;
  tagDIZCompressionType compression = 0;
  tagPrintDirection direction1 = PD_DEFAULT, direction2 = PD_DEFAULT;
  tagCartridgeFamily cartFamily1 = CF_NOT_SET, cartFamily2 = CF_NOT_SET;
  unsigned int dual = 0, fadeK = 0, buildSwaths = 0, sendRGB = 0, azurline = 0;
  m_pPSS->GetPrinterFamily(&family);
  m_pPSS->GetPrinterSubFamily(&subFamily);
  m_pPSS->GetCompressionType(&compression);
  m_pPSS->GetPrintDirection(CL_SLOT1, &direction1);
  m_pPSS->GetPrintDirection(CL_SLOT2, &direction2);
  m_pPSS->GetCartridgeFamily(CL_SLOT1, &cartFamily1);
  m_pPSS->GetCartridgeFamily(CL_SLOT2, &cartFamily2);
  m_pPSS->GetDualPrintingOption(&dual);
  m_pPSS->GetFadeKEdgeToEdgeOption(&fadeK);
  m_pPSS->GetBuildSwaths(&buildSwaths);
  m_pPSS->GetSendRGB(&sendRGB);
  p.SetProperty("PrinterFamily", static_cast<uint32_t>(family), kStandard);
  p.SetProperty("PrinterSubFamily", static_cast<uint32_t>(subFamily), kStandard);
  p.SetProperty("Compression", static_cast<uint32_t>(compression), kStandard);
  p.SetProperty("Slot1PrintDirection", static_cast<uint32_t>(direction1), kStandard);
  p.SetProperty("Slot2PrintDirection", static_cast<uint32_t>(direction2), kStandard);
  p.SetProperty("Slot1CartridgeFamily", static_cast<uint32_t>(cartFamily1), kStandard);
  p.SetProperty("Slot2CartridgeFamily", static_cast<uint32_t>(cartFamily2), kStandard);
  p.SetProperty("DualHeadPrinting", static_cast<uint32_t>(dual), kStandard);
  p.SetProperty("PrintMaximumResolution", m_PrintJob.m_fPrintMaximumResolution, kStandard);
  p.SetProperty("FadeKEdgeToEdge", static_cast<uint32_t>(fadeK), kStandard);
  p.SetProperty("BuildSwaths", static_cast<uint32_t>(buildSwaths), kStandard);
  p.SetProperty("SendRGB", static_cast<uint32_t>(sendRGB), kStandard);

  // 3. Configuration switches, with their defaults when absent.
  // The Azurline level is asked for right after "Points", so it sits there
  // in the page's list (and in recordings of it).
  for (const ConfigKey& k : kConfigU16) {
    p.SetProperty(k.key, ConfigU16(k.key, static_cast<uint16_t>(k.def)), kStandard);
    if (std::strcmp(k.key, "Points") == 0) {
      m_pPSS->GetAzurline(&azurline);
      p.SetProperty("Azurline", static_cast<uint32_t>(azurline), kStandard);
    }
  }
#ifdef CVN_MONOLITHIC
  {
    // Passed on as a debugging key; the colour log never takes its directory
    // from it (debug files go to the debug directory).
    char path[kPathSize] = {};
    m_Config.GetProperty("LogColorPath", path, sizeof path, "c:\\", kConfiguration);
    p.SetProperty("LogColorPath", path, kStandard);
  }
#endif
  for (const char* key : kConfigS32) {
    int32_t value = 0;
    m_Config.GetProperty(key, &value, 0, kConfiguration);
    p.SetProperty(key, value, kStandard);
  }
  for (const char* key : kConfigU32) {
    uint32_t value = 0;
    m_Config.GetProperty(key, &value, 0u, kConfiguration);
    p.SetProperty(key, value, kStandard);
  }

  // 4. Job values.
  p.SetProperty("PaperCharacteristics", static_cast<uint32_t>(media.m_ePaperCharacteristics), kStandard);
  p.SetProperty("HorizontalInputResolution", m_PrintJob.m_b4HorizontalInputResolution, kStandard);
  p.SetProperty("VerticalInputResolution", m_PrintJob.m_b4VerticalInputResolution, kStandard);
  p.SetProperty("PrintQuality", static_cast<uint32_t>(m_PrintJob.m_ePrintQuality), kStandard);
  p.SetProperty("ColorPreference", static_cast<uint32_t>(m_PrintJob.m_eColorPreference), kStandard);
  p.SetProperty("DIZRasterFormat", static_cast<uint32_t>(m_PrintJob.m_eDIZRasterFormat), kStandard);
  p.SetProperty("HalftoneAlgorithm", static_cast<uint32_t>(m_PrintJob.m_eHalftoneAlgorithm), kStandard);
  p.SetProperty("PageIntent", static_cast<uint32_t>(m_PrintJob.m_ePageIntent), kStandard);
  p.SetProperty("ImageSharpeningLevel", static_cast<uint32_t>(m_PrintJob.m_eImageSharpeningLevel), kStandard);
  p.SetProperty("DuplexType", static_cast<uint32_t>(m_PrintJob.m_eDuplexType), kStandard);
  p.SetProperty("DuplexDryTimeDelay", static_cast<uint32_t>(m_PrintJob.m_eDuplexDryTimeDelay), kStandard);

  // 5. Edge-to-edge expansion; the over-spray query may zero the margins.
  unsigned int expand = 0, top = 0, left = 0, bottom = 0, right = 0;
  // The swath-setup object is asked only for an edge-to-edge job, and for the over-spray only if
  // it wants the rasters expanded. In all other cases zeros are sent, so the five properties are
  // present on every page.
  if (m_PrintJob.m_fEdgeToEdge != 0) {
    m_pPSS->GetExpandEdgeToEdgeRasters(&expand);
    if (expand == 1) m_pPSS->GetOverSprays(&top, &left, &bottom, &right);
  }
  p.SetProperty("ExpandRasters", static_cast<uint32_t>(expand), kStandard);
  p.SetProperty("TopOverSprayPixels", static_cast<uint32_t>(top), kStandard);
  p.SetProperty("LeftOverSprayPixels", static_cast<uint32_t>(left), kStandard);
  p.SetProperty("BottomOverSprayPixels", static_cast<uint32_t>(bottom), kStandard);
  p.SetProperty("RightOverSprayPixels", static_cast<uint32_t>(right), kStandard);

  // 6. Media values.
  page->m_sb4LeftMargin = media.m_sb4LeftMargin;
  // The margins must not be read before step 5, or the item would carry the values from before the
  // over-spray query.
  page->m_sb4TopMargin = media.m_sb4TopMargin;
  p.SetProperty("PrintableWidth", media.m_b4PrintableWidth, kStandard);
  p.SetProperty("PrintableHeight", media.m_b4PrintableHeight, kStandard);
  p.SetProperty("PhysicalWidth", media.m_b4PhysicalWidth, kStandard);
#ifdef CVN_MONOLITHIC
  p.SetProperty("PhysicalHeight", media.m_b4PhysicalHeight, kStandard);
#endif
  p.SetProperty("MediaType", static_cast<uint32_t>(media.m_eMediaType), kStandard);
  p.SetProperty("RawMediaType", media.m_b4RawMediaType, kStandard);
  p.SetProperty("PaperTrayLocation", static_cast<uint32_t>(media.m_ePaperTray), kStandard);
  p.SetProperty("PaperCharacteristics", static_cast<uint32_t>(media.m_ePaperCharacteristics), kStandard);

  // 7, 8. Alignment values, overridden from "cfg.ini" in debug mode.
  const bool debug = m_b2UseDebugSettings == 1;
  // Brings in the section that the overrides below and the head-to-head offsets of step 12 are
  // read from, so it has to come before both.
  if (debug) m_Config.ReadConfig(m_achConfigFile, kAlignment);
  for (const AlignmentKey& a : kAlignmentKeys) {
    int index = a.index;
    if (index < 0) {
      const bool kcm = cart.m_eSlot2CartridgeType == CT_Kcm;
      const bool draftPlain = media.m_b4RawMediaType == 1 &&
                              (m_PrintJob.m_ePrintQuality == PQ_QUICK_PRINT || m_PrintJob.m_ePrintQuality == PQ_NORMAL);
#ifdef CVN_MONO_PE
      // This build hands the near value only while slot 2 is in use.
      const bool useSlot2 = m_Printer.EffectiveUseFlag(CL_SLOT2) == 1;
#else
      const bool useSlot2 = true;
#endif
      // A CT_Kcm cartridge gets index 12, except with raw media type 1 at PQ_QUICK_PRINT or
      // PQ_NORMAL, where it gets 7. Other cartridge types get 7 in every case.
      index = (kcm && !draftPlain && useSlot2) ? 12 : 7;
    }
    uint32_t value = cart.m_ab4AlignmentValues[index];
    // The cartridge's own value is passed as the default, so a key that is absent from the file
    // changes nothing.
    if (debug && a.override) m_Config.GetProperty(a.override, &value, value, kAlignment);
    p.SetProperty(a.key, value, kStandard);
  }

  // 9. Cartridges, with the media rule applied to the use flags.
  p.SetProperty("Slot1CartridgeType", static_cast<uint32_t>(cart.m_eSlot1CartridgeType), kStandard);
  p.SetProperty("Slot2CartridgeType", static_cast<uint32_t>(cart.m_eSlot2CartridgeType), kStandard);
  p.SetProperty("Slot1UseCartridge", m_Printer.EffectiveUseFlag(CL_SLOT1), kStandard);
  p.SetProperty("Slot2UseCartridge", m_Printer.EffectiveUseFlag(CL_SLOT2), kStandard);

  // 10. Further job and media values.
  p.SetProperty("UseBothTrays", media.m_fUseBothTrays, kStandard);
  p.SetProperty("GrayscaleOutput", static_cast<uint32_t>(m_PrintJob.m_eGrayscaleOutput), kStandard);
  p.SetProperty("EdgeDetection", m_PrintJob.m_fEdgeDetection, kStandard);
  p.SetProperty("QuickPick", m_PrintJob.m_fQuickPick, kStandard);
  p.SetProperty("EdgeToEdge", m_PrintJob.m_fEdgeToEdge, kStandard);
  p.SetProperty("SmartCopy", static_cast<uint32_t>(m_PrintJob.m_eSmartCopy), kStandard);
  p.SetProperty("PrinterSerialNumber", m_Printer.m_achPrinterSerialNumber, kStandard);
  // The property is left out altogether unless a size was set, so an unset size can be told apart
  // from a size of 0.
  if (m_PrintJob.m_fPaperSizeSet) p.SetProperty("PaperSize", m_PrintJob.m_b4PaperSize, kStandard);

  // 11. The colour-correction blocks are lent, never copied.
  page->m_pbColorCoCoData = cart.m_pbColorCoCoData;
  page->m_b4ColorCoCoDataLength = cart.m_b4ColorCoCoDataLength;
  page->m_pbPhotoCoCoData = cart.m_pbPhotoCoCoData;
  page->m_b4PhotoCoCoDataLength = cart.m_b4PhotoCoCoDataLength;

  // 12. Head-to-head offsets in debug mode.
  if (debug) {
    uint32_t value = 0;
    m_Config.GetProperty("HeadToHeadOffsetK", &value, 0u, kAlignment);
    p.SetProperty("HeadToHeadOffsetK", value, kStandard);
    // Cleared again so that the offset read for K cannot end up under the Kcm key.
    value = 0;
    m_Config.GetProperty("HeadToHeadOffsetKcm", &value, 0u, kAlignment);
    p.SetProperty("HeadToHeadOffsetKcm", value, kStandard);
  }

  // 13. Push; the item and the list go whatever the outcome.
  const uint32_t status = Push(page);
  // The lent blocks are detached before the item is deleted; the cartridge record still points to
  // them for the next page.
  page->m_pbColorCoCoData = nullptr;
  page->m_pbPhotoCoCoData = nullptr;
  delete page;
  delete descriptor;
  return status;
}
