// Events: their lifetime and the references they hold, every accessor with
// its argument errors and texts in both encodings, and the callback of the
// user record.
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "toolkit/tqmem.h"
#include "platform/tqos.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "tqclient/cmsgpres/session/tquser.h"

namespace {
// Stand-in objects for every kind an event names: a count of references
// per handle, and the order in which references came back.
std::map<RKMM_HANDLE, int> g_refs;
std::vector<RKMM_HANDLE> g_released;

// A handle without an entry in the map is refused with 0xD117, the code a test expects back from
// tqEventSetObject. The test goes through count() because indexing the map with an unknown handle
// would create an entry for it.
TQRESULT fakeAddRef(RKMM_HANDLE h)
{
    if (!g_refs.count(h)) return 0xD117;
    g_refs[h]++;
    return 0;
}
// Takes one reference back and clears the caller's variable. The handle is logged before it is
// zeroed, otherwise g_released would hold zeros and the order could not be checked.
void fakeRelease(RKMM_HANDLE *h)
{
    g_refs[*h]--;
    g_released.push_back(*h);
    *h = 0;
}

// The third byte is 0, so code that treated the certificate as a string would stop after two of
// the eight bytes.
const uint8_t kDer[] = {0x30, 0x82, 0x00, 0x04, 0xDE, 0xAD, 0xBE, 0xEF};
const char *kGrin = "\xF0\x9F\x98\x80"; // one character, two UTF-16 units

// Base fixture: it replaces the reference functions of each object kind with the counting ones
// above, so a test can read from g_refs what an event holds at any moment. Counts start at 1 per
// object, and a test that releases its events should end at 1 again.
class Events : public ::testing::Test {
  protected:
    void SetUp() override
    {
        g_refs.clear();
        g_released.clear();
        for (int k = 0; k < TQ_EVOBJ_COUNT; k++) {
            tqEventSetObjectRefs((TQ_EVENT_OBJECT)k, fakeAddRef, fakeRelease);
            // Gives each kind a distinct nonzero handle, e.g. kind 2 gets 0x1020, so an accessor
            // that returns the wrong kind is noticed.
            objects[k] = 0x1000 + 0x10 * k;
            g_refs[objects[k]] = 1; // the creator's reference
        }
    }
    void TearDown() override
    {
        // The reference functions and the text encoding outlive the fixture object, so both are
        // put back here; otherwise the next test would inherit them.
        for (int k = 0; k < TQ_EVOBJ_COUNT; k++) tqEventSetObjectRefs((TQ_EVENT_OBJECT)k, nullptr, nullptr);
        TQSetTextEncoding(0);
    }
    // An event naming every object, with source, certificate and attribute.
    RKMM_HANDLE full(uint32_t code, uint16_t attrTag = 7, const char *attrText = "blue")
    {
        RKMM_HANDLE h = 0;
        TQ_EVENT *e = nullptr;
        // The second argument, 1, asks for a time stamp; bare() passes 0 by default and such an
        // event reports time 0. The event comes back locked, with e pointing into it.
        EXPECT_EQ(0, tqEventCreate(code, 1, &h, &e));
        // Setting an object takes a reference of the event's own, which moves each count from 1 to
        // 2.
        for (int k = 0; k < TQ_EVOBJ_COUNT; k++) EXPECT_EQ(0, tqEventSetObject(e, (TQ_EVENT_OBJECT)k, objects[k]));
        EXPECT_EQ(0, tqEventSetSource(e, "cn=ann,o=example"));
        EXPECT_EQ(0, tqEventSetCertificate(e, kDer, sizeof kDer));
        // The field receives the text as a pointer value, so the text needs an allocation of its
        // own that outlives this function; it is not freed here.
        char *text = nullptr;
        EXPECT_EQ(0, tqStrDup(&text, attrText, 0));
        EXPECT_EQ(0, tqFieldAdd(&e->attribute, attrTag, (uint32_t)strlen(attrText), 3, 0, (uintptr_t)text,
                                RKF_TYPE_TEXT));
        e->reason = 4;
        e->flags = 0x21;
        // Ends the lock that tqEventCreate left on the event. From here on e must not be used,
        // only the handle.
        RKMM_UNLOCK(h);
        return h;
    }
    // An event with nothing but its code: no objects, source, attribute or certificate. Tests use
    // it for what accessors answer when the value is absent.
    RKMM_HANDLE bare(uint32_t code, int stamp = 0)
    {
        RKMM_HANDLE h = 0;
        TQ_EVENT *e = nullptr;
        EXPECT_EQ(0, tqEventCreate(code, stamp, &h, &e));
        RKMM_UNLOCK(h);
        return h;
    }
    // Returns how many objects have a count other than the expected one, so 0 means that all
    // match. If two of them were off, the result would be 2.
    int refsOfAll(int expected)
    {
        int wrong = 0;
        for (RKMM_HANDLE o : objects) wrong += g_refs[o] != expected;
        return wrong;
    }
    RKMM_HANDLE objects[TQ_EVOBJ_COUNT];
};

typedef int(TQAPI *ObjectGetter)(RKMM_HANDLE, RKMM_HANDLE *);
// One row per object accessor. The last member is the result expected when the event names no such
// object; the handle given back is 0 in that case whatever the code.
struct ObjectCase {
    const char *name;
    ObjectGetter get;
    TQ_EVENT_OBJECT kind;
    int absent;
};
// A missing conference or contact is an error of its own, while the other five kinds report
// success with handle 0.
const ObjectCase kObjectGetters[] = {
    {"conference", TQGetEventConference, TQ_EVOBJ_CONFERENCE, TQ_ERR_NO_CONFERENCE},
    {"contact", TQGetEventContact, TQ_EVOBJ_CONTACT, TQ_ERR_NO_CONTACT},
    {"chat", TQGetEventChat, TQ_EVOBJ_CHAT, 0},
    {"notification", TQGetEventNotification, TQ_EVOBJ_NOTIFICATION, 0},
    {"message", TQGetEventMessage, TQ_EVOBJ_MESSAGE, 0},
    {"file", TQGetEventFile, TQ_EVOBJ_FILE, 0},
    {"history file", TQGetEventHistoryFile, TQ_EVOBJ_HISTORY_FILE, 0},
};
} // namespace

