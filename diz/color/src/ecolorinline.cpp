/*
 * Converts a page's contone input lines into colour planes through bins read from a table file,
 * and passes other items on. A start-page item opens the table, hands it the page settings, loads
 * the bins and allocates one output line; the rasters that follow are converted into that line,
 * which is pushed m_b4NumPix times. The table, the raster converter and the output line belong to
 * one page and are released by EndPage. m_pCoCo lasts for a document and adjusts the bins before
 * the start page is passed on.
 */
#include "dizcolor/ecolorinline.h"

#include <diz/printmodes.h>
#include <diz/qstartpage.h>
#include <diz/qtypes.h>
#include <zyta/framework.h>
#include <zyta/pad.h>

#ifdef CVN_MONOLITHIC
#include <cvn/debugfile.h>
#endif

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "dizcolor/cocowrapper.h"
#include "dizcolor/inputraster.h"
#include "dizcolor/readlut.h"
#include "elementutil.h"

using dizcolor::S32;
using dizcolor::U16;
using dizcolor::U32;

namespace {

// The print mode of the page when the colour element has tables for it.
const dizmodes::PrintModeRow* ColorMode(int32_t family, int32_t descriptor) {
  const dizmodes::PrintModeRow* row = dizmodes::FindPrintMode(family, descriptor);
  return row && row->cartridgeSet ? row : nullptr;
}

}  // namespace

EColorInline::EColorInline() {
  m_Properties.SetProperty("EObjectType", "EColorInline", "Standard");
  m_Properties.SetProperty("EObjectName", "EColorInline", "Standard");
  m_Error.m_Properties.SetProperty("EObjectName", "EColorInline", "Standard");
  m_Output.m_eDIZRasterFormatType = static_cast<tagDIZRasterFormatType>(9);
}

EColorInline::~EColorInline() {
  EndPage();
  delete m_pCoCo;
  m_pCoCo = nullptr;
}

int EColorInline::Initialize() {
  char name[32] = {0};
  if (m_Properties.GetProperty("Name", name, sizeof name, "", "Standard"))
    m_Error.m_Properties.SetProperty("Name", name, "Standard");
  if (!AddNewSourcePad()) return 0;
  AddNewSinkPad(0);
  return 1;
}

int EColorInline::PushOn(ZYTA::QObject* item) { return PushToSourcePad(item, 0); }

// Without a framework the text is empty, which the callers treat like a missing setting.
std::string EColorInline::FrameworkText(const char* key) {
  ZYTA::FRAMEWORK* fw = GetFramework();
  return fw ? dizcolor::Text(fw->GetProperties(), key) : std::string();
}

int EColorInline::DataArrived(ZYTA::QObject* item, unsigned short) {
  if (!item) return 1;
  const unsigned short type = item->GetType();
  // The default case below casts to a contone raster. That relies on the types from 1 to
  // QT_RGB_CONTONE_RASTER being just the four named cases and the raster itself.
  if (item->GetEOF() || type == 0 || type > QT_RGB_CONTONE_RASTER) return PushOn(item);
  switch (type) {
    case QT_START_DOC: {
      const int result = PushOn(item);
      // A second document start without an end replaces the object.
      delete m_pCoCo;
      m_pCoCo = nullptr;
      const std::string name = dizcolor::Text(item->GetProperties(), "CoCoClassName");
      ZYTA::FRAMEWORK* fw = GetFramework();
      // With no class name or no object made, m_pCoCo stays null and CorrectColors leaves the bins
      // alone.
      if (fw && !name.empty()) m_pCoCo = static_cast<CoCoWrapper*>(fw->CreateObject(name.c_str()));
      return result;
    }
    case QT_START_PAGE:
      return PageStart(static_cast<QStartPage*>(item));
    case QT_END_PAGE:
      EndPage();
      return PushOn(item);
    case QT_END_DOC:
      delete m_pCoCo;
      m_pCoCo = nullptr;
      return PushOn(item);
    default:
      return Line(static_cast<QRGBContoneRaster*>(item));
  }
}

#ifdef CVN_MONOLITHIC
namespace {
constexpr size_t kDocumentNameSize = 551;
}

