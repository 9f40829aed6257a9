// The archive results made from texts: results pages, summaries, sessions
// with their events, conference results, the texts they give out in both
// encodings, fetching a hit's session once, and their references.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/archive/tqarc.h"
#include "tqclient/cmsgpres/archive/tqarcxml.h"
#include "tqtestget.h"

namespace {
// Ten evt elements, of which eight become events: pidx 5 names no user in the part element, and
// the evt at 5F5E1007 has no type. pidx and sidx count the users of part from 1, so pidx 3 is cy.
// Three usr elements stand in part and three more inside evts, which makes the six participants
// that the tests below expect. Changing an evt or a usr here shifts those counts in several tests.
const char kSession[] =
    "<conv time=\"5F5E1000\" type=\"1\" cid=\"{1}\">\n"
    "<part>\n"
    " <usr uid=\"ann\" oid=\"Ann.Oid\" fn=\"Ann\" ln=\"Lee\" name=\"Ann Lee\"/>\n"
    " <usr uid=\"bob\" dn=\"cn=bob,o=x\" fn=\"Bob\" name=\"Bob Ray\"/>\n"
    " <usr uid=\"cy\" oid=\"cy.oid\" name=\"Cy\"/>\n"
    "</part>\n"
    "<evt type=\"1\" time=\"5F5E1001\"><usr oid=\"Ann.Oid\" fn=\"Ann\" name=\"Ann Lee\"/></evt>\n"
    "<evt type=\"4\" time=\"5F5E1002\" pidx=\"1\"><usr dn=\"cn=bob,o=x\" fn=\"Bob\"/></evt>\n"
    "<evt type=\"6\" time=\"5F5E1003\" pidx=\"2\"><![CDATA[{\\rtf1 hi}]]><txt>hi &amp; bye</txt>"
    "<msg_type>2</msg_type><not_type>7</not_type><extra><txt>not this</txt></extra></evt>\n"
    "<evt type=\"6\" time=\"5F5E1004\" pidx=\"5\"><txt>dropped: no fifth user</txt></evt>\n"
    "<evt type=\"13\" time=\"5F5E1005\" pidx=\"1\" sidx=\"2\"><txt>away</txt></evt>\n"
    "<evt type=\"6\" time=\"5F5E1006\" pidx=\"3\"><![CDATA[]]><txt></txt></evt>\n"
    "<evt time=\"5F5E1007\" pidx=\"1\"/>\n"
    "<evt type=\"1\" time=\"5F5E1008\"><usr fn=\"no id\"/></evt>\n"
    "<evt type=\"2\" time=\"5F5E1009\"/>\n"
    "<evt type=\"3\" time=\"5F5E100A\" pidx=\"3\"/>\n"
    "</conv>";

// A hit: the summary in its conv element, participants, the session's
// reference.
std::string hit(const char *part = "<part><usr oid=\"ann\" fn=\"Ann\" ln=\"Lee\" name=\"Ann Lee\"/>"
                                   "<usr oid=\"BOB\" name=\"Bob\"/><usr x=\"ignored\"/></part>")
{
    // The third usr of the default part has neither oid nor dn, so a summary of this hit counts
    // two participants. Passing an empty part gives a hit that names nobody, which is what forces
    // the session to be fetched.
    return std::string("<conv time=\"5F5E1000\" type=\"2\" cid=\"{1}\">Hi &lt;all&gt;\r\n&amp; bye</conv>") + part +
           "<aid>A7</aid><file>F7</file><slen>12</slen>";
}

// Wraps the hits in a results text. The len attribute must be the hit's byte length, because the
// reader sizes its copy from it. Hits are numbered from 1 here, while TQArcGetSearchResult counts
// from 0: the first hit is number 1 and index 0.
std::string results(const std::vector<std::string> &hits)
{
    std::string x = "<results>";
    for (size_t i = 0; i < hits.size(); i++)
        x += "<hit number=\"" + std::to_string(i + 1) + "\"><iteminfo len=\"" + std::to_string(hits[i].size()) +
             "\">" + hits[i] + "</iteminfo></hit>";
    return x + "</results>";
}

// The archive connection's part, as the tests play it.
int g_fetches;
// The last request text the fetcher was given, copied so that a test can compare it after the call
// has returned.
std::string g_request;
// The session text the next fetch hands out; null makes the fetch fail with TQ_ERR_ARC_NO_SESSION.
const char *g_reply;
TQRESULT fakeFetch(RKMM_HANDLE arcUser, const char *request, char **xml)
{
    g_fetches++;
    g_request = request;
    // 0x77 is the handle that the tests pass when they create a page, so this checks that a
    // summary hands on the user of the page it came from.
    EXPECT_EQ(0x77u, arcUser);
    return g_reply ? tqStrDup(xml, g_reply, 0) : TQ_ERR_ARC_NO_SESSION;
}

class ArcObjects : public ::testing::Test {
  protected:
    void SetUp() override
    {
        g_fetches = 0;
        g_request.clear();
        g_reply = kSession;
        // The fetcher is one setting for the whole process, not one per object, so it is installed
        // before each test and taken out again in TearDown.
        tqArcSetSessionFetch(fakeFetch);
    }
    void TearDown() override
    {
        tqArcSetSessionFetch(nullptr);
        // The text encoding is global as well. Some tests switch it to 1, and one that stops early
        // on a failed assertion would otherwise leave it set for the tests that follow.
        TQSetTextEncoding(0);
    }
    RKMM_HANDLE session(const char *text = kSession)
    {
        RKMM_HANDLE s = 0;
        // A text that is refused fails the expectation and leaves the handle 0, which is then
        // returned; a caller should pass texts that parse.
        EXPECT_EQ(0, tqArcSessionCreate(0x77, text, 1, &s));
        return s;
    }
    RKMM_HANDLE summary(const std::string &h)
    {
        RKMM_HANDLE page = 0, s = 0;
        EXPECT_EQ(0, tqArcResultsCreate(0x77, 1, results({h}).c_str(), &page));
        EXPECT_EQ(0, TQArcGetSearchResult(page, 0, &s));
        // The page is released before the summary is handed out, so each test using this helper
        // also relies on a summary outliving the caller's reference to its page.
        EXPECT_EQ(0, TQArcReleaseResults(&page));
        return s;
    }
};

// (buffer or null, size in/out) texts as UTF-8.
template <typename F> std::string sized(F get, int *result)
{
    // Two calls: the first passes a null buffer and learns the size, terminator included, and the
    // second fills a buffer of exactly that size. A failing result comes back as its number in
    // angle brackets, so that an error and a text can be compared in one expectation.
    uint32_t size = 0;
    *result = get(nullptr, &size);
    if (*result) return "<" + std::to_string(*result) + ">";
    std::vector<char> buffer(size);
    *result = get(buffer.data(), &size);
    return *result ? "<" + std::to_string(*result) + ">" : std::string(buffer.data());
}

// For getters that take the buffer size by value and cannot be asked for the needed size. Errors
// have the same form as in sized, so one expected string serves both kinds.
template <typename F> std::string fixed(F get, int *result)
{
    char buffer[256];
    *result = get(buffer, (uint32_t)sizeof buffer);
    return *result ? "<" + std::to_string(*result) + ">" : std::string(buffer);
}
} // namespace

