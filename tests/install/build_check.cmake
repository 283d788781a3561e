# Run by ctest: the default target ("make run", scripts/setup.sh without BUILD_TARGETS) builds the
# program and what it runs, and none of the tests, benchmarks and fuzzers: no input of "all",
# however deep, is one of theirs. CI checks the same in the log of a first "make run" on a fresh
# build folder (scripts/check-run-build.sh).
if(NOT MAKE_PROGRAM MATCHES "ninja" OR NOT EXISTS ${BUILD_DIR}/build.ninja)
  message("not a Ninja build: the inputs of all cannot be listed here, skipped")
  return()
endif()
execute_process(COMMAND ${MAKE_PROGRAM} -C ${BUILD_DIR} -t inputs all
  RESULT_VARIABLE rc OUTPUT_VARIABLE inputs ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${MAKE_PROGRAM} -t inputs all failed (${rc}): ${err}")
endif()
string(REPLACE "\n" ";" inputs "${inputs}")
set(extra "")
foreach(input ${inputs})
  if(input MATCHES "CMakeFiles/(test_|bench_|fake_|flumewright_test_support)" OR
     input MATCHES "^${SOURCE_DIR}/(tests|bench)/" OR input MATCHES "fuzz" OR
     input MATCHES "lib(gtest|gmock|benchmark)")
    list(APPEND extra ${input})
  endif()
endforeach()
list(LENGTH inputs count)
if(extra)
  list(JOIN extra "\n  " shown)
  message(FATAL_ERROR "the default target builds tests, benchmarks or fuzzers from:\n  ${shown}")
endif()
if(count LESS 10)
  message(FATAL_ERROR "the default target has ${count} inputs: is flumewright in it?")
endif()
message(STATUS "the default target's ${count} inputs hold no test, benchmark or fuzzer")
