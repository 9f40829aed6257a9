# The portable reader of received rich text (the token scan, the cleaner,
# the colour rule, the clipboard's rich text and a transcript's own line in
# front of a message), a small library of its own: the provider and the
# client hand every received or pasted RTF to a rich-edit control only
# through it, and the native trees test and fuzz it.
add_library(tqrichtext STATIC ${CMAKE_CURRENT_LIST_DIR}/rtfscan.cpp ${CMAKE_CURRENT_LIST_DIR}/rtfreceived.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rtfpaste.cpp ${CMAKE_CURRENT_LIST_DIR}/rtflead.cpp)
target_include_directories(tqrichtext PUBLIC ${CMAKE_CURRENT_LIST_DIR})
