// The client's string helpers and Base64.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "util/spellout.h"
#include "util/tqbase64.h"
#include "util/tqstrutil.h"

namespace {

// Runs tables of inputs through the string helpers and the Base64 pair and compares exact answers.
// The outputs of the splitting helpers are first filled with this text, so that an output which
// was emptied can be told from one that was left alone. The edit control test works on a real EDIT
// window, because the selection is kept there. The Base64 tests decode through Decode, which takes
// over the returned buffer, and the last one feeds the encoder's own output back into it.
const wchar_t kUnset[] = L"<unset>";

TEST(StringHelpers, FindTokenSplitsAtAMarkerFoundWithoutRegardToCase)
{
    // The flags decide which side keeps the marker: 0 drops it from both and 3 puts it on both. A
    // kept marker is copied from the text, so "#Access_Token=" keeps its capitals although the
    // marker is in lower case. The first match wins: in "a=1&A=2" the split is at position 0, not
    // at "A=".
    struct {
        const wchar_t *text, *marker;
        int flags, answer;
        const wchar_t *left, *right;
    } cases[] = {
        {L"xyz#Access_Token=abc", L"#access_token=", 0, 1, L"xyz", L"abc"},
        {L"xyz#Access_Token=abc", L"#access_token=", TQ_SPLIT_RIGHT_MARKER, 1, L"xyz", L"#Access_Token=abc"},
        {L"xyz#Access_Token=abc", L"#access_token=", TQ_SPLIT_LEFT_MARKER, 1, L"xyz#Access_Token=", L"abc"},
        {L"a=1&A=2", L"a=", 3, 1, L"a=", L"a=1&A=2"},
        {L"tail=", L"TAIL=", 0, 1, L"", L""},
        // Not found: the outputs are emptied.
        {L"no marker here", L"token=", 0, 0, L"", L""},
        // An empty or absent text leaves the outputs alone.
        {L"", L"token=", 0, 0, kUnset, kUnset},
        {nullptr, L"token=", 0, 0, kUnset, kUnset},
    };
    for (const auto &c : cases) {
        CComBSTR left(kUnset), right(kUnset);
        // CComBSTR overloads the address operator to give a pointer to the string inside it, so
        // std::addressof is needed to pass the object itself.
        EXPECT_EQ(c.answer, FindToken(c.text, c.marker, std::addressof(left), std::addressof(right), c.flags)) << c.text;
        EXPECT_TRUE(left == c.left) << c.text << " left " << left.m_str;
        EXPECT_TRUE(right == c.right) << c.text << " right " << right.m_str;
    }
    // Either output may be absent.
    CComBSTR right;
    EXPECT_EQ(1, FindToken(L"xyz#Access_Token=abc", L"#access_token=", nullptr, std::addressof(right), 0));
    EXPECT_TRUE(right == L"abc");
    EXPECT_EQ(1, FindToken(L"xyz#Access_Token=abc", L"#access_token=", nullptr, nullptr, 0));
}

TEST(StringHelpers, SplitAtANullPositionEmptiesTheOutputs)
{
    CComBSTR left(kUnset), right(kUnset);
    // The position is a pointer into the text and the number is the length of the marker there. A
    // null position counts as not found: the answer is 0 and the old contents are cleared.
    EXPECT_EQ(0, SplitAt(nullptr, L"abc", 1, std::addressof(left), std::addressof(right), 0));
    EXPECT_TRUE(left == L"");
    EXPECT_TRUE(right == L"");
    const wchar_t text[] = L"key:value";
    // text + 3 is the colon and the marker length is 1, so the left part is the three characters
    // before it and the right part starts at index 4.
    EXPECT_EQ(1, SplitAt(text + 3, text, 1, std::addressof(left), std::addressof(right), 0));
    EXPECT_TRUE(left == L"key");
    EXPECT_TRUE(right == L"value");
}

TEST(StringHelpers, CaseAndPrefixComparison)
{
    wchar_t text[] = L"Quillet Room 42";
    LowerCaseInPlace(text);
    EXPECT_STREQ(L"quillet room 42", text);
    UpperCaseInPlace(text);
    EXPECT_STREQ(L"QUILLET ROOM 42", text);
    // A null string must be accepted and simply do nothing.
    LowerCaseInPlace(nullptr);

    std::wstring long1(100, L'a'), long2(100, L'a');
    long2[90] = L'b';  // beyond the 78 characters compared
    // A shorter first string is compared only over its own length, so "ab" matches "ABC", and an
    // empty or null first string matches the other one. The two long strings first differ at index
    // 90, so they count as equal.
    struct {
        const wchar_t *a, *b;
        int sign;
    } cases[] = {
        {L"ab", L"ABC", 0}, {L"abd", L"abc", 1}, {L"ABC", L"abd", -1}, {L"", L"anything", 0},
        {L"Bob", L"bob", 0}, {long1.c_str(), long2.c_str(), 0}, {nullptr, L"x", 0},
    };
    for (const auto &c : cases) {
        int r = ComparePrefixNoCase(c.a, c.b);
        // Only the sign of the answer is checked, so it is reduced to -1, 0 or 1 before the
        // comparison.
        EXPECT_EQ(c.sign, (r > 0) - (r < 0)) << (c.a ? c.a : L"(null)") << " / " << c.b;
    }
}

TEST(StringHelpers, StripCharsFromEditKeepsTheSelectionPositions)
{
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(edit);
    struct {
        const wchar_t *text, *set, *after;
        DWORD selStart, selEnd;
    } cases[] = {
        {L"a\\b/c", L"\\/", L"abc", 2, 4},
        {L"abc", L"\\/", L"abc", 1, 2},
        {L"a\\b", L"", L"a\\b", 0, 3},
        {L"\\\\", L"\\", L"", 0, 0},
    };
    for (const auto &c : cases) {
        SetWindowTextW(edit, c.text);
        SendMessageW(edit, EM_SETSEL, c.selStart, c.selEnd);
        StripCharsFromEdit(edit, c.set);
        wchar_t got[32] = {};
        GetWindowTextW(edit, got, 32);
        EXPECT_STREQ(c.after, got) << c.text;
        // 99 lies beyond the end of every text here, so a position that was not filled in would
        // show as a mismatch.
        DWORD start = 99, end = 99;
        SendMessageW(edit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
        // Positions are set back unadjusted, within the shorter text.
        DWORD len = (DWORD)wcslen(c.after);
        // In the first row "a\b/c" shrinks to the three characters "abc", so a selection of 2 to 4
        // comes back as 2 to 3: the start still fits and the end is cut to the length.
        EXPECT_EQ(c.selStart < len ? c.selStart : len, start) << c.text;
        EXPECT_EQ(c.selEnd < len ? c.selEnd : len, end) << c.text;
    }
    DestroyWindow(edit);
}

// The null flag separates a decoder that returned no buffer from one that returned an empty
// result, since both leave bytes empty.
struct Decoded {
    std::string bytes;
    int length;
    bool null;
};

Decoded Decode(const char *text)
{
    // Starting from -1 shows whether the decoder sets the length even when it returns nothing.
    int length = -1;
    // The caller owns the returned array, and the array form of unique_ptr releases it with
    // delete[].
    std::unique_ptr<unsigned char[]> out(Base64Decode(text, &length));
    Decoded d{std::string(), length, !out};
    // The bytes are copied by length and not up to a terminator, because decoded data may contain
    // zeros.
    if (out)
        d.bytes.assign(reinterpret_cast<char *>(out.get()), (size_t)length);
    return d;
}

// Every character that would not show as itself is spelled out, so that one
// value cannot look like another; what shows as itself stays.
TEST(SpelledOutCharacters, ShowOnlyWhatDrawsAsItself)
{
    // Numbers are written with at least four hex digits, and a surrogate pair is joined into one
    // code point first. For DB40 DC41 that is 0x10000 + 0x340 * 0x400 + 0x41 = 0xE0041. A half
    // without its partner is spelled out by its own value.
    struct {
        const wchar_t *text, *shown;
    } cases[] = {
        {L"bob", L"bob"},
        {L"a\r\nb\tc\x7F\x85", L"a<U+000D><U+000A>b<U+0009>c<U+007F><U+0085>"},
        {L"j.smith\x00ADx", L"j.smith<U+00AD>x"},
        {L"a\x034Fz", L"a<U+034F>z"},
        {L"\x115F\x1160\x3164\xFFA0", L"<U+115F><U+1160><U+3164><U+FFA0>"},
        {L"\x17B4\x17B5", L"<U+17B4><U+17B5>"},
        {L"ok\xFE0F", L"ok<U+FE0F>"},
        {L"x\xFFFCy\xFFFBz", L"x<U+FFFC>y<U+FFFB>z"},
        {L"\x200B\x200D\x200E\x202E\x2066\x2069\xFEFF\x061C\x180E", L"<U+200B><U+200D><U+200E><U+202E><U+2066><U+2069><U+FEFF><U+061C><U+180E>"},
        {L"a\x00A0w\x2007x\x3000y\x2028", L"a<U+00A0>w<U+2007>x<U+3000>y<U+2028>"},
        // Tag characters (a pair of surrogates each) and a lone surrogate
        // of either half.
        {L"bob\xDB40\xDC41\xDB40\xDC7F", L"bob<U+E0041><U+E007F>"},
        {L"a\xD800z", L"a<U+D800>z"},
        {L"a\xDC00", L"a<U+DC00>"},
        {L"\xD83D", L"<U+D83D>"},
        {L"\xFFFE\xFFFF\xFDD0", L"<U+FFFE><U+FFFF><U+FDD0>"},
        // Visible characters beyond the basic plane, accents and other
        // scripts stay as they are.
        {L"\xD83D\xDE00 caf\x00E9 \x00E8\x0301 \x4E2D\x6587 \x05E9", L"\xD83D\xDE00 caf\x00E9 \x00E8\x0301 \x4E2D\x6587 \x05E9"},
        {L"<U+0041>", L"<U+0041>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(std::wstring(c.shown), SpellOutHiddenCharacters(c.text)) << c.shown;
    // A nul inside the text is spelled out too.
    EXPECT_EQ(L"a<U+0000>b", SpellOutHiddenCharacters(std::wstring(L"a\0b", 3)));
    // The test function takes whole code points, so characters beyond U+FFFF are passed here as
    // one number and not as surrogate pairs.
    for (unsigned long c : {0x110BDul, 0x1D173ul, 0x1BCA0ul, 0xE0001ul, 0xE0100ul, 0x1FFFEul, 0x10FFFFul})
        EXPECT_TRUE(IsSpelledOutCharacter(c)) << std::hex << c;
    // Several of these sit just outside a hidden range: 0xFFFD comes right before the spelled-out
    // 0xFFFE, and 0x2010 and 0x2030 are close to 0x200E and 0x202E.
    for (unsigned long c : {0x20ul, 0x41ul, 0xA1ul, 0x2010ul, 0x2030ul, 0xFFFDul, 0x1F600ul, 0xE1000ul})
        EXPECT_FALSE(IsSpelledOutCharacter(c)) << std::hex << c;
}

TEST(Base64, DecodesGroupsPadsBlanksAndBadCharacters)
{
    // Each character carries 6 bits. In "TWE=" the values 19, 22 and 4 give 18 bits, which make
    // the bytes "M" and "a" with two bits left over. A single character before a pad has too few
    // bits for a byte, so "T=" gives nothing. After a complete padded group decoding starts
    // afresh, so "TQ==TWFu" gives "M" followed by "Man".
    struct {
        const char *text;
        std::string bytes;
    } cases[] = {
        {"TWFu", "Man"},
        {"TW E=\n", "Ma"},
        {"TQ==", "M"},
        {"T=", ""},
        {"T=TWFu", ""},  // a pad after one character ends the decoding
        {"TQ==TWFu", "MMan"},
        {"\tTW\r\nFu \f", "Man"},
        {"TWF", ""},  // a last group without padding is dropped
        {"TWFuTW", "Man"},
        {"=TWFu", "Man"},  // a pad with an empty group does nothing
        // Up to three characters outside the alphabet are skipped; the
        // fourth ends the decoding, blanks do not count.
        {"T!W*F-u", "Man"},
        {"T!W*F-u?TWFu", "Man"},
        {"TW\vF\xC3\xA9u", "Man"},
        {"!!!!TWFu", ""},
        {"/+/+", "\xff\xef\xfe"},
        {"", ""},
    };
    for (const auto &c : cases) {
        Decoded d = Decode(c.text);
        // Empty text, or text with nothing usable in it, still gives a buffer, with length 0. Only
        // null text gives no buffer, as checked after the loop.
        ASSERT_FALSE(d.null) << c.text;
        EXPECT_EQ(c.bytes, d.bytes) << c.text;
        EXPECT_EQ((int)c.bytes.size(), d.length) << c.text;
    }
    Decoded none = Decode(nullptr);
    EXPECT_TRUE(none.null);
    EXPECT_EQ(0, none.length);
}

TEST(Base64, EncodesOddLengthsAndRoundTrips)
{
    // The last row gives its length explicitly because it starts with a zero byte. The bytes 00 FF
    // 80 split into the 6-bit values 0, 15, 62 and 0, which are "AP+A".
    struct {
        std::string bytes;
        const char *text;
    } cases[] = {
        {"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {"Many", "TWFueQ=="},
        {std::string("\0\xff\x80", 3), "AP+A"},
    };
    for (const auto &c : cases) {
        std::unique_ptr<char[]> text(Base64Encode(reinterpret_cast<const unsigned char *>(c.bytes.data()),
                                                  c.bytes.size()));
        ASSERT_TRUE(text);
        EXPECT_STREQ(c.text, text.get());
    }
    // Every byte value, at every length up to 40.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += (char)(i * 7 + 3);
    for (size_t len = 0; len <= 40; ++len) {
        std::unique_ptr<char[]> text(Base64Encode(reinterpret_cast<const unsigned char *>(all.data()), len));
        ASSERT_TRUE(text);
        // The integer division rounds up to whole groups of three: 4 bytes give 6 / 3 = 2 groups
        // and so 8 characters, as with "Many" above, and 0 bytes give none.
        EXPECT_EQ((len + 2) / 3 * 4, strlen(text.get())) << len;
        EXPECT_EQ(all.substr(0, len), Decode(text.get()).bytes) << len;
    }
}

} // namespace
