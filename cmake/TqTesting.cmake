# GoogleTest built from Debian's sources with the current toolchain, and the
# helper that makes one test program (one CTest test) from its sources.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# One CTest run joins the trees (build/CTestTestfile.cmake), so every test
# name carries its tree: properties set on a name must not reach the other
# tree's test of the same program. TQ_TREE is native, tsan or win_<arch>.
if(TQ_WINDOWS)
  set(TQ_TREE win_${CMAKE_SYSTEM_PROCESSOR})
elseif(TQ_TSAN)
  set(TQ_TREE tsan)
else()
  set(TQ_TREE native)
endif()

# tq_add_test(NAME SOURCES... [LIBS libs...]): the program NAME and its
# CTest test NAME_${TQ_TREE}.
function(tq_add_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name}_${TQ_TREE} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name}_${TQ_TREE} PROPERTIES TIMEOUT 600)
endfunction()