// Logging is optional: a missing document name or a file that cannot be opened leaves it off
// without failing the page.
void EColorInline::OpenColorLog(ZYTA::PROPERTIES* page) {
  CloseColorLog();
  if (U16(page, "LogColor") == 0) return;
  ZYTA::FRAMEWORK* fw = GetFramework();
  char document[kDocumentNameSize] = {};
  if (!fw || !fw->GetProperties()->GetProperty("DocumentName", document, sizeof document, "", "Standard")) return;
  // Debug files live in the debug directory: the job's title only names the
  // file (its last component), and "LogColorPath" never picks a directory.
  std::string base = cvn::debug_file_basename(document);
  if (base.empty()) base = "myfile";
  m_fpColorLog = cvn::open_debug_file(base + ".clrprm", "w");
  if (m_fpColorLog && m_pTable) m_pTable->SetfpCLRPRM(m_fpColorLog);
}

void EColorInline::CloseColorLog() {
  if (!m_fpColorLog) return;
  // The table's pointer is cleared before the file closes, so the table cannot write to a closed
  // stream. EndPage therefore closes the log while the table still exists.
  if (m_pTable) m_pTable->SetfpCLRPRM(nullptr);
  std::fclose(m_fpColorLog);
  m_fpColorLog = nullptr;
}
#endif

// The order matters: the bins go back through the table, so the table is deleted last. m_Output
// points into m_pbOutput and is cleared along with it. It also works with no page open, as
// PageStart and the destructor need.
void EColorInline::EndPage() {
#ifdef CVN_MONOLITHIC
  CloseColorLog();
#endif
  if (m_pRaster) {
    if (m_pTable) m_pRaster->DeleteBinList(m_pTable);
    delete m_pRaster;
    m_pRaster = nullptr;
  }
  delete[] m_pbOutput;
  m_pbOutput = nullptr;
  m_Output.m_pbRasterData = nullptr;
  m_Output.m_b4BytesPerRaster = 0;
  m_b4AllocatedWidth = 0;
  delete m_pTable;
  m_pTable = nullptr;
}

// Releasing the page first makes Line refuse the rasters that follow. The start-page item is not
// passed on, and the 0 returned is what PageStart hands back.
int EColorInline::FailPage(int32_t id, const char* text) {
  EndPage();
  dizcolor::PushError(this, m_Error, id, text);
  return 0;
}

int EColorInline::GetColorCartridgeSetType() {
  if (const dizmodes::PrintModeRow* row = ColorMode(m_sb4PrinterFamily, m_sb4Descriptor)) {
    m_eCartridgeSet = static_cast<unsigned char>(row->cartridgeSet);
    return 1;
  }
  return m_sb4PrinterFamily == 6 ? 1 : 0;
}

// Returns 0 for a mode that is not supported, but 1 when the buffer could not be made. PageStart
// tells these apart by testing m_pbOutput and reports them under different ids. The buffer holds
// one line of each plane: 4 planes of width 4800 take 19200 bytes.
int EColorInline::AllocateMemory() {
  const dizmodes::PrintModeRow* row = ColorMode(m_sb4PrinterFamily, m_sb4Descriptor);
  if (!row) return m_sb4PrinterFamily == 6 ? 1 : 0;
  const size_t bytes = static_cast<size_t>(row->planes) * m_b4PrintableWidth;
  if (bytes == 0 || bytes > 0xFFFFFFFFu) return 1;  // nothing held: reported as no buffer
  m_pbOutput = new (std::nothrow) unsigned char[bytes]();
  if (!m_pbOutput) return 1;
  m_b4Planes = row->planes;
  m_Output.m_pbRasterData = m_pbOutput;
  m_Output.m_b4BytesPerRaster = static_cast<uint32_t>(bytes);
  return 1;
}

// Sets how many output lines are pushed for one input line. Without a row the count stays at the 1
// set by PageStart.
int EColorInline::GetNumPix(unsigned short useAlternateModes) {
  const dizmodes::PrintModeRow* row = ColorMode(m_sb4PrinterFamily, m_sb4Descriptor);
  if (!row) return m_sb4PrinterFamily == 6 ? 1 : 0;
  m_b4NumPix = dizmodes::LinesPerInputLine(*row, useAlternateModes, m_b4VerticalInputResolution);
  return 1;
}

