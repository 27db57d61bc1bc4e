#!/usr/bin/env bash
# Real libFuzzer fuzzing with clang of one fuzz target of the tree, or of all:
#   scripts/fuzz.sh <target>|all [seconds=60] [build-dir=build-fuzz]
# Targets are built with -fsanitize=fuzzer,address,undefined in their own
# build tree; each runs for the given seconds, one after another. New inputs
# go into <build-dir>/corpus/<target> (seeded from the target's committed
# corpus, wherever its CMakeLists.txt keeps it), crashes into
# <build-dir>/crashes/. CVN_COMPONENTS limits the configured folders (default:
# all), CVN_JOBS the build jobs. CI does not run this; it replays the
# committed corpora with whatever compiler built the tree.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
which="${1:?usage: scripts/fuzz.sh <target>|all [seconds] [build-dir]}"
seconds="${2:-60}"
build="${3:-$root/build-fuzz}"
components="${CVN_COMPONENTS:-all}"
jobs="${CVN_JOBS:-4}"

for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "fuzz: $tool not found (apt-get install clang)" >&2; exit 1; }
done

CC=clang CXX=clang++ cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCVN_FUZZ=ON -DCVN_SANITIZE=ON -DCVN_BUILD_BENCH=OFF \
  -DCVN_COMPONENTS="$components" >/dev/null

# Every fuzz target leaves <build>/fuzz/<target>.corpus naming its seeds.
targets=()
if [ "$which" = all ]; then
  for record in "$build"/fuzz/*.corpus; do
    [ -e "$record" ] && targets+=("$(basename "$record" .corpus)")
  done
else
  targets=("$which")
fi
for target in "${targets[@]}"; do
  if [ ! -f "$build/fuzz/$target.corpus" ]; then
    echo "fuzz: no fuzz target $target in this configuration" >&2
    exit 1
  fi
done
if ((${#targets[@]} == 0)); then
  echo "fuzz: no fuzz targets in this configuration" >&2
  exit 1
fi
cmake --build "$build" --target "${targets[@]}" -j "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$build/crashes"
failed=()
for target in "${targets[@]}"; do
  seeds="$(head -n 1 "$build/fuzz/$target.corpus")"
  work="$build/corpus/$target"
  mkdir -p "$work"
  echo "fuzz: $target for ${seconds}s (seeds: $seeds)" >&2
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/crashes/$target-" "$work" "$seeds"; then
    failed+=("$target")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz: findings in ${failed[*]} (see $build/crashes/)" >&2
  exit 1
fi
