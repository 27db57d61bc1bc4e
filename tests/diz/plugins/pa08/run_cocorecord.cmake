# cocorecord end to end: a nominal block decodes as usable; a block with one
# flipped data bit decodes with that bit corrected; a head printing far too
# light is refused by the check; a photo block of chosen Lab values decodes.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
include(${CMAKE_CURRENT_LIST_DIR}/tooltest.cmake)

run(0 ${TOOL} encode ${OUT}/nominal.blk)
file(SIZE ${OUT}/nominal.blk size)
if(NOT size EQUAL 267)
  message(FATAL_ERROR "block of ${size} bytes")
endif()
run(0 ${TOOL} decode ${OUT}/nominal.blk)
expect("header: good")
expect("group 28 (patch 56): good")
expect("no patch marked")
expect("verdict: usable")
expect("expanded to 149")

# Bit 500 of the record: group 4, row 4, column 4.
run(0 ${TOOL} encode --flip 500 ${OUT}/flipped.blk)
run(0 ${TOOL} decode ${OUT}/flipped.blk)
expect("group  4 (patches 8, 9): corrected row 4 column 4")
expect("verdict: usable")

run(0 ${TOOL} encode --lighter 9 ${OUT}/light.blk)
run(0 ${TOOL} decode ${OUT}/light.blk)
expect("verdict: refused at check (mean difference)")

run(0 ${TOOL} encode --set 28:95,0,0 ${OUT}/ramp.blk)
run(0 ${TOOL} decode ${OUT}/ramp.blk)
expect("patch 28: start difference")
expect("-> ")
expect("verdict: usable")

# Lab values from a file: 49 photo patches.
set(lab "# L a b\n")
foreach(r RANGE 6)
  foreach(s RANGE 6)
    math(EXPR L "95 - 3 * ${r} - 2 * ${s}")
    math(EXPR a "3 * ${s} - 4 * ${r}")
    math(EXPR b "0 - 2 * ${r} - ${s}")
    string(APPEND lab "${L} ${a} ${b}\n")
  endforeach()
endforeach()
file(WRITE ${OUT}/photo.txt "${lab}")
run(0 ${TOOL} encode --kind 1 --lab ${OUT}/photo.txt ${OUT}/photo.blk)
run(0 ${TOOL} decode --kind 1 ${OUT}/photo.blk)
expect("photo (Kcm) record")
expect("group 24 (patch 48): good")

# Refusals: a short block and bad arguments.
file(WRITE ${OUT}/short.blk "abc")
run(1 ${TOOL} decode ${OUT}/short.blk)
run(2 ${TOOL} encode --kind 3 ${OUT}/x.blk)
run(1 ${TOOL} encode --lab ${OUT}/missing.txt ${OUT}/x.blk)
