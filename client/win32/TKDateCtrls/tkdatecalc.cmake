# The date controls' portable calendar arithmetic, a small library of its
# own so the native build can test it too.
add_library(tkdatecalc STATIC ${CMAKE_CURRENT_LIST_DIR}/tkdatecalc.cpp)
target_include_directories(tkdatecalc PUBLIC ${CMAKE_CURRENT_LIST_DIR})
