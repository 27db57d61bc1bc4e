#!/usr/bin/env bash
# The main job on an already built and installed tree: scripts/demo.sh <build-dir>
# (the install tree is <build-dir>/install).
#
# The main job: a sample document printed through a private cupsd (CUPS's own
# filters, printfilter, the job engine and the pc08 engine, then the pa08
# engine, then the family-6 one) to the simulated printer, each payload
# decoded and written as one image under <build-dir>/demo/. Then the pieces on
# their own: the component framework (cvnpipe records 1,000 queue objects and
# replays them byte-identically), a pa08 page through the engine and its
# plug-ins (hpedriver) read back by prndecode, the same page through the job
# engine, the spool and libhostdev to the simulated printer (jobplane), a pc08
# page through its plug-ins, a family-6 document through the one-library
# engine, and the colour pipeline (colorrender).
set -euo pipefail
build="$(cd "${1:?usage: demo.sh <build-dir>}" && pwd)"
src="$(cd "$(dirname "$0")/.." && pwd)"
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
# scratch folder, nothing else) reaches the simulated printer, once through
# a queue on the pc08 description, once through one on the pa08 description.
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
  # The sample: a coloured heading and rule over lines of black text, as
  # PostScript (CUPS turns it into PDF and then into raster pages). Printed
  # with the queues' default colour choice, the text goes to the black
  # cartridge and the heading and rule to the colour one.
  cat >sample.ps <<'SAMPLE'
