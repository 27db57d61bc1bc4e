#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh <build-dir> [cmake args...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"; shift
jobs="${CVN_JOBS:-$(nproc 2>/dev/null || echo 2)}"
# A new tree is generated for Ninja when it is there: it keeps every core
# busy across targets, where make waits at each target's end. A tree made
# before keeps its generator.
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_INSTALL_PREFIX="$build/install" "$@" >/dev/null
cmake --build "$build" -j "$jobs"
