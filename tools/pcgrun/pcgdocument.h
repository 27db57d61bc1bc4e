// A document described in an INI file, run through the command-generator
// element and its printer-command object on a framework of its own. The
// element and the object come by name from a plug-in (the stand-in of
// testing/pcg-stub, or a real hpep plug-in).
//
//   [Document]                 PrinterCommandClassName (MarrowenPrinterCommand),
//                              Pages (1; at most kMaxPages), AbortFlag
//   [EPrintCommandGenerator]   the element's settings
//   [Page] / [PageN]           page keys of every page / of page N (N from 1),
//                              "LeftMargin" and "TopMargin" set the margins
//   [Descriptor] / [PageN.Descriptor]  the binary-descriptor bag
//   [SwathSize] / [PageN.SwathSize]    a swath-size item follows the start
//                              of page when one of them has keys
//   [PageN.End]                AbortFlag of the end-of-page item
//   swaths and raster lines    made up as pcggenerate.h describes; they
//                              follow the page's start (and size item)
//
// A key of a page's own section replaces the same key of the shared one.
#pragma once

#include "pcggenerate.h"

#include <pcgstub/capture.h>
#include <zyta/eobject.h>
#include <zyta/framework.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pcgrun {

constexpr uint32_t kMaxPages = 1000;
// Bytes of the swaths and lines of a whole document.
constexpr uint64_t kMaxDocumentBytes = 128u << 20;

// One pushed item and what the element answered.
struct ItemAnswer {
  std::string item;  // "start document", "start page 1", ...
  int answer;
};

class DocumentRun {
 public:
  explicit DocumentRun(const std::string& pluginPath);
  ~DocumentRun();
  DocumentRun(const DocumentRun&) = delete;
  DocumentRun& operator=(const DocumentRun&) = delete;

  // Empty when the plug-in and the element are ready, else why not.
  const std::string& Problem() const { return m_problem; }
  // Runs the document; false (with Problem) when the file has no
  // [Document] section, its page count is out of range or it asks for more
  // swaths or lines than pcgrun makes.
  bool Run(const std::string& iniPath);

  // What came out, in order.
  const pcgstub::Capture& Output() const { return m_capture; }
  // What went in: the swaths and lines made up for each page (index 0 is
  // page 1).
  const std::vector<std::vector<GeneratedSwath>>& Swaths() const { return m_swaths; }
  const std::vector<std::vector<GeneratedLine>>& Lines() const { return m_lines; }
  const std::vector<ItemAnswer>& Answers() const { return m_answers; }
  // Every item was taken and no error item came out.
  bool Succeeded() const;

 private:
  int Push(ZYTA::QObject* item, const std::string& what);
  bool RunPage(const std::string& iniPath, uint32_t number);
  void PushSwaths(std::vector<GeneratedSwath>& swaths, uint32_t page);
  void PushLines(std::vector<GeneratedLine>& lines, uint32_t page);

  ZYTA::FRAMEWORK m_framework;         // outlives the element and its object
  ZYTA::EObject* m_pElement = nullptr;  // owned
  pcgstub::Capture m_capture;
  std::vector<ItemAnswer> m_answers;
  std::vector<std::vector<GeneratedSwath>> m_swaths;
  std::vector<std::vector<GeneratedLine>> m_lines;
  uint64_t m_generatedBytes = 0;
  std::string m_problem;
};

// One line per command as it left the element (a command's data block,
// sent after its header, is a line of its own).
std::vector<std::string> ListCommands(const pcgstub::Capture& output);

}  // namespace pcgrun
