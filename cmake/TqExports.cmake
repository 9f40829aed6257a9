# The table of the engine exports the provider calls
# (engine/include/tqenv2_exports.txt) and what tools/tqexports.py makes of
# it at build time:
# - tqenv2_exports: the declarations (tqenv2_exports.h), for the engine, the
#   provider and the fake engine; the engine's build checks them against
#   tqenv2.h;
# - tqenv2_import (Windows): an import library of every table export from
#   tqenv2.dll, for the provider until the engine's .def names them all.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# Cached so that the fake engine's folder can run the tool too.
set(TQ_PYTHON ${Python3_EXECUTABLE} CACHE INTERNAL "")
set(TQ_EXPORTS_TABLE ${CMAKE_SOURCE_DIR}/engine/include/tqenv2_exports.txt CACHE INTERNAL "")
set(TQ_EXPORTS_TOOL ${CMAKE_SOURCE_DIR}/tools/tqexports.py CACHE INTERNAL "")
set(TQ_EXPORTS_DIR ${CMAKE_BINARY_DIR}/generated/exports CACHE INTERNAL "")
file(MAKE_DIRECTORY ${TQ_EXPORTS_DIR})

add_custom_command(OUTPUT ${TQ_EXPORTS_DIR}/tqenv2_exports.h
  COMMAND ${TQ_PYTHON} ${TQ_EXPORTS_TOOL} ${TQ_EXPORTS_TABLE}
    --header ${TQ_EXPORTS_DIR}/tqenv2_exports.h
  DEPENDS ${TQ_EXPORTS_TABLE} ${TQ_EXPORTS_TOOL} VERBATIM)
add_custom_target(tqenv2_exports_header DEPENDS ${TQ_EXPORTS_DIR}/tqenv2_exports.h)
add_library(tqenv2_exports INTERFACE)
target_include_directories(tqenv2_exports INTERFACE ${TQ_EXPORTS_DIR} ${CMAKE_SOURCE_DIR}/engine/include)
add_dependencies(tqenv2_exports tqenv2_exports_header)

if(TQ_WINDOWS)
  set(def ${TQ_EXPORTS_DIR}/tqenv2_table.def)
  set(lib ${TQ_EXPORTS_DIR}/libtqenv2_table.dll.a)
  add_custom_command(OUTPUT ${def} ${lib}
    COMMAND ${TQ_PYTHON} ${TQ_EXPORTS_TOOL} ${TQ_EXPORTS_TABLE} --import-def ${def}
    COMMAND ${CMAKE_DLLTOOL} -d ${def} -D tqenv2.dll -l ${lib}
    DEPENDS ${TQ_EXPORTS_TABLE} ${TQ_EXPORTS_TOOL} VERBATIM)
  add_custom_target(tqenv2_import_lib ALL DEPENDS ${lib})
  add_library(tqenv2_import INTERFACE)
  target_link_libraries(tqenv2_import INTERFACE tqenv2_exports ${lib})
  add_dependencies(tqenv2_import tqenv2_import_lib)
endif()
