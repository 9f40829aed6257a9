// The archive's XML reader and the readers of the archive texts: tokens,
// attributes, contents, the limits of its buffers, and texts cut short.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/archive/tqarc.h"
#include "tqclient/cmsgpres/archive/tqarcxml.h"

namespace {
// In the expected lists token is the element's name; walk leaves it null and returns the names
// separately, because the reader writes each one into the same buffer.
struct Token {
    int code;
    const char *token;
};

// Every token of a text through tqXmlNextElement, up to the first error.
std::vector<Token> walk(const char *text, std::vector<std::string> *tokens)
{
    TQ_XML_READER r;
    EXPECT_EQ(0, tqXmlInit(&r, text));
    std::vector<Token> out;
    char token[TQ_XML_TOKEN_SIZE];
    // The bound ends the walk even if the reader stopped advancing. A walk that ends normally has
    // an error code as its last entry, and the end of the text is one of those codes.
    for (int i = 0; i < 100; i++) {
        int c = tqXmlNextElement(&r, token);
        tokens->push_back(token);
        out.push_back({c, nullptr});
        if (tqXmlIsError(c)) break;
    }
    return out;
}

std::string repeat(char c, size_t n) { return std::string(n, c); }

// A results text whose hits are numbered from `first`; each iteminfo's len
// is its hit's byte length plus `extra`.
std::string results(const std::vector<std::string> &hits, int first = 1, int extra = 0)
{
    // A negative extra makes len smaller than the hit really is, which lets a test probe how much
    // longer than declared a hit may be.
    std::string x = "<results>";
    for (size_t i = 0; i < hits.size(); i++)
        x += "<hit number=\"" + std::to_string(first + (int)i) + "\"><iteminfo len=\"" +
             std::to_string((int)hits[i].size() + extra) + "\">" + hits[i] + "</iteminfo></hit>";
    return x + "</results>";
}

// Asks for the size of hit number n and then copies it into a buffer of that size. If the size
// fails, nothing is copied and the text is empty; the result is that of the last call made.
std::string hitText(const std::string &xml, uint16_t n, TQRESULT *result)
{
    uint32_t size = 0;
    *result = tqArcXmlHitSize(xml.c_str(), n, &size);
    if (*result) return "";
    std::vector<char> buffer(size);
    *result = tqArcXmlHitCopy(xml.c_str(), n, buffer.data(), size);
    return buffer.data();
}
} // namespace

TEST(ArcXmlReader, TokensOfASessionText)
{
    // An element closed in its own tag gives one token, while the second usr gives a start and an
    // end. The comment gives none. Neither txt nor other is followed by its end tag, because both
    // hold character data and are passed as a whole, along with the txt nested in other.
    const char *text =
        "<?xml version=\"1.0\"?>\r\n<conv time=\"5\">\n"
        "<part><usr oid=\"a\"/><usr oid=\"b\"></usr></part>"
        "<--a comment-->"
        "<evt type=\"6\" time=\"1\"><![CDATA[x <b> y]]><txt>hi</txt><other a=\"1\">zz<txt>t</txt></other>"
        "<msg_type>2</msg_type></evt><robots_noindex/></conv>";
    std::vector<std::string> tokens;
    std::vector<Token> got = walk(text, &tokens);
    const Token want[] = {
        {TQ_XML_DECLARATION, "xml"}, {TQ_XML_CONV, "conv"},   {TQ_XML_PART, "part"},
        {TQ_XML_USR, "usr"},         {TQ_XML_USR, "usr"},     {TQ_XML_OTHER_END, "/usr"},
        {TQ_XML_PART_END, "/part"},  {TQ_XML_EVT, "evt"},     {TQ_XML_CDATA, "[CDATA["},
        // Character data after a start tag: the element is skipped whole.
        {TQ_XML_TXT, "txt"},         {TQ_XML_OTHER_START, "other"}, {TQ_XML_MSG_TYPE, "msg_type"},
        {TQ_XML_EVT_END, "/evt"},    {TQ_XML_NOINDEX, "robots_noindex"}, {TQ_XML_CONV_END, "/conv"},
        {TQ_XML_END_OF_TEXT, ""},
    };
    // Must stop the test here, as the loop indexes want by the number of tokens found.
    ASSERT_EQ(sizeof want / sizeof *want, got.size()) << tokens.back();
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(want[i].code, got[i].code) << i << " " << tokens[i];
        EXPECT_EQ(want[i].token, tokens[i]) << i;
    }
}

