// Arbitrary bytes as the archive's texts: a results text, a hit and a
// session text through every reader entry point and the objects made from
// them. The bytes up to the first zero byte are the text; the rest is the
// session text a summary fetches. Each text sits in a block of its own
// size, so that reading past its end is seen.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/archive/tqarc.h"
#include "tqclient/cmsgpres/archive/tqarcxml.h"

namespace {
// The session text of the current run. LLVMFuzzerTestOneInput replaces it and closes it with a
// zero byte before a reader starts, so nothing of the previous input carries over.
std::vector<char> g_fetched;

// Every request gets the same text, whichever session it names.
TQRESULT fetch(RKMM_HANDLE, const char *, char **xml) { return tqStrDup(xml, g_fetched.data(), 0); }

void check(bool ok)
{
    // The trap ends the process, which the fuzzer records as a crash; unlike assert it stays in
    // force when NDEBUG is defined.
    if (!ok) __builtin_trap();
}

// The raw reader, driven by the text itself: every token with its
// attributes, content and, now and then, a skip.
void walkReader(const char *text)
{
    TQ_XML_READER r;
    if (tqXmlInit(&r, text)) return;
    char token[TQ_XML_TOKEN_SIZE];
    for (int i = 0; i < 10000; i++) {
        const char *before = r.cursor;
        int c = tqXmlNextElement(&r, token);
        // Tested ahead of the error exit, because these limits must hold after a failed read too.
        check(strlen(token) < TQ_XML_TOKEN_SIZE && r.depth <= TQ_XML_DEPTH && r.cursor <= r.end);
        if (tqXmlIsError(c)) break;
        // A good token must consume text; a reader standing still would repeat it until the cap of
        // 10000.
        check(r.cursor > before);
        char value[TQ_ARC_TIME_SIZE];
        if (tqXmlGetAttribute(&r, "time", value, sizeof value) == TQ_XML_ATTRIBUTE) check(strlen(value) < sizeof value);
        char content[8];
        const char *p = nullptr;
        uint32_t n = 0;
        if (tqXmlElementContent(&r, content, sizeof content, &p, &n) == 0 && p) check(p + n <= r.end);
        tqXmlIsEmptyElement(&r);
        // The low bit of the token's first character decides, so a replayed input takes the same
        // path: 'a' (0x61) skips the element, 'b' (0x62) goes on to its attributes.
        if (c == TQ_XML_OTHER_START && (token[0] & 1)) {
            tqXmlSkipElement(&r);
            continue;
        }
        TQ_XML_SPAN name, span;
        for (int k = 0; k < 64 && tqXmlNextAttribute(&r, &name, &span) == 0; k++)
            check(name.text + name.length <= r.end && span.text + span.length <= r.end);
    }
    // The walk has moved the cursor, so the search needs a fresh start; a text accepted once must
    // be accepted again.
    check(tqXmlInit(&r, text) == 0);
    tqXmlFindElement(&r, "<usr/>", token);
}

// The readers of a hit text.
void readHit(const char *text)
{
    static const struct {
        const char *name;
        uint32_t capacity;
    } attributes[] = {{"time", TQ_ARC_TIME_SIZE}, {"time", TQ_ARC_TIMES_SIZE}, {"type", TQ_ARC_TYPE_SIZE},
                      {"cid", TQ_ARC_CID_SIZE}};
    for (const auto &a : attributes) {
        // One buffer serves every row, so no capacity in the table may exceed TQ_ARC_CID_SIZE, or
        // the reader would be told of more room than there is.
        char value[TQ_ARC_CID_SIZE];
        uint32_t size = 0;
        if (tqArcXmlConvAttribute(text, a.name, value, a.capacity, &size) == 0) check(size <= a.capacity);
    }
    uint32_t size = 0;
    // The call without a buffer gives the length, and one byte is added for the closing zero: a
    // content of 5 is read into 6 bytes. With that room the second call has to succeed.
    if (tqArcXmlConvContent(text, nullptr, &size) == 0) {
        std::vector<char> content(size + 1);
        uint32_t given = size + 1;
        check(tqArcXmlConvContent(text, content.data(), &given) == 0);
    }
    // The frees run whether or not the calls succeed, so out and list start as null.
    char *out = nullptr;
    tqArcMakeSessionRequest(text, &out);
    tqMemFree(&out);
    tqArcMakeSummaryText(text, &out);
    tqMemFree(&out);
    RKF_FIELD *list = nullptr;
    tqArcXmlReadParticipants(text, &list);
    tqFieldListFree(&list);
}

void readEvent(RKMM_HANDLE e)
{
    uint32_t n = 0;
    uint16_t w = 0;
    char text[64];
    TQArcGetEventType(e, &n);
    TQArcGetEventTime(e, &n);
    TQArcGetEventTextLength(e, &n);
    TQArcGetEventText(e, text, sizeof text);
    TQArcGetEventTextType(e, &n);
    TQArcGetEventNotificationType(e, &w);
    TQArcGetEventSourceLength(e, &n);
    TQArcGetEventSource(e, text, sizeof text);
    int (*sized[])(RKMM_HANDLE, void *, uint32_t *) = {
        TQArcGetEventClearText,         TQArcGetEventSourceFirstName, TQArcGetEventSourceLastName,
        TQArcGetEventSourceFullName,    TQArcGetEventTarget,          TQArcGetEventTargetFirstName,
        TQArcGetEventTargetLastName,    TQArcGetEventTargetFullName,
    };
    for (auto get : sized) {
        uint32_t size = 0;
        // The null buffer asks for the size, then a block of just that size is filled, so a getter
        // writing more than it announced leaves the block. Size 0 is passed over, as an empty
        // vector may have no address.
        if (get(e, nullptr, &size) == 0 && size) {
            std::vector<char> buffer(size);
            get(e, buffer.data(), &size);
        }
    }
}

void readSession(RKMM_HANDLE s)
{
    uint32_t n = 0, count = 0;
    char text[64];
    TQArcSessionGetStartTime(s, &n);
    TQArcSessionGetParticipantCount(s, &count);
    // The range runs one past the end: with 2 participants, indexes 0, 1 and 2 are asked for. The
    // cap of 50 bounds the time a large count can take.
    for (uint32_t i = 0; i <= count && i < 50; i++) {
        TQArcSessionGetParticipant(s, i, text, sizeof text);
        TQArcSessionGetParticipantFullName(s, i, text, sizeof text);
    }
    TQArcGetEventCount(s, &count);
    for (uint32_t i = 0; i < count && i < 200; i++) {
        RKMM_HANDLE e = 0;
        if (TQArcGetEvent(s, i, &e) == 0) readEvent(e);
        // Reached after a failed get as well, which is why e starts at 0 in each round.
        TQArcReleaseEvent(&e);
    }
    RKMM_HANDLE e = 0;
    if (TQArcSessionGetEndEvent(s, &e) == 0) readEvent(e);
    TQArcReleaseEvent(&e);
}

void readSummary(RKMM_HANDLE s)
{
    uint32_t n = 0, count = 0;
    char text[64];
    TQArcGetSessionStartTime(s, &n);
    TQArcGetConferenceType(s, &n);
    TQArcGetSummaryText(s, text, sizeof text);
    TQArcGetParticipantCount(s, &count);
    for (uint32_t i = 0; i <= count && i < 50; i++) {
        TQArcGetParticipant(s, i, text, sizeof text);
        TQArcGetParticipantFirstName(s, i, text, sizeof text);
    }
    RKMM_HANDLE session = 0;
    if (TQArcGetSession(s, &session) == 0) readSession(session);
    TQArcReleaseSession(&session);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint8_t *zero = static_cast<const uint8_t *>(memchr(data, 0, size));
    // The bytes a, b, 0, c, d give the text "ab" and the session text "cd"; without a zero byte
    // the whole input is the text and the session text is empty.
    size_t length = zero ? (size_t)(zero - data) : size;
    std::vector<char> text(data, data + length);
    text.push_back(0);
    g_fetched.assign(zero ? reinterpret_cast<const char *>(zero + 1) : "",
                     zero ? reinterpret_cast<const char *>(data + size) : "");
    g_fetched.push_back(0);
    tqArcSetSessionFetch(fetch);

    walkReader(text.data());
    readHit(text.data());

    // As a results text: its hits and their summaries.
    for (uint16_t n = 1; n <= 3; n++) {
        uint32_t hitSize = 0;
        if (tqArcXmlHitSize(text.data(), n, &hitSize) == 0) {
            check(hitSize <= length + 3);
            std::vector<char> hit(hitSize);
            // The size includes the closing zero, so a hit of 9 characters needs at least 10.
            if (tqArcXmlHitCopy(text.data(), n, hit.data(), hitSize) == 0) check(strlen(hit.data()) < hitSize);
        }
    }
    // Read in one pass, every hit text lies inside the results text, and
    // the first is the one read alone.
    struct Seen {
        const char *begin, *end;
        uint32_t count;
    } seen = {text.data(), text.data() + length, 0};
    // The lambda captures nothing, so that it can serve as a plain callback; its state travels
    // through the context pointer.
    tqArcXmlEachHit(
        text.data(),
        [](void *context, const char *hit, uint32_t hitLength) -> TQRESULT {
            Seen *s = static_cast<Seen *>(context);
            if (hitLength) check(hit >= s->begin && hit + hitLength <= s->end);
            s->count++;
            return 0;
        },
        &seen);
    uint32_t firstSize = 0;
    if (tqArcXmlHitSize(text.data(), 1, &firstSize) == 0) {
        std::vector<char> hit(firstSize);
        if (tqArcXmlHitCopy(text.data(), 1, hit.data(), firstSize) == 0) check(seen.count >= 1);
    }
    RKMM_HANDLE page = 0;
    if (tqArcResultsCreate(1, 7, text.data(), &page) == 0) {
        for (uint32_t i = 0; i < 20; i++) {
            RKMM_HANDLE s = 0;
            if (TQArcGetSearchResult(page, i, &s)) break;
            readSummary(s);
            TQArcReleaseSearchResult(&s);
        }
    }
    TQArcReleaseResults(&page);

    // As a session text, alone and in a conference.
    RKMM_HANDLE s = 0;
    if (tqArcSessionCreate(1, text.data(), 1, &s) == 0) readSession(s);
    TQArcReleaseSession(&s);
    RKMM_HANDLE c = 0;
    if (tqArcConferenceCreate(1, &c) == 0) {
        tqArcConferenceAddSession(c, text.data());
        tqArcConferenceAddSession(c, g_fetched.data());
        uint32_t n = 0, count = 0;
        char name[64];
        TQArcConferenceGetStartTime(c, &n);
        TQArcConferenceGetEndTime(c, &n);
        TQArcConferenceGetParticipantCount(c, &count);
        for (uint32_t i = 0; i < count && i < 50; i++) TQArcConferenceGetParticipant(c, i, name, sizeof name);
        for (uint32_t i = 0; i < 2; i++) {
            RKMM_HANDLE cs = 0;
            // An added text may have been refused, so both the result and the handle are tested
            // before reading.
            if (TQArcConferenceGetSession(c, i, &cs) == 0 && cs) readSession(cs);
            TQArcReleaseSession(&cs);
        }
    }
    TQArcReleaseConference(&c);
    return 0;
}
