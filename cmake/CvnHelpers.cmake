# Shared build helpers of the driver package.
set(CVN_HELPERS_DIR ${CMAKE_CURRENT_LIST_DIR})

# cvn_component_enabled(<folder> <out-var>): is <folder> part of this configuration?
function(cvn_component_enabled folder out)
  if(CVN_COMPONENTS STREQUAL "all")
    set(${out} ON PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "/.*" "" top ${folder})
  if(folder IN_LIST CVN_COMPONENTS OR top IN_LIST CVN_COMPONENTS)
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# cvn_plugin_link(<target> <link-name>): the engine loads its libraries by
# extension-less paths (prefix + "flib", "hpec", "hpeh", "hpep"). Give the
# library that name as a symlink, in the staging tree and in the install tree.
# A copy would be loaded a second time with a factory of its own.
function(cvn_plugin_link target linkname)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_DIR:${target}>/${linkname}
    VERBATIM)
  install(CODE "
    set(_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib\")
    file(MAKE_DIRECTORY \"\${_dir}\")
    file(REMOVE \"\${_dir}/${linkname}\")
    file(CREATE_LINK \"$<TARGET_FILE_NAME:${target}>\" \"\${_dir}/${linkname}\" SYMBOLIC)
  ")
endfunction()

# cvn_library_exports(<target> MAP <version script> LIST <file>): a shipped
# shared library exports only the names its version script gives, the ones
# its callers bind by name; everything else it carries, the static libraries
# it links included, stays inside. The test exports.<target> compares what
# it exports with the committed list.
function(cvn_library_exports target)
  cmake_parse_arguments(A "" "MAP;LIST" "" ${ARGN})
  if(NOT A_MAP OR NOT A_LIST)
    message(FATAL_ERROR "${target}: a shipped library names its version script (MAP) and export list (LIST)")
  endif()
  target_link_options(${target} PRIVATE "LINKER:--version-script=${A_MAP}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${A_MAP})
  if(CVN_BUILD_TESTS)
    add_test(NAME exports.${target}
             COMMAND bash ${CVN_HELPERS_DIR}/../testing/exports/check_exports.sh ${CMAKE_NM}
                     $<TARGET_FILE:${target}> ${A_LIST})
  endif()
endfunction()

# cvn_shared_library(<target> [LINK name] MAP <version script> LIST <file>):
# a shipped shared library under lib/, exporting only its interface (see
# cvn_library_exports). Its soname is its file name (no version suffix)
# because the loaders open it by an exact path.
function(cvn_shared_library target)
  cmake_parse_arguments(A "" "LINK;MAP;LIST" "" ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "" NO_SONAME OFF)
  install(TARGETS ${target} LIBRARY DESTINATION lib)
  if(A_LINK)
    cvn_plugin_link(${target} ${A_LINK})
  endif()
  cvn_library_exports(${target} MAP "${A_MAP}" LIST "${A_LIST}")
endfunction()

# cvn_quick_compile(<target>): the target's own sources are compiled without
# optimisation. For the code that drives tests, replays fuzz corpora or (in
# a sanitized tree, which cannot give figures anyway) benchmarks: it
# compiles several times faster, above all GoogleTest's macros under the
# sanitizers, while the libraries and tools it drives keep the build type's
# optimisation. CVN_QUICK_TEST_BUILD=OFF builds them like everything else.
option(CVN_QUICK_TEST_BUILD "Compile test, fuzz-replay and sanitized benchmark code without optimisation" ON)
function(cvn_quick_compile target)
  if(CVN_QUICK_TEST_BUILD)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# One precompiled header for every test target: GoogleTest and the standard
# headers tests use, parsed once per tree instead of once per test source.
# Its owner is a small test executable built like every test target (same
# options, so the compiler accepts the header for all of them).
option(CVN_TEST_PCH "Share one precompiled GoogleTest header among the test targets" ON)
function(_cvn_test_pch target)
  if(NOT CVN_TEST_PCH)
    return()
  endif()
  if(NOT TARGET cvn_gtest_pch)
    add_executable(cvn_gtest_pch EXCLUDE_FROM_ALL ${CVN_HELPERS_DIR}/../testing/support/pch/gtest_pch.cpp)
    target_link_libraries(cvn_gtest_pch PRIVATE GTest::gtest GTest::gtest_main)
    set_target_properties(cvn_gtest_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    cvn_quick_compile(cvn_gtest_pch)
    target_precompile_headers(cvn_gtest_pch PRIVATE
      <gtest/gtest.h> <algorithm> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map> <memory> <set>
      <sstream> <string> <thread> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM cvn_gtest_pch)
endfunction()

# cvn_add_gtest(<name> SOURCES ... [LIBS ...] [TIMEOUT seconds] [LABELS ...]
#               [COST seconds]):
# one GoogleTest executable, registered with CTest (each test of it with the
# given time limit, else CTest's, and the labels). Tests run with the
# staging tree in CVN_STAGE_DIR. Label "tsan": the test also runs in the
# ThreadSanitizer configuration (scripts/test.sh). COST: about how long the
# executable's longest test runs; CTest starts dear tests first, so that on
# a fresh tree (no timings of its own yet) a long test is not started last
# and left running alone on an otherwise idle machine.
function(cvn_add_gtest name)
  if(NOT CVN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT;COST" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main cvn_testsupport ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  cvn_quick_compile(${name})
  _cvn_test_pch(${name})
  # One variable: the discovered tests' properties reach set_tests_properties
  # one list element per argument, so a second "A=B" entry would not join the
  # environment (it used to be dropped this way).
  set(_props ENVIRONMENT "CVN_STAGE_DIR=${CVN_STAGE_DIR}")
  if(A_TIMEOUT)
    list(APPEND _props TIMEOUT ${A_TIMEOUT})
  endif()
  if(A_LABELS)
    list(APPEND _props LABELS "${A_LABELS}")
  endif()
  if(A_COST)
    list(APPEND _props COST ${A_COST})
  endif()
  gtest_discover_tests(${name} PROPERTIES ${_props} DISCOVERY_TIMEOUT 60)
endfunction()

# cvn_add_gtest_thread_caps(<name> CAPS n...): the tests of <name> (made by
# cvn_add_gtest) once more for each thread cap, with CVN_THREADS=n; their
# names end in ".threads<n>".
function(cvn_add_gtest_thread_caps name)
  if(NOT TARGET ${name})
    return()
  endif()
  cmake_parse_arguments(A "" "" "CAPS" ${ARGN})
  foreach(cap IN LISTS A_CAPS)
    gtest_discover_tests(${name} TEST_SUFFIX ".threads${cap}" DISCOVERY_TIMEOUT 60 PROPERTIES
      ENVIRONMENT "CVN_STAGE_DIR=${CVN_STAGE_DIR}" ENVIRONMENT_MODIFICATION "CVN_THREADS=set:${cap}")
  endforeach()
endfunction()

# cvn_add_fuzz_target(<name> SOURCES ... [LIBS ...] CORPUS <dir>):
# the source defines LLVMFuzzerTestOneInput. With CVN_FUZZ (clang) it becomes a
# libFuzzer binary; otherwise it is linked with a replay driver, and CTest
# replays the seed corpus through it with whatever compiler built the tree.
function(cvn_add_fuzz_target name)
  if(NOT CVN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE cvn_testsupport ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  # scripts/fuzz.sh finds every target and its seed corpus through these.
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.corpus "${A_CORPUS}\n")
  if(CVN_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_test(NAME ${name}.corpus COMMAND ${name} -runs=0 ${A_CORPUS})
  else()
    # Only replayed here: the harness needs no optimisation.
    cvn_quick_compile(${name})
    target_link_libraries(${name} PRIVATE cvn_fuzz_replay)
    add_test(NAME ${name}.corpus COMMAND ${name} ${A_CORPUS})
  endif()
endfunction()

# cvn_add_benchmark(<name> SOURCES ... [LIBS ...]): a Google Benchmark binary
# under bench/; built, never run as a test. Figures come from a tree without
# sanitizers; CI builds them in its plain tree, so they keep compiling and
# linking as the code changes. A sanitized tree that builds them (CI's does
# not) compiles them quickly.
function(cvn_add_benchmark name)
  if(NOT CVN_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark benchmark::benchmark_main cvn_testsupport ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  if(CVN_SANITIZE)
    cvn_quick_compile(${name})
  endif()
endfunction()

# cvn_sane_frontend(<target>): the test runs SANE's own scanimage on the
# staged backend `scanbackend`. Defines CVN_SCANIMAGE (its path),
# CVN_STAGE_LIB (the backend's directory) and CVN_ASAN_RUNTIME (the sanitizer
# runtime a front end built without it must preload to load a sanitized
# backend; empty in a tree without sanitizers).
function(cvn_sane_frontend target)
  find_program(CVN_SCANIMAGE scanimage PATHS /usr/bin)
  set(scanimage ${CVN_SCANIMAGE})
  if(NOT scanimage)
    set(scanimage /usr/bin/scanimage)
  endif()
  set(runtime "")
  if(CVN_SANITIZE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so OUTPUT_VARIABLE runtime
      OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  target_compile_definitions(${target} PRIVATE CVN_SCANIMAGE="${scanimage}"
    CVN_STAGE_LIB="$<TARGET_FILE_DIR:scanbackend>" CVN_ASAN_RUNTIME="${runtime}")
  add_dependencies(${target} scanbackend)
endfunction()
