/*
 * Turns contone CMYK lines into binary dot lines as one element of a pipeline. A page start reads
 * the page's properties, picks a selection row and kernel, allocates the buffers and publishes a
 * description of the output; each raster line is then checked, halftoned into one shared buffer
 * and pushed on; the page end frees the buffers. The ready flag joins these steps: it is set once
 * a page start has fully succeeded, and lines are refused without it. Other items pass through
 * unchanged.
 */
#include "dorminth/ehalftonemodule.h"

#include <cvn/debugfile.h>
#include <diz/qstartpage.h>
#include <diz/qtypes.h>
#include <zyta/pad.h>
#include <zyta/properties.h>

#include <cstring>
#include <new>
#include <string>

#include "dorminth/qdsdselection.h"
#include "dorminth/qdsdtables.h"

namespace {

const char kStandard[] = "Standard";
const char kElement[] = "EHalftoneModule";
const char kNotSupported[] = "This print mode is not supported yet.";
const char kNoBuffer[] = "Can not create Halftone Buffer.";
const char kResolution[] = "The horizontal input resolution cannot be halftoned in this print mode.";
const char kMisfit[] = "The contone raster does not fit the page.";
// The files keep the names they always had; the debug-file helper puts
// their last component into the debug directory.
const char kLogFile[] = "C:\\HTLog.txt";
const char kDotCountFile[] = "dotcounts.txt";

// Indexed by slot and by a plane's counter number, so the order must match theirs.
const char* const kPlaneNames[qdsd::kSlots] = {"C", "c", "M", "m", "Y", "y", "K", "cd", "md"};

// Sizes of a page's buffers, from its selection row, NumPix and line width.
struct PageSizes {
  uint32_t pixels;     // W
  uint32_t lineBytes;  // B
  uint32_t outputBytes;
  uint32_t rowEntries, longRowEntries;
};

// False when a size is 0 or would not fit 32 bits.
bool SizeOf(const QdsdSelection& row, uint32_t numPix, uint64_t lineWidth, PageSizes* s) {
  // With 2 output pixels per input pixel and a line width of 1001, W is 2002, a line takes 251
  // bytes, a row 2004 entries and a long row 4008. All of it is computed in 64 bits and narrowed
  // after the checks.
  const uint64_t W = uint64_t{numPix} * lineWidth;
  if (W == 0 || W > UINT32_MAX) return false;
  // Rounds up to whole bytes; W - 1 can't wrap because 0 has been turned away.
  const uint64_t B = ((W - 1) >> 3) + 1;
  const uint64_t output = B * row.buffers.lines;
  const uint64_t longEntries = 2 * W + 4;
  const uint64_t longest = row.buffers.longRows ? longEntries : W + 2;
  if (output > UINT32_MAX || longest * sizeof(int16_t) > UINT32_MAX) return false;
  s->pixels = static_cast<uint32_t>(W);
  s->lineBytes = static_cast<uint32_t>(B);
  s->outputBytes = static_cast<uint32_t>(output);
  s->rowEntries = static_cast<uint32_t>(W + 2);
  s->longRowEntries = static_cast<uint32_t>(longEntries);
  return true;
}

std::string Joined(const std::string* items, unsigned count) {
  std::string text;
  for (unsigned i = 0; i < count; ++i) text += (i ? "," : "") + items[i];
  return text;
}

}  // namespace

EHalftoneModule::EHalftoneModule() {
  m_Properties.SetProperty("EObjectType", kElement, kStandard);
  m_Properties.SetProperty("EObjectName", kElement, kStandard);
  m_Error.m_Properties.SetProperty("EObjectName", "EHalftoneError", kStandard);
  // The item points into the page's output buffer, which this module frees itself.
  m_OutputItem.m_fOwnsData = 0;
}

EHalftoneModule::~EHalftoneModule() {
  HalftoneDeAllocateMemory();
  CloseLog();
}

// Pads that exist are kept, so a second call adds none. Succeeds only when both are there.
int EHalftoneModule::Initialize() {
  m_Properties.GetProperty("WriteToFile", &m_b4WriteToFile, 0u, kElement);
  if (!m_pSourcePad) m_pSourcePad = AddNewSourcePad();
  if (!m_pSinkPad) m_pSinkPad = AddNewSinkPad(0);
  return m_pSourcePad && m_pSinkPad ? 1 : 0;
}

