// Control of the recording host print engine (libcvnrecorder.so, and
// libcvnrecorder-noheight.so without the physical-height pair). The library
// exports the 74 functions of the engine's C interface; each call is
// written to a trace with its arguments, answers a scripted status (0 by
// default, 43 for a null handle) and, when it succeeds, the document, page
// and band functions send deterministic bytes through the command callback:
//   DIZStartDoc   "RECDOC <printer id>\n"
//   DIZStartPage  "RECPAGE <page number from 1>\n"
//   DIZSendBand   'B', y (4 bytes LE), n (4 bytes LE), n bytes: the raster
//                 itself, or n bytes of (i * 31 + y) & 0xFF when an output
//                 size is set
//   DIZEndPage    "RECENDPAGE <abort>\n"
//   DIZEndDoc     "RECENDDOC <abort>\n"
// Trace lines are the function name and its arguments separated by blanks:
// numbers in decimal, strings as they are ("(null)" for none), band data as
// "#" and the FNV-1a hash of its bytes in hex, colour-correction data as its
// size and bytes in hex.
//
// Tests open the same library path the code under test loads and bind these
// functions from it (RecorderControl below); the state is the library's.
#pragma once

#include <dlfcn.h>

#include <string>

extern "C" {
// Forgets calls, scripts and settings.
void RecorderReset(void);
// The `nth` call (counted from 1 since the reset) of `function` answers
// `status`; nth 0 scripts every call. CreateHostPrintEngine answers a null
// handle for any non-zero status.
void RecorderScript(const char* function, unsigned nth, unsigned status);
// Tracing on (default) or off; off, a call costs no allocation.
void RecorderSetTracing(int on);
// Bytes each band sends (default: the raster itself).
void RecorderSetBandOutput(unsigned bytes);
// The trace since the reset; valid until the next call into the library.
const char* RecorderTrace(void);
// Calls of `function` since the reset (counted while tracing or scripting).
unsigned long RecorderCount(const char* function);
}

// The control functions bound from a library path.
class RecorderControl {
 public:
  explicit RecorderControl(const std::string& path) : mHandle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!mHandle) return;
    reset = reinterpret_cast<decltype(reset)>(dlsym(mHandle, "RecorderReset"));
    script = reinterpret_cast<decltype(script)>(dlsym(mHandle, "RecorderScript"));
    setTracing = reinterpret_cast<decltype(setTracing)>(dlsym(mHandle, "RecorderSetTracing"));
    setBandOutput = reinterpret_cast<decltype(setBandOutput)>(dlsym(mHandle, "RecorderSetBandOutput"));
    trace = reinterpret_cast<decltype(trace)>(dlsym(mHandle, "RecorderTrace"));
    count = reinterpret_cast<decltype(count)>(dlsym(mHandle, "RecorderCount"));
  }
  ~RecorderControl() {
    if (mHandle) dlclose(mHandle);
  }
  RecorderControl(const RecorderControl&) = delete;
  RecorderControl& operator=(const RecorderControl&) = delete;

  bool ok() const { return mHandle && reset && script && setTracing && setBandOutput && trace && count; }
  void* handle() const { return mHandle; }

  decltype(&::RecorderReset) reset = nullptr;
  decltype(&::RecorderScript) script = nullptr;
  decltype(&::RecorderSetTracing) setTracing = nullptr;
  decltype(&::RecorderSetBandOutput) setBandOutput = nullptr;
  decltype(&::RecorderTrace) trace = nullptr;
  decltype(&::RecorderCount) count = nullptr;

 private:
  void* mHandle;
};
