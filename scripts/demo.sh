#!/usr/bin/env bash
# The main job on an already built and installed tree: scripts/demo.sh <build-dir>
# (the install tree is <build-dir>/install).
#
# The main job: a sample document printed through a private cupsd (CUPS's
# own filters, printfilter, the job engine and the pc08 engine) to the
# simulated printer, the printer's payload decoded and written as one image
# under <build-dir>/demo/. Then the pieces on their own: the component
# framework (cvnpipe records 1,000 queue objects and replays them
# byte-identically), a page through the engine core (hpedriver), the same
# page through the job engine, the spool and libhostdev to the simulated
# printer (jobplane), a pc08 page through the real plug-ins read back by
# prndecode, and the colour pipeline (colorrender).
set -euo pipefail
build="$(cd "${1:?usage: demo.sh <build-dir>}" && pwd)"
install="$build/install"
pipes="$install/share/cvndriver/pipes"
cvnpipe="$install/bin/cvnpipe"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

stage="$build/stage"
out="$build/demo"
mkdir -p "$out"

# A document given to lp on a real cupsd of our own (a domain socket in the
# scratch folder, nothing else) reaches the simulated printer.
if [ -x "$stage/bin/privatecupsd" ] && [ -x "$stage/bin/simbackend" ] && [ -x "$stage/bin/printfilter" ] &&
  [ -x "$stage/bin/prndecode" ] && command -v lp >/dev/null; then
  printer="$work/printer"
  mkdir -p "$printer"
  # As root cupsd runs its backends as lp, which keeps the payload there.
  if [ "$(id -u)" = 0 ]; then
    chmod 755 "$work"
    chown lp "$printer"
  fi
  "$stage/bin/privatecupsd" --backend "$stage/bin/simbackend" cvnsim --filter "$stage/bin/printfilter" printfilter \
    --system-filters >cupsd.out 2>&1 &
  cupsd_pid=$!
  trap 'kill "$cupsd_pid" 2>/dev/null; wait "$cupsd_pid" 2>/dev/null; rm -rf "$work"' EXIT
  for _ in $(seq 1 200); do
    grep -q 'CUPS_SERVER=' cupsd.out && break
    sleep 0.1
  done
  CUPS_SERVER="$(sed -n 's/^privatecupsd: CUPS_SERVER=//p' cupsd.out)"
  if [ -z "$CUPS_SERVER" ]; then
    cat cupsd.out >&2
    exit 1
  fi
  export CUPS_SERVER
  ppd="$stage/share/cups/model/cvn/cvnpc08.ppd"
  # (lpadmin warns that PPD drivers are deprecated; they still work.)
  if ! lpadmin -p sim -E -v "cvnsim:$printer" -P "$ppd" 2>lpadmin.log; then
    cat lpadmin.log >&2
    exit 1
  fi
  cat >sample.txt <<'TEXT'
A sample document for the simulated printer.

It went from lp to a private cupsd, through texttopdf, pdftopdf and
gstoraster to printfilter, which ran the job engine and the pc08 host
print engine and sent the printer commands over the CUPS back channel
to the cvnsim backend and its simulated printer.
TEXT
  echo "== lp: sample.txt through a private cupsd to the simulated printer (queue \"sim\", $(basename "$ppd"))"
  job="$(lp -d sim -o PageSize=4x6 sample.txt | sed -n 's/.*sim-\([0-9]*\).*/\1/p')"
  for _ in $(seq 1 600); do
    [ -z "$(lpstat -o sim)" ] && break
    # A failing backend or filter stops the queue or the job.
    lpstat -p sim | grep -q disabled && break
    lpstat -l -o sim | grep -q 'job-stopped\|stopped' && break
    sleep 0.2
  done
  if ! lpstat -W completed -o sim | grep -q "^sim-$job "; then
    echo "   job sim-$job did not complete:" >&2
    lpstat -l -o sim >&2 || true
    exit 1
  fi
  payload="$printer/payload-$job.bin"
  echo "   job sim-$job completed; the printer kept $(wc -c <"$payload") bytes of printer commands"
  "$stage/bin/prndecode" "$payload" --preview "$out/page.ppm" >decoded.txt
  head -n 6 decoded.txt | sed 's/^/   /'
  echo "   ..."
  tail -n 3 decoded.txt | sed 's/^/   /'
  echo "   the printed page as an image: $out/page.ppm (open it with any image viewer, e.g. display or eog)"
  kill "$cupsd_pid"
  wait "$cupsd_pid" 2>/dev/null || true
  trap 'rm -rf "$work"' EXIT
  echo
fi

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

