#!/usr/bin/env bash
# The main job on an already built tree: scripts/demo.sh <build-dir>
set -euo pipefail
build="$1"
echo "nothing to run yet" >&2