%!PS-Adobe-3.0
%%BoundingBox: 0 0 288 432
%%Pages: 1
%%EndComments
%%Page: 1 1
/Helvetica-Bold findfont 18 scalefont setfont
0.8 0.1 0.1 setrgbcolor 36 380 moveto (Colour and black) show
0.1 0.3 0.8 setrgbcolor 36 368 216 4 rectfill
/Helvetica findfont 11 scalefont setfont
0 0 0 setrgbcolor
/y 344 def
/line { 36 y moveto show /y y 14 sub def } def
(A sample document for the) line
(simulated printer.) line
() line
(It went from lp to a private) line
(cupsd, through pstops, gstopdf) line
(and gstoraster to printfilter,) line
(which ran the job engine and) line
(the queue's host print engine) line
(and sent the printer commands) line
(over the CUPS back channel to) line
(the cvnsim backend and its) line
(simulated printer.) line
showpage
%%EOF
SAMPLE

  # print_sample QUEUE PPD IMAGE: a queue on PPD, sample.ps through it, the
  # printer's payload decoded and drawn into IMAGE; the listing's lines of
  # the black and the colour printhead are counted.
  print_sample() {
    local queue="$1" ppd="$2" image="$3"
    # (lpadmin warns that PPD drivers are deprecated; they still work.)
    if ! lpadmin -p "$queue" -E -v "cvnsim:$printer" -P "$ppd" 2>lpadmin.log; then
      cat lpadmin.log >&2
      exit 1
    fi
    echo "== lp: sample.ps through a private cupsd to the simulated printer (queue \"$queue\", $(basename "$ppd"))"
    local job
    job="$(lp -d "$queue" -o PageSize=4x6 sample.ps | sed -n "s/.*$queue-\([0-9]*\).*/\1/p")"
    for _ in $(seq 1 600); do
      [ -z "$(lpstat -o "$queue")" ] && break
      # A failing backend or filter stops the queue or the job.
      lpstat -p "$queue" | grep -q disabled && break
      lpstat -l -o "$queue" | grep -q 'job-stopped\|stopped' && break
      sleep 0.2
    done
    if ! lpstat -W completed -o "$queue" | grep -q "^$queue-$job "; then
      echo "   job $queue-$job did not complete:" >&2
      lpstat -l -o "$queue" >&2 || true
      exit 1
    fi
    local payload="$printer/payload-$job.bin"
    echo "   job $queue-$job completed; the printer kept $(wc -c <"$payload") bytes of printer commands"
    "$stage/bin/prndecode" "$payload" --preview "$image" >decoded.txt
    head -n 6 decoded.txt | sed 's/^/   /'
    echo "   ..."
    tail -n 3 decoded.txt | sed 's/^/   /'
    # Printed in colour, the text goes to the black printhead and the heading
    # to the colour one: both must fire.
    local black colour
    black="$(sed -n 's/^dots by printhead: black \([0-9]*\), colour \([0-9]*\).*/\1/p' decoded.txt)"
    colour="$(sed -n 's/^dots by printhead: black \([0-9]*\), colour \([0-9]*\).*/\2/p' decoded.txt)"
    if [ "${black:-0}" -eq 0 ] || [ "${colour:-0}" -eq 0 ]; then
      echo "   the sample did not reach both printheads" >&2
      exit 1
    fi
    echo "   both printheads fired: $black dots of black, $colour of colour"
    echo "   the printed page as an image: $image (open it with any image viewer, e.g. display or eog)"
    echo
  }
  print_sample sim "$stage/share/cups/model/cvn/cvnpc08.ppd" "$out/page.ppm"
  print_sample simpa08 "$stage/share/cups/model/cvn/cvnpa08.ppd" "$out/page-pa08.ppm"
  print_sample simpd08 "$stage/share/cups/model/cvn/cvnpd08.ppd" "$out/page-pd08.ppm"
  kill "$cupsd_pid"
  wait "$cupsd_pid" 2>/dev/null || true
  trap 'rm -rf "$work"' EXIT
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

# decode_and_show STREAM [prndecode options]: prndecode reads the printer
# bytes back (the demo stops if it finds a fault) and the first and last
# lines of its listing are shown.
decode_and_show() {
  local stream="$1" list="$1.list"
  shift
  if ! "$stage/bin/prndecode" "$stream" "$@" >"$list" 2>&1; then
    cat "$list" >&2
    exit 1
  fi
  head -n 6 "$list" | sed 's/^/   /'
  echo "   ..."
  tail -n 1 "$list" | sed 's/^/   /'
}

# The page of the steps below: a 48 x 8 colour ramp with one white line in
# the middle.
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

# A pa08 page through the engine core's C interface: hpedriver loads the
# core library by path, binds its functions by name and prints a small PPM
# image as one page for printer 255 with colour and black cartridges at
# normal quality, through the family's framework copy, halftoning
# (libcvnpa08hpeh) and command generator (libcvnpa08hpep), taken from the
# staging tree in a private tree of extension-less links as the engine
# expects them. It gives the page the photo intent and sharpening level the
# job engine sets, so the next step can compare bytes. prndecode reads the
# printer bytes back, checks every command and draws the page.
if [ -x "$stage/bin/hpedriver" ] && [ -x "$stage/bin/prndecode" ] && [ -e "$stage/lib/libcvnpa08hpep.so" ] &&
  [ -e "$stage/share/cvn/color/cvnpa08.lut" ]; then
  tree="$work/engine"
  mkdir -p "$tree"
  for part in flib hpec hpeh hpep; do
    ln -s "$stage/lib/libcvnpa08$part.so" "$tree/libpa08$part"
  done
  pa08=(--printer-id 255 --color-table "$stage/share/cvn/color/cvnpa08.lut")
  echo
  echo "== hpedriver: page.ppm (48 x 8) on a pa08 printer (id 255), colour and black, through libcvnpa08hpep"
  "$stage/bin/hpedriver" --library "$tree/libpa08hpec" --prefix "$tree/libpa08" --input page.ppm --output pa08.prn \
    "${pa08[@]}" --slot1 colour --slot2 black --quality 2 --dpi 600 --page-intent photo --sharpening 1 2>&1 |
    grep -v 'names looked up' | sed 's/^/   /'
  decode_and_show pa08.prn --preview "$out/pa08-page.ppm"
  echo "   the page as the printer got it: $out/pa08-page.ppm"

  # The same page the way a print job sends it: the job engine's destination
  # drives the engine library, the spool hands its commands in blocks to the
  # device library libhostdev, which speaks NPA to the simulated printer
  # (printersim); the cartridges are colour and black, as above. What the
  # printer accepted must be the bytes hpedriver wrote.
  if [ -x "$stage/bin/jobplane" ] && [ -e "$src/tools/jobplane/printer.sim" ]; then
    echo
    echo "== jobplane: page.ppm through the job engine, the spool and libhostdev to the simulated printer"
    if ! "$stage/bin/jobplane" --library "$tree/libpa08hpec" --prefix "$tree/libpa08" --input page.ppm \
      --output printed.out "${pa08[@]}" --printer --scenario "$src/tools/jobplane/printer.sim" >jobplane.log 2>&1; then
      cat jobplane.log >&2
      exit 1
    fi
    grep -vE '^cocoBinPath' jobplane.log | head -n 16 | sed 's/^/   /'
    if cmp -s pa08.prn printed.out; then
      echo "   the printer received $(wc -c <printed.out) bytes, identical to hpedriver's pa08.prn"
    else
      echo "   the printer's payload differs from pa08.prn" >&2
      exit 1
    fi
  fi
fi

# A pc08 page through the real engine: the family's framework copy, core,
# halftoning (libcvnpc08hpeh) and command generator (libcvnpc08hpep) print
# page.ppm for printer 310 with colour and black cartridges at normal
# quality; prndecode reads the printer bytes back and checks every command.
if [ -x "$stage/bin/hpedriver" ] && [ -x "$stage/bin/prndecode" ] && [ -e "$stage/lib/libcvnpc08hpep.so" ] &&
  [ -e "$stage/share/cvn/color/cvnpb08.lut" ]; then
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
  decode_and_show pc08.prn
fi

# A family-6 document through a one-library engine: libcvnpd08hpec carries
# the framework, core, Pellion halftoning, Vesprin print modes and the
# family-6 command generator itself, so one link is the whole tree. Two
# pages for printer 69, colour and black at normal quality, with a document
# name and the sheet's physical height; prndecode checks every command and
# rebuilds each page's planes as PBMs.
if [ -x "$stage/bin/hpedriver" ] && [ -x "$stage/bin/prndecode" ] && [ -e "$stage/lib/libcvnpd08hpec.so" ] &&
  [ -e "$stage/share/cvn/color/cvnpd08.lut" ]; then
  family6="$work/family6"
  mkdir -p "$family6" "$out/family6"
  ln -s "$stage/lib/libcvnpd08hpec.so" "$family6/libpd08hpec"
  echo
  echo "== hpedriver: page.ppm as a two-page document on a family-6 printer (id 69) through libcvnpd08hpec"
  "$stage/bin/hpedriver" --library "$family6/libpd08hpec" --prefix "$family6/libpd08" --input page.ppm \
    --output family6.prn --printer-id 69 --slot1 colour --slot2 black --quality 2 --media 1 --dpi 600 \
    --color-table "$stage/share/cvn/color/cvnpd08.lut" --pages 2 --document-name demo/page.ppm \
    --physical-height 6600 2>&1 | grep -v 'names looked up' | sed 's/^/   /'
  decode_and_show family6.prn --out "$out/family6"
  echo "   each page's planes: $(ls "$out/family6" | wc -l) PBM files under $out/family6"
fi

# The colour pipeline: the same page through sharpening, colour conversion
# with the generated pa08 table and expansion, one PGM per ink plane.
if [ -x "$stage/bin/colorrender" ] && [ -e "$stage/share/cvn/color/cvnpa08.lut" ]; then
  echo
  echo "== colorrender: page.ppm through sharpening, colour conversion and expansion"
  "$stage/bin/colorrender" -t "$stage/share/cvn/color/cvnpa08" page.ppm "$out/page" >/dev/null
  for f in "$out"/page-*.pgm; do
    echo "   $f ($(wc -c <"$f") bytes)"
  done
fi
