// The interface's text encoding and the rules by which texts cross it.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"

namespace {
// These tests check how texts cross the interface in both directions: out to a caller's buffer,
// into an internal buffer, and into an allocated copy. The encoding is one setting shared by all
// these calls, 0 for UTF-8 and 1 for UTF-16, so each test sets it before converting anything.
// Inputs and expected texts are written in UTF-8; wide and narrow translate them where a case runs
// in UTF-16 mode.
const char *kGrin = "\xF0\x9F\x98\x80"; // U+1F600, two UTF-16 units

class ApiText : public ::testing::Test {
  protected:
    // Runs even when an ASSERT ends a test early, so a test that stops in UTF-16 mode does not
    // pass that mode on to the next.
    void TearDown() override { TQSetTextEncoding(0); }
};

std::u16string wide(const char *utf8)
{
    // The count includes the terminator, which the return below drops: kGrin gives 3 units and a
    // string of 2.
    std::vector<TQWCHAR> w(UTF8CharCount(utf8));
    UTF8ToUnicode(utf8, w.data());
    return std::u16string(w.begin(), w.end() - 1);
}

std::string narrow(const TQWCHAR *w)
{
    std::vector<char> c(UnicodeUTF8Size(w));
    UnicodeToUTF8(w, c.data());
    return c.data();
}
} // namespace

TEST_F(ApiText, SetAndGetTheEncoding)
{
    struct Case {
        // Other values are accepted too: 2 reads back as 1, but 7 set right after it reads back as
        // 0 rather than keeping the 1.
        uint16_t set, got;
    } cases[] = {{1, 1}, {2, 1}, {7, 0}, {0, 0}, {0xFFFF, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(0, TQSetTextEncoding(c.set));
        uint16_t got = 99;
        EXPECT_EQ(0, TQGetTextEncoding(&got));
        EXPECT_EQ(c.got, got) << c.set;
        EXPECT_EQ(c.got, tqApiEncoding());
    }
    EXPECT_EQ(TQ_ERR_ARG, TQGetTextEncoding(nullptr));
}

TEST_F(ApiText, GetterBufferRules)
{
    // The size must cover the terminator, and a text that does not fit leaves an empty string, not
    // a cut one. "h\xC3\xA9" needs 4 bytes in UTF-8 but 3 units in UTF-16.
    struct Case {
        uint16_t encoding;
        const char *stored;
        uint32_t size; // bytes in UTF-8 mode, units in UTF-16 mode
        TQRESULT result;
        const char *shown; // what the buffer then holds, as UTF-8
    } cases[] = {
        {0, "abc", 3, TQ_ERR_TOO_LONG, ""},
        {0, "abc", 4, 0, "abc"},
        {0, "h\xC3\xA9", 3, TQ_ERR_TOO_LONG, ""},
        {0, "h\xC3\xA9", 4, 0, "h\xC3\xA9"},
        {0, kGrin, 4, TQ_ERR_TOO_LONG, ""},
        {0, kGrin, 5, 0, kGrin},
        {0, nullptr, 1, 0, ""},
        {0, "", 1, 0, ""},
        {1, "abc", 3, TQ_ERR_TOO_LONG, ""},
        {1, "abc", 4, 0, "abc"},
        {1, "h\xC3\xA9", 3, 0, "h\xC3\xA9"},
        {1, kGrin, 2, TQ_ERR_TOO_LONG, ""},
        {1, kGrin, 3, 0, kGrin},
        {1, nullptr, 1, 0, ""},
    };
    for (const Case &c : cases) {
        TQSetTextEncoding(c.encoding);
        std::string label = std::string(c.encoding ? "UTF-16 " : "UTF-8 ") + (c.stored ? c.stored : "(absent)") +
                            " size " + std::to_string(c.size);
        if (c.encoding == 0) {
            char buffer[16];
            // With no zero in the buffer beforehand, an empty result shows that the call wrote the
            // terminator itself.
            memset(buffer, '#', sizeof buffer);
            EXPECT_EQ(c.result, tqApiTextGet(c.stored, buffer, c.size)) << label;
            EXPECT_STREQ(c.shown, buffer) << label;
        } else {
            TQWCHAR buffer[16];
            for (TQWCHAR &u : buffer) u = '#';
            EXPECT_EQ(c.result, tqApiTextGet(c.stored, buffer, c.size)) << label;
            EXPECT_EQ(c.shown, narrow(buffer)) << label;
        }
    }
    // A size of 0 leaves the buffer alone; a null buffer is refused.
    char untouched[2] = {'#', 0};
    EXPECT_EQ(TQ_ERR_TOO_LONG, tqApiTextGet("a", untouched, 0));
    EXPECT_EQ(0, tqApiTextGet(nullptr, untouched, 0));
    EXPECT_EQ('#', untouched[0]);
    EXPECT_EQ(TQ_ERR_ARG, tqApiTextGet("a", nullptr, 10));
}

TEST_F(ApiText, TextIntoAnInternalBuffer)
{
    struct Case {
        uint16_t encoding;
        const char *text; // given as UTF-8, converted for UTF-16 mode
        // Counts bytes of the UTF-8 result in both modes: kGrin arrives as 2 units and a
        // terminator, yet needs 5.
        uint32_t size;
        TQRESULT result;
    } cases[] = {
        {0, "abc", 3, TQ_ERR_TOO_LONG}, {0, "abc", 4, 0},          {0, "", 1, 0},
        {1, "abc", 3, TQ_ERR_TOO_LONG}, {1, "abc", 4, 0},          {1, "h\xC3\xA9", 3, TQ_ERR_TOO_LONG},
        {1, "h\xC3\xA9", 4, 0},         {1, kGrin, 4, TQ_ERR_TOO_LONG}, {1, kGrin, 5, 0},
    };
    for (const Case &c : cases) {
        TQSetTextEncoding(c.encoding);
        // Must outlive the call, since given points into it.
        std::u16string w = wide(c.text);
        const void *given = c.encoding ? static_cast<const void *>(w.c_str()) : c.text;
        char buffer[16];
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(c.result, tqApiTextToBuffer(given, buffer, c.size)) << c.text << " size " << c.size;
        if (c.result == 0) {
            EXPECT_STREQ(c.text, buffer);
        }
    }
    EXPECT_EQ(TQ_ERR_ARG, tqApiTextToBuffer("a", nullptr, 4));
}

TEST_F(ApiText, TextDup)
{
    for (uint16_t encoding : {0, 1}) {
        TQSetTextEncoding(encoding);
        // A non-null start value shows that an absent text sets the pointer to null.
        char *copy = reinterpret_cast<char *>(1);
        EXPECT_EQ(0, tqApiTextDup(nullptr, &copy));
        EXPECT_EQ(nullptr, copy);
        for (const char *text : {"", "h\xC3\xA9", kGrin}) {
            std::u16string w = wide(text);
            const void *given = encoding ? static_cast<const void *>(w.c_str()) : text;
            ASSERT_EQ(0, tqApiTextDup(given, &copy));
            // An empty text still yields an allocated string; only an absent one yields null.
            ASSERT_NE(nullptr, copy);
            EXPECT_STREQ(text, copy);
            // The caller owns the copy and frees it before the next round overwrites the pointer.
            tqMemFree(&copy);
        }
        EXPECT_EQ(TQ_ERR_ARG, tqApiTextDup("a", nullptr));
    }
}
