// Round trips between the engine's codec and the test server's own codec,
// written apart from it: engine requests read by the server, server replies
// and events read by the engine (native build only).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "srvwire.h"
#include "tqclient/cmsgpres/connection/tqtcp.h"
#include "wiretest.h"

using wiretest::List;

namespace {

// The server's fields in the engine's dump form.
std::string dumpSrv(const std::vector<tqsrv::Field> &fields, bool reply)
{
    // An entry reads tag/method:type and then its value: =text, ~ for a null text, [..] for a
    // list, #number otherwise. So 13/0:17[21/0:8#7] is a list holding one number. The form has to
    // match wiretest::dump and expectedAtServer character for character, since the tests compare
    // the strings.
    std::string out;
    for (const tqsrv::Field &f : fields) {
        // The flag is passed down to nested lists too. Requests and events are dumped with false,
        // so these two types are expected to survive there.
        if (reply && (f.type == 18 || f.type == 19)) continue; // read and dropped
        out += (out.empty() ? "" : " ") + std::to_string(f.tag) + "/" + std::to_string(f.method) + ":" +
               std::to_string(f.type);
        if (tqsrv::isTextType(f.type)) out += f.hasText ? "=" + f.text : "~";
        else if (tqsrv::isListType(f.type)) {
            // A list whose items were all dropped dumps as [~], just like one that had none.
            std::string inner = dumpSrv(f.items, reply);
            out += inner.empty() ? "[~]" : "[" + inner + "]";
        }
        else out += "#" + std::to_string((uint32_t)f.value);
    }
    return out;
}

// The engine's list as the server should read it: fields left out go, a
// text is never null on the way up, an empty nested list has no items.
std::string expectedAtServer(const RKF_FIELD *list)
{
    std::vector<tqsrv::Field> out;
    std::string s;
    // The engine's lists have no count: tag 0 ends them, and a null list gives an empty string.
    for (const RKF_FIELD *f = list; f && f->tag; f++) {
        // These are the entries the writer leaves out: the omit method and the local types.
        // addSkipped builds the same set, so the two must change together.
        if (f->method == 1 || f->type == 2 || f->type == 9 || f->type == 12 || f->type == 14 || f->type == 16)
            continue;
        s += (s.empty() ? "" : " ") + std::to_string(f->tag) + "/" + std::to_string(f->method) + ":" +
             std::to_string(f->type);
        if (f->type == 10 || f->type == 13) {
            const char *t = reinterpret_cast<const char *>(f->value);
            s += "=" + std::string(t ? t : "");
        } else if (f->type == 15 || f->type == 17) {
            std::string inner = expectedAtServer(reinterpret_cast<const RKF_FIELD *>(f->value));
            s += inner.empty() ? "[~]" : "[" + inner + "]";
        } else {
            // Cut to 32 bits as in dumpSrv, because value is pointer-sized in the engine's record.
            s += "#" + std::to_string((uint32_t)f->value);
        }
    }
    return s;
}

// Methods that keep their number through the method characters.
const uint8_t kMethods[] = {0, 2, 3, 4, 5, 6, 10, 12, 14, 15, 16, 17, 19, 20, 40, 41, 42};

// A random field list with every kind of value the engine sends or skips.
List randomList(std::mt19937 &rng, int depth)
{
    List l;
    // From 0 to 5 entries, so empty lists come up at the top and when nested.
    int n = (int)(rng() % 6);
    for (int i = 0; i < n; i++) {
        // Tag 0 must not come up, as it would end the list early.
        uint16_t tag = (uint16_t)(1 + rng() % 6999);
        // About one entry in eight gets method 1 and must be missing at the server.
        uint8_t method = rng() % 8 == 0 ? 1 : kMethods[rng() % sizeof kMethods];
        switch (rng() % 6) {
        case 0: {
            std::string t;
            int len = (int)(rng() % 20);
            // Bytes 1 to 255: a NUL would cut the text short at c_str(), while high bytes and
            // separators such as & exercise the escaping.
            for (int k = 0; k < len; k++) t += (char)(1 + rng() % 255);
            l.text(tag, t.c_str(), method, rng() % 2 ? 10 : 13);
            break;
        }
        case 1:
            // The recursion stops at depth 4, where a list entry turns into a plain number.
            if (depth < 4) {
                l.list(tag, randomList(rng, depth + 1), method, rng() % 2 ? 15 : 17);
                break;
            }
            // fall through
        case 2: l.num(tag, rng(), 8, method); break;
        case 3: l.num(tag, rng() & 0xFFFF, 6, method); break;
        case 4: l.num(tag, rng(), (uint8_t)(rng() % 2 ? 18 : 3), method); break;
        default: l.num(tag, 0, (uint8_t)(rng() % 2 ? RKF_TYPE_BYTES : RKF_TYPE_OBJECT), method); break;
        }
    }
    return l;
}

// A random server field list for replies and events.
std::vector<tqsrv::Field> randomSrv(std::mt19937 &rng, int depth)
{
    // Types 18 and 19 are included so that replies have something to drop and events something to
    // keep. The elements are one byte each, so sizeof gives their number.
    static const uint8_t numberTypes[] = {1, 3, 4, 5, 6, 7, 8, 11, 18, 19};
    std::vector<tqsrv::Field> out;
    int n = (int)(rng() % 6);
    for (int i = 0; i < n; i++) {
        uint16_t tag = (uint16_t)(1 + rng() % 65535);
        uint8_t method = (uint8_t)(rng() % 256);
        tqsrv::Field f;
        switch (rng() % 4) {
        case 0: {
            std::string t;
            int len = (int)(rng() % 20);
            for (int k = 0; k < len; k++) t += (char)(1 + rng() % 255);
            f = tqsrv::Field::textField(tag, t, rng() % 2 ? 10 : 13);
            // One text in five is null rather than empty; the engine must show the two apart, as ~
            // and =.
            if (rng() % 5 == 0) f.hasText = false, f.text.clear();
            break;
        }
        case 1:
            if (depth < 4) {
                f = tqsrv::Field::list(tag, randomSrv(rng, depth + 1), rng() % 2 ? 15 : 17);
                break;
            }
            // fall through
        default:
            f = tqsrv::Field::number(tag, numberTypes[rng() % sizeof numberTypes], rng());
            break;
        }
        // Set last, because each branch assigns the whole field and would overwrite a method set
        // earlier.
        f.method = method;
        out.push_back(f);
    }
    return out;
}

} // namespace

