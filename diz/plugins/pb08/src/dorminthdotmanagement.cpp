/*
 * Picks a filter for a page from its descriptor and alternate mode, then runs the page's lines
 * through it in place. StartPage looks up a mode row, sets the filter up and keeps the row's
 * switches; ProcessRaster checks each line against the page's buffer sizes before the filter sees
 * it; EndPage drops the filter. While the page flag is 0, for a page with no row or after a failed
 * set-up, lines come back unchanged. The object owns its filter and deletes it when a page starts,
 * ends or fails.
 */
#include <dorminth/dotmanagement.h>
#include <dorminth/glossyfilters.h>

#include <new>

namespace {

// Planes a filter writes for a descriptor (plane i of the input becomes
// output plane i; three-level input pairs two input planes per output plane
// and reads `threeLevelReads`).
struct DescriptorPlanes {
  int32_t descriptor;
  uint8_t written;
  uint8_t threeLevelReads;  // 0: no three-level form
};
// Descriptor 52 writes 6 planes and reads 12 in three-level form, but 54 writes 7 and reads 13, so
// the read count cannot be had by doubling. A descriptor missing here makes Fits refuse its lines.
const DescriptorPlanes kDescriptorPlanes[] = {
    {52, 6, 12}, {54, 7, 13}, {83, 6, 0}, {84, 7, 0}, {108, 9, 18}, {109, 9, 0},
};

const DescriptorPlanes* PlanesOf(tagBinaryCMYKDescriptor descriptor) {
  for (const DescriptorPlanes& row : kDescriptorPlanes)
    if (row.descriptor == descriptor) return &row;
  return nullptr;
}

}  // namespace

// Null means either a kind outside the switch or no memory; StartPage treats both as a failed
// set-up. The caller owns the result.
RasterFilterBase* MakeDorminthRasterFilter(DorminthFilter kind) {
  switch (kind) {
    case DorminthFilter::kBestGlossy: return new (std::nothrow) RasterFilterBestGlossy();
    case DorminthFilter::kBetterGlossy: return new (std::nothrow) RasterFilterBetterGlossy();
    case DorminthFilter::kBetterGlossy1: return new (std::nothrow) RasterFilterBetterGlossy_1();
  }
  return nullptr;
}

// Descriptors recur, so the alternate mode tells rows apart: 109 stands under 1 and 0, 52 under 1
// and 2. A 0 among the descriptors fills an unused place. The last number of the three-level rows
// matches `threeLevelReads` above; were it lower, Fits would turn down every line of the page.
const DorminthDotManagement::Mode DorminthDotManagement::kModes[7] = {
    {{83, 84, 0}, 0, DorminthFilter::kBestGlossy, 0, 0, 0},
    {{109, 0, 0}, 1, DorminthFilter::kBestGlossy, 0, 1, 0},
    {{109, 0, 0}, 0, DorminthFilter::kBestGlossy, 1, 1, 0},
    {{52, 54, 108}, 1, DorminthFilter::kBetterGlossy, 0, 0, 0},
    {{54, 0, 0}, 2, DorminthFilter::kBetterGlossy1, 0, 0, 13},
    {{52, 0, 0}, 2, DorminthFilter::kBetterGlossy1, 0, 0, 12},
    {{108, 0, 0}, 2, DorminthFilter::kBetterGlossy1, 0, 0, 18},
};

// Both keys must match: 109 with alternate mode 2 finds nothing, and the page passes through.
const DorminthDotManagement::Mode* DorminthDotManagement::FindMode(tagBinaryCMYKDescriptor descriptor,
                                                                   unsigned short alternateMode) {
  for (const Mode& mode : kModes) {
    if (mode.alternateMode != alternateMode) continue;
    for (int32_t d : mode.descriptors)
      if (d != 0 && d == descriptor) return &mode;
  }
  return nullptr;
}

DorminthDotManagement::DorminthDotManagement(DorminthFilterMaker makeFilter) : m_pfnMakeFilter(makeFilter) {}

DorminthDotManagement::~DorminthDotManagement() { delete m_pFilter; }

// Clearing the flag as well as the filter matters: with the flag left at 1, ProcessRaster would
// return null for each line instead of the line itself.
int DorminthDotManagement::Fail() {
  delete m_pFilter;
  m_pFilter = nullptr;
  m_fActive = 0;
  return kFailed;
}

