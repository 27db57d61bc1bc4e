// Helpers of the command-generator tests: a page record with the values of
// an ordinary pc08 page, a command sink whose receiver keeps copies of the
// lent bytes, and the commands as readable lines.
#pragma once

#include <diz/printercommand.h>
#include <diz/qobjects.h>
#include <pcg/eprintcommandgenerator.h>
#include <pcg/marrowenprintercommand.h>
#include <pcgstub/capture.h>
#include <pcgstub/commandnames.h>
#include <zyta/framework.h>
#include <zyta/pad.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace pcgtest {

using PageInfo = PrinterCommand::tagPrinterCmdPageInfo;

#if defined(CVN_FAMILY_PB08)
constexpr bool kPb08 = true;
#else
constexpr bool kPb08 = false;
#endif

// The element on a framework that has loaded `plugin`, its source pad
// joined to a receiver that copies the lent command bytes.
struct ElementChain {
  explicit ElementChain(const char* plugin) {
    element.SetFramework(&framework);
    ready = framework.AddPlugin(plugin) && element.Initialize() && capture.Initialize() &&
            pcgstub::ConnectPads(&element, &capture);
  }
  int StartDocument(const char* className) {
    QStartDoc doc;
    doc.m_Properties.SetProperty("PrinterCommandClassName", className);
    return element.DataArrived(&doc, 0);
  }

  ZYTA::FRAMEWORK framework;  // outlives the element's object
  EPrintCommandGenerator element;
  pcgstub::Capture capture;
  bool ready = false;
};

// A receiver that only counts what it gets (nothing is kept or allocated),
// for measures and for counts of the sender's own allocations.
class CountingReceiver : public ZYTA::EObject {
 public:
  int Initialize() override { return GetSinkPadCount() ? 1 : AddSinkPad(new ZYTA::SINKPAD(this, 0)); }
  int DataArrived(ZYTA::QObject*, unsigned short) override { return ++items > 0; }
  uint64_t items = 0;
};

// A plain-paper page of a family-4 printer, normal quality, 600 dpi, four
// planes (three colours and black), built from swaths.
inline PageInfo OrdinaryPage() {
  PageInfo p;
  std::memset(&p, 0, sizeof p);
  p.PrinterFamily = PF_SORDAVEL;
  p.PrintQuality = PQ_NORMAL;
  p.MediaType = MT_PLAIN;
#if !defined(CVN_FAMILY_PB08)
  p.RawMediaType = 1;
#endif
  p.PaperCharacteristics = 1;
  p.PaperTrayLocation = PT_TRAY1;
  p.DuplexType = 1;
  p.DuplexDryTimeDelay = 2;
  p.CMYKBinaryDescriptor = 5;
  p.FileType = 12;
  p.Slot2Type = CT_K;
  p.Slot1NumberOfPlanes = 3;
  p.Slot2NumberOfPlanes = 1;
  p.Slot1HorizontalRes = p.Slot2HorizontalRes = 600;
  p.Slot1VerticalRes = p.Slot2VerticalRes = 600;
  p.Slot1HorizontalInputRes = p.Slot2HorizontalInputRes = 600;
  p.Slot1VerticalInputRes = p.Slot2VerticalInputRes = 600;
  p.HorizontalInputResolution = 600;
  p.VerticalInputResolution = 600;
  p.PrintableWidth = 4800;
  p.PrintableHeight = 6600;
  p.PhysicalWidth = 5100;
  p.SwathByteSize = 1000;
  p.MaximumDualHeadMemory = 0xFFFFFFFFu;
  p.NonDraftHorizontalAlignment = 112;
  p.Slot1DraftBidiAlignment = p.Slot2DraftBidiAlignment = 40;
  for (int b = 0; b < 3; ++b) p.Slot1NonDraftBidi[b] = p.Slot2NonDraftBidi[b] = 40;
  p.Slot2SkewValue = 8;
  return p;
}

inline PageInfo RasterPage() {
  PageInfo p = OrdinaryPage();
  p.SwathByteSize = 0;
  return p;
}

// A command sink whose receiver keeps a copy of every command.
struct Sink {
  Sink() {
    capture.Initialize();
    pad.SetPeer(capture.GetSinkPad(0));
    send.Initialize(&pad);
  }
  // The commands as readable lines (moves with their distance).
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const auto& c : capture.Commands()) out.push_back(pcgstub::DescribeCommand(c));
    return out;
  }
  // The names only.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& c : capture.Commands()) {
      const char* name = pcgstub::NameOf(c.data(), c.size());
      out.push_back(name ? name : "?");
    }
    return out;
  }
  std::vector<unsigned char> Last() const {
    auto all = capture.Commands();
    return all.empty() ? std::vector<unsigned char>() : all.back();
  }

  pcgstub::Capture capture;
  ZYTA::SOURCEPAD pad;
  SendCommand send;
};

inline std::string Hex(const std::vector<unsigned char>& bytes) {
  std::string out;
  char two[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, i ? " %02X" : "%02X", bytes[i]);
    out += two;
  }
  return out;
}

// Hex text ("1B 2A ...", spaces and line breaks ignored) to bytes.
inline std::vector<unsigned char> Bytes(const char* hex) {
  std::vector<unsigned char> out;
  unsigned value = 0;
  int digits = 0;
  for (const char* p = hex; *p; ++p) {
    int d = -1;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    if (d < 0) continue;
    value = value * 16 + static_cast<unsigned>(d);
    if (++digits == 2) {
      out.push_back(static_cast<unsigned char>(value));
      value = 0;
      digits = 0;
    }
  }
  return out;
}

}  // namespace pcgtest