TEST(ArcXmlReader, StartAndMalformedText)
{
    TQ_XML_READER r;
    char token[TQ_XML_TOKEN_SIZE];
    // Leading white space is allowed but other characters before the markup are not. The
    // four-character element fails for its length, not for its name: the five-character one below
    // passes, and later tests open longer texts with one-letter elements.
    for (const char *text : {"", "<a/>", "  x<a>", "plain text", (const char *)nullptr}) {
        EXPECT_EQ(TQ_XML_NOT_MARKUP, tqXmlInit(&r, text)) << (text ? text : "null");
        // A refused init still leaves the reader in a defined state, in which it is already at the
        // end of its text.
        EXPECT_EQ(TQ_XML_END_OF_TEXT, tqXmlNextElement(&r, token));
    }
    EXPECT_EQ(0, tqXmlInit(&r, " \r\n\t<ab/>"));
    EXPECT_EQ(TQ_XML_NO_STATE, tqXmlInit(nullptr, "<abc/>"));

    struct Case {
        const char *text;
        int code; // of the last token
    } cases[] = {
        {"<conv></evt<conv>", TQ_XML_BAD_END_TAG}, // a "<" inside an end tag
        {"<conv></evt", TQ_XML_END_OF_TEXT},
        {"<conv>  </x>junk", TQ_XML_END_OF_TEXT}, // character data outside a start tag
        {"<conv><--never closed", TQ_XML_END_OF_TEXT},
        {"<conv><![CDATA[never closed", TQ_XML_END_OF_TEXT},
        {"<conv a=\">\"", TQ_XML_END_OF_TEXT},
    };
    // End tags are not matched against the open element's name: the case that closes conv with /x
    // runs on to the plain end of the text. A tag, comment or section left open also ends as end
    // of text, without a code of its own.
    for (const Case &c : cases) {
        std::vector<std::string> tokens;
        std::vector<Token> got = walk(c.text, &tokens);
        EXPECT_EQ(c.code, got.back().code) << c.text;
    }
}

TEST(ArcXmlReader, Attributes)
{
    const char *text = "<conv  time = \"5F5E1000\" type=\"\" cid=unquoted x=\"a/>b\" open=\"never/>";
    TQ_XML_READER r;
    ASSERT_EQ(0, tqXmlInit(&r, text));
    // The name to find may be written with its angle brackets, as here, or without them, as in the
    // later calls.
    ASSERT_EQ(0, tqXmlFindElement(&r, "<conv>", nullptr));
    struct Case {
        const char *name;
        uint32_t capacity;
        int code;
        const char *value;
    } cases[] = {
        {"time", 9, TQ_XML_ATTRIBUTE, "5F5E1000"},
        {"time", 8, TQ_XML_NO_ROOM, ""}, // refused, not cut
        {"type", 16, TQ_XML_ATTRIBUTE, ""},
        {"cid", 39, TQ_XML_ATTRIBUTE, "unquoted x="}, // an unquoted value runs to the next quote
        {"x", 16, TQ_XML_ATTRIBUTE, "a/>b"},
        {"open", 16, TQ_XML_NO_ATTRIBUTE, "never/>"}, // never closed
        {"tim", 16, TQ_XML_NO_ATTRIBUTE, ""},
        {"missing", 16, TQ_XML_NO_ATTRIBUTE, ""},
    };
    // Each lookup starts from the same element, so the order of the cases does not matter. The
    // capacity includes the terminator: the eight characters of time need 9. A slash or bracket
    // inside quotes does not end the tag, and "tim" does not match time. An attribute never closed
    // is reported as absent, yet the rest of the text is in the buffer.
    for (const Case &c : cases) {
        char value[64];
        // The marker bytes show a write past the buffer: with capacity 9 the terminator may go to
        // index 8, and index 9 must still be a marker.
        memset(value, '#', sizeof value);
        EXPECT_EQ(c.code, tqXmlGetAttribute(&r, c.name, value, c.capacity)) << c.name;
        EXPECT_STREQ(c.value, value) << c.name;
        EXPECT_EQ('#', value[c.capacity]) << c.name; // nothing written past the buffer
    }

    // Walking them in order from the cursor, as spans of the text.
    ASSERT_EQ(0, tqXmlInit(&r, "<usr oid=\"a b\" fn=\"\" flag name = \"N\"/><x/>"));
    ASSERT_EQ(0, tqXmlFindElement(&r, "usr", nullptr));
    std::vector<std::string> seen;
    TQ_XML_SPAN name, value;
    // The spans point into the text and have no terminator, so their lengths must be used. An
    // attribute without a value comes back with an empty one, and spaces around the equals sign
    // are passed over.
    while (tqXmlNextAttribute(&r, &name, &value) == 0)
        seen.push_back(std::string(name.text, name.length) + "=" + std::string(value.text, value.length));
    EXPECT_EQ((std::vector<std::string>{"oid=a b", "fn=", "flag=", "name=N"}), seen);
    char token[TQ_XML_TOKEN_SIZE];
    // The attribute walk stops at the end of its own tag, so the next element read is the
    // following one and not an attribute's value.
    EXPECT_EQ(TQ_XML_OTHER_START, tqXmlNextElement(&r, token));
    EXPECT_STREQ("x", token);
}

