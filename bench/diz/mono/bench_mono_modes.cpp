// Family-6 print modes on a whole Letter page against the plain
// Floyd-Steinberg loop over the same output dot decisions
// (pagemodebench.h): libcvnpd08hpec, printer 69.
#include "pagemodebench.h"

namespace {

using pagebench::Mode;

const pagebench::Family kPd08 = {"libcvnpd08hpec", true, 69, "cvnpd08.lut"};

// Qualities 1 draft, 2 normal, 4 best; media 1 plain. The draft kernel ORs
// two diffused dots into each output bit.
const Mode kModes[] = {
    {"DraftColourAndBlack", 1, 1, CT_CMY, CT_K, 2},   // CMYK22_Draft
    {"NormalColourAndBlack", 2, 1, CT_CMY, CT_K, 1},  // CMYK22_100100_Azurline_3
    {"NormalBlack", 2, 1, CT_NONE, CT_K, 1},          // K2_100
    {"NormalColourOnly", 2, 1, CT_CMY, CT_NONE, 1},   // CMY2_100_Azurline_2
    {"BestColourAndBlack", 4, 1, CT_CMY, CT_K, 1},    // CMYK22_050100_Azurline_2
    {"BestBlack", 4, 1, CT_NONE, CT_K, 1},            // K2_050
    {"BestColourOnly", 4, 1, CT_CMY, CT_NONE, 1},     // CMY2_50_Azurline_2
};

const bool kRegistered = pagebench::Register("MonoMode", kPd08, kModes);

}  // namespace
