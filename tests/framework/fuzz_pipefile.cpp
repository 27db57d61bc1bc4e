// Pipe files: the line language that builds pipelines from built-in elements.
// Inputs naming other files or libraries are skipped: those commands hand
// their word to dlopen or fopen, which is their purpose, and a recorder with
// a file name would write wherever the input says.
#include <zyta/epipeline.h>
#include <zyta/framework.h>
#include <zyta/qobject.h>

#include <cstdio>
#include <string>

#include "fuzz_util.h"

namespace {

bool NamesOutsideResources(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* word : {"plugin", "pipe", "config", "Filename", "EDeserialize", "ESerialize"})
    if (text.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (NamesOutsideResources(data, size)) return 0;
  MemFile file(data, size);
  if (!file.ok()) return 0;
  ZYTA::FRAMEWORK& fw = Framework();
  fw.m_Properties.Reset();
  FILE* saved = stderr;
  FILE* quiet = std::fopen("/dev/null", "w");
  if (quiet) stderr = quiet;
  {
    ZYTA::EPipeline p;
    p.SetFramework(&fw);
    p.BuildPipe(file.path());
    if (p.Initialize()) {
      // Push one object in, when the file named an entry.
      ZYTA::SINKPAD* in = p.GetSinkPad(0);
      ZYTA::QObject q;
      if (in && in->GetOwner()) in->GetOwner()->DataArrived(&q, in->GetIndex());
    }
  }
  stderr = saved;
  if (quiet) std::fclose(quiet);
  return 0;
}
