// A device answer through every decoder of the reply: reply id, scan
// parameters with the picked application, the workflow and its URL, and
// the texts of the code tables.
#include <cstdint>
#include <string>

#include "demon/cresponse.h"

namespace {
unsigned g_sink = 0;
void Use(int v) { g_sink ^= static_cast<unsigned>(v); }
void Use(const char* s) { g_sink ^= s && *s ? static_cast<unsigned char>(*s) : 0u; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 70000) return 0;
  demon::CResponse r;
  Use(r.setHeader(data, static_cast<int>(size)));
  Use(r.getReply());
  std::string app;
  int n = -1;
  if (r.getSelectedApp(app, n) == demon::CResponse::RESPONSE_OK) {
    Use(static_cast<int>(app.size()) + n);
    for (int v : {r.getScanSizeInt(), r.getScanRes(), r.getButton1(), r.getButton2Int(), r.isOverwrite(),
                  r.getFileTypeInt(), r.getLightValue(), r.isReprint(), r.isTwoSided(), r.getQuality(),
                  r.getPaperSizeInt(), r.getContent(), r.getResize(), r.getCopies()}) {
      Use(v);
    }
  }
  for (const char* text : {r.getScanSize(), r.getPaperSize(), r.getButton2(), r.getFileType()}) Use(text);
  Use(r.getWorkFlowId());
  std::string url;
  int m = -1;
  if (r.getWorkFlowFile(url, m) == demon::CResponse::RESPONSE_OK) Use(static_cast<int>(url.size()) + m);
  return 0;
}
