// A file as the application list and as the network-client configuration,
// and the application-list frame built from whatever the list reader kept.
#include <cstdint>
#include <string_view>

#include "demon/icommand.h"
#include "demon/xmlparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > demon::kMaxXmlFileBytes) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  demon::XMLParser list;
  list.ParseText(text);
  volatile std::size_t sink = demon::AppListFrame(list).size();
  for (int i = 0; i < list.getAppCtr(); ++i) sink = sink + list.getValueObject(i).getPath().size();
  demon::ClientParser clients;
  clients.ParseText(text);
  for (int i = 0; i < clients.getAppCtr(); ++i) sink = sink + clients.getValueObject(i).getAlias().size();
  (void)sink;
  return 0;
}