TEST_F(ArcObjects, EventsOfASession)
{
    RKMM_HANDLE s = session();
    uint32_t n = 0;
    EXPECT_EQ(0, TQArcSessionGetStartTime(s, &n));
    EXPECT_EQ(0x5F5E1000u, n);
    EXPECT_EQ(0, TQArcGetEventCount(s, &n));
    // What sized and fixed return for a value that is absent, as opposed to one that is present
    // but empty.
    const std::string E = "<" + std::to_string(TQ_ERR_ARC_MISSING) + ">";
    struct Want {
        uint32_t type, time;
        std::string source, sourceFirst, target, targetFirst, text, clear;
        uint32_t textType;
        uint16_t notifyType;
    } want[] = {
        {1, 0x5F5E1001, "Ann.Oid", "Ann", E, E, "", "(none)", 0, 0},
        {4, 0x5F5E1002, "Ann.Oid", "Ann", "cn=bob,o=x", "Bob", "", "(none)", 0, 0},
        // Bob's id is a DN, which the session's participants do not carry.
        {6, 0x5F5E1003, "cn=bob,o=x", E, E, E, "{\\rtf1 hi}", "hi &amp; bye", 2, 7},
        // sidx names the second user; pidx is not kept.
        {13, 0x5F5E1005, "cn=bob,o=x", E, E, E, "", "away", 0, 0},
        {6, 0x5F5E1006, "cy.oid", E, E, E, "", "", 0, 0},
        {1, 0x5F5E1008, E, E, E, E, "", "(none)", 0, 0}, // a usr without oid or dn is left out
        // An empty evt ends there: it does not take the next one's tokens.
        {2, 0x5F5E1009, E, E, E, E, "", "(none)", 0, 0},
        {3, 0x5F5E100A, "cy.oid", E, E, E, "", "(none)", 0, 0},
    };
    // This has to stop the test, since the loop runs to n and would read past the end of want if
    // more events were kept than expected.
    ASSERT_EQ(sizeof want / sizeof *want, n);
    for (uint32_t i = 0; i < n; i++) {
        const Want &w = want[i];
        RKMM_HANDLE e = 0;
        ASSERT_EQ(0, TQArcGetEvent(s, i, &e));
        // A start value that no event has, so a getter that reports success without writing its
        // output is noticed.
        uint32_t v = 99;
        EXPECT_EQ(0, TQArcGetEventType(e, &v));
        EXPECT_EQ(w.type, v) << i;
        EXPECT_EQ(0, TQArcGetEventTime(e, &v));
        EXPECT_EQ(w.time, v) << i;
        int r;
        EXPECT_EQ(w.source, fixed([&](void *b, uint32_t z) { return TQArcGetEventSource(e, b, z); }, &r)) << i;
        EXPECT_EQ(w.sourceFirst, sized([&](void *b, uint32_t *z) { return TQArcGetEventSourceFirstName(e, b, z); }, &r))
            << i;
        EXPECT_EQ(w.target, sized([&](void *b, uint32_t *z) { return TQArcGetEventTarget(e, b, z); }, &r)) << i;
        EXPECT_EQ(w.targetFirst, sized([&](void *b, uint32_t *z) { return TQArcGetEventTargetFirstName(e, b, z); }, &r))
            << i;
        EXPECT_EQ(w.text, fixed([&](void *b, uint32_t z) { return TQArcGetEventText(e, b, z); }, &r)) << i;
        // An event without a txt element gives success and leaves size untouched, so 12345
        // surviving means no clear text and the second call is skipped. An empty txt does write
        // size: the event at 5F5E1006 ends up with an empty text where the one at 5F5E1001 keeps
        // "(none)".
        uint32_t size = 12345;
        char clear[64] = "(none)";
        EXPECT_EQ(0, TQArcGetEventClearText(e, nullptr, &size));
        if (size != 12345) {
            EXPECT_EQ(0, TQArcGetEventClearText(e, clear, &size));
        }
        EXPECT_EQ(w.clear, clear) << i;
        EXPECT_EQ(0, TQArcGetEventTextType(e, &v));
        EXPECT_EQ(w.textType, v) << i;
        uint16_t nt = 99;
        EXPECT_EQ(0, TQArcGetEventNotificationType(e, &nt));
        EXPECT_EQ(w.notifyType, nt) << i;
        EXPECT_EQ(0, TQArcReleaseEvent(&e));
        // Releasing also sets the caller's variable to 0.
        EXPECT_EQ(0u, e);
    }

    // Start and end events; the session's own participants are every usr
    // after its part element, events' included.
    RKMM_HANDLE first = 0, last = 0;
    EXPECT_EQ(0, TQArcSessionGetStartEvent(s, &first));
    EXPECT_EQ(0, TQArcSessionGetEndEvent(s, &last));
    uint32_t type = 0;
    TQArcGetEventType(last, &type);
    EXPECT_EQ(3u, type);
    EXPECT_EQ(0, TQArcSessionGetParticipantCount(s, &n));
    // Three users from part plus the usr of the events at 5F5E1001, 5F5E1002 and 5F5E1008. The
    // last one has no oid or dn and still counts, although it gave its event no source.
    EXPECT_EQ(6u, n);
    int r;
    // Participant indexes count from 0, so index 2 is the user that the events call pidx 3.
    EXPECT_EQ("Cy", fixed([&](void *b, uint32_t z) { return TQArcSessionGetParticipantFullName(s, 2, b, z); }, &r));
    // Bob's usr in part has a dn and a uid but no oid, and neither of them is given out as the
    // participant's id.
    EXPECT_EQ(E, fixed([&](void *b, uint32_t z) { return TQArcSessionGetParticipant(s, 1, b, z); }, &r));
    EXPECT_EQ("<" + std::to_string(TQ_ERR_ARC_INDEX) + ">",
              fixed([&](void *b, uint32_t z) { return TQArcSessionGetParticipant(s, 6, b, z); }, &r));
    RKMM_HANDLE none = 0;
    EXPECT_EQ(TQ_ERR_ARC_INDEX, TQArcGetEvent(s, 8, &none));
    EXPECT_EQ(0u, none);

    // Events keep their session: it outlives the caller's release.
    EXPECT_EQ(0, TQArcReleaseSession(&s));
    EXPECT_EQ(0u, s);
    // The last event has pidx 3, and its full name is looked up among the session's participants,
    // so this works only while the event still holds the session.
    EXPECT_EQ("Cy", sized([&](void *b, uint32_t *z) { return TQArcGetEventSourceFullName(last, b, z); }, &r));
    EXPECT_EQ(0, TQArcReleaseEvent(&first));
    EXPECT_EQ(0, TQArcReleaseEvent(&last));

    RKMM_HANDLE empty = session("<conv time=\"1\"></conv>");
    // With no events the two getters differ: the end event reports that there are none, while the
    // start event fails like any index out of range.
    EXPECT_EQ(TQ_ERR_ARC_NO_EVENTS, TQArcSessionGetEndEvent(empty, &none));
    EXPECT_EQ(TQ_ERR_ARC_INDEX, TQArcSessionGetStartEvent(empty, &none));
    EXPECT_EQ(0, TQArcReleaseSession(&empty));
}

