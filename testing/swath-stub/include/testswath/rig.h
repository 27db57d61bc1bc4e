// A swath builder in a framework of its own, with the core and this test
// library loaded as plug-ins, wired to a capture element that keeps copies of
// everything the builder sends. Pages are fed as bit planes.
#pragma once

#include <diz/printercommand.h>
#include <diz/swathbuilder.h>
#include <testswath/rebuild.h>
#include <zyta/eobject.h>
#include <zyta/framework.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testswath {

struct CapturedSwath {
  PrinterCommand::tagPrinterCmdSwathInfo info;  // m_pbSwathStart points into bytes
  std::vector<unsigned char> bytes;             // the whole swath buffer
};

using Properties = std::map<std::string, std::string>;

// The element at the end of the builder: keeps copies of what arrives and
// rebuilds the page from the swaths as they come.
class Capture : public ZYTA::EObject {
 public:
  int Initialize() override;
  int DataArrived(ZYTA::QObject* item, unsigned short pad) override;

  std::vector<unsigned short> types;  // every item's type, in order
  std::vector<CapturedSwath> swaths;
  std::vector<Properties> swathSizes, errors, dropCounts, startPages;
  std::vector<uint32_t> rasterLines;  // lines passed through unchanged
  int answer = 1;                     // what DataArrived answers
  int answerSwath = 1;                // what it answers for a swath
  bool keepSwaths = true;             // false: swaths are only counted
  size_t swathCount = 0;
  Printhead* head = nullptr;          // from "Slot1PrintHead" of the last page start
  std::unique_ptr<PageRebuilder> page;
  uint64_t dotsTwice = 0;
  ESwathBuilder* builder = nullptr;
};

// A page as bit planes (one bit per pixel, MSB first, rows of (width + 7) / 8
// bytes).
struct Planes {
  uint32_t width = 0, height = 0;
  std::vector<std::vector<uint8_t>> plane;  // plane -> height x stride bytes
  Planes(uint32_t w, uint32_t h, unsigned planes);
  uint32_t Stride() const { return (width + 7) / 8; }
  void Set(unsigned p, uint32_t y, uint32_t x);
  bool Get(unsigned p, uint32_t y, uint32_t x) const;
  uint64_t Count(unsigned p) const;
};

struct PageSettings {
  static constexpr uint32_t kFromPlanes = 0xFFFFFFFFu;
  uint32_t dpi = 600;    // input resolution, both directions
  uint32_t ratio = 1;    // print rows per input line
  int32_t quality = PQ_NORMAL;
  int32_t media = MT_PLAIN;
  int32_t family = 0;
  int32_t descriptor = 1000;
  uint32_t buildSwaths = 1;
  uint32_t slot2VerticalRes = 0;
  uint32_t pageVerticalInputRes = kFromPlanes;  // page key "VerticalInputResolution" (else dpi)
  uint32_t modeVerticalInputRes = kFromPlanes;  // descriptor "Slot1VerticalInputRes" (else dpi)
  uint32_t printableHeight = kFromPlanes;       // page key (else the planes' height)
  uint32_t abort = 0;
};

class SwathRig {
 public:
  // `libDir` holds libcvntestpa08hpec.so (the core's test build) and
  // libcvntestpa08swath.so.
  explicit SwathRig(const std::string& libDir);
  ~SwathRig();
  SwathRig(const SwathRig&) = delete;
  SwathRig& operator=(const SwathRig&) = delete;

  bool Ready() const { return builder != nullptr; }
  // A setting of the builder (section "ESwathBuilder"), e.g. "TestPasses".
  void Set(const char* key, int32_t value);

  int StartDocument(const char* movement = "TestMovement", const char* mode = "TestPMI");
  int StartPage(const Planes& planes, const PageSettings& settings = PageSettings());
  // Sends line y (skipped when blank unless `sendBlank`); answers the push.
  int SendLine(const Planes& planes, uint32_t y, bool sendBlank = false, uint32_t paddedPlaneBytes = 0);
  static void BuildLine(const Planes& planes, uint32_t y, size_t size, std::vector<unsigned char>& line,
                        uint32_t& first, uint32_t& last);
  // Every non-blank line, then the page end.
  int PrintPage(const Planes& planes, const PageSettings& settings = PageSettings());
  int EndPage(uint32_t abort = 0);
  int EndDocument();

  ZYTA::FRAMEWORK framework;
  ESwathBuilder* builder = nullptr;  // owned
  Capture capture;
  uint32_t lineRatio = 1;
};

}  // namespace testswath
