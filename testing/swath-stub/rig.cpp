/*
 * Drives a swath builder with test pages and records what it sends on. SwathRig loads two plugins,
 * creates the builder and joins its source pad to Capture's sink pad; StartDocument, StartPage,
 * SendLine, EndPage and EndDocument then feed it items in that order. What the builder passes on
 * arrives in Capture::DataArrived, which sorts it by type and lays kept swaths onto the
 * PageRebuilder that StartPage made. Planes holds the input at one bit per pixel.
 */
#include <testswath/rig.h>

#include <diz/printhead.h>
#include <diz/qobjects.h>
#include <diz/sendswath.h>
#include <zyta/pad.h>
#include <zyta/properties.h>

#include <algorithm>
#include <new>

namespace testswath {

namespace {

Properties Copy(ZYTA::PROPERTIES& p) {
  Properties out;
  for (unsigned short i = 0; i < p.GetNumberOfProperties(); ++i) out[p.GetKey(i)] = p.GetValue(i);
  return out;
}

}  // namespace

int Capture::Initialize() {
  EObject::Initialize();
  ZYTA::SINKPAD* pad = new (std::nothrow) ZYTA::SINKPAD(this, 0);
  if (!pad || !AddSinkPad(pad)) {
    // A pad that was not added is still ours to delete; deleting null does nothing.
    delete pad;
    return 0;
  }
  return 1;
}

int Capture::DataArrived(ZYTA::QObject* item, unsigned short) {
  types.push_back(item->GetType());
  switch (item->GetType()) {
    case QT_START_PAGE:
      startPages.push_back(Copy(item->m_Properties));
      // The swaths that follow are rebuilt with this head, so the start page has to arrive before
      // them.
      head = Printhead::FromProperty(&item->m_Properties, "Slot1PrintHead");
      break;
    case QT_SWATH: {
      ++swathCount;
      // Without keepSwaths a swath is only counted: no copy, no rebuild, and dotsTwice stays as it
      // is.
      if (!keepSwaths) break;
      const QSwath* swath = static_cast<QSwath*>(item);
      CapturedSwath c;
      SendSwath::CopyFromItem(*swath, &c.info);
      if (swath->m_pbSwathStart) c.bytes.assign(swath->m_pbSwathStart, swath->m_pbSwathStart + swath->m_b4SwathByteSize);
      if (page && head && builder && builder->GetPrintModeInfo())
        dotsTwice += page->AddSwath(c.info, head, builder->GetPrintModeInfo());
      const size_t printOffset = swath->m_pbSwathData && swath->m_pbSwathStart
                                     ? static_cast<size_t>(swath->m_pbSwathData - swath->m_pbSwathStart)
                                     : 0;
      // From here on the record points into its own copy of the bytes, not into the item. Moving c
      // hands the vector's buffer over, so the pointers still fit the stored element.
      c.info.m_pbSwathStart = c.bytes.data();
      c.info.m_pbPrintStart = c.bytes.data() + std::min(printOffset, c.bytes.size());
      swaths.push_back(std::move(c));
      break;
    }
    case QT_SWATH_SIZE: swathSizes.push_back(Copy(item->m_Properties)); break;
    case QT_ERROR: errors.push_back(Copy(item->m_Properties)); break;
    case QT_DROP_COUNTS: dropCounts.push_back(Copy(item->m_Properties)); break;
    case QT_CMYK_BINARY_RASTER: rasterLines.push_back(static_cast<QCMYKBinaryRaster*>(item)->m_b4YStart); break;
    default: break;
  }
  return item->GetType() == QT_SWATH ? answerSwath : answer;
}

Planes::Planes(uint32_t w, uint32_t h, unsigned planes)
    : width(w), height(h), plane(planes, std::vector<uint8_t>(static_cast<size_t>(h) * ((w + 7) / 8), 0)) {}

void Planes::Set(unsigned p, uint32_t y, uint32_t x) {
  // The leftmost pixel is the top bit: x = 10 is byte 1 with the mask 0x80 >> 2 = 0x20.
  plane[p][static_cast<size_t>(y) * Stride() + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
}

bool Planes::Get(unsigned p, uint32_t y, uint32_t x) const {
  return (plane[p][static_cast<size_t>(y) * Stride() + x / 8] >> (7 - x % 8)) & 1;
}

uint64_t Planes::Count(unsigned p) const {
  uint64_t n = 0;
  // b & (b - 1) drops the lowest set bit, so the inner loop runs once per dot: 0xB0 takes three
  // rounds.
  for (uint8_t b : plane[p])
    for (; b; b &= static_cast<uint8_t>(b - 1)) ++n;
  return n;
}

SwathRig::SwathRig(const std::string& libDir) {
  if (!framework.AddPlugin((libDir + "/libcvntestpa08hpec.so").c_str()) ||
      !framework.AddPlugin((libDir + "/libcvntestpa08swath.so").c_str()))
    return;
  builder = static_cast<ESwathBuilder*>(framework.CreateElement("ESwathBuilder"));
  if (!builder || !builder->Initialize() || !capture.Initialize()) {
    delete builder;
    builder = nullptr;
    return;
  }
  // Set before the pads are joined, since Capture asks the builder for its print mode when a swath
  // comes.
  capture.builder = builder;
  builder->GetSourcePad(0)->SetPeer(capture.GetSinkPad(0));
}

SwathRig::~SwathRig() { delete builder; }

void SwathRig::Set(const char* key, int32_t value) {
  if (builder) builder->GetProperties()->SetProperty(key, value, "ESwathBuilder");
}

int SwathRig::StartDocument(const char* movement, const char* mode) {
  QStartDoc doc;
  doc.m_Properties.SetProperty("MovementManagerClassName", movement);
  doc.m_Properties.SetProperty("PrintModeInfoClassName", mode);
  return builder->DataArrived(&doc, 0);
}

int SwathRig::StartPage(const Planes& planes, const PageSettings& s) {
  QStartPage page;
  ZYTA::PROPERTIES& p = page.m_Properties;
  p.SetProperty("PrintableWidth", planes.width);
  // A setting left at kFromPlanes takes the fallback, so a test can make page and mode disagree by
  // setting just one of them.
  auto pick = [](uint32_t value, uint32_t fallback) { return value == PageSettings::kFromPlanes ? fallback : value; };
  p.SetProperty("PrintableHeight", pick(s.printableHeight, planes.height));
  p.SetProperty("VerticalInputResolution", pick(s.pageVerticalInputRes, s.dpi));
  p.SetProperty("HorizontalInputResolution", s.dpi);
  p.SetProperty("PrintQuality", s.quality);
  p.SetProperty("MediaType", s.media);
  p.SetProperty("PrinterFamily", s.family);
  p.SetProperty("BuildSwaths", s.buildSwaths);
  ZYTA::PROPERTIES& d = page.m_BinaryDescriptorProperties;
  d.SetProperty("CMYKBinaryDescriptor", s.descriptor);
  d.SetProperty("Slot1Type", static_cast<int32_t>(CT_CMY));
  d.SetProperty("Slot2Type", static_cast<int32_t>(CT_NONE));
  d.SetProperty("Slot1NumberOfPlanes", static_cast<int32_t>(planes.plane.size()));
  d.SetProperty("Slot1NumPasses", static_cast<int32_t>(1));
  // The ratio is output rows per input line: 600 dpi with ratio 2 gives 1200, and the rebuilder
  // below gets twice the planes' rows.
  d.SetProperty("Slot1VerticalRes", s.dpi * s.ratio);
  d.SetProperty("Slot1HorizontalRes", s.dpi);
  d.SetProperty("Slot1VerticalInputRes", pick(s.modeVerticalInputRes, s.dpi));
  d.SetProperty("Slot1HorizontalInputRes", s.dpi);
  d.SetProperty("Slot2VerticalRes", s.slot2VerticalRes);
  lineRatio = s.ratio;
  // Each page gets a fresh rebuilder and a cleared count. Both are in place before the item goes
  // out, so no swath of this page can land on the former one.
  capture.page = std::make_unique<PageRebuilder>(planes.width, planes.height * s.ratio,
                                                 static_cast<unsigned>(planes.plane.size()));
  capture.dotsTwice = 0;
  return builder->DataArrived(&page, 0);
}

// The line's planes at their padded places in a buffer of exactly `size`
// bytes, and its span of inked pixels [first, last).
void SwathRig::BuildLine(const Planes& planes, uint32_t y, size_t size, std::vector<unsigned char>& line,
                         uint32_t& first, uint32_t& last) {
  const size_t stride = planes.Stride();
  line.assign(size, 0);
  // The span starts out empty: a blank line leaves first at the width and last at 0, which is how
  // SendLine knows it.
  first = planes.width;
  last = 0;
  for (size_t p = 0; p < planes.plane.size(); ++p) {
    const unsigned char* row = planes.plane[p].data() + static_cast<size_t>(y) * stride;
    for (size_t i = 0; i < stride; ++i) {
      // A size below the planes' own cuts the copy short and a larger one leaves zeros at the end;
      // the inked span comes from the planes either way.
      if (p * stride + i < size) line[p * stride + i] = row[i];
      if (!row[i]) continue;
      // Byte 1 holding 0x18 has lead 3 and trail 3, so first is 8 + 3 = 11 and last is 8 + 8 - 3 =
      // 13. The byte is not zero here, so both loops end.
      unsigned lead = 0, trail = 0;
      while (!((row[i] << lead) & 0x80)) ++lead;
      while (!((row[i] >> trail) & 1)) ++trail;
      first = std::min<uint32_t>(first, static_cast<uint32_t>(i * 8 + lead));
      last = std::max<uint32_t>(last, static_cast<uint32_t>(i * 8 + 8 - trail));
    }
  }
}

int SwathRig::SendLine(const Planes& planes, uint32_t y, bool sendBlank, uint32_t bytesPerRaster) {
  const size_t size = bytesPerRaster ? bytesPerRaster : planes.Stride() * planes.plane.size();
  std::vector<unsigned char> line;
  uint32_t first = 0, last = 0;
  BuildLine(planes, y, size, line, first, last);
  // A blank line left out counts as success and does not spoil the result of PrintPage.
  if (first >= last && !sendBlank) return 1;
  QCMYKBinaryRaster raster;
  raster.m_eDIZRasterFormatType = RF_CMYKBINARY_CMY;
  raster.m_b4YStart = y;
  raster.m_b4XStartOffsetPixel = first < last ? first : 0;
  raster.m_b4XEndOffsetPixel = first < last ? last : 0;
  raster.m_b4PixelsPerRaster = planes.width;
  raster.m_b4BytesPerRaster = static_cast<uint32_t>(size);
  // Points into a local vector, so the data is valid only during the call below.
  raster.m_pbRasterData = line.data();
  return builder->DataArrived(&raster, 0);
}

int SwathRig::PrintPage(const Planes& planes, const PageSettings& settings) {
  int ok = StartPage(planes, settings);
  for (uint32_t y = 0; y < planes.height; ++y) ok &= SendLine(planes, y);
  // The page is ended even when the start or a line was refused: & evaluates both sides, where &&
  // could skip EndPage.
  return EndPage(settings.abort) & ok;
}

int SwathRig::EndPage(uint32_t abort) {
  QEndPage end;
  end.m_Properties.SetProperty("AbortFlag", abort);
  return builder->DataArrived(&end, 0);
}

int SwathRig::EndDocument() {
  QEndDoc end;
  return builder->DataArrived(&end, 0);
}

}  // namespace testswath
