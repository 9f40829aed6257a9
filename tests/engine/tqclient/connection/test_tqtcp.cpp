// The wire codec from memory: request bytes, the reply head and "Location:",
// reply and event fields with their limits, and the result code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tqclient/cmsgpres/connection/tqtcp.h"
#include "wiretest.h"

using wiretest::Bin;
using wiretest::dump;
using wiretest::List;

namespace {

// Encodes a field list into memory and returns the bytes that were sent. A write error is recorded
// without ending the test, so the string then holds whatever went out before it.
std::string encode(RKF_FIELD *list)
{
    TqMemStream m;
    EXPECT_EQ(0, tqTcpWriteFields(m.get(), list));
    return m.sent;
}

// The outcome of one decode. The list is kept as dump text, so it can still be compared after the
// list itself has been freed.
struct Decoded {
    TQRESULT result;
    std::string fields;
    size_t consumed;
};

// Reads the bytes with a field reader; a failure leaves no list.
template <typename Read> Decoded decode(const std::string &bytes, Read read)
{
    // The reader is a template parameter, so both a lambda and a plain function taking a stream
    // and a list address can be passed.
    TqMemStream m;
    m.setInput(bytes);
    // Starts null, so the check after a failed read shows that the reader handed nothing back.
    RKF_FIELD *list = nullptr;
    TQRESULT r = read(m.get(), &list);
    // The dump and the stream position have to be taken before the list is freed below.
    Decoded d{r, dump(list), m.pos};
    if (r) {
        EXPECT_EQ(nullptr, list);
    }
    tqFieldListFree(&list);
    return d;
}

// The count of -1 means no fixed number of fields: reading goes on until a type byte of 0. The
// lambda binds that count to give the two-argument form decode() calls.
Decoded readReplyFields(const std::string &bytes)
{
    return decode(bytes, [](auto stream, RKF_FIELD **list) { return tqTcpReadFields(stream, -1, list); });
}

Decoded readEvent(const std::string &bytes) { return decode(bytes, tqTcpReadEventFields); }

// Bytes for a field reader and what it must make of them: the result, the
// fields, and on success every byte consumed.
struct WireCase {
    const char *what;
    std::string bytes;
    TQRESULT result;
    const char *fields;
};

// Runs a table through one of the two readers. The consumed size is compared only on success,
// because a refused input may stop in the middle of its bytes.
void expectDecoded(const std::vector<WireCase> &cases, Decoded (*read)(const std::string &))
{
    for (const WireCase &c : cases) {
        Decoded d = read(c.bytes);
        EXPECT_EQ(c.result, d.result) << c.what;
        EXPECT_EQ(c.fields, d.fields) << c.what;
        if (!c.result) {
            EXPECT_EQ(c.bytes.size(), d.consumed) << c.what;
        }
    }
}

} // namespace

