// Swath-setup interface: the object that the engine core creates by the name
// "PSS" at document start. Command-generator plug-ins derive their own PSS
// from PSSBase; the core holds it only through this interface and deletes it
// through the virtual destructor before the framework unloads the plug-in.
//
// Every operation answers a DIZ status (0 success) unless noted. Output
// pointers that are null answer 1 and write nothing.
//
// A plug-in factory answers "PSS" from CreateObject with the object
// converted to PSSBase* first and then to void*, since the core converts
// the untyped pointer straight back to PSSBase*.
#pragma once

#include <diz/dizenums.h>

namespace ZYTA {
class FRAMEWORK;
class PROPERTIES;
class EPipeline;
}  // namespace ZYTA
class Printer;
class PrintJob;

class DIZ_EXPORT PSSBase {
public:
    static constexpr unsigned kNameSize = 550;  // class names and paths, zero included

    // The five class names under their start-document keys, in the order the
    // core asks for them.
    struct ClassNameGetter {
        const char* key;
        unsigned (PSSBase::*get)(char* buffer, unsigned short size);
    };
    static const ClassNameGetter kClassNameGetters[5];

    PSSBase();
    virtual ~PSSBase();
    PSSBase(const PSSBase&) = delete;
    PSSBase& operator=(const PSSBase&) = delete;

    virtual unsigned Initialize();
    virtual unsigned GetMovementManagerClassName(char* buffer, unsigned short size);
    virtual unsigned GetPrintModeInfoClassName(char* buffer, unsigned short size);
    virtual unsigned GetPrinterCommandClassName(char* buffer, unsigned short size);
    virtual unsigned GetDotManagementClassName(char* buffer, unsigned short size);
    virtual unsigned GetCoCoClassName(char* buffer, unsigned short size);
    virtual unsigned GetBinaryCMYKDescriptor(ZYTA::PROPERTIES* target);
    // Non-zero when the chain was built, initialised and has sink pad 0.
    virtual int GetPipeline(char* pipeFilePath, ZYTA::EPipeline* pipeline);
    virtual unsigned GetPrinterFamily(tagPrinterFamily* family);
    virtual unsigned GetPrinterSubFamily(tagPrinterSubFamily* subFamily);
    virtual unsigned GetCompressionType(tagDIZCompressionType* compression);
    virtual unsigned GetFadeKEdgeToEdgeOption(unsigned int* value);
    virtual unsigned GetExpandEdgeToEdgeRasters(unsigned int* value);
    virtual unsigned GetCartridgeFamily(tagDIZCartridgeLocationType slot, tagCartridgeFamily* family);
    virtual unsigned GetPrintDirection(tagDIZCartridgeLocationType slot, tagPrintDirection* direction);
    virtual unsigned GetDualPrintingOption(unsigned int* value);
    virtual unsigned GetOverSprays(unsigned int* top, unsigned int* left, unsigned int* bottom,
                                   unsigned int* right);
    virtual unsigned GetBuildSwaths(unsigned int* value);
    virtual unsigned GetSendRGB(unsigned int* value);
    virtual unsigned GetAzurline(unsigned int* value);
    virtual unsigned VerifyPrinterSettings();
    virtual unsigned VerifyJobSettings();
    virtual unsigned SetPrinter(Printer* printer);
    virtual unsigned SetPrintJob(PrintJob* job);
    virtual unsigned SetFramework(ZYTA::FRAMEWORK* framework);
    virtual unsigned SetPluginPaths(char* hpepPath, char* hpehPath, char* hpecPath);
    virtual unsigned SetConfigFile(char* path);
    virtual unsigned MapRequestedPrintQuality();
    virtual unsigned ValidatePrinterID(unsigned int printerId);
    // Builds the family's element chain in code; non-zero on success.
    virtual int BuildPipeline(ZYTA::EPipeline* pipeline) = 0;
    // 0 makes SetConfigFile answer 3.
    virtual int ReadConfigFile();

protected:
    // Accepted-value lists end at their end value; searching stops there.
    static bool InList(const unsigned int* list, unsigned count, unsigned endValue, unsigned value);
    static unsigned CopyName(const char* name, char* buffer, unsigned short size);
    static void SetName(char* target, const char* name);

    int m_sb4LeftMarginMin = 0, m_sb4LeftMarginMax = 0;
    int m_sb4TopMarginMin = 0, m_sb4TopMarginMax = 0;
    unsigned m_b4PrintableWidthMin = 0, m_b4PrintableWidthMax = 0;
    unsigned m_b4PrintableHeightMin = 0, m_b4PrintableHeightMax = 0;
    unsigned m_b4PhysicalWidthMin = 0, m_b4PhysicalWidthMax = 0;
    tagPrinterFamily m_ePrinterFamily{};
    tagPrinterSubFamily m_ePrinterSubFamily{};
    tagCartridgeFamily m_eSlot1CartridgeFamily{}, m_eSlot2CartridgeFamily{};
    unsigned int m_aePaperTrays[16];          // ended by 5 (PT_ENDOF)
    unsigned int m_aeMediaTypes[25];          // ended by 19
    unsigned int m_aePaperCharacteristics[25];  // ended by 21 (PC_ENDOF)
    unsigned int m_aeSlot1Cartridges[16];     // ended by 6 (CT_ENDOF)
    unsigned int m_aeSlot2Cartridges[16];     // ended by 6 (CT_ENDOF)
    unsigned m_b4OverSprayTop = 0, m_b4OverSprayBottom = 0;
    unsigned m_b4OverSprayLeft = 0, m_b4OverSprayRight = 0;
    unsigned m_b4PageLengthLimit = 3300;
    unsigned m_fDualHeadPrinting = 0;
    unsigned m_fFadeKEdgeToEdge = 0;
    unsigned int m_aePrintQualities[16];      // ended by 6
    unsigned m_fBuildSwaths = 0, m_fSendRGB = 0, m_b4Azurline = 0;
    char m_achMovementClassName[kNameSize] = {};
    char m_achPrintModeClassName[kNameSize] = {};
    char m_achPrinterCommandClassName[kNameSize] = {};
    char m_achDotManagementClassName[kNameSize] = {};
    char m_achCoCoClassName[kNameSize] = {};
    tagDIZCartridgeType m_eSlot1Cartridge{}, m_eSlot2Cartridge{};
    unsigned m_fSlot1Use = 0, m_fSlot2Use = 0;
    ZYTA::PROPERTIES* m_pBinaryDescriptor;  // owned
    Printer* m_pPrinter = nullptr;
    PrintJob* m_pPrintJob = nullptr;
    ZYTA::FRAMEWORK* m_pFramework = nullptr;
    ZYTA::PROPERTIES* m_pConfig;  // owned
    char m_achConfigFile[kNameSize] = {};
    unsigned short m_b2UseDebugSettings = 0;
    char m_achHpepPath[kNameSize] = {};
    char m_achHpehPath[kNameSize] = {};
    char m_achHpecPath[kNameSize] = {};
};
