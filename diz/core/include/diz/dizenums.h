/* Enumerations, status codes and shared records of the host print engine.
 * Plain C so that the C interface header and outside callers can include it.
 * Every enumeration with a name table has value == index into its table. */
#ifndef DIZ_DIZENUMS_H
#define DIZ_DIZENUMS_H

#include <stdint.h>

#if defined(__GNUC__)
#define DIZ_EXPORT __attribute__((visibility("default")))
#else
#define DIZ_EXPORT
#endif

/* Every enumeration is a 32-bit number; C++ sees a fixed underlying type so
 * that any value a caller passes (and the unnamed ones the interface stores,
 * such as media class 10) is a valid value of the type. */
#ifdef __cplusplus
#define DIZ_ENUM(tag) enum tag : uint32_t
#else
#define DIZ_ENUM(tag) enum tag
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result of every interface call. The interface also answers 45 to 49 and
 * passes pipeline error numbers through, so carry it as a 32-bit number. */
typedef DIZ_ENUM(tagDIZStatus) {
  DIZ_SUCCESS = 0,
  DIZ_FAILED = 1,
  DIZ_FAILED_TO_LOAD_PLUGINS = 2,
  DIZ_FAILED_TO_READ_INI_FILE = 3,
  DIZ_INVALID_STATE = 4,
  DIZ_INVALID_MECHANISM_PREFIX = 5,
  DIZ_INVALID_PRINTHEAD_PREFIX = 6,
  DIZ_INVALID_COMMON_PREFIX = 7,
  DIZ_INSUFFICIENT_MEMORY = 8,
  DIZ_INVALID_SENDCOMMAND_POINTER = 9,
  DIZ_NEGATIVE_FORM_MOVEMENT = 10,
  DIZ_INVALID_HORIZONTAL_POSITION = 11,
  DIZ_INVALID_INDEX = 12,
  DIZ_INVALID_VALUE = 13,
  DIZ_INVALID_HORIZONTAL_RESOLUTION = 14,
  DIZ_INVALID_VERTICAL_RESOLUTION = 15,
  DIZ_INVALID_LEFT_MARGIN = 16,
  DIZ_INVALID_TOP_MARGIN = 17,
  DIZ_INVALID_PRINTABLE_WIDTH = 18,
  DIZ_INVALID_PRINTABLE_HEIGHT = 19,
  DIZ_INVALID_PHYSICAL_WIDTH = 20,
  DIZ_INVALID_PRINT_QUALITY = 21,
  DIZ_INVALID_COLOR_PREFERENCE = 22,
  DIZ_INVALID_MEDIA_TYPE = 23,
  DIZ_INVALID_PAPER_TRAY = 24,
  DIZ_INVALID_PAPER_CHARACTERISTICS = 25,
  DIZ_INVALID_PAGE_INTENT = 26,
  DIZ_INVALID_HALFTONE_ALGORITHM = 27,
  DIZ_INVALID_RASTER_FORMAT = 28,
  DIZ_INVALID_CARTRIDGE = 29,
  DIZ_INVALID_ALIGNMENT_DRAFT_HORIZONTAL = 30,
  DIZ_INVALID_ALIGNMENT_NONDRAFT_HORIZONTAL = 31,
  DIZ_INVALID_ALIGNMENT_DRAFT_VERTICAL = 32,
  DIZ_INVALID_ALIGNMENT_NONDRAFT_VERTICAL = 33,
  DIZ_INVALID_ALIGNMENT_SLOT1_DRAFT_BIDI = 34,
  DIZ_INVALID_ALIGNMENT_SLOT2_DRAFT_BIDI = 35,
  DIZ_INVALID_ALIGNMENT_SLOT1_NONDRAFT_BIDI = 36,
  DIZ_INVALID_ALIGNMENT_SLOT2_NONDRAFT_BIDI = 37,
  DIZ_INVALID_ALIGNMENT_SLOT1_SKEW_VALUE = 38,
  DIZ_INVALID_ALIGNMENT_SLOT2_SKEW_VALUE = 39,
  DIZ_INVALID_ALIGNMENT_SLOT1_SKEW_PATTERN = 40,
  DIZ_INVALID_ALIGNMENT_SLOT2_SKEW_PATTERN = 41,
  DIZ_INVALID_COLOR_TABLE = 42,
  DIZ_INVALID_DIZ_POINTER = 43,
  DIZ_NOT_SUPPORTED = 44
} tagDIZStatus;

