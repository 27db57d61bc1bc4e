#include "pcgdocument.h"

#include <diz/qobjects.h>
#include <pcgstub/commandnames.h>
#include <zyta/properties.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace pcgrun {

namespace {

const char kStandard[] = "Standard";

// Copies the entries of `section` of the file into `target` under
// `targetSection`; false when the file has no such section.
bool CopySection(const std::string& path, const std::string& section, ZYTA::PROPERTIES& target,
                 const char* targetSection = kStandard) {
  ZYTA::PROPERTIES read;
  if (!read.ReadConfig(path.c_str(), section.c_str())) return false;
  for (unsigned short i = 0; i < read.GetNumberOfProperties(); ++i)
    target.SetProperty(read.GetKey(i), read.GetValue(i), targetSection);
  return true;
}

// Copies the shared section, then the page's own over it; true when either
// had keys.
bool CopySections(const std::string& path, const std::string& shared, const std::string& own,
                  ZYTA::PROPERTIES& target) {
  ZYTA::PROPERTIES merged;
  CopySection(path, shared, merged);
  CopySection(path, own, merged);
  target.Copy(&merged);
  return merged.GetNumberOfProperties() > 0;
}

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
  if (!m_pElement->Initialize() || !m_capture.Initialize() || !pcgstub::ConnectPads(m_pElement, &m_capture))
    m_problem = "the element cannot be connected";
}

DocumentRun::~DocumentRun() { delete m_pElement; }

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
  start->m_Properties.GetProperty("LeftMargin", &start->m_sb4LeftMargin, 0, kStandard);
  start->m_Properties.GetProperty("TopMargin", &start->m_sb4TopMargin, 0, kStandard);
  Push(start.get(), "start page " + std::to_string(number));
  QSwathSize size;
  if (CopySections(path, "SwathSize", page + ".SwathSize", size.m_Properties))
    Push(&size, "swath size " + std::to_string(number));
  QEndPage end;
  CopySection(path, page + ".End", end.m_Properties);
  Push(&end, "end page " + std::to_string(number));
  return true;
}

bool DocumentRun::Run(const std::string& path) {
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
  for (uint32_t n = 1; n <= pages; ++n) RunPage(path, n);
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