int EHalftoneModule::DataArrived(ZYTA::QObject* item, unsigned short) {
  if (!item) return 1;
  // Tested before the type, so an end-of-file item is passed on whatever type it has.
  if (item->GetEOF()) return PushToSourcePad(item, 0);
  switch (item->GetType()) {
    case QT_START_DOC:
    case QT_END_DOC:
      return PushToSourcePad(item, 0);
    case QT_START_PAGE:
      return PageStart(static_cast<QStartPage*>(item));
    case QT_END_PAGE:
      return PageEnd(item);
    case QT_CMYK_CONTONE_RASTER:
      return Line(static_cast<QRaster*>(item));
    default:
      PushToSourcePad(item, 0);
      return 1;
  }
}

// Sends the error first and then the page, if one is given, so later elements still see the page
// start. Returns 0 so that callers can return it directly.
int EHalftoneModule::Refuse(int32_t id, const char* text, QStartPage* page) {
  m_Error.m_Properties.SetProperty("ErrorID", id, kStandard);
  m_Error.m_Properties.SetProperty("ErrorString", text, kStandard);
  PushToSourcePad(&m_Error, 0);
  if (page) PushToSourcePad(page, 0);
  return 0;
}

// The order of steps matters: the log must be open before the routine is chosen, because choosing
// writes to it, and the pixel factor must be known before sizes are worked out.
int EHalftoneModule::PageStart(QStartPage* page) {
  // Nothing of a page that never ended carries over.
  m_bPageReady = false;
  HalftoneDeAllocateMemory();
  for (int16_t& carry : m_State.carry) carry = 0;

  ZYTA::PROPERTIES* p = page->GetProperties();
  uint32_t printableWidth = 0, alternate = 0;
  uint16_t left = 0, right = 0;
  p->GetProperty("PrintableWidth", &printableWidth, 0u, kStandard);
  p->GetProperty("HorizontalInputResolution", &m_b4InputResolution, 0u, kStandard);
  p->GetProperty("LeftOverSprayPixels", &left, static_cast<uint16_t>(0), kStandard);
  p->GetProperty("RightOverSprayPixels", &right, static_cast<uint16_t>(0), kStandard);
  p->GetProperty("UseAlternateModes", &alternate, 0u, kStandard);
  p->GetProperty("DotCounts", &m_b4DotCounts, 0u, kStandard);
  m_sb4Descriptor = 0;
  page->m_BinaryDescriptorProperties.GetProperty("CMYKBinaryDescriptor", &m_sb4Descriptor, 0, kStandard);
  const uint16_t alternateModes = static_cast<uint16_t>(alternate);
  // Summed in 64 bits, since a width close to the 32-bit limit plus both oversprays would wrap.
  // The narrowed copy may be cut short, but the size check below refuses such a page before any
  // line uses it.
  const uint64_t lineWidth = uint64_t{printableWidth} + left + right;
  m_b4LineWidth = static_cast<uint32_t>(lineWidth);

  if (m_b4WriteToFile) OpenLog();
  if (!HalftoneGetRoutine(alternateModes, 0) || !m_pKernel) return Refuse(DIZ_INVALID_HALFTONE_ALGORITHM, kNotSupported, page);
  // NumPix is 0 for a resolution of 0 or above the row's numerator.
  if (m_State.numPix == 0) return Refuse(DIZ_INVALID_HORIZONTAL_RESOLUTION, kResolution, page);
  PageSizes sizes;
  if (lineWidth > UINT32_MAX || !SizeOf(*m_pRow, m_State.numPix, lineWidth, &sizes))
    return Refuse(DIZ_INSUFFICIENT_MEMORY, kNoBuffer, page);
  if (!HalftoneAllocateMemory(alternateModes)) return Refuse(DIZ_INSUFFICIENT_MEMORY, kNoBuffer, page);
  DescribeOutput(*m_pKernel);
  // Set after the last step that can fail; a refused page therefore has its lines turned away too.
  m_bPageReady = true;
  return PushToSourcePad(page, 0);
}

// Fills the shared state from the selection row for the descriptor and alternate mode, and returns
// 0 with the state untouched if there is none.
unsigned EHalftoneModule::HalftoneGetRoutine(uint16_t alternateModes, uint16_t) {
  const QdsdSelection* row = SelectQdsd(m_sb4Descriptor, alternateModes);
  if (!row) return 0;
  m_pRow = row;
  m_pKernel = QdsdKernel(row->kernel).member;
  // A numerator of 1200 at an input resolution of 600 gives 2 output pixels per input pixel; at
  // 2400 the division gives 0, which PageStart refuses.
  m_State.numPix = m_b4InputResolution ? row->numerator / m_b4InputResolution : 0;
  // A row marked kKeepShift leaves the value already in the state, so the shift can come from an
  // earlier page.
  if (row->shiftCMY != kKeepShift) m_State.shiftCMY = static_cast<uint16_t>(row->shiftCMY);
  if (row->shiftcmy != kKeepShift) m_State.shiftcmy = static_cast<uint16_t>(row->shiftcmy);
  if (row->shiftK != kKeepShift) m_State.shiftK = static_cast<uint16_t>(row->shiftK);
  m_State.twoPass = row->twoPass;
  m_OutputItem.m_eDIZRasterFormatType = static_cast<tagDIZRasterFormatType>(row->format);
  Log(*row);
  return 1;
}