// Everything of the last page is cleared before the lookup, so a page that was not ended leaves no
// filter or switch behind.
int DorminthDotManagement::StartPage(tagBinaryCMYKDescriptor descriptor, unsigned int bytesPerLine,
                                     unsigned short alternateMode, unsigned char planes) {
  delete m_pFilter;
  m_pFilter = nullptr;
  m_fActive = 0;
  m_fSameWidth = 0;
  m_fSecondExpansion = 0;
  m_bSentPlaneWidths = 0;
  const Mode* mode = FindMode(descriptor, alternateMode);
  if (!mode) return kPassedThrough;

  m_fActive = 1;
  if (bytesPerLine == 0 || !m_pfnMakeFilter) return Fail();
  m_pFilter = m_pfnMakeFilter(mode->filter);
  if (!m_pFilter) return Fail();
  if (mode->filter == DorminthFilter::kBestGlossy) m_pFilter->SetFilterRasterKcmOnlyFlag(mode->sameWidth);
  if (!m_pFilter->Initialize(bytesPerLine)) return Fail();
  // A row with 0 input colours takes as many input planes as the page has.
  m_bInputColors = mode->inputColors ? mode->inputColors : planes;
  m_pFilter->SetNumberOfPlanes(planes);
  m_pFilter->SetInputPlanes(m_bInputColors);

  // Fits and ProcessRaster work from these values, which are stored once no step can fail any
  // more.
  m_eFilter = mode->filter;
  m_fSameWidth = mode->sameWidth;
  m_fSecondExpansion = mode->secondExpansion;
  m_bSentPlaneWidths = mode->secondExpansion ? kExpandedPlaneWidths : 0;
  m_b4BytesPerLine = bytesPerLine;
  m_bPlanes = planes;
  return kProcessed;
}

int DorminthDotManagement::EndPage() {
  m_fActive = 0;
  delete m_pFilter;
  m_pFilter = nullptr;
  return 1;
}

// The filters trust the sizes they are given, so a line goes to them only
// when every plane they read is in it and every byte they write, and every
// byte the next element reads of the result, lies in their buffers: the line
// buffer of the page's bytes per line, and the expansion buffer of four
// thirds of it.
bool DorminthDotManagement::Fits(const unsigned char* line, uint32_t startByte, uint32_t endByte,
                                 uint32_t bytesPerPlane, tagBinaryCMYKDescriptor descriptor) const {
  const DescriptorPlanes* planes = PlanesOf(descriptor);
  if (!line || !planes || bytesPerPlane == 0 || startByte > endByte || endByte > bytesPerPlane) return false;
  const bool threeLevel = m_eFilter == DorminthFilter::kBetterGlossy1;
  // The three-level filter reads more planes than it writes, so the input is measured by its own
  // column; a 0 there refuses the descriptor.
  const unsigned reads = threeLevel ? planes->threeLevelReads : planes->written;
  if (reads == 0 || m_bInputColors < reads) return false;

  const uint64_t lineBuffer = m_b4BytesPerLine;
  // Dividing first rounds down: 1000 bytes give 1332, not 1333, which keeps the limit on the low
  // side.
  const uint64_t expansionBuffer = lineBuffer / 3 * 4;
  const uint64_t p = bytesPerPlane;
  const uint64_t sentPlane = m_fSameWidth ? p : 2 * p;
  // The last written plane may end short of its full width. With 6 planes of 100 bytes and an end
  // byte of 90, the filter reaches 2 * 5 * 100 + 2 * 90 = 1180 bytes.
  if (!m_fSameWidth && 2 * (planes->written - 1) * p + 2 * static_cast<uint64_t>(endByte) > lineBuffer) return false;
  if (m_fSecondExpansion && kExpandedPlaneWidths * sentPlane > expansionBuffer) return false;
  return m_bPlanes * sentPlane <= (m_fSecondExpansion ? expansionBuffer : lineBuffer);
}

// Returns the caller's own pointer when the line was filtered or no filter is active, and null
// when the line was refused.
unsigned char* DorminthDotManagement::ProcessRaster(unsigned char* line, unsigned int lineNumber,
                                                    unsigned int* startByte, unsigned int* endByte,
                                                    unsigned int* pixels, unsigned int* bytesPerPlane,
                                                    tagBinaryCMYKDescriptor descriptor) {
  if (!m_fActive) return line;
  if (!m_pFilter || !startByte || !endByte || !pixels || !bytesPerPlane ||
      !Fits(line, *startByte, *endByte, *bytesPerPlane, descriptor))
    return nullptr;
  if (!m_fSameWidth)
    m_pFilter->FilterCurrentRaster(line, lineNumber, startByte, endByte, bytesPerPlane, pixels, descriptor);
  // Runs second, on a line whose planes the first step has already doubled unless the mode keeps
  // the width; Fits sized the buffers for that order.
  if (m_fSecondExpansion)
    m_pFilter->RasterSecondExpansion(line, lineNumber, startByte, endByte, bytesPerPlane, pixels, descriptor);
  return line;
}

unsigned char* DorminthDotManagement::GetSecondRaster() {
  return m_fActive && m_pFilter ? m_pFilter->GetSecondCurrentRaster() : nullptr;
}