TEST(WireRoundTrip, EngineRequestsReadByTheServer)
{
    // The fixed seed gives the same lists on each run of a build, so a failing round can be
    // repeated.
    std::mt19937 rng(20261213);
    for (int round = 0; round < 400; round++) {
        List l = randomList(rng, 0);
        // The round number travels as the transaction id, which ties the parsed request to this
        // round.
        l.text(193, std::to_string(round).c_str());
        TqMemStream m;
        const bool login = round % 5 == 0;
        ASSERT_EQ(0, tqTcpWriteRequest(m.get(), login ? "login" : "cmd", login ? "h.example" : nullptr, 7421, l.p));
        tqsrv::ParseResult pr = tqsrv::parseRequest(m.sent.data(), m.sent.size());
        ASSERT_EQ(tqsrv::ParseStatus::Done, pr.status) << pr.error << "\n" << m.sent;
        // The parser must stop exactly at the end of the request; otherwise the next one on the
        // same connection would be read from the wrong place.
        EXPECT_EQ(m.sent.size(), pr.consumed);
        EXPECT_EQ(login ? "login" : "cmd", pr.request.command);
        EXPECT_EQ(login, pr.request.hasHost);
        if (login) {
            EXPECT_EQ("h.example", pr.request.host);
        }
        EXPECT_EQ(std::to_string(round), pr.request.transactionId());
        EXPECT_EQ(expectedAtServer(l.p), dumpSrv(pr.request.fields, false)) << m.sent;
    }
}

