# tq_curl: libcurl for the engine's file transfers. Natively the system's
# libcurl; in the Windows builds the static library that
# scripts/build-deps.sh built into TQ_DEPS_PREFIX, linked before OpenSSL.
include(${CMAKE_CURRENT_LIST_DIR}/TqOpenSSL.cmake)
if(NOT TARGET tq_curl)
  add_library(tq_curl INTERFACE)
  if(TQ_WINDOWS)
    target_include_directories(tq_curl INTERFACE ${TQ_DEPS_PREFIX}/include)
    target_compile_definitions(tq_curl INTERFACE CURL_STATICLIB)
    # OpenSSL again after libcurl: the static libraries resolve in link order.
    target_link_libraries(tq_curl INTERFACE ${TQ_DEPS_PREFIX}/lib/libcurl.a ${TQ_DEPS_PREFIX}/lib/libssl.a
      ${TQ_DEPS_PREFIX}/lib/libcrypto.a ws2_32 crypt32 bcrypt)
  else()
    find_package(CURL REQUIRED)
    target_link_libraries(tq_curl INTERFACE CURL::libcurl)
  endif()
endif()