TEST_F(ArcObjects, SessionTextsNotAccepted)
{
    // Deep nesting is refused by a fixed limit of 20 open elements, so the last evt is one too
    // many and the missing end tags are never reached.
    std::string deep = "<conv>";
    for (int i = 0; i < 20; i++) deep += "<evt>"; // with conv, 21 open elements
    struct Case {
        std::string text;
        TQRESULT result;
    } cases[] = {
        {"<conv time=\"1\"><evt type=\"6\" time=\"1\"><txt>x</txt></evt>", TQ_XML_END_OF_TEXT}, // no /conv
        {"<conv time=\"1\"><evt type=\"6\" time=\"1\"><txt>x</txt></evt<x></conv>", TQ_XML_BAD_END_TAG},
        {"<conv time=\"1\"><part><usr oid=\"a\"/></part>", TQ_XML_END_OF_TEXT},
        {"<conv><" + std::string(600, 'x') + "/></conv>", TQ_XML_TOO_BIG},
        {deep + "</conv>", TQ_XML_TOO_BIG},
        {"<conv><evt type=\"1234567890123456\" time=\"1\"/></conv>", TQ_XML_NO_ROOM},
        {"<conv><evt type=\"6\" time=\"123456789012345678901\"/></conv>", TQ_XML_NO_ROOM},
        {"not xml at all", TQ_ERR_ARC_NOT_XML},
    };
    // The cases cover a missing end tag, a damaged one, a name longer than the reader's buffer,
    // too many open elements, type and time values that do not fit, and plain text. In all of them
    // the handle must stay 0: a session is not created from the part that could be read.
    for (const Case &c : cases) {
        RKMM_HANDLE s = 0;
        EXPECT_EQ(c.result, tqArcSessionCreate(0x77, c.text.c_str(), 1, &s)) << c.text.substr(0, 60);
        EXPECT_EQ(0u, s);
    }
}

