// The exported C interface: each function tests the handle and forwards to
// the engine object or its records.
#include <diz/diz.h>
#include <diz/hpec.h>

#include <new>

namespace {
// Gives the code the unsigned type that the exported functions return.
constexpr unsigned int kNullHandle = DIZ_INVALID_DIZ_POINTER;
}

// Returns from the function that uses it, so it fits only functions with an unsigned int result
// and must stand before the first use of h. It recognizes null alone: a handle already destroyed
// passes the test and must not be used.
#define HPE_CHECK(h) \
  if (!(h)) return kNullHandle

extern "C" {

// Gives null when there is no memory for the engine; passing that null on makes the next call
// answer kNullHandle. The caller owns the handle and ends it with DestroyHostPrintEngine.
HostPrintEngine* CreateHostPrintEngine(void) { return new (std::nothrow) HostPrintEngine(); }

// Needs no handle test, since deleting null does nothing.
void DestroyHostPrintEngine(HostPrintEngine* h) { delete h; }

// The wrapper keeps no state, so it does not check that calls come in a sensible order; the result
// of the engine is handed back unchanged, here as in the calls below.
unsigned int DIZInitialize(HostPrintEngine* h, char* pchMechanismPrefix, char* pchPrintheadPrefix,
                           char* pchCommonPrefix) {
  HPE_CHECK(h);
  return h->InitializeDIZ(pchMechanismPrefix, pchPrintheadPrefix, pchCommonPrefix);
}

// The user pointer comes last although it belongs with the callback, so the argument order matters
// when either list is changed. Neither the callback nor the download data and its length are
// tested here.
unsigned int DIZStartDoc(HostPrintEngine* h, DIZSendCommandCallback callback, char* pchColorDataFileName,
                         unsigned char* pbDownloadData, unsigned int b4LengthDownloadData, unsigned int b4PrinterID,
                         void* user) {
  HPE_CHECK(h);
  return h->StartDoc(callback, pchColorDataFileName, pbDownloadData, b4LengthDownloadData, b4PrinterID, user);
}

unsigned int DIZStartPage(HostPrintEngine* h) {
  HPE_CHECK(h);
  return h->StartPage();
}

// The raster data goes on as a bare pointer, without a copy made here, and the sizes are not
// compared with each other before the engine gets them.
unsigned int DIZSendBand(HostPrintEngine* h, unsigned int b4Xstart, unsigned int b4Ystart, unsigned int b4NumRasters,
                         unsigned int b4PixelsPerRaster, unsigned int b4BytesPerRaster, unsigned char* pbRasterData) {
  HPE_CHECK(h);
  return h->SendBand(b4Xstart, b4Ystart, b4NumRasters, b4PixelsPerRaster, b4BytesPerRaster, pbRasterData);
}

// The flag is passed on as the number given, not reduced to 0 or 1.
unsigned int DIZEndPage(HostPrintEngine* h, unsigned int fAbortFlag) {
  HPE_CHECK(h);
  return h->EndPage(fAbortFlag);
}

// Ending a document does not delete the handle here; that is left to DestroyHostPrintEngine.
unsigned int DIZEndDoc(HostPrintEngine* h, unsigned int fAbortFlag) {
  HPE_CHECK(h);
  return h->EndDoc(fAbortFlag);
}

// The call through h picks the member of the same name, so this is no recursion. The same holds
// for the other functions that share a name with a member.
unsigned int SetPipefilePath(HostPrintEngine* h, char* directory) {
  HPE_CHECK(h);
  return h->SetPipefilePath(directory);
}

unsigned int ValidateProperties(HostPrintEngine* h) {
  HPE_CHECK(h);
  return h->ValidateProperties();
}

unsigned int GetDropCounts(HostPrintEngine* h, tagDropCounts* counts) {
  HPE_CHECK(h);
  return h->GetDropCounts(counts);
}

#ifdef CVN_MONOLITHIC
// Exists only when CVN_MONOLITHIC is defined, like the three functions after it. The name comes
// back through a pointer to a pointer, so there is no buffer size to pass.
unsigned int GetDocumentName(HostPrintEngine* h, char** pchDocumentName) {
  HPE_CHECK(h);
  return h->PrinterRecord().GetDocumentName(pchDocumentName);
}

// Goes through the engine, while the getter asks the printer record directly; a change to one
// needs a look at the other.
unsigned int SetDocumentName(HostPrintEngine* h, char* pchDocumentName) {
  HPE_CHECK(h);
  return h->SetDocumentName(pchDocumentName);
}

unsigned int GetPhysicalHeight(HostPrintEngine* h, unsigned int* b4PhysicalHeight) {
  HPE_CHECK(h);
  return h->PrinterRecord().m_Media.GetPhysicalHeight(b4PhysicalHeight);
}

// Setters of the records also get the engine's context, getters do not. Only the height depends on
// the build: PhysicalWidth is generated below in every build.
unsigned int SetPhysicalHeight(HostPrintEngine* h, unsigned int b4PhysicalHeight) {
  HPE_CHECK(h);
  return h->PrinterRecord().m_Media.SetPhysicalHeight(h->Context(), b4PhysicalHeight);
}
#endif

// Setters and getters of the job record.
#define JOB_ATTRIBUTE(Name, Type)                                  \
  unsigned int Set##Name(HostPrintEngine* h, Type value) {         \
    HPE_CHECK(h);                                                  \
    return h->Job().Set##Name(h->Context(), value);                \
  }                                                                \
  unsigned int Get##Name(HostPrintEngine* h, Type* value) {        \
    HPE_CHECK(h);                                                  \
    return h->Job().Get##Name(value);                              \
  }

