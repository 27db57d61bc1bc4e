// Generated bit planes through the swath builder with the Sordavel print
// modes, the Dorminth heads and movement, and the Marrowen command
// generator, all served by the build's own plug-ins; the printer stream is
// read back by the prndecode reader. Every swath the builder handed on must
// come back with the dots its header counts, and every input dot must reach
// the stream exactly once per print row of its line, in every mode.
#include <gtest/gtest.h>

#include <diz/printercommand.h>
#include <diz/qobjects.h>
#include <diz/sendswath.h>
#include <pcgstub/capture.h>
#include <zyta/eobject.h>
#include <zyta/framework.h>
#include <zyta/pad.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "prnstream.h"

namespace {

#if defined(CVN_FAMILY_PB08)
const char kFamily[] = "pb08";
#else
const char kFamily[] = "pc08";
#endif

// Keeps a copy of every swath the builder sends and hands every item on.
class SwathTap : public ZYTA::EObject {
 public:
  struct Kept {
    PrinterCommand::tagPrinterCmdSwathInfo info;
    std::vector<uint8_t> buffer;  // the whole swath buffer
    size_t printOffset = 0;       // of the first printed column in it
  };

  int Initialize() override {
    ZYTA::SINKPAD* in = new (std::nothrow) ZYTA::SINKPAD(this, 0);
    ZYTA::SOURCEPAD* out = new (std::nothrow) ZYTA::SOURCEPAD();
    const bool ok = in && out && AddSinkPad(in) && AddSourcePad(out);
    return ok ? 1 : 0;
  }
  int DataArrived(ZYTA::QObject* item, unsigned short) override {
    if (item->GetType() == QT_SWATH) {
      const QSwath* swath = static_cast<QSwath*>(item);
      Kept k;
      SendSwath::CopyFromItem(*swath, &k.info);
      if (swath->m_pbSwathStart) {
        k.buffer.assign(swath->m_pbSwathStart, swath->m_pbSwathStart + swath->m_b4SwathByteSize);
        if (swath->m_pbSwathData) k.printOffset = static_cast<size_t>(swath->m_pbSwathData - swath->m_pbSwathStart);
      }
      swaths.push_back(std::move(k));
    }
    if (item->GetType() == QT_ERROR) ++errors;
    return PushToSourcePad(item, 0);
  }