// Looks the row up again and repeats the size check, so it doesn't rely on its caller for either.
// A failure part of the way through frees what was already allocated.
unsigned EHalftoneModule::HalftoneAllocateMemory(uint16_t alternateModes) {
  HalftoneDeAllocateMemory();
  const QdsdSelection* row = SelectQdsd(m_sb4Descriptor, alternateModes);
  PageSizes s;
  if (!row || !SizeOf(*row, m_State.numPix, m_b4LineWidth, &s)) return 0;
  m_State.width = m_b4LineWidth;
  m_State.out = new (std::nothrow) unsigned char[s.outputBytes];
  if (!m_State.out) return 0;
  std::memset(m_State.out, 0, s.outputBytes);
  for (unsigned slot = 0; slot < qdsd::kSlots; ++slot) {
    // One bit per slot: a mask with bits 0 and 6 allocates rows for C and K. The long-row mask
    // uses the same bits.
    if (!(row->buffers.rows & (1u << slot))) continue;
    const uint32_t entries = (row->buffers.longRows & (1u << slot)) ? s.longRowEntries : s.rowEntries;
    m_State.rows[slot] = new (std::nothrow) int16_t[entries];
    if (!m_State.rows[slot]) {
      HalftoneDeAllocateMemory();
      return 0;
    }
    std::memset(m_State.rows[slot], 0, size_t{entries} * sizeof(int16_t));
  }
  // Lines of the page share this buffer, so each one overwrites the last.
  m_OutputItem.m_pbRasterData = m_State.out;
  return 1;
}

// Sets each pointer to null after the delete, so it can be called at any time and more than once.
// The output item is cleared too, or it would point at freed memory.
unsigned EHalftoneModule::HalftoneDeAllocateMemory() {
  delete[] m_State.out;
  m_State.out = nullptr;
  for (int16_t*& row : m_State.rows) {
    delete[] row;
    row = nullptr;
  }
  m_OutputItem.m_pbRasterData = nullptr;
  return 1;
}

unsigned char EHalftoneModule::HalftoneConvert(unsigned char* data, unsigned int line, unsigned int first,
                                               unsigned int end) {
  m_State.noise = static_cast<uint32_t>(rand_nos[line % 1024]) % 1024;
  return m_pKernel ? RunKernel(*m_pKernel, data, line, first, end) : 0;
}

// A member runs only where its lines and rows are in place.
unsigned char EHalftoneModule::RunKernel(const qdsd::Member& member, unsigned char* data, unsigned int line,
                                         unsigned int first, unsigned int end) {
  // A member that writes more lines than the page's row allowed for would run past the output
  // buffer; the loop below does the same check for its rows.
  if (!m_State.out || !m_pRow || member.lines > m_pRow->buffers.lines) return 0;
  for (uint8_t k = 0; k < member.planeCount; ++k)
    if (!m_State.rows[member.planes[k].slot]) return 0;
  const unsigned char result = qdsd::Run(member, m_State, data, line, first, end);
  // Read after the run, so that the item carries the byte count of this line.
  m_OutputItem.m_b4BytesPerRaster = m_State.bytesPerRaster;
  return result;
}