TEST_F(ArcObjects, SummaryOfAHit)
{
    RKMM_HANDLE s = summary(hit());
    tqTestExpectGets(s, {{"start", TQArcGetSessionStartTime, 0x5F5E1000u},
                         {"type", TQArcGetConferenceType, 2},
                         {"participants", TQArcGetParticipantCount, 2}});
    uint32_t n = 0;
    int r;
    EXPECT_EQ("BOB", fixed([&](void *b, uint32_t z) { return TQArcGetParticipant(s, 1, b, z); }, &r));
    EXPECT_EQ("Lee", fixed([&](void *b, uint32_t z) { return TQArcGetParticipantLastName(s, 0, b, z); }, &r));
    EXPECT_EQ("<" + std::to_string(TQ_ERR_ARC_MISSING) + ">",
              fixed([&](void *b, uint32_t z) { return TQArcGetParticipantFirstName(s, 1, b, z); }, &r));
    // The line break inside the conv element is dropped without a space in its place, and the
    // references are decoded, so "Hi &lt;all&gt;", the break and "&amp; bye" join into one line.
    EXPECT_EQ("Hi <all>& bye", fixed([&](void *b, uint32_t z) { return TQArcGetSummaryText(s, b, z); }, &r));

    // The summary text in both encodings: a buffer one unit short is too
    // small and holds an empty text.
    const char *grin = "\xF0\x9F\x98\x80"; // two UTF-16 units
    // The text is "a" plus the four-byte character: 1 + 4 + 1 = 6 bytes with the terminator in
    // UTF-8, and 1 + 2 + 1 = 4 units in UTF-16. The sizes passed below are units of the current
    // encoding, so the wide calls pass 3 and 4, not byte counts.
    RKMM_HANDLE w = summary(std::string("<conv>a") + grin + "</conv>");
    char narrow[6];
    EXPECT_EQ(TQ_ERR_TOO_LONG, TQArcGetSummaryText(w, narrow, 5));
    EXPECT_STREQ("", narrow);
    EXPECT_EQ(0, TQArcGetSummaryText(w, narrow, 6));
    TQSetTextEncoding(1);
    // Filled with 1 so that the terminators written at the start and at the end can be told from
    // untouched memory.
    TQWCHAR wide[4] = {1, 1, 1, 1};
    EXPECT_EQ(TQ_ERR_TOO_LONG, TQArcGetSummaryText(w, wide, 3));
    EXPECT_EQ(0, wide[0]);
    EXPECT_EQ(0, TQArcGetSummaryText(w, wide, 4));
    EXPECT_EQ((TQWCHAR)'a', wide[0]);
    EXPECT_EQ(0, wide[3]);
    TQSetTextEncoding(0);
    EXPECT_EQ(0, TQArcGetConferenceType(w, &n));
    // A missing type counts as 1, whereas a missing time is an error that sets the output to 0.
    EXPECT_EQ(1u, n); // no type attribute
    EXPECT_EQ(TQ_ERR_ARC_NO_ATTR, TQArcGetSessionStartTime(w, &n));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(0, TQArcReleaseSearchResult(&w));

    // Values too long for their buffers are refused, never cut.
    RKMM_HANDLE big = summary("<conv time=\"123456789\" type=\"12345678901234567\">x</conv>");
    // A time may have eight digits, which with the terminator fill its nine-byte buffer; this one
    // has nine. The type is likewise longer than its buffer, and it is an error there, not the
    // default of 1.
    EXPECT_EQ(TQ_ERR_TOO_LONG, TQArcGetSessionStartTime(big, &n));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(TQ_ERR_TOO_LONG, TQArcGetConferenceType(big, &n));
    EXPECT_EQ(0, TQArcReleaseSearchResult(&big));

    RKMM_HANDLE bad = summary("no markup");
    EXPECT_EQ(TQ_ERR_ARC_NOT_XML, TQArcGetSessionStartTime(bad, &n));
    // Even a hit that is not markup gets the default type with a success result; the start time is
    // where the bad text shows.
    EXPECT_EQ(0, TQArcGetConferenceType(bad, &n));
    EXPECT_EQ(1u, n);
    EXPECT_EQ(0, TQArcReleaseSearchResult(&bad));

    EXPECT_EQ(0, g_fetches); // the hit named its participants
    EXPECT_EQ(0, TQArcReleaseSearchResult(&s));
    EXPECT_EQ(0u, s);
}