TEST(WireRoundTrip, ServerRepliesAndEventsReadByTheEngine)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 400; round++) {
        std::vector<tqsrv::Field> fields = randomSrv(rng, 0);
        fields.push_back(tqsrv::Field::textField(194, "0"));

        std::string reply = tqsrv::writeReply(fields);
        TqMemStream m;
        m.setInput(reply);
        char lead[4];
        // The first four bytes are taken off the stream and handed to the reader as its lead, so
        // the reader has to join them to the rest.
        ASSERT_EQ(0, m.get()->receiveExact(m.get()->context, lead, 4));
        TQ_REPLY_HEAD head;
        RKF_FIELD *list = nullptr;
        ASSERT_EQ(0, tqTcpReadReply(m.get(), lead, 4, &head, &list));
        EXPECT_EQ(200u, head.status);
        EXPECT_EQ(reply.size(), m.pos);
        EXPECT_EQ(dumpSrv(fields, true), wiretest::dump(list));
        // Starts at 1 so that the 0 checked below can only come from the call.
        TQRESULT result = 1;
        EXPECT_EQ(0, tqTcpReplyResult(list, &result));
        EXPECT_EQ(0, result);
        // The same pointer receives the event's list below, so the reply's list is freed first.
        tqFieldListFree(&list);

        std::string event = tqsrv::writeEvent(fields);
        TqMemStream e;
        e.setInput(event);
        uint32_t leadIn = 0;
        // The event reader starts after the lead-in, so the caller consumes those four bytes
        // itself.
        ASSERT_EQ(0, e.get()->receiveExact(e.get()->context, &leadIn, 4));
        EXPECT_EQ((uint32_t)TQ_EVENT_LEAD_IN, leadIn);
        ASSERT_EQ(0, tqTcpReadEventFields(e.get(), &list));
        EXPECT_EQ(event.size(), e.pos);
        EXPECT_EQ(dumpSrv(fields, false), wiretest::dump(list));
        tqFieldListFree(&list);
    }
}

TEST(WireRoundTrip, ServerMalformedOutputIsRefused)
{
    using tqsrv::Malform;
    std::vector<tqsrv::Field> fields = {tqsrv::Field::textField(194, "0")};
    for (Malform m : {Malform::TypeOutOfRange, Malform::TextWithoutNul, Malform::DeepNesting, Malform::HugeLength}) {
        std::string reply = tqsrv::writeReply(fields, m);
        TqMemStream r;
        r.setInput(reply);
        TQ_REPLY_HEAD head;
        RKF_FIELD *list = nullptr;
        // No lead is passed here, so the reader takes the whole head from the stream.
        EXPECT_EQ(0xD130, tqTcpReadReply(r.get(), nullptr, 0, &head, &list)) << (int)m;
        EXPECT_EQ(nullptr, list);

        // Drops the four lead-in bytes, which tqTcpReadEventFields does not expect.
        std::string event = tqsrv::writeEvent(fields, m).substr(4);
        TqMemStream e;
        e.setInput(event);
        EXPECT_EQ(0xD130, tqTcpReadEventFields(e.get(), &list)) << (int)m;
        EXPECT_EQ(nullptr, list);
    }
    // A redirect, and a reply without tag 194.
    std::string redirect = tqsrv::writeRedirect("https://elsewhere.example:7521/");
    TqMemStream r;
    r.setInput(redirect);
    TQ_REPLY_HEAD head;
    RKF_FIELD *list = nullptr;
    // A redirect comes back as an error code, yet the head is filled with the target's host, port
    // and scheme.
    EXPECT_EQ(0xD136, tqTcpReadReply(r.get(), nullptr, 0, &head, &list));
    EXPECT_STREQ("elsewhere.example", head.host);
    EXPECT_EQ(7521u, head.port);
    EXPECT_EQ(1, head.https);
    std::string no194 = tqsrv::writeReply({tqsrv::Field::textField(193, "3")});
    TqMemStream n;
    n.setInput(no194);
    // Without tag 194 the reply still decodes; only asking for its result fails, so the list
    // exists and has to be freed.
    ASSERT_EQ(0, tqTcpReadReply(n.get(), nullptr, 0, &head, &list));
    TQRESULT result;
    EXPECT_EQ(0xD130, tqTcpReplyResult(list, &result));
    tqFieldListFree(&list);
}

namespace {

// The count the request announces for the nested list with this tag (the
// first one on the wire).
uint32_t announcedCount(const std::string &sent, uint16_t tag)
{
    // The text on both sides of the number makes the match exact: tag 13 does not match 130 or
    // 313.
    std::string key = "&ntag=" + std::to_string(tag) + "&cmd=";
    size_t at = sent.find(key);
    if (at == std::string::npos) return UINT32_MAX;
    // The value follows the method in an entry, so the next &val= belongs to this tag. For a list
    // it is the count, and stoul stops at the & after it.
    at = sent.find("&val=", at);
    return (uint32_t)std::stoul(sent.substr(at + 5));
}

// Among sent entries, every kind the writer leaves out: method 1 and the
// local types (bytes, named lists, handles, objects).
void addSkipped(List &l, uint16_t tag)
{
    l.num(tag, 5, RKF_TYPE_LONG, RKF_METHOD_OMIT);
    l.text(tag, "left out", RKF_METHOD_OMIT);
    // These carry the default method, so it is the type alone that keeps them off the wire.
    for (uint8_t type : {2, 9, 12, 14, 16}) l.num(tag, 0, type);
}

} // namespace

