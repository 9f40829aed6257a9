# The contact lists' vCard writer and reader, a small portable library of
# its own so that the native trees test and fuzz the reader too.
add_library(tqvcard STATIC ${CMAKE_CURRENT_LIST_DIR}/vcard.cpp)
target_include_directories(tqvcard PUBLIC ${CMAKE_CURRENT_LIST_DIR})