# The engine core through its C interface: hpedriver loads the core library
# by path, binds its functions by name and prints a small PPM image as one
# page. The test command generator stands in for the printer's own (it turns
# each raster line into a simple, deterministic command), so the plug-ins are
# taken from the staging tree of the build, in a private tree of
# extension-less links as the engine expects them.
if [ -x "$stage/bin/hpedriver" ] && [ -e "$stage/lib/libcvntestpa08hpep.so" ]; then
  tree="$work/engine"
  mkdir -p "$tree"
  ln -s "$stage/lib/libcvnpa08flib.so" "$tree/libdemoflib"
  ln -s "$stage/lib/libcvnpa08hpec.so" "$tree/libdemohpec"
  ln -s "$stage/lib/libcvntestpa08hpep.so" "$tree/libdemohpeh"
  ln -s "$stage/lib/libcvntestpa08hpep.so" "$tree/libdemohpep"
  # A 48 x 8 colour ramp with one white line in the middle.
  {
    printf 'P6\n48 8\n255\n'
    for y in 0 1 2 3 4 5 6 7; do
      for x in $(seq 0 47); do
        if [ "$y" -eq 4 ]; then
          printf '\377\377\377'
        else
          printf "\\$(printf %03o $((x * 5)))\\$(printf %03o $((y * 30)))\\$(printf %03o $((255 - x * 5)))"
        fi
      done
    done
  } >page.ppm
  echo
  echo "== hpedriver: page.ppm (48 x 8) as one page through libcvnpa08hpec"
  "$stage/bin/hpedriver" --library "$tree/libdemohpec" --prefix "$tree/libdemo" \
    --input page.ppm --output page.out
  echo "   page.out: $(wc -c <page.out) bytes of printer commands (7 raster lines, the white one skipped)"
  od -A d -t x1 -N 48 page.out | head -n 3

  # The same page the way a print job sends it: the job engine's destination
  # drives the engine library, the spool hands its commands in blocks to the
  # device library libhostdev, which speaks NPA to the simulated printer
  # (printersim) and reads the cartridges the printer reports. What the
  # printer accepted must be the bytes hpedriver wrote.
  src="$(cd "$(dirname "$0")/.." && pwd)"
  if [ -x "$stage/bin/jobplane" ] && [ -e "$src/tools/jobplane/printer.sim" ]; then
    echo
    echo "== jobplane: page.ppm through the job engine, the spool and libhostdev to the simulated printer"
    if ! "$stage/bin/jobplane" --library "$tree/libdemohpec" --prefix "$tree/libdemo" --input page.ppm \
      --output printed.out --printer --printer-properties --scenario "$src/tools/jobplane/printer.sim" \
      >jobplane.log 2>&1; then
      cat jobplane.log >&2
      exit 1
    fi
    grep -vE '^cocoBinPath' jobplane.log | head -n 16 | sed 's/^/   /'
    if cmp -s page.out printed.out; then
      echo "   the printer received $(wc -c <printed.out) bytes, identical to hpedriver's page.out"
    else
      echo "   the printer's payload differs from page.out" >&2
      exit 1
    fi
  fi
fi

# A pc08 page through the real engine: the family's framework copy, core,
# halftoning (libcvnpc08hpeh) and command generator (libcvnpc08hpep) print
# page.ppm for printer 310 with colour and black cartridges at normal
# quality; prndecode reads the printer bytes back and checks every command.
if [ -x "$stage/bin/hpedriver" ] && [ -x "$stage/bin/prndecode" ] && [ -e "$stage/lib/libcvnpc08hpep.so" ] &&
  [ -e "$stage/share/cvn/color/cvnpb08.lut" ] && [ -e page.ppm ]; then
  pc08="$work/pc08"
  mkdir -p "$pc08"
  for part in flib hpec hpeh hpep; do
    ln -s "$stage/lib/libcvnpc08$part.so" "$pc08/libpc08$part"
  done
  echo
  echo "== hpedriver: page.ppm on a pc08 printer (id 310), colour and black, through libcvnpc08hpep"
  "$stage/bin/hpedriver" --library "$pc08/libpc08hpec" --prefix "$pc08/libpc08" --input page.ppm \
    --output pc08.prn --printer-id 310 --slot1 colour --slot2 black --quality 2 \
    --color-table "$stage/share/cvn/color/cvnpb08.lut" 2>&1 | grep -v 'names looked up' | sed 's/^/   /'
  if ! "$stage/bin/prndecode" pc08.prn >pc08.list 2>&1; then
    cat pc08.list >&2
    exit 1
  fi
  head -n 6 pc08.list | sed 's/^/   /'
  echo "   ..."
  tail -n 1 pc08.list | sed 's/^/   /'
fi

# The colour pipeline: the same page through sharpening, colour conversion
# with the generated pa08 table and expansion, one PGM per ink plane.
if [ -x "$stage/bin/colorrender" ] && [ -e "$stage/share/cvn/color/cvnpa08.lut" ] && [ -e page.ppm ]; then
  echo
  echo "== colorrender: page.ppm through sharpening, colour conversion and expansion"
  "$stage/bin/colorrender" -t "$stage/share/cvn/color/cvnpa08" page.ppm "$out/page" >/dev/null
  for f in "$out"/page-*.pgm; do
    echo "   $f ($(wc -c <"$f") bytes)"
  done
fi
