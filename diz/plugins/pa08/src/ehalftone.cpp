/*
 * Turns the contone rasters of a page into binary ones, as one element of a pipeline. A page start
 * picks the kernel, works out the geometry and builds the kernel, the output raster and, if
 * threads allow, a band; the page start is pushed on only when all of that worked. Rasters are
 * then converted one by one or gathered in the band, and anything that is not a line sends the
 * band out first. The page end adds up the dot counts and frees the page. m_pHalftone marks an
 * open page, and failed setups release it again.
 */
#include "pa08/ehalftonemodule.h"

#include <diz/qstartpage.h>
#include <diz/qtypes.h>
#include <zyta/pad.h>
#include <zyta/properties.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "pa08/halftonekernels.h"
#include "pa08/halftoneselection.h"

namespace {

const char kStandard[] = "Standard";
const char kElement[] = "EHalftoneModule";

// The line counter of the test pattern: one per process, never reset.
std::atomic<uint32_t> g_b4LineCount{0};

// Descriptors whose rasters the test pattern replaces.
bool DrawsDilutePattern(int32_t descriptor) {
  return descriptor == 55 || descriptor == 85 || descriptor == 100 || descriptor == 129;
}

uint32_t U32(ZYTA::PROPERTIES* p, const char* key) {
  // Starting from 0 keeps the result defined even if the call writes nothing.
  uint32_t v = 0;
  p->GetProperty(key, &v, 0u, kStandard);
  return v;
}

int32_t S32(ZYTA::PROPERTIES* p, const char* key) {
  int32_t v = 0;
  p->GetProperty(key, &v, 0, kStandard);
  return v;
}

// What a page start says to the element.
struct PageProperties {
  uint32_t printableWidth, resolution, left, right, azurline, alternateModes;
  int16_t dotCounts, diluteTest;
  int32_t descriptor;
};

PageProperties ReadPage(QStartPage* page) {
  ZYTA::PROPERTIES* p = page->GetProperties();
  PageProperties props;
  props.printableWidth = U32(p, "PrintableWidth");
  props.resolution = U32(p, "HorizontalInputResolution");
  // Only the low 16 bits count: 65537 is read as 1.
  props.left = static_cast<uint16_t>(U32(p, "LeftOverSprayPixels"));
  props.right = static_cast<uint16_t>(U32(p, "RightOverSprayPixels"));
  props.dotCounts = static_cast<int16_t>(S32(p, "DotCounts"));
  props.diluteTest = static_cast<int16_t>(S32(p, "DiluteTest"));
  props.azurline = U32(p, "Azurline");
  props.alternateModes = U32(p, "UseAlternateModes");
  props.descriptor = 0;
  // The descriptor comes from a property set of its own on the page, not from the one the other
  // values are read from.
  page->m_BinaryDescriptorProperties.GetProperty("CMYKBinaryDescriptor", &props.descriptor, 0, kStandard);
  return props;
}

std::string NumberList(const uint32_t* values, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(values[i]);
  return text;
}

}  // namespace

EHalftoneModule::EHalftoneModule() {
  m_Properties.SetProperty("EObjectType", kElement, kStandard);
  m_Properties.SetProperty("EObjectName", kElement, kStandard);
}

EHalftoneModule::~EHalftoneModule() { ReleasePage(); }

int EHalftoneModule::Initialize() {
  m_pSourcePad = AddNewSourcePad();
  if (!m_pSourcePad) return 0;
  m_pSinkPad = AddNewSinkPad(0);
  return m_pSinkPad ? 1 : 0;
}

// A band that could not be sent does not hold the item back: it is dispatched all the same, and
// the failure shows only in the answer of 0.
int EHalftoneModule::DataArrived(ZYTA::QObject* item, unsigned short) {
  if (!item) return 1;
  // Whatever is not a line keeps its place behind the lines of the band.
  const bool line = !item->GetEOF() && item->GetType() == QT_CMYK_CONTONE_RASTER;
  const int sent = line ? 1 : SendBand();
  const int answer = Dispatch(item);
  return sent ? answer : 0;
}

int EHalftoneModule::Dispatch(ZYTA::QObject* item) {
  // The end of the stream is tested before the type, so such an item is passed on whatever type it
  // carries.
  if (item->GetEOF()) return PushToSourcePad(item, 0);
  switch (item->GetType()) {
    case QT_START_PAGE:
      return PageStart(static_cast<QStartPage*>(item));
    case QT_END_PAGE:
      return PageEnd(item);
    case QT_CMYK_CONTONE_RASTER:
      return Raster(static_cast<QRaster*>(item));
    case QT_START_DOC:
    case QT_END_DOC:
      return PushToSourcePad(item, 0);
    default:
      // Items of other types are passed along, and the answer is 1 whatever the push says.
      PushToSourcePad(item, 0);
      return 1;
  }
}