// A copy is the same handle with one more reference, not a second event. The objects must
// therefore stay referenced until the last holder lets go, and come back in a fixed order.
TEST_F(Events, CopyAndReleaseKeepTheNamedObjectsAlive)
{
    RKMM_HANDLE ev = full(TQ_EVT_CONF_REMOVED);
    EXPECT_EQ(0, refsOfAll(2)); // the creator's and the event's

    RKMM_HANDLE copy = 99;
    EXPECT_EQ(0, TQCopyEvent(ev, &copy));
    EXPECT_EQ(ev, copy);
    // Release zeroes the variable it is given, so the first reference is released through a
    // separate variable; copy still holds the same handle value.
    RKMM_HANDLE first = ev;
    EXPECT_EQ(0, TQReleaseEvent(&first));
    EXPECT_EQ(0u, first);
    EXPECT_EQ(0, refsOfAll(2)); // still held by the copy
    uint32_t code = 0;
    EXPECT_EQ(0, TQGetEventType(copy, &code));
    // Written as a number on purpose of checking the value behind the constant, since comparing
    // with the constant itself would pass for any value.
    EXPECT_EQ(132u, code);

    EXPECT_EQ(0, TQReleaseEvent(&copy));
    EXPECT_EQ(0u, copy);
    EXPECT_EQ(0, refsOfAll(1));
    // Given back in the event's order: conference, message, file, contact,
    // history file, chat, notification.
    std::vector<RKMM_HANDLE> order = {objects[TQ_EVOBJ_CONFERENCE], objects[TQ_EVOBJ_MESSAGE],
                                      objects[TQ_EVOBJ_FILE],       objects[TQ_EVOBJ_CONTACT],
                                      objects[TQ_EVOBJ_HISTORY_FILE], objects[TQ_EVOBJ_CHAT],
                                      objects[TQ_EVOBJ_NOTIFICATION]};
    EXPECT_EQ(order, g_released);
}