// Setters and getters of the media record.
#define MEDIA_ATTRIBUTE(Name, Type, GetType)                       \
  unsigned int Set##Name(HostPrintEngine* h, Type value) {         \
    HPE_CHECK(h);                                                  \
    return h->PrinterRecord().m_Media.Set##Name(h->Context(), value); \
  }                                                                \
  unsigned int Get##Name(HostPrintEngine* h, GetType* value) {     \
    HPE_CHECK(h);                                                  \
    return h->PrinterRecord().m_Media.Get##Name(value);            \
  }

// Expands to SetDuplexDryTimeDelay(h, value) and GetDuplexDryTimeDelay(h, &value), which call the
// job members of the same names, so a new entry needs both members. With C linkage the symbol does
// not carry the parameter types: after a type change, old callers still link but pass the wrong
// type.
JOB_ATTRIBUTE(DuplexDryTimeDelay, tagDIZDuplexDryTimeDelayType)
JOB_ATTRIBUTE(OutputPrintQuality, tagDIZOutputPrintQualityType)
JOB_ATTRIBUTE(ColorPreference, tagDIZColorPreferenceType)
JOB_ATTRIBUTE(HalftoneAlgorithm, tagDIZHalftoneAlgorithmType)
JOB_ATTRIBUTE(DIZRasterFormat, tagDIZRasterFormatType)
JOB_ATTRIBUTE(PageIntent, tagDIZPageIntentType)
JOB_ATTRIBUTE(ColorContent, tagHPEcolorContentType)
JOB_ATTRIBUTE(EdgeDetection, unsigned int)
JOB_ATTRIBUTE(QuickPick, unsigned int)
JOB_ATTRIBUTE(EdgeToEdge, unsigned int)
JOB_ATTRIBUTE(GrayscaleOutput, tagGrayScaleType)
JOB_ATTRIBUTE(SmartCopy, tagSmartCopyType)
JOB_ATTRIBUTE(ImageSharpeningLevel, tagDIZImageSharpeningLevel)
JOB_ATTRIBUTE(PageCharacteristics, tagPageCharacteristicsType)
JOB_ATTRIBUTE(PrintMaximumResolution, unsigned int)
JOB_ATTRIBUTE(PaperSize, unsigned int)
JOB_ATTRIBUTE(DuplexType, tagDIZDuplexType)