TEST(ArcXmlReader, ContentAndSkipping)
{
    struct Case {
        const char *text;
        uint32_t capacity;
        int code;
        const char *content;
    } cases[] = {
        {"<txt a=\">\">x<b>y</b></txt >", 64, 0, "x<b>y</b>"},
        {"<txt></txt>", 64, 0, ""},
        {"<txt>abc</txtx></txt>", 64, 0, "abc</txtx>"},
        {"<txt>abcd</txt>", 4, TQ_XML_NO_ROOM, ""},
        {"<txt>abc</txt>", 4, 0, "abc"},
        {"<txt/>", 64, TQ_XML_NO_CONTENT, ""},
        {"<txt>no end tag", 64, TQ_XML_NO_CONTENT, ""},
        {"<txt a=\"b", 64, TQ_XML_END_OF_TEXT, ""},
    };
    // The end tag may have a space before its bracket, and txtx does not count as the end of txt.
    // Nested markup is copied as it stands. Content of three characters fits a capacity of 4, but
    // four characters need 5 and are refused with an empty buffer.
    for (const Case &c : cases) {
        TQ_XML_READER r;
        ASSERT_EQ(0, tqXmlInit(&r, c.text));
        ASSERT_EQ(0, tqXmlFindElement(&r, "txt", nullptr)) << c.text;
        const char *before = r.cursor;
        char buffer[65];
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(c.code, tqXmlElementContent(&r, buffer, c.capacity, nullptr, nullptr)) << c.text;
        // For the other codes the buffer's text is not compared, only that nothing was written
        // past it.
        if (c.code == 0 || c.code == TQ_XML_NO_ROOM) {
            EXPECT_STREQ(c.content, buffer) << c.text;
        }
        EXPECT_EQ('#', buffer[c.capacity]) << c.text;
        // Reading the content does not move the reader, so a caller can look at it and then go on
        // with the element's children or skip it.
        EXPECT_EQ(before, r.cursor);
    }

    // An element nested in one of the same name ends at the inner end tag;
    // an empty element is passed at once.
    TQ_XML_READER r;
    char token[TQ_XML_TOKEN_SIZE];
    ASSERT_EQ(0, tqXmlInit(&r, "<a><b x=\"</b>\"><b></b><c/></b><d/></a>"));
    ASSERT_EQ(0, tqXmlFindElement(&r, "b", token));
    // The end tag inside the quoted attribute is passed over, but nesting is not counted: skipping
    // the outer b stops after the inner end tag. The next element is therefore c, still inside the
    // outer b, and the outer end tag follows it.
    tqXmlSkipElement(&r);
    EXPECT_EQ(TQ_XML_OTHER_START, tqXmlNextElement(&r, token));
    EXPECT_STREQ("c", token);
    EXPECT_TRUE(tqXmlIsEmptyElement(&r));
    tqXmlSkipElement(&r);
    EXPECT_EQ(TQ_XML_OTHER_END, tqXmlNextElement(&r, token));
    EXPECT_STREQ("/b", token);
}