namespace {
// Thread body: each round adds one reference and drops it again, so a finished thread leaves the
// count where it found it.
void copyAndRelease(void *arg)
{
    RKMM_HANDLE ev = *static_cast<RKMM_HANDLE *>(arg);
    for (int i = 0; i < 20000; i++) {
        RKMM_HANDLE copy = 0;
        if (TQCopyEvent(ev, &copy) != 0) return;
        TQReleaseEvent(&copy);
    }
}
} // namespace

// The caller may copy and release on its own thread while the raiser does
// the same on the listener: no count change may be lost.
TEST_F(Events, CountChangesFromTwoThreadsAreNotLost)
{
    RKMM_HANDLE ev = bare(TQ_EVT_RECEIVE_MESSAGE);
    // Both threads read the handle through the address of ev, which stays unchanged and in scope
    // until they have been joined.
    TQOS_THREAD a = tqOsThreadStart(copyAndRelease, &ev, 0);
    TQOS_THREAD b = tqOsThreadStart(copyAndRelease, &ev, 0);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    tqOsThreadJoin(a);
    tqOsThreadJoin(b);
    tqOsThreadClose(a);
    tqOsThreadClose(b);
    TQ_EVENT *e = nullptr;
    ASSERT_EQ(0, RKMEM_LOCK(ev, &e));
    // Read only after both joins. Starting from 1, the threads add 40000 and subtract 40000, so
    // any other result means an update was lost.
    EXPECT_EQ(1, e->references.load());
    RKMM_UNLOCK(ev);
    EXPECT_EQ(0, TQReleaseEvent(&ev));
}

TEST_F(Events, CopyAndReleaseArguments)
{
    RKMM_HANDLE copy = 5;
    // Copying handle 0 succeeds and gives 0, overwriting the 5; a missing output pointer is an
    // argument error.
    EXPECT_EQ(0, TQCopyEvent(0, &copy));
    EXPECT_EQ(0u, copy);
    RKMM_HANDLE ev = bare(TQ_EVT_CONNECTING);
    EXPECT_EQ(TQ_ERR_ARG, TQCopyEvent(ev, nullptr));
    RKMM_HANDLE none = 0;
    // Releasing nothing is accepted, both as a null pointer and as a variable that already holds
    // 0.
    EXPECT_EQ(0, TQReleaseEvent(nullptr));
    EXPECT_EQ(0, TQReleaseEvent(&none));
    EXPECT_EQ(0, TQReleaseEvent(&ev));
    EXPECT_EQ(0u, ev);
}

TEST_F(Events, ObjectThatCannotBeReferencedIsNotNamed)
{
    RKMM_HANDLE h = 0;
    TQ_EVENT *e = nullptr;
    ASSERT_EQ(0, tqEventCreate(TQ_EVT_CONF_JOINED, 1, &h, &e));
    // The handle has no entry in g_refs, so taking the reference fails and the code comes back
    // unchanged. The slot must stay 0, or releasing the event would give back a reference it never
    // got.
    EXPECT_EQ(0xD117, tqEventSetObject(e, TQ_EVOBJ_CONTACT, 0x9999)); // a destroyed contact
    EXPECT_EQ(0u, e->objects[TQ_EVOBJ_CONTACT]);
    RKMM_UNLOCK(h);
    EXPECT_EQ(0, TQReleaseEvent(&h));
    EXPECT_TRUE(g_released.empty());
}

