// The recording host print engine: every function of the C interface,
// traced, scripted and producing deterministic printer bytes (format in
// hpecrecorder.h). Built twice: with and, under CVN_RECORDER_NO_HEIGHT,
// without SetPhysicalHeight and GetPhysicalHeight.
#include "hpecrecorder.h"

#include <diz/hpec.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

// Each engine function goes through answer(), which counts the call, writes its trace line and
// picks its status; only on status 0 do the document, page and band functions then send bytes
// through the callback. That callback lives in the handle and is set by DIZStartDoc, so nothing is
// sent before a successful start. Scripts, counts and trace sit in one State shared by every
// handle, and the Recorder functions change it under its mutex. Setters record their value but do
// not keep it, so getters give back zero or null values.
#define RECORDER_EXPORT extern "C" __attribute__((visibility("default")))

class HostPrintEngine {
 public:
  // Null until a DIZStartDoc succeeds; emit() and emitBand() send nothing while it is null.
  DIZSendCommandCallback callback = nullptr;
  void* user = nullptr;
  // Pages started successfully in the current document; DIZStartDoc sets it back to 0.
  unsigned pages = 0;
};

namespace {

constexpr unsigned kNullHandle = DIZ_INVALID_DIZ_POINTER;
// Marks "no output size set". A separate value is needed because 0 is a usable size: the band
// header goes out with a count of 0 and no bytes follow.
constexpr unsigned kRasterItself = 0xFFFFFFFFu;

struct Script {
  std::string function;
  unsigned nth;
  unsigned status;
};

struct State {
  std::mutex mutex;
  // Read without the lock: with tracing off and nothing scripted a call
  // takes no lock and allocates nothing.
  std::atomic<bool> tracing{true};
  // True once a script is added and until the reset. It keeps answer() off its short path even
  // with tracing off, because scripts need the counts.
  std::atomic<bool> scripted{false};
  unsigned bandOutput = kRasterItself;
  std::string trace;
  // What RecorderTrace hands out, kept apart from `trace` so that later calls can append without
  // moving the caller's text.
  std::string traceCopy;
  std::vector<Script> scripts;
  std::map<std::string, unsigned long> counts;
  // Pattern bytes for emitBand, kept between bands so that bands of equal size need no new
  // allocation.
  std::vector<unsigned char> band;
};

// Built on first use, so it is ready whenever the first call arrives.
State& state() {
  static State s;
  return s;
}

// ---- Arguments as trace text ----

void put(std::ostringstream& o, const char* s) { o << ' ' << (s ? s : "(null)"); }
void put(std::ostringstream& o, char* s) { put(o, static_cast<const char*>(s)); }
template <typename T>
typename std::enable_if<std::is_integral<T>::value || std::is_enum<T>::value>::type put(std::ostringstream& o, T v) {
  // Both branches are compiled for every T, so `+v` has to be valid for the enums too. For
  // integers the plus promotes narrow character types, which would otherwise print as characters;
  // a negative margin stays "-5".
  if (std::is_enum<T>::value) {
    o << ' ' << static_cast<unsigned long long>(v);
  } else {
    o << ' ' << +v;
  }
}

// With n 0 the result is the start value, so an empty band with a data pointer traces as
// #811c9dc5, while a null pointer traces as #00000000.
uint32_t fnv1a(const unsigned char* data, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

std::string hex(const unsigned char* data, size_t n) {
  std::string out;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    // Two digits for each byte, leading zero included, so the text splits back into bytes: 0a ff
    // becomes "0aff". The buffer holds both digits and the terminator.
    std::snprintf(b, sizeof(b), "%02x", data[i]);
    out += b;
  }
  return out;
}

// A call: counted, traced with `describe`'s text, answered with its
// scripted status (43 when the handle is null).
template <typename Describe>
unsigned answer(const char* function, bool handleOk, Describe describe) {
  State& s = state();
  // On this short path the call is not counted either, so a script added later numbers its calls
  // without the ones that passed here.
  if (!s.tracing && !s.scripted) return handleOk ? 0 : kNullHandle;
  // Held while `describe` runs, so `describe` must not call anything that takes this mutex again.
  // It is released on return, before the caller sends its bytes, so a callback may use the
  // Recorder functions.
  std::lock_guard<std::mutex> lock(s.mutex);
  const unsigned long n = ++s.counts[function];
  if (s.tracing) {
    std::ostringstream o;
    o << function;
    describe(o);
    s.trace += o.str();
    s.trace += '\n';
  }
  // Comes after counting and tracing, so a call with a null handle still uses up a number, and no
  // script can change its answer.
  if (!handleOk) return kNullHandle;
  // The first match in the order of scripting wins. With DIZStartPage scripted as nth 2, status 7,
  // the calls answer 0, 7, 0; an nth 0 script added earlier for the same function would hide that
  // one.
  for (const Script& script : s.scripts) {
    if (script.function == function && (script.nth == 0 || script.nth == n)) return script.status;
  }
  return 0;
}

template <typename... A>
unsigned call(const char* function, HostPrintEngine* h, A... args) {
  return answer(function, h != nullptr, [&](std::ostringstream& o) {
    (void)o;
    // A braced list is evaluated from left to right, so the arguments are traced in order. The
    // leading 0 keeps the array from being empty when there are none.
    int expand[] = {0, (put(o, args), 0)...};
    (void)expand;
  });
}

void emit(HostPrintEngine* h, const std::string& text) {
  // The text is usually a temporary of the caller, so the callback must copy what it wants to
  // keep.
  if (h->callback)
    h->callback(h->user, reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())), text.size());
}

