// Path texts: parent, split, join, file-name part, and double-byte names.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "toolkit/rkio.h"

namespace {
uint16_t g_language = 0;
// The language hook takes no argument, so the code reaches it through g_language.
uint16_t testLanguage() { return g_language; }

// Sets the language for one scope. The old hook is saved in the initializer list, before the body
// replaces it.
struct Language {
    uint16_t (*saved)(void);
    explicit Language(uint16_t code) : saved(rkioLanguageCode)
    {
        g_language = code;
        rkioLanguageCode = testLanguage;
    }
    // Runs on an early return from a failed ASSERT too, so the language cannot leak into later
    // tests.
    ~Language() { rkioLanguageCode = saved; }
};

const std::string kMarker = RKIO_WIDE_MARKER;
} // namespace

TEST(RkioPath, ParentPath)
{
    Language lang(0);
    // One trailing separator is ignored, so "D:\dir\sub\" has the name "sub". A drive or a server
    // with its share is a root: its parent is empty and the name is the whole root without the
    // trailing backslash. Both slash kinds separate, even mixed in one path.
    struct Case {
        const char *path, *parent, *name;
    } cases[] = {
        {"D:\\dir\\file.txt", "D:\\dir", "file.txt"},
        {"D:\\dir\\sub\\", "D:\\dir", "sub"},
        {"D:\\", "", "D:"},
        {"D:", "", "D:"},
        {"\\\\server", "", "\\\\server"},
        {"\\\\server\\share", "", "\\\\server\\share"},
        {"\\\\server\\share\\", "", "\\\\server\\share"},
        {"\\\\server\\share\\dir", "\\\\server\\share", "dir"},
        {"file.txt", "", "file.txt"},
        {"/tmp/a/b", "/tmp/a", "b"},
        {"D:\\dir/x", "D:\\dir", "x"},
    };
    for (const Case &c : cases) {
        char parent[RKIO_MAX_PATH], name[RKIO_MAX_PATH];
        // Fills the buffer with junk so that an empty parent has to be written, not just left
        // over.
        memset(parent, 'x', sizeof parent);
        EXPECT_EQ(0, RkioParentPath(c.path, parent, name)) << c.path;
        EXPECT_STREQ(c.parent, parent) << c.path;
        EXPECT_STREQ(c.name, name) << c.path;
    }
    char parent[RKIO_MAX_PATH], name[RKIO_MAX_PATH];
    EXPECT_EQ(RKIO_ERR_EMPTY_PATH, RkioParentPath("", parent, name));
    EXPECT_EQ(RKIO_ERR_GENERAL, RkioParentPath(nullptr, parent, name));
    EXPECT_EQ(RKIO_ERR_GENERAL, RkioParentPath("a", nullptr, name));
    // A drive root leaves every byte of the parent zero.
    memset(parent, 'x', sizeof parent);
    EXPECT_EQ(0, RkioParentPath("C:\\", parent, name));
    // Goes over the whole array, not just up to the terminator.
    for (char ch : parent) ASSERT_EQ(0, ch);
}

TEST(RkioPath, SplitPath)
{
    Language lang(0);
    // Unlike RkioParentPath, a trailing separator counts here and leaves an empty name. A colon
    // splits as well and is dropped like a slash, so "C:file.txt" gives "C" and "file.txt". A
    // colon at the very end does not split, which keeps "D:" whole, also behind a directory.
    struct Case {
        const char *path, *dir, *name;
    } cases[] = {
        {"D:\\dir\\file.txt", "D:\\dir", "file.txt"},
        {"file.txt", "", "file.txt"},
        {"C:file.txt", "C", "file.txt"},
        {"D:", "", "D:"},
        {"x\\D:", "x", "D:"},
        {"dir/", "dir", ""},
    };
    for (const Case &c : cases) {
        char dir[RKIO_MAX_PATH], name[RKIO_MAX_PATH];
        EXPECT_EQ(0, RkioSplitPath(c.path, dir, name)) << c.path;
        EXPECT_STREQ(c.dir, dir) << c.path;
        EXPECT_STREQ(c.name, name) << c.path;
    }
    char dir[RKIO_MAX_PATH];
    EXPECT_EQ(RKIO_ERR_EMPTY_PATH, RkioSplitPath("", dir, nullptr));
    EXPECT_EQ(RKIO_ERR_GENERAL, RkioSplitPath("a", nullptr, nullptr));
    // The name output may be null; the directory output may not, as the line above shows.
    EXPECT_EQ(0, RkioSplitPath("a\\b", dir, nullptr));
    EXPECT_STREQ("a", dir);
}