TEST_F(ArcObjects, HitWithoutParticipantsFetchesItsSessionOnce)
{
    RKMM_HANDLE s = summary(hit(""));
    uint32_t n = 0;
    // The first question about participants triggers the fetch. The names and the session asked
    // for afterwards come from the session the summary then keeps, so the fetch count stays at 1.
    EXPECT_EQ(0, TQArcGetParticipantCount(s, &n));
    EXPECT_EQ(6u, n); // the session's
    EXPECT_EQ(1, g_fetches);
    EXPECT_EQ("<info><aid>A7</aid><file>F7</file><slen>12</slen></info>", g_request);
    int r;
    EXPECT_EQ("Cy", fixed([&](void *b, uint32_t z) { return TQArcGetParticipantFullName(s, 2, b, z); }, &r));
    RKMM_HANDLE a = 0, b = 0;
    EXPECT_EQ(0, TQArcGetSession(s, &a));
    EXPECT_EQ(0, TQArcGetSession(s, &b));
    // Both calls hand out the same session, but each takes a reference of its own, so each needs
    // its own release.
    EXPECT_EQ(a, b);
    EXPECT_NE(0u, a);
    EXPECT_EQ(1, g_fetches);
    EXPECT_EQ(0, TQArcReleaseSession(&a));
    EXPECT_EQ(0, TQArcReleaseSession(&b));
    // With both references given back the session can still be had, because the summary holds one
    // itself.
    EXPECT_EQ(0, TQArcGetSession(s, &a));
    EXPECT_EQ(0, TQArcGetEventCount(a, &n));
    EXPECT_EQ(8u, n);
    EXPECT_EQ(0, TQArcReleaseSession(&a));
    EXPECT_EQ(0, TQArcReleaseSearchResult(&s)); // gives back the kept session too

    // A fetch that fails, a session text that is refused, no fetcher.
    struct Case {
        const char *reply;
        bool fetcher;
        TQRESULT result;
    } cases[] = {
        {nullptr, true, TQ_ERR_ARC_NO_SESSION},
        {"<conv><evt type=\"1\" time=\"1\"></conv>", true, TQ_XML_END_OF_TEXT},
        {kSession, false, TQ_ERR_ARC_NO_SESSION},
    };
    for (const Case &c : cases) {
        g_reply = c.reply;
        tqArcSetSessionFetch(c.fetcher ? fakeFetch : nullptr);
        // A new summary for each case, since a summary keeps the session it has fetched and would
        // not ask again.
        RKMM_HANDLE h = summary(hit(""));
        RKMM_HANDLE got = 0;
        EXPECT_EQ(c.result, TQArcGetSession(h, &got));
        EXPECT_EQ(0u, got);
        EXPECT_EQ(c.result, TQArcGetParticipantCount(h, &n));
        EXPECT_EQ(0, TQArcReleaseSearchResult(&h));
    }
}

