// ESwathBuilder: the pipeline element between dot management and the
// printer-command generator. It hands every binary raster line of a page to
// its print controller, which builds printhead swaths and sends them as
// QSwath items through the element's source pad; at every page end it sends
// the page's drop counts. At document start it creates, by the names the
// start-document item carries, the movement planner and the print mode; it
// owns both, the controller and the drop-count item. With the page property
// "BuildSwaths" 0 it passes the rasters through unchanged.
#pragma once

#include <diz/binarydescriptor.h>
#include <diz/dizenums.h>
#include <diz/printcontroller.h>
#include <diz/qerror.h>
#include <diz/sendswath.h>
#include <zyta/eobject.h>
#include <zyta/factory.h>

#include <cstdint>

class Movement;
class PrintModeInfo;

class DIZ_EXPORT ESwathBuilder : public ZYTA::EObject {
 public:
  static constexpr unsigned kClassNameSize = 550;

  ESwathBuilder();
  ~ESwathBuilder() override;

  int Initialize() override;
  int DataArrived(ZYTA::QObject* item, unsigned short sinkPadIndex) override;

  PrintController* GetPrintController() const { return m_pController; }
  PrintModeInfo* GetPrintModeInfo() const { return m_pPrintMode; }

 private:
  int StartDocument(ZYTA::QObject* item);
  int StartPage(ZYTA::QObject* item);
  int BinaryRaster(ZYTA::QObject* item);
  int EndPage(ZYTA::QObject* item);
  int EndDocument(ZYTA::QObject* item);
  int Forward(ZYTA::QObject* item);
  // Sends a new error item; answers 0.
  int ReportError(int32_t id, const char* text);
  int ReportStartDocError(int32_t id, const char* text);
  void ReadPageInfo(ZYTA::PROPERTIES& page, const tagBinaryDescriptorInfo& d);
  void ReadBidiAlignment(ZYTA::PROPERTIES& page, const tagBinaryDescriptorInfo& d);
  uint32_t CompressWhiteSpace(uint32_t line);

  ZYTA::SOURCEPAD* m_pSourcePad = nullptr;  // owned by the element base once added
  PrintController* m_pController = nullptr;  // owned
  PrintModeInfo* m_pPrintMode = nullptr;     // owned
  Movement* m_pMovement = nullptr;           // owned
  ZYTA::QObject* m_pDropCounts = nullptr;    // owned, a QDropCounts
  QError m_Error;
  SendSwath m_Sender;
  uint32_t m_b4NextLine = 0;
  uint32_t m_b4LastPageLine = 0;
  uint32_t m_ab4BytesPerRow[2] = {};
  int32_t m_asb4SlotType[2] = {};
  int32_t m_asb4ColorOrder[2] = {};
  int32_t m_sb4PrintQuality = PQ_NORMAL;
  int32_t m_sb4MediaType = MT_PLAIN;
  uint32_t m_b4WhiteSpaceShift = 0;
  uint32_t m_fBuildSwaths = 1;
  uint32_t m_fPageFailed = 0;  // the page could not be set up: its lines are refused
  uint32_t m_fPageOpen = 0;    // a page has started and not yet ended
  int32_t m_i4PageFailureID = 0;
  const char* m_pchPageFailure = "";
  PrintController::tagPrinterCntlPageInfo m_PageInfo = {};
  tagBinaryDescriptorInfo m_Descriptor = {};
};

namespace FACTORY {

// Element "ESwathBuilder"; objects "ColorLayer", "ColorLayerDataHeap",
// "PrintController", "Rotator4aa", "Rotator8", "SendSwath" and the shingle
// classes by their names.
class DIZ_EXPORT SwathBuilderFactory : public ZYTA::LibraryFactory {
 public:
  ZYTA::EObject* CreateElement(const char* name) override;
  void* CreateObject(const char* name) override;
};

}  // namespace FACTORY