// Sends the error down the pipeline as an item and returns 0, so that callers can return its
// result directly. The element's name stands in when no Name property is set.
int EHalftoneModule::Fail(int32_t id, const char* text) {
  char name[64] = {0};
  m_Properties.GetProperty("Name", name, sizeof name, kElement, kStandard);
  m_Error.m_Properties.SetProperty("EObjectName", name, kStandard);
  m_Error.m_Properties.SetProperty("ErrorID", id, kStandard);
  m_Error.m_Properties.SetProperty("ErrorString", text, kStandard);
  PushToSourcePad(&m_Error, 0);
  return 0;
}

void EHalftoneModule::ReleasePage() {
  m_pHalftone.reset();
  m_Band.Release();
  for (std::unique_ptr<Halftone>& kernel : m_apChainKernels) kernel.reset();
  m_pbOutput.reset();
  // The raster only borrows m_pbOutput, which has just been freed, so its pointer must go as well.
  m_BinaryRaster.m_pbRasterData = nullptr;
  m_b4InputPlanes = 0;
}

int EHalftoneModule::PageStart(QStartPage* page) {
  // Nothing of an earlier page that never ended carries over.
  ReleasePage();
  const PageProperties props = ReadPage(page);
  m_sb4Descriptor = props.descriptor;
  m_sb2DotCounts = props.dotCounts;
  m_sb2DiluteTest = props.diluteTest;

  char text[160];
  const HalftoneSelection* row = SelectHalftone(props.descriptor, props.azurline, props.alternateModes);
  if (!row) {
    std::snprintf(text, sizeof text, "No halftone algorithm for binary descriptor %d", static_cast<int>(props.descriptor));
    return Fail(DIZ_INVALID_HALFTONE_ALGORITHM, text);
  }
  // A kernel can be missing from the table or be listed without a maker; both fail the page with
  // the same message.
  const HalftoneKernelEntry* kernel = FindHalftoneKernel(row->kernel);
  if (!kernel || !kernel->make) {
    std::snprintf(text, sizeof text, "Halftone algorithm %s of binary descriptor %d is not available", row->kernel,
                  static_cast<int>(props.descriptor));
    return Fail(DIZ_INVALID_HALFTONE_ALGORITHM, text);
  }
  HalftoneGeometry g;
  const char* why = "";
  // A nonzero result is itself the error ID to report, and why then holds the text for it.
  const int refused =
      ComputeHalftoneGeometry(*row, props.printableWidth, props.left, props.right, props.resolution, &g, &why);
  if (refused) return Fail(refused, why);
  m_b4Scale = g.scale;
  m_b4Width = g.width;

  HalftoneSetup setup;
  setup.bytesPerRaster = g.bytesPerRaster;
  setup.scale = g.scale;
  setup.width = g.width;
  setup.algorithmId = row->algorithmId;
  setup.planeBytes[0] = g.planeBytes[0];
  setup.planeBytes[1] = g.planeBytes[1];
  // Both calls report their own failure and release the page, so there is nothing left to do here
  // but return.
  if (!BuildKernel(*kernel, setup) || !AllocateOutput(row->format, g.bytesPerRaster)) return 0;
  uint32_t threads = 1;
  m_Properties.GetProperty("Threads", &threads, 1u, kStandard);
  // Lines are converted one at a time unless the kernel has more than one chain and Threads is
  // above 1; a missing Threads property counts as 1.
  if (kernel->lineChains > 1 && threads > 1 && !SetUpChains(*kernel, setup, kernel->lineChains, threads)) return 0;
  // Raster multiplies this by the width to judge the size of an incoming line. ReleasePage sets it
  // to 0, so it is filled in once no step can fail any more.
  m_b4InputPlanes = kernel->inputPlanes;
  // The properties have to be in place before the page start is pushed, so that they are there
  // when the next element handles it.
  DescribeOutput(*kernel, row->algorithmId, g);
  return PushToSourcePad(page, 0);
}

