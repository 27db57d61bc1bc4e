// Any document file through pcgrun's runner: the configuration reader, the
// element and the Marrowen object take whatever keys and values it holds
// without a fault.
#include <dlfcn.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pcgdocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every run loads the stand-in plug-in and unloads it again. The fuzzer
  // keeps counting in the coverage counters of the code it has seen, so the
  // library stays mapped for the whole process: one extra reference that is
  // never dropped.
  static void* const kKeepLoaded = dlopen(CVN_PCG_STUB, RTLD_NOW | RTLD_NODELETE);
  (void)kKeepLoaded;
  char path[] = "/tmp/cvn_pcgdoc_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const ssize_t written = size ? write(fd, data, size) : 0;
  close(fd);
  if (written == static_cast<ssize_t>(size)) {
    pcgrun::DocumentRun run(CVN_PCG_STUB);
    run.Run(path);
    pcgrun::ListCommands(run.Output());
  }
  unlink(path);
  return 0;
}
