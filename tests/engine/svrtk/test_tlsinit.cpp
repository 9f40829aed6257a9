// The TLS layer's start in a process of its own, so that it is the first
// use of the TLS library: a configuration file is never read, even one that
// the environment names (on Windows the library's compiled-in folder is a
// path any local user can create, and a configuration can load code).
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include <openssl/ssl.h>

#include "svrtk/tcpip/svtcpssl.h"
#include "toolkit/rkmemory.h"
#include "tqtest.h"

TEST(TlsInit, NoConfigurationFileIsRead)
{
    // A configuration that, if read, would leave no usable protocol.
    const std::string conf = "tlsinit-planted.cnf";
    FILE *f = fopen(conf.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fputs("openssl_conf = planted\n[planted]\nssl_conf = planted_ssl\n[planted_ssl]\n"
          "system_default = planted_sys\n[planted_sys]\nMaxProtocol = TLSv1\n",
          f);
    fclose(f);
    tqTestSetEnv("OPENSSL_CONF", conf.c_str());

    RKMM_HANDLE process = 0;
    ASSERT_EQ(0, svSslLoad(&process, nullptr));
    SV_SSL_CONTEXT *c = nullptr;
    ASSERT_EQ(0, RkmemTestLock(process, (void **)&c, __FILE__, __LINE__));
    EXPECT_EQ(0, SSL_CTX_get_max_proto_version(c->clientCtx));
    EXPECT_EQ(0, SSL_CTX_get_max_proto_version(c->serverCtx));
    RkmmTestUnlock(process, __FILE__, __LINE__);
    svSslUnload(&process);
    tqTestSetEnv("OPENSSL_CONF", nullptr);
    remove(conf.c_str());
}
