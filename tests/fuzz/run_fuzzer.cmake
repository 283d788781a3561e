# Run by ctest: one fuzz test, the fuzzer PROGRAM with the arguments ARGS (a list). The fuzzers
# are built on request ("make fuzz", the target fuzz_programs; CI builds them): where they were not
# built the test says so and counts as skipped.
if(NOT EXISTS "${PROGRAM}")
  message("${PROGRAM} is not built (make fuzz builds it): skipped")
  return()
endif()
execute_process(COMMAND "${PROGRAM}" ${ARGS} RESULT_VARIABLE rc TIMEOUT 290)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${rc}")
endif()
