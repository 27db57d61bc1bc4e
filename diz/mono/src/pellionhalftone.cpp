// The Pellion halftone element: one kernel per page, chosen by descriptor,
// media type and print quality; one binary raster item per contone line.
#include <diz/qstartpage.h>
#include <diz/qtypes.h>
#include <mono/factories.h>
#include <mono/pellionhalftone.h>
#include <zyta/fwstdcstring.h>
#include <zyta/pad.h>
#include <zyta/properties.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "pa08/halftonekernels.h"
#include "pa08/cmykkernels.h"

namespace pellion {

namespace {

const char kStandard[] = "Standard";
const char kElement[] = "EHalftoneModule";

// A conditional row needs a kAlways row for the same descriptors below it, or other pages find no
// kernel. Descriptor 66 on plain paper at PQ_BETTER takes CMYK22_050100_Azurline_2; on other media
// it falls through to CMYK22_050050_Azurline_2.
enum Condition : uint8_t { kAlways, kPlainBetterOrBest, kPlain };

struct SelectionRow {
  // Slots left out of a row's braces are zero and are skipped, so descriptor 0, which PageStart
  // also uses as its default, matches no row.
  int32_t descriptors[3];  // 0: none
  Condition condition;     // the row applies when this holds; else the next row
  Selection selection;
};

// Rows are tried top down.
const SelectionRow kRows[] = {
    {{5}, kAlways, {"K2_100", 1, RF_CMYKBINARY_K, 300, 1000, ScaleRule::kAny}},
    {{6}, kAlways, {"CMY2_100", 3, RF_CMYKBINARY_CMY, 300, 3002, ScaleRule::kAny}},
    {{7}, kAlways, {"CMYK22_Draft", 4, RF_CMYKBINARY_CMYK, 300, 4000, ScaleRule::kOne}},
    {{49, 130, 152}, kAlways, {"CMY2_100_Azurline_2", 3, RF_CMYKBINARY_CMY, 1200, 3010, ScaleRule::kEven}},
    {{50}, kAlways, {"CMYK22_100100", 4, RF_CMYKBINARY_CMYK, 1200, 4000, ScaleRule::kAny}},
    {{64, 144}, kAlways, {"K2_050", 1, RF_CMYKBINARY_K, 2400, 1001, ScaleRule::kAny}},
    {{65, 143}, kAlways, {"CMY2_50_Azurline_2", 3, RF_CMYKBINARY_CMY, 2400, 3010, ScaleRule::kEven}},
    {{66, 145},
     kPlainBetterOrBest,
     {"CMYK22_050100_Azurline_2", 4, RF_CMYKBINARY_CMYK, 2400, 4006, ScaleRule::kEven}},
    {{66, 145}, kAlways, {"CMYK22_050050_Azurline_2", 4, RF_CMYKBINARY_CMYK, 2400, 4006, ScaleRule::kEven}},
    {{131}, kPlain, {"CMYK22_100100_Azurline_3", 4, RF_CMYKBINARY_CMYK, 1200, 4006, ScaleRule::kTwo}},
    {{131}, kAlways, {"CMYK22_100100_Azurline_2", 4, RF_CMYKBINARY_CMYK, 1200, 4006, ScaleRule::kEven}},
    {{132}, kAlways, {"K2_100", 1, RF_CMYKBINARY_K, 1200, 1000, ScaleRule::kAny}},
};

bool Holds(Condition c, int32_t media, int32_t quality) {
  switch (c) {
    case kPlainBetterOrBest: return media == MT_PLAIN && (quality == PQ_BETTER || quality == PQ_BEST);
    case kPlain: return media == MT_PLAIN;
    default: return true;
  }
}

// The scale is output dots per input pixel: a 1200 row with 600 input gives 2, which kEven and
// kTwo both take. The two-phase walks put out columns in pairs, so an odd scale would break them.
bool TakesScale(ScaleRule rule, uint32_t scale) {
  switch (rule) {
    case ScaleRule::kEven: return scale % 2 == 0;
    case ScaleRule::kTwo: return scale == 2;
    case ScaleRule::kOne: return scale == 1;
    default: return true;
  }
}

// The caller owns the kernel; null means that memory ran out.
template <class Kernel>
Halftone* Make(const HalftoneSetup& setup) {
  Kernel* kernel = new (std::nothrow) Kernel();
  if (!kernel) return nullptr;
  kernel->SetUp(setup);
  return kernel;
}

// The two-phase walks look up each pixel's two sub-levels in this table, so it must be filled
// before the first Convert.
template <class Kernel>
Halftone* MakeSplit(const HalftoneSetup& setup) {
  Kernel* kernel = new (std::nothrow) Kernel();
  if (!kernel) return nullptr;
  kernel->SetUp(setup);
  FillLevelSplit(kernel->m_abLevelSplit);
  return kernel;
}

// The name is the key that ties an entry to a row of kRows; a row whose name is not found here
// gets no kernel and its page fails.
struct Maker {
  const char* name;
  Halftone* (*make)(const HalftoneSetup&);
  // Ink per position of the colour planes and of black: a plane at level L
  // gets dots on about weight * L / 4080 of its positions; 0 where the
  // density does not follow the level (the draft's OR of two dots).
  uint8_t colourWeight, blackWeight;
};

// Weight 16 at level 255 gives 16 * 255 / 4080 = 1, a dot on every position; weight 8 gives a dot
// on half of them.
const Maker kMakers[] = {
    {"K2_100", Make<K2_100>, 0, 16},
    {"K2_050", Make<K2_050>, 0, 8},
    {"CMY2_100", Make<CMY2_100>, 16, 0},
    {"CMYK22_100100", Make<CMYK22_100100>, 16, 16},
    {"CMYK22_Draft", Make<CMYK22_Draft>, 0, 0},
    {"CMY2_100_Azurline_2", MakeSplit<CMY2_100_Azurline_2>, 16, 0},
    {"CMY2_50_Azurline_2", MakeSplit<CMY2_50_Azurline_2>, 8, 0},
    {"CMYK22_100100_Azurline_2", MakeSplit<CMYK22_100100_Azurline_2>, 16, 16},
    {"CMYK22_050100_Azurline_2", MakeSplit<CMYK22_050100_Azurline_2>, 8, 16},
    {"CMYK22_050050_Azurline_2", MakeSplit<CMYK22_050050_Azurline_2>, 8, 8},
    {"CMYK22_100100_Azurline_3", MakeSplit<CMYK22_100100_Azurline_3>, 16, 16},
};

const Maker* FindMaker(const char* kernel) {
  for (const Maker& m : kMakers)
    if (std::strcmp(m.name, kernel) == 0) return &m;
  return nullptr;
}

// Every output plane takes one plane stride: "K", "CMY" or "CMYK".
const char* PlaneLetters(unsigned planes) { return planes == 1 ? "K" : planes == 3 ? "CMY" : "CMYK"; }

// One value per plane, joined by commas: 1275 for three planes becomes "1275,1275,1275".
std::string Repeated(uint32_t value, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(value);
  return text;
}

// An absent property reads as 0, which PageStart then refuses for the resolution and for a total
// width.
uint32_t U32(ZYTA::PROPERTIES* p, const char* key) {
  uint32_t v = 0;
  p->GetProperty(key, &v, 0u, kStandard);
  return v;
}

int32_t S32(ZYTA::PROPERTIES* p, const char* key) {
  int32_t v = 0;
  p->GetProperty(key, &v, 0, kStandard);
  return v;
}

}  // namespace

// The answer points into the static table and is not to be freed. The scale plays no part here:
// descriptor 131 on plain paper picks the kTwo row even at scale 4, and PageStart then refuses the
// page instead of trying the next row.
const Selection* SelectKernel(int32_t descriptor, int32_t mediaType, int32_t printQuality) {
  for (const SelectionRow& row : kRows)
    for (int32_t d : row.descriptors)
      if (d != 0 && d == descriptor && Holds(row.condition, mediaType, printQuality)) return &row.selection;
  return nullptr;
}

Halftone* MakeKernel(const Selection& row, const HalftoneSetup& setup) {
  const Maker* m = FindMaker(row.kernel);
  return m ? m->make(setup) : nullptr;
}

EHalftoneModule::EHalftoneModule() {
  m_Properties.SetProperty("EObjectType", kElement, kStandard);
  m_Properties.SetProperty("EObjectName", kElement, kStandard);
  m_Error.m_Properties.SetProperty("EObjectName", "EHalftoneError", kStandard);
}

EHalftoneModule::~EHalftoneModule() { ReleasePage(); }

int EHalftoneModule::Initialize() {
  m_pSourcePad = AddNewSourcePad();
  if (!m_pSourcePad) return 0;
  m_pSinkPad = AddNewSinkPad(0);
  return m_pSinkPad ? 1 : 0;
}

int EHalftoneModule::DataArrived(ZYTA::QObject* item, unsigned short) {
  if (!item) return 1;
  // Whatever is not a line keeps its place behind the lines of the band.
  const bool line = !item->GetEOF() && item->GetType() == QT_CMYK_CONTONE_RASTER;
  // The queued lines must leave before Dispatch, because a page start or page end releases the
  // band and the kernel they depend on.
  const int sent = line ? 1 : SendBand();
  const int answer = Dispatch(item);
  // The item is dispatched even when the band could not be sent, so a page end still cleans up and
  // moves on; the failure shows only in the answer.
  return sent ? answer : 0;
}

int EHalftoneModule::Dispatch(ZYTA::QObject* item) {
  if (item->GetEOF()) return PushToSourcePad(item, 0);
  switch (item->GetType()) {
    case QT_START_PAGE: return PageStart(static_cast<QStartPage*>(item));
    case QT_END_PAGE: return PageEnd(item);
    case QT_CMYK_CONTONE_RASTER: return Raster(static_cast<QRaster*>(item));
    case QT_START_DOC:
    case QT_END_DOC: return PushToSourcePad(item, 0);
    // Items of other types pass through, and a failed push of one is not reported, unlike that of
    // a document item.
    default: PushToSourcePad(item, 0); return 1;
  }
}

// Sends the error item on and answers 0; whatever the page had is gone.
int EHalftoneModule::Fail(int32_t id, const char* text) {
  // With the kernel gone, the remaining lines of the page are refused by Raster until the next
  // page start.
  ReleasePage();
  m_Error.m_Properties.SetProperty("ErrorID", id, kStandard);
  m_Error.m_Properties.SetProperty("ErrorString", text, kStandard);
  PushToSourcePad(&m_Error, 0);
  return 0;
}

// Runs at page start, page end, on failure and on destruction, so it must cope with nothing being
// held. The band goes first because it was set up with a pointer to the kernel. The raster item
// only borrows the output buffer, so its pointer is cleared along with it.
void EHalftoneModule::ReleasePage() {
  m_Band.Release();
  m_pHalftone.reset();
  m_pbOutput.reset();
  m_BinaryRaster.m_pbRasterData = nullptr;
  m_b4InputPlanes = 0;
}

// The page item goes on only once the kernel, its error rows and the output buffer exist; on any
// failure the error item goes out in its place and the page holds nothing.
int EHalftoneModule::PageStart(QStartPage* page) {
  ReleasePage();  // nothing of a page that never ended carries over
  ZYTA::PROPERTIES* p = page->GetProperties();
  const uint32_t printable = U32(p, "PrintableWidth");
  const uint32_t resolution = U32(p, "HorizontalInputResolution");
  const uint16_t left = static_cast<uint16_t>(U32(p, "LeftOverSprayPixels"));
  const uint16_t right = static_cast<uint16_t>(U32(p, "RightOverSprayPixels"));
  m_sb4DotCounts = S32(p, "DotCounts");
  const int32_t media = S32(p, "MediaType");
  const int32_t quality = S32(p, "PrintQuality");
  m_sb4Descriptor = 0;
  page->m_BinaryDescriptorProperties.GetProperty("CMYKBinaryDescriptor", &m_sb4Descriptor, 0, kStandard);

  char text[160];
  const Selection* row = SelectKernel(m_sb4Descriptor, media, quality);
  if (!row) {
    std::snprintf(text, sizeof text, "No halftone algorithm for binary descriptor %d", static_cast<int>(m_sb4Descriptor));
    return Fail(DIZ_INVALID_HALFTONE_ALGORITHM, text);
  }
  // The sizes are checked here so that none of them wraps and every kernel
  // gets a scale its bits fit.
  const uint64_t width = uint64_t{printable} + left + right;
  // Zero must be ruled out before the division below, and an input finer than the row's resolution
  // would give scale 0.
  if (resolution == 0 || resolution > row->resolution)
    return Fail(DIZ_INVALID_HORIZONTAL_RESOLUTION, "The horizontal input resolution does not fit the print mode");
  const uint32_t scale = row->resolution / resolution;
  // Dots are rounded up to whole bytes: width 5100 at scale 2 is 10200 dots, so (10199 >> 3) + 1 =
  // 1275 bytes. Width 0 is set apart because the subtraction would wrap.
  const uint64_t planeBytes = width == 0 ? 0 : ((scale * width - 1) >> 3) + 1;
  const uint64_t bytes = planeBytes * row->planes;
  // The strictest row length is the draft's: two dots per output column plus two spare entries,
  // hence 2 * scale * width + 2. The sums are made in 64 bits, so the narrowing casts below lose
  // nothing.
  if (width == 0 || width > UINT32_MAX || 2 * scale * width + 2 > UINT32_MAX || bytes > UINT32_MAX)
    return Fail(DIZ_NOT_SUPPORTED, "The page width does not fit the halftone buffers");
  if (!TakesScale(row->scales, scale))
    return Fail(DIZ_NOT_SUPPORTED, "The halftone algorithm cannot serve this horizontal scale");
  m_b4Scale = scale;
  m_b4Width = static_cast<uint32_t>(width);

  HalftoneSetup setup;
  setup.bytesPerRaster = static_cast<uint32_t>(bytes);
  setup.scale = scale;
  setup.width = m_b4Width;
  setup.algorithmId = row->algorithmId;
  // Both strides are equal, since the walks find plane p at p times the first one and the black
  // plane directly behind the three colour planes.
  setup.planeBytes[0] = setup.planeBytes[1] = static_cast<uint32_t>(planeBytes);
  m_pHalftone.reset(MakeKernel(*row, setup));
  if (!m_pHalftone) return Fail(DIZ_INSUFFICIENT_MEMORY, "Cannot allocate the halftone kernel");
  // The split-level and draft kernels also answer an error for bad geometry, but the checks above
  // already exclude that, so for them a failure here means memory.
  if (m_pHalftone->Initialize() != Halftone::kReady)
    return Fail(DIZ_INSUFFICIENT_MEMORY, "Cannot allocate the halftone error rows");
  m_pbOutput.reset(new (std::nothrow) unsigned char[bytes]);
  if (!m_pbOutput) return Fail(DIZ_INSUFFICIENT_MEMORY, "Cannot allocate the halftone output raster");
  std::memset(m_pbOutput.get(), 0, bytes);
  m_b4InputPlanes = row->planes;
  // The item borrows m_pbOutput, and without a band every line is converted into that buffer and
  // sent as this same item. A receiver must be done with the data before the next line arrives.
  m_BinaryRaster.m_fOwnsData = 0;
  m_BinaryRaster.m_eDIZRasterFormatType = row->format;
  m_BinaryRaster.m_b4BytesPerRaster = static_cast<uint32_t>(bytes);
  m_BinaryRaster.m_pbRasterData = m_pbOutput.get();
  uint32_t threads = 1;
  m_Properties.GetProperty("Threads", &threads, 1u, kStandard);
  Halftone* kernel = m_pHalftone.get();
  // Without its band's threads or memory the page converts line by line.
  if (threads > 1 && kernel->Parts() > 1) m_Band.SetUp(threads, &kernel, 1, static_cast<uint32_t>(bytes));
  // The description is set before the page item goes on, so the next element can read it when the
  // page start reaches it.
  DescribeOutput(*row, static_cast<uint32_t>(planeBytes));
  return PushToSourcePad(page, 0);
}

void EHalftoneModule::DescribeOutput(const Selection& row, uint32_t planeBytes) {
  const char* letters = PlaneLetters(row.planes);
  const size_t planes = std::strlen(letters);
  m_Properties.SetProperty("Kernel", row.kernel, kElement);
  m_Properties.SetProperty("AlgorithmID", row.algorithmId, kElement);
  m_Properties.SetProperty("InputPlanes", static_cast<uint32_t>(row.planes), kElement);
  m_Properties.SetProperty("OutputPlanes", letters, kElement);
  m_Properties.SetProperty("OutputPlaneBytes", Repeated(planeBytes, planes).c_str(), kElement);
  // The product cannot wrap: PageStart has checked that even twice this many dots fit 32 bits.
  m_Properties.SetProperty("OutputPlanePixels", Repeated(m_b4Scale * m_b4Width, planes).c_str(), kElement);
  // The list follows the plane letters: CMYK22_050100_Azurline_2 gives "8,8,8,16". It stays empty
  // for the draft, whose weights are both zero.
  std::string weights;
  const Maker* m = FindMaker(row.kernel);
  if (m && (m->colourWeight || m->blackWeight))
    for (size_t i = 0; i < planes; ++i)
      weights += (i ? "," : "") + std::to_string(letters[i] == 'K' ? m->blackWeight : m->colourWeight);
  m_Properties.SetProperty("OutputPlaneWeights", weights.c_str(), kElement);
}

int EHalftoneModule::Raster(QRaster* raster) {
  // No kernel means that no page is open or that its start failed.
  if (!m_pHalftone) return 0;
  // The kernel reads its planes width bytes apart and trusts the span.
  const uint64_t needed = uint64_t{m_b4InputPlanes} * m_b4Width;
  if (!raster->m_pbRasterData || raster->m_b4BytesPerRaster < needed ||
      raster->m_b4XStartOffsetPixel > raster->m_b4XEndOffsetPixel || raster->m_b4XEndOffsetPixel > m_b4Width)
    return 0;
  if (m_Band.Active()) return QueueLine(raster);
  m_BinaryRaster.m_b4XStart = raster->m_b4XStart;
  m_BinaryRaster.m_b4YStart = raster->m_b4YStart;
  // The span is given in input pixels with its end exclusive, and goes out in dots: 10 to 20 at
  // scale 2 becomes 20 to 40. XStart and YStart are passed on unscaled.
  m_BinaryRaster.m_b4XStartOffsetPixel = raster->m_b4XStartOffsetPixel * m_b4Scale;
  m_BinaryRaster.m_b4XEndOffsetPixel = raster->m_b4XEndOffsetPixel * m_b4Scale;
  m_BinaryRaster.m_b4PixelsPerRaster = m_b4Width * m_b4Scale;
  // A tallying kernel adds to these counters, so without the reset a line would also report the
  // dots of the lines before it.
  for (uint32_t& tally : m_pHalftone->m_ab4LineDotCounts) tally = 0;
  // The line number is the raster's own YStart, not a running count: in the split-level and draft
  // kernels its lowest bit sets the walk direction and its low ten bits pick the starting noise.
  m_pHalftone->Convert(raster->m_pbRasterData, m_pbOutput.get(), raster->m_b4YStart, raster->m_b4XStartOffsetPixel,
                       raster->m_b4XEndOffsetPixel);
  for (unsigned t = 0; t < 3; ++t) m_BinaryRaster.m_ab4HTDotCounts[t] = m_pHalftone->m_ab4LineDotCounts[t];
  return PushToSourcePad(&m_BinaryRaster, 0);
}

int EHalftoneModule::QueueLine(QRaster* raster) {
  if (!m_Band.Queue(*raster)) return Fail(DIZ_INSUFFICIENT_MEMORY, "Cannot allocate the halftone band");
  // Until the band is full a line only waits, so 1 means queued, and a failed push shows up with a
  // later item.
  return m_Band.Full() ? SendBand() : 1;
}

int EHalftoneModule::SendBand() {
  // Kernels with parts keep no per-line tallies.
  for (uint32_t& tally : m_BinaryRaster.m_ab4HTDotCounts) tally = 0;
  const int sent =
      m_Band.SendOn(m_BinaryRaster, m_b4Scale, m_b4Width, [this] { return PushToSourcePad(&m_BinaryRaster, 0); });
  // SendOn works on the shared raster item and may leave it pointing at other data, so it is
  // turned back to the element's own buffer, or to null when no page is open.
  m_BinaryRaster.m_pbRasterData = m_pbOutput.get();
  return sent;
}

int EHalftoneModule::PageEnd(ZYTA::QObject* item) {
  if (m_pHalftone) {
    const uint16_t mode = static_cast<uint16_t>(m_sb4DotCounts);
    // The counts live in the kernel, so they are written before ReleasePage destroys it.
    // DataArrived has already sent the last band, so its lines are done by now. Mode 0 writes
    // nothing.
    if (mode != 0) m_pHalftone->WriteDotCounts(mode);
  }
  ReleasePage();
  return PushToSourcePad(item, 0);
}

}  // namespace pellion

namespace FACTORY {

// The caller owns the element; null stands for a missing or unknown name as well as for a lack of
// memory.
ZYTA::EObject* HalftonePellionFactory::CreateElement(const char* name) {
  if (!name || ZYTA::fwstrcmp(name, "EHalftoneModule") != 0) return nullptr;
  return new (std::nothrow) pellion::EHalftoneModule();
}

}  // namespace FACTORY
