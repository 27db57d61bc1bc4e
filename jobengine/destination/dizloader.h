// Loads a host print engine library by path and looks up its C interface
// by name: 74 functions, indexed by tagDIZFunctionIndex. A name the library
// does not export has a null entry and is unsupported; nothing is ever
// called through a null entry.
#pragma once

#include <diz/hpec.h>

// The C interface in index order. The functions the core header declares
// take their types from it; the physical-height pair is exported only by the
// one-library engines and typed here.
#define DIZ_FUNCTION_TABLE(DECLARED, OWN)                                                                     \
  DECLARED(CreateHostPrintEngine) DECLARED(DestroyHostPrintEngine) DECLARED(DIZInitialize)                    \
  DECLARED(DIZStartDoc) DECLARED(DIZStartPage) DECLARED(DIZSendBand) DECLARED(DIZEndPage) DECLARED(DIZEndDoc) \
  DECLARED(SetPipefilePath) DECLARED(SetInputResolution) DECLARED(GetInputResolution)                         \
  DECLARED(SetLeftMargin) DECLARED(GetLeftMargin) DECLARED(SetTopMargin) DECLARED(GetTopMargin)               \
  DECLARED(SetPrintableWidth) DECLARED(GetPrintableWidth) DECLARED(SetPrintableHeight)                        \
  DECLARED(GetPrintableHeight) DECLARED(SetPhysicalWidth) DECLARED(GetPhysicalWidth)                          \
  OWN(SetPhysicalHeight, unsigned int (*)(HostPrintEngine*, unsigned int))                                    \
  OWN(GetPhysicalHeight, unsigned int (*)(HostPrintEngine*, unsigned int*))                                   \
  DECLARED(SetInstalledCartridge) DECLARED(GetInstalledCartridge) DECLARED(SetGrayscaleOutput)                \
  DECLARED(GetGrayscaleOutput) DECLARED(SetDIZRasterFormat) DECLARED(GetDIZRasterFormat)                      \
  DECLARED(SetHalftoneAlgorithm) DECLARED(GetHalftoneAlgorithm) DECLARED(SetAlignmentInformation)             \
  DECLARED(GetAlignmentInformation) DECLARED(SetPageIntent) DECLARED(GetPageIntent) DECLARED(SetMediaType)    \
  DECLARED(GetMediaType) DECLARED(SetOutputPrintQuality) DECLARED(GetOutputPrintQuality)                      \
  DECLARED(SetColorPreference) DECLARED(GetColorPreference) DECLARED(SetPaperTray) DECLARED(GetPaperTray)     \
  DECLARED(SetUseBothTrays) DECLARED(GetUseBothTrays) DECLARED(SetPaperCharacteristics)                       \
  DECLARED(GetPaperCharacteristics) DECLARED(SetEdgeDetection) DECLARED(GetEdgeDetection)                     \
  DECLARED(SetQuickPick) DECLARED(GetQuickPick) DECLARED(SetEdgeToEdge) DECLARED(GetEdgeToEdge)               \
  DECLARED(SetImageSharpeningLevel) DECLARED(GetImageSharpeningLevel) DECLARED(GetDropCounts)                 \
  DECLARED(ValidateProperties) DECLARED(SetPageCharacteristics) DECLARED(GetPageCharacteristics)              \
  DECLARED(SetPrintMaximumResolution) DECLARED(GetPrintMaximumResolution) DECLARED(SetPaperSize)              \
  DECLARED(GetPaperSize) DECLARED(SetPrinterSerialNumber) DECLARED(GetPrinterSerialNumber)                    \
  DECLARED(SetPrintheadCoCoData) DECLARED(GetPrintheadCoCoData) DECLARED(SetDuplexType)                       \
  DECLARED(GetDuplexType) DECLARED(SetCocoBinPathName) DECLARED(SetDuplexDryTimeDelay)                        \
  DECLARED(GetDuplexDryTimeDelay) DECLARED(SetColorContent) DECLARED(GetColorContent)

#define DIZ_INDEX_OF(name, ...) DIZF_##name,
enum tagDIZFunctionIndex { DIZ_FUNCTION_TABLE(DIZ_INDEX_OF, DIZ_INDEX_OF) DIZF_COUNT };
#undef DIZ_INDEX_OF
static_assert(DIZF_COUNT == 74, "the C interface has 74 functions");

// DIZFunction<i>::type: the function type of entry i.
template <tagDIZFunctionIndex I>
struct DIZFunction;
#define DIZ_TYPE_DECLARED(name)           \
  template <>                             \
  struct DIZFunction<DIZF_##name> {       \
    using type = decltype(&::name);       \
  };
#define DIZ_TYPE_OWN(name, fntype)        \
  template <>                             \
  struct DIZFunction<DIZF_##name> {       \
    using type = fntype;                  \
  };
DIZ_FUNCTION_TABLE(DIZ_TYPE_DECLARED, DIZ_TYPE_OWN)
#undef DIZ_TYPE_DECLARED
#undef DIZ_TYPE_OWN

class DIZLoader {
 public:
  static const char* const mFunctionNames[DIZF_COUNT];

  // Opens the library (lazy binding, local symbols) and fills the table;
  // a null or empty path opens nothing.
  explicit DIZLoader(const char* path);
  // Closes the library.
  virtual ~DIZLoader();
  DIZLoader(const DIZLoader&) = delete;
  DIZLoader& operator=(const DIZLoader&) = delete;

  // The entry of `index`; null when the library lacks the function or the
  // index is out of range.
  virtual void* getFunctionPointer(tagDIZFunctionIndex index);
  virtual void* operator[](tagDIZFunctionIndex index);

  // The entry of I with its type; null when the library lacks it.
  template <tagDIZFunctionIndex I>
  typename DIZFunction<I>::type get() const {
    return mFunctionTable ? reinterpret_cast<typename DIZFunction<I>::type>(mFunctionTable[I]) : nullptr;
  }

  bool isLoaded() const { return mHandle != nullptr; }

 private:
  void loadDIZFunctionPointers();

  void* mHandle;
  void** mFunctionTable;  // owned, DIZF_COUNT entries
};