// Unlike TQCopyEvent, duplicating makes a second event with its own handle, its own texts and its
// own object references.
TEST_F(Events, DuplicateCopiesAllButReasonFlagsAndCertificate)
{
    RKMM_HANDLE ev = full(TQ_EVT_CONF_ATTRIBUTE);
    RKMM_HANDLE dup = 0;
    ASSERT_EQ(0, tqEventDuplicate(ev, &dup));
    ASSERT_NE(0u, dup);
    EXPECT_NE(ev, dup);
    // Creator, original and duplicate each hold one reference, which makes 3.
    EXPECT_EQ(0, refsOfAll(3));

    // The two times start out different, so they can only match if the reads filled them in.
    uint32_t t1 = 0, t2 = 1;
    TQGetEventGMT(ev, &t1);
    EXPECT_EQ(0, TQReleaseEvent(&ev)); // the duplicate owns its own copies
    EXPECT_EQ(0, refsOfAll(2));

    // The outputs start with values that differ from the expected ones, so a getter that writes
    // nothing is not mistaken for one that reports 0.
    uint32_t code = 0, flags = 9, size = 77;
    uint16_t reason = 9, id = 0;
    uint8_t op = 0;
    char text[64];
    EXPECT_EQ(0, TQGetEventType(dup, &code));
    EXPECT_EQ(128u, code);
    EXPECT_EQ(0, TQGetEventGMT(dup, &t2));
    EXPECT_EQ(t1, t2);
    EXPECT_EQ(0, TQGetEventSource(dup, text, sizeof text));
    EXPECT_STREQ("cn=ann,o=example", text);
    EXPECT_EQ(0, TQGetEventAttribute(dup, &id, &op, text, sizeof text));
    EXPECT_EQ(7, id);
    EXPECT_EQ(3, op);
    EXPECT_STREQ("blue", text);
    EXPECT_EQ(0, TQGetEventReason(dup, &reason));
    EXPECT_EQ(0, reason);
    EXPECT_EQ(0, TQGetEventFlags(dup, &flags));
    EXPECT_EQ(0u, flags);
    EXPECT_EQ(0, TQGetEventCertificate(dup, &size, nullptr));
    // Without a certificate the getter succeeds and leaves the size alone, so the preset 77
    // survives.
    EXPECT_EQ(77u, size);

    EXPECT_EQ(0, TQReleaseEvent(&dup));
    EXPECT_EQ(0, refsOfAll(1));
    RKMM_HANDLE out = 3;
    // A failed duplication still clears the output, here from 3 to 0.
    EXPECT_EQ(TQ_ERR_ARG, tqEventDuplicate(0, &out));
    EXPECT_EQ(0u, out);
}

TEST_F(Events, PlainValuesAndTheirArgumentErrors)
{
    RKMM_HANDLE ev = full(TQ_EVT_CONF_REMOVED);
    RKMM_HANDLE plain = bare(TQ_EVT_CONNECTION_LOST);
    uint32_t code = 0, time = 0, flags = 0;
    uint16_t reason = 7;
    EXPECT_EQ(0, TQGetEventType(ev, &code));
    EXPECT_EQ(132u, code);
    EXPECT_EQ(0, TQGetEventGMT(ev, &time));
    EXPECT_NE(0u, time);
    EXPECT_EQ(0, TQGetEventReason(ev, &reason));
    EXPECT_EQ(4, reason);
    EXPECT_EQ(0, TQGetEventFlags(ev, &flags));
    EXPECT_EQ(0x21u, flags);
    // Connection events carry the code alone.
    EXPECT_EQ(0, TQGetEventGMT(plain, &time));
    EXPECT_EQ(0u, time);
    EXPECT_EQ(0, TQGetEventReason(plain, &reason));
    EXPECT_EQ(0, reason);

    // Reset to nonzero so the next call shows that the output is cleared even when the handle is
    // refused.
    reason = 7;
    EXPECT_EQ(TQ_ERR_ARG, TQGetEventReason(0, &reason));
    EXPECT_EQ(0, reason); // set to 0 first
    EXPECT_EQ(TQ_ERR_ARG, TQGetEventType(0, &code));
    EXPECT_EQ(TQ_ERR_ARG, TQGetEventType(ev, nullptr));
    EXPECT_EQ(TQ_ERR_ARG, TQGetEventGMT(0, &time));
    EXPECT_EQ(TQ_ERR_ARG, TQGetEventGMT(ev, nullptr));
    EXPECT_EQ(TQ_ERR_ARG, TQGetEventReason(ev, nullptr));
    EXPECT_EQ(TQ_ERR_ARG, TQGetEventFlags(0, &flags));
    EXPECT_EQ(TQ_ERR_ARG, TQGetEventFlags(ev, nullptr));
    TQReleaseEvent(&ev);
    TQReleaseEvent(&plain);
}