int EHalftoneModule::AllocateOutput(tagDIZRasterFormatType format, uint32_t bytes) {
  m_pbOutput.reset(new (std::nothrow) unsigned char[bytes]);
  if (!m_pbOutput) {
    ReleasePage();
    return Fail(DIZ_INSUFFICIENT_MEMORY, "Cannot allocate the halftone output raster");
  }
  std::memset(m_pbOutput.get(), 0, bytes);
  // m_pbOutput keeps the buffer, and the raster must not free it.
  m_BinaryRaster.m_fOwnsData = 0;
  m_BinaryRaster.m_eDIZRasterFormatType = format;
  m_BinaryRaster.m_b4BytesPerRaster = bytes;
  m_BinaryRaster.m_pbRasterData = m_pbOutput.get();
  return 1;
}

// The kernel converts only once its rows exist; a kernel that cannot get
// them fails the page rather than convert through missing rows.
int EHalftoneModule::BuildKernel(const HalftoneKernelEntry& kernel, const HalftoneSetup& setup) {
  m_pHalftone.reset(kernel.make(setup));
  if (!m_pHalftone) return Fail(DIZ_INSUFFICIENT_MEMORY, "Cannot allocate the halftone kernel");
  // The result is kept in a local because ReleasePage destroys the kernel before the message is
  // chosen.
  const int ready = m_pHalftone->Initialize();
  if (ready == Halftone::kReady) return 1;
  ReleasePage();
  if (ready == Halftone::kBadGeometry)
    return Fail(DIZ_INVALID_HORIZONTAL_RESOLUTION, "The halftone algorithm cannot serve this horizontal scale");
  return Fail(DIZ_INSUFFICIENT_MEMORY, "Cannot allocate the halftone error rows");
}

// One kernel more per chain, and the band; where the band cannot be had
// the page converts line by line.
int EHalftoneModule::SetUpChains(const HalftoneKernelEntry& kernel, const HalftoneSetup& setup, unsigned chains,
                                 unsigned threads) {
  // Too many chains for a band is no error: the page goes on with its single kernel.
  if (chains > HalftoneBand::kMaxChains) return 1;
  // The page's own kernel is chain 0, and chain c beyond it lives in m_apChainKernels[c - 1].
  Halftone* kernels[HalftoneBand::kMaxChains] = {m_pHalftone.get()};
  for (unsigned c = 1; c < chains; ++c) {
    std::unique_ptr<Halftone>& k = m_apChainKernels[c - 1];
    k.reset(kernel.make(setup));
    // A chain kernel that cannot be built fails the page, unlike a band that cannot be set up.
    if (!k || k->Initialize() != Halftone::kReady) {
      ReleasePage();
      return Fail(DIZ_INSUFFICIENT_MEMORY, "Cannot allocate the halftone error rows");
    }
    kernels[c] = k.get();
  }
  if (!m_Band.SetUp(threads, kernels, chains, setup.bytesPerRaster))
    for (std::unique_ptr<Halftone>& k : m_apChainKernels) k.reset();
  return 1;
}

void EHalftoneModule::DescribeOutput(const HalftoneKernelEntry& kernel, uint32_t algorithmId,
                                     const HalftoneGeometry& g) {
  m_Properties.SetProperty("Kernel", kernel.name, kElement);
  m_Properties.SetProperty("AlgorithmID", algorithmId, kElement);
  m_Properties.SetProperty("InputPlanes", static_cast<uint32_t>(kernel.inputPlanes), kElement);
  m_Properties.SetProperty("OutputPlanes", kernel.outputPlanes, kElement);
  uint32_t bytes[HT_PLANE_COUNT], pixels[HT_PLANE_COUNT], weights[HT_PLANE_COUNT];
  const size_t planes = std::strlen(kernel.outputPlanes);
  for (size_t i = 0; i < planes && i < HT_PLANE_COUNT; ++i) {
    // The first three planes share one size and the later ones another, so a kernel with five
    // planes lists entry 0 three times and entry 1 twice.
    bytes[i] = g.planeBytes[i < 3 ? 0 : 1];
    pixels[i] = g.planePixels[i < 3 ? 0 : 1];
    weights[i] = kernel.weights[i];
  }
  m_Properties.SetProperty("OutputPlaneBytes", NumberList(bytes, planes).c_str(), kElement);
  m_Properties.SetProperty("OutputPlanePixels", NumberList(pixels, planes).c_str(), kElement);
  m_Properties.SetProperty("OutputPlaneWeights", NumberList(weights, planes).c_str(), kElement);
}

