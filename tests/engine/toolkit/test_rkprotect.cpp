// Protecting and unprotecting texts under the key indexes, the key setting,
// and input that cannot be a protected text.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "toolkit/tqmem.h"
#include "tqtest.h"
#include "toolkit/blowfish.h"
#include "toolkit/rkprotect.h"

namespace {
std::string protect(int key, const std::string &text, TQRESULT expect = 0)
{
    char *out = nullptr;
    EXPECT_EQ(expect, tqTextProtect(key, text.c_str(), &out));
    std::string s = out ? out : "<null>";
    tqMemFree(&out);
    return s;
}

std::string unprotect(int key, const std::string &text, TQRESULT expect = 0)
{
    char *out = nullptr;
    EXPECT_EQ(expect, tqTextUnprotectWithKey(key, text.c_str(), &out)) << text;
    std::string s = out ? out : "<null>";
    tqMemFree(&out);
    return s;
}

struct KeyEnv {
    ~KeyEnv()
    {
        for (const char *v : {"TQ_TEXTKEY0", "TQ_TEXTKEY1", "TQ_TEXTKEY2", "TQ_TEXTKEY3"}) tqTestSetEnv(v, nullptr);
        tqTextKeysLoad();
    }
};
} // namespace

TEST(TextProtect, RoundTripsEveryKeyAndLengthAroundABlock)
{
    for (int key = 0; key < 4; ++key) {
        for (size_t len = 1; len <= 25; ++len) {
            std::string text;
            for (size_t i = 0; i < len; ++i) text += (char)('a' + (i * 7 + key) % 26);
            std::string p = protect(key, text);
            size_t n = (len + 1 + 7) / 8 * 8;
            EXPECT_EQ((n + 2) / 3 * 4, p.size()) << key << "/" << len;
            EXPECT_EQ(text, unprotect(key, p)) << key << "/" << len;
            if (key == TQ_KEY_ARCHIVE) {
                char *out = nullptr;
                EXPECT_EQ(0, tqTextUnprotect(p.c_str(), &out));
                EXPECT_EQ(text, out);
                tqMemFree(&out);
            }
        }
    }
    // Non-ASCII UTF-8 passes through unchanged.
    EXPECT_EQ("Grüße, 日本", unprotect(1, protect(1, "Grüße, 日本")));
}

TEST(TextProtect, BlockAndCharacterCounts)
{
    std::string seven = protect(2, "1234567"), eight = protect(2, "12345678");
    EXPECT_EQ(12u, seven.size());
    EXPECT_EQ('=', seven[11]);
    EXPECT_NE('=', seven[10]);
    EXPECT_EQ(24u, eight.size());
    EXPECT_EQ("==", eight.substr(22));
    EXPECT_EQ("", protect(0, ""));
    EXPECT_EQ("", unprotect(2, ""));
    // Different keys give different texts.
    EXPECT_NE(protect(0, "same text"), protect(1, "same text"));
}

TEST(TextProtect, BuiltInLoginKeyKnownAnswer)
{
    // Blowfish-ECB of the zero-padded text under the built-in key of index 1,
    // then Base64, as computed by an independent implementation.
    EXPECT_EQ("STuhl1dzWfo=", protect(1, "secret7"));
    EXPECT_EQ("cvV9P5wwxefCB4EsKJSfuA==", protect(1, "password"));
}

TEST(TextProtect, KeysComeFromTheSetting)
{
    KeyEnv restore;
    std::string builtIn = protect(2, "archive text");
    tqTestSetEnv("TQ_TEXTKEY2", "another-key-123");
    tqTextKeysLoad();
    std::string other = protect(2, "archive text");
    EXPECT_NE(builtIn, other);
    EXPECT_EQ("archive text", unprotect(2, other));

    tqTestSetEnv("TQ_TEXTKEY1", "short"); // under 7 bytes
    tqTestSetEnv("TQ_TEXTKEY0", "nine-byte"); // over the 8-byte slot
    tqTextKeysLoad();
    protect(1, "x", TQ_ERR_PROTECT_KEY);
    protect(0, "x", TQ_ERR_PROTECT_KEY);

    tqTestSetEnv("TQ_TEXTKEY0", nullptr);
    tqTestSetEnv("TQ_TEXTKEY1", nullptr);
    tqTestSetEnv("TQ_TEXTKEY2", nullptr);
    tqTextKeysLoad();
    EXPECT_EQ(builtIn, protect(2, "archive text"));
}

TEST(TextProtect, BadArguments)
{
    char *out = nullptr;
    EXPECT_EQ(TQ_ERR_PROTECT_ARG, tqTextProtect(1, nullptr, &out));
    EXPECT_EQ(TQ_ERR_PROTECT_ARG, tqTextProtect(1, "x", nullptr));
    EXPECT_EQ(TQ_ERR_PROTECT_ARG, tqTextUnprotect(nullptr, &out));
    EXPECT_EQ(TQ_ERR_PROTECT_ARG, tqTextUnprotect("x", nullptr));
    protect(4, "x", TQ_ERR_PROTECT_KEY);
    protect(-1, "x", TQ_ERR_PROTECT_KEY);
    RKMM_HANDLE ctx = 0;
    ASSERT_EQ(0, bf_create(&ctx));
    EXPECT_EQ(TQ_ERR_PROTECT_KEY, tqTextSetKey(ctx, 4));
    EXPECT_EQ(0, tqTextSetKey(ctx, 3));
    bf_destroy(&ctx);
}

TEST(TextProtect, UnprotectRejectsPartialBlocks)
{
    // Decoded lengths that are not whole cipher blocks, or under one block,
    // or not whole Base64 groups: rejected, nothing read or written past
    // the buffers, and an empty text for the caller to free.
    const char *cases[] = {
        "A", "AA", "AAAAA", "AAAAAAAAAAA",  // not whole groups
        "AAAA",                              // 3 bytes
        "AAAAAAAA",                          // 6 bytes
        "AAAAAAAAAA==",                      // 7 bytes
        "AAAAAAAAAAAAAAAA",                  // 12 bytes
        "AAAAAAAAAAAAAAAAAAAAAA=",           // 23 characters
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAA",      // 21 bytes
    };
    for (const char *c : cases) {
        char *out = nullptr;
        EXPECT_EQ(TQ_ERR_PROTECT_ARG, tqTextUnprotect(c, &out)) << c;
        ASSERT_NE(nullptr, out) << c;
        EXPECT_STREQ("", out);
        tqMemFree(&out);
    }
    // One and two whole blocks are accepted whatever they decrypt to.
    for (const char *c : {"AAAAAAAAAAA=", "AAAAAAAAAAAAAAAAAAAAAA=="}) {
        char *out = nullptr;
        EXPECT_EQ(0, tqTextUnprotect(c, &out)) << c;
        EXPECT_LE(strlen(out), 16u);
        tqMemFree(&out);
    }
}
