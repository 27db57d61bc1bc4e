// What an attribute setter of the engine records needs from the engine: the
// trace, the engine state and the engine configuration. Every setter traces
// its call first, then checks the state (2, 5 or 7, else 4), then the value;
// an accepted value is stored and moves the engine to state 7.
#pragma once

#include <diz/dizenums.h>
#include <diz/keylog.h>

#include <cstdint>

namespace ZYTA {
class PROPERTIES;
}

// Engine states as the interface shows them (there is no state 6).
enum DIZEngineState : uint32_t {
  DIZ_STATE_CREATED = 0,
  DIZ_STATE_INITIALIZED = 1,
  DIZ_STATE_DOC_STARTED = 2,
  DIZ_STATE_PAGE_STARTED = 3,
  DIZ_STATE_BANDS_SENT = 4,
  DIZ_STATE_PAGE_ENDED = 5,
  DIZ_STATE_PROPERTIES_CHANGED = 7,
};

// Length of the colour-correction path buffers (549 characters and a zero).
#define DIZ_PATH_BUFFER_SIZE 550
// Longest printer serial number kept.
#define DIZ_SERIAL_NUMBER_MAX 16

struct DIZ_EXPORT AttributeContext {
  KeyLog* pKeyLog = nullptr;     // traced while initialised; may be null
  uint32_t* pState = nullptr;    // the engine state; null refuses every setter
  uint32_t b4LogTimeStamp = 0;   // 1: "MethodEntryTime"/"MethodExitTime" records
  // Engine configuration list; "Heads" and "EdgeToEdge" are read from its
  // section "Configuration". May be null (both read as 0).
  ZYTA::PROPERTIES* pConfiguration = nullptr;
  // Configuration file read again into pConfiguration by SetEdgeToEdge;
  // null: not re-read.
  const char* pchConfigFile = nullptr;
  // The engine's own colour-correction data file path (DIZ_PATH_BUFFER_SIZE
  // bytes), set beside the printer record's copy; may be null.
  char* pchEngineCocoBinPath = nullptr;

  bool SetterAllowed() const {
    return pState && (*pState == DIZ_STATE_DOC_STARTED || *pState == DIZ_STATE_PAGE_ENDED ||
                      *pState == DIZ_STATE_PROPERTIES_CHANGED);
  }
  void Accept() const {
    if (pState) *pState = DIZ_STATE_PROPERTIES_CHANGED;
  }
};

// Trace of one engine call: the "Method" record on construction, argument
// records through the log, the entry time by Enter(), the exit time when the
// scope ends (unless Cancel() was called because the call returns early).
class DIZ_EXPORT MethodTrace {
 public:
  MethodTrace(KeyLog* log, uint32_t logTimeStamp, const char* method)
      : m_pLog(log && log->IsInitialized() ? log : nullptr), m_b4TimeStamp(logTimeStamp) {
    if (m_pLog) m_pLog->LogKeyValueMethodName("Method", method);
  }
  MethodTrace(const AttributeContext& ctx, const char* method) : MethodTrace(ctx.pKeyLog, ctx.b4LogTimeStamp, method) {}
  ~MethodTrace() {
    if (m_pLog && m_b4TimeStamp == 1 && !m_fCancelled) m_pLog->LogClock("MethodExitTime");
  }
  MethodTrace(const MethodTrace&) = delete;
  MethodTrace& operator=(const MethodTrace&) = delete;

  // The log while tracing is on, else null.
  KeyLog* Log() const { return m_pLog; }
  void Enter() {
    if (m_pLog && m_b4TimeStamp == 1) m_pLog->LogClock("MethodEntryTime");
  }
  void Cancel() { m_fCancelled = true; }

 private:
  KeyLog* m_pLog;
  uint32_t m_b4TimeStamp;
  bool m_fCancelled = false;
};