typedef DIZ_ENUM(tagDIZInputResolutionType) { IR_HORIZONTAL = 0, IR_VERTICAL = 1 } tagDIZInputResolutionType;

typedef DIZ_ENUM(tagDIZCartridgeLocationType) { CL_SLOT1 = 0, CL_SLOT2 = 1, CL_ENDOF = 2 } tagDIZCartridgeLocationType;

typedef DIZ_ENUM(tagDIZColorBankType) {
  CB_COLORBANK1 = 0,
  CB_COLORBANK2 = 1,
  CB_COLORBANK3 = 2,
  CB_ENDOF = 3
} tagDIZColorBankType;

typedef DIZ_ENUM(tagDIZCartridgeType) {
  CT_NOT_SET = 0,
  CT_NONE = 1,
  CT_Kcm = 2,
  CT_K = 3,
  CT_CMY = 4,
  CT_CMY_PIGMENTED = 5,
  CT_ENDOF = 6
} tagDIZCartridgeType;

/* Which colour each drop count of a slot belongs to. */
typedef DIZ_ENUM(tagDIZColorOrderDescriptor) {
  CD_NONE = 0,
  CD_CMY = 1,
  CD_CcMmYy = 2,
  CD_Kcm = 3,
  CD_K = 4
} tagDIZColorOrderDescriptor;

typedef DIZ_ENUM(tagDIZPageIntentType) { PI_NOT_SET = 0, PI_PHOTO = 1, PI_GRAPHIC = 2, PI_ENDOF = 3 } tagDIZPageIntentType;

typedef DIZ_ENUM(tagDIZOutputPrintQualityType) {
  PQ_NOT_SET = 0,
  PQ_QUICK_PRINT = 1,
  PQ_NORMAL = 2,
  PQ_BETTER = 3,
  PQ_BEST = 4,
  PQ_ENDOF = 5
} tagDIZOutputPrintQualityType;

typedef DIZ_ENUM(tagDIZColorPreferenceType) {
  CP_NOT_SET = 0,
  CP_VIVID = 1,
  CP_NATURAL = 2,
  CP_AUTOMATIC = 3,
  CP_ENDOF = 4
} tagDIZColorPreferenceType;

/* The media class. SetMediaType takes raw codes 1 to 18 beyond these. */
typedef DIZ_ENUM(tagDIZMediaType) {
  MT_NOT_SET = 0,
  MT_PLAIN = 1,
  MT_COATED = 2,
  MT_GLOSSY = 3,
  MT_TRANSPARENCY = 4,
  MT_IRON_ON_TRANSFER = 5,
  MT_GREETING_CARD = 6,
  MT_ENDOF = 7
} tagDIZMediaType;

typedef DIZ_ENUM(tagDIZPaperTrayLocationType) {
  PT_NOT_SET = 0,
  PT_MANUAL = 1,
  PT_TRAY1 = 2,
  PT_TRAY2 = 3,
  PT_PRINTER_SELECTED = 4,
  PT_ENDOF = 5
} tagDIZPaperTrayLocationType;

typedef DIZ_ENUM(tagDIZHalftoneAlgorithmType) {
  HA_NOT_SET = 0,
  HA_QUALITY_DIFFUSION = 1,
  HA_SPEED_DIFFUSION = 2,
  HA_BAYER_MATRIX = 3,
  HA_CLUSTER_MATRIX = 4,
  HA_ENDOF = 5
} tagDIZHalftoneAlgorithmType;

