// The engine's C interface as a driver binds it by name: the functions every
// page calls, and those called only when a driver sets what they set (an
// engine may lack them). One list, so that tools and benchmarks that load an
// engine bind the same names with the same types.
#pragma once

#include <diz/hpec.h>

#define CVN_HPEC_PAGE_FUNCTIONS(X) \
  X(CreateHostPrintEngine)         \
  X(DestroyHostPrintEngine)        \
  X(DIZInitialize)                 \
  X(DIZStartDoc)                   \
  X(DIZStartPage)                  \
  X(DIZSendBand)                   \
  X(DIZEndPage)                    \
  X(DIZEndDoc)                     \
  X(SetInputResolution)            \
  X(SetOutputPrintQuality)         \
  X(SetMediaType)                  \
  X(SetPaperTray)                  \
  X(SetDIZRasterFormat)            \
  X(SetPrintableWidth)             \
  X(SetPrintableHeight)            \
  X(SetPhysicalWidth)              \
  X(SetLeftMargin)                 \
  X(SetTopMargin)

#define CVN_HPEC_SETTING_FUNCTIONS(X) \
  X(SetInstalledCartridge)            \
  X(SetEdgeToEdge)                    \
  X(SetPageIntent)                    \
  X(SetImageSharpeningLevel)          \
  X(SetDocumentName)                  \
  X(SetPhysicalHeight)

namespace diz {

// Pointers to the functions of both lists; null until bound.
struct HpecBinding {
#define CVN_HPEC_POINTER(name) decltype(&::name) name = nullptr;
  CVN_HPEC_PAGE_FUNCTIONS(CVN_HPEC_POINTER)
  CVN_HPEC_SETTING_FUNCTIONS(CVN_HPEC_POINTER)
#undef CVN_HPEC_POINTER
};

}  // namespace diz
