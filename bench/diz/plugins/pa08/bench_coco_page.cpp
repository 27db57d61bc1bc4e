// The correction of every bin a page converts through, as the colour
// element does it at page start with the loaded plug-in, against the same
// page start without correction; BM_LetterPage (linked into this binary)
// is the yardstick: all bins of a page must take less than the conversion
// of one Letter page at 600 dpi.
#include <benchmark/benchmark.h>
#include <diz/qenddoc.h>
#include <diz/qstartdoc.h>
#include <diz/qstartpage.h>
#include <zyta/framework.h>
#include <zyta/pad.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cocodata.h"
#include "colorchain.h"
#include "dizcolor/ecolorinline.h"
#include "recordencoder.h"

namespace {

// Takes whatever the element passes on.
class PageSink : public ZYTA::EObject {
 public:
  PageSink() { AddSinkPad(new ZYTA::SINKPAD(this, 0)); }
  int DataArrived(ZYTA::QObject*, unsigned short) override { return 1; }
};

std::string Stage() {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  return stage ? stage : CVN_BENCH_STAGE_DIR;
}

// Descriptor 49: a three-plane page of one colour head (set G); 55: a
// six-plane page of two heads (set I).
void PageStart(benchmark::State& state, int32_t descriptor, bool correct) {
  ZYTA::FRAMEWORK fw;
  if (fw.AddPlugin((Stage() + "/lib/libcvnpa08hpeh").c_str()) != 1) {
    state.SkipWithError("no plug-in in the staging tree (set CVN_STAGE_DIR)");
    return;
  }
  fw.m_Properties.SetProperty("ColorTableFilename", (Stage() + "/share/cvn/color/cvnpa08").c_str(), "Standard");
  fw.m_Properties.SetProperty("CoCoDataFilename", (Stage() + "/lib/libcvnpa08coco.lut").c_str(), "Standard");
  EColorInline element;
  PageSink sink;
  element.SetFramework(&fw);
  element.Initialize();
  element.GetSourcePad(0)->SetPeer(sink.GetSinkPad(0));
  QStartDoc doc;
  doc.m_Properties.SetProperty("CoCoClassName", "BrackwenCoCo", "Standard");
  element.DataArrived(&doc, 0);

  tagLAB cmy[coco::kCmyPatches], kcm[coco::kKcmPatches];
  cocodata::NominalCmyPatches(cmy);
  cocodata::NominalKcmPatches(kcm);
  for (tagLAB& p : cmy) p.L += 1.5f;  // a slightly light head
  std::vector<uint8_t> color = cocorecord::EncodeBlock(0, cmy), photo = cocorecord::EncodeBlock(1, kcm);
  QStartPage page;
  FillChainPage(page, ChainPage{5, descriptor, 5100, 6600, 0, 0, 1, 2, 2});
  auto& p = page.m_Properties;
  p.SetProperty("MediaType", 2, "Standard");
  p.SetProperty("PrinterSubFamily", 3, "Standard");
  p.SetProperty("CoCoOnOff", static_cast<uint16_t>(correct ? 1 : 0), "Standard");
  page.m_pbColorCoCoData = color.data();
  page.m_b4ColorCoCoDataLength = static_cast<uint32_t>(color.size());
  page.m_pbPhotoCoCoData = photo.data();
  page.m_b4PhotoCoCoDataLength = static_cast<uint32_t>(photo.size());
  for (auto _ : state) {
    // Each page reads its bins afresh from the table, so every iteration
    // corrects the bins as they are stored.
    if (element.DataArrived(&page, 0) != 1) {
      state.SkipWithError("page start refused");
      break;
    }
  }
  QEndDoc end;
  element.DataArrived(&end, 0);
}

void BM_PageStartOneHeadCorrected(benchmark::State& s) { PageStart(s, 49, true); }
void BM_PageStartOneHeadPlain(benchmark::State& s) { PageStart(s, 49, false); }
void BM_PageStartTwoHeadsCorrected(benchmark::State& s) { PageStart(s, 55, true); }
void BM_PageStartTwoHeadsPlain(benchmark::State& s) { PageStart(s, 55, false); }
BENCHMARK(BM_PageStartOneHeadCorrected)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageStartOneHeadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageStartTwoHeadsCorrected)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageStartTwoHeadsPlain)->Unit(benchmark::kMillisecond);

}  // namespace
