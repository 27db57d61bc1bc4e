// Configuration files: section lookup and key=value lines, and the property
// list's own serialised form read back from the same bytes.
#include <zyta/properties.h>
#include <zyta/sobject.h>

#include <cstdio>

#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemFile file(data, size);
  if (!file.ok()) return 0;
  const char* sections[] = {"Configuration", "Alignment", "ESwathBuilder", ""};
  ZYTA::PROPERTIES p;
  for (const char* s : sections) p.ReadConfig(file.path(), s);
  char buf[64];
  for (unsigned short i = 0; i < p.GetNumberOfProperties(); ++i) {
    p.GetKeyName(i, buf, sizeof buf);
    int32_t v = 0;
    p.GetProperty(p.GetKey(i), &v, 0, p.GetSection(i));
    p.GetProperty(p.GetKey(i), buf, sizeof buf, "", p.GetSection(i));
  }
  ZYTA::SFileRead reader;
  if (reader.OpenFile(file.path())) {
    ZYTA::PROPERTIES q;
    q.Deserialize(&reader);
  }
  return 0;
}
