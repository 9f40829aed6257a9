# tq_openssl: OpenSSL for the engine. Natively the system's libssl and
# libcrypto; in the Windows builds the static libraries that
# scripts/build-deps.sh built into TQ_DEPS_PREFIX, with the system libraries
# they need.
if(NOT TARGET tq_openssl)
  add_library(tq_openssl INTERFACE)
  if(TQ_WINDOWS)
    if(NOT TQ_DEPS_PREFIX)
      message(FATAL_ERROR "TQ_DEPS_PREFIX is not set: pass -DTQ_DEPS_PREFIX=$(scripts/build-deps.sh ARCH)")
    endif()
    target_include_directories(tq_openssl INTERFACE ${TQ_DEPS_PREFIX}/include)
    target_link_libraries(tq_openssl INTERFACE
      ${TQ_DEPS_PREFIX}/lib/libssl.a ${TQ_DEPS_PREFIX}/lib/libcrypto.a ws2_32 crypt32 bcrypt)
  else()
    find_package(OpenSSL REQUIRED)
    target_link_libraries(tq_openssl INTERFACE OpenSSL::SSL OpenSSL::Crypto)
  endif()
endif()
