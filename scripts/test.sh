#!/usr/bin/env bash
# Sets up the machine, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (the benchmarks aside: they are never run
# there), builds the plain configuration a developer builds first (no
# options: GCC's defaults, tests and benchmarks on, no sanitizers; GCC links
# it with --as-needed, so a library that leaves out a library it calls fails
# there), installs the sanitized install tree and runs every test.
# Then the threaded engine's tests (label "tsan") in a small tree of their
# own built with ThreadSanitizer: only their targets are built there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="${CVN_TEST_BUILD:-$root/build-test}"
bash "$root/scripts/build.sh" "$build" -DCVN_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCVN_BUILD_BENCH=OFF
bash "$root/scripts/build.sh" "${CVN_PLAIN_BUILD:-$root/build-plain}"
cmake --install "$build" >/dev/null
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
jobs="${CVN_JOBS:-$(nproc 2>/dev/null || echo 2)}"
# One test more than cores: a good part of the tests wait on other
# processes (cupsd, the simulated printer, scanimage), and the extra one
# keeps the cores busy meanwhile.
(cd "$build" && ctest --output-on-failure -j "$((jobs + 1))" --timeout 600)

tsan="${CVN_TSAN_BUILD:-$root/build-tsan}"
generator=()
if [ ! -f "$tsan/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
cmake -S "$root" -B "$tsan" "${generator[@]}" -DCVN_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCVN_BUILD_BENCH=OFF >/dev/null
cmake --build "$tsan" -j "$jobs" --target test_util test_diz_core_handoff test_threaded_pages test_pa08_halftone_chains test_mono_halftone_parts
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
(cd "$tsan" && ctest --output-on-failure -j "$jobs" --timeout 600 -L tsan)
