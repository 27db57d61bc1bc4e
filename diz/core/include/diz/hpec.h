// C interface of the host print engine core library (libcvnpa08hpec,
// libcvnpb08hpec). The print-job engine loads the library by path and binds
// these functions by name; every function except the create and destroy
// functions and GetFactory takes the handle first and answers a DIZ status
// (0 success, 43 for a null handle). Statuses that elements of the pipeline
// report are passed through unchanged, so the result type is a plain
// unsigned number rather than the named status enumeration.
#pragma once

#include <diz/dizenums.h>

// Printhead colour-correction data (SetPrintheadCoCoData) corrects colours
// only when it holds a whole record: one leading byte and a 266-byte
// printhead record. Shorter data is kept and changes nothing.
constexpr unsigned int kDIZPrintheadCoCoBytes = 267;

class HostPrintEngine;
namespace ZYTA {
class Factory;
}

extern "C" {

// DIZSendCommandCallback (dizenums.h) receives every printer command; the
// bytes are valid only during the call.

// Engine and document functions.
DIZ_EXPORT HostPrintEngine* CreateHostPrintEngine(void);
DIZ_EXPORT void DestroyHostPrintEngine(HostPrintEngine* h);
DIZ_EXPORT unsigned int DIZInitialize(HostPrintEngine* h, char* pchMechanismPrefix, char* pchPrintheadPrefix,
                           char* pchCommonPrefix);
DIZ_EXPORT unsigned int DIZStartDoc(HostPrintEngine* h, DIZSendCommandCallback callback, char* pchColorDataFileName,
                         unsigned char* pbDownloadData, unsigned int b4LengthDownloadData,
                         unsigned int b4PrinterID, void* user);
DIZ_EXPORT unsigned int DIZStartPage(HostPrintEngine* h);
DIZ_EXPORT unsigned int DIZSendBand(HostPrintEngine* h, unsigned int b4Xstart, unsigned int b4Ystart,
                         unsigned int b4NumRasters, unsigned int b4PixelsPerRaster,
                         unsigned int b4BytesPerRaster, unsigned char* pbRasterData);
DIZ_EXPORT unsigned int DIZEndPage(HostPrintEngine* h, unsigned int fAbortFlag);
DIZ_EXPORT unsigned int DIZEndDoc(HostPrintEngine* h, unsigned int fAbortFlag);
DIZ_EXPORT unsigned int SetPipefilePath(HostPrintEngine* h, char* directory);
DIZ_EXPORT unsigned int ValidateProperties(HostPrintEngine* h);
DIZ_EXPORT unsigned int GetDropCounts(HostPrintEngine* h, tagDropCounts* counts);
// GetFactory (the plug-in entry, declared in <zyta/factory.h>) completes the twelve.

// Only the one-library engines of family 6 export these four. The document
// name: setter in states 2, 5 and 7, a name of 551 characters or more answers
// 1 but still becomes the next first page's "DocumentName"; the getter points
// at the record's copy. The physical page height: 0 refused (13); the getter
// works in any state.
DIZ_EXPORT unsigned int GetDocumentName(HostPrintEngine* h, char** pchDocumentName);
DIZ_EXPORT unsigned int SetDocumentName(HostPrintEngine* h, char* pchDocumentName);
DIZ_EXPORT unsigned int GetPhysicalHeight(HostPrintEngine* h, unsigned int* b4PhysicalHeight);
DIZ_EXPORT unsigned int SetPhysicalHeight(HostPrintEngine* h, unsigned int b4PhysicalHeight);

// Attribute setters (accepted in states 2, 5 and 7; an accepted value moves
// the engine to state 7) and getters (any state).
DIZ_EXPORT unsigned int SetInputResolution(HostPrintEngine* h, tagDIZInputResolutionType type, unsigned int dpi);
DIZ_EXPORT unsigned int GetInputResolution(HostPrintEngine* h, tagDIZInputResolutionType type, unsigned int* dpi);
DIZ_EXPORT unsigned int SetLeftMargin(HostPrintEngine* h, int value);
DIZ_EXPORT unsigned int GetLeftMargin(HostPrintEngine* h, int* value);
DIZ_EXPORT unsigned int SetTopMargin(HostPrintEngine* h, int value);
DIZ_EXPORT unsigned int GetTopMargin(HostPrintEngine* h, int* value);
DIZ_EXPORT unsigned int SetPrintableWidth(HostPrintEngine* h, unsigned int value);
DIZ_EXPORT unsigned int GetPrintableWidth(HostPrintEngine* h, unsigned int* value);
DIZ_EXPORT unsigned int SetPhysicalWidth(HostPrintEngine* h, unsigned int value);
DIZ_EXPORT unsigned int GetPhysicalWidth(HostPrintEngine* h, unsigned int* value);
DIZ_EXPORT unsigned int SetPrintableHeight(HostPrintEngine* h, unsigned int value);
DIZ_EXPORT unsigned int GetPrintableHeight(HostPrintEngine* h, unsigned int* value);
DIZ_EXPORT unsigned int SetInstalledCartridge(HostPrintEngine* h, tagDIZCartridgeLocationType location,
                                   tagDIZCartridgeType type, unsigned int use);
DIZ_EXPORT unsigned int GetInstalledCartridge(HostPrintEngine* h, tagDIZCartridgeLocationType location,
                                   tagDIZCartridgeType* type, unsigned int* use);
DIZ_EXPORT unsigned int SetGrayscaleOutput(HostPrintEngine* h, tagGrayScaleType value);
DIZ_EXPORT unsigned int GetGrayscaleOutput(HostPrintEngine* h, tagGrayScaleType* value);
DIZ_EXPORT unsigned int SetSmartCopy(HostPrintEngine* h, tagSmartCopyType value);
DIZ_EXPORT unsigned int GetSmartCopy(HostPrintEngine* h, tagSmartCopyType* value);
DIZ_EXPORT unsigned int SetDIZRasterFormat(HostPrintEngine* h, tagDIZRasterFormatType value);
DIZ_EXPORT unsigned int GetDIZRasterFormat(HostPrintEngine* h, tagDIZRasterFormatType* value);
DIZ_EXPORT unsigned int SetHalftoneAlgorithm(HostPrintEngine* h, tagDIZHalftoneAlgorithmType value);
DIZ_EXPORT unsigned int GetHalftoneAlgorithm(HostPrintEngine* h, tagDIZHalftoneAlgorithmType* value);
DIZ_EXPORT unsigned int SetAlignmentInformation(HostPrintEngine* h, tagDIZAlignmentFieldType index, unsigned int value);
DIZ_EXPORT unsigned int GetAlignmentInformation(HostPrintEngine* h, tagDIZAlignmentFieldType index, unsigned int* value);
DIZ_EXPORT unsigned int SetPageIntent(HostPrintEngine* h, tagDIZPageIntentType value);
DIZ_EXPORT unsigned int GetPageIntent(HostPrintEngine* h, tagDIZPageIntentType* value);
DIZ_EXPORT unsigned int SetColorContent(HostPrintEngine* h, tagHPEcolorContentType value);
DIZ_EXPORT unsigned int GetColorContent(HostPrintEngine* h, tagHPEcolorContentType* value);
DIZ_EXPORT unsigned int SetMediaType(HostPrintEngine* h, tagDIZMediaType value);
DIZ_EXPORT unsigned int GetMediaType(HostPrintEngine* h, tagDIZMediaType* value);
DIZ_EXPORT unsigned int SetOutputPrintQuality(HostPrintEngine* h, tagDIZOutputPrintQualityType value);
DIZ_EXPORT unsigned int GetOutputPrintQuality(HostPrintEngine* h, tagDIZOutputPrintQualityType* value);
DIZ_EXPORT unsigned int SetColorPreference(HostPrintEngine* h, tagDIZColorPreferenceType value);
DIZ_EXPORT unsigned int GetColorPreference(HostPrintEngine* h, tagDIZColorPreferenceType* value);
DIZ_EXPORT unsigned int SetDuplexDryTimeDelay(HostPrintEngine* h, tagDIZDuplexDryTimeDelayType value);
DIZ_EXPORT unsigned int GetDuplexDryTimeDelay(HostPrintEngine* h, tagDIZDuplexDryTimeDelayType* value);
DIZ_EXPORT unsigned int SetDuplexType(HostPrintEngine* h, tagDIZDuplexType value);
DIZ_EXPORT unsigned int GetDuplexType(HostPrintEngine* h, tagDIZDuplexType* value);
DIZ_EXPORT unsigned int SetPaperTray(HostPrintEngine* h, tagDIZPaperTrayLocationType value);
DIZ_EXPORT unsigned int GetPaperTray(HostPrintEngine* h, tagDIZPaperTrayLocationType* value);
DIZ_EXPORT unsigned int SetUseBothTrays(HostPrintEngine* h, unsigned int value);
DIZ_EXPORT unsigned int GetUseBothTrays(HostPrintEngine* h, unsigned int* value);
DIZ_EXPORT unsigned int SetEdgeDetection(HostPrintEngine* h, unsigned int value);
DIZ_EXPORT unsigned int GetEdgeDetection(HostPrintEngine* h, unsigned int* value);
DIZ_EXPORT unsigned int SetQuickPick(HostPrintEngine* h, unsigned int value);
DIZ_EXPORT unsigned int GetQuickPick(HostPrintEngine* h, unsigned int* value);
DIZ_EXPORT unsigned int SetEdgeToEdge(HostPrintEngine* h, unsigned int value);
DIZ_EXPORT unsigned int GetEdgeToEdge(HostPrintEngine* h, unsigned int* value);
DIZ_EXPORT unsigned int SetPaperCharacteristics(HostPrintEngine* h, tagDIZPaperCharacteristicsType value);
DIZ_EXPORT unsigned int GetPaperCharacteristics(HostPrintEngine* h, tagDIZPaperCharacteristicsType* value);
DIZ_EXPORT unsigned int SetImageSharpeningLevel(HostPrintEngine* h, tagDIZImageSharpeningLevel value);
DIZ_EXPORT unsigned int GetImageSharpeningLevel(HostPrintEngine* h, tagDIZImageSharpeningLevel* value);
DIZ_EXPORT unsigned int SetPageCharacteristics(HostPrintEngine* h, tagPageCharacteristicsType value);
DIZ_EXPORT unsigned int GetPageCharacteristics(HostPrintEngine* h, tagPageCharacteristicsType* value);
DIZ_EXPORT unsigned int SetPrintMaximumResolution(HostPrintEngine* h, unsigned int value);
DIZ_EXPORT unsigned int GetPrintMaximumResolution(HostPrintEngine* h, unsigned int* value);
DIZ_EXPORT unsigned int SetPaperSize(HostPrintEngine* h, unsigned int value);
DIZ_EXPORT unsigned int GetPaperSize(HostPrintEngine* h, unsigned int* value);
DIZ_EXPORT unsigned int SetPrinterSerialNumber(HostPrintEngine* h, char* serial);
DIZ_EXPORT unsigned int GetPrinterSerialNumber(HostPrintEngine* h, char** serial);
DIZ_EXPORT unsigned int SetPrintheadCoCoData(HostPrintEngine* h, tagDIZCartridgeType type, unsigned char* data,
                                  unsigned int length);
DIZ_EXPORT unsigned int GetPrintheadCoCoData(HostPrintEngine* h, tagDIZCartridgeType type, unsigned char** data,
                                  unsigned int* length);
DIZ_EXPORT unsigned int SetCocoBinPathName(HostPrintEngine* h, char* path);
DIZ_EXPORT unsigned int GetCocoBinPathName(HostPrintEngine* h, char** path);

}  // extern "C"
