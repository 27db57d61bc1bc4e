// The colour element: contone RGB, RGB-plus-tag and gray lines become planar
// ink lines through the page's colour-table bins, replicated to the print
// mode's vertical resolution.
#pragma once

#include <diz/qerror.h>
#include <diz/qraster.h>
#include <zyta/eobject.h>

#include <cstdio>
#include <string>

#include "dizcolor/colortypes.h"

class CoCoWrapper;
class InputRaster;
class ReadLUT;
class QStartPage;

class EColorInline : public ZYTA::EObject {
 public:
  EColorInline();
  ~EColorInline() override;
  int Initialize() override;
  int DataArrived(ZYTA::QObject* item, unsigned short sinkPadIndex) override;

  int GetColorCartridgeSetType();
  int AllocateMemory();
  int GetNumPix(unsigned short useAlternateModes);

  uint32_t NumPix() const { return m_b4NumPix; }
  tagColorCartridgeSetType CartridgeSet() const { return m_eCartridgeSet; }
  CoCoWrapper* GetColorCorrection() { return m_pCoCo; }

 private:
  int PageStart(QStartPage* page);
  int Line(QRGBContoneRaster* raster);
  void EndPage();
  int FailPage(int32_t id, const char* text);
  void CorrectColors(QStartPage* page);
  int PushOn(ZYTA::QObject* item);
  std::string FrameworkText(const char* key);
#ifdef CVN_MONOLITHIC
  // Opens the page's colour-parameter log when "LogColor" is on and the
  // framework carries "DocumentName"; CloseColorLog detaches and closes it.
  void OpenColorLog(ZYTA::PROPERTIES* page);
  void CloseColorLog();
  FILE* m_fpColorLog = nullptr;  // owned, open only while the bin list is read
#endif

  ReadLUT* m_pTable = nullptr;
  InputRaster* m_pRaster = nullptr;
  CoCoWrapper* m_pCoCo = nullptr;
  uint32_t m_b4PrintableWidth = 0;
  uint32_t m_b4AllocatedWidth = 0;
  uint32_t m_b4NumPix = 1;
  uint32_t m_b4VerticalInputResolution = 0;
  uint32_t m_b4RasterFormat = 0;
  uint16_t m_b2UseAlternateModes = 0;
  int32_t m_sb4Descriptor = 0;
  int32_t m_sb4MediaType = 0, m_sb4RawMediaType = 0, m_sb4ColorPreference = 0, m_sb4PageIntent = 0;
  int32_t m_sb4PrintQuality = 0, m_sb4PaperCharacteristics = 0;
  tagColorCartridgeSetType m_eCartridgeSet = 42;
  int32_t m_sb4DuplexType = 0;
  int32_t m_sb4PrinterFamily = 0;
  QCMYKContoneRaster m_Output;
  unsigned char* m_pbOutput = nullptr;  // owned
  uint32_t m_b4Planes = 0;
  QError m_Error;
};
