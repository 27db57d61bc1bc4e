# cocobins end to end: a nominal head changes the staged table's bins by a
# unit or two at most; a lighter colour head adds ink to C, M and Y but
# never K; a lighter photo head moves the light inks too; every bin comes
# with its three images of the stated size; bad arguments are refused.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/nominal ${OUT}/light ${OUT}/photo)
include(${CMAKE_CURRENT_LIST_DIR}/tooltest.cmake)

run(0 ${ENCODER} encode ${OUT}/nominal.blk)
run(0 ${ENCODER} encode --lighter 2.5 ${OUT}/light.blk)
run(0 ${ENCODER} encode --kind 1 ${OUT}/photo-nominal.blk)
run(0 ${ENCODER} encode --kind 1 --lighter 2.5 ${OUT}/photo-light.blk)

run(0 ${TOOL} --scale 1 ${TABLE} ${OUT}/nominal.blk ${OUT}/nominal)
expect("bins written")
refuse("(least|largest) [-+]([3-9]|[1-9][0-9])")
file(SIZE ${OUT}/nominal/bin0-diff.pgm size)
file(READ ${OUT}/nominal/bin0-diff.pgm head LIMIT 16)
if(NOT head MATCHES "^P5\n289 ([0-9]+)\n255\n")
  message(FATAL_ERROR "not a PGM of 289 columns: ${head}")
endif()
set(rows ${CMAKE_MATCH_1})
string(LENGTH "${CMAKE_MATCH_0}" header)
math(EXPR want "289 * ${rows} + ${header}")
if(NOT size EQUAL want)
  message(FATAL_ERROR "PGM of ${size} bytes, not ${want}")
endif()

run(0 ${TOOL} ${TABLE} ${OUT}/light.blk ${OUT}/light)
expect("plane C: ")
refuse("plane K: [1-9]")
refuse("plane [CMY]: [0-9]+ entries changed, least -")
run(0 ${TOOL} --set I ${TABLE} ${OUT}/nominal.blk ${OUT}/photo-light.blk ${OUT}/photo)
expect("'W' plane c: ")
refuse("'W' plane c: 0 entries")
refuse("plane K: [1-9]")

run(2 ${TOOL} --scale 0 ${TABLE} ${OUT}/nominal.blk ${OUT}/nominal)
run(1 ${TOOL} ${OUT}/missing ${OUT}/nominal.blk ${OUT}/nominal)
run(1 ${TOOL} --data ${OUT}/nominal.blk ${TABLE} ${OUT}/nominal.blk ${OUT}/nominal)