TEST(RkioPath, JoinAndMake)
{
    Language lang(0);
    char out[RKIO_MAX_PATH];
    // The first piece already ends in a backslash, so no second one is added. Null pieces are
    // skipped.
    EXPECT_EQ(0, RkioJoinPath("D:\\dir\\", "file", nullptr, nullptr, out));
    EXPECT_STREQ("D:\\dir\\file", out);
    EXPECT_EQ(0, RkioJoinPath("a", nullptr, "b", "c.txt", out));
    EXPECT_STREQ("a\\b\\c.txt", out);
    // With nothing to join the result is an empty text, not an error.
    EXPECT_EQ(0, RkioJoinPath(nullptr, nullptr, nullptr, nullptr, out));
    EXPECT_STREQ("", out);
    EXPECT_EQ(0, RkioMakePath("C:\\hist", "user", "Broadcasts_Sent.hst", out));
    EXPECT_STREQ("C:\\hist\\user\\Broadcasts_Sent.hst", out);
    // An empty piece adds no separator, so the name does not start with a backslash.
    EXPECT_EQ(0, RkioMakePath("", "name", nullptr, out));
    EXPECT_STREQ("name", out);
    EXPECT_EQ(RKIO_ERR_NOT_FOUND, RkioMakePath("a", "b", nullptr, nullptr));
    EXPECT_EQ(RKIO_ERR_NOT_FOUND, RkioJoinPath("a", "b", nullptr, nullptr, nullptr));

    // 1023 characters and the terminator fit; one more does not.
    std::string a(1000, 'a'), b(22, 'b');
    // 1000 + 1 + 22 = 1023, where the 1 is the backslash added between the pieces.
    EXPECT_EQ(0, RkioJoinPath(a.c_str(), b.c_str(), nullptr, nullptr, out));
    EXPECT_EQ(1023u, strlen(out));
    b += 'b';
    EXPECT_EQ(RKIO_ERR_NAME_TOO_LONG, RkioJoinPath(a.c_str(), b.c_str(), nullptr, nullptr, out));
    // A single piece of 1024 characters is too long by itself, with no separator involved.
    std::string big(1024, 'd');
    EXPECT_EQ(RKIO_ERR_NAME_TOO_LONG, RkioMakePath(big.c_str(), nullptr, nullptr, out));
}

TEST(RkioPath, FileNamePart)
{
    const char *t = "a\\b/c:d";
    // The second argument decides whether a colon separates too: with 0 the last separator is the
    // slash, with 1 it is the colon.
    EXPECT_STREQ("c:d", RkioFileNamePart(t, 0, 0));
    EXPECT_STREQ("d", RkioFileNamePart(t, 1, 0));
    EXPECT_STREQ("plain", RkioFileNamePart("plain", 1, 0));
    EXPECT_STREQ("", RkioFileNamePart("dir\\", 0, 0));
}

TEST(RkioPath, DoubleByteTrailByteIsNotASeparator)
{
    // 0x95 0x5C is one character in the Japanese code page (language 25):
    // its trail byte equals a backslash.
    const char name[] = "dir\\\x95\x5C" "a.txt";
    // The literals are split because a hex escape runs on through following hex digits: "\x5Ca"
    // would be read as one escape. The language is an argument here, so the hook plays no part.
    EXPECT_STREQ("\x95\x5C" "a.txt", RkioFileNamePart(name, 0, 25));
    // Language 0 has no lead bytes, so the 0x5C counts as a backslash and the first half of the
    // character is cut off with the directory.
    EXPECT_STREQ("a.txt", RkioFileNamePart(name, 0, 0));
    // The other double-byte languages' lead bytes.
    EXPECT_STREQ("\xA4\x5C" "b", RkioFileNamePart("x\\\xA4\x5C" "b", 0, 26));
    EXPECT_STREQ("\x81\x5C" "c", RkioFileNamePart("x\\\x81\x5C" "c", 0, 43));
    EXPECT_STREQ("\x81\x5C" "c", RkioFileNamePart("x\\\x81\x5C" "c", 0, 42));

    // The calls below take no language argument and get it from this hook.
    Language lang(25);
    char parent[RKIO_MAX_PATH], leaf[RKIO_MAX_PATH], out[RKIO_MAX_PATH];
    // The split has to fall on the backslash after "dir", the only real separator in the name.
    EXPECT_EQ(0, RkioParentPath(name, parent, leaf));
    EXPECT_STREQ("dir", parent);
    EXPECT_STREQ("\x95\x5C" "a.txt", leaf);
    // A name ending in such a character: its trail byte is no trailing
    // backslash, and joining adds a real one.
    EXPECT_EQ(0, RkioParentPath("dir\\\x95\x5C", parent, leaf));
    EXPECT_STREQ("\x95\x5C", leaf);
    EXPECT_EQ(0, RkioJoinPath("dir\\\x95\x5C", "f", nullptr, nullptr, out));
    EXPECT_STREQ("dir\\\x95\x5C\\f", out);
    EXPECT_EQ(0, RkioSplitPath(name, out, leaf));
    EXPECT_STREQ("dir", out);
    EXPECT_STREQ("\x95\x5C" "a.txt", leaf);
}

TEST(RkioPath, MarkedPathsAreUtf8WithoutLeadBytes)
{
    // "ぁ" is E3 81 81 in UTF-8; read with the Japanese lead bytes its last
    // byte would swallow the backslash after it.
    Language lang(25);
    // Read with lead bytes, E3 would pair with the first 81 and the second 81 with the backslash,
    // hiding the last separator.
    std::string path = kMarker + "C:\\\xE3\x81\x81\\f.txt";
    char parent[RKIO_MAX_PATH], leaf[RKIO_MAX_PATH];
    EXPECT_EQ(0, RkioParentPath(path.c_str(), parent, leaf));
    // The marker stays on the parent, so it is still a marked path when passed on; the leaf does
    // not get one.
    EXPECT_EQ(kMarker + "C:\\\xE3\x81\x81", parent);
    EXPECT_STREQ("f.txt", leaf);
    // The marker takes precedence over the language argument as well.
    EXPECT_STREQ("f.txt", RkioFileNamePart(path.c_str(), 0, 25));
}
