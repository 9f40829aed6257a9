# GoogleTest built from Debian's sources with the current toolchain, and the
# helper that makes one test program (one CTest test) from its sources.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Test programs and GoogleTest are compiled without optimisation: their
# macros make large functions that take three times as long to optimise,
# while the code under test keeps its tree's level and its sanitizers. In
# the Windows trees they carry only line tables and function names (-g1),
# enough for the call stacks that Wine's debug-help library prints (with
# their classes), and they compile and link faster; the code under test
# keeps its tree's debug information (full in the i686 tree, -g1 in the
# others, see CMakeLists.txt).
set(TQ_TEST_COMPILE_OPTIONS)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(TQ_TEST_COMPILE_OPTIONS -O0)
  if(TQ_WINDOWS)
    list(APPEND TQ_TEST_COMPILE_OPTIONS -g1)
  endif()
endif()
foreach(t gtest gtest_main gmock gmock_main)
  target_compile_options(${t} PRIVATE ${TQ_TEST_COMPILE_OPTIONS})
endforeach()

# The test programs' common headers (tests/support/tqtestpch.h), precompiled
# once per tree and reused by every test program, whose compile options
# match this target's.
add_library(tqtestpch STATIC ${CMAKE_SOURCE_DIR}/tests/support/tqtestpch.cpp ${CMAKE_SOURCE_DIR}/tests/support/tqtestpch.c)
target_link_libraries(tqtestpch PRIVATE GTest::gtest)
target_compile_options(tqtestpch PRIVATE ${TQ_TEST_COMPILE_OPTIONS})
target_precompile_headers(tqtestpch PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/tqtestpch.h)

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