int EHalftoneModule::Raster(QRaster* raster) {
  if (!m_pHalftone) return Fail(DIZ_INVALID_STATE, "Contone raster outside a halftoned page");
  // The kernel reads its planes width bytes apart and trusts the span.
  const uint64_t needed = static_cast<uint64_t>(m_b4InputPlanes) * m_b4Width;
  if (!raster->m_pbRasterData || raster->m_b4BytesPerRaster < needed || raster->m_b4XStartOffsetPixel > m_b4Width ||
      raster->m_b4XEndOffsetPixel > m_b4Width)
    return Fail(DIZ_INVALID_VALUE, "Contone raster does not fit the page");

  // A queued line is not converted here; its output fields are filled when the band is sent.
  if (m_Band.Active()) return QueueLine(raster);
  m_BinaryRaster.m_b4XStart = raster->m_b4XStart;
  m_BinaryRaster.m_b4YStart = raster->m_b4YStart;
  // Offsets grow with the scale: at scale 2 a contone span of 100 to 200 becomes 200 to 400 in the
  // output.
  m_BinaryRaster.m_b4XStartOffsetPixel = m_b4Scale * raster->m_b4XStartOffsetPixel;
  m_BinaryRaster.m_b4XEndOffsetPixel = m_b4Scale * raster->m_b4XEndOffsetPixel;
  m_BinaryRaster.m_b4PixelsPerRaster = m_b4Scale * m_b4Width;
  // The pattern has to be drawn before the conversion, and it overwrites the sender's own contone
  // here.
  if (m_sb2DiluteTest != 0) DiluteTest(raster->m_pbRasterData, raster->m_b4BytesPerRaster);
  m_pHalftone->Convert(raster->m_pbRasterData, m_pbOutput.get(), raster->m_b4YStart, raster->m_b4XStartOffsetPixel,
                       raster->m_b4XEndOffsetPixel);
  // The same raster object and output buffer serve the next line, which overwrites them.
  return PushToSourcePad(&m_BinaryRaster, 0);
}

// The contone is copied: the line's sender may reuse its buffer once the
// push answers.
int EHalftoneModule::QueueLine(QRaster* raster) {
  HalftoneBand::Line* line = m_Band.Queue(*raster);
  if (!line) return Fail(DIZ_INSUFFICIENT_MEMORY, "Cannot allocate the halftone band");
  // The pattern goes into the queued copy. Drawing it on arrival keeps the line counter in the
  // order of the lines.
  if (m_sb2DiluteTest != 0) DiluteTest(line->in.get(), raster->m_b4BytesPerRaster);
  // Until the band is full the answer is 1. A failed push therefore shows at the line that fills
  // the band, or at the next item that is not a line.
  return m_Band.Full() ? SendBand() : 1;
}

int EHalftoneModule::SendBand() {
  const int sent =
      m_Band.SendOn(m_BinaryRaster, m_b4Scale, m_b4Width, [this] { return PushToSourcePad(&m_BinaryRaster, 0); });
  // The raster's pointer is set back to the page's buffer after the band has used the raster. This
  // runs for every item that is not a line, and outside a page m_pbOutput is empty and the pointer
  // null.
  m_BinaryRaster.m_pbRasterData = m_pbOutput.get();
  return sent;
}

// DataArrived has already sent the last band, so the counters are final here. They are added as
// unsigned numbers because signed overflow is undefined.
int EHalftoneModule::PageEnd(ZYTA::QObject* item) {
  // The chains' counters add up to those of one kernel given every line.
  for (const std::unique_ptr<Halftone>& chain : m_apChainKernels)
    for (unsigned plane = 0; chain && m_pHalftone && plane < HT_PLANE_COUNT; ++plane)
      m_pHalftone->m_ab4DotCount[plane] = static_cast<int32_t>(static_cast<uint32_t>(m_pHalftone->m_ab4DotCount[plane]) +
                                                               static_cast<uint32_t>(chain->m_ab4DotCount[plane]));
  // The counts are written after the chains were added and before ReleasePage destroys the kernel
  // that holds them.
  if (m_pHalftone && m_sb2DotCounts != 0) m_pHalftone->WriteDotCounts();
  ReleasePage();
  return PushToSourcePad(item, 0);
}

int EHalftoneModule::DiluteTest(unsigned char* pixels, uint32_t bytes) {
  // Returns the count before the increment, so the first line is 0. It advances for each tested
  // line, even when the descriptor or the mode draws nothing.
  const uint32_t line = g_b4LineCount.fetch_add(1, std::memory_order_relaxed);
  const uint16_t mode = static_cast<uint16_t>(m_sb2DiluteTest);
  if (DrawsDilutePattern(m_sb4Descriptor) && (mode == 1 || mode == 2)) DrawDilutePattern(pixels, bytes, mode, line);
  return 1;
}

uint32_t EHalftoneModule::DiluteLineCount() { return g_b4LineCount.load(std::memory_order_relaxed); }
