// The dot-management element ("EDotManagement"), between the halftone element
// and the swath builder: hands every halftoned line of a page to the
// family's dot-management object, which may replace it by a filtered line of
// doubled resolution (and a second line below it), and passes everything
// else on unchanged. One element serves every family; the object comes from
// the start-document name "DotManagementClassName".
//
// A page the object must process but cannot (no usable horizontal
// resolution: error 14; no filter: error 8) fails at its start with an error
// item and its lines are refused; a line that does not fit the page is
// refused with error 13.
#pragma once

#include <diz/binarydescriptor.h>
#include <diz/qerror.h>
#include <diz/qraster.h>
#include <zyta/eobject.h>

#include <cstdint>

class DmBase;

class EDotManagement : public ZYTA::EObject {
 public:
  static constexpr unsigned kClassNameLength = 550;

  EDotManagement();
  ~EDotManagement() override;

  // Creates the source pad and sink pad 0; 1 when both exist.
  int Initialize() override;
  int DataArrived(ZYTA::QObject* item, unsigned short sinkPadIndex) override;

  DmBase* GetDotManagement() const { return m_pDotManagement; }

 private:
  int StartDocument(ZYTA::QObject* item);
  int StartPage(ZYTA::QObject* item);
  int EndPage(ZYTA::QObject* item);
  int EndDocument(ZYTA::QObject* item);
  int BinaryRaster(QCMYKBinaryRaster* line);
  int ProcessedRaster(QCMYKBinaryRaster* line);
  // Bytes of a processed line at output resolution, 0 when the resolutions
  // give none.
  static uint32_t BytesPerLine(ZYTA::QObject* page, unsigned planes, bool* resolutionUsable);
  int Forward(ZYTA::QObject* item);
  // Sends the error item; answers 0.
  int ReportError(int32_t id, const char* text);

  DmBase* m_pDotManagement = nullptr;  // owned, from the start of a document to its end
  ZYTA::SOURCEPAD* m_pSourcePad = nullptr;
  tagBinaryCMYKDescriptor m_eDescriptor = 0;
  int32_t m_sb4Active = 0;  // StartPage's answer for the current page
  uint32_t m_fSameWidth = 0;
  uint8_t m_bPlanes = 0;
  uint8_t m_bSentPlanes = 0;  // plane widths of a sent line
  uint8_t m_bInputColors = 0;
  int32_t m_sb4PageError = 0;  // non-zero: the current page failed with this error
  QCMYKBinaryRaster m_Output;  // refilled and sent for every processed line
  QError m_Error;
};
