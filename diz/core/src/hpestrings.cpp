// Name tables of the engine's enumerations, exported for callers that print
// settings and statuses by name.
#include "hpestrings.h"

#include <diz/dizenums.h>

#include <cstdio>

extern "C" {

// The position in the table is the number being named, from DIZ_SUCCESS at 0 to DIZ_NOT_SUPPORTED
// at 44, so a new name must go in exactly where its enumerator falls. The written bound catches
// one kind of slip: a name too many does not compile, while one too few leaves a null pointer at
// the end that a caller would then print. The twelve alignment errors start at 30 and follow the
// order of DIZAlignmentFieldTypeStrings.
const char* const DIZStatusStrings[45] = {
    "DIZ_SUCCESS",
    "DIZ_FAILED",
    "DIZ_FAILED_TO_LOAD_PLUGINS",
    "DIZ_FAILED_TO_READ_INI_FILE",
    "DIZ_INVALID_STATE",
    "DIZ_INVALID_MECHANISM_PREFIX",
    "DIZ_INVALID_PRINTHEAD_PREFIX",
    "DIZ_INVALID_COMMON_PREFIX",
    "DIZ_INSUFFICIENT_MEMORY",
    "DIZ_INVALID_SENDCOMMAND_POINTER",
    "DIZ_NEGATIVE_FORM_MOVEMENT",
    "DIZ_INVALID_HORIZONTAL_POSITION",
    "DIZ_INVALID_INDEX",
    "DIZ_INVALID_VALUE",
    "DIZ_INVALID_HORIZONTAL_RESOLUTION",
    "DIZ_INVALID_VERTICAL_RESOLUTION",
    "DIZ_INVALID_LEFT_MARGIN",
    "DIZ_INVALID_TOP_MARGIN",
    "DIZ_INVALID_PRINTABLE_WIDTH",
    "DIZ_INVALID_PRINTABLE_HEIGHT",
    "DIZ_INVALID_PHYSICAL_WIDTH",
    "DIZ_INVALID_PRINT_QUALITY",
    "DIZ_INVALID_COLOR_PREFERENCE",
    "DIZ_INVALID_MEDIA_TYPE",
    "DIZ_INVALID_PAPER_TRAY",
    "DIZ_INVALID_PAPER_CHARACTERISTICS",
    "DIZ_INVALID_PAGE_INTENT",
    "DIZ_INVALID_HALFTONE_ALGORITHM",
    "DIZ_INVALID_RASTER_FORMAT",
    "DIZ_INVALID_CARTRIDGE",
    "DIZ_INVALID_ALIGNMENT_DRAFT_HORIZONTAL",
    "DIZ_INVALID_ALIGNMENT_NONDRAFT_HORIZONTAL",
    "DIZ_INVALID_ALIGNMENT_DRAFT_VERTICAL",
    "DIZ_INVALID_ALIGNMENT_NONDRAFT_VERTICAL",
    "DIZ_INVALID_ALIGNMENT_SLOT1_DRAFT_BIDI",
    "DIZ_INVALID_ALIGNMENT_SLOT2_DRAFT_BIDI",
    "DIZ_INVALID_ALIGNMENT_SLOT1_NONDRAFT_BIDI",
    "DIZ_INVALID_ALIGNMENT_SLOT2_NONDRAFT_BIDI",
    "DIZ_INVALID_ALIGNMENT_SLOT1_SKEW_VALUE",
    "DIZ_INVALID_ALIGNMENT_SLOT2_SKEW_VALUE",
    "DIZ_INVALID_ALIGNMENT_SLOT1_SKEW_PATTERN",
    "DIZ_INVALID_ALIGNMENT_SLOT2_SKEW_PATTERN",
    "DIZ_INVALID_COLOR_TABLE",
    "DIZ_INVALID_DIZ_POINTER",
    "DIZ_NOT_SUPPORTED",
};

// This table has no closing ENDOF name, so a loop over it must stop by the array size.
const char* const DIZInputResolutionTypeStrings[2] = {"IR_HORIZONTAL", "IR_VERTICAL"};

// Counting starts at the first slot with no NOT_SET entry, so CL_ENDOF at 2 equals the number of
// slots before it.
const char* const DIZCartridgeLocationTypeStrings[3] = {"CL_SLOT1", "CL_SLOT2", "CL_ENDOF"};

// Three real banks come before CB_ENDOF, matching the bank numbers 0 to 2 that the print
// controller sets shinglers for.
const char* const DIZColorBankTypeStrings[4] = {"CB_COLORBANK1", "CB_COLORBANK2", "CB_COLORBANK3", "CB_ENDOF"};

const char* const DIZCartridgeTypeStrings[7] = {"CT_NOT_SET", "CT_NONE",          "CT_Kcm",  "CT_K",
                                                "CT_CMY",     "CT_CMY_PIGMENTED", "CT_ENDOF"};

// CD_NONE is an ordinary first entry here and nothing marks the end of the list.
const char* const DIZColorOrderDescriptorStrings[5] = {"CD_NONE", "CD_CMY", "CD_CcMmYy", "CD_Kcm", "CD_K"};

const char* const DIZPageIntentTypeStrings[4] = {"PI_NOT_SET", "PI_PHOTO", "PI_GRAPHIC", "PI_ENDOF"};

// PQ_NOT_SET takes position 0, so the real qualities run from 1 to 4 and PQ_ENDOF at 5 is one past
// the last of them.
const char* const DIZOutputPrintQualityTypeStrings[6] = {"PQ_NOT_SET", "PQ_QUICK_PRINT", "PQ_NORMAL",
                                                         "PQ_BETTER",  "PQ_BEST",        "PQ_ENDOF"};

const char* const DIZColorPreferenceTypeStrings[5] = {"CP_NOT_SET", "CP_VIVID", "CP_NATURAL", "CP_AUTOMATIC",
                                                      "CP_ENDOF"};

const char* const DIZMediaTypeStrings[8] = {"MT_NOT_SET",   "MT_PLAIN",           "MT_COATED",        "MT_GLOSSY",
                                            "MT_TRANSPARENCY", "MT_IRON_ON_TRANSFER", "MT_GREETING_CARD", "MT_ENDOF"};

const char* const DIZPaperTrayLocationTypeStrings[6] = {"PT_NOT_SET", "PT_MANUAL",           "PT_TRAY1",
                                                        "PT_TRAY2",   "PT_PRINTER_SELECTED", "PT_ENDOF"};

const char* const DIZHalftoneAlgorithmTypeStrings[6] = {"HA_NOT_SET",      "HA_QUALITY_DIFFUSION", "HA_SPEED_DIFFUSION",
                                                        "HA_BAYER_MATRIX", "HA_CLUSTER_MATRIX",    "HA_ENDOF"};

// The order is the same as that of the alignment errors in DIZStatusStrings, shifted by 30:
// AF_SLOT1_SKEW_VALUE at 8 pairs with the status name at 38. Keep the two lists in step when
// adding a field.
const char* const DIZAlignmentFieldTypeStrings[12] = {
    "AF_DRAFT_HORIZONTAL",    "AF_NONDRAFT_HORIZONTAL", "AF_DRAFT_VERTICAL",     "AF_NONDRAFT_VERTICAL",
    "AF_SLOT1_DRAFT_BIDI",    "AF_SLOT2_DRAFT_BIDI",    "AF_SLOT1_NONDRAFT_BIDI", "AF_SLOT2_NONDRAFT_BIDI",
    "AF_SLOT1_SKEW_VALUE",    "AF_SLOT2_SKEW_VALUE",    "AF_SLOT1_SKEW_PATTERN", "AF_SLOT2_SKEW_PATTERN",
};

const char* const PrinterFamilyStrings[6] = {"PF_NOT_SET", "PF_TOLBRAND", "PF_MURRISK",
                                             "PF_CALVORTH", "PF_SORDAVEL", "PF_ENDOF"};

const char* const PrinterSubFamilyStrings[7] = {"PSF_NOT_SET", "PSF_FENNICK", "PSF_FENNICKPLUS", "PSF_OSTREVIN",
                                                "PSF_QUILLON", "PSF_TAVRINE", "PSF_ENDOF"};

// Unlike most settings here, the default is not at 0: PD_DEFAULT stands at 3, after the three
// directions, so a zeroed value reads as PD_RTOL.
const char* const PrintDirectionStrings[5] = {"PD_RTOL", "PD_LTOR", "PD_BIDI", "PD_DEFAULT", "PD_ENDOF"};

const char* const CartridgeFamilyStrings[7] = {"CF_NOT_SET", "CF_CORRIMAL", "CF_WENDLE", "CF_MARBECK",
                                               "CF_ULVERIN", "CF_DORMINTH", "CF_ENDOF"};

// The formats lie in blocks: RGB contone at 1 to 8, CMYK contone at 9 and 10, CMYK binary at 11 to
// 22. An entry added inside a block shifts the names after it, RF_ENDOF included.
const char* const DIZRasterFormatTypeStrings[24] = {
    "RF_NOT_SET",
    "RF_RGBCONTONE_RGBRGB",
    "RF_RGBCONTONE_BGRBGR",
    "RF_RGBCONTONE_XRGBXRGB",
    "RF_RGBCONTONE_RGBMRGBM",
    "RF_RGBCONTONE_RGBXRGBX",
    "RF_RGBCONTONE_RRGGBBMM",
    "RF_RGBCONTONE_RRGGBBXX",
    "RF_RGBCONTONE_GRAY",
    "RF_CMYKCONTONE_CCCMMMYYYKKK",
    "RF_CMYKCONTONE_CMYKCMYKCMYK",
    "RF_CMYKBINARY_K",
    "RF_CMYKBINARY_CMY",
    "RF_CMYKBINARY_CMYK",
    "RF_CMYKBINARY_CCMMYY",
    "RF_CMYKBINARY_CCMMYYK",
    "RF_CMYKBINARY_CMYcmK",
    "RF_CMYKBINARY_CcMmYy",
    "RF_CMYKBINARY_CcMmYyK",
    "RF_CMYKBINARY_CCccMMmmYYyy",
    "RF_CMYKBINARY_CCccMMmmYYyyK",
    "RF_CMYKBINARY_CCMMYYcmK",
    "RF_CMYKBINARY_CcMmYyCcMmKk",
    "RF_ENDOF",
};

// PC_NOT_SET and PC_ENDOF enclose twenty real entries, at 1 to 20, and sizes are mixed with kinds
// of paper, so the position says nothing about dimensions.
const char* const DIZPaperCharacteristicsTypeStrings[22] = {
    "PC_NOT_SET",  "PC_NORMAL",    "PC_BANNER",  "PC_ENVELOPE", "PC_HAGAKI",    "PC_CARDSTOCK",
    "PC_LABEL",    "PC_A5",        "PC_A4",      "PC_LEGAL",    "PC_EXECTIVE",  "PC_4X6_IN",
    "PC_10X15_CM", "PC_4X8_IN",    "PC_10X20_CM", "PC_B5",      "PC_STATEMENT", "PC_L",
    "PC_2L",       "PC_3_5X5_IN",  "PC_13X18_CM", "PC_ENDOF",
};

// A link anchor only: referencing it keeps the tables in static links.
void PullInDIZStrings(void) { std::fputs("I'll be back!\n", stderr); }

}  // extern "C"
