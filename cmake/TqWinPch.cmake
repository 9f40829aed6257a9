# tq_windows_pch(TARGETS... [SKIP sources...]): the C++ sources of each
# library read cmake/tqwinpch.h precompiled, once per library and tree. The
# sources after SKIP define a macro before their first include that the
# header's system headers read, and are compiled as they stand.
function(tq_windows_pch)
  cmake_parse_arguments(P "" "" "SKIP" ${ARGN})
  foreach(target ${P_UNPARSED_ARGUMENTS})
    target_precompile_headers(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${CMAKE_SOURCE_DIR}/cmake/tqwinpch.h>)
    if(P_SKIP)
      set_source_files_properties(${P_SKIP} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()