TEST_F(ArcObjects, ResultsPages)
{
    RKMM_HANDLE page = 0;
    ASSERT_EQ(0, tqArcResultsCreate(0x77, 40, results({hit(), "<conv time=\"2\"/>", hit()}).c_str(), &page));
    uint32_t n = 0;
    EXPECT_EQ(0, TQArcGetAvailHits(page, &n));
    // The number of available hits is the 40 passed in, not the three hits this page holds.
    EXPECT_EQ(40u, n);
    RKMM_HANDLE s = 0;
    EXPECT_EQ(0, TQArcGetSearchResult(page, 1, &s));
    EXPECT_EQ(0, TQArcGetSessionStartTime(s, &n));
    EXPECT_EQ(2u, n);
    EXPECT_EQ(0, TQArcReleaseSearchResult(&s));
    EXPECT_EQ(TQ_ERR_ARC_INDEX, TQArcGetSearchResult(page, 3, &s));
    EXPECT_EQ(0u, s);
    EXPECT_EQ(0, TQArcReleaseResults(&page));

    // Without results text the page has no hit list.
    ASSERT_EQ(0, tqArcResultsCreate(0x77, 0, nullptr, &page));
    // A page without a hit list refuses every index as a bad argument, unlike the index error for
    // asking past the end of a list.
    EXPECT_EQ(TQ_ERR_ARG, TQArcGetSearchResult(page, 0, &s));
    EXPECT_EQ(0, TQArcReleaseResults(&page));
}

