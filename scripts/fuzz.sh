#!/usr/bin/env bash
# Runs real libFuzzer fuzzing with clang on one fuzz target of the tree:
#   scripts/fuzz.sh <target> [seconds=60] [build-dir=build-fuzz]
# The target is built with -fsanitize=fuzzer,address,undefined in its own
# build tree. New inputs go into <build-dir>/corpus/<target> (seeded from the
# committed corpus), crashes into <build-dir>/crashes/. CVN_COMPONENTS limits
# the configured folders (default: all). CI does not run this; it replays the
# committed corpora with whatever compiler built the tree.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:?usage: scripts/fuzz.sh <target> [seconds] [build-dir]}"
seconds="${2:-60}"
build="${3:-$root/build-fuzz}"
components="${CVN_COMPONENTS:-all}"

for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "fuzz: $tool not found (apt-get install clang)" >&2; exit 1; }
done

seeds="$(find "$root/tests" -type d -path "*/corpus/$target" | head -n 1)"
if [ -z "$seeds" ]; then
  echo "fuzz: no seed corpus tests/<folder>/corpus/$target" >&2
  exit 1
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCVN_FUZZ=ON -DCVN_SANITIZE=ON -DCVN_BUILD_BENCH=OFF \
  -DCVN_COMPONENTS="$components" >/dev/null
cmake --build "$build" --target "$target" -j 4

work="$build/corpus/$target"
mkdir -p "$work" "$build/crashes"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
exec "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/crashes/$target-" "$work" "$seeds"