# tq_add_test(NAME SOURCES... [THREADS] [UNITY] [LIBS libs...] [SPLIT
# filters...]): the program NAME and its CTest test NAME_${TQ_TREE}.
#   THREADS: the program runs code on more than one thread (its own threads,
#     the engine's listener, a server's sessions). Only these programs are
#     built and run in the ThreadSanitizer tree; there the others stay
#     declared, so that settings made on them still apply, but are left out
#     of the build and their tests are disabled and labelled "unbuilt".
#   UNITY: compile the program's sources as one unit (faster: the test
#     framework's headers are read once). Its files must not define the same
#     file-local name twice.
#   SPLIT: the program runs as several CTest tests, one GoogleTest filter
#     each, so that no one of them runs for minutes: NAME_${TQ_TREE} runs the
#     cases of the first filter, NAME_2_${TQ_TREE} those of the second, and
#     so on; the last test runs every case that no filter names (cases added
#     later among them). The parts get the properties set on NAME_${TQ_TREE}
#     (see tq_add_test_parts), and the further ones TQ_TEST_PART=<n> in their
#     environment.
function(tq_add_test name)
  cmake_parse_arguments(T "THREADS;UNITY" "" "LIBS;SPLIT" ${ARGN})
  get_property(deferred DIRECTORY PROPERTY TQ_DESKTOP_TESTS)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY TQ_DESKTOP_TESTS ON)
    cmake_language(DEFER CALL tq_desktop_tests)
  endif()
  set(test ${name}_${TQ_TREE})
  set(filter)
  if(T_SPLIT)
    list(GET T_SPLIT 0 first)
    set(filter --gtest_filter=${first})
    list(JOIN T_SPLIT ":" named)
    # After the directory's last line, when every property is set (the
    # arguments expanded now: a deferred call reads variables when it runs).
    set(args "")
    foreach(a ${name} ${T_SPLIT} -${named})
      string(APPEND args " [=[${a}]=]")
    endforeach()
    cmake_language(EVAL CODE "cmake_language(DEFER CALL tq_add_test_parts ${args})")
  endif()
  if(TQ_TSAN AND NOT T_THREADS)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_UNPARSED_ARGUMENTS})
    add_test(NAME ${test} COMMAND ${name} ${filter})
    set_tests_properties(${test} PROPERTIES DISABLED TRUE LABELS unbuilt)
  else()
    add_executable(${name} ${T_UNPARSED_ARGUMENTS})
    add_test(NAME ${test} COMMAND ${name} --gtest_brief=1 ${filter})
    set_tests_properties(${test} PROPERTIES TIMEOUT 600)
    # Programs that show windows (those on the window bench) test the
    # foreground window and keyboard focus: each needs a desktop of its own
    # (see tq_desktop_tests).
    if("winbench" IN_LIST T_LIBS OR "winbench_client" IN_LIST T_LIBS)
      set_tests_properties(${test} PROPERTIES RESOURCE_LOCK desktop)
    endif()
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${TQ_TEST_COMPILE_OPTIONS})
  # The common test headers (tests/support), such as the control-line reader.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_precompile_headers(${name} REUSE_FROM tqtestpch)
  if(T_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    # GCC warns about fixtures in anonymous namespaces once the files are
    # included into the unit; each file alone is fine.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# The windowed tests, marked RESOURCE_LOCK desktop, each need a desktop to
# themselves: a display and a Wine desktop whose foreground window, keyboard
# focus and clipboard they test. CTest hands them out as the resource
# "desktops" (cmake/wine-desktops.sh writes their file; cmake/wine-run.sh
# gives desktop K its display and prefix), so that as many windowed tests
# run at once as there are desktops; the lock becomes that request, and
# TQ_DESKTOP=1 makes them take turns on one desktop where CTest runs without
# that file. Their chain is most of the test run's time: CTest starts the
# test of the highest COST whenever a slot frees, so they get a high one and
# never wait behind tests that could wait. Run at the end of each directory
# with tests (tq_add_test defers it once), when every property is set; the
# parts of a split program copy it.
function(tq_desktop_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    get_test_property(${test} RESOURCE_LOCK locks)
    if("desktop" IN_LIST locks)
      list(REMOVE_ITEM locks desktop)
      set_tests_properties(${test} PROPERTIES RESOURCE_LOCK "${locks}" RESOURCE_GROUPS desktops:1 COST 1000)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT TQ_DESKTOP=1)
    endif()
  endforeach()
endfunction()

# tq_every_desktop(TESTS...): these tests (registrations of COM servers and
# their removal, fixtures of windowed tests) run their Wine command in the
# prefix of every desktop.
function(tq_every_desktop)
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT TQ_EVERY_DESKTOP=1)
endfunction()

# The further parts of a program that tq_add_test splits: the filters after
# the first, each a test NAME_<n>_${TQ_TREE} with the first part's
# properties (the same fixtures, environment, locks and time limit).
function(tq_add_test_parts name first)
  set(test ${name}_${TQ_TREE})
  set(n 1)
  foreach(filter ${ARGN})
    math(EXPR n "${n} + 1")
    set(part ${name}_${n}_${TQ_TREE})
    add_test(NAME ${part} COMMAND ${name} --gtest_brief=1 --gtest_filter=${filter})
    get_test_property(${test} WORKING_DIRECTORY dir)
    if(dir)
      set_tests_properties(${part} PROPERTIES WORKING_DIRECTORY "${dir}")
    endif()
    foreach(p DISABLED LABELS TIMEOUT RESOURCE_LOCK RESOURCE_GROUPS COST ENVIRONMENT FIXTURES_REQUIRED RUN_SERIAL PROCESSORS)
      get_test_property(${test} ${p} value)
      if(NOT value STREQUAL "NOTFOUND")
        set_tests_properties(${part} PROPERTIES ${p} "${value}")
      endif()
    endforeach()
    # TQ_TEST_PART names the part to the program, which may keep its local
    # files apart from those of the parts that run beside it.
    set_property(TEST ${part} APPEND PROPERTY ENVIRONMENT TQ_TEST_PART=${n})
    get_property(server GLOBAL PROPERTY TQ_PART_SERVER_${test})
    if(server)
      tq_part_server(${part} ${n} ${server})
    endif()
  endforeach()