void emitBand(HostPrintEngine* h, unsigned y, const unsigned char* data, unsigned n) {
  if (!h->callback) return;
  State& s = state();
  unsigned char header[9] = {'B'};
  // The header announces the size that is sent, not the raster's own size, when an output size is
  // set.
  unsigned count = s.bandOutput == kRasterItself ? n : s.bandOutput;
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first: y 258 is written as 02 01 00 00.
    header[1 + i] = static_cast<unsigned char>(y >> (8 * i));
    header[5 + i] = static_cast<unsigned char>(count >> (8 * i));
  }
  h->callback(h->user, header, sizeof(header));
  if (s.bandOutput == kRasterItself) {
    if (n && data) h->callback(h->user, const_cast<unsigned char*>(data), n);
    return;
  }
  if (s.band.size() != count) s.band.resize(count);
  // Depends only on position and y, so a test can compute it: with y 5 the bytes start 5, 36, 67,
  // and byte 9 is 284 & 0xFF = 28.
  for (unsigned i = 0; i < count; ++i) s.band[i] = static_cast<unsigned char>((i * 31 + y) & 0xFF);
  if (count) h->callback(h->user, s.band.data(), count);
}

template <typename T>
unsigned getter(const char* function, HostPrintEngine* h, T* out) {
  // Cleared before the call, so the caller reads a defined value even when the status is an error.
  // The out pointer itself is not traced.
  if (out) *out = T();
  return call(function, h);
}

}  // namespace

// ---- Control ----

RECORDER_EXPORT void RecorderReset(void) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Handles are not touched: an open engine keeps its callback and page number across a reset.
  s.tracing = true;
  s.bandOutput = kRasterItself;
  s.trace.clear();
  s.scripts.clear();
  s.scripted = false;
  s.counts.clear();
}

RECORDER_EXPORT void RecorderScript(const char* function, unsigned nth, unsigned status) {
  if (!function) return;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.scripts.push_back({function, nth, status});
  s.scripted = true;
}

RECORDER_EXPORT void RecorderSetTracing(int on) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Switching off keeps the trace and counts gathered so far.
  s.tracing = on != 0;
}

RECORDER_EXPORT void RecorderSetBandOutput(unsigned bytes) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.bandOutput = bytes;
}

RECORDER_EXPORT const char* RecorderTrace(void) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.traceCopy = s.trace;
  return s.traceCopy.c_str();
}

RECORDER_EXPORT unsigned long RecorderCount(const char* function) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Uses find so that asking about a function never called adds no entry.
  auto it = s.counts.find(function ? function : "");
  return it == s.counts.end() ? 0 : it->second;
}

// ---- Engine and document ----

HostPrintEngine* CreateHostPrintEngine(void) {
  // There is no handle yet, so `true` keeps answer() from reporting a null one. The caller owns
  // the engine and frees it with DestroyHostPrintEngine.
  const unsigned status = answer("CreateHostPrintEngine", true, [](std::ostringstream&) {});
  return status == 0 ? new HostPrintEngine : nullptr;
}

void DestroyHostPrintEngine(HostPrintEngine* h) {
  // A null handle is traced but is no error here. The status is dropped, so the engine is deleted
  // even when a failure is scripted.
  answer("DestroyHostPrintEngine", true, [&](std::ostringstream& o) { o << (h ? " handle" : " (null)"); });
  delete h;
}

