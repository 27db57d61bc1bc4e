// Recordings: replayed through the replay element into a null sink, then read
// again with the field and block readers.
#include <zyta/eobject.h>
#include <zyta/framework.h>
#include <zyta/sobject.h>

#include <cstdio>
#include <vector>

#include "fuzz_util.h"

// Replays the recording through elements first, then parses the same file directly. Stderr points
// at /dev/null for both halves and goes back just before the return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemFile file(data, size);
  if (!file.ok()) return 0;
  ZYTA::FRAMEWORK& fw = Framework();
  FILE* saved = stderr;
  FILE* quiet = std::fopen("/dev/null", "w");
  if (quiet) stderr = quiet;
  ZYTA::EObject* play = fw.CreateElement("EDeserialize");
  ZYTA::EObject* sink = fw.CreateElement("EDevNull");
  if (play && sink) {
    play->m_Properties.SetProperty("Filename", file.path());
    if (play->Initialize() && sink->Initialize()) {
      play->GetSourcePad(0)->SetPeer(sink->GetSinkPad(0));
      // The cap ends a replay that would otherwise keep running on some inputs.
      for (int i = 0; i < 100000 && play->Run(); ++i) {
      }
    }
  }
  delete play;
  delete sink;

  ZYTA::SFileRead reader;
  if (reader.OpenFile(file.path())) {
    std::vector<unsigned char> block(64);
    int32_t v = 0;
    uint8_t b = 0;
    for (int i = 0; i < 100000; ++i) {
      // Short-circuiting tries a wider reading only after the one before it failed, so the loop
      // ends early only when all three fail in one round.
      if (!reader.Deserialize(&v) && !reader.Deserialize(&b) &&
          !reader.DeserializeBlock(block.data(), static_cast<ZYTA::Byte4Type>(block.size())))
        break;
    }
  }
  stderr = saved;
  if (quiet) std::fclose(quiet);
  return 0;
}
