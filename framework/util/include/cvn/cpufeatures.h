// Processor features the build does not assume (it targets plain x86-64,
// SSE2 at most) but some loops take where the processor has them: a second
// version of the loop compiled for the feature (__attribute__((target))) and
// chosen by these answers, asked once per process.
#pragma once

#if defined(__GNUC__) && defined(__x86_64__)
#define CVN_CPU_DISPATCH 1
#endif

namespace cvn {

#if defined(CVN_CPU_DISPATCH)
inline bool CpuHasAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
inline bool CpuHasBmi2() {
  static const bool have = __builtin_cpu_supports("bmi2");
  return have;
}
inline bool CpuHasPopcnt() {
  static const bool have = __builtin_cpu_supports("popcnt");
  return have;
}
#else
inline bool CpuHasAvx2() { return false; }
inline bool CpuHasBmi2() { return false; }
inline bool CpuHasPopcnt() { return false; }
#endif

}  // namespace cvn
