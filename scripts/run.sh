#!/usr/bin/env bash
# Sets up the machine, builds, and runs the most complete path of the system
# that exists today (see README).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="${CVN_RUN_BUILD:-$root/build}"
bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCVN_BUILD_TESTS=OFF
cmake --install "$build" >/dev/null
exec bash "$root/scripts/demo.sh" "$build"
