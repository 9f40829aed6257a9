// The test server's codec against hand-written bytes: requests as the
// clients write them, replies and events as the clients read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "srvjson.h"
#include "srvwire.h"

using namespace tqsrv;

namespace {

// The CRLF after the body is what ends a request: there is no length header, so the parser finds
// the end of the body by it. An empty body gives three CRLFs in a row after the version.
std::string post(const std::string &command, const std::string &body)
{
    return "POST /" + command + " HTTP/1.0\r\n\r\n" + body + "\r\n";
}

// Parses from the first byte in one call, with no state kept between calls. Tests that feed a
// request in pieces use RequestParser directly.
ParseResult parse(const std::string &bytes, const ParseLimits &limits = ParseLimits())
{
    return parseRequest(bytes.data(), bytes.size(), limits);
}

// Two lowercase digits per byte, so expected bytes can be written as adjacent string literals, one
// group per wire field.
std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The loop variable is unsigned because a plain char may be signed: a byte such as 0xf0 would
    // then shift to a negative index into digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

TEST(SrvRequest, EscapedTextAndNumber)
{
    // The value of 147 carries its ampersand as %26, since a bare one would begin the next part of
    // the field. Its last two escapes use lowercase hex digits and are the two UTF-8 bytes of one
    // character.
    ParseResult r = parse(post("setinfo", "&ntag=146&cmd=0&val=a+b&type=10&ntag=196&cmd=0&val=3&type=8"
                                          "&ntag=147&cmd=0&val=x+%26%c3%a9&type=10"));
    ASSERT_EQ(r.status, ParseStatus::Done) << r.error;
    EXPECT_EQ(r.request.command, "setinfo");
    ASSERT_EQ(r.request.fields.size(), 3u);
    const Field &text = r.request.fields[0];
    EXPECT_EQ(text.tag, 146);
    EXPECT_EQ(text.method, 0);
    EXPECT_EQ(text.type, 10);
    EXPECT_TRUE(text.hasText);
    EXPECT_EQ(text.text, "a b");
    const Field &num = r.request.fields[1];
    EXPECT_EQ(num.tag, 196);
    EXPECT_EQ(num.type, 8);
    EXPECT_EQ(num.value, 3u);
    // "x+%26%c3%a9" decodes piece by piece: the plus becomes a space, %26 the ampersand, and the
    // last two escapes the bytes c3 and a9.
    EXPECT_EQ(r.request.fields[2].text, "x &\xc3\xa9");
}

TEST(SrvRequest, NestedCountGovernsTheNestedList)
{
    // The count of a nested list is the number of entries written: entries of
    // method 1 and of the local types (2, 9, 12, 14, 16) are left out by the
    // writer and not counted. Three entries, one of them left out, are
    // announced as 2 and followed by those two only; the next field is
    // top-level again.
    ParseResult r = parse(post("addcontact",
                               "&ntag=140&cmd=G&val=2&type=15"
                               "&ntag=151&cmd=0&val=2&type=10"
                               "&ntag=152&cmd=E&val=away&type=10"
                               "&ntag=193&cmd=0&val=12&type=10"));
    ASSERT_EQ(r.status, ParseStatus::Done) << r.error;
    // Two top-level fields, 140 and 193: the count of 2 took 151 and 152 into the list, so 193
    // falls outside it.
    ASSERT_EQ(r.request.fields.size(), 2u);
    const Field &list = r.request.fields[0];
    EXPECT_EQ(list.method, 4);
    EXPECT_EQ(list.value, 2u);
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_EQ(list.items[0].tag, 151);
    EXPECT_EQ(list.items[1].tag, 152);
    EXPECT_EQ(list.items[1].method, 10);
    // The transaction id is the text of the top-level field 193. Were the count misread and 193
    // taken into the list, this would fail.
    EXPECT_EQ(r.request.transactionId(), "12");

    // A list that ends together with the list around it: both close there.
    r = parse(post("x", "&ntag=140&cmd=0&val=2&type=15"
                        "&ntag=5&cmd=0&val=1&type=8"
                        "&ntag=141&cmd=0&val=1&type=17"
                        "&ntag=6&cmd=0&val=2&type=8"
                        "&ntag=193&cmd=0&val=3&type=10"));
    ASSERT_EQ(r.status, ParseStatus::Done) << r.error;
    // Field 140 announces two entries, 5 and 141, and 141 announces one, 6. Reading 6 fills 141,
    // which in turn is the second entry of 140, so both lists close at once and 193 is top-level.
    ASSERT_EQ(r.request.fields.size(), 2u);
    ASSERT_EQ(r.request.fields[0].items.size(), 2u);
    ASSERT_EQ(r.request.fields[0].items[1].items.size(), 1u);
    EXPECT_EQ(r.request.fields[0].items[1].items[0].tag, 6);
    EXPECT_EQ(r.request.transactionId(), "3");

    // A count of 0 carries no nested fields.
    r = parse(post("x", "&ntag=141&cmd=0&val=0&type=17&ntag=193&cmd=0&val=1&type=10"));
    ASSERT_EQ(r.status, ParseStatus::Done) << r.error;
    ASSERT_EQ(r.request.fields.size(), 2u);
    EXPECT_TRUE(r.request.fields[0].items.empty());
}

TEST(SrvRequest, EveryOtherTypeIsA32BitNumber)
{
    // Left out are the text types (10, 13), the lists (15, 17), type 0 and the local types. Type
    // 18 is 8 bytes wide in a reply but a 32-bit number here, and types such as 99 are accepted in
    // a request although fieldsFromJson refuses them.
    for (int type : {1, 3, 4, 5, 6, 7, 8, 11, 18, 19, 20, 21, 99, 255}) {
        // 4294967295 is the largest value that fits in 32 bits; BadRequests checks that one more
        // is refused.
        ParseResult r = parse(post("n", "&ntag=7&cmd=0&val=4294967295&type=" + std::to_string(type)));
        ASSERT_EQ(r.status, ParseStatus::Done) << type << ": " << r.error;
        ASSERT_EQ(r.request.fields.size(), 1u);
        EXPECT_EQ(r.request.fields[0].type, type);
        EXPECT_EQ(r.request.fields[0].value, 0xFFFFFFFFu) << type;
    }
}

TEST(SrvRequest, MethodCharacters)
{
    // Method 18 (like every method without a character of its own) travels as "0".
    const struct { char c; int method; } table[] = {
        {'0', 0}, {'2', 2}, {'3', 3}, {'G', 4}, {'1', 5}, {'F', 6}, {'E', 10}, {'D', 12}, {'C', 14},
        {'B', 15}, {'A', 16}, {'9', 17}, {'8', 19}, {'7', 20}, {'6', 40}, {'5', 41}, {'4', 42},
    };
    for (const auto &row : table) {
        ParseResult r = parse(post("m", std::string("&ntag=5&cmd=") + row.c + "&val=1&type=8"));
        ASSERT_EQ(r.status, ParseStatus::Done) << row.c;
        EXPECT_EQ(r.request.fields[0].method, row.method) << row.c;
    }
    // H is the letter just past G, the highest one in use, and the method must be exactly one
    // character, so "00" is refused rather than read as 0.
    EXPECT_EQ(parse(post("m", "&ntag=5&cmd=H&val=1&type=8")).status, ParseStatus::Bad);
    EXPECT_EQ(parse(post("m", "&ntag=5&cmd=00&val=1&type=8")).status, ParseStatus::Bad);
}

TEST(SrvRequest, LoginHostHeader)
{
    // The dots of the address are written as %2e because a raw dot in a text is refused, as
    // BadRequests shows.
    std::string login = "POST /login HTTP/1.0\r\nHost: chat.example.net:7421\r\n\r\n"
                        "&ntag=24&cmd=0&val=127%2e0%2e0%2e1&type=10&ntag=193&cmd=0&val=1&type=10\r\n";
    ParseResult r = parse(login);
    ASSERT_EQ(r.status, ParseStatus::Done) << r.error;
    EXPECT_TRUE(r.request.hasHost);
    EXPECT_EQ(r.request.host, "chat.example.net");
    EXPECT_EQ(r.request.port, 7421u);
    EXPECT_EQ(r.request.fields[0].text, "127.0.0.1");
    // The consumed length includes the CRLF that ends the body, so the next request begins exactly
    // there.
    EXPECT_EQ(r.consumed, login.size());

    // An IPv6 host keeps its colons; the port is after the last one.
    r = parse("POST /login HTTP/1.0\r\nHost: ::1:80\r\n\r\n\r\n");
    ASSERT_EQ(r.status, ParseStatus::Done) << r.error;
    EXPECT_EQ(r.request.host, "::1");
    EXPECT_EQ(r.request.port, 80u);

    // The Host header is required for login, while the other commands in these tests parse without
    // one. The second case has a port above 65535.
    EXPECT_EQ(parse("POST /login HTTP/1.0\r\n\r\n\r\n").status, ParseStatus::Bad);
    EXPECT_EQ(parse("POST /login HTTP/1.0\r\nHost: h:99999\r\n\r\n\r\n").status, ParseStatus::Bad);
}

TEST(SrvRequest, EveryPrefixIsIncompleteAndTheRestIsLeft)
{
    std::string one = post("a", "&ntag=146&cmd=0&val=a+b&type=10&ntag=140&cmd=0&val=1&type=15"
                                "&ntag=1&cmd=0&val=9&type=6");
    // The longest prefix lacks just the final LF. A cut inside an escape, a number or the nested
    // list must give Incomplete, not Bad, or a request split between two reads would be refused.
    for (size_t n = 0; n < one.size(); n++) {
        ParseResult r = parseRequest(one.data(), n);
        ASSERT_EQ(r.status, ParseStatus::Incomplete) << n;
    }
    // With two requests in one buffer the parser stops after the first and reports its length; the
    // caller drops that many bytes and parses again.
    std::string two = one + post("b", "");
    ParseResult r = parse(two);
    ASSERT_EQ(r.status, ParseStatus::Done);
    EXPECT_EQ(r.consumed, one.size());
    r = parse(two.substr(r.consumed));
    ASSERT_EQ(r.status, ParseStatus::Done);
    EXPECT_EQ(r.request.command, "b");
    EXPECT_TRUE(r.request.fields.empty());
}

TEST(SrvRequest, PiecesAreNotReadAgain)
{
    // A 4 MiB body in 1 KiB pieces, as a slow sender would give it: the
    // same request as in one piece, for about the same work.
    std::string big(1u << 20, 'a');
    std::string body;
    for (int i = 0; i < 3; i++) body += "&ntag=146&cmd=0&val=" + big + "&type=10";
    // The replace puts the escape %41 over the first three of the 1 MiB of digits, so the decoded
    // text starts with "A1". The escape near the start shows that long texts are still decoded
    // when they arrive in pieces.
    body += "&ntag=140&cmd=0&val=2&type=15&ntag=1&cmd=0&val=5&type=8&ntag=2&cmd=0&val=" +
            std::string(1u << 20, '1').replace(0, 3, "%41") + "&type=13";
    std::string bytes = post("big", body) + post("next", "");

    RequestParser whole;
    ASSERT_EQ(whole.feed(bytes.data(), bytes.size()), ParseStatus::Done) << whole.error();

    RequestParser pieces;
    const size_t kPiece = 1024;
    size_t n = 0, feeds = 0;
    ParseStatus st = ParseStatus::Incomplete;
    while (st == ParseStatus::Incomplete && n < bytes.size()) {
        // n is the total received so far, not the size of a piece: feed gets the buffer from its
        // first byte on each call and must itself remember how far it has read.
        n = std::min(n + kPiece, bytes.size());
        st = pieces.feed(bytes.data(), n);
        feeds++;
    }
    ASSERT_EQ(st, ParseStatus::Done) << pieces.error();
    EXPECT_EQ(pieces.consumed(), whole.consumed());
    // Comparing the written replies compares the whole field trees, nested entries included,
    // without a field-by-field walk.
    EXPECT_EQ(writeReply(pieces.request().fields), writeReply(whole.request().fields));
    ASSERT_EQ(pieces.request().fields.size(), 4u);
    EXPECT_EQ(pieces.request().fields[3].items[1].text.substr(0, 2), "A1");
    // A part's name can straddle pieces and is looked at again then.
    EXPECT_LE(pieces.examined(), whole.examined() + feeds * 8);
    // Reading from the start on each of the roughly 4096 feeds would examine about 8 GiB in total.
    // The bound of 8 extra bytes per feed allows some 32 KiB.
    EXPECT_LE(whole.examined(), 3 * bytes.size());

    // After reset() the parser reads the request behind.
    pieces.reset();
    // After reset() the parser takes the pointer it is given as the start of a request, so the
    // buffer is advanced by the length of the first one.
    size_t used = whole.consumed();
    ASSERT_EQ(pieces.feed(bytes.data() + used, bytes.size() - used), ParseStatus::Done);
    EXPECT_EQ(pieces.request().command, "next");
}

TEST(SrvRequest, BadRequests)
{
    // Each round opens one more list with a single entry. deepOk drops one of the 33 lists, and
    // the number appended to both fills the innermost, so 32 levels are accepted and 33 refused.
    std::string deep, deepOk;
    for (int i = 0; i < 33; i++) deep += "&ntag=1&cmd=0&val=1&type=15";
    deepOk = deep.substr(strlen("&ntag=1&cmd=0&val=1&type=15"));
    deep += "&ntag=2&cmd=0&val=1&type=8";
    deepOk += "&ntag=2&cmd=0&val=1&type=8";
    EXPECT_EQ(parse(post("d", deepOk)).status, ParseStatus::Done);

    const struct { const char *name; std::string bytes; } table[] = {
        {"garbage at once", "GET / HTTP/1.0"},
        {"other version", "POST /a HTTP/1.1\r\n\r\n\r\n"},
        {"empty command", "POST / HTTP/1.0\r\n\r\n\r\n"},
        {"type above 255", post("a", "&ntag=1&cmd=0&val=1&type=256")},
        {"type never sent", post("a", "&ntag=1&cmd=0&val=1&type=2")},
        {"handle never sent", post("a", "&ntag=1&cmd=0&val=1&type=16")},
        {"named list never sent", post("a", "&ntag=1&cmd=0&val=1&type=9")},
        {"type 0", post("a", "&ntag=1&cmd=0&val=1&type=0")},
        {"tag 0", post("a", "&ntag=0&cmd=0&val=1&type=8")},
        {"tag too large", post("a", "&ntag=65536&cmd=0&val=1&type=8")},
        {"number too large", post("a", "&ntag=1&cmd=0&val=4294967296&type=8")},
        {"number with sign", post("a", "&ntag=1&cmd=0&val=-1&type=8")},
        {"short escape", post("a", "&ntag=1&cmd=0&val=ab%2&type=10")},
        {"escaped NUL", post("a", "&ntag=1&cmd=0&val=a%00&type=10")},
        {"raw byte in text", post("a", "&ntag=1&cmd=0&val=a.b&type=10")},
        {"parts out of order", post("a", "&ntag=1&val=1&cmd=0&type=8")},
        {"count above entries", post("a", "&ntag=1&cmd=0&val=3&type=15&ntag=2&cmd=0&val=1&type=8")},
        {"nested too deep", post("a", deep)},
        {"trailing bytes", post("a", "&ntag=1&cmd=0&val=1&type=8x")},
        {"CR without LF", "POST /a HTTP/1.0\r\n\r\n&ntag=1&cmd=0&val=1&type=8\rx"},
        {"count above 32 bits", post("a", "&ntag=1&cmd=0&val=4294967296&type=15")},
    };
    for (const auto &row : table) {
        ParseResult r = parse(row.bytes);
        EXPECT_EQ(r.status, ParseStatus::Bad) << row.name;
        EXPECT_FALSE(r.error.empty()) << row.name;
    }

    // Limits on lengths: refused before the whole request has arrived.
    ParseLimits small;
    // The three limits are small enough to be hit one after the other below; the complete request
    // with a 9-character text fails on maxText alone.
    small.maxText = 8;
    small.maxBody = 64;
    small.maxHead = 64;
    EXPECT_EQ(parse(post("a", "&ntag=1&cmd=0&val=123456789&type=10"), small).status, ParseStatus::Bad);
    // The value is unfinished, yet already too long: 8 characters take at most 24 bytes even if
    // each is a three-byte escape, and 25 have come. The body is 18 + 25 = 43 bytes, still under
    // maxBody.
    EXPECT_EQ(parse("POST /a HTTP/1.0\r\n\r\n&ntag=1&cmd=0&val=" + std::string(25, 'x'), small).status,
              ParseStatus::Bad);
    // Here the body is 18 + 50 + 7 = 75 bytes, over its limit of 64, and no CRLF is needed for the
    // refusal.
    EXPECT_EQ(parse("POST /a HTTP/1.0\r\n\r\n&ntag=1&cmd=0&val=" + std::string(50, '1') + "&type=8", small).status,
              ParseStatus::Bad);
    // The head has reached 18 + 3 + 64 = 85 bytes without its closing empty line, so waiting for
    // more could not help.
    EXPECT_EQ(parse("POST /a HTTP/1.0\r\nX: " + std::string(64, 'x'), small).status, ParseStatus::Bad);
    // A body of exactly the limit is taken, with a longer request behind it.
    small.maxText = 64;
    // 18 bytes before the value, 38 of value and 8 of type make 64. The closing CRLF does not
    // count towards maxBody, nor do the bytes of the next request. One more character makes 65 and
    // is refused. maxText was raised first so that it does not decide these cases.
    std::string full = post("a", "&ntag=1&cmd=0&val=" + std::string(38, 'a') + "&type=10");
    ParseResult r = parse(full + post("b", std::string(200, 'x')), small);
    ASSERT_EQ(r.status, ParseStatus::Done) << r.error;
    EXPECT_EQ(r.consumed, full.size());
    EXPECT_EQ(parse(post("a", "&ntag=1&cmd=0&val=" + std::string(39, 'a') + "&type=10"), small).status,
              ParseStatus::Bad);
}

// A reply field is the type (1 byte), method (1), tag (2) and a 4-byte value, text length or entry
// count, numbers low byte first. A text length includes its NUL. The reply ends with one zero byte
// where the next type would stand.
TEST(SrvWrite, ReplyBytes)
{
    std::vector<Field> fields = {
        Field::textField(193, "5"),
        Field::textField(194, "0"),
        Field::number(196, 8, 3),
        Field::list(140, {Field::textField(151, "ab"), Field::number(7, 6, 0x1234, 2)}),
        Field::number(300, 18, 0x0102030405060708ull),
        Field::textField(153, ""),
    };
    // A null text differs from an empty one on the wire: its length is 0 and no bytes follow,
    // while "" has length 1 for the NUL.
    Field null = Field::textField(154, "");
    null.hasText = false;
    fields.push_back(null);
    std::string out = writeReply(fields);
    std::string head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
    ASSERT_EQ(out.substr(0, head.size()), head);
    EXPECT_EQ(hex(out.substr(head.size())),
              "0a00c1000200000035" "00"          // 193 "5"
              "0a00c2000200000030" "00"          // 194 "0"
              "0800c40003000000"                 // 196 = 3
              "0f008c0002000000"                 // 140, exactly 2 entries, no end mark
              "0a0097000300000061" "6200"        //   151 "ab"
              "0602070034120000"                 //   7 = 0x1234, method 2
              "12002c010807060504030201"         // 300, type 18: 8 bytes
              "0a00990001000000" "00"            // 153 "" (just the NUL)
              "0a009a0000000000"                 // 154 null text
              "00");                             // end
}

// An event orders its fields differently from a reply: tag (2 bytes), method (1), type (1), then
// the 4-byte value. Its end mark is therefore two zero bytes, a tag of 0, and a list with entries
// gets one of its own.
TEST(SrvWrite, EventBytes)
{
    std::string out = writeEvent({
        Field::number(10, 8, 2),
        Field::list(140, {Field::textField(151, "a")}, 17),
        Field::list(141, {}),
        Field::number(11, 18, 9),
    });
    EXPECT_EQ(hex(out),
              "64000000"                 // lead-in 100
              "0a00" "00" "08" "02000000"
              "8c00" "00" "11" "01000000"  // 140, one entry, then its own end mark
              "9700" "00" "0a" "02000000" "6100"
              "0000"
              "8d00" "00" "0f" "00000000"  // 141, count 0: nothing follows
              "0b00" "00" "12" "09000000"  // type 18 in an event: 4 bytes
              "0000");
}

// Each malformed kind is one field with tag 9001 (bytes 29 23) written in place of, or after,
// valid fields, and the end mark still follows, so a client meets exactly one defect.
TEST(SrvWrite, MalformedOutput)
{
    std::string head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
    std::string body = hex(writeReply({}, Malform::TypeOutOfRange).substr(head.size()));
    EXPECT_EQ(body, "1400292301000000" "00");
    body = hex(writeReply({}, Malform::TextWithoutNul).substr(head.size()));
    EXPECT_EQ(body, "0a002923050000006162636465" "00");
    body = hex(writeReply({}, Malform::HugeLength).substr(head.size()));
    // The length says 0xfffffff0 but four bytes of text follow, so a reader that trusts it would
    // run far past the end.
    EXPECT_EQ(body, "0a002923f0ffffff61626364" "00");
    std::string deep = writeReply({}, Malform::DeepNesting).substr(head.size());
    // 100 list headers of 8 bytes, one more 8-byte field inside and the end byte: 809 bytes.
    EXPECT_EQ(deep.size(), 100u * 8 + 8 + 1);
    EXPECT_EQ(hex(deep.substr(0, 16)), "0f002923010000000f00292301000000");

    EXPECT_EQ(hex(writeEvent({}, Malform::TextWithoutNul)), "64000000" "2923000a050000006162636465" "0000");
    EXPECT_EQ(writeRedirect("https://127.0.0.1:7421/"),
              "HTTP/1.0 301 Moved Permanently\r\nLocation: https://127.0.0.1:7421/\r\n\r\n");
}

TEST(SrvJson, FieldsRoundTrip)
{
    Json j = Json::parse(R"([{"tag":146,"type":10,"text":"a b"},{"tag":1,"type":13,"text":null},
        {"tag":140,"type":15,"method":4,"items":[{"tag":7,"type":8,"value":9}]}])");
    std::vector<Field> f = fieldsFromJson(j);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].text, "a b");
    EXPECT_FALSE(f[1].hasText);
    EXPECT_EQ(f[2].method, 4);
    ASSERT_EQ(f[2].items.size(), 1u);
    EXPECT_EQ(f[2].items[0].value, 9u);
    EXPECT_EQ(fieldsFromJson(fieldsToJson(f)).size(), 3u);
    // Equal bytes show that methods, values, null texts and nesting survive the round trip, which
    // the count of 3 above could not.
    EXPECT_EQ(writeReply(fieldsFromJson(fieldsToJson(f))), writeReply(f));

    // In order: an object instead of an array, a missing tag, a tag beyond 16 bits, a text where a
    // number belongs, and items that are not an array.
    for (const char *bad : {R"({"tag":1})", R"([{"type":8}])", R"([{"tag":70000,"type":8}])",
                            R"([{"tag":1,"type":8,"value":"x"}])", R"([{"tag":1,"type":15,"items":5}])"}) {
        EXPECT_THROW(fieldsFromJson(Json::parse(bad)), std::runtime_error) << bad;
    }

    // Fields that cannot be sent: tag 0 and type 0 end a list early, the
    // local types are never sent and types from 20 up are no reader's.
    for (const char *bad : {R"([{"tag":0,"type":8,"value":1}])", R"([{"tag":1,"type":0,"value":1}])",
                            R"([{"tag":1,"type":2}])", R"([{"tag":1,"type":9}])", R"([{"tag":1,"type":12}])",
                            R"([{"tag":1,"type":14}])", R"([{"tag":1,"type":16}])", R"([{"tag":1,"type":20}])",
                            R"([{"tag":1,"type":15,"items":[{"tag":2,"type":17,"items":[{"tag":3,"type":14}]}]}])"}) {
        // The last row hides a local type two lists down, so the check has to descend into nested
        // items.
        EXPECT_THROW(fieldsFromJson(Json::parse(bad)), std::runtime_error) << bad;
    }
    // 19 is the highest type accepted. Method 1 passes too, although the clients' writer leaves
    // such entries out.
    EXPECT_NO_THROW(fieldsFromJson(Json::parse(R"([{"tag":1,"type":19,"method":1,"value":1}])")));
}