// The reader's buffers: names of 511 bytes and 20 open elements fit; one
// byte or one element more is refused, never cut.
TEST(ArcXmlReader, LimitsAreRefused)
{
    char token[TQ_XML_TOKEN_SIZE];
    // 511 is the longest name that fits, 512 the first that does not, and 4000 lies far beyond, to
    // show that a long name is not written past the buffer before it is refused.
    for (size_t n : {511u, 512u, 4000u}) {
        bool fits = n <= 511;
        std::string name = repeat('n', n);
        struct {
            std::string text;
            int ok;
        } forms[] = {
            {"<" + name + " a=\"1\">", TQ_XML_OTHER_START},
            {"<x></" + name + ">", TQ_XML_OTHER_END},
            {"<?" + name + " ?><x/>", TQ_XML_DECLARATION},
        };
        for (auto &f : forms) {
            TQ_XML_READER r;
            ASSERT_EQ(0, tqXmlInit(&r, f.text.c_str()));
            int c = tqXmlNextElement(&r, token);
            // The end tag form starts with x, which has to be read first to reach the long name.
            if (f.ok == TQ_XML_OTHER_END && c == TQ_XML_OTHER_START) c = tqXmlNextElement(&r, token);
            EXPECT_EQ(fits ? f.ok : TQ_XML_TOO_BIG, c) << n << " " << f.text.substr(0, 3);
            // An end tag's token includes its slash, so one is taken off before comparing with n.
            // A refused name leaves the token empty, hence length 0.
            EXPECT_EQ(fits ? n : 0, strlen(token) - (c == TQ_XML_OTHER_END ? 1 : 0)) << n;
        }
        TQ_XML_READER r;
        std::string doc = "<x><" + name + "/></x>";
        ASSERT_EQ(0, tqXmlInit(&r, doc.c_str()));
        // Searching by name meets the same limit as reading token by token and passes its error
        // on.
        EXPECT_EQ(fits ? 0 : TQ_XML_TOO_BIG, tqXmlFindElement(&r, name.c_str(), token)) << n;
    }

    for (int depth : {20, 21}) {
        std::string open;
        for (int i = 0; i < depth; i++) open += "<e" + std::to_string(i) + ">";
        TQ_XML_READER r;
        std::string text = open + "<![CDATA[x]]>";
        ASSERT_EQ(0, tqXmlInit(&r, text.c_str()));
        int c = 0;
        // Stops at the first error, so with 21 elements c keeps the code of the one that was
        // refused.
        for (int i = 0; i < depth && !tqXmlIsError(c); i++) c = tqXmlNextElement(&r, token);
        EXPECT_EQ(depth <= 20 ? TQ_XML_OTHER_START : TQ_XML_TOO_BIG, c) << depth;
        if (depth == 20) {
            EXPECT_EQ(TQ_XML_TOO_BIG, tqXmlNextElement(&r, token)); // the section is one more
        }
        // The refused element must not be counted, or the depth would go past the entries the
        // reader has for open elements.
        EXPECT_LE(r.depth, 20);
    }
}

