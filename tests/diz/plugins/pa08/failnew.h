// Test-only replacements of the non-throwing operator new (single and
// array): once armed, the n-th such allocation fails. Include this header in
// exactly one source file of a test binary.
#pragma once

#include <cstddef>
#include <new>

namespace failnew {
inline int g_countdown = -1;  // allocations left before the failing one; -1: off
inline int g_calls = 0;       // allocations seen since arming

inline void Arm(int failing) {
  g_countdown = failing;
  g_calls = 0;
}
inline void Disarm() { g_countdown = -1; }

inline bool FailNow() {
  if (g_countdown < 0) return false;
  ++g_calls;
  return g_countdown-- == 0;
}
}  // namespace failnew

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (failnew::FailNow()) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (failnew::FailNow()) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}