// Each step needs the one before it: the header before the bins, the settings before the bins are
// chosen, and the bins before their plane count can be compared with the print mode's. Failures
// leave through FailPage, so no half-built page remains.
int EColorInline::PageStart(QStartPage* page) {
  EndPage();
  m_b4NumPix = 1;  // per page: nothing carries over from an earlier page
  m_pTable = new (std::nothrow) ReadLUT();
  if (!m_pTable) return FailPage(42, "Cannot create reader");
  // The name is taken whole; one the table reader cannot open unchanged is
  // refused rather than cut into another file's name.
  const std::string tableName = FrameworkText("ColorTableFilename");
  if (tableName.empty() || !m_pTable->OpenLUT(tableName.c_str())) return FailPage(42, "Cannot open table");
  if (!m_pTable->ReadLUTHeader()) return FailPage(42, "Cannot read header");

  ZYTA::PROPERTIES* p = page->GetProperties();
  m_b4RasterFormat = U32(p, "DIZRasterFormat");
  m_sb4PaperCharacteristics = S32(p, "PaperCharacteristics");
  m_sb4MediaType = S32(p, "MediaType");
  m_sb4RawMediaType = S32(p, "RawMediaType");
  m_sb4ColorPreference = S32(p, "ColorPreference");
  m_sb4PageIntent = S32(p, "PageIntent");
  m_sb4PrintQuality = S32(p, "PrintQuality");
  m_b4PrintableWidth = U32(p, "PrintableWidth");
  m_b4VerticalInputResolution = U32(p, "VerticalInputResolution");
  m_b2UseAlternateModes = U16(p, "UseAlternateModes");
  m_sb4PrinterFamily = S32(p, "PrinterFamily");
  m_sb4DuplexType = S32(p, "DuplexType");
  m_sb4Descriptor = 0;
  page->m_BinaryDescriptorProperties.GetProperty("CMYKBinaryDescriptor", &m_sb4Descriptor, 0, "Standard");

#ifdef CVN_MONOLITHIC
  // Opened before GetBinList, because the table writes its letters and offsets while it looks bins
  // up.
  OpenColorLog(p);
#endif
  // Comes before SetReadLUTProperties, which passes m_eCartridgeSet on to the table.
  if (!GetColorCartridgeSetType()) return FailPage(42, "Cannot set cartridge types");
#ifdef CVN_MONOLITHIC
  // The page's smart-copy setting picks the 'Q' letter of the bins.
  m_pTable->SetReadLUTProperties(m_sb4Descriptor, m_eCartridgeSet, m_sb4RawMediaType, m_sb4ColorPreference,
                                 m_sb4PageIntent, m_sb4PrintQuality, m_sb4PaperCharacteristics, m_sb4DuplexType,
                                 S32(p, "SmartCopy"));
#else
  m_pTable->SetReadLUTProperties(m_sb4Descriptor, m_eCartridgeSet, m_sb4RawMediaType, m_sb4ColorPreference,
                                 m_sb4PageIntent, m_sb4PrintQuality, m_sb4PaperCharacteristics, m_sb4DuplexType);
#endif
  switch (m_b4RasterFormat) {
    case 1: m_pRaster = new (std::nothrow) RGBInputRaster(); break;
    case 4: m_pRaster = new (std::nothrow) RGBMInputRaster(); break;
    case 8: m_pRaster = new (std::nothrow) GRAYInputRaster(); break;
    default: return FailPage(42, "Invalid raster format");
  }
  if (!m_pRaster) return FailPage(42, "Invalid raster class");
  if (!m_pRaster->GetBinList(m_pTable)) {
    // Deleted here so that EndPage does not call DeleteBinList for a list that failed to load.
    delete m_pRaster;
    m_pRaster = nullptr;
    return FailPage(42, "Cannot read color table from file");
  }
#ifdef CVN_MONOLITHIC
  CloseColorLog();
#endif
  // With the bins in memory the header is no longer needed, but the table object has to stay:
  // EndPage gives the bins back through it.
  m_pTable->DeleteLUTHeader();

  m_Output.m_eDIZRasterFormatType = static_cast<tagDIZRasterFormatType>(9);
  m_Output.m_b4PixelsPerRaster = m_b4PrintableWidth;
  m_b4AllocatedWidth = m_b4PrintableWidth;
  m_b4Planes = 0;
  if (!AllocateMemory()) return FailPage(44, "EColorInline::m_eAlgorithmType not supported");
  if (!m_pbOutput) return FailPage(8, "Cannot create Color Object.");
  // The converter writes as many planes as its bins hold; more than the
  // print mode's planes would run past the output buffer.
  if (m_pRaster->GetPlanes() > m_b4Planes) return FailPage(42, "Cannot read color table from file");

  const dizmodes::PrintModeRow* row = ColorMode(m_sb4PrinterFamily, m_sb4Descriptor);
  if (row && row->nativeResolution != 0) {
    // The print mode's line count comes from the input resolution: none, or
    // one above the mode's own, would leave the page blank.
    if (m_b4VerticalInputResolution == 0) return FailPage(15, "VerticalInputResolution in StartPage is set to zero");
    if (dizmodes::LinesPerInputLine(*row, m_b2UseAlternateModes, m_b4VerticalInputResolution) == 0)
      return FailPage(15, "VerticalInputResolution is above the print mode's resolution");
  }
  // The result can be ignored, since AllocateMemory has already refused the modes for which it
  // would be 0.
  GetNumPix(m_b2UseAlternateModes);
  // Done before the start page goes on, so the first raster already meets the corrected bins.
  CorrectColors(page);
  return PushOn(page);
}

