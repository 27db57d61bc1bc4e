/*
 * Turns the sections of an INI file into a stream of print items, hands them one at a time to the
 * element and keeps both its answers and what it sends on to the capture. The constructor has to
 * leave m_problem empty before Run can work; Run then sends the document start, lets RunPage make
 * and send the pages, and closes with the document end. Limits and missing sections stop a run
 * through m_problem, while an item the element refuses is just recorded for Succeeded to judge
 * afterwards. ListCommands works on the captured output alone.
 */
#include "pcgdocument.h"

#include "pcggenerate.h"
#include "pcgini.h"

#include <diz/qobjects.h>
#include <diz/sendswath.h>
#include <pcgstub/commandnames.h>
#include <zyta/properties.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace pcgrun {

namespace {

// Tells whether bytes 4 to 7 hold a length that ListCommands can read. The size test comes first
// because it covers both the index reads here and that four-byte read.
bool HasLengthField(const std::vector<unsigned char>& c) {
  if (c.size() < 8) return false;
  if (c[1] == '*' && c[2] == 'T') return c[3] <= 1;
  return c[1] == '#' && c[3] != 0x02;
}

}  // namespace

DocumentRun::DocumentRun(const std::string& pluginPath) {
  if (!m_framework.AddPlugin(pluginPath.c_str())) {
    m_problem = "cannot load the plug-in " + pluginPath;
    return;
  }
  m_pElement = m_framework.CreateElement("EPrintCommandGenerator");
  if (!m_pElement) {
    m_problem = "the plug-in does not serve EPrintCommandGenerator";
    return;
  }
  // The order matters: the pads are connected after both ends have initialized, and the first
  // failure skips the rest. The element is kept even then, and the destructor deletes it.
  if (!m_pElement->Initialize() || !m_capture.Initialize() || !pcgstub::ConnectPads(m_pElement, &m_capture))
    m_problem = "the element cannot be connected";
}

DocumentRun::~DocumentRun() { delete m_pElement; }

// A zero answer does not end the run; it is stored with the item's name so that Succeeded can find
// it later.
int DocumentRun::Push(ZYTA::QObject* item, const std::string& what) {
  const int answer = m_pElement->DataArrived(item, 0);
  m_answers.push_back({what, answer});
  return answer;
}

bool DocumentRun::RunPage(const std::string& path, uint32_t number) {
  const std::string page = "Page" + std::to_string(number);
  auto start = std::make_unique<QStartPage>();
  CopySections(path, "Page", page, start->m_Properties);
  CopySections(path, "Descriptor", page + ".Descriptor", start->m_BinaryDescriptorProperties);
  // The margins are members of the item as well as keys of its bag, so they are read back once the
  // shared and own sections have been merged; a missing key gives 0.
  start->m_Properties.GetProperty("LeftMargin", &start->m_sb4LeftMargin, 0, kStandard);
  start->m_Properties.GetProperty("TopMargin", &start->m_sb4TopMargin, 0, kStandard);
  Push(start.get(), "start page " + std::to_string(number));
  QSwathSize size;
  if (CopySections(path, "SwathSize", page + ".SwathSize", size.m_Properties))
    Push(&size, "swath size " + std::to_string(number));
  // The entries are added before generation so that index number - 1 belongs to this page even
  // when it has no swaths or lines.
  m_swaths.emplace_back();
  m_lines.emplace_back();
  if (!GenerateSwaths(path, number, &m_swaths.back(), &m_problem) ||
      !GenerateLines(path, number, &m_lines.back(), &m_problem))
    return false;
  for (const GeneratedSwath& s : m_swaths.back()) m_generatedBytes += s.buffer.size();
  for (const GeneratedLine& l : m_lines.back()) m_generatedBytes += l.bytes.size();
  // The total runs across pages and is tested before this page's swaths and lines are pushed. Its
  // start item has already gone out by then.
  if (m_generatedBytes > kMaxDocumentBytes) {
    m_problem = "more swaths and lines than pcgrun makes for a document";
    return false;
  }
  PushSwaths(m_swaths.back(), number);
  PushLines(m_lines.back(), number);
  QEndPage end;
  CopySection(path, page + ".End", end.m_Properties);
  Push(&end, "end page " + std::to_string(number));
  return true;
}