MEDIA_ATTRIBUTE(LeftMargin, int, int)
MEDIA_ATTRIBUTE(TopMargin, int, int)
MEDIA_ATTRIBUTE(PrintableWidth, unsigned int, unsigned int)
MEDIA_ATTRIBUTE(PrintableHeight, unsigned int, unsigned int)
MEDIA_ATTRIBUTE(PhysicalWidth, unsigned int, unsigned int)
MEDIA_ATTRIBUTE(MediaType, tagDIZMediaType, tagDIZMediaType)
MEDIA_ATTRIBUTE(PaperTray, tagDIZPaperTrayLocationType, tagDIZPaperTrayLocationType)
MEDIA_ATTRIBUTE(PaperCharacteristics, tagDIZPaperCharacteristicsType, tagDIZPaperCharacteristicsType)
MEDIA_ATTRIBUTE(UseBothTrays, unsigned int, unsigned int)

unsigned int SetInputResolution(HostPrintEngine* h, tagDIZInputResolutionType type, unsigned int dpi) {
  // Written out by hand because the extra type argument, which selects the resolution meant, does
  // not fit JOB_ATTRIBUTE.
  HPE_CHECK(h);
  return h->Job().SetInputResolution(h->Context(), type, dpi);
}

unsigned int GetInputResolution(HostPrintEngine* h, tagDIZInputResolutionType type, unsigned int* dpi) {
  HPE_CHECK(h);
  return h->Job().GetInputResolution(type, dpi);
}

unsigned int SetInstalledCartridge(HostPrintEngine* h, tagDIZCartridgeLocationType location, tagDIZCartridgeType type,
                                   unsigned int use) {
  // The setter works on the cartridge record, but the matching getter asks the printer record as a
  // whole.
  HPE_CHECK(h);
  return h->PrinterRecord().m_Cartridge.SetInstalledCartridge(h->Context(), location, type, use);
}

unsigned int GetInstalledCartridge(HostPrintEngine* h, tagDIZCartridgeLocationType location, tagDIZCartridgeType* type,
                                   unsigned int* use) {
  HPE_CHECK(h);
  return h->PrinterRecord().GetInstalledCartridge(location, type, use);
}

// Handles one field per call, chosen by index, which reaches the cartridge record as given.
unsigned int SetAlignmentInformation(HostPrintEngine* h, tagDIZAlignmentFieldType index, unsigned int value) {
  HPE_CHECK(h);
  return h->PrinterRecord().m_Cartridge.SetAlignmentInformation(h->Context(), index, value);
}

unsigned int GetAlignmentInformation(HostPrintEngine* h, tagDIZAlignmentFieldType index, unsigned int* value) {
  HPE_CHECK(h);
  return h->PrinterRecord().m_Cartridge.GetAlignmentInformation(index, value);
}

unsigned int SetPrinterSerialNumber(HostPrintEngine* h, char* serial) {
  HPE_CHECK(h);
  return h->PrinterRecord().SetPrinterSerialNumber(h->Context(), serial);
}

// Hands back a pointer instead of filling a buffer, so the caller passes the address of its own
// char pointer.
unsigned int GetPrinterSerialNumber(HostPrintEngine* h, char** serial) {
  HPE_CHECK(h);
  return h->PrinterRecord().GetPrinterSerialNumber(serial);
}

// The data is binary and may contain zeros, so its length has to travel with it; the type tells
// which cartridge it belongs to.
unsigned int SetPrintheadCoCoData(HostPrintEngine* h, tagDIZCartridgeType type, unsigned char* data,
                                  unsigned int length) {
  HPE_CHECK(h);
  return h->PrinterRecord().m_Cartridge.SetPrintheadCoCoData(h->Context(), type, data, length);
}

// Pointer and length come back together, since the bytes alone do not show where they end.
unsigned int GetPrintheadCoCoData(HostPrintEngine* h, tagDIZCartridgeType type, unsigned char** data,
                                  unsigned int* length) {
  HPE_CHECK(h);
  return h->PrinterRecord().m_Cartridge.GetPrintheadCoCoData(type, data, length);
}

// Only the path is passed on; no file is opened in this function.
unsigned int SetCocoBinPathName(HostPrintEngine* h, char* path) {
  HPE_CHECK(h);
  return h->PrinterRecord().SetCocoBinPathName(h->Context(), path);
}

unsigned int GetCocoBinPathName(HostPrintEngine* h, char** path) {
  HPE_CHECK(h);
  return h->PrinterRecord().GetCocoBinPathName(path);
}

}  // extern "C"