  std::vector<Kept> swaths;
  int errors = 0;
};

// Where the page has dots: in every plane, in the black planes only, or in
// bands of eight lines that take turns between colour and black (a row with
// cyan, magenta and yellow dots takes the black dots into the colour head in
// the modes that print black through it).
enum class Ink { kAll, kBlackOnly, kBands };

// One page of one print mode: the descriptor as the swath setup writes it,
// the page's resolutions and whether both heads print in one pass.
struct Mode {
  const char* name;
  int32_t descriptor, fileType;
  int32_t slotType[2];
  uint32_t planes[2], passes[2];
  uint32_t resolution;  // input, and print across
  uint32_t printRows;   // print rows per inch
  uint32_t subFamily, dualHead;
  int32_t quality;
  Ink ink;
};

const Mode kModes[] = {
    // Black alone, one pass.
    {"OnePassBlack", 112, 10, {CT_NONE, CT_K}, {0, 1}, {0, 1}, 600, 600, 40, 0, PQ_QUICK_PRINT, Ink::kAll},
    // Three colour planes, one pass.
    {"OnePassColour", 6, 11, {CT_CMY, CT_NONE}, {3, 0}, {1, 0}, 300, 600, 40, 0, PQ_QUICK_PRINT, Ink::kAll},
    // Six colour planes, two passes.
    {"TwoPassColour", 19, 16, {CT_CMY, CT_NONE}, {6, 0}, {2, 0}, 600, 600, 40, 0, PQ_NORMAL, Ink::kAll},
    // Black alone, two passes.
    {"TwoPassBlack", 14, 10, {CT_NONE, CT_K}, {0, 1}, {0, 2}, 600, 600, 40, 0, PQ_NORMAL, Ink::kAll},
    // Colour and black heads in turns.
    {"ColourThenBlack", 20, 17, {CT_CMY, CT_K}, {6, 1}, {2, 2}, 600, 600, 40, 0, PQ_NORMAL, Ink::kAll},
    // Colour and black heads side by side.
    {"DualHeadColourAndBlack", 20, 17, {CT_CMY, CT_K}, {6, 1}, {2, 2}, 600, 600, 40, 1, PQ_NORMAL, Ink::kAll},
    // Colour and black heads, one pass each (the black head may wait).
    {"OnePassColourAndBlack", 7, 12, {CT_CMY, CT_K}, {3, 1}, {1, 1}, 300, 600, 40, 0, PQ_QUICK_PRINT, Ink::kBands},
    // Colour and photo heads, eight passes at 1200 dpi.
    {"EightPassColourAndPhoto", 108, 23, {CT_CMY, CT_Kcm}, {6, 3}, {8, 8}, 1200, 1200, 45, 0, PQ_BEST, Ink::kAll},
    // Black alone on a page of the colour-and-black mode: the black head may
    // wait for the colour head, which never prints.
    {"BlackOnlyColourThenBlack", 20, 17, {CT_CMY, CT_K}, {6, 1}, {2, 2}, 600, 600, 40, 0, PQ_NORMAL, Ink::kBlackOnly},
};

class SordavelRoundTrip : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    const char* stage = std::getenv("CVN_STAGE_DIR");
    const std::string lib = std::string(stage ? stage : ".") + "/lib/libcvn" + kFamily;
    for (const char* part : {"hpec", "hpeh", "hpep"})
      ASSERT_TRUE(framework_.AddPlugin((lib + part + ".so").c_str())) << part;
    builder_.reset(framework_.CreateElement("ESwathBuilder"));
    generator_.reset(framework_.CreateElement("EPrintCommandGenerator"));
    ASSERT_TRUE(builder_ && generator_);
    ASSERT_TRUE(builder_->Initialize() && tap_.Initialize() && generator_->Initialize() && capture_.Initialize());
    ASSERT_TRUE(pcgstub::ConnectPads(builder_.get(), &tap_) && pcgstub::ConnectPads(&tap_, generator_.get()) &&
                pcgstub::ConnectPads(generator_.get(), &capture_));
  }

  void Send(ZYTA::QObject& item) { ASSERT_EQ(1, builder_->DataArrived(&item, 0)); }

  ZYTA::FRAMEWORK framework_;  // outlives the elements and their objects
  std::unique_ptr<ZYTA::EObject> builder_, generator_;
  SwathTap tap_;
  pcgstub::Capture capture_;
};

uint64_t Bits(const uint8_t* bytes, size_t n) {
  uint64_t count = 0;
  for (size_t i = 0; i < n; ++i) count += static_cast<uint64_t>(__builtin_popcount(bytes[i]));
  return count;
}