// This and the methods below run a fixed member instead of the page's kernel. They don't set the
// noise, so they use what the last HalftoneConvert left, and they return 0 when the page's buffers
// don't suit the member.
unsigned char EHalftoneModule::K2QDSD_100(unsigned char* data, unsigned int line, unsigned int first,
                                          unsigned int end) {
  return RunKernel(qdsd::kK2QDSD_100, data, line, first, end);
}
unsigned char EHalftoneModule::K2QDSD_50_Fast(unsigned char* data, unsigned int line, unsigned int first,
                                              unsigned int end) {
  return RunKernel(qdsd::kK2QDSD_50_Fast, data, line, first, end);
}
unsigned char EHalftoneModule::K2QDSD_25(unsigned char* data, unsigned int line, unsigned int first,
                                         unsigned int end) {
  return RunKernel(qdsd::kK2QDSD_25, data, line, first, end);
}
unsigned char EHalftoneModule::K2QDSD_6_25(unsigned char* data, unsigned int line, unsigned int first,
                                           unsigned int end) {
  return RunKernel(qdsd::kK2QDSD_6_25, data, line, first, end);
}
unsigned char EHalftoneModule::K2QDSD_25_4x1(unsigned char* data, unsigned int line, unsigned int first,
                                             unsigned int end) {
  return RunKernel(qdsd::kK2QDSD_25_4x1, data, line, first, end);
}
unsigned char EHalftoneModule::CcMmYyKcm22QDSD_25_25_50(unsigned char* data, unsigned int line, unsigned int first,
                                                        unsigned int end) {
  return RunKernel(qdsd::kCcMmYyKcm22QDSD_25_25_50, data, line, first, end);
}
unsigned char EHalftoneModule::CcMmYyKcm22QDSD_50_50_100_1x2(unsigned char* data, unsigned int line,
                                                             unsigned int first, unsigned int end) {
  return RunKernel(qdsd::kCcMmYyKcm22QDSD_50_50_100_1x2, data, line, first, end);
}
unsigned char EHalftoneModule::CcMmYyKcm22QDSD_25_50_100_Coupled(unsigned char* data, unsigned int line,
                                                                 unsigned int first, unsigned int end) {
  return RunKernel(qdsd::kCcMmYyKcm22QDSD_25_50_100_Coupled, data, line, first, end);
}
unsigned char EHalftoneModule::CcMmYyKcm22QDSD_6_25_12_5_25_Coupled(unsigned char* data, unsigned int line,
                                                                    unsigned int first, unsigned int end) {
  return RunKernel(qdsd::kCcMmYyKcm22QDSD_6_25_12_5_25_Coupled, data, line, first, end);
}

int EHalftoneModule::Line(QRaster* raster) {
  // Returns without an error item, because a refused page start has already sent one.
  if (!m_bPageReady) return 0;
  // The kernel reads its planes line width bytes apart and trusts the span.
  const uint64_t needed = uint64_t{m_pKernel->inputPlanes} * m_b4LineWidth;
  const uint32_t first = raster->m_b4XStartOffsetPixel, end = raster->m_b4XEndOffsetPixel;
  // `end` may equal the line width but not pass it. A kernel with 4 input planes at a width of
  // 1001 needs 4004 bytes in the raster.
  if (!raster->m_pbRasterData || first > end || end > m_b4LineWidth || raster->m_b4BytesPerRaster < needed)
    return Refuse(DIZ_INVALID_VALUE, kMisfit, nullptr);
  const uint32_t numPix = m_State.numPix;
  m_OutputItem.m_b4XStart = raster->m_b4XStart;
  m_OutputItem.m_b4YStart = raster->m_b4YStart;
  // Positions are scaled to output pixels: a start of 10 becomes 20 at a factor of 2. The products
  // fit 32 bits because SizeOf has checked the full width. The same item serves each line, so its
  // positions must be set again each time.
  m_OutputItem.m_b4XStartOffsetPixel = first * numPix;
  m_OutputItem.m_b4XEndOffsetPixel = end * numPix;
  m_OutputItem.m_b4PixelsPerRaster = numPix * m_b4LineWidth;
  HalftoneConvert(raster->m_pbRasterData, raster->m_b4YStart, first, end);
  return PushToSourcePad(&m_OutputItem, 0);
}

// The flag and buffers go before the item is pushed, so a line that arrives before the next page
// start is refused.
int EHalftoneModule::PageEnd(ZYTA::QObject* item) {
  m_bPageReady = false;
  HalftoneDeAllocateMemory();
  const int result = PushToSourcePad(item, 0);
  if (m_b4DotCounts) WriteDotCounts();
  CloseLog();
  return result;
}

void EHalftoneModule::OpenLog() {
  // Closes a log left open by a page that did not end, which would otherwise leak.
  CloseLog();
  m_pLog = cvn::open_debug_file(kLogFile, "w");
}

void EHalftoneModule::CloseLog() {
  if (m_pLog) std::fclose(m_pLog);
  m_pLog = nullptr;
}