// Fixes the exact request bytes. A field becomes tag, method character, escaped value and decimal
// type, so text "a b" under tag 146 gives "&ntag=146&cmd=0&val=a+b&type=10". Here num() defaults
// to type 8 and text() to type 10.
TEST(WireRequest, GoldenFields)
{
    struct Case {
        const char *what;
        List list;
        const char *bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"escaped text", std::move(List().text(146, "a b")), "&ntag=146&cmd=0&val=a+b&type=10"});
    cases.push_back({"numeric field", std::move(List().num(196, 3)), "&ntag=196&cmd=0&val=3&type=8"});
    cases.push_back({"space, ampersand, e-acute", std::move(List().text(146, "x &\xc3\xa9")),
                     "&ntag=146&cmd=0&val=x+%26%c3%a9&type=10"});
    // Omission goes by method or by type. Tags 2 and 8 drop out by method, and 2 takes its nested
    // 3 and 4 with it. Tags 5, 6 and 7 drop out by type, which leaves 1 and 9.
    cases.push_back({"method 1 and its nested list, local types left out",
                     std::move(List()
                                   .num(1, 1)
                                   .list(2, std::move(List().num(3, 3).text(4, "x")), RKF_METHOD_OMIT)
                                   .num(5, 0, RKF_TYPE_BYTES)
                                   .num(6, 0, RKF_TYPE_HANDLE)
                                   .num(7, 0, RKF_TYPE_OBJECT)
                                   .text(8, "left", RKF_METHOD_OMIT)
                                   .num(9, 9, 6)),
                     "&ntag=1&cmd=0&val=1&type=8&ntag=9&cmd=0&val=9&type=6"});
    // Nested fields follow their parent flat, so the parent's count alone tells where they end.
    // The list has three entries but 52 is omitted, so val must be 2. A 3 would make 54 look like
    // part of list 50.
    cases.push_back({"nested count is the entries written",
                     std::move(List().list(50, std::move(List().num(51, 1).num(52, 2, 8, RKF_METHOD_OMIT).text(53, "z")))
                                   .num(54, 4)),
                     "&ntag=50&cmd=0&val=2&type=15&ntag=51&cmd=0&val=1&type=8&ntag=53&cmd=0&val=z&type=10"
                     "&ntag=54&cmd=0&val=4&type=8"});
    cases.push_back({"method 18", std::move(List().num(20, 7, 8, 18)), "&ntag=20&cmd=0&val=7&type=8"});
    // A count covers direct children only: 60 says 1 although both 61 and 62 follow, since 62
    // belongs to 61. Lists with nothing to write, 63 and 64, still appear, with val=0. Method 4
    // shows as G.
    cases.push_back({"several values, deeper nesting, empty and null nested lists",
                     std::move(List()
                                   .list(60, std::move(List().list(61, std::move(List().num(62, 2, 4)))), 4,
                                         RKF_TYPE_MULTI)
                                   .list(63, List())
                                   .list(64, std::move(List().num(65, 5, 8, RKF_METHOD_OMIT)))),
                     "&ntag=60&cmd=G&val=1&type=17&ntag=61&cmd=0&val=1&type=15&ntag=62&cmd=0&val=2&type=4"
                     "&ntag=63&cmd=0&val=0&type=15&ntag=64&cmd=0&val=0&type=15"});
    // Null and empty text give the same bytes, so the request does not tell them apart. The
    // largest 32-bit value must print unsigned, not as -1.
    cases.push_back({"null and empty texts, DN type, full 32-bit value",
                     std::move(List().text(70, nullptr).text(71, "").text(72, "cn=A", 0, RKF_TYPE_DN).num(73, 0xFFFFFFFFu)),
                     "&ntag=70&cmd=0&val=&type=10&ntag=71&cmd=0&val=&type=10&ntag=72&cmd=0&val=cn%3dA&type=13"
                     "&ntag=73&cmd=0&val=4294967295&type=8"});
    for (Case &c : cases) EXPECT_EQ(c.bytes, encode(c.list.p)) << c.what;
    // A null list is valid input and writes nothing.
    EXPECT_EQ("", encode(nullptr));
}

// Checks the method character for the whole uint8_t range, so methods outside the table are shown
// to give '0' as well.
TEST(WireRequest, MethodCharacters)
{
    // Entries are "method=character", parted by single spaces. Both the search and the index below
    // rely on that layout.
    const char *table = "2=2 3=3 4=G 5=1 6=F 10=E 12=D 14=C 15=B 16=A 17=9 19=8 20=7 40=6 41=5 42=4";
    std::string expected, got;
    for (int m = 0; m < 256; m++) {
        std::string key = std::to_string(m) + "=";
        // The space in front makes the whole number match: without it, "2=" would also be found
        // inside "12=D".
        const char *at = strstr(table, (" " + key).c_str());
        if (!at && strncmp(table, key.c_str(), key.size()) == 0) at = table - 1;
        // Steps over the space and the key to the character after '='. For " 10=E" the key "10="
        // has three characters, so index 4 gives 'E'.
        char want = at ? at[1 + key.size()] : '0';
        EXPECT_EQ(want, tqTcpMethodChar((uint8_t)m)) << "method " << m;
    }
}