unsigned int DIZInitialize(HostPrintEngine* h, char* mechanism, char* printhead, char* common) {
  return call("DIZInitialize", h, mechanism, printhead, common);
}

unsigned int DIZStartDoc(HostPrintEngine* h, DIZSendCommandCallback callback, char* table, unsigned char* download,
                         unsigned int downloadLength, unsigned int printer, void* user) {
  const unsigned status = answer("DIZStartDoc", h != nullptr, [&](std::ostringstream& o) {
    put(o, table);
    // Pointers are traced only as present or null, since addresses would make the trace differ
    // from run to run.
    o << (download ? " data" : " (null)");
    put(o, downloadLength);
    put(o, printer);
    o << (callback ? " callback" : " (null)");
  });
  // A refused start leaves the callback and page number of an earlier document in place.
  if (status == 0) {
    h->callback = callback;
    h->user = user;
    h->pages = 0;
    emit(h, "RECDOC " + std::to_string(printer) + "\n");
  }
  return status;
}

unsigned int DIZStartPage(HostPrintEngine* h) {
  const unsigned status = call("DIZStartPage", h);
  // The number goes up only on success: if the second call is refused, the third sends "RECPAGE
  // 2".
  if (status == 0) emit(h, "RECPAGE " + std::to_string(++h->pages) + "\n");
  return status;
}

unsigned int DIZSendBand(HostPrintEngine* h, unsigned int x, unsigned int y, unsigned int rasters,
                         unsigned int pixels, unsigned int bytes, unsigned char* data) {
  const unsigned status = answer("DIZSendBand", h != nullptr, [&](std::ostringstream& o) {
    put(o, x);
    put(o, y);
    put(o, rasters);
    put(o, pixels);
    put(o, bytes);
    char b[12];
    std::snprintf(b, sizeof(b), " #%08x", data ? fnv1a(data, static_cast<size_t>(bytes) * rasters) : 0u);
    o << b;
  });
  // The band's size is all its rasters together: 2 rasters of 300 bytes send 600. x and pixels
  // appear in the trace only.
  if (status == 0) emitBand(h, y, data, bytes * rasters);
  return status;
}

unsigned int DIZEndPage(HostPrintEngine* h, unsigned int abort) {
  const unsigned status = call("DIZEndPage", h, abort);
  if (status == 0) emit(h, "RECENDPAGE " + std::to_string(abort) + "\n");
  return status;
}

unsigned int DIZEndDoc(HostPrintEngine* h, unsigned int abort) {
  const unsigned status = call("DIZEndDoc", h, abort);
  if (status == 0) emit(h, "RECENDDOC " + std::to_string(abort) + "\n");
  return status;
}

unsigned int SetPipefilePath(HostPrintEngine* h, char* directory) { return call("SetPipefilePath", h, directory); }

unsigned int ValidateProperties(HostPrintEngine* h) { return call("ValidateProperties", h); }

unsigned int GetDropCounts(HostPrintEngine* h, tagDropCounts* counts) {
  if (counts) std::memset(counts, 0, sizeof(*counts));
  return call("GetDropCounts", h);
}

// ---- Attributes ----

#define RECORDER_PAIR(Stem, Type)                                                                         \
  unsigned int Set##Stem(HostPrintEngine* h, Type value) { return call("Set" #Stem, h, value); }        \
  unsigned int Get##Stem(HostPrintEngine* h, Type* value) { return getter("Get" #Stem, h, value); }

