# Run by ctest: a run's outputs are no part of the tree. The program folder is the current
# directory unless FLUMEWRIGHT_HOME names one, so a run started in the checkout leaves its error
# log, lock, database and work files there; none is tracked, and git ignores them.
find_program(GIT git)
if(NOT GIT OR NOT EXISTS ${SOURCE_DIR}/.git)
  message(STATUS "not a git checkout: nothing to check")
  return()
endif()
set(outputs Flumewright_errlog.txt Flumewright_run.lock Flumewright_Alert.txt Flumewright_StormCount.txt
            Flumewright_HDB.db Flumewright_HDB.db-wal USGSin.txt download.txt Runoff.txt
            example/Flumewright_errlog.txt example/Flumewright_HDB.db)
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} ls-files -- ${outputs}
  RESULT_VARIABLE rc OUTPUT_VARIABLE tracked ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "git ls-files failed (${rc}): ${err}")
endif()
if(NOT tracked STREQUAL "")
  message(FATAL_ERROR "run outputs are in the repository:\n${tracked}")
endif()
foreach(f ${outputs})
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} check-ignore --no-index -q ${f} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${f}, which a run writes, is not ignored by .gitignore")
  endif()
endforeach()
# What the tree needs stays tracked.
foreach(f CMakeLists.txt example/Flumewright_setup.txt tests/fixtures/forecasts/forcast.txt)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} check-ignore --no-index -q ${f} RESULT_VARIABLE rc)
  if(rc EQUAL 0)
    message(FATAL_ERROR "${f} is ignored by .gitignore")
  endif()
endforeach()