void DocumentRun::PushSwaths(std::vector<GeneratedSwath>& swaths, uint32_t page) {
  QSwath item;
  for (size_t i = 0; i < swaths.size(); ++i) {
    PrinterCommand::tagPrinterCmdSwathInfo info = swaths[i].info;
    // The pointers are set in a copy, so the record kept for Swaths() stays as generated. The
    // buffer belongs to m_swaths, which outlives the push.
    info.m_pbPrintStart = info.m_pbSwathStart = swaths[i].buffer.data();
    SendSwath::CopyToItem(info, &item);
    Push(&item, "swath " + std::to_string(i + 1) + " of page " + std::to_string(page));
  }
}

void DocumentRun::PushLines(std::vector<GeneratedLine>& lines, uint32_t page) {
  QCMYKBinaryRaster item;
  for (GeneratedLine& line : lines) {
    item.m_b4YStart = line.y;
    item.m_b4PixelsPerRaster = line.pixels;
    item.m_b4BytesPerRaster = static_cast<uint32_t>(line.bytes.size());
    item.m_pbRasterData = line.bytes.data();
    item.m_b4XStartOffsetPixel = 0;
    item.m_b4XEndOffsetPixel = line.pixels;
    Push(&item, "line " + std::to_string(line.y) + " of page " + std::to_string(page));
  }
  // The raster bytes belong to the GeneratedLine, so the item lets go of them before it is
  // destroyed.
  item.m_pbRasterData = nullptr;
}

bool DocumentRun::Run(const std::string& path) {
  // Also protects m_pElement, which is null when the constructor failed early. A problem left by
  // an earlier Run blocks a new one too.
  if (!m_problem.empty()) return false;
  ZYTA::PROPERTIES doc;
  if (!CopySection(path, "Document", doc)) {
    m_problem = "no [Document] section in " + path;
    return false;
  }
  uint32_t pages = 1;
  doc.GetProperty("Pages", &pages, 1u, kStandard);
  if (pages > kMaxPages) {
    m_problem = "Pages is above " + std::to_string(kMaxPages);
    return false;
  }
  CopySection(path, "EPrintCommandGenerator", m_pElement->m_Properties, "EPrintCommandGenerator");
  char name[256];
  doc.GetProperty("PrinterCommandClassName", name, sizeof name, "MarrowenPrinterCommand", kStandard);
  QStartDoc start;
  start.m_Properties.SetProperty("PrinterCommandClassName", name, kStandard);
  Push(&start, "start document");
  // Pages=0 skips the loop and sends a document with a start and an end but no page.
  for (uint32_t n = 1; n <= pages; ++n)
    if (!RunPage(path, n)) return false;
  QEndDoc end;
  if (const char* abort = doc.GetValue("AbortFlag", kStandard)) end.m_Properties.SetProperty("AbortFlag", abort);
  Push(&end, "end document");
  return true;
}

bool DocumentRun::Succeeded() const {
  for (const ItemAnswer& a : m_answers)
    if (!a.answer) return false;
  for (const auto& item : m_capture.items)
    if (item.type == QT_ERROR) return false;
  // Without this, a run that pushed nothing would count as a success.
  return !m_answers.empty();
}

std::vector<std::string> ListCommands(const pcgstub::Capture& output) {
  std::vector<std::string> lines;
  uint64_t offset = 0, pendingData = 0;
  size_t index = 0;
  for (const auto& item : output.items) {
    if (item.type != QT_PRINT_COMMAND) continue;
    const auto& c = item.bytes;
    std::string text;
    if (pendingData) {
      text = "data (" + std::to_string(c.size()) + " bytes)";
      pendingData -= std::min<uint64_t>(pendingData, c.size());
    } else {
      text = pcgstub::DescribeCommand(c);
      if (HasLengthField(c)) {
        const uint32_t length = pcgstub::BigEndian32(&c[4]);
        // The length counts the whole command, header included. A 12-byte item with length 112
        // leaves 100 bytes pending, so a following 60-byte item is listed as data and leaves 40.
        if (length > c.size()) pendingData = length - c.size();
      }
    }
    char head[48];
    std::snprintf(head, sizeof head, "%4zu %8llu  ", index++, static_cast<unsigned long long>(offset));
    lines.push_back(head + text);
    offset += c.size();
  }
  return lines;
}

}  // namespace pcgrun