void EHalftoneModule::Log(const QdsdSelection& row) {
  // The open may have failed, so the file pointer is tested as well as the setting.
  if (!m_b4WriteToFile || !m_pLog) return;
  for (const char* mode : row.modes)
    if (mode) std::fprintf(m_pLog, "BinaryDescriptor = %s\n", mode);
  std::fprintf(m_pLog, "NumPix   = %d\n", static_cast<int>(m_State.numPix));
  std::fprintf(m_pLog, "ShiftCMY = %d\n", m_State.shiftCMY);
  std::fprintf(m_pLog, "Shiftcmy = %d\n", m_State.shiftcmy);
  std::fprintf(m_pLog, "ShiftK   = %d\n", m_State.shiftK);
  // Flushed at once, so the text is in the file even if the page is not finished.
  std::fflush(m_pLog);
}

void EHalftoneModule::WriteDotCounts() {
  // Opened for writing afresh, so the file holds the counts as they stood at the end of the latest
  // page that asked for them.
  std::FILE* file = cvn::open_debug_file(kDotCountFile, "w");
  if (!file) return;
  static const char* const kLines[qdsd::kSlots] = {"Ccount=%d\n", "ccount=%d\n", "Mcount=%d\n",
                                                   "mcount=%d\n", "Ycount=%d\n", "ycount=%d\n",
                                                   "Kcount=%d\n", "cdcount=%d\n", "mdcount=%d\n"};
  for (unsigned slot = 0; slot < qdsd::kSlots; ++slot)
    std::fprintf(file, kLines[slot], static_cast<int>(m_State.count[slot]));
  std::fclose(file);
}

// Each input plane is named after the plane that reads it (the one input
// of a black member is K; a merge reads a dark ink and the light one after
// it). Each output line is named after the plane written into it ("K-1dot"
// and "K-2dot" for the two lines of a three-level plane); a line no plane
// writes after the name of the line before it ("C-empty").
void EHalftoneModule::DescribeOutput(const qdsd::Member& member) {
  std::string inputs[qdsd::kSlots], lines[qdsd::kSlots * 2], bytes[qdsd::kSlots * 2], pixels[qdsd::kSlots * 2];
  // Default names by position; the loop below replaces them for the planes that the member really
  // reads.
  for (unsigned p = 0; p < member.inputPlanes && p < qdsd::kSlots; ++p) inputs[p] = kPlaneNames[p];
  for (uint8_t k = 0; k < member.planeCount; ++k) {
    const qdsd::Plane& plane = member.planes[k];
    const unsigned read = plane.source == qdsd::Source::kMerge ? 2 : 1;
    // A merge with input 0 and counter 0 names inputs 0 and 1 "C" and "c". The bounds keep both
    // indexes inside the name tables.
    for (unsigned i = 0; i < read && plane.input + i < qdsd::kSlots && plane.counter + i < qdsd::kSlots; ++i)
      inputs[plane.input + i] = kPlaneNames[plane.counter + i];
  }
  const unsigned count = member.declaredLines < qdsd::kSlots * 2 ? member.declaredLines : qdsd::kSlots * 2;
  const uint32_t W = m_State.numPix * m_b4LineWidth;
  for (unsigned line = 0; line < count; ++line) {
    for (uint8_t k = 0; k < member.planeCount; ++k) {
      const qdsd::Plane& plane = member.planes[k];
      const std::string name = kPlaneNames[plane.counter];
      const bool three = plane.dots == qdsd::Dots::kThreeLevel;
      if (plane.line == line) lines[line] = three ? name + "-1dot" : name;
      // A three-level plane takes part twice, once for each of its two lines, so this test stands
      // apart from the one above.
      if (three && plane.twoDotLine == line) lines[line] = name + "-2dot";
    }
    // Lines are named in rising order, so the name before is ready here. Two unwritten lines after
    // C become "C-empty" and "C-empty-empty".
    if (lines[line].empty()) lines[line] = line ? lines[line - 1] + "-empty" : "empty";
    // Uses the same rounding as SizeOf, so the published byte count agrees with the allocated
    // line.
    bytes[line] = std::to_string(((W - 1) >> 3) + 1);
    pixels[line] = std::to_string(W);
  }
  // Published on the element rather than on the page, so each accepted page overwrites the
  // description of the last.
  m_Properties.SetProperty("Kernel", member.name, kElement);
  m_Properties.SetProperty("InputPlanes", static_cast<uint32_t>(member.inputPlanes), kElement);
  m_Properties.SetProperty("InputPlaneNames", Joined(inputs, member.inputPlanes).c_str(), kElement);
  m_Properties.SetProperty("OutputLines", Joined(lines, count).c_str(), kElement);
  m_Properties.SetProperty("OutputPlaneBytes", Joined(bytes, count).c_str(), kElement);
  m_Properties.SetProperty("OutputPlanePixels", Joined(pixels, count).c_str(), kElement);
}
