// The scenario of a healthy printer a whole job runs on, for the simulated
// backend and the whole-job benchmark.
#pragma once

namespace printersim {

// A healthy printer a whole job runs on: a black cartridge and a tricolour
// one with ink, paper in the tray, every job request granted.
inline constexpr char kHealthyPrinter[] = R"(
# Query-all: printer identifier 2, status and product, printhead, the two
# slots, ink levels (30 % each), alignment, trays, duplexer and pages.
on 03 01
  triplets 10=00,02 11=00 13=12,34 19=03 12=00,00 180=00 110=5F 111=01 113=12,34,56,78 117=07 118=00,00,0A,0B 11A=00 11B=01 11D=00 120=35 121=01 123=87,65,43,21 127=06 128=0C,0D 12B=02 12D=00 427=1E 428=1E 300=04 301=FE 304=02 382=01 381=07 502=01 503=02 504=01 521=01 522=00 526=00 52B=02 440=00,00,30,39
# Colour correction of both printheads: 0x116 (colour), then 0x126 (black).
on 03 02 00 01
  triplet 116=11*120
  triplet 126=33*120
# Extended lock granted, job parameters accepted, job id 0x002A.
on 04 05 00 03
  echo 8=00
on 04 03
  echo 8=30
on 04 01
  echo 7=00,2A
# Every job completed; paper in the tray.
on 05 02
  echo 50 6=00,00,00
on 06 01
  echo 11=00
on printdata
  ack
)";

}  // namespace printersim