TEST(ArcTexts, HitsOfAResultsText)
{
    const std::vector<std::string> hits = {"<conv time=\"1\">one</conv>", "<conv time=\"2\">two</conv>",
                                           "<conv time=\"3\">three</conv>"};
    std::string xml = results(hits);
    TQRESULT r;
    for (int n = 1; n <= 3; n++) {
        // Hit numbers start at 1, the vector's indexes at 0.
        EXPECT_EQ(hits[n - 1], hitText(xml, (uint16_t)n, &r));
        EXPECT_EQ(0, r);
    }
    hitText(xml, 4, &r);
    EXPECT_EQ(TQ_ERR_ARC_NO_HIT, r);
    // The hits are numbered 2 to 4 here, so asking for 1 fails: a hit is found by its number
    // attribute, not by its place in the text.
    hitText(results(hits, 2), 1, &r);
    EXPECT_EQ(TQ_ERR_ARC_NO_HIT, r);

    // The two cases with a negative extra both declare a len of 2. The four bytes of "abcd" are
    // len + 2 and fit, while the five of "abcde" are one too many and fail in the copy, although
    // the size was given without an error.
    struct Case {
        std::string xml;
        TQRESULT size, copy;
        const char *text;
    } cases[] = {
        {"<r><hit number=\"1\"><iteminfo len=\"0\"/></hit></r>", 0, 0, ""},
        {results({"abcd"}, 1, -2), 0, 0, "abcd"},           // len + 2 bytes still fit
        {results({"abcde"}, 1, -3), 0, TQ_ERR_TOO_LONG, ""}, // longer than len + 2
        {"<r><hit><iteminfo len=\"1\">a</iteminfo></hit></r>", TQ_ERR_ARC_NO_HIT, 0, ""},
        {"<r><hit number=\"1\"></hit></r>", TQ_ERR_ARC_NO_ATTR, 0, ""},
        {"<r><hit number=\"1\"><iteminfo>a</iteminfo></hit></r>", TQ_ERR_ARC_NO_ATTR, 0, ""},
        // A len larger than the whole text is refused before anything is
        // allocated, also where len + 3 would wrap.
        {"<r><hit number=\"1\"><iteminfo len=\"4294967295\">a</iteminfo></hit></r>", TQ_ERR_ARC_NO_ATTR, 0, ""},
        {"<r><hit number=\"1\"><iteminfo len=\"999999\">a</iteminfo></hit></r>", TQ_ERR_ARC_NO_ATTR, 0, ""},
        {"not xml", TQ_ERR_ARC_NOT_XML, 0, ""},
    };
    for (const Case &c : cases) {
        uint32_t size = 7;
        EXPECT_EQ(c.size, tqArcXmlHitSize(c.xml.c_str(), 1, &size)) << c.xml;
        if (c.size) {
            EXPECT_EQ(0u, size);
            // Without a size there is no buffer to copy into, so copy and text have no meaning in
            // these cases.
            continue;
        }
        // Sixteen bytes more than the size passed on, so that the byte just behind the buffer
        // belongs to the vector and can be checked.
        std::vector<char> buffer(size + 16, '#');
        EXPECT_EQ(c.copy, tqArcXmlHitCopy(c.xml.c_str(), 1, buffer.data(), size)) << c.xml;
        EXPECT_STREQ(c.text, buffer.data()) << c.xml;
        EXPECT_EQ('#', buffer[size]) << c.xml;
    }
}

TEST(ArcTexts, ConvAttributesFitTheirBuffers)
{
    const std::string cid = "{00000001-0002-0003-0004-000500060007}"; // 38 characters
    struct Case {
        std::string text;
        const char *name;
        uint32_t capacity;
        TQRESULT result;
        const char *value;
        uint32_t size;
    } cases[] = {
        {"<conv time=\"5F5E1000\"/>", "time", TQ_ARC_TIME_SIZE, 0, "5F5E1000", 9},
        {"<conv time=\"15F5E1000\"/>", "time", TQ_ARC_TIME_SIZE, TQ_ERR_TOO_LONG, "", 0},
        {"<conv cid=\"" + cid + "\"/>", "cid", TQ_ARC_CID_SIZE, 0, cid.c_str(), 39},
        {"<conv cid=\"" + cid + "0\"/>", "cid", TQ_ARC_CID_SIZE, TQ_ERR_TOO_LONG, "", 0},
        {"<conv type=\"\"/>", "type", TQ_ARC_TYPE_SIZE, 0, "", 0},
        {"<conv type=\"2\"/>", "time", TQ_ARC_TIME_SIZE, TQ_ERR_ARC_NO_ATTR, "", 0},
        {"<hit><part/></hit>", "time", TQ_ARC_TIME_SIZE, TQ_ERR_ARC_NO_ATTR, "", 0},
        {"conv time=1", "time", TQ_ARC_TIME_SIZE, TQ_ERR_ARC_NOT_XML, "", 0},
    };
    // The size returned includes the terminator: 8 + 1 = 9 for the time and 38 + 1 = 39 for the
    // cid. An empty value is the exception and gives 0, not 1. A value one character longer is
    // refused, with size 0 and an empty text. A text without a conv element gives the same code as
    // a conv without the attribute.
    for (const Case &c : cases) {
        char value[64];
        memset(value, '#', sizeof value);
        // Neither 99 nor the marker bytes may be left in the results, so a failure has to clear
        // both outputs.
        uint32_t size = 99;
        EXPECT_EQ(c.result, tqArcXmlConvAttribute(c.text.c_str(), c.name, value, c.capacity, &size)) << c.text;
        EXPECT_STREQ(c.value, value) << c.text;
        EXPECT_EQ(c.size, size) << c.text;
        EXPECT_EQ('#', value[c.capacity]) << c.text;
    }
}