/* Indexes 12 to 36 are accepted by the interface but have no names. */
typedef DIZ_ENUM(tagDIZAlignmentFieldType) {
  AF_DRAFT_HORIZONTAL = 0,
  AF_NONDRAFT_HORIZONTAL = 1,
  AF_DRAFT_VERTICAL = 2,
  AF_NONDRAFT_VERTICAL = 3,
  AF_SLOT1_DRAFT_BIDI = 4,
  AF_SLOT2_DRAFT_BIDI = 5,
  AF_SLOT1_NONDRAFT_BIDI = 6,
  AF_SLOT2_NONDRAFT_BIDI = 7,
  AF_SLOT1_SKEW_VALUE = 8,
  AF_SLOT2_SKEW_VALUE = 9,
  AF_SLOT1_SKEW_PATTERN = 10,
  AF_SLOT2_SKEW_PATTERN = 11
} tagDIZAlignmentFieldType;

typedef DIZ_ENUM(tagPrinterFamily) {
  PF_NOT_SET = 0,
  PF_TOLBRAND = 1,
  PF_MURRISK = 2,
  PF_CALVORTH = 3,
  PF_SORDAVEL = 4,
  PF_ENDOF = 5
} tagPrinterFamily;

typedef DIZ_ENUM(tagPrinterSubFamily) {
  PSF_NOT_SET = 0,
  PSF_FENNICK = 1,
  PSF_FENNICKPLUS = 2,
  PSF_OSTREVIN = 3,
  PSF_QUILLON = 4,
  PSF_TAVRINE = 5,
  PSF_ENDOF = 6
} tagPrinterSubFamily;

typedef DIZ_ENUM(tagPrintDirection) { PD_RTOL = 0, PD_LTOR = 1, PD_BIDI = 2, PD_DEFAULT = 3, PD_ENDOF = 4 } tagPrintDirection;

typedef DIZ_ENUM(tagCartridgeFamily) {
  CF_NOT_SET = 0,
  CF_CORRIMAL = 1,
  CF_WENDLE = 2,
  CF_MARBECK = 3,
  CF_ULVERIN = 4,
  CF_DORMINTH = 5,
  CF_ENDOF = 6
} tagCartridgeFamily;

typedef DIZ_ENUM(tagDIZRasterFormatType) {
  RF_NOT_SET = 0,
  RF_RGBCONTONE_RGBRGB = 1,
  RF_RGBCONTONE_BGRBGR = 2,
  RF_RGBCONTONE_XRGBXRGB = 3,
  RF_RGBCONTONE_RGBMRGBM = 4,
  RF_RGBCONTONE_RGBXRGBX = 5,
  RF_RGBCONTONE_RRGGBBMM = 6,
  RF_RGBCONTONE_RRGGBBXX = 7,
  RF_RGBCONTONE_GRAY = 8,
  RF_CMYKCONTONE_CCCMMMYYYKKK = 9,
  RF_CMYKCONTONE_CMYKCMYKCMYK = 10,
  RF_CMYKBINARY_K = 11,
  RF_CMYKBINARY_CMY = 12,
  RF_CMYKBINARY_CMYK = 13,
  RF_CMYKBINARY_CCMMYY = 14,
  RF_CMYKBINARY_CCMMYYK = 15,
  RF_CMYKBINARY_CMYcmK = 16,
  RF_CMYKBINARY_CcMmYy = 17,
  RF_CMYKBINARY_CcMmYyK = 18,
  RF_CMYKBINARY_CCccMMmmYYyy = 19,
  RF_CMYKBINARY_CCccMMmmYYyyK = 20,
  RF_CMYKBINARY_CCMMYYcmK = 21,
  RF_CMYKBINARY_CcMmYyCcMmKk = 22,
  RF_ENDOF = 23
} tagDIZRasterFormatType;

