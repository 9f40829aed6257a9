// The fake engine itself: scripted results and outs, the call log with its
// threads, the handle ledger and events raised through the login callback.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fakeengine.h"
#include "missing_exports.inc"
#include "tqenv2_exports.h"

namespace {

// The fake's state is shared by the whole process, so it is reset on both sides of a test. The
// module tests below do without the fixture because they look at exports and names, not at scripts
// or the log.
class FakeEngine : public ::testing::Test {
protected:
    void SetUp() override { FakeEngineReset(); }
    void TearDown() override { FakeEngineReset(); }
};

// Used as the message of failed checks. The fake terminates the buffer even without faults, so the
// result is then an empty string.
std::string faults()
{
    char text[4096];
    FakeEngineLedgerFaults(text, sizeof text);
    return text;
}

// A null module stands for the program itself. The returned length bounds the string, and the cut
// at the last separator leaves the folder without a trailing one.
std::wstring folderOf(HMODULE module)
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/"));
}

// The program must load the fake from its own folder, never the engine.
TEST(FakeEngineModule, IsTheFakeBesideTheProgram)
{
    // Finds a module that is already loaded and loads nothing, so this checks the DLL the program
    // really runs with.
    HMODULE fake = GetModuleHandleW(L"tqenv2.dll");
    ASSERT_NE(nullptr, fake);
    // A control export of the fake, which tells it from a real engine DLL of the same name.
    EXPECT_NE(nullptr, (void *)GetProcAddress(fake, "FakeEngineReset"));
    EXPECT_EQ(folderOf(nullptr), folderOf(fake));
}

// The table's exports that tqenv2.def lacks: listed, not failed on. Each of
// them must still be exported by the fake; a name the engine spells in
// another letter case would leave the provider unresolved, so that fails.
TEST(FakeEngineModule, ListsTheExportsTheEngineLacks)
{
    HMODULE fake = GetModuleHandleW(L"tqenv2.dll");
    std::string list;
    for (unsigned i = 0; i < kMissingExportCount; ++i) {
        list += std::string("  ") + kMissingExports[i] + "\n";
        EXPECT_NE(nullptr, (void *)GetProcAddress(fake, kMissingExports[i])) << kMissingExports[i];
    }
    printf("%u exports of the table are not in tqenv2.def yet:\n%s", kMissingExportCount,
           list.c_str());
    // Puts the number into the test report as well, so it can be followed without reading the
    // printed list.
    RecordProperty("missing_exports", (int)kMissingExportCount);
    // Collected first, so that one failure message shows every mismatched name.
    std::string mismatches;
    for (unsigned i = 0; i < kCaseMismatchCount; ++i)
        mismatches += std::string(kCaseMismatches[i]) + "\n";
    EXPECT_EQ(0u, kCaseMismatchCount) << mismatches;
}

TEST_F(FakeEngine, ResultsFollowTheirSequenceAndTheLastStays)
{
    RKMM_HANDLE user = FakeEngineNewHandle("user");
    // Two entries for three calls: the first takes 0x8901, the second takes 0xD10A, and the third
    // gets 0xD10A again because the last entry stays.
    ASSERT_EQ(0, FakeEngineScriptResult("TQPing", 0x8901));
    ASSERT_EQ(0, FakeEngineScriptResult("TQPing", 0xD10A));
    EXPECT_EQ(0x8901, TQPing(user));
    EXPECT_EQ(0xD10A, TQPing(user));
    EXPECT_EQ(0xD10A, TQPing(user));
    EXPECT_EQ(0, TQRefreshContacts(user)) << "unscripted exports succeed";

    // A predicate answers its script; a 16-bit result keeps its width.
    RKMM_HANDLE conference = FakeEngineNewHandle("conference");
    EXPECT_EQ(0, TQIsConferenceBroadcast(conference));
    // For a predicate 1 means yes, but the fake counts any non-zero result of such an export as a
    // failure when it decides about unscripted outs.
    FakeEngineScriptResult("TQIsConferenceBroadcast", 1);
    EXPECT_EQ(1, TQIsConferenceBroadcast(conference));
    // 0x18101 does not fit in 16 bits; the caller must see the low half, 0x8101.
    FakeEngineScriptResult("RkdateGetGMT", 0x18101);
    uint32_t seconds = 0;
    EXPECT_EQ(0x8101, RkdateGetGMT(&seconds, 0));

    // Scripts that cannot apply are refused.
    EXPECT_EQ(0xD101, FakeEngineScriptResult("TQNoSuchExport", 0));
    EXPECT_EQ(0xD101, FakeEngineScriptResult(nullptr, 0));
    // Parameter 2 is the capacity, not the text buffer, so it takes no text. The next line tries
    // the reverse, a number for the buffer.
    EXPECT_EQ(0xD101, FakeEngineScriptOutText("TQGetContactDN", 2, L"x"));
    EXPECT_EQ(0xD101, FakeEngineScriptOutNumber("TQGetContactDN", 1, 1));
    // Index 9 lies past the export's last parameter.
    EXPECT_EQ(0xD101, FakeEngineScriptOutNumber("TQGetContactStatus", 9, 1));
    // A handle that is released is cleared by the fake and takes no scripted value.
    EXPECT_EQ(0xD101, FakeEngineScriptOutHandle("TQReleaseContact", 0, 0x10));
}