endfunction()

# tq_part_server(PART N FIXTURE WORKDIR [server args...]): the part N of a
# split program gets a test server of its own in place of the program's
# FIXTURE (see tq_server_fixture_per_part).
function(tq_part_server part n fx work)
  get_test_property(${part} FIXTURES_REQUIRED fixtures)
  get_test_property(${part} ENVIRONMENT env)
  tq_server_fixture(${part} ${fx}_${n} ${work}-${n} ${ARGN})
  list(REMOVE_ITEM fixtures ${fx})
  list(APPEND fixtures ${fx}_${n})
  list(FILTER env EXCLUDE REGEX "^TQ_TESTSRV_READY=")
  list(APPEND env TQ_TESTSRV_READY=${TQ_TESTSRV_DRIVE}${work}-${n}/ready)
  set_tests_properties(${part} PROPERTIES FIXTURES_REQUIRED "${fixtures}" ENVIRONMENT "${env}")
endfunction()

# The test server for the tests that talk to it over loopback. The Windows
# tree uses the native tree's server, named by TQ_NATIVE_BUILD_DIR (Wine
# maps the Linux root to drive Z:). TQ_TESTSRV_FIXTURE starts and stops it.
set(TQ_TESTSRV_FIXTURE ${CMAKE_SOURCE_DIR}/tests/support/testsrv-fixture.sh)
if(TQ_WINDOWS)
  set(TQ_NATIVE_BUILD_DIR "" CACHE PATH "native build tree whose test server the Windows tests talk to")
  set(TQ_TESTSRV ${TQ_NATIVE_BUILD_DIR}/testserver/tqtestsrv)
  set(TQ_TESTSRV_DRIVE Z:)
else()
  set(TQ_TESTSRV $<TARGET_FILE:tqtestsrv>)
  set(TQ_TESTSRV_DRIVE "")
endif()
# tq_server_fixture(TEST FIXTURE WORKDIR [ca] [server args...]): a test
# server of TEST's own, started in the build folder WORKDIR before it and
# stopped after it; TEST finds it through TQ_TESTSRV_READY. None for a test
# that this tree leaves out, or in a Windows tree without a native tree.
function(tq_server_fixture test fx work)
  get_test_property(${test} DISABLED left_out)
  if(left_out OR (TQ_WINDOWS AND NOT TQ_NATIVE_BUILD_DIR))
    return()
  endif()
  add_test(NAME ${fx}_start COMMAND ${TQ_TESTSRV_FIXTURE} start ${work} ${TQ_TESTSRV} ${ARGN})
  add_test(NAME ${fx}_stop COMMAND ${TQ_TESTSRV_FIXTURE} stop ${work})
  set_tests_properties(${fx}_start PROPERTIES FIXTURES_SETUP ${fx} TIMEOUT 60)
  set_tests_properties(${fx}_stop PROPERTIES FIXTURES_CLEANUP ${fx} TIMEOUT 60)
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED ${fx}
    ENVIRONMENT TQ_TESTSRV_READY=${TQ_TESTSRV_DRIVE}${work}/ready)
endfunction()

# tq_server_fixture_per_part(TEST FIXTURE WORKDIR [ca] [server args...]):
# tq_server_fixture for a program that tq_add_test splits, whose parts run
# side by side: each further part gets a server of its own (FIXTURE_<n> in
# WORKDIR-<n>, the same arguments), so that no part meets the users, rooms
# and logs that another part's cases left on the server. Its properties
# (FIXTURES_REQUIRED, ENVIRONMENT) may be set again after this call; each
# part takes them with its own server in place of the first part's.
function(tq_server_fixture_per_part test fx work)
  tq_server_fixture(${test} ${fx} ${work} ${ARGN})
  if(TEST ${fx}_start)
    set_property(GLOBAL PROPERTY TQ_PART_SERVER_${test} ${fx} ${work} ${ARGN})
  endif()
endfunction()
