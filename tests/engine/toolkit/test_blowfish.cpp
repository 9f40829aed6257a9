// Blowfish against the published ECB test vectors, and Base64 forms.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "toolkit/blowfish.h"
#include "toolkit/rkbase64.h"

namespace {
// Reads two hex digits per byte, so "4EF9" gives the bytes 4E and F9. The loop tests text[i]
// before text[i + 1], so an empty string or the end of the text stops it without a read past the
// terminator. An odd last digit has no partner and is dropped.
std::vector<unsigned char> hex(const char *text)
{
    std::vector<unsigned char> out;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2) out.push_back((unsigned char)std::stoul(std::string(text + i, 2), nullptr, 16));
    return out;
}

// Runs one 8-byte block through a fresh context and returns the cipher text. The block is taken by
// value because both buffer calls work in place, so the caller's plain text stays unchanged. It
// must hold at least 8 bytes, since that length is passed whatever the vector's size.
std::vector<unsigned char> encrypt(const std::vector<unsigned char> &key, std::vector<unsigned char> block)
{
    RKMM_HANDLE ctx = 0;
    EXPECT_EQ(0, bf_create(&ctx));
    EXPECT_EQ(0, bf_set_key(ctx, key.data(), (uint32_t)key.size()));
    EXPECT_EQ(8u, bf_encrypt_buffer(ctx, block.data(), 8));
    // The cipher text has to be copied here, since the decryption below overwrites the same
    // buffer.
    std::vector<unsigned char> cipher = block;
    EXPECT_EQ(8u, bf_decrypt_buffer(ctx, block.data(), 8));
    bf_destroy(&ctx);
    // bf_destroy takes the handle's address and sets it to zero.
    EXPECT_EQ(0u, ctx);
    return cipher;
}
} // namespace