// An optional step: if the object, the switch, the page's data or the data file is missing, it
// returns quietly and the page goes on with its bins as read. Otherwise it hands ModifyBin the
// bins from EnumBin one by one until that returns null.
void EColorInline::CorrectColors(QStartPage* page) {
  if (!m_pCoCo) return;
  ZYTA::PROPERTIES* p = page->GetProperties();
  if (!U16(p, "CoCoOnOff") || !page->m_pbColorCoCoData || !page->m_b4ColorCoCoDataLength) return;
  const std::string path = FrameworkText("CoCoDataFilename");
  if (path.empty()) return;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return;
  std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[kCoCoDataFileSize]);
  const size_t got = data ? std::fread(data.get(), 1, kCoCoDataFileSize, file) : 0;
  std::fclose(file);
  // A short file would hand the correction bytes that were never read.
  if (got != kCoCoDataFileSize) return;
  // The letter of the bins the page converts through. Asking the table for
  // the last bin's letter would answer 0 after an RGB-plus-tag page gave its
  // photo bin back for a widened copy (the table forgets the last bin then).
  const unsigned char algorithm = m_pRaster->GetAlgorithm();
  const int32_t subFamily = S32(p, "PrinterSubFamily");
  const uint16_t test = U16(p, "CoCoTest");
  m_pRaster->ResetEnum();
  while (unsigned char* bin = m_pRaster->EnumBin())
    m_pCoCo->ModifyBin(page->m_pbColorCoCoData, page->m_b4ColorCoCoDataLength, page->m_pbPhotoCoCoData,
                       page->m_b4PhotoCoCoDataLength, data.get(), m_sb4MediaType, m_eCartridgeSet,
                       m_sb4PrintQuality, bin, test, algorithm, subFamily);
}

// Reports error 4 when no page is open or its start failed, and error 13 when the span does not
// fit. The input item itself is not passed on; m_Output goes out in its place.
int EColorInline::Line(QRGBContoneRaster* raster) {
  if (!m_pRaster || !m_pbOutput) {
    dizcolor::PushError(this, m_Error, 4, "Raster outside a page");
    return 0;
  }
  // The span is read from the input line and written into planes of
  // PrintableWidth bytes: both must hold it.
  const uint64_t end = raster->m_b4XEndOffsetPixel;
  if (!raster->m_pbRasterData || raster->m_b4XStartOffsetPixel > end || end > m_b4PrintableWidth ||
      end > raster->m_b4PixelsPerRaster || end * m_pRaster->BytesPerPixel() > raster->m_b4BytesPerRaster) {
    dizcolor::PushError(this, m_Error, 13, "Raster does not fit the page");
    return 0;
  }
  m_Output.m_b4XStart = raster->m_b4XStart;
  m_Output.m_b4XStartOffsetPixel = raster->m_b4XStartOffsetPixel;
  m_Output.m_b4XEndOffsetPixel = raster->m_b4XEndOffsetPixel;
  m_Output.m_b4YStart = m_b4NumPix * raster->m_b4YStart;
  m_pRaster->Convert(raster->m_pbRasterData, m_pbOutput, raster->m_b4XStartOffsetPixel, raster->m_b4XEndOffsetPixel,
                     m_b4PrintableWidth);
  // A count of 0 pushes nothing and still reports success.
  if (m_b4NumPix == 0) return 1;
  int result = 0;
  for (uint32_t i = 0; i < m_b4NumPix; ++i) {
    // The same object and buffer go out each time with just the line number raised, and the caller
    // gets the result of the last push.
    result = PushOn(&m_Output);
    ++m_Output.m_b4YStart;
  }
  return result;
}
