// A printer-command object that writes nothing and keeps every call it gets,
// with copies of the records lent to it. Its answers come from the element's
// settings, section "RecordingPrinterCommand": "StartDocumentAnswer",
// "StartPageAnswer", "PrintSwathAnswer", "SendRasterAnswer" (default 1 each),
// read at every call.
#pragma once

#include <diz/printercommand.h>
#include <zyta/properties.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace pcgstub {

class RecordingPrinterCommand : public PrinterCommand {
 public:
  enum Op { kStartDocument, kStartPage, kPrintSwath, kSendRaster, kEndPage, kEndDocument, kTestInvariant };

  struct Call {
    Op op;
    uint32_t abortFlag = 0;
    uint32_t raster[6] = {};  // x start, y start, start and end offsets, pixels, bytes
    const unsigned char* rasterBytes = nullptr;
    tagPrinterCmdPageInfo page{};
    tagPrinterCmdSwathInfo swath{};
  };

  uint32_t EndPage(uint32_t abortFlag) override {
    Record(kEndPage).abortFlag = abortFlag;
    return 1;
  }
  uint32_t EndDocument(uint32_t abortFlag) override {
    Record(kEndDocument).abortFlag = abortFlag;
    return 1;
  }
  uint32_t StartPage(tagPrinterCmdPageInfo* page) override {
    Record(kStartPage).page = *page;
    return Answer("StartPageAnswer");
  }
  uint32_t StartDocument(SendCommand* sink) override {
    Record(kStartDocument);
    m_pSink = sink;
    return Answer("StartDocumentAnswer");
  }
  uint32_t PrintSwath(tagPrinterCmdSwathInfo* swath) override {
    Record(kPrintSwath).swath = *swath;
    return Answer("PrintSwathAnswer");
  }
  uint32_t SendRasterToPrinter(uint32_t xStart, uint32_t yStart, uint32_t xStartOffset, uint32_t xEndOffset,
                               uint32_t pixels, uint32_t bytes, unsigned char* raster) override {
    Call& call = Record(kSendRaster);
    const uint32_t values[6] = {xStart, yStart, xStartOffset, xEndOffset, pixels, bytes};
    std::memcpy(call.raster, values, sizeof values);
    call.rasterBytes = raster;
    return Answer("SendRasterAnswer");
  }
  void TestInvariant(const char*, uint16_t) override { Record(kTestInvariant); }
  void SetDebugProperties(ZYTA::PROPERTIES* settings) override { m_pSettings = settings; }

  std::vector<Call> calls;
  ZYTA::PROPERTIES* m_pSettings = nullptr;  // not owned
  SendCommand* m_pSink = nullptr;           // not owned

 private:
  Call& Record(Op op) {
    calls.emplace_back();
    calls.back().op = op;
    return calls.back();
  }
  uint32_t Answer(const char* key) const {
    uint32_t answer = 1;
    if (m_pSettings) m_pSettings->GetProperty(key, &answer, 1u, "RecordingPrinterCommand");
    return answer;
  }
};

}  // namespace pcgstub