TEST(Blowfish, PublishedEcbVectors)
{
    // Each string holds 16 hex digits, which hex() turns into the 8 bytes of a key or a block.
    struct Case {
        const char *key, *plain, *cipher;
    } cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
        {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
        {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
        {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
        {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
        {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
        {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
        {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
        {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
        {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
        {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
        {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
        {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
        {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
        {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
        {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
        {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
        {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
        {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
        {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
        {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
        {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
        {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
        {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
        {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
    };
    // The key and plain text are added to a failure message because the rows have no names of
    // their own.
    for (const Case &c : cases) EXPECT_EQ(hex(c.cipher), encrypt(hex(c.key), hex(c.plain))) << c.key << " " << c.plain;
}

TEST(Blowfish, PublishedVariableKeyLengthVectors)
{
    // Prefixes of one key, 1 to 24 bytes, over the block FEDCBA9876543210.
    const std::vector<unsigned char> key = hex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
    // Indexed by key length less one: the first entry belongs to the 1-byte key F0, the last to
    // all 24 bytes.
    const char *expected[] = {
        "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
        "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
        "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
        "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
        "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
    };
    // Starts at 1 because the index is n - 1. A higher limit would need both a longer key and more
    // entries in expected.
    for (size_t n = 1; n <= 24; ++n) {
        // A copy of the prefix makes size() the key length that encrypt passes on. For n = 3 the
        // key is F0 E1 D2 and the result is compared with expected[2].
        std::vector<unsigned char> k(key.begin(), key.begin() + n);
        EXPECT_EQ(hex(expected[n - 1]), encrypt(k, hex("FEDCBA9876543210"))) << "key length " << n;
    }
}

TEST(Blowfish, PublishedTextKeyVectors)
{
    const char *k1 = "abcdefghijklmnopqrstuvwxyz";
    std::vector<unsigned char> plain1(8);
    // Exactly the 8 letters are copied; the literal's terminator would not fit in the block.
    memcpy(plain1.data(), "BLOWFISH", 8);
    // The range ends at strlen, so the key is the 26 letters without the terminator. A terminator
    // counted as a key byte would give another key schedule.
    EXPECT_EQ(hex("324ED0FEF413A203"), encrypt(std::vector<unsigned char>(k1, k1 + strlen(k1)), plain1));
    const char *k2 = "Who is John Galt?";
    EXPECT_EQ(hex("CC91732B8022F684"),
              encrypt(std::vector<unsigned char>(k2, k2 + strlen(k2)), hex("FEDCBA9876543210")));
}

TEST(Blowfish, BufferIsProcessedInWholeBlocks)
{
    RKMM_HANDLE ctx = 0;
    ASSERT_EQ(0, bf_create(&ctx));
    const unsigned char key[] = "0123456";
    // Length 7 leaves the terminator of the key text out.
    ASSERT_EQ(0, bf_set_key(ctx, key, 7));
    // Ten letters followed by six zero bytes, so the second block is partly text and partly
    // filler.
    unsigned char data[16] = "abcdefghij";
    unsigned char copy[16];
    memcpy(copy, data, 16);
    EXPECT_EQ(16u, bf_encrypt_buffer(ctx, data, 10)); // rounded up to the second block
    // Only "ij" of the second block lay within the 10 bytes asked for, yet the whole block must be
    // encrypted. A buffer therefore needs room up to the next multiple of 8.
    EXPECT_NE(0, memcmp(copy + 8, data + 8, 8));
    // The length must cover both blocks here, or the second half would stay cipher text and the
    // comparison below would fail.
    EXPECT_EQ(16u, bf_decrypt_buffer(ctx, data, 16));
    EXPECT_EQ(0, memcmp(copy, data, 16));
    // With a zero handle the buffer call reports 0 bytes processed, while the set-up calls below
    // return an error code.
    EXPECT_EQ(0u, bf_encrypt_buffer(0, data, 8));
    EXPECT_EQ(BF_ERR_ARG, bf_set_key(0, key, 7));
    EXPECT_EQ(BF_ERR_ARG, bf_create(nullptr));
    bf_destroy(&ctx);
    bf_destroy(&ctx); // a zero handle is left alone
}

TEST(Base64, Rfc4648Forms)
{
    struct Case {
        const char *plain, *encoded;
    } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const Case &c : cases) {
        uint32_t n = (uint32_t)strlen(c.plain);
        char text[16];
        // Filled with a non-zero byte so that the string comparison below also proves that the
        // encoder writes the terminator. The longest form takes 8 characters and one terminator.
        memset(text, 'x', sizeof text);
        EXPECT_EQ(strlen(c.encoded), b64_encode(reinterpret_cast<const unsigned char *>(c.plain), n, text));
        EXPECT_STREQ(c.encoded, text);
        EXPECT_EQ(strlen(c.encoded), b64_encoded_size(n));

        unsigned char bytes[16];
        memset(bytes, 0xEE, sizeof bytes);
        uint32_t k = (uint32_t)strlen(c.encoded);
        // The decoder's count includes the padding: "Zg==" has k = 4 and returns 3, for 'f' and
        // two zero bytes. A caller that needs the true length must keep it separately.
        EXPECT_EQ(k / 4 * 3, b64_decode(c.encoded, k, bytes));
        EXPECT_EQ(0, memcmp(c.plain, bytes, n));
        for (uint32_t i = n; i < k / 4 * 3; ++i) EXPECT_EQ(0, bytes[i]) << "padding decodes as zero";
        // The byte just past the decoded groups must still hold the fill value, which shows that
        // nothing is written beyond the returned count.
        EXPECT_EQ(0xEE, bytes[k / 4 * 3]);
    }
    // Every byte value survives, and all 64 characters appear.
    unsigned char all[256], back[258];
    for (int i = 0; i < 256; ++i) all[i] = (unsigned char)i;
    char text[345];
    // 256 bytes make 86 groups, the last one padded: 86 * 4 = 344 characters, plus the terminator
    // in text. Decoding gives 86 * 3 = 258 bytes, which is why back is two bytes larger than all.
    EXPECT_EQ(344u, b64_encode(all, 256, text));
    EXPECT_EQ(258u, b64_decode(text, 344, back));
    EXPECT_EQ(0, memcmp(all, back, 256));
    EXPECT_EQ(0, strncmp(text, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElK", 100));
}

TEST(Base64, DecodeReadsWholeGroupsOnly)
{
    unsigned char bytes[8];
    memset(bytes, 0xEE, sizeof bytes);
    // Six characters hold one whole group, so "Zm9v" becomes "foo" and the trailing "Yg" is
    // ignored. The fill value in bytes[3] confirms that the rest was not decoded in part.
    EXPECT_EQ(3u, b64_decode("Zm9vYg", 6, bytes));
    EXPECT_EQ(0, memcmp("foo", bytes, 3));
    EXPECT_EQ(0xEE, bytes[3]);
    // Fewer than four characters make no group, so the count is 0.
    EXPECT_EQ(0u, b64_decode("Zm9", 3, bytes));
}
