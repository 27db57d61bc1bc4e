#!/usr/bin/env bash
# The main job on an already built and installed tree: scripts/demo.sh <build-dir>
# (the install tree is <build-dir>/install).
#
# Today the most complete path that runs is the component framework: cvnpipe
# builds a pipeline from a pipe file, the test source pushes 1,000 queue
# objects through a tee into a printing sink and a recorder; then a second
# pipe file replays the recording and records it again, and both recordings
# must be identical.
set -euo pipefail
build="$(cd "${1:?usage: demo.sh <build-dir>}" && pwd)"
install="$build/install"
pipes="$install/share/cvndriver/pipes"
cvnpipe="$install/bin/cvnpipe"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

if ! "$cvnpipe" "$pipes/record.pipe" 2>record.log; then
  cat record.log >&2
  exit 1
fi
if ! "$cvnpipe" --until-end "$pipes/replay.pipe" 2>replay.log; then
  cat replay.log >&2
  exit 1
fi

echo "== cvnpipe $pipes/record.pipe (its diagnostics, first lines)"
head -n 16 record.log
echo "   ..."
echo "   the printing sink showed $(grep -c '^ESink::DataArrived' record.log) objects"
tail -n 1 record.log
echo
echo "== recording.rec: $(grep -c '^QObject$' recording.rec) objects, $(wc -c <recording.rec) bytes"
head -n 8 recording.rec
echo "   ..."
tail -n 4 recording.rec
echo
echo "== cvnpipe --until-end $pipes/replay.pipe"
tail -n 1 replay.log
if cmp -s recording.rec replay.rec; then
  echo "   replay.rec is byte-identical to recording.rec"
else
  echo "   replay.rec differs from recording.rec" >&2
  exit 1
fi
