// The server reads what clients protect, under the same key setting.
#include <gtest/gtest.h>

#include "toolkit/tqmem.h"
#include "srvprotect.h"
#include "toolkit/rkprotect.h"
#include "tqtest.h"

namespace {
std::string clientProtect(int key, const char *text)
{
    char *out = nullptr;
    EXPECT_EQ(0, tqTextProtect(key, text, &out));
    std::string s = out ? out : "";
    tqMemFree(&out);
    return s;
}
} // namespace

TEST(SrvProtect, ReadsClientTextsUnderTheKeySetting)
{
    tqTestSetEnv("TQ_TEXTKEY1", nullptr);
    tqsrv::protectLoadKeys();
    std::string wire = clientProtect(TQ_KEY_LOGIN, "alice::secret");
    std::string plain;
    ASSERT_TRUE(tqsrv::unprotectText(TQ_KEY_LOGIN, wire, plain));
    EXPECT_EQ("alice::secret", plain);

    // A key changed in the setting: what was protected under the built-in key
    // no longer reads back, and the new key works on both sides.
    tqTestSetEnv("TQ_TEXTKEY1", "a-test-login-key");
    tqsrv::protectLoadKeys();
    plain.clear();
    EXPECT_FALSE(tqsrv::unprotectText(TQ_KEY_LOGIN, wire, plain) && plain == "alice::secret");
    std::string wire2 = clientProtect(TQ_KEY_LOGIN, "alice::secret");
    EXPECT_NE(wire, wire2);
    ASSERT_TRUE(tqsrv::unprotectText(TQ_KEY_LOGIN, wire2, plain));
    EXPECT_EQ("alice::secret", plain);

    std::string answer;
    ASSERT_TRUE(tqsrv::protectText(TQ_KEY_ARCHIVE, "<result/>", answer));
    char *back = nullptr;
    EXPECT_EQ(0, tqTextUnprotect(answer.c_str(), &back));
    EXPECT_STREQ("<result/>", back);
    tqMemFree(&back);

    EXPECT_FALSE(tqsrv::unprotectText(TQ_KEY_LOGIN, "not base64!", plain));
    tqTestSetEnv("TQ_TEXTKEY1", nullptr);
    tqsrv::protectLoadKeys();
}
