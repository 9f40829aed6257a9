# tq_openssl: OpenSSL for the engine. Natively the system's libssl and
# libcrypto; in the Windows builds the static libraries of the dependency
# prefix (scripts/build-deps.sh) with the system libraries they need.
if(NOT TARGET tq_openssl)
  add_library(tq_openssl INTERFACE)
  if(WIN32)
    target_include_directories(tq_openssl INTERFACE ${TQ_DEPS_PREFIX}/include)
    target_link_libraries(tq_openssl INTERFACE
      ${TQ_DEPS_PREFIX}/lib/libssl.a ${TQ_DEPS_PREFIX}/lib/libcrypto.a ws2_32 crypt32 bcrypt)
  else()
    find_package(OpenSSL REQUIRED)
    target_link_libraries(tq_openssl INTERFACE OpenSSL::SSL OpenSSL::Crypto)
  endif()
endif()
