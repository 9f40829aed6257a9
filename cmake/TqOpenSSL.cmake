# tq_openssl: OpenSSL's libcrypto for the engine. Natively the system's
# OpenSSL; in the Windows builds the static library that
# scripts/build-deps.sh built into TQ_DEPS_PREFIX.
if(NOT TARGET tq_openssl)
  add_library(tq_openssl INTERFACE)
  if(TQ_WINDOWS)
    if(NOT TQ_DEPS_PREFIX)
      message(FATAL_ERROR "TQ_DEPS_PREFIX is not set: pass -DTQ_DEPS_PREFIX=$(scripts/build-deps.sh ARCH)")
    endif()
    target_include_directories(tq_openssl INTERFACE ${TQ_DEPS_PREFIX}/include)
    target_link_libraries(tq_openssl INTERFACE ${TQ_DEPS_PREFIX}/lib/libcrypto.a ws2_32 crypt32 bcrypt)
  else()
    find_package(OpenSSL REQUIRED)
    target_link_libraries(tq_openssl INTERFACE OpenSSL::Crypto)
  endif()
endif()
