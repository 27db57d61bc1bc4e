// pa08 print modes on a whole Letter page against the plain Floyd-Steinberg
// loop over the same output dot decisions (pagemodebench.h): printer 255,
// the real plug-ins, the default raster stream.
#include "pagemodebench.h"

namespace {

using pagebench::Mode;

const pagebench::Family kPa08 = {"pa08", false, 255, "cvnpa08.lut"};

// Qualities 1 draft, 2 normal, 4 best; media 1 plain, 3 glossy.
const Mode kModes[] = {
    {"DraftColourAndBlack", 1, 1, CT_CMY, CT_K, 1},   // CMYK22_100100
    {"NormalColourAndBlack", 2, 1, CT_CMY, CT_K, 1},  // CMYK22_050100_Mixed_Azurline_4
    {"NormalBlack", 2, 1, CT_NONE, CT_K, 1},          // K2_100
    {"NormalColourOnly", 2, 1, CT_CMY, CT_NONE, 1},   // CMY2_50_Azurline_4
    {"NormalPhoto", 2, 1, CT_CMY, CT_Kcm, 1},         // CMYKcm22_050050_Azurline_4
    {"BestColourAndBlack", 4, 1, CT_CMY, CT_K, 1},    // CMYK22_100075_Mixed_Azurline_4
    {"BestBlack", 4, 1, CT_NONE, CT_K, 1},            // K2_050
    {"BestPhoto", 4, 1, CT_CMY, CT_Kcm, 1},           // CMYKcm22_100050_Azurline_4
    {"BestGlossyPhoto", 4, 3, CT_CMY, CT_Kcm, 1},     // CMYKcm22_100050Coupled
};

const bool kRegistered = pagebench::Register("Pa08Mode", kPa08, kModes);

}  // namespace