TEST(WireRequest, EscapingEveryByteAndLongTexts)
{
    std::string all;
    // Starts at 1 because a zero byte would end the C string that is passed in.
    for (int c = 1; c < 256; c++) all += (char)c;
    TqMemStream m;
    ASSERT_EQ(0, tqTcpWriteEscaped(m.get(), all.c_str()));
    std::string want;
    char hex[4];
    for (int c = 1; c < 256; c++) {
        // Only ASCII letters and digits pass unchanged, so '-', '.' and '_' are escaped too. The
        // bound of 128 keeps a locale from counting higher bytes as letters.
        if (isalnum(c) && c < 128) want += (char)c;
        else if (c == ' ') want += '+';
        else {
            // Escapes use lower-case hex. The four bytes hold '%', two digits and the NUL.
            snprintf(hex, sizeof hex, "%%%02x", c);
            want += hex;
        }
    }
    EXPECT_EQ(want, m.sent);

    // Texts far beyond the staging buffer come out whole, escapes unbroken.
    std::string longText;
    // Mixes 1000 pieces that stay two characters long with 2000 that grow from two bytes to six,
    // so 6000 bytes in become 14000 out. A lost or split escape at a flush would show in the
    // comparison.
    for (int i = 0; i < 3000; i++) longText += (i % 3) ? "\xc3\xa9" : "a ";
    TqMemStream n;
    ASSERT_EQ(0, tqTcpWriteEscaped(n.get(), longText.c_str()));
    std::string expect;
    for (int i = 0; i < 3000; i++) expect += (i % 3) ? "%c3%a9" : "a+";
    EXPECT_EQ(expect, n.sent);
}

