#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh <build-dir> [cmake args...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"; shift
jobs="${CVN_JOBS:-$(nproc 2>/dev/null || echo 2)}"
cmake -S "$root" -B "$build" -DCMAKE_INSTALL_PREFIX="$build/install" "$@" >/dev/null
cmake --build "$build" -j "$jobs"