TEST_F(Events, ObjectAccessorsGiveNewReferences)
{
    RKMM_HANDLE ev = full(TQ_EVT_CHAT_OWNER);
    RKMM_HANDLE empty = bare(TQ_EVT_SETTINGS_CHANGED);
    for (const ObjectCase &c : kObjectGetters) {
        SCOPED_TRACE(c.name);
        RKMM_HANDLE got = 0;
        EXPECT_EQ(0, c.get(ev, &got));
        EXPECT_EQ(objects[c.kind], got);
        // Creator, event and accessor account for the three references. The caller owns the last
        // one and gives it back on the next line, which also sets got to 0.
        EXPECT_EQ(3, g_refs[got]);
        fakeRelease(&got);

        // Starts nonzero to show that the accessor clears the output when the object is absent.
        got = 5;
        EXPECT_EQ(c.absent, c.get(empty, &got));
        EXPECT_EQ(0u, got);
        EXPECT_EQ(TQ_ERR_ARG, c.get(0, &got));
        EXPECT_EQ(TQ_ERR_ARG, c.get(ev, nullptr));
    }
    // The failed calls in the loop must not have taken references either, so each count is back at
    // creator plus event.
    EXPECT_EQ(0, refsOfAll(2));
    TQReleaseEvent(&ev);
    TQReleaseEvent(&empty);
    EXPECT_EQ(0, refsOfAll(1));
}

TEST_F(Events, CertificateLengthAndBytes)
{
    RKMM_HANDLE ev = full(TQ_EVT_VERIFY_CERTIFICATE);
    uint32_t size = 0;
    // With no buffer the call only reports the length.
    EXPECT_EQ(0, TQGetEventCertificate(ev, &size, nullptr));
    EXPECT_EQ(sizeof kDer, size);
    uint8_t buf[sizeof kDer] = {0};
    // With 7 bytes offered for a certificate of 8, the call fails but writes the needed length
    // into size, so the same variable serves for the retry below.
    size = sizeof kDer - 1;
    EXPECT_EQ(TQ_ERR_TOO_LONG, TQGetEventCertificate(ev, &size, buf));
    EXPECT_EQ(sizeof kDer, size);
    EXPECT_EQ(0, TQGetEventCertificate(ev, &size, buf));
    EXPECT_EQ(0, memcmp(kDer, buf, sizeof kDer));
    EXPECT_EQ(TQ_ERR_ARG, TQGetEventCertificate(ev, nullptr, buf));
    EXPECT_EQ(TQ_ERR_ARG, TQGetEventCertificate(0, &size, buf));

    RKMM_HANDLE none = bare(TQ_EVT_CONNECTING);
    size = 1234;
    EXPECT_EQ(0, TQGetEventCertificate(none, &size, buf));
    EXPECT_EQ(1234u, size);
    TQReleaseEvent(&ev);
    TQReleaseEvent(&none);
}

