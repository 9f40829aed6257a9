# GoogleTest built from Debian's sources with the current toolchain, and the
# helper that makes one test program (one CTest test) from its sources.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# tq_add_test(NAME SOURCES... [LIBS libs...] [TEST_NAME name])
# TEST_NAME names the CTest test when it must differ from the program's
# (tests with properties of their own, run together from several trees).
function(tq_add_test name)
  cmake_parse_arguments(T "" "TEST_NAME" "LIBS" ${ARGN})
  if(NOT T_TEST_NAME)
    set(T_TEST_NAME ${name})
  endif()
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${T_TEST_NAME} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${T_TEST_NAME} PROPERTIES TIMEOUT 600)
endfunction()
