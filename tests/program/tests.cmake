# The program tests start the built flumewright executable; they need to know where it is.
if(TARGET test_program AND TARGET flumewright)
  add_dependencies(test_program flumewright)
  target_compile_definitions(test_program PRIVATE
    FLUMEWRIGHT_EXE="$<TARGET_FILE:flumewright>"
    FLUMEWRIGHT_SCHEMA="${CMAKE_SOURCE_DIR}/example/hdb_schema.sql")
  # The kill tests end the program at a named point. The program users run (and installs) has no
  # kill points; flumewright_kill_at, built beside it with the tests only, is the same program
  # linked with the hook that reads FLUMEWRIGHT_KILL_AT (tests/support/kill_at/).
  get_target_property(PROGRAM_LIBRARIES flumewright LINK_LIBRARIES)
  get_target_property(PROGRAM_DEFINITIONS flumewright COMPILE_DEFINITIONS)
  add_executable(flumewright_kill_at EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/src/main.cpp
                 ${CMAKE_SOURCE_DIR}/tests/support/kill_at/install_kill_at.cpp)
  target_include_directories(flumewright_kill_at PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(flumewright_kill_at PRIVATE ${PROGRAM_LIBRARIES})
  if(PROGRAM_DEFINITIONS)
    target_compile_definitions(flumewright_kill_at PRIVATE ${PROGRAM_DEFINITIONS})
  endif()
  set_property(GLOBAL APPEND PROPERTY FLUMEWRIGHT_TEST_TARGETS flumewright_kill_at)
  add_dependencies(test_program flumewright_kill_at)
  target_compile_definitions(test_program PRIVATE FLUMEWRIGHT_KILL_AT_EXE="$<TARGET_FILE:flumewright_kill_at>")
endif()
# A MADIS line runs the surface dump program built beside flumewright.
if(TARGET test_program AND TARGET madis_dump)
  add_dependencies(test_program madis_dump)
endif()
# Outside-model lines load the fake HEC-DSS and SWMM libraries the model tests build.
if(TARGET test_program AND TARGET fake_hecdss AND TARGET fake_swmm5)
  add_dependencies(test_program fake_hecdss fake_swmm5)
  target_compile_definitions(test_program PRIVATE
    FW_FAKE_HECDSS="$<TARGET_FILE:fake_hecdss>"
    FW_FAKE_SWMM5="$<TARGET_FILE:fake_swmm5>")
endif()