TEST_P(SordavelRoundTrip, EverySwathDecodesWithItsDots) {
  const Mode& m = GetParam();
  const uint32_t width = 200, height = 120, stride = (width + 7) / 8;
  const uint32_t planes = m.planes[0] + m.planes[1];

  QStartDoc doc;
  doc.m_Properties.SetProperty("MovementManagerClassName", "DorminthMovement");
  doc.m_Properties.SetProperty("PrintModeInfoClassName", "SordavelPMI");
  doc.m_Properties.SetProperty("PrinterCommandClassName", "MarrowenPrinterCommand");
  Send(doc);

  QStartPage page;
  ZYTA::PROPERTIES& p = page.m_Properties;
  p.SetProperty("PrinterFamily", static_cast<int32_t>(PF_SORDAVEL));
  p.SetProperty("PrinterSubFamily", static_cast<int32_t>(m.subFamily));
  p.SetProperty("DualHeadPrinting", m.dualHead);
  p.SetProperty("PrintQuality", m.quality);
  p.SetProperty("MediaType", static_cast<int32_t>(MT_PLAIN));
  p.SetProperty("RawMediaType", static_cast<int32_t>(MT_PLAIN));
  p.SetProperty("PaperTrayLocation", static_cast<int32_t>(PT_TRAY1));
  p.SetProperty("PrintableWidth", width);
  p.SetProperty("PhysicalWidth", width);
  p.SetProperty("PrintableHeight", height);
  p.SetProperty("HorizontalInputResolution", m.resolution);
  p.SetProperty("VerticalInputResolution", m.resolution);
  p.SetProperty("Compression", static_cast<int32_t>(3));
  p.SetProperty("BuildSwaths", 1u);
  ZYTA::PROPERTIES& d = page.m_BinaryDescriptorProperties;
  d.SetProperty("CMYKBinaryDescriptor", m.descriptor);
  d.SetProperty("FileType", m.fileType);
  d.SetProperty("NumberOfPlanes", planes);
  for (int s = 0; s < 2; ++s) {
    const std::string slot = "Slot" + std::to_string(s + 1);
    d.SetProperty((slot + "Type").c_str(), m.slotType[s]);
    d.SetProperty((slot + "NumberOfPlanes").c_str(), m.planes[s]);
    d.SetProperty((slot + "NumPasses").c_str(), m.passes[s]);
    for (const char* key : {"HorizontalRes", "VerticalInputRes", "HorizontalInputRes"})
      d.SetProperty((slot + key).c_str(), m.resolution);
    d.SetProperty((slot + "VerticalRes").c_str(), m.printRows);
  }
  Send(page);

  // Random dots, a quarter of the pixels, in a band that leaves the page's
  // edges white; every line is sent.
  std::mt19937 random(m.descriptor);
  // The two lines of a pair never share a pixel: heads that put two print
  // rows on one nozzle merge them, and a shared pixel would move.
  std::vector<uint8_t> line(static_cast<size_t>(stride) * planes), previous(line.size());
  uint64_t dots[2] = {0, 0};
  for (uint32_t y = 0; y < height; ++y) {
    previous.swap(line);
    std::fill(line.begin(), line.end(), 0);
    for (uint32_t plane = m.ink == Ink::kBlackOnly ? m.planes[0] : 0; plane < planes; ++plane) {
      if (m.ink == Ink::kBands && (plane < m.planes[0]) != ((y / 8) % 2 == 0)) continue;
      for (uint32_t x = 8; x < width - 8; ++x) {
        const uint8_t bit = static_cast<uint8_t>(0x80u >> (x % 8));
        if (random() % 4 || ((y & 1) && (previous[plane * stride + x / 8] & bit))) continue;
        line[plane * stride + x / 8] |= bit;
        ++dots[plane < m.planes[0] ? 0 : 1];
      }
    }
    QCMYKBinaryRaster raster;
    raster.m_eDIZRasterFormatType = RF_CMYKBINARY_CMY;
    raster.m_b4YStart = y;
    raster.m_b4XStartOffsetPixel = 8;
    raster.m_b4XEndOffsetPixel = width - 8;
    raster.m_b4PixelsPerRaster = width;
    raster.m_b4BytesPerRaster = static_cast<uint32_t>(line.size());
    raster.m_pbRasterData = line.data();
    Send(raster);
  }
  QEndPage end;
  end.m_Properties.SetProperty("AbortFlag", 0u);
  Send(end);
  QEndDoc endDoc;
  Send(endDoc);
  EXPECT_EQ(0, tap_.errors);

  std::vector<uint8_t> stream;
  for (const auto& c : capture_.Commands()) stream.insert(stream.end(), c.begin(), c.end());
  prn::Document decoded;
  std::string why;
  size_t where = 0;
  ASSERT_TRUE(prn::Decode(stream.data(), stream.size(), &decoded, &why, &where)) << why << " at " << where;

  // Empty swaths are not sent; the rest arrive in order.
  std::vector<const SwathTap::Kept*> sent;
  for (const SwathTap::Kept& k : tap_.swaths)
    if (!k.info.m_fEmptySwath) sent.push_back(&k);
  ASSERT_EQ(sent.size(), decoded.swaths.size());
  uint64_t decodedDots[2] = {0, 0};
  for (size_t i = 0; i < sent.size(); ++i) {
    const prn::Swath& s = decoded.swaths[i];
    const bool second = static_cast<int32_t>(sent[i]->info.m_ePrintHead) == m.slotType[1];
    for (const prn::Segment& g : s.segments) decodedDots[second ? 1 : 0] += Bits(g.plane.data(), g.plane.size());
    // The header's dot counts are the planes' dots.
    uint64_t header = 0;
    for (uint32_t n : s.dots) header += n;
    uint64_t inSegments = 0;
    for (const prn::Segment& g : s.segments) inSegments += Bits(g.plane.data(), g.plane.size());
    EXPECT_EQ(header, inSegments) << "swath " << i;
  }
  const uint64_t rowsPerLine = m.printRows / m.resolution;
  for (int s = 0; s < 2; ++s) EXPECT_EQ(dots[s] * rowsPerLine, decodedDots[s]) << "slot " << s + 1;
}

void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

INSTANTIATE_TEST_SUITE_P(Modes, SordavelRoundTrip, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

}  // namespace