TEST(ArcTexts, SummaryTextReferences)
{
    struct Case {
        const char *content, *text;
    } cases[] = {
        {"a &amp; b &lt;c&gt; &apos;d&quot;", "a & b <c> 'd\""},
        {"&x&y;z", "xy;z"},       // an ampersand before another letter disappears
        {"&gq;a&lt", "a<"},      // g or l with anything but t gives nothing
        {"end&", "end"},          // a trailing ampersand is dropped
        {"&g", ""},
        {"line\r\none\nt&\rwo", "lineonetwo"},
        {"&am;p", "am;p"},
    };
    // The known references are decoded, and lt also without its semicolon at the end of the text.
    // Any other ampersand vanishes while the characters after it stay, which is why "&am;p" keeps
    // its semicolon. Line breaks are dropped even directly after an ampersand.
    for (const Case &c : cases) {
        // The part element behind conv shows that the summary ends with the conv element and does
        // not take in what follows.
        std::string hit = std::string("<conv time=\"1\">") + c.content + "</conv><part/>";
        char *text = nullptr;
        EXPECT_EQ(0, tqArcMakeSummaryText(hit.c_str(), &text)) << c.content;
        EXPECT_STREQ(c.text, text ? text : "(null)") << c.content;
        // The text is allocated for the caller, who frees it; this is also called when a case has
        // failed and text is still null.
        tqMemFree(&text);
    }
    char *text = nullptr;
    // A hit without conv and a conv without its end have different codes, and neither may leave a
    // text behind.
    EXPECT_EQ(TQ_ERR_ARC_NO_ELEMENT, tqArcMakeSummaryText("<hit><part/></hit>", &text));
    EXPECT_EQ(TQ_ERR_ARC_READER, tqArcMakeSummaryText("<conv time=\"1\">no end", &text));
    EXPECT_EQ(nullptr, text);

    // The content's size, then the content.
    uint32_t size = 0;
    // A null buffer asks for the size: three characters and the terminator make 4. Content that is
    // empty gives 0 rather than 1, so a size of 0 means there is nothing to fetch.
    EXPECT_EQ(0, tqArcXmlConvContent("<conv>abc</conv>", nullptr, &size));
    EXPECT_EQ(4u, size);
    char buffer[4];
    size = 3;
    EXPECT_EQ(TQ_ERR_TOO_LONG, tqArcXmlConvContent("<conv>abc</conv>", buffer, &size));
    size = 4;
    EXPECT_EQ(0, tqArcXmlConvContent("<conv>abc</conv>", buffer, &size));
    EXPECT_STREQ("abc", buffer);
    EXPECT_EQ(0, tqArcXmlConvContent("<conv></conv>", nullptr, &size));
    EXPECT_EQ(0u, size);
}

