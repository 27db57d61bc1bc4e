# mechanics-pd08: the Pellion planner and heads of the one-library engine,
# and the tapering shinglers' mask index and kept dots of a full 32-dot group
# per nozzle and pass: empty at a half's ends, the ramp's k dots at index k
# (k + 1 from 16 on for the edge ramp), full in the middle of a half, and the
# checkerboard's two sets keeping half each.
add_test(NAME mechanics.pellion_families COMMAND mechanics-pd08 families)
set_tests_properties(mechanics.pellion_families PROPERTIES PASS_REGULAR_EXPRESSION
  "^pellion: planner PellionMovement, heads PellionColorPrinthead PellionMonoPrinthead\n$")
add_test(NAME mechanics.pellion_moves COMMAND mechanics-pd08 moves --swaths 2)
set_tests_properties(mechanics.pellion_moves PROPERTIES PASS_REGULAR_EXPRESSION
  "planner PellionMovement .*\n     0       -1     40        0-319        0-319         0\n     1       39     40 .*\nmoves=2  lines=80  underfeed=0\n")
add_test(NAME mechanics.pellion_heads COMMAND mechanics-pd08 heads)
set_tests_properties(mechanics.pellion_heads PROPERTIES PASS_REGULAR_EXPRESSION
  "PellionColorPrinthead\n  slot 0  head type 4  height 640 .*PellionMonoPrinthead\n  slot 1  head type 3  height 640 ")
foreach(row "23;     0     0       0       0" "23;   159    39      32      32" "23;   319     0       0       0"
            "23;   480    39      32      32" "24;     5     5       5       5" "24;    20    20      21      21"
            "24;   100    31      32      32" "24;   320     0       0       0" "24;   639     0       0       0"
            "25;    30    30   A  15   B  15   A  15   B  15" "25;   200    31   A  16   B  16   A  16   B  16")
  list(GET row 0 mode)
  list(GET row 1 line)
  string(REGEX REPLACE "^ *([0-9]+).*" "\\1" nozzle "${line}")
  add_test(NAME mechanics.pellion_shingler_${mode}_nozzle_${nozzle} COMMAND mechanics-pd08 shinglers --mode ${mode})
  set_tests_properties(mechanics.pellion_shingler_${mode}_nozzle_${nozzle} PROPERTIES PASS_REGULAR_EXPRESSION "\n${line}\n")
endforeach()
foreach(bad "shinglers;--mode;22" "shinglers;--mode" "moves;--family;dorminth")
  string(REPLACE ";" "_" name "${bad}")
  string(REGEX REPLACE "[^A-Za-z0-9_]" "" name "${name}")
  add_test(NAME mechanics.pellion_refuses_${name} COMMAND mechanics-pd08 ${bad})
  set_tests_properties(mechanics.pellion_refuses_${name} PROPERTIES WILL_FAIL TRUE)
endforeach()