// The text accessors in both encodings: exact size fits, one unit less is
// too small and leaves an empty buffer.
class EventTexts : public Events, public ::testing::WithParamInterface<uint16_t> {
  protected:
    // The encoding is set after the base setup; the base TearDown returns it to 0.
    void SetUp() override
    {
        Events::SetUp();
        TQSetTextEncoding(GetParam());
    }
    bool wide() const { return GetParam() == 1; }
    // Units needed for the text with its terminator.
    uint32_t units(const char *utf8) const { return wide() ? UTF8CharCount(utf8) : (uint32_t)strlen(utf8) + 1; }
    // Brings the buffer back to UTF-8 so both encodings compare against the same string. In the
    // narrow case the storage is read as plain bytes; in the wide case each element is one UTF-16
    // unit.
    std::string read(const std::vector<uint16_t> &buf) const
    {
        if (!wide()) return reinterpret_cast<const char *>(buf.data());
        std::vector<TQWCHAR> w(buf.begin(), buf.end());
        std::vector<char> c(UnicodeUTF8Size(w.data()));
        UnicodeToUTF8(w.data(), c.data());
        return c.data();
    }
    // Filled with a nonzero pattern so that an untouched buffer does not pass for an empty text.
    // Elements are 16 bits wide in both encodings, so the narrow case simply has room to spare.
    std::vector<uint16_t> buffer(uint32_t n) const { return std::vector<uint16_t>(n + 1, 0x5858); }
    // A text getter on an event that holds the text: the exact size gives
    // it, one unit less is too small and leaves the buffer empty; no
    // buffer, size 0 and handle 0 are refused.
    template <typename Get> void expectText(RKMM_HANDLE ev, const std::string &text, Get get) const
    {
        uint32_t n = units(text.c_str());
        auto buf = buffer(n);
        EXPECT_EQ(0, get(ev, buf.data(), n));
        EXPECT_EQ(text, read(buf));
        // The buffer still holds the full text from the call before, so reading an empty string
        // proves that the failure cleared it.
        EXPECT_EQ(TQ_ERR_TOO_LONG, get(ev, buf.data(), n - 1));
        EXPECT_EQ("", read(buf));
        // Size 0 is an argument error and not a text that is too long, as there is no room even
        // for the terminator.
        EXPECT_EQ(TQ_ERR_ARG, get(ev, buf.data(), 0));
        EXPECT_EQ(TQ_ERR_ARG, get(ev, nullptr, n));
        EXPECT_EQ(TQ_ERR_ARG, get((RKMM_HANDLE)0, buf.data(), n));
    }
};

TEST_P(EventTexts, Source)
{
    // The character outside the 16-bit range makes the sizes differ: 12 bytes in UTF-8 (3 + 4 + 4
    // and the terminator), but 10 units in UTF-16 (3 + 2 + 4 and the terminator).
    std::string dn = std::string("cn=") + kGrin + ",o=x";
    RKMM_HANDLE h = 0;
    TQ_EVENT *e = nullptr;
    ASSERT_EQ(0, tqEventCreate(TQ_EVT_RECEIVE_MESSAGE, 1, &h, &e));
    ASSERT_EQ(0, tqEventSetSource(e, dn.c_str()));
    RKMM_UNLOCK(h);
    expectText(h, dn, TQGetEventSource);

    RKMM_HANDLE none = bare(TQ_EVT_CONNECTION_LOST);
    auto buf = buffer(4);
    // An event without a source is no error; the text is just empty.
    EXPECT_EQ(0, TQGetEventSource(none, buf.data(), 4));
    EXPECT_EQ("", read(buf));
    TQReleaseEvent(&h);
    TQReleaseEvent(&none);
}

TEST_P(EventTexts, Attribute)
{
    std::string value = std::string("red ") + kGrin;
    RKMM_HANDLE ev = full(TQ_EVT_CONF_ATTRIBUTE, 12, value.c_str());
    uint32_t n = units(value.c_str());
    auto buf = buffer(n);
    uint16_t id = 0;
    uint8_t op = 0;
    // The lambda brings the getter into the three-argument shape expectText calls, with id and op
    // captured by reference so they can be checked afterwards.
    expectText(ev, value, [&](RKMM_HANDLE h, void *b, uint32_t size) {
        return TQGetEventAttribute(h, &id, &op, b, size);
    });
    // The last calls inside expectText were refused, so these values also show that a refused call
    // leaves id and op as they were.
    EXPECT_EQ(12, id);
    EXPECT_EQ(3, op);
    EXPECT_EQ(TQ_ERR_ARG, TQGetEventAttribute(ev, nullptr, &op, buf.data(), n));
    EXPECT_EQ(TQ_ERR_ARG, TQGetEventAttribute(ev, &id, nullptr, buf.data(), n));
    // Event 128 has an attribute but no old chat name.
    EXPECT_EQ(TQ_ERR_MISSING, TQGetEventOldChatName(ev, buf.data(), n));

    RKMM_HANDLE none = bare(TQ_EVT_CONF_ATTRIBUTE);
    buf = buffer(4);
    id = 5;
    op = 0;
    // Without an attribute the call succeeds with id 0, operation 1 and an empty text; the presets
    // 5 and 0 make both writes visible.
    EXPECT_EQ(0, TQGetEventAttribute(none, &id, &op, buf.data(), 4));
    EXPECT_EQ(0, id);
    EXPECT_EQ(1, op);
    EXPECT_EQ("", read(buf));
    TQReleaseEvent(&ev);
    TQReleaseEvent(&none);
}