TEST(WireRoundTrip, NestedListsAnnounceTheEntriesWritten)
{
    List inner;
    inner.num(21, 7);
    addSkipped(inner, 22);
    inner.text(23, "inner text");
    List outer;
    addSkipped(outer, 11);
    outer.num(12, 9, 6);
    outer.list(13, std::move(inner), 0, RKF_TYPE_MULTI);
    addSkipped(outer, 14);
    outer.text(15, "after");
    List top;
    top.list(300, std::move(outer));
    top.text(193, "42");
    TqMemStream m;
    ASSERT_EQ(0, tqTcpWriteRequest(m.get(), "cmd", nullptr, 0, top.p));
    // outer holds 17 entries, 14 of them skipped, which leaves tags 12, 13 and 15. inner holds 9
    // and keeps 21 and 23. A count taken before skipping would announce 17 and 9.
    EXPECT_EQ(3u, announcedCount(m.sent, 300)) << m.sent;
    EXPECT_EQ(2u, announcedCount(m.sent, 13)) << m.sent;
    tqsrv::ParseResult pr = tqsrv::parseRequest(m.sent.data(), m.sent.size());
    ASSERT_EQ(tqsrv::ParseStatus::Done, pr.status) << pr.error << "\n" << m.sent;
    EXPECT_EQ(m.sent.size(), pr.consumed);
    EXPECT_EQ("300/0:15[12/0:6#9 13/0:17[21/0:8#7 23/0:10=inner text] 15/0:10=after] 193/0:10=42",
              dumpSrv(pr.request.fields, false));
    EXPECT_EQ("42", pr.request.transactionId());
}

// A list built by adding fields holds at most RKF_MAX_FIELDS; the writer
// walks any list it is given up to its end mark, so one laid out by hand
// shows that a count past 16 bits goes out whole.
TEST(WireRoundTrip, ANestedListPast65535EntriesCarriesItsFullCount)
{
    // Cut to 16 bits, this count would go out as 4464.
    const uint32_t kWritten = 70000;
    std::vector<RKF_FIELD> nested;
    for (uint32_t i = 0; i < kWritten; i++) {
        RKF_FIELD f{};
        f.tag = (uint16_t)(1 + i % 6999);
        f.type = RKF_TYPE_LONG;
        f.value = i;
        nested.push_back(f);
        // Adds 70 omitted copies, at i = 0, 1000 and so on to 69000, spread among the sent
        // entries.
        if (i % 1000 == 0) { // left out, so not counted
            f.method = RKF_METHOD_OMIT;
            nested.push_back(f);
        }
    }
    nested.push_back(RKF_FIELD{});
    static const char kId[] = "7";
    RKF_FIELD top[3] = {};
    top[0].tag = 300;
    top[0].type = RKF_TYPE_LIST;
    // Taken only after the last push_back, since growth can move the vector's storage. nested must
    // outlive the write.
    top[0].value = reinterpret_cast<uintptr_t>(nested.data());
    top[1].tag = 193;
    top[1].type = RKF_TYPE_TEXT;
    // The length includes the closing NUL, so it is 2 here.
    top[1].length = sizeof kId;
    top[1].value = reinterpret_cast<uintptr_t>(kId);
    TqMemStream m;
    ASSERT_EQ(0, tqTcpWriteRequest(m.get(), "cmd", nullptr, 0, top));
    EXPECT_EQ(kWritten, announcedCount(m.sent, 300));
    tqsrv::ParseResult pr = tqsrv::parseRequest(m.sent.data(), m.sent.size());
    ASSERT_EQ(tqsrv::ParseStatus::Done, pr.status) << pr.error;
    // Exactly two top-level fields show that no nested entry spilled out of its list; the checks
    // below index both.
    ASSERT_EQ(2u, pr.request.fields.size());
    const std::vector<tqsrv::Field> &items = pr.request.fields[0].items;
    ASSERT_EQ(kWritten, items.size());
    // The last value, 69999, shows that the end of the list arrived and not just the right number
    // of items.
    EXPECT_EQ(kWritten - 1, (uint32_t)items.back().value);
    EXPECT_EQ(193, pr.request.fields[1].tag);
    EXPECT_EQ("7", pr.request.transactionId());
}