typedef DIZ_ENUM(tagDIZPaperCharacteristicsType) {
  PC_NOT_SET = 0,
  PC_NORMAL = 1,
  PC_BANNER = 2,
  PC_ENVELOPE = 3,
  PC_HAGAKI = 4,
  PC_CARDSTOCK = 5,
  PC_LABEL = 6,
  PC_A5 = 7,
  PC_A4 = 8,
  PC_LEGAL = 9,
  PC_EXECTIVE = 10,
  PC_4X6_IN = 11,
  PC_10X15_CM = 12,
  PC_4X8_IN = 13,
  PC_10X20_CM = 14,
  PC_B5 = 15,
  PC_STATEMENT = 16,
  PC_L = 17,
  PC_2L = 18,
  PC_3_5X5_IN = 19,
  PC_13X18_CM = 20,
  PC_ENDOF = 21
} tagDIZPaperCharacteristicsType;

/* Enumerations known only by their accepted ranges (given beside each). */
typedef uint32_t tagDIZDuplexType;             /* 1 to 3 */
typedef uint32_t tagDIZDuplexDryTimeDelayType; /* 1 to 3 */
typedef uint32_t tagDIZImageSharpeningLevel;   /* 1 to 12 */
typedef uint32_t tagHPEcolorContentType;       /* 1 to 3 */
typedef uint32_t tagGrayScaleType;             /* any value */
typedef uint32_t tagSmartCopyType;             /* any value */
typedef uint32_t tagPageCharacteristicsType;   /* any value */
typedef uint32_t tagDIZCompressionType;        /* compression of a swath */
typedef tagDIZCompressionType tagCompressionType; /* same type, shorter name */

/* Number of alignment values the interface accepts (indexes 0 to 36). */
#define DIZ_ALIGNMENT_VALUE_COUNT 37

/* Drop counts of both cartridge slots, gathered by the processed-data sink. */
typedef struct tagDropCounts {
  uint32_t b4Slot1CartridgeType;
  uint32_t b4Slot1ColorOrderDescriptor;
  uint32_t ab4Slot1DropCount[6];
  uint32_t b4Slot2CartridgeType;
  uint32_t b4Slot2ColorOrderDescriptor;
  uint32_t ab4Slot2DropCount[6];
} tagDropCounts;

/* Printer-command callback: user pointer, command bytes, byte count. */
typedef void (*DIZSendCommandCallback)(void* pUserContext, unsigned char* pbCommand, uint64_t b8Length);

/* Exported name tables; index = value. */
#define DIZ_STATUS_STRING_COUNT 45
DIZ_EXPORT extern const char* const DIZStatusStrings[45];
DIZ_EXPORT extern const char* const DIZInputResolutionTypeStrings[2];
DIZ_EXPORT extern const char* const DIZCartridgeLocationTypeStrings[3];
DIZ_EXPORT extern const char* const DIZColorBankTypeStrings[4];
DIZ_EXPORT extern const char* const DIZCartridgeTypeStrings[7];
DIZ_EXPORT extern const char* const DIZColorOrderDescriptorStrings[5];
DIZ_EXPORT extern const char* const DIZPageIntentTypeStrings[4];
DIZ_EXPORT extern const char* const DIZOutputPrintQualityTypeStrings[6];
DIZ_EXPORT extern const char* const DIZColorPreferenceTypeStrings[5];
DIZ_EXPORT extern const char* const DIZMediaTypeStrings[8];
DIZ_EXPORT extern const char* const DIZPaperTrayLocationTypeStrings[6];
DIZ_EXPORT extern const char* const DIZHalftoneAlgorithmTypeStrings[6];
DIZ_EXPORT extern const char* const DIZAlignmentFieldTypeStrings[12];
DIZ_EXPORT extern const char* const PrinterFamilyStrings[6];
DIZ_EXPORT extern const char* const PrinterSubFamilyStrings[7];
DIZ_EXPORT extern const char* const PrintDirectionStrings[5];
DIZ_EXPORT extern const char* const CartridgeFamilyStrings[7];
DIZ_EXPORT extern const char* const DIZRasterFormatTypeStrings[24];
DIZ_EXPORT extern const char* const DIZPaperCharacteristicsTypeStrings[22];

#ifdef __cplusplus
}
#endif

#endif /* DIZ_DIZENUMS_H */