TEST_P(EventTexts, OldChatName)
{
    std::string old = std::string("Lobby ") + kGrin;
    // The old name travels as the attribute with id 1 of event 130. Both the code and the id must
    // match for the accessor to return it.
    RKMM_HANDLE ev = full(TQ_EVT_CHAT_NAME, 1, old.c_str());
    expectText(ev, old, TQGetEventOldChatName);

    // Code 130 whose attribute is not id 1, and 130 without attribute.
    RKMM_HANDLE other = full(TQ_EVT_CHAT_NAME, 2, "x");
    RKMM_HANDLE none = bare(TQ_EVT_CHAT_NAME);
    uint32_t n = units(old.c_str());
    auto buf = buffer(n);
    EXPECT_EQ(TQ_ERR_MISSING, TQGetEventOldChatName(other, buf.data(), n));
    // The buffer is emptied on this error too, so a caller does not read filler as a name.
    EXPECT_EQ("", read(buf));
    EXPECT_EQ(TQ_ERR_MISSING, TQGetEventOldChatName(none, buf.data(), n));
    TQReleaseEvent(&ev);
    TQReleaseEvent(&other);
    TQReleaseEvent(&none);
}

INSTANTIATE_TEST_SUITE_P(BothEncodings, EventTexts, ::testing::Values<uint16_t>(0, 1),
                         [](const ::testing::TestParamInfo<uint16_t> &i) {
                             // Becomes the suffix of the test name, so a failure shows which
                             // encoding it happened in.
                             return std::string(i.param ? "Utf16" : "Utf8");
                         });

// The callback the user registered receives the event with the user's data
// and may keep it by copying it.
namespace {
// What the callback saw, reached through the user's data value. The last two members hold
// references that the test has to release itself.
struct Seen {
    int calls = 0;
    uint32_t code = 0;
    uint32_t typeRead = 0;
    char source[64] = {0};
    RKMM_HANDLE kept = 0;
    RKMM_HANDLE contact = 0;
};

int TQCALLBACK onEvent(RKMM_HANDLE event, uint32_t code, uintptr_t data)
{
    Seen *s = reinterpret_cast<Seen *>(data);
    s->calls++;
    s->code = code;
    TQGetEventType(event, &s->typeRead);
    TQGetEventSource(event, s->source, sizeof s->source);
    TQGetEventContact(event, &s->contact);
    // The event belongs to the raiser, so keeping it past the return takes a reference of its own.
    TQCopyEvent(event, &s->kept);
    // An arbitrary nonzero value, recognisable when tqEventRaise hands it back.
    return 42;
}

// Builds a user record by hand, with just the handle, status and lock set, so events can be raised
// without logging in.
class UserEvents : public Events {
  protected:
    void SetUp() override
    {
        Events::SetUp();
        ASSERT_EQ(0, RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_USER), &user, &record));
        record->self = user;
        record->ownStatus = TQ_USER_DEFAULT_STATUS;
        ASSERT_EQ(0, svLockCreate(&record->lock));
        RKMM_UNLOCK(user);
    }
    // The order matters: members are freed under the lock, the lock is destroyed once it has been
    // given up, and the record's memory goes last because the lock lies inside it.
    void TearDown() override
    {
        TQ_USER *u = nullptr;
        ASSERT_EQ(0, tqUserLock(user, &u));
        tqUserFreeMembers(u);
        EXPECT_EQ(nullptr, u->stored);
        EXPECT_EQ(nullptr, u->ownDn);
        tqUserUnlock(user);
        svLockDestroy(&record->lock);
        RKMEM_FREE(&user);
        Events::TearDown();
    }
    RKMM_HANDLE user = 0;
    TQ_USER *record = nullptr;
};
} // namespace

