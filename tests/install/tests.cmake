# The install: cmake --install into a temporary prefix, then the installed program answers
# --version and --help, and the installed scripts find the installed schema; and the README's
# recipe and the manual page's EXAMPLE on the installed program, whose batch runs store rows.
if(TARGET flumewright)
  add_test(NAME Install.IntoATemporaryPrefixTheProgramAndItsFilesWork
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_BINARY_DIR}/install-test
            -P ${CMAKE_SOURCE_DIR}/tests/install/install_check.cmake)
  add_test(NAME Install.TheReadmeRecipeRunsABatchThatStoresRows
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/readme_recipe.sh readme ${CMAKE_BINARY_DIR}
            ${CMAKE_BINARY_DIR}/install-recipe ${CMAKE_SOURCE_DIR})
  add_test(NAME Install.TheManualPageExampleRunsABatchThatStoresRows
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/readme_recipe.sh manual ${CMAKE_BINARY_DIR}
            ${CMAKE_BINARY_DIR}/install-manual ${CMAKE_SOURCE_DIR})
endif()

# `make run`'s example run on machines kept on other zones than its stations': every line stores
# its readings and none is refused.
if(TARGET flumewright)
  foreach(zone UTC Asia/Tokyo)
    string(REPLACE "/" "_" zone_name ${zone})
    add_test(NAME Example.MakeRunOnAMachineKeptOn_${zone_name}RefusesNoReading
      COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/example_run.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
              ${CMAKE_BINARY_DIR}/example-run-${zone_name})
    set_tests_properties(Example.MakeRunOnAMachineKeptOn_${zone_name}RefusesNoReading PROPERTIES
      ENVIRONMENT "TZ=${zone}")
  endforeach()
endif()

# The README's first command builds the program and what it runs, and no test, benchmark or fuzzer.
add_test(NAME Install.MakeRunBuildsNoTestBenchmarkOrFuzzer
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
          -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM} -P ${CMAKE_SOURCE_DIR}/tests/install/build_check.cmake)
set_tests_properties(Install.MakeRunBuildsNoTestBenchmarkOrFuzzer PROPERTIES SKIP_REGULAR_EXPRESSION
  "not a Ninja build: the inputs of all cannot be listed here, skipped")

# The tree holds no run's outputs, and git keeps them out.
add_test(NAME Repository.RunOutputsStayOutOfTheTree
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/tests/install/repository_check.cmake)

# The source tree keeps its include rules: no circle between files, no folder including one above.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
  add_test(NAME Repository.IncludesKeepTheirFloorsAndMakeNoCircle
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check-includes.py
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  # The check itself names a run folder including one above it or one of its own step, the radar
  # including the run, a file of the run outside its folders, and the circle.
  add_test(NAME Repository.TheIncludeCheckKnowsTheRunsFolders
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check-includes.py
            ${CMAKE_SOURCE_DIR}/tests/fixtures/include_floors)
  set_tests_properties(Repository.TheIncludeCheckKnowsTheRunsFolders PROPERTIES
    PASS_REGULAR_EXPRESSION "^include circle: run/values/loop -> run/walk/road -> run/values/loop\nradar/pass.h includes run/core/state.h, a folder not below it\nrun/alerts/mail.h includes run/catch_up/ask.h, a folder not below it\nrun/loose.h stands in src/run/ outside the run's folders\nrun/values/loop.h includes run/walk/road.h, a folder not below it\n$")
endif()

# No routine of src/ runs over 120 lines but the tables the check names; the check itself names a
# long routine, a long member with its lambda, and no table or routine at the limit.
if(Python3_Interpreter_FOUND)
  add_test(NAME Repository.NoRoutineRunsOver120Lines
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check-routine-length.py ${CMAKE_SOURCE_DIR})
  add_test(NAME Repository.TheRoutineCheckNamesLongRoutinesOnly
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check-routine-length.py
            ${CMAKE_SOURCE_DIR}/tests/fixtures/routine_length)
  set_tests_properties(Repository.TheRoutineCheckNamesLongRoutinesOnly PROPERTIES
    PASS_REGULAR_EXPRESSION "src/long_routines.cpp:7: tooLong is 121 lines, over 120\nsrc/long_routines.cpp:[0-9]+: member is 122 lines, over 120\n$")
endif()
