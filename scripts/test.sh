#!/usr/bin/env bash
# Sets up the machine, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, installs the install tree and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="${CVN_TEST_BUILD:-$root/build-test}"
bash "$root/scripts/build.sh" "$build" -DCVN_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --install "$build" >/dev/null
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$build"
ctest --output-on-failure -j "${CVN_JOBS:-$(nproc 2>/dev/null || echo 2)}" --timeout 600