TEST_F(UserEvents, CallbackGetsTheEventAndTheUsersData)
{
    Seen seen;
    TQ_USER *u = nullptr;
    ASSERT_EQ(0, tqUserLock(user, &u));
    u->callback = onEvent;
    u->callbackData = reinterpret_cast<uintptr_t>(&seen);
    // Members the user owns, given back with it.
    ASSERT_EQ(0, tqStrDup(&u->ownDn, "cn=me", 0));
    ASSERT_EQ(0, tqFieldAdd(&u->stored, 195, 0, 0, 0, 11, RKF_TYPE_LONG));
    tqUserUnlock(user);

    RKMM_HANDLE ev = full(TQ_EVT_USER_TYPING);
    // Raising returns the callback's result and takes over the caller's reference, which is why ev
    // is 0 afterwards.
    EXPECT_EQ(42, tqEventRaise(user, &ev));
    EXPECT_EQ(0u, ev);
    EXPECT_EQ(1, seen.calls);
    EXPECT_EQ(112u, seen.code);
    EXPECT_EQ(112u, seen.typeRead);
    EXPECT_STREQ("cn=ann,o=example", seen.source);
    EXPECT_EQ(objects[TQ_EVOBJ_CONTACT], seen.contact);
    // The raiser's reference is gone; the callback's copy keeps the event.
    ASSERT_NE(0u, seen.kept);
    uint32_t code = 0;
    EXPECT_EQ(0, TQGetEventType(seen.kept, &code));
    EXPECT_EQ(0, TQReleaseEvent(&seen.kept));
    fakeRelease(&seen.contact);
    // The kept event and the contact reference are both back, leaving the creator's alone.
    EXPECT_EQ(0, refsOfAll(1));
}

TEST_F(UserEvents, WithoutCallbackTheEventIsDropped)
{
    RKMM_HANDLE ev = full(TQ_EVT_CONF_CLOSED);
    // The event is consumed even though nobody receives it; the references it held must come back,
    // or each unheard event would leak them.
    EXPECT_EQ(0, tqEventRaise(user, &ev));
    EXPECT_EQ(0u, ev);
    EXPECT_EQ(0, refsOfAll(1));
    ev = full(TQ_EVT_CONF_CLOSED);
    EXPECT_EQ(0, tqEventRaise(0, &ev)); // no user: nobody to tell
    EXPECT_EQ(0, refsOfAll(1));
}

TEST_F(UserEvents, UserLockIsRecursiveAndGoneOnRelease)
{
    TQ_USER *u = nullptr, *again = nullptr;
    ASSERT_EQ(0, tqUserLock(user, &u));
    ASSERT_EQ(0, tqUserLock(user, &again));
    EXPECT_EQ(u, again);
    // The same thread gets in twice, and the count of 2 means it takes two unlocks to free the
    // lock.
    EXPECT_EQ(2u, u->lock.count);
    tqUserUnlock(user);
    tqUserUnlock(user);
    EXPECT_EQ(TQ_ERR_ARG, tqUserLock(0, &u));
    EXPECT_EQ(nullptr, u);
    EXPECT_EQ(TQ_ERR_ARG, tqUserLock(user, nullptr));
    svLockDestroy(&record->lock); // as the release does
    // The memory of the record is still there, but a destroyed lock makes the user count as
    // released.
    EXPECT_EQ(TQ_ERR_RELEASED, tqUserLock(user, &u));
    // Created again because TearDown locks the user and destroys the lock once more.
    ASSERT_EQ(0, svLockCreate(&record->lock));
}