// Each line defines a setter and a getter, here SetLeftMargin and GetLeftMargin, and the same
// joined names go into the trace and are what RecorderScript matches.
RECORDER_PAIR(LeftMargin, int)
RECORDER_PAIR(TopMargin, int)
RECORDER_PAIR(PrintableWidth, unsigned int)
RECORDER_PAIR(PrintableHeight, unsigned int)
RECORDER_PAIR(PhysicalWidth, unsigned int)
RECORDER_PAIR(GrayscaleOutput, tagGrayScaleType)
RECORDER_PAIR(DIZRasterFormat, tagDIZRasterFormatType)
RECORDER_PAIR(HalftoneAlgorithm, tagDIZHalftoneAlgorithmType)
RECORDER_PAIR(PageIntent, tagDIZPageIntentType)
RECORDER_PAIR(ColorContent, tagHPEcolorContentType)
RECORDER_PAIR(MediaType, tagDIZMediaType)
RECORDER_PAIR(OutputPrintQuality, tagDIZOutputPrintQualityType)
RECORDER_PAIR(ColorPreference, tagDIZColorPreferenceType)
RECORDER_PAIR(DuplexDryTimeDelay, tagDIZDuplexDryTimeDelayType)
RECORDER_PAIR(DuplexType, tagDIZDuplexType)
RECORDER_PAIR(PaperTray, tagDIZPaperTrayLocationType)
RECORDER_PAIR(UseBothTrays, unsigned int)
RECORDER_PAIR(EdgeDetection, unsigned int)
RECORDER_PAIR(QuickPick, unsigned int)
RECORDER_PAIR(EdgeToEdge, unsigned int)
RECORDER_PAIR(PaperCharacteristics, tagDIZPaperCharacteristicsType)
RECORDER_PAIR(ImageSharpeningLevel, tagDIZImageSharpeningLevel)
RECORDER_PAIR(PageCharacteristics, tagPageCharacteristicsType)
RECORDER_PAIR(PrintMaximumResolution, unsigned int)
RECORDER_PAIR(PaperSize, unsigned int)

#ifndef CVN_RECORDER_NO_HEIGHT
// Exported only by the one-library engines.
RECORDER_EXPORT unsigned int SetPhysicalHeight(HostPrintEngine* h, unsigned int value) {
  return call("SetPhysicalHeight", h, value);
}
RECORDER_EXPORT unsigned int GetPhysicalHeight(HostPrintEngine* h, unsigned int* value) {
  return getter("GetPhysicalHeight", h, value);
}
#endif

unsigned int SetInputResolution(HostPrintEngine* h, tagDIZInputResolutionType type, unsigned int dpi) {
  return call("SetInputResolution", h, type, dpi);
}
unsigned int GetInputResolution(HostPrintEngine* h, tagDIZInputResolutionType type, unsigned int* dpi) {
  if (dpi) *dpi = 0;
  return call("GetInputResolution", h, type);
}

unsigned int SetInstalledCartridge(HostPrintEngine* h, tagDIZCartridgeLocationType location, tagDIZCartridgeType type,
                                   unsigned int use) {
  return call("SetInstalledCartridge", h, location, type, use);
}
unsigned int GetInstalledCartridge(HostPrintEngine* h, tagDIZCartridgeLocationType location,
                                   tagDIZCartridgeType* type, unsigned int* use) {
  // Set to the named "not set" value, where the other getters use zero or null.
  if (type) *type = CT_NOT_SET;
  if (use) *use = 0;
  return call("GetInstalledCartridge", h, location);
}

unsigned int SetAlignmentInformation(HostPrintEngine* h, tagDIZAlignmentFieldType index, unsigned int value) {
  return call("SetAlignmentInformation", h, index, value);
}
unsigned int GetAlignmentInformation(HostPrintEngine* h, tagDIZAlignmentFieldType index, unsigned int* value) {
  if (value) *value = 0;
  return call("GetAlignmentInformation", h, index);
}

unsigned int SetPrinterSerialNumber(HostPrintEngine* h, char* serial) {
  return call("SetPrinterSerialNumber", h, serial);
}
unsigned int GetPrinterSerialNumber(HostPrintEngine* h, char** serial) {
  if (serial) *serial = nullptr;
  return call("GetPrinterSerialNumber", h);
}

unsigned int SetPrintheadCoCoData(HostPrintEngine* h, tagDIZCartridgeType type, unsigned char* data,
                                  unsigned int length) {
  return answer("SetPrintheadCoCoData", h != nullptr, [&](std::ostringstream& o) {
    put(o, type);
    put(o, length);
    // The length is traced separately, ahead of the bytes, so it stays visible when the data is
    // null.
    o << ' ' << (data ? hex(data, length) : std::string("(null)"));
  });
}
unsigned int GetPrintheadCoCoData(HostPrintEngine* h, tagDIZCartridgeType type, unsigned char** data,
                                  unsigned int* length) {
  // Reports no data and length 0 whatever SetPrintheadCoCoData was given; only the cartridge type
  // is traced.
  if (data) *data = nullptr;
  if (length) *length = 0;
  return call("GetPrintheadCoCoData", h, type);
}

unsigned int SetCocoBinPathName(HostPrintEngine* h, char* path) { return call("SetCocoBinPathName", h, path); }