TEST_F(ArcObjects, ConferenceResults)
{
    RKMM_HANDLE c = 0;
    ASSERT_EQ(0, tqArcConferenceCreate(0x77, &c));
    uint32_t n = 99;
    // Asking before any session is added must not fix the answer: the 0 given here becomes 0x10
    // further down.
    EXPECT_EQ(0, TQArcConferenceGetStartTime(c, &n));
    EXPECT_EQ(0u, n); // no sessions yet, nothing kept
    EXPECT_EQ(0, tqArcConferenceSetAvailHits(c, 3));
    // Within one session a user may appear twice; across sessions the id
    // is compared ignoring case.
    EXPECT_EQ(0, tqArcConferenceAddSession(c, "<conv time=\"10\"><part><usr oid=\"Ann\"/><usr oid=\"ann\" fn=\"A\"/>"
                                              "</part></conv>"));
    EXPECT_EQ(0, tqArcConferenceAddSession(c, "<conv time=\"20\"><part><usr oid=\"ANN\"/><usr oid=\"Bob\" "
                                              "name=\"Bob B\"/><usr name=\"no id\"/></part></conv>"));
    // The first session brings Ann and ann, the second drops ANN as already known and brings Bob
    // and the user without an id: 2 + 2 = 4. Bob is therefore index 2. The times are hexadecimal,
    // so "10" is 0x10.
    tqTestExpectGets(c, {{"hits", TQArcConferenceGetAvailHits, 3},
                         {"start", TQArcConferenceGetStartTime, 0x10},
                         {"end", TQArcConferenceGetEndTime, 0x20},
                         {"participants", TQArcConferenceGetParticipantCount, 4}});
    int r;
    EXPECT_EQ("Bob B", fixed([&](void *b, uint32_t z) { return TQArcConferenceGetParticipantFullName(c, 2, b, z); }, &r));
    EXPECT_EQ("A", fixed([&](void *b, uint32_t z) { return TQArcConferenceGetParticipantFirstName(c, 1, b, z); }, &r));

    // Later sessions change neither the times nor the participants.
    EXPECT_EQ(0, tqArcConferenceAddSession(c, kSession));
    tqTestExpectGets(c, {{"end", TQArcConferenceGetEndTime, 0x20},
                         {"participants", TQArcConferenceGetParticipantCount, 4},
                         {"sessions", TQArcConferenceGetSessionCount, 3}});

    RKMM_HANDLE s = 0;
    EXPECT_EQ(0, TQArcConferenceGetSession(c, 2, &s));
    EXPECT_EQ(0, TQArcGetEventCount(s, &n));
    EXPECT_EQ(8u, n);
    EXPECT_EQ(0, TQArcReleaseSession(&s));
    EXPECT_EQ(TQ_ERR_ARC_INDEX, TQArcConferenceGetSession(c, 3, &s));
    // Adding does not parse the text, so a broken one is accepted here and its error appears when
    // that session is asked for.
    EXPECT_EQ(0, tqArcConferenceAddSession(c, "<conv><part/>")); // never ends
    EXPECT_EQ(TQ_XML_END_OF_TEXT, TQArcConferenceGetSession(c, 3, &s));
    EXPECT_EQ(0u, s);
    EXPECT_EQ(0, TQArcReleaseConference(&c));
}

