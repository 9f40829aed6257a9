# IDL compilation with MinGW's widl. Debian's MinGW packages carry no base
# .idl files, so they come from libwine-dev; its 64-bit stdole2.tlb serves
# both word sizes.
#
# tq_widl(IDL [HEADER] [IID] [TLB] [TLB32] [INCLUDES dirs...] [DEPENDS files...])
#   HEADER: <name>.h          IID: <name>_i.c
#   TLB:    <name>.tlb for this tree's word size (--win32 or --win64)
#   TLB32:  <name>32.tlb, always --win32 (test data for the 64-bit tree)
# Outputs go to the current binary folder, which is added to the include
# path of targets in this folder; TQ_WIDL_<name>_OUTPUTS lists them.
set(TQ_WIDL_WINE_IDL /usr/include/wine/wine/windows)
set(TQ_WIDL_STDOLE_DIR /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)

function(tq_widl idl)
  cmake_parse_arguments(W "HEADER;IID;TLB;TLB32" "" "INCLUDES;DEPENDS" ${ARGN})
  get_filename_component(name ${idl} NAME_WE)
  get_filename_component(src ${idl} ABSOLUTE)
  get_filename_component(srcdir ${src} DIRECTORY)
  set(out ${CMAKE_CURRENT_BINARY_DIR})
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(widl x86_64-w64-mingw32-widl)
    set(bits --win64)
  else()
    set(widl i686-w64-mingw32-widl)
    set(bits --win32)
  endif()
  set(incs -I${srcdir} -I${CMAKE_CURRENT_BINARY_DIR} -I${TQ_WIDL_WINE_IDL} -L${TQ_WIDL_STDOLE_DIR})
  foreach(d ${W_INCLUDES})
    list(APPEND incs -I${d})
  endforeach()
  set(outputs)
  if(W_HEADER)
    add_custom_command(OUTPUT ${out}/${name}.h
      COMMAND ${widl} ${bits} ${incs} -h -o ${out}/${name}.h ${src}
      DEPENDS ${src} ${W_DEPENDS} VERBATIM)
    list(APPEND outputs ${out}/${name}.h)
  endif()
  if(W_IID)
    add_custom_command(OUTPUT ${out}/${name}_i.c
      COMMAND ${widl} ${bits} ${incs} -u -o ${out}/${name}_i.c ${src}
      DEPENDS ${src} ${W_DEPENDS} VERBATIM)
    list(APPEND outputs ${out}/${name}_i.c)
  endif()
  if(W_TLB)
    add_custom_command(OUTPUT ${out}/${name}.tlb
      COMMAND ${widl} ${bits} ${incs} -t -o ${out}/${name}.tlb ${src}
      DEPENDS ${src} ${W_DEPENDS} VERBATIM)
    list(APPEND outputs ${out}/${name}.tlb)
  endif()
  if(W_TLB32)
    add_custom_command(OUTPUT ${out}/${name}32.tlb
      COMMAND ${widl} --win32 ${incs} -t -o ${out}/${name}32.tlb ${src}
      DEPENDS ${src} ${W_DEPENDS} VERBATIM)
    list(APPEND outputs ${out}/${name}32.tlb)
  endif()
  include_directories(${CMAKE_CURRENT_BINARY_DIR})
  set(TQ_WIDL_${name}_OUTPUTS ${outputs} PARENT_SCOPE)
endfunction()