TEST(ArcTexts, SessionRequest)
{
    struct Case {
        const char *hit;
        TQRESULT result;
        const char *request;
    } cases[] = {
        {"<conv/><aid>A1</aid><file>F</file><slen>9</slen>", 0,
         "<info><aid>A1</aid><file>F</file><slen>9</slen></info>"},
        {"<conv/><aid>A1</aid>", 0, "<info><aid>A1</aid></info>"},
        // Each search goes on from the last: without file, no slen either.
        {"<conv/><aid>A1</aid><slen>9</slen>", 0, "<info><aid>A1</aid></info>"},
        {"<conv/><slen>9</slen><aid>A1</aid><file>F</file>", 0, "<info><aid>A1</aid><file>F</file></info>"},
        {"<conv/><file>F</file>", TQ_ERR_ARC_NO_ELEMENT, nullptr},
        {"<conv/><aid/>", TQ_ERR_ARC_READER, nullptr},
        {"aid", TQ_ERR_ARC_NOT_XML, nullptr},
    };
    // aid is required, and the request cannot be made if it is missing or has no content; file and
    // slen are optional. In the case where slen stands before aid, the search has already passed
    // it when slen is looked for, so it is left out although file was found.
    for (const Case &c : cases) {
        char *request = nullptr;
        EXPECT_EQ(c.result, tqArcMakeSessionRequest(c.hit, &request)) << c.hit;
        if (c.request) {
            EXPECT_STREQ(c.request, request ? request : "(null)") << c.hit;
        } else {
            // A failed request leaves the pointer null, so freeing it afterwards does nothing.
            EXPECT_EQ(nullptr, request);
        }
        tqMemFree(&request);
    }
}

// Every prefix of a well-formed text, each in a block of its own size, is
// read through every entry point without reading past its end.
TEST(ArcTexts, TextsCutShortAreReadInBounds)
{
    const std::string session =
        "<conv time=\"5F5E1000\" type=\"1\" cid=\"{1}\"><part><usr uid=\"a\" oid=\"A\" fn=\"F\"/>"
        "<usr dn=\"cn=b\" name=\"B\"/></part><evt type=\"1\" time=\"2\"><usr oid=\"A\"/></evt>"
        "<evt type=\"6\" time=\"3\" pidx=\"1\"><![CDATA[m]]><txt>t</txt><msg_type>1</msg_type>"
        "<not_type>2</not_type></evt><evt type=\"13\" time=\"4\" sidx=\"2\"><txt/></evt></conv>";
    const std::string hit = "<conv time=\"5F5E1000\" type=\"1\" cid=\"{1}\">sum &amp; mary</conv>"
                            "<part><usr oid=\"A\" fn=\"F\"/></part><aid>1</aid><file>f</file><slen>3</slen>";
    const std::string all = results({hit, session});
    for (const std::string *text : {&session, &hit, &all}) {
        // Runs from the empty text up to and including the whole one, so that a cut falls inside
        // every tag, quoted value, reference and section once.
        for (size_t n = 0; n <= text->size(); n++) {
            std::vector<char> cut(text->begin(), text->begin() + n);
            cut.push_back(0);
            // Asks for a block that ends right at the terminator, so that a memory checker can
            // notice a read of even one byte beyond it.
            cut.shrink_to_fit();
            const char *t = cut.data();
            RKF_FIELD *list = nullptr;
            // The results are ignored on purpose: most cuts fail, at different places and with
            // different codes, and what counts is that the reading stays within the block. Lists
            // and texts are freed after each round, whether the call succeeded or not.
            tqArcXmlParseSession(t, &list);
            tqArcXmlReadParticipants(t, &list);
            tqFieldListFree(&list);
            char *out = nullptr;
            tqArcMakeSessionRequest(t, &out);
            tqMemFree(&out);
            tqArcMakeSummaryText(t, &out);
            tqMemFree(&out);
            char value[TQ_ARC_CID_SIZE];
            tqArcXmlConvAttribute(t, "cid", value, sizeof value, nullptr);
            uint32_t size = 0;
            // Hit number 2 exists only in the results text, and there only once the cut has
            // reached it; the other texts take the error path.
            if (tqArcXmlHitSize(t, 2, &size) == 0) {
                std::vector<char> hit(size);
                tqArcXmlHitCopy(t, 2, hit.data(), size);
            }
        }
    }
    RKF_FIELD *events = nullptr;
    // The uncut session has to parse with all three of its events, otherwise the prefixes above
    // would have tested little more than an early refusal.
    ASSERT_EQ(0, tqArcXmlParseSession(session.c_str(), &events));
    EXPECT_EQ(3u, tqFieldCount(events));
    tqFieldListFree(&events);
}