TEST_F(ArcObjects, SizedTextsInBothEncodings)
{
    const char *grin = "\xF0\x9F\x98\x80";
    // The CDATA text and the txt text differ in their first letter but have equal sizes, so one
    // expected size serves both the text length and the clear text.
    std::string text = std::string("<conv><part><usr oid=\"i\"/></part><evt type=\"6\" time=\"1\" pidx=\"1\">") +
                       "<![CDATA[m" + grin + "]]><txt>p" + grin + "</txt></evt></conv>";
    RKMM_HANDLE s = session(text.c_str()), e = 0;
    ASSERT_EQ(0, TQArcGetEvent(s, 0, &e));
    struct Case {
        uint16_t encoding;
        uint32_t size; // of "p" and the grin with the terminator
    } cases[] = {{0, 6}, {1, 4}};
    for (const Case &c : cases) {
        // The encoding is switched while the session and the event already exist: texts are
        // converted when they are asked for, not when the session is read.
        TQSetTextEncoding(c.encoding);
        uint32_t size = 0;
        EXPECT_EQ(0, TQArcGetEventClearText(e, nullptr, &size));
        EXPECT_EQ(c.size, size);
        EXPECT_EQ(0, TQArcGetEventTextLength(e, &size));
        EXPECT_EQ(c.size, size);
        EXPECT_EQ(0, TQArcGetEventSourceLength(e, &size));
        EXPECT_EQ(2u, size);
        // Wide units serve as the buffer for both encodings; as bytes they are more than enough
        // for the six of the UTF-8 text.
        std::vector<TQWCHAR> buffer(8, 7);
        size = c.size - 1;
        EXPECT_EQ(TQ_ERR_TOO_LONG, TQArcGetEventClearText(e, buffer.data(), &size));
        // Size is both input and output, so it is set again after the refused call.
        size = c.size;
        EXPECT_EQ(0, TQArcGetEventClearText(e, buffer.data(), &size));
        if (c.encoding) {
            EXPECT_EQ((TQWCHAR)'p', buffer[0]);
        } else {
            EXPECT_STREQ(std::string("p").append(grin).c_str(), reinterpret_cast<char *>(buffer.data()));
        }
    }
    TQArcReleaseEvent(&e);
    TQArcReleaseSession(&s);
}

TEST_F(ArcObjects, NullArgumentsAndReleases)
{
    // The 5 in out can become 0 only if a getter clears it although its session, page or
    // conference handle is 0.
    RKMM_HANDLE s = session(), e = 0, out = 5;
    ASSERT_EQ(0, TQArcGetEvent(s, 0, &e));
    uint32_t n = 0, *none = nullptr;
    char buffer[8];
    const int results[] = {
        TQArcGetAvailHits(0, &n),
        TQArcGetSearchResult(0, 0, &out),
        TQArcGetSessionStartTime(0, &n),
        TQArcGetParticipant(0, 0, buffer, sizeof buffer),
        TQArcGetSummaryText(0, buffer, sizeof buffer),
        TQArcGetSession(0, &out),
        TQArcSessionGetStartTime(s, none),
        TQArcGetEventCount(s, none),
        TQArcGetEvent(s, 0, nullptr),
        TQArcSessionGetParticipant(s, 0, nullptr, 8),
        TQArcConferenceGetSessionCount(0, &n),
        TQArcConferenceGetSession(0, 0, &out),
        TQArcGetEventType(0, &n),
        TQArcGetEventNotificationType(e, nullptr),
        TQArcGetEventClearText(e, buffer, nullptr),
        TQArcGetEventSource(e, nullptr, 8),
        TQArcGetEventTarget(e, buffer, nullptr),
    };
    for (size_t i = 0; i < sizeof results / sizeof *results; i++) EXPECT_EQ(TQ_ERR_ARG, results[i]) << i;
    EXPECT_EQ(0u, out); // cleared before the handle is checked

    // Releasing nothing is fine; a second reference keeps the object.
    RKMM_HANDLE zero = 0;
    EXPECT_EQ(0, TQArcReleaseSession(nullptr));
    EXPECT_EQ(0, TQArcReleaseSession(&zero));
    EXPECT_EQ(0, tqArcSessionAddRef(s));
    // Release clears the variable it is given, not other copies of the handle: copy becomes 0
    // while s still names the session.
    RKMM_HANDLE copy = s;
    EXPECT_EQ(0, TQArcReleaseSession(&copy));
    EXPECT_EQ(0u, copy);
    EXPECT_EQ(0, TQArcGetEventCount(s, &n));
    EXPECT_EQ(0, TQArcReleaseEvent(&e));
    EXPECT_EQ(0, TQArcReleaseSession(&s));
}