TEST(WireRequest, WholeRequestsAndSendErrors)
{
    List f;
    f.text(193, "7");
    TqMemStream m;
    ASSERT_EQ(0, tqTcpWriteRequest(m.get(), "login", "srv.example", 7421, f.p));
    // The body follows the empty line and is closed by a CRLF of its own, after the last field.
    EXPECT_EQ("POST /login HTTP/1.0\r\nHost: srv.example:7421\r\n\r\n&ntag=193&cmd=0&val=7&type=10\r\n", m.sent);
    TqMemStream n;
    // With a null host the Host line is left out. With no fields either, the last CRLF is the
    // whole body.
    ASSERT_EQ(0, tqTcpWriteRequest(n.get(), "getinfo", nullptr, 0, nullptr));
    EXPECT_EQ("POST /getinfo HTTP/1.0\r\n\r\n\r\n", n.sent);

    // A null stream, a null request name and a 256-character host are refused with the same code.
    EXPECT_EQ(0xD101, tqTcpWriteRequest(nullptr, "x", nullptr, 0, nullptr));
    EXPECT_EQ(0xD101, tqTcpWriteRequest(n.get(), nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(0xD101, tqTcpWriteRequest(n.get(), "login", std::string(256, 'h').c_str(), 1, nullptr));

    // The first send error comes back and nothing more is sent.
    struct Failing {
        // Counts send calls. It is reached through the stream's context because a lambda used as a
        // plain function pointer cannot capture it.
        int calls = 0;
    } state;
    TQ_STREAM s = {};
    s.context = &state;
    s.send = [](void *c, const void *, uint32_t) -> TQRESULT {
        static_cast<Failing *>(c)->calls++;
        return 0x8911;
    };
    // Each field encodes to 57 bytes, about 11400 in all, so plenty is left to send when the first
    // send fails. A writer that ignored the error would raise the call count above 1.
    List big;
    for (int i = 0; i < 200; i++) big.text(1, "some text that fills the buffer");
    EXPECT_EQ(0x8911, tqTcpWriteRequest(&s, "x", nullptr, 0, big.p));
    EXPECT_EQ(1, state.calls);
}

// The lead-in stands for bytes already taken off the stream before the head is read. They must
// join what follows, so "HTTP" and "/1.0 404 Not here" form one status line.
TEST(WireReplyHead, StatusLineHeadersAndLeadIn)
{
    struct Case {
        const char *what;
        std::string lead, bytes;
        TQRESULT result;
        uint32_t status;
    };
    // The status is the number after the first space, so "A 7" gives 7 and a line without a space
    // gives 0, still as success. Seven digits are the most accepted. When the stream ends inside
    // the headers, the status read before that stays set.
    const Case cases[] = {
        {"plain", "", "HTTP/1.0 200 OK\r\nContent-Type: x\r\n\r\n", 0, 200},
        {"after the 4-byte lead-in", "HTTP", "/1.0 404 Not here\r\n\r\n", 0, 404},
        {"lead-in holds a whole short line", "A 7\n", "X: 1\r\n\r\n", 0, 7},
        {"LF-only lines", "", "HTTP/1.0 500 x\nA: b\n\n", 0, 500},
        {"no space, no status", "", "garbage\r\n\r\n", 0, 0},
        {"seven digits", "", "HTTP/1.0 1234567 x\r\n\r\n", 0, 1234567},
        {"eight digits", "", "HTTP/1.0 12345678 x\r\n\r\n", 0xD130, 12345670},
        {"301 without Location", "", "HTTP/1.0 301 Moved\r\n\r\n", 0xD136, 301},
        {"ends inside the headers", "", "HTTP/1.0 200 OK\r\nX:", TQ_MEMSTREAM_END, 200},
    };
    for (const Case &c : cases) {
        TqMemStream m;
        m.setInput(c.bytes);
        TQ_REPLY_HEAD head;
        // An empty lead-in is passed as a null pointer with length 0.
        TQRESULT r = tqTcpReadReplyHead(m.get(), c.lead.empty() ? nullptr : c.lead.data(), (uint32_t)c.lead.size(), &head);
        EXPECT_EQ(c.result, r) << c.what;
        // For 0xD130 the status is not compared, so the number in the "eight digits" row is not
        // checked.
        if (r != 0xD130) {
            EXPECT_EQ(c.status, head.status) << c.what;
        }
        if (!r) {
            // The position counts stream bytes only, without the lead-in.
            EXPECT_EQ(c.bytes.size(), m.pos) << c.what << ": reads up to the empty line only";
        }
        // Also holds for the 301 row: without a Location there is no target, so the flag stays 0
        // although the result is 0xD136.
        EXPECT_EQ(0, head.redirected) << c.what;
    }
}

TEST(WireReplyHead, RedirectReadsLocationAndNoFields)
{
    // The lower-case header name, the two spaces and the upper-case scheme show that matching
    // ignores case and skips spaces before the address.
    std::string bytes = "HTTP/1.0 301 Moved\r\nServer: t\r\nlocation:  HTTPS://other.example:8443/x\r\n\r\n";
    // A well-formed result field placed after the head. It must stay unread, which the null list
    // and the stream position confirm.
    std::string fields = Bin().rf(10, 194).text("0").u8(0).b;
    TqMemStream m;
    std::string all = bytes + fields;
    m.setInput(all);
    TQ_REPLY_HEAD head;
    RKF_FIELD *list = nullptr;
    // The code is the same as for a 301 without Location, so a caller has to look at
    // head.redirected before using host, port and https.
    EXPECT_EQ(0xD136, tqTcpReadReply(m.get(), nullptr, 0, &head, &list));
    EXPECT_EQ(nullptr, list);
    EXPECT_EQ(bytes.size(), m.pos);
    EXPECT_EQ(1, head.redirected);
    EXPECT_STREQ("other.example", head.host);
    EXPECT_EQ(8443u, head.port);
    EXPECT_EQ(1, head.https);
}

TEST(WireReplyHead, ParseLocation)
{
    struct Case {
        const char *line;
        TQRESULT result;
        const char *host;
        uint32_t port;
        int https;
    };
    // The host runs to the first ':' or '/', or else to the end of the line, line break included.
    // The port stops at the first non-digit, so "12x" is 12, and is 0 when no digits follow. 65536
    // is refused, but host and scheme are already filled in by then.
    const Case cases[] = {
        {"Location: https://a.example:443/path\r\n", 0, "a.example", 443, 1},
        {"Location: http://b.example:80\r\n", 0, "b.example", 80, 0},
        {"Location:http://c.example\r\n", 0, "c.example\r\n", 0, 0},
        {"Location: hTTpS://[::1", 0, "[", 0, 1},
        {"Location: https://d:65536/", 0xD130, "d", 0, 1},
        {"Location: https://d:1234567890123456/", 0xD130, "d", 0, 1},
        {"Location: https://d:12x/", 0, "d", 12, 1},
        {"Location none", 0xD130, "", 0, 0},
    };
    for (const Case &c : cases) {
        char host[TQ_HOST_SIZE];
        // Starting values that no row expects, so an output left unwritten shows up. Host and
        // https are compared after failures too, the port only after success.
        uint32_t port = 99;
        int https = 9;
        EXPECT_EQ(c.result, tqTcpParseLocation(c.line, host, &port, &https)) << c.line;
        EXPECT_STREQ(c.host, host) << c.line;
        if (!c.result) {
            EXPECT_EQ(c.port, port) << c.line;
        }
        EXPECT_EQ(c.https, https) << c.line;
    }
    // The host is cut at 255 characters.
    std::string longHost = "Location: http://" + std::string(400, 'h') + ":1/";
    char host[TQ_HOST_SIZE];
    uint32_t port;
    int https;
    // An overlong host is cut and the call still succeeds, whereas tqTcpWriteRequest refuses a
    // host of 256 characters.
    EXPECT_EQ(0, tqTcpParseLocation(longHost.c_str(), host, &port, &https));
    EXPECT_EQ(255u, strlen(host));
    EXPECT_EQ(0xD101, tqTcpParseLocation(nullptr, host, &port, &https));
    EXPECT_EQ(0xD101, tqTcpParseLocation("Location: x", host, nullptr, &https));
}

TEST(WireReplyHead, ReadLineCutsLongLinesAndGivesUpOnSilence)
{
    // The line is 602 bytes with its CRLF. The first read returns 511 and the second the other 91,
    // which are 89 x's and the CRLF: the rest of a long line comes back as the next line and is
    // not dropped.
    std::string longLine(600, 'x');
    longLine += "\r\n";
    TqMemStream m;
    m.setInput(longLine);
    char line[TQ_LINE_SIZE];
    ASSERT_EQ(0, tqTcpReadLine(m.get(), line));
    EXPECT_EQ(511u, strlen(line));
    ASSERT_EQ(0, tqTcpReadLine(m.get(), line));
    EXPECT_EQ(std::string(89, 'x') + "\r\n", line);

    // A stream that always would block: ten retries, then an empty line.
    int calls = 0;
    TQ_STREAM s = {};
    s.context = &calls;
    s.receive = [](void *c, void *, uint32_t, uint32_t *got) -> TQRESULT {
        ++*static_cast<int *>(c);
        *got = 0;
        return TQ_ERR_WOULD_BLOCK;
    };
    EXPECT_EQ(0, tqTcpReadLine(&s, line));
    EXPECT_STREQ("", line);
    // One first attempt plus the ten retries. The call still reports 0, so the result alone does
    // not tell silence from a line that was read.
    EXPECT_EQ(11, calls);
}

// Bin::rf takes type, tag and method. The dump reads tag/method:type, then '#' for a number, '='
// for text, '~' for null or brackets for a nested list, so rf(8, 196, 3) with value 3 gives
// "196/3:8#3".
TEST(WireReply, Fields)
{
    // A nested list ends at its count or at a type 0, whichever comes first, and dropped fields
    // use up the count too. The oversized texts carry fewer bytes than they claim yet give 0xD130,
    // not the end-of-stream code, so the length is refused before the text is read.
    expectDecoded(
        {
            {"numbers, texts, null text", Bin().rf(8, 196, 3).u32(3).rf(10, 146).text("a b").rf(13, 7).u32(0).rf(6, 9).u32(0xFFFF).u8(0).b, 0,
             "196/3:8#3 146/0:10=a b 7/0:13~ 9/0:6#65535"},
            {"type 18 and 19 read and dropped", Bin().rf(18, 1).u32(1).u32(2).rf(19, 2).u32(3).u32(4).rf(8, 3).u32(5).u8(0).b, 0,
             "3/0:8#5"},
            {"nested count is exact, no ending type 0",
             Bin().rf(15, 50).u32(2).rf(8, 51).u32(1).rf(10, 52).text("n").rf(8, 53).u32(3).u8(0).b, 0,
             "50/0:15[51/0:8#1 52/0:10=n] 53/0:8#3"},
            {"type 0 inside a nested list ends it early",
             Bin().rf(17, 50).u32(5).rf(8, 51).u32(1).u8(0).rf(8, 53).u32(3).u8(0).b, 0, "50/0:17[51/0:8#1] 53/0:8#3"},
            {"nested count 0", Bin().rf(15, 50).u32(0).rf(8, 53).u32(3).u8(0).b, 0, "50/0:15[~] 53/0:8#3"},
            {"a nested list of dropped fields only is no list",
             Bin().rf(15, 50).u32(2).rf(18, 51).u32(1).u32(2).rf(19, 52).u32(3).u32(4).rf(8, 53).u32(3).u8(0).b, 0,
             "50/0:15[~] 53/0:8#3"},
            {"a nested count past the list limit, ended by type 0",
             Bin().rf(17, 50).u32(0xFFFFFFFFu).rf(8, 51).u32(1).u8(0).rf(8, 53).u32(3).u8(0).b, 0,
             "50/0:17[51/0:8#1] 53/0:8#3"},
            {"text without its NUL", Bin().rf(10, 1).u32(5).raw("abcde").u8(0).b, 0xD130, ""},
            {"huge text length", Bin().rf(10, 1).u32(0xFFFFFFF0u).raw("abcd").b, 0xD130, ""},
            {"text just over the cap", Bin().rf(10, 1).u32(TQ_WIRE_MAX_TEXT + 1).b, 0xD130, ""},
            {"type 20", Bin().rf(8, 1).u32(1).rf(20, 2).u32(0).u8(0).b, 0xD130, ""},
            {"type 255", Bin().rf(255, 2).u32(0).u8(0).b, 0xD130, ""},
            {"type 2", Bin().rf(2, 2).u32(0x1000).u8(0).b, 0xD130, ""},
            {"type 9", Bin().rf(9, 2).u32(0x1000).u8(0).b, 0xD130, ""},
            {"type 12", Bin().rf(12, 2).u32(0x1000).u8(0).b, 0xD130, ""},
            {"type 14", Bin().rf(14, 2).u32(0x1000).u8(0).b, 0xD130, ""},
            {"type 16", Bin().rf(16, 2).u32(0x1000).u8(0).b, 0xD130, ""},
            {"tag 0 in a field", Bin().rf(8, 0).u32(1).u8(0).b, 0xD130, ""},
            {"bad field inside a nested list frees it all",
             Bin().rf(10, 1).text("kept?").rf(15, 2).u32(2).rf(10, 3).text("x").rf(14, 4).u32(1).b, 0xD130, ""},
            {"ends in the middle", Bin().rf(8, 1).u32(1).rf(10, 2).u32(10).raw("abc").b, TQ_MEMSTREAM_END, ""},
            {"ends before the ending type", Bin().rf(8, 1).u32(1).b, TQ_MEMSTREAM_END, ""},
        },
        readReplyFields);
    // A fixed count stops there.
    TqMemStream m;
    // Three fields and no ending type 0: the read must stop after the second without needing an
    // end mark.
    std::string two = Bin().rf(8, 1).u32(1).rf(8, 2).u32(2).rf(8, 3).u32(3).b;
    m.setInput(two);
    RKF_FIELD *list = nullptr;
    ASSERT_EQ(0, tqTcpReadFields(m.get(), 2, &list));
    EXPECT_EQ("1/0:8#1 2/0:8#2", dump(list));
    tqFieldListFree(&list);
}

// Guards against reserving memory on the word of a count the sender chose, by measuring the block
// that a nested list really gets.
TEST(WireReply, NestedListsTakeRoomAsTheirFieldsCome)
{
    // Records in the block of the nested list read: at the count's size
    // when the fields come, never more than twice the fields read when a
    // count claims more than the bytes bring.
    auto roomOf = [](uint32_t count, uint32_t fields) {
        Bin b;
        b.rf(15, 50).u32(count);
        for (uint32_t i = 0; i < fields; i++) b.rf(8, 51).u32(i);
        // A list that reaches its count ends by itself. A type 0 is added only when it falls
        // short, because otherwise that byte would end the outer list.
        if (fields < count) b.u8(0);
        b.u8(0);
        TqMemStream m;
        m.setInput(b.b);
        RKF_FIELD *list = nullptr;
        uint32_t records = 0, read = 0, last = 0;
        EXPECT_EQ(0, tqTcpReadFields(m.get(), -1, &list));
        RKF_FIELD *nested = tqFieldNested(list, 50);
        if (nested) {
            // The size comes back in bytes and is divided into records only at the return.
            EXPECT_EQ(0, RkmemTestSize(nested[0].array, &records, RKMM_AT));
            read = tqFieldCount(nested);
            // Field i holds the value i, so the last one must be fields - 1. This shows that the
            // contents survive when the block grows.
            last = (uint32_t)nested[read - 1].value;
        }
        EXPECT_EQ(fields, read);
        EXPECT_EQ(fields - 1, last);
        tqFieldListFree(&list);
        return records / (uint32_t)sizeof(RKF_FIELD);
    };
    // The block has one record more than the room for fields: a count of 6 gives 7. The larger
    // figures fit room that starts at 16, doubles as needed and is capped at the count: 40 fields
    // under a count of 5000 go 16, 32, 64, giving 65.
    EXPECT_EQ(7u, roomOf(6, 6));
    EXPECT_EQ(2u, roomOf(1, 1));
    EXPECT_EQ(41u, roomOf(40, 40));
    EXPECT_EQ(5001u, roomOf(5000, 5000));
    EXPECT_EQ(17u, roomOf(5000, 3));
    EXPECT_EQ(65u, roomOf(5000, 40));
    EXPECT_EQ(17u, roomOf(0xFFFFFFFFu, 16));
}

TEST(WireReply, NestingDepthIsBounded)
{
    auto nestedReply = [](int depth) {
        Bin b;
        // Each level claims one field, the next level, so the nested lists end by count and the
        // single type 0 below closes the outermost list.
        for (int i = 0; i < depth; i++) b.rf(15, 100 + i).u32(1);
        b.rf(8, 1).u32(42).u8(0);
        return b.b;
    };
    Decoded ok = readReplyFields(nestedReply(TQ_WIRE_MAX_DEPTH));
    EXPECT_EQ(0, ok.result);
    EXPECT_NE(std::string::npos, ok.fields.find("1/0:8#42"));
    EXPECT_EQ(0xD130, readReplyFields(nestedReply(TQ_WIRE_MAX_DEPTH + 1)).result);
    // Far past the limit, to show that the depth check stops the descent early instead of
    // following the input down.
    EXPECT_EQ(0xD130, readReplyFields(nestedReply(100000)).result);
}

TEST(WireReply, WholeReplyAndResultCode)
{
    // The result code travels as decimal text in field 194. Field 193 comes first, so the lookup
    // has to go by tag, not by position.
    std::string bytes = "HTTP/1.0 200 OK\r\n\r\n" + Bin().rf(10, 193).text("12").rf(10, 194).text("53744").u8(0).b;
    TqMemStream m;
    m.setInput(bytes);
    TQ_REPLY_HEAD head;
    RKF_FIELD *list = nullptr;
    ASSERT_EQ(0, tqTcpReadReply(m.get(), nullptr, 0, &head, &list));
    EXPECT_EQ(200u, head.status);
    TQRESULT result = 1;
    EXPECT_EQ(0, tqTcpReplyResult(list, &result));
    EXPECT_EQ(53744, result);
    tqFieldListFree(&list);

    struct Case {
        List list;
        TQRESULT ok, result;
    };
    // The first field 194 wins, so "65535" followed by "1" gives 65535. The value must be text of
    // one to five digits and at most 65535: "000001" fails on its length although its value is 1,
    // and a numeric field 194 fails on its type.
    std::vector<Case> cases;
    cases.push_back({std::move(List().text(194, "0")), 0, 0});
    cases.push_back({std::move(List().text(1, "x").text(194, "65535").text(194, "1")), 0, 65535});
    cases.push_back({std::move(List().text(193, "1")), 0xD130, 0});
    cases.push_back({std::move(List().text(194, nullptr)), 0xD130, 0});
    cases.push_back({std::move(List().text(194, "")), 0xD130, 0});
    cases.push_back({std::move(List().text(194, "12a")), 0xD130, 0});
    cases.push_back({std::move(List().text(194, "65536")), 0xD130, 0});
    cases.push_back({std::move(List().text(194, "000001")), 0xD130, 0});
    cases.push_back({std::move(List().num(194, 0)), 0xD130, 0});
    for (Case &c : cases) {
        // Starts at 7 while the failing rows expect 0, so the function has to clear the result on
        // failure as well.
        TQRESULT r = 7;
        EXPECT_EQ(c.ok, tqTcpReplyResult(c.list.p, &r)) << dump(c.list.p);
        EXPECT_EQ(c.result, r) << dump(c.list.p);
    }
    EXPECT_EQ(0xD130, tqTcpReplyResult(nullptr, &result));
}

// Events use another layout than replies: ef takes the tag first, then type and method, and a
// 16-bit tag of 0 ends a list. Types 18 and 19 carry one 32-bit value here and are kept, where a
// reply carries two and drops them.
TEST(WireEvent, Fields)
{
    // A nested count only tells whether nested fields follow. With count 1, both 51 and 52 are
    // read, up to the list's own tag 0. With count 0 there is no ending tag either, so the next
    // field belongs to the outer list.
    expectDecoded(
        {
            {"numbers and texts", Bin().ef(1, 8, 2).u32(7).ef(2, 10).text("hi").ef(3, 13).u32(0).u16(0).b, 0,
             "1/2:8#7 2/0:10=hi 3/0:13~"},
            {"type 18 and 19 carry 32 bits", Bin().ef(1, 18).u32(5).ef(2, 19).u32(6).u16(0).b, 0, "1/0:18#5 2/0:19#6"},
            {"every 32-bit type", Bin().ef(1, 1).u32(1).ef(3, 3).u32(3).ef(4, 4).u32(4).ef(5, 5).u32(5).ef(7, 7).u32(7)
                                      .ef(11, 11).u32(11).u16(0).b, 0, "1/0:1#1 3/0:3#3 4/0:4#4 5/0:5#5 7/0:7#7 11/0:11#11"},
            {"nested list ends at its own tag 0, not at its count",
             Bin().ef(50, 15).u32(1).ef(51, 8).u32(1).ef(52, 8).u32(2).u16(0).ef(53, 8).u32(3).u16(0).b, 0,
             "50/0:15[51/0:8#1 52/0:8#2] 53/0:8#3"},
            {"nested count 0 reads no nested bytes", Bin().ef(50, 17).u32(0).ef(53, 8).u32(3).u16(0).b, 0,
             "50/0:17[~] 53/0:8#3"},
            {"type 0", Bin().ef(1, 0).u32(0).u16(0).b, 0xD130, ""},
            {"type 2", Bin().ef(1, 2).u32(0).u16(0).b, 0xD130, ""},
            {"type 9", Bin().ef(1, 9).u32(0).u16(0).b, 0xD130, ""},
            {"type 12", Bin().ef(1, 12).u32(0).u16(0).b, 0xD130, ""},
            {"type 14", Bin().ef(1, 14).u32(0).u16(0).b, 0xD130, ""},
            {"type 16", Bin().ef(1, 16).u32(0).u16(0).b, 0xD130, ""},
            {"type 20", Bin().ef(1, 20).u32(0).u16(0).b, 0xD130, ""},
            {"text without its NUL", Bin().ef(1, 10).u32(5).raw("abcde").u16(0).b, 0xD130, ""},
            {"huge text length", Bin().ef(1, 10).u32(0xFFFFFFF0u).raw("abcd").b, 0xD130, ""},
            {"bad type inside a nested list", Bin().ef(50, 15).u32(1).ef(51, 10).text("x").ef(52, 2).u32(0).b, 0xD130, ""},
            {"nested list never ended", Bin().ef(50, 15).u32(1).ef(51, 8).u32(1).b, TQ_MEMSTREAM_END, ""},
        },
        readEvent);

    auto nestedEvent = [](int depth) {
        Bin b;
        for (int i = 0; i < depth; i++) b.ef(100 + i, 15).u32(1);
        b.ef(1, 8).u32(42);
        // Writes depth + 1 ending tags, one for each nested list and one for the outer list, since
        // event lists do not end by count.
        for (int i = 0; i <= depth; i++) b.u16(0);
        return b.b;
    };
    // The depth limit is the same as for replies: exactly TQ_WIRE_MAX_DEPTH nested lists pass and
    // one more is refused.
    EXPECT_EQ(0, readEvent(nestedEvent(TQ_WIRE_MAX_DEPTH)).result);
    EXPECT_EQ(0xD130, readEvent(nestedEvent(TQ_WIRE_MAX_DEPTH + 1)).result);
    EXPECT_EQ(0xD130, readEvent(nestedEvent(100000)).result);
}