// Number outs are written with the width of their type and nothing beyond.
TEST_F(FakeEngine, NumberOutsKeepTheirWidth)
{
    RKMM_HANDLE h = FakeEngineNewHandle("contact");
    // Each row wraps its export in a lambda with one untyped pointer, so that a single loop can
    // test outs of different widths and positions.
    struct Case {
        const char *exp;
        uint32_t arg;
        int64_t value;
        int width;
        int (*call)(RKMM_HANDLE, void *);
    } cases[] = {
        {"TQGetContactStatus", 1, 0x12345, 2,
         [](RKMM_HANDLE c, void *p) { return TQGetContactStatus(c, (uint16_t *)p, nullptr, 0); }},
        {"TQGetEventAttribute", 2, 0x1FF, 1,
         [](RKMM_HANDLE c, void *p) {
             uint16_t id;
             wchar_t text[4];
             return TQGetEventAttribute(c, &id, (uint8_t *)p, text, 4);
         }},
        {"TQGetContactSequence", 1, -1, 4,
         [](RKMM_HANDLE c, void *p) { return TQGetContactSequence(c, (int32_t *)p); }},
        {"TQCanUserBroadcast", 2, 1, 4,
         [](RKMM_HANDLE c, void *p) {
             uint32_t first;
             return TQCanUserBroadcast(c, &first, (uint32_t *)p);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exp);
        // Four guard bytes, room for a value of up to 4 bytes, then at least four more guard
        // bytes.
        uint8_t bytes[12];
        memset(bytes, 0xAA, sizeof bytes);
        ASSERT_EQ(0, FakeEngineScriptOutNumber(c.exp, c.arg, c.value));
        EXPECT_EQ(0, c.call(h, bytes + 4));
        int64_t written = 0;
        // Compares just the low bytes, as Windows is little-endian: for 0x12345 at width 2 both
        // sides become 0x2345, for 0x1FF at width 1 both become 0xFF.
        memcpy(&written, bytes + 4, c.width);
        int64_t expected = 0;
        memcpy(&expected, &c.value, c.width);
        EXPECT_EQ(expected, written);
        for (int i = 0; i < 12; ++i) {
            // At width 2 the value fills bytes 4 and 5, so bytes 0 to 3 and 6 to 11 must still
            // hold 0xAA. A write that is too wide would show at byte 6.
            if (i < 4 || i >= 4 + c.width) {
                EXPECT_EQ(0xAA, bytes[i]) << "byte " << i;
            }
        }
    }

    // Unscripted: 0 on success, untouched on failure.
    uint32_t count = 7;
    EXPECT_EQ(0, TQGetPropertyCount(h, &count));
    EXPECT_EQ(0u, count);
    // Set again, because the successful call has just written 0 and an untouched out could not be
    // told from a written one.
    count = 7;
    FakeEngineScriptResult("TQGetPropertyCount", 0xD118);
    EXPECT_EQ(0xD118, TQGetPropertyCount(h, &count));
    EXPECT_EQ(7u, count);
}

TEST_F(FakeEngine, TextOutsAreBoundByTheCapacity)
{
    RKMM_HANDLE contact = FakeEngineNewHandle("contact");
    wchar_t buf[8];

    // Scripted once for both calls below: as the last entry it stays, so the second call cuts the
    // same text.
    FakeEngineScriptOutText("TQGetContactDN", 1, L"cn=ann");
    wmemset(buf, L'#', 8);
    EXPECT_EQ(0, TQGetContactDN(contact, buf, 8));
    EXPECT_STREQ(L"cn=ann", buf);
    // Too long: cut at the capacity, without terminator.
    wmemset(buf, L'#', 8);
    EXPECT_EQ(0, TQGetContactDN(contact, buf, 3));
    // Units 0 to 2 hold the text and units 3 to 6 the old fill. The string is built with a length
    // because the buffer has no terminator.
    EXPECT_EQ(std::wstring(L"cn=####"), std::wstring(buf, 7));

    // Unscripted: empty on success, untouched on failure.
    wmemset(buf, L'#', 8);
    EXPECT_EQ(0, TQGetContactTitle(contact, buf, 8));
    EXPECT_EQ(L'\0', buf[0]);
    wmemset(buf, L'#', 8);
    // This result replaces nothing, since the successful call before it ran unscripted.
    FakeEngineScriptResult("TQGetContactTitle", 0xD101);
    EXPECT_EQ(0xD101, TQGetContactTitle(contact, buf, 8));
    EXPECT_EQ(L'#', buf[0]);

    // Two texts in sequence, the last one repeated; a 16-bit capacity.
    RKMM_HANDLE history = FakeEngineNewHandle("history");
    FakeEngineScriptOutText("TQHistoryGetPath", 1, L"C:\\a");
    FakeEngineScriptOutText("TQHistoryGetPath", 1, L"C:\\b");
    const wchar_t *expected[] = {L"C:\\a", L"C:\\b", L"C:\\b"};
    for (const wchar_t *e : expected) {
        EXPECT_EQ(0, TQHistoryGetPath(history, buf, (uint16_t)8));
        EXPECT_STREQ(e, buf);
    }

    // Length asked with a null buffer, then the text.
    RKMM_HANDLE event = FakeEngineNewHandle("arcevent");
    FakeEngineScriptOutText("TQArcGetEventClearText", 1, L"hello");
    uint32_t size = 0;
    EXPECT_EQ(0, TQArcGetEventClearText(event, nullptr, &size));
    // Five letters and the terminator. The same variable then serves as the capacity of the second
    // call, which is just enough for the whole text.
    EXPECT_EQ(6u, size);
    EXPECT_EQ(0, TQArcGetEventClearText(event, buf, &size));
    EXPECT_STREQ(L"hello", buf);

    // Texts given by pointer, with the DATE and type beside them.
    RKMM_HANDLE file = FakeEngineNewHandle("historyfile");
    // Parameter 0 is the file, 1 the name, 3 the type and 4 the date. Parameter 2 is left
    // unscripted on purpose, to see what an unscripted text pointer gets.
    FakeEngineScriptOutText("TQHistoryFileGetMessageData", 1, L"Ann");
    FakeEngineScriptOutNumber("TQHistoryFileGetMessageData", 3, 6);
    FakeEngineScriptOutDate("TQHistoryFileGetMessageData", 4, 45000.5);
    const TQWCHAR *name = nullptr, *text = nullptr, *t3, *t4, *t5, *t6;
    uint32_t type = 0;
    double when = 0;
    EXPECT_EQ(0, TQHistoryFileGetMessageData(file, &name, &text, &type, &when, &t3, &t4, &t5, &t6));
    EXPECT_STREQ(L"Ann", name);
    // An unscripted text pointer is set to an empty text, not to null, so a caller may read it
    // after success.
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ(L"", text);
    EXPECT_EQ(6u, type);
    // 45000.5 has an exact binary form, so comparing doubles for equality is sound here.
    EXPECT_EQ(45000.5, when);
}

TEST_F(FakeEngine, CertificateBytesByLength)
{
    RKMM_HANDLE event = FakeEngineNewHandle("event");
    const uint8_t der[] = {0x30, 0x82, 0x01, 0x0A, 0x02};
    // The one entry stays for the three calls below: the length query, the buffer that is too
    // small and the one that fits.
    ASSERT_EQ(0, FakeEngineScriptOutBytes("TQGetEventCertificate", 2, der, sizeof der));
    uint32_t size = 0;
    // A null buffer is a question for the length and succeeds, unlike a buffer that is too small.
    EXPECT_EQ(0, TQGetEventCertificate(event, &size, nullptr));
    EXPECT_EQ(5u, size);
    uint8_t small[4] = {};
    size = 4;
    // 4 is less than the 5 bytes scripted, so the call fails, still reports 5 and copies nothing,
    // not even the first 4 bytes.
    EXPECT_EQ(0xD11D, TQGetEventCertificate(event, &size, small));
    EXPECT_EQ(5u, size);
    EXPECT_EQ(0, small[0]);
    uint8_t bytes[8] = {};
    // Larger than needed, to show that the length comes back as the 5 bytes written, not as the
    // capacity.
    size = 8;
    EXPECT_EQ(0, TQGetEventCertificate(event, &size, bytes));
    EXPECT_EQ(5u, size);
    EXPECT_EQ(0, memcmp(der, bytes, 5));
}

TEST_F(FakeEngine, CallLogKeepsArgumentsTextsAndThreads)
{
    RKMM_HANDLE user = FakeEngineNewHandle("user");
    wchar_t agent[] = L"Quillet/1.0";
    TQSetUserAgent(user, agent);
    agent[0] = L'X'; // the log keeps the text as it was at the call
    TQSetUserStatus(user, 2, nullptr, L"");
    uint32_t worker = 0;
    // A second thread, so that the log has a call whose thread id differs from the test's own.
    std::thread t([&] {
        worker = GetCurrentThreadId();
        TQPing(user);
    });
    // Joined before the checks: worker is then set and the third call is in the log.
    t.join();

    // The agent, the status and the ping. FakeEngineNewHandle adds no entry, so the agent call has
    // index 0.
    EXPECT_EQ(3u, FakeEngineCallCount(nullptr));
    EXPECT_EQ(1u, FakeEngineCallCount("TQPing"));
    // Calls are counted from 0, so 1 asks for a second ping, which was not made.
    EXPECT_EQ(-1, FakeEngineFindCall("TQPing", 1));

    char name[64];
    uint32_t thread = 0, count = 0;
    uint64_t args[4] = {};
    ASSERT_EQ(0, FakeEngineGetCall(0, name, sizeof name, &thread, args, 4, &count));
    EXPECT_STREQ("TQSetUserAgent", name);
    EXPECT_EQ(GetCurrentThreadId(), thread);
    EXPECT_EQ(2u, count);
    EXPECT_EQ(user, args[0]);
    wchar_t text[32];
    EXPECT_EQ(0, FakeEngineGetCallText(0, 1, text, 32));
    EXPECT_STREQ(L"Quillet/1.0", text);
    // The text has 11 units and needs a twelfth for its terminator.
    EXPECT_EQ(0xD11D, FakeEngineGetCallText(0, 1, text, 11));
    EXPECT_EQ(0xD101, FakeEngineGetCallText(0, 0, text, 32)) << "a handle is no text";

    int status = FakeEngineFindCall("TQSetUserStatus", 0);
    ASSERT_EQ(1, status);
    ASSERT_EQ(0, FakeEngineGetCall(status, nullptr, 0, nullptr, args, 4, &count));
    EXPECT_EQ(2u, args[1]);
    // A null text is answered with 1 and leaves the buffer alone; the empty text below is copied
    // and answered with 0.
    EXPECT_EQ(1, FakeEngineGetCallText(status, 2, text, 32)) << "null text";
    EXPECT_EQ(0, FakeEngineGetCallText(status, 3, text, 32)) << "empty text";
    EXPECT_STREQ(L"", text);

    ASSERT_EQ(0, FakeEngineGetCall(FakeEngineFindCall("TQPing", 0), name, sizeof name, &thread,
                                   nullptr, 0, nullptr));
    EXPECT_EQ(worker, thread);
    EXPECT_NE(GetCurrentThreadId(), thread);
    // Three calls have the indexes 0 to 2, so 3 is the first bad one.
    EXPECT_EQ(0xD101, FakeEngineGetCall(3, name, sizeof name, &thread, nullptr, 0, nullptr));
}

TEST_F(FakeEngine, LedgerBalancesGivenAndReleasedHandles)
{
    RKMM_HANDLE user = 0, folder = 0, contact = 0;
    ASSERT_EQ(0, TQCreateUser(&user));
    ASSERT_NE(0u, user);
    ASSERT_EQ(0, TQGetRootFolder(user, &folder));
    ASSERT_EQ(0, TQGetFolderContact(folder, 0, &contact));
    EXPECT_NE(folder, contact);
    // A copy returns the same handle and adds a reference, so each of the two must be released.
    EXPECT_EQ(contact, TQCopyContact(contact));
    EXPECT_EQ(2u, FakeEngineLedgerOpen("contact"));
    // One user, one folder and two references to the contact.
    EXPECT_EQ(4u, FakeEngineLedgerOpen(nullptr));

    // A release clears just the variable it is given, so each reference needs a variable of its
    // own.
    RKMM_HANDLE copy = contact;
    EXPECT_EQ(0, TQReleaseContact(&copy));
    EXPECT_EQ(0u, copy) << "a release clears the caller's handle";
    EXPECT_EQ(0, TQReleaseContact(&contact));
    EXPECT_EQ(0, TQReleaseContact(&contact)) << "a cleared handle releases nothing";
    EXPECT_EQ(0, TQReleaseContact(nullptr));
    TQReleaseFolder(&folder);
    TQReleaseUser(&user);
    EXPECT_EQ(0u, FakeEngineLedgerOpen(nullptr));
    EXPECT_EQ(0u, FakeEngineLedgerFaults(nullptr, 0)) << faults();
}

// Each misuse is one fault that names the export.
TEST_F(FakeEngine, LedgerCatchesMisuse)
{
    // The lambdas capture nothing and so convert to plain function pointers. Each one commits
    // exactly one misuse.
    struct Case {
        const char *what;
        const char *names;
        void (*run)();
    } cases[] = {
        {"double release", "TQReleaseConference", [] {
             // The first release sets c to 0; again keeps the value, without which the second
             // release would be ignored.
             RKMM_HANDLE c = FakeEngineNewHandle("conference"), again = c;
             TQReleaseConference(&c);
             TQReleaseConference(&again);
         }},
        {"release by another kind's export", "TQReleaseFolder", [] {
             // The contact stays open in the ledger after this, but an open reference is a leak
             // and not a fault, so the count is still 1.
             RKMM_HANDLE c = FakeEngineNewHandle("contact");
             TQReleaseFolder(&c);
         }},
        {"handle used after its release", "TQGetContactTitle", [] {
             RKMM_HANDLE c = FakeEngineNewHandle("contact"), stale = c;
             wchar_t buf[4];
             TQReleaseContact(&c);
             TQGetContactTitle(stale, buf, 4);
         }},
        {"release of a handle never given", "TQReleaseMessage", [] {
             // Below 0x10000, where fresh handles start, so the fake cannot have given it out.
             RKMM_HANDLE m = 0x7770;
             TQReleaseMessage(&m);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture resets once per test, so each row needs its own reset to start without the
        // faults of the row before.
        FakeEngineReset();
        c.run();
        EXPECT_EQ(1u, FakeEngineLedgerFaults(nullptr, 0)) << faults();
        EXPECT_NE(std::string::npos, faults().find(c.names)) << faults();
    }
}

TEST_F(FakeEngine, LedgerShowsLeaksByKind)
{
    RKMM_HANDLE user = FakeEngineNewHandle("user");
    RKMM_HANDLE conference = 0, message = 0;
    TQCreateConference(user, &conference);
    TQCreateMessage(conference, &message);
    TQReleaseConference(&conference);
    EXPECT_EQ(1u, FakeEngineLedgerOpen("message"));
    EXPECT_EQ(0u, FakeEngineLedgerOpen("conference"));
    // The user and the message. Releasing a conference does not release the message made in it;
    // each handle has its own reference.
    EXPECT_EQ(2u, FakeEngineLedgerOpen(nullptr));
    EXPECT_EQ(0u, FakeEngineLedgerFaults(nullptr, 0)) << faults();
}

TEST_F(FakeEngine, HandleOutsFollowTheResult)
{
    RKMM_HANDLE user = FakeEngineNewHandle("user");
    // A failed getter gives nothing; a scripted 0 is "none" with success.
    RKMM_HANDLE contact = 0x55;
    FakeEngineScriptResult("TQGetContact", 0xD10D);
    EXPECT_EQ(0xD10D, TQGetContact(user, L"ann", &contact));
    EXPECT_EQ(0x55u, contact);
    // The failure has been taken, so this entry replaces it and the next call succeeds.
    FakeEngineScriptResult("TQGetContact", 0);
    FakeEngineScriptOutHandle("TQGetContact", 2, 0);
    EXPECT_EQ(0, TQGetContact(user, L"ann", &contact));
    EXPECT_EQ(0u, contact);
    // Just the user: a scripted 0 is written to the caller but adds no reference.
    EXPECT_EQ(1u, FakeEngineLedgerOpen(nullptr));

    // Borrowed handles stay out of the ledger.
    RKMM_HANDLE settings = 0;
    EXPECT_EQ(0, TQGetUserSettings(user, &settings));
    EXPECT_NE(0u, settings);
    EXPECT_EQ(1u, FakeEngineLedgerOpen(nullptr));

    // Released on success only.
    RKMM_HANDLE folder = FakeEngineNewHandle("folder");
    // Two results in order: the first call fails and leaves the folder held and its variable set,
    // which is what lets the second call release it.
    FakeEngineScriptResult("TQRemoveFolder", 0xD11C);
    FakeEngineScriptResult("TQRemoveFolder", 0);
    EXPECT_EQ(0xD11C, TQRemoveFolder(&folder));
    EXPECT_EQ(1u, FakeEngineLedgerOpen("folder"));
    EXPECT_EQ(0, TQRemoveFolder(&folder));
    EXPECT_EQ(0u, FakeEngineLedgerOpen("folder"));

    // A swapped handle gives back the old reference and holds the new one.
    RKMM_HANDLE listed = FakeEngineNewHandle("contact"), old = listed;
    FakeEngineScriptOutHandle("TQAddFolderContactAndUpdate", 1, 0x9990);
    EXPECT_EQ(0, TQAddFolderContactAndUpdate(FakeEngineNewHandle("folder"), &listed));
    EXPECT_EQ(0x9990u, listed);
    // The old contact has lost its reference and 0x9990 has gained one, so the count is the same
    // as before.
    EXPECT_EQ(1u, FakeEngineLedgerOpen("contact"));
    wchar_t buf[4];
    // Passes the old value on purpose; using a handle that was swapped away counts as use after
    // release.
    TQGetContactTitle(old, buf, 4);
    EXPECT_EQ(1u, FakeEngineLedgerFaults(nullptr, 0)) << "the old handle is gone";

    // A replaced conference: the held one released, the other referenced.
    RKMM_HANDLE held = FakeEngineNewHandle("conference"), other = FakeEngineNewHandle("conference");
    EXPECT_EQ(0, TQReplaceConference(other, &held));
    EXPECT_EQ(other, held);
    // Before the call each had one reference. The held one drops to none and the other rises to
    // two.
    EXPECT_EQ(2u, FakeEngineLedgerOpen("conference"));

    // Login creates the user only when the handle holds 0.
    RKMM_HANDLE signedIn = user;
    EXPECT_EQ(0, TQLogin(L"ann", L"pw", nullptr, nullptr, L"host", 7420, nullptr, 0, &signedIn));
    EXPECT_EQ(user, signedIn);
    RKMM_HANDLE fresh = 0;
    EXPECT_EQ(0, TQLogin(L"ann", L"pw", nullptr, nullptr, L"host", 7420, nullptr, 0, &fresh));
    EXPECT_NE(0u, fresh);
    // The user made at the top and the fresh one. The login with a handle already set added
    // nothing.
    EXPECT_EQ(2u, FakeEngineLedgerOpen("user"));
}

// A handle array is logged as given, with its terminator; scripted entries
// replace the given ones on success only, through the ledger.
TEST_F(FakeEngine, HandleArraysAreLoggedAndTheirEntriesReplaced)
{
    RKMM_HANDLE folder = FakeEngineNewHandle("folder");
    RKMM_HANDLE a = FakeEngineNewHandle("contact"), b = FakeEngineNewHandle("contact");
    RKMM_HANDLE array[3] = {a, b, 0};
    // The 0 in front keeps entry 0, and 0x7770 takes the place of b. The array holds two handles,
    // so the third value finds no entry.
    const RKMM_HANDLE replace[3] = {0, 0x7770, 0x7780}; // the third is past the end
    EXPECT_EQ(0, FakeEngineScriptOutHandles("TQAddMultipleContacts", 1, replace, 3));
    // The same call is made twice, failing first, to show that the replacements wait for success.
    FakeEngineScriptResult("TQAddMultipleContacts", 0xD127);
    FakeEngineScriptResult("TQAddMultipleContacts", 0);
    EXPECT_EQ(0xD127, TQAddMultipleContacts(folder, array, 2));
    EXPECT_EQ(b, array[1]);
    // The failed call took the list without applying it; scripting it again replaces that entry.
    EXPECT_EQ(0, FakeEngineScriptOutHandles("TQAddMultipleContacts", 1, replace, 3));
    EXPECT_EQ(0, TQAddMultipleContacts(folder, array, 2));
    EXPECT_EQ(a, array[0]);
    EXPECT_EQ(0x7770u, array[1]);
    EXPECT_EQ(0u, array[2]);
    EXPECT_EQ(2u, FakeEngineLedgerOpen("contact")); // a and the new one
    EXPECT_EQ(0u, FakeEngineLedgerFaults(nullptr, 0)) << faults();

    RKMM_HANDLE logged[4] = {};
    uint32_t count = 0;
    // The second call was logged before its replacements were made, so entry 1 still shows b and
    // not 0x7770.
    EXPECT_EQ(0, FakeEngineGetCallHandles(FakeEngineFindCall("TQAddMultipleContacts", 1), 1, logged, 4, &count));
    EXPECT_EQ(3u, count);
    EXPECT_EQ(a, logged[0]);
    EXPECT_EQ(b, logged[1]);
    EXPECT_EQ(0u, logged[2]);
    TQAddMultipleContacts(folder, nullptr, 0);
    EXPECT_EQ(1, FakeEngineGetCallHandles(FakeEngineFindCall("TQAddMultipleContacts", 2), 1, logged, 4, &count));
    // Parameter 0 is the folder. That answer differs from the 1 of a null array, so a wrong index
    // is not mistaken for null.
    EXPECT_EQ(0xD101, FakeEngineGetCallHandles(FakeEngineFindCall("TQAddMultipleContacts", 2), 0, logged, 4, &count));
    EXPECT_EQ(0xD101, FakeEngineScriptOutHandles("TQAddMultipleContacts", 0, replace, 1));
}

// What the callback saw. The test passes its address as the callback data, so it must outlive
// every event raised for that login.
struct Seen {
    RKMM_HANDLE event = 0;
    uint32_t code = 0;
    uint32_t thread = 0;
    RKMM_HANDLE contact = 0;
    wchar_t oldName[16] = {};
    std::vector<uint32_t> codes;
};

// Calls two exports of the fake from inside an event, which would block if the fake still held its
// lock. The answer 7 is one the tests can recognise.
int TQCALLBACK onEvent(RKMM_HANDLE event, uint32_t code, uintptr_t data)
{
    Seen *seen = (Seen *)data;
    seen->event = event;
    seen->code = code;
    seen->codes.push_back(code);
    seen->thread = GetCurrentThreadId();
    TQGetEventContact(event, &seen->contact);
    TQGetEventOldChatName(event, seen->oldName, 16);
    return 7;
}

TEST_F(FakeEngine, EventsReachTheLoginCallbackOnTheRaisingThread)
{
    Seen seen, archive;
    RKMM_HANDLE user = 0, arc = 0;
    int answer = 0;
    // The fixture's reset removed the callbacks of earlier tests, so there is nothing to call.
    EXPECT_EQ(0xD101, FakeEngineRaiseEvent("TQLogin", 0, 113, &answer)) << "no login yet";
    ASSERT_EQ(0, TQLogin(L"ann", L"pw", nullptr, nullptr, L"host", 7420, onEvent, (uintptr_t)&seen,
                         &user));
    ASSERT_EQ(0, TQArcLogin(L"ann", L"pw", nullptr, L"host", 7430, onEvent, (uintptr_t)&archive,
                            &arc));
    // One entry serves both events below, so each callback receives the same contact handle and a
    // reference of its own.
    FakeEngineScriptOutHandle("TQGetEventContact", 1, 0x4440);
    FakeEngineScriptOutText("TQGetEventOldChatName", 1, L"lobby");

    uint32_t worker = 0;
    int status = -1;
    // Raised from another thread, to show that the callback runs on the raising thread and not on
    // the one that logged in.
    std::thread t([&] {
        worker = GetCurrentThreadId();
        status = FakeEngineRaiseEvent("TQLogin", 0x3330, 130, &answer);
    });
    t.join();
    EXPECT_EQ(0, status);
    EXPECT_EQ(7, answer);
    EXPECT_EQ(0x3330u, seen.event);
    EXPECT_EQ(130u, seen.code);
    EXPECT_EQ(worker, seen.thread);
    EXPECT_EQ(0x4440u, seen.contact);
    EXPECT_STREQ(L"lobby", seen.oldName);
    uint32_t thread = 0;
    FakeEngineGetCall(FakeEngineFindCall("TQGetEventContact", 0), nullptr, 0, &thread, nullptr, 0,
                      nullptr);
    EXPECT_EQ(worker, thread) << "the callback's calls are logged on the raising thread";
    // Both logins share one function, so their data is what tells them apart; 0 is the value
    // archive started with.
    EXPECT_EQ(0u, archive.code) << "the archive callback is not called";

    // The archive login's callback gets its own data; a new event handle.
    EXPECT_EQ(0, FakeEngineRaiseEvent("TQArcLogin", 0, 114, nullptr));
    EXPECT_EQ(114u, archive.code);
    EXPECT_NE(0u, archive.event);

    // Both events gave 0x4440, one handle with two references, and the two releases below give
    // them back one by one.
    EXPECT_EQ(2u, FakeEngineLedgerOpen("contact"));
    TQReleaseContact(&seen.contact);
    TQReleaseContact(&archive.contact);
    TQReleaseUser(&user);
    TQArcLogout(&arc);
    EXPECT_EQ(0u, FakeEngineLedgerOpen(nullptr));
    EXPECT_EQ(0u, FakeEngineLedgerFaults(nullptr, 0)) << faults();
}

// Events the engine raises inside an export (connect progress and
// certificate inside TQLogin, the history events) come on the caller's thread.
TEST_F(FakeEngine, ScriptedEventsAreRaisedDuringTheCall)
{
    Seen seen;
    // Scripted before there is a callback. This works because the login stores its callback before
    // it raises its events.
    ASSERT_EQ(0, FakeEngineScriptEvent("TQLogin", "TQLogin", 120));
    ASSERT_EQ(0, FakeEngineScriptEvent("TQLogin", "TQLogin", 135));
    RKMM_HANDLE user = 0;
    ASSERT_EQ(0, TQLogin(L"ann", L"pw", nullptr, nullptr, L"host", 7420, onEvent, (uintptr_t)&seen,
                         &user));
    EXPECT_EQ((std::vector<uint32_t>{120, 135}), seen.codes);
    EXPECT_EQ(GetCurrentThreadId(), seen.thread);
    int answer = 0;
    // Index 1 is the second event, code 135. With two events raised, index 2 has no answer yet.
    EXPECT_EQ(0, FakeEngineEventAnswer(1, &answer));
    EXPECT_EQ(7, answer);
    EXPECT_EQ(0xD101, FakeEngineEventAnswer(2, &answer));

    RKMM_HANDLE file = FakeEngineNewHandle("historyfile");
    // The close has no callback of its own and uses the one from the earlier login, which stays
    // registered.
    FakeEngineScriptEvent("TQHistoryFileClose", "TQLogin", 126);
    EXPECT_EQ(0, TQHistoryFileClose(file));
    EXPECT_EQ(0, TQHistoryFileClose(file)) << "raised once";
    // Two closes added one code: an event is used up by the call that raises it, unlike a result,
    // whose last entry stays.
    EXPECT_EQ((std::vector<uint32_t>{120, 135, 126}), seen.codes);

    // An event scripted for a login that registered no callback is a fault.
    FakeEngineScriptEvent("TQHistoryFileLoad", "TQArcLogin", 127);
    TQHistoryFileLoad(file);
    // Still three codes: the event is dropped and not passed to the callback of the other login.
    EXPECT_EQ(3u, seen.codes.size());
    EXPECT_NE(std::string::npos, faults().find("TQArcLogin")) << faults();
    EXPECT_EQ(0xD101, FakeEngineScriptEvent("TQNoSuchExport", "TQLogin", 1));
}

} // namespace
