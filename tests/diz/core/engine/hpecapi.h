// The C interface of a core library as a loaded caller sees it: every
// function bound by name from a dlopen handle.
#pragma once

#include <diz/hpec.h>
#include <zyta/factory.h>  // GetFactory

#include <dlfcn.h>

// The 76 exported functions.
#define HPEC_FUNCTIONS(X)                                                                                  \
  X(CreateHostPrintEngine) X(DestroyHostPrintEngine) X(DIZInitialize) X(DIZStartDoc) X(DIZStartPage)       \
  X(DIZSendBand) X(DIZEndPage) X(DIZEndDoc) X(SetPipefilePath) X(ValidateProperties) X(GetDropCounts)     \
  X(GetFactory) X(SetInputResolution) X(GetInputResolution) X(SetLeftMargin) X(GetLeftMargin)              \
  X(SetTopMargin) X(GetTopMargin) X(SetPrintableWidth) X(GetPrintableWidth) X(SetPhysicalWidth)            \
  X(GetPhysicalWidth) X(SetPrintableHeight) X(GetPrintableHeight) X(SetInstalledCartridge)                 \
  X(GetInstalledCartridge) X(SetGrayscaleOutput) X(GetGrayscaleOutput) X(SetSmartCopy) X(GetSmartCopy)     \
  X(SetDIZRasterFormat) X(GetDIZRasterFormat) X(SetHalftoneAlgorithm) X(GetHalftoneAlgorithm)              \
  X(SetAlignmentInformation) X(GetAlignmentInformation) X(SetPageIntent) X(GetPageIntent)                  \
  X(SetColorContent) X(GetColorContent) X(SetMediaType) X(GetMediaType) X(SetOutputPrintQuality)           \
  X(GetOutputPrintQuality) X(SetColorPreference) X(GetColorPreference) X(SetDuplexDryTimeDelay)            \
  X(GetDuplexDryTimeDelay) X(SetDuplexType) X(GetDuplexType) X(SetPaperTray) X(GetPaperTray)               \
  X(SetUseBothTrays) X(GetUseBothTrays) X(SetEdgeDetection) X(GetEdgeDetection) X(SetQuickPick)            \
  X(GetQuickPick) X(SetEdgeToEdge) X(GetEdgeToEdge) X(SetPaperCharacteristics) X(GetPaperCharacteristics)  \
  X(SetImageSharpeningLevel) X(GetImageSharpeningLevel) X(SetPageCharacteristics)                          \
  X(GetPageCharacteristics) X(SetPrintMaximumResolution) X(GetPrintMaximumResolution) X(SetPaperSize)      \
  X(GetPaperSize) X(SetPrinterSerialNumber) X(GetPrinterSerialNumber) X(SetPrintheadCoCoData)              \
  X(GetPrintheadCoCoData) X(SetCocoBinPathName) X(GetCocoBinPathName)

// The exported name tables.
#define HPEC_TABLES(X)                                                                                     \
  X(DIZStatusStrings) X(DIZInputResolutionTypeStrings) X(DIZCartridgeLocationTypeStrings)                  \
  X(DIZColorBankTypeStrings) X(DIZCartridgeTypeStrings) X(DIZColorOrderDescriptorStrings)                  \
  X(DIZPageIntentTypeStrings) X(DIZOutputPrintQualityTypeStrings) X(DIZColorPreferenceTypeStrings)         \
  X(DIZMediaTypeStrings) X(DIZPaperTrayLocationTypeStrings) X(DIZHalftoneAlgorithmTypeStrings)             \
  X(DIZAlignmentFieldTypeStrings) X(PrinterFamilyStrings) X(PrinterSubFamilyStrings) X(PrintDirectionStrings) \
  X(CartridgeFamilyStrings) X(DIZRasterFormatTypeStrings) X(DIZPaperCharacteristicsTypeStrings)

// Holds the C interface of a core library opened at run time as one typed pointer per function.
// The members and their lookups both expand from HPEC_FUNCTIONS, so a name added to that list gets
// its pointer and its binding together. Bind fills the pointers from a dlopen handle, and
// EngineTree takes the library as loaded only when missing is still 0. The pointers hold only as
// long as the library stays open.
struct HpecApi {
// The type comes from the header's declaration, so a changed signature reaches the member by
// itself. Inside decltype the function is only named, not used, so the test binary needs no link
// to the core library. GetFactory, for example, becomes a member GetFactory of type
// decltype(&::GetFactory).
#define HPEC_MEMBER(name) decltype(&::name) name = nullptr;
  // The members start out null, so a pointer tested before Bind reads as absent.
  HPEC_FUNCTIONS(HPEC_MEMBER)
#undef HPEC_MEMBER
  int missing = 0;

  // Binds every function; `missing` counts the names the library lacks.
  void Bind(void* library) {
// The leading :: is needed because the plain name means the member inside this struct. The lookup
// uses the bare spelling of the name, which finds functions exported with C linkage. The macro
// expands to several statements and so belongs directly in a function body, not under an unbraced
// if.
#define HPEC_BIND(name)                                                    \
  name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));       \
  if (!name) ++missing;
    // A missing name does not stop the loop; the remaining functions are still bound and counted.
    HPEC_FUNCTIONS(HPEC_BIND)
#undef HPEC_BIND
  }
};
