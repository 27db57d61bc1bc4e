// The last element of the engine's chain: turns the queue items of a
// document into calls on a printer-command object, whose commands leave
// through the element's command sink as QPrintCommand items on source pad 0.
//
// The object is created at each start of document by the name the item
// carries ("PrinterCommandClassName"). A page's settings are gathered at the
// start-page item; the object's page start waits for the swath-size item when
// the page builds swaths (a raster or end-page item runs it when no size item
// came). Failures leave as one QError item with the answer 0.
#pragma once

#include <diz/printercommand.h>
#include <diz/qerror.h>
#include <zyta/eobject.h>

#include <cstdint>

class EPrintCommandGenerator : public ZYTA::EObject {
 public:
  EPrintCommandGenerator();
  ~EPrintCommandGenerator() override;  // deletes the printer-command object

  // Source pad 0 (the command sink pushes through it) and sink pad 0. 0 when
  // a pad or the sink's item cannot be had.
  int Initialize() override;
  int DataArrived(ZYTA::QObject* item, unsigned short sinkPadIndex) override;

  // For those who look at what the element holds.
  PrinterCommand* GetPrinterCommand() const { return m_pPrinterCommand; }
  const PrinterCommand::tagPrinterCmdPageInfo& GetPageInfo() const { return m_PageInfo; }

  // Texts of the error items.
  static const char kNoObject[];
  static const char kStartDocumentFailed[];
  static const char kStartPageFailed[];
  static const char kWithinStartPage[];

 private:
  int DispatchItem(ZYTA::QObject* item);
  int StartDocument(ZYTA::QObject* item);
  int StartPage(ZYTA::QObject* item);
  int SwathSize(ZYTA::QObject* item);
  int EndPage(ZYTA::QObject* item);
  int EndDocument(ZYTA::QObject* item);
  int Raster(ZYTA::QObject* item);
  int Swath(ZYTA::QObject* item);

  void GatherPage(ZYTA::QObject* item);
  // Runs a start of page that still waits; 1 when none waited or it started.
  int RunPendingStartPage();
  // Marks the page by the object's answer; answers it.
  uint32_t StartPrinterPage();
  int Forward(ZYTA::QObject* item);
  int ReportError(int32_t id, const char* text);

  QError m_Error;
  PrinterCommand::tagPrinterCmdPageInfo m_PageInfo;
  uint32_t m_fStartPagePending;
  PrinterCommand* m_pPrinterCommand;  // owned
  ZYTA::SOURCEPAD* m_pSourcePad;      // owned through the base
  ZYTA::SINKPAD* m_pSinkPad;          // owned through the base
  uint32_t m_fBuildSwaths;
  SendCommand m_SendCommand;
  // The page's start failed: none of its swaths or rasters reach the object.
  uint32_t m_fPageFailed;
};
