// Captures what scanner-side loggers send, and sets or clears their
// environment switches for one test.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "scanlib/clogger.h"

struct LogLine {
  int priority;
  std::string text;
};

class LogCapture {
 public:
  // Registers a raw pointer to this object, which is why copying is deleted. Keep one capture
  // alive at a time: the destructor clears the sink instead of putting an earlier one back.
  LogCapture() { CLogger::SetSink(&LogCapture::Receive, this); }
  ~LogCapture() { CLogger::SetSink(nullptr, nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines;
  bool Contains(const std::string& part) const {
    for (const LogLine& l : lines) {
      if (l.text.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  // Static because the sink is a plain function pointer; self carries the object given to SetSink.
  static void Receive(int priority, const char* message, void* self) {
    static_cast<LogCapture*>(self)->lines.push_back({priority, message});
  }
};

// Sets the listed variables (null value: unset) and restores them after.
class EnvSwitches {
 public:
  EnvSwitches(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name);
      // had tells a variable that was unset from one set to an empty value, so the destructor can
      // restore either state.
      saved_.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
      if (value) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
  }
  ~EnvSwitches() {
    for (const Saved& s : saved_) {
      if (s.had) {
        setenv(s.name, s.value.c_str(), 1);
      } else {
        unsetenv(s.name);
      }
    }
  }

 private:
  struct Saved {
    // Only the pointer is kept, so names must outlive this object, as string literals do.
    const char* name;
    std::string value;
    bool had;
  };
  std::vector<Saved> saved_;
};
