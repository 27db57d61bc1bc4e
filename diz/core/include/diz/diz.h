// The engine object behind the handle of the C interface: state machine,
// records, configuration, and from document start to document end the
// framework with its plug-ins, the processed-data sink, the entry element,
// the pipeline and the swath-setup object.
#pragma once

#include <diz/attribute.h>
#include <diz/dizenums.h>
#include <diz/keylog.h>
#include <diz/printer.h>
#include <diz/printjob.h>
#include <zyta/properties.h>

#include <cstddef>
#include <cstdint>

namespace ZYTA {
class FRAMEWORK;
class EPipeline;
class EObject;
class SINKPAD;
class SOURCEPAD;
class QObject;
}  // namespace ZYTA
class EProcessedData;
class EStageHandOff;
class PSSBase;
class QStartDoc;
class QRaster;

class DIZ_EXPORT HostPrintEngine {
 public:
  static constexpr size_t kPathSize = 550;  // 549 characters and a zero
  // Widest page raster the engine allocates, in pixels (about 54 inches at
  // 2400 dpi); keeps every buffer size computation far from wrapping.
  static constexpr uint32_t kMaxPrintableWidth = 131072;

  HostPrintEngine();
  ~HostPrintEngine();
  HostPrintEngine(const HostPrintEngine&) = delete;
  HostPrintEngine& operator=(const HostPrintEngine&) = delete;

  uint32_t InitializeDIZ(const char* pchMechanismPrefix, const char* pchPrintheadPrefix,
                         const char* pchCommonPrefix);
  uint32_t StartDoc(DIZSendCommandCallback callback, const char* pchColorDataFileName,
                    const unsigned char* pbDownloadData, uint32_t b4LengthDownloadData, uint32_t b4PrinterID,
                    void* user);
  uint32_t StartPage();
  uint32_t SendBand(uint32_t b4Xstart, uint32_t b4Ystart, uint32_t b4NumRasters, uint32_t b4PixelsPerRaster,
                    uint32_t b4BytesPerRaster, const unsigned char* pbRasterData);
  uint32_t EndPage(uint32_t fAbortFlag);
  uint32_t EndDoc(uint32_t fAbortFlag);
  uint32_t SetPipefilePath(const char* directory);
  uint32_t ValidateProperties();
  uint32_t GetDropCounts(tagDropCounts* counts);

  // The records behind the attribute functions; setters take Context(),
  // which lets them trace, check and change the engine state.
  AttributeContext Context();
  uint32_t GetState() const { return m_b4State; }
  PrintJob& Job() { return m_PrintJob; }
  Printer& PrinterRecord() { return m_Printer; }
  ZYTA::PROPERTIES& Configuration() { return m_Config; }
  const char* ConfigFilePath() const { return m_achConfigFile; }
  const char* PipeFilePath() const { return m_achPipeFile; }
  const char* CoCoDataFilePath() const { return m_achCoCoDataFile; }
#ifdef CVN_MONOLITHIC
  // The printer record keeps a name shorter than 551 characters; the engine
  // keeps every name (cut to 549) for the next first page.
  uint32_t SetDocumentName(const char* name) { return m_Printer.SetDocumentName(Context(), name, m_achDocumentName); }
  const char* PendingDocumentName() const { return m_achDocumentName; }
#endif

 private:
  uint32_t CreateAll();
  uint32_t CreatePSS();
  uint32_t AllocateRasters();
  uint32_t SendStartDoc();
  uint32_t SendStartPage();
  void CleanUp();
  // Releases the document and page objects; the trace log stays open.
  void ReleaseDocument();
  void ReleasePage();
  // Hands an item to the entry element; a refused push answers the error
  // number of the last error item that reached the sink, else 1.
  uint32_t Push(ZYTA::QObject* item);
  // Releases what a failed document start built and answers the status.
  uint32_t Fail(uint32_t status);
  void TraceMethod(const char* name);
  void TraceEntry();
  void TraceExit();
  uint32_t Exit(uint32_t status);
  uint16_t ConfigU16(const char* key, uint16_t def);
  // Cuts the chain into stages on threads of their own, as many as the
  // thread cap allows (none at 1); the sink then defers its deliveries.
  void InstallHandOffs();
  // Stops the hand-offs' threads, front stage first, and deletes them.
  void RemoveHandOffs();
  static uint32_t BinaryPlanes(uint32_t format);
  // Bytes that `pixels` pixels of a raster format occupy.
  static uint64_t RasterBytesNeeded(uint32_t format, uint64_t pixels);

  KeyLog m_KeyLog;
  ZYTA::PROPERTIES m_Config;
  PrintJob m_PrintJob;
  Printer m_Printer;
  char m_achColorDataFile[kPathSize] = {};
  char m_achCoCoDataFile[kPathSize] = {};
  char m_achPipeFile[kPathSize] = {};
  char m_achFlibPath[kPathSize] = {};
  char m_achHpepPath[kPathSize] = {};
  char m_achHpehPath[kPathSize] = {};
  char m_achHpecPath[kPathSize] = {};
  char m_achConfigFile[kPathSize] = {};
  char m_achPlatformLibrary[kPathSize] = {};
  char m_achDataRecorderLibrary[kPathSize] = {};
#ifdef CVN_MONOLITHIC
  char m_achDocumentName[kPathSize] = {};
#endif
  EProcessedData* m_pSink = nullptr;
  ZYTA::FRAMEWORK* m_pFramework = nullptr;
  PSSBase* m_pPSS = nullptr;
  ZYTA::EPipeline* m_pPipeline = nullptr;
  QStartDoc* m_pStartDoc = nullptr;
  QRaster* m_pRaster = nullptr;
  unsigned char* m_pbRasterBuffer = nullptr;
  ZYTA::EObject* m_pEntry = nullptr;
  ZYTA::SINKPAD* m_pEntryPad = nullptr;
  static constexpr unsigned kHandOffs = 2;
  EStageHandOff* m_apHandOffs[kHandOffs] = {};  // owned, in chain order; null where none stands
  ZYTA::SOURCEPAD* m_apFedByHandOff[kHandOffs] = {};  // the pad each hand-off took the place of
  uint32_t m_fFirstPage = 0;
  uint32_t m_fPipelineConnected = 0;
  uint32_t m_b4RasterBufferSize = 0;
  uint32_t m_b4State = DIZ_STATE_CREATED;
  void* m_pDataRecorderPortal = nullptr;
  void* m_pDataRecorder = nullptr;
  uint16_t m_b2UseDebugSettings = 0;
  uint16_t m_b2LogTimeStamp = 0;
};
