// The user object against the fake engine: its members as one engine call
// each (texts, flags with their presets, which results are recorded), the
// availability map, the lookup members, the objects it hands out and who
// owns them, and a final release on a thread that must not finish it.
#include "providersignin.h"

#include <functional>
#include <thread>

#include "freedmemory.h"
#include "tqconference.h"
#include "tqseams.h"

namespace {

// The tests below read the fake engine's log of calls through these two helpers. The signed-in
// user, its engine handle, the sink and the provider come from the base class.
class User : public SignedIn {
protected:
    // Every call since `from` of an export named in `names`, in order.
    static std::vector<std::string> CallsSince(uint32_t from, std::initializer_list<const char *> names)
    {
        std::vector<std::string> out;
        // The count is read once, so calls that another thread logs while the loop runs are left
        // out. The result follows the order of the log and not the order of the names, which is
        // what lets a test compare its first and last entries.
        for (uint32_t i = from, n = FakeEngineCallCount(nullptr); i < n; ++i) {
            char name[64] = {};
            uint32_t thread = 0, count = 0;
            FakeEngineGetCall(i, name, sizeof name, &thread, nullptr, 0, &count);
            for (const char *wanted : names)
                if (!strcmp(name, wanted))
                    out.push_back(name);
        }
        return out;
    }
    // nth counts from zero among the calls of that one export. The call must be in the log
    // already, so tests assert its count before they compare threads.
    static DWORD ThreadOf(const char *exportName, uint32_t nth = 0)
    {
        uint32_t thread = 0, count = 0;
        FakeEngineGetCall(FakeEngineFindCall(exportName, nth), nullptr, 0, &thread, nullptr, 0, &count);
        return thread;
    }
};

TEST_F(User, TextsFlagsAndNumbersAreOneEngineCallEach)
{
    // Each row ties a member to its export and to the rule for the last error. Under TqMapAlways a
    // success also overwrites the last error with TQErrNone; GetAuthId is the one row where a
    // success leaves an earlier error standing.
    const struct {
        const char *exportName;
        std::function<HRESULT(BSTR *)> get;
        TqLastErrorRule rule;
    } texts[] = {
        {"TQGetUserOID", [&](BSTR *t) { return user->GetDN(t); }, TqMapAlways},
        {"TQGetUserFullName", [&](BSTR *t) { return user->GetDisplayName(t); }, TqMapAlways},
        {"TQGetUserFirstName", [&](BSTR *t) { return user->GetFirstName(t); }, TqMapAlways},
        {"TQGetUserLastName", [&](BSTR *t) { return user->GetLastName(t); }, TqMapAlways},
        {"TQGetDisplayUserID", [&](BSTR *t) { return user->GetDisplayUserID(t); }, TqMapAlways},
        {"TQGetUserExportID", [&](BSTR *t) { return user->GetExportID(t); }, TqMapAlways},
        {"TQGetUserAuthorizationID", [&](BSTR *t) { return user->GetAuthId(t); }, TqMapOnFailure},
    };
    for (const auto &c : texts) {
        FakeEngineScriptOutText(c.exportName, 1, L"text of it");
        CComBSTR text;
        // An older error is put in place first, since otherwise a success that records TQErrNone
        // could not be told from one that records nothing.
        MapEngineError(kEarlier);
        ASSERT_EQ(S_OK, c.get(&text)) << c.exportName;
        EXPECT_EQ(L"text of it", Text(text));
        // The log may already hold calls of this export, so the latest one is at count - 1. Its
        // argument 0 must be the engine's user handle.
        EXPECT_EQ(handle, Arg(c.exportName, FakeEngineCallCount(c.exportName) - 1, 0));
        EXPECT_EQ(256u, Arg(c.exportName, FakeEngineCallCount(c.exportName) - 1, 2));
        EXPECT_EQ(c.rule == TqMapAlways ? TQErrNone : TQErrConnection, tqErrorLastCode()) << c.exportName;
        // A failure is recorded under both rules, so the second half of the loop needs no case
        // distinction: the result is E_FAIL and the text stays null.
        FakeEngineScriptResult(c.exportName, 0xD124);
        // The first text is freed here because CComBSTR's address operator expects an empty
        // object; passing a full one would lose its string.
        text.Empty();
        EXPECT_EQ(E_FAIL, c.get(&text)) << c.exportName;
        EXPECT_EQ(nullptr, text.m_str);
        EXPECT_EQ(TQErrObjectNotFound, tqErrorLastCode());
        FakeEngineScriptResult(c.exportName, 0);
    }

    // Flags: the value an engine that writes nothing leaves.
    const struct {
        // The last column is what the caller finds when the engine call fails without writing: 1
        // for the first five rows, 0 for the archive, password and security rows.
        const char *exportName;
        std::function<HRESULT(long *)> get;
        long presetOnFailure;
    } flags[] = {
        {"TQAreUserSearchesAllowed", [&](long *v) { return user->CanSearch(v); }, 1},
        {"TQCanRememberPassword", [&](long *v) { return user->CanRememberPassword(v); }, 1},
        {"TQCanUserChat", [&](long *v) { return user->CanChat(v); }, 1},
        {"TQIsConferencingEnabled", [&](long *v) { return user->IsConferencingEnabled(v); }, 1},
        {"TQCanFileTransfer", [&](long *v) { return user->IsFileTransferEnabled(v); }, 1},
        {"TQCanArchiveSearch", [&](long *v) { return user->CanSearchArchive(v); }, 0},
        {"TQCanModifyPassword", [&](long *v) { return user->CanModifyPassword(v); }, 0},
        {"TQIsUserSecure", [&](long *v) { return user->IsSecure(v); }, 0},
    };
    for (const auto &c : flags) {
        // A failing engine writes nothing (its outs are not scripted yet).
        FakeEngineScriptResult(c.exportName, 0xD109);
        // -1 equals neither preset, so finding 1 or 0 afterwards proves that the member itself
        // wrote the value although the call failed.
        long value = -1;
        EXPECT_EQ(E_FAIL, c.get(&value)) << c.exportName;
        EXPECT_EQ(c.presetOnFailure, value) << c.exportName;
        FakeEngineScriptResult(c.exportName, 0);
        // 7 must come back as 7: the member hands on the engine's number and does not reduce it to
        // 0 or 1.
        FakeEngineScriptOutNumber(c.exportName, 1, 7);
        ASSERT_EQ(S_OK, c.get(&value)) << c.exportName;
        EXPECT_EQ(7, value);
    }
    // Both members read the same capability number and each picks its own bit: 3 & 1 gives 1 for
    // IsMobile, 3 & 2 gives 2 for IsLowBandwidth. Callers must test for nonzero, not for 1.
    FakeEngineScriptOutNumber("TQGetUserCapabilityFlags", 1, 3);
    long mobile = 0, slow = 0;
    ASSERT_EQ(S_OK, user->IsMobile(&mobile));
    ASSERT_EQ(S_OK, user->IsLowBandwidth(&slow));
    EXPECT_EQ(1, mobile);
    EXPECT_EQ(2, slow); // the flag as it stands, not 1
    // One export answers both broadcast members, through its outputs 1 and 2. The two values
    // differ so that a member reading the wrong output is caught.
    FakeEngineScriptOutNumber("TQCanUserBroadcast", 1, 0);
    FakeEngineScriptOutNumber("TQCanUserBroadcast", 2, 1);
    long broadcast = -1, system = -1;
    ASSERT_EQ(S_OK, user->CanUserBroadcast(&broadcast));
    ASSERT_EQ(S_OK, user->CanUserSystemBroadcast(&system));
    EXPECT_EQ(0, broadcast);
    EXPECT_EQ(1, system);
    FakeEngineScriptOutNumber("TQGetContactLimitInfo", 1, 4);
    FakeEngineScriptOutNumber("TQGetContactLimitInfo", 2, 500);
    long total = 0, maximum = 0;
    ASSERT_EQ(S_OK, user->GetContactListLimits(&total, &maximum));
    EXPECT_EQ(4, total);
    EXPECT_EQ(500, maximum);
    CComBSTR product;
    ASSERT_EQ(S_OK, user->GetProductName(&product));
    EXPECT_EQ(L"Ostrel Quillet", Text(product));
}

TEST_F(User, AvailabilityGoesOutAsTheEngineStatusWithTheTextsItTakes)
{
    // Idle, offline and blocked send neither text, available sends only the status text, and busy
    // and away can send both. An empty text goes out as null: the busy row passes an empty string
    // and "busy reply", and the engine gets status 3, null and "busy reply".
    const struct {
        TQPresenceState state;
        const wchar_t *text, *reply;
        uint64_t status;
        const wchar_t *sentText, *sentReply;
    } cases[] = {
        {TQPrsIdle, L"idle text", L"idle reply", 5, L"(null)", L"(null)"},
        {TQPrsBusy, L"", L"busy reply", 3, L"(null)", L"busy reply"},
        {TQPrsAway, L"out", L"back soon", 4, L"out", L"back soon"},
        {TQPrsAvailable, L"here", L"ignored", 2, L"here", L"(null)"},
        {TQPrsOffline, L"x", L"y", 1, L"(null)", L"(null)"},
        {TQPrsBlocked, L"x", L"y", 0, L"(null)", L"(null)"},
    };
    for (const auto &c : cases) {
        // The count before the call is the index of the call about to be made, since the log
        // counts from zero.
        const uint32_t n = FakeEngineCallCount("TQSetUserStatus");
        ASSERT_EQ(S_OK, user->SetAvailability(c.state, CComBSTR(c.text), CComBSTR(c.reply)));
        // Only the low 16 bits are compared, so whatever the logged argument holds above them does
        // not affect the result.
        EXPECT_EQ(c.status, Arg("TQSetUserStatus", n, 1) & 0xFFFF) << c.state;
        EXPECT_EQ(c.sentText, TextArg("TQSetUserStatus", n, 2)) << c.state;
        EXPECT_EQ(c.sentReply, TextArg("TQSetUserStatus", n, 3)) << c.state;
    }
    // The way back uses the same numbers as the table: status 3 reads as TQPrsBusy. State and text
    // are outputs 1 and 2 of one export, read by two separate members.
    FakeEngineScriptOutNumber("TQGetUserStatus", 1, 3);
    FakeEngineScriptOutText("TQGetUserStatus", 2, L"in a meeting");
    TQPresenceState state = TQPrsInvalid;
    CComBSTR text;
    ASSERT_EQ(S_OK, user->GetAvailability(&state));
    ASSERT_EQ(S_OK, user->GetAvailabilityText(&text));
    EXPECT_EQ(TQPrsBusy, state);
    EXPECT_EQ(L"in a meeting", Text(text));
}

TEST_F(User, MembersThatAnswerWithoutTheEngineOrCheckFirst)
{
    // Without an engine handle.
    CTQUser *bare = nullptr;
    ASSERT_EQ(S_OK, CTQUser::Create(&bare));
    CComPtr<ITQUser> none;
    // Attach takes the pointer over without another AddRef, so the Release further down gives back
    // the reference that Create left.
    none.Attach(static_cast<ITQUser *>(bare));
    // 1244 is a positive number, so SUCCEEDED would accept it. A caller has to compare the result
    // of Subscribe with S_OK.
    EXPECT_EQ(1244, none->Subscribe());
    EXPECT_EQ(S_OK, user->Subscribe());
    CComPtr<ITQUserSettings> settings;
    EXPECT_EQ(E_ACCESSDENIED, none->GetUserSettings(&settings.p));
    CComBSTR id;
    EXPECT_EQ(E_FAIL, none->GetAuthId(&id));
    none.Release();

    // A device index past the count asks for no device.
    FakeEngineScriptOutNumber("TQGetDeviceCount", 1, 2);
    CComPtr<ITQDevice> device;
    // With a count of 2 the valid indexes are 0 and 1. Both ends are checked before TQGetDevice is
    // called, and a valid index is passed on unchanged.
    EXPECT_EQ(E_FAIL, user->GetDevice(5, &device.p));
    EXPECT_EQ(E_FAIL, user->GetDevice(-1, &device.p));
    EXPECT_EQ(0u, FakeEngineCallCount("TQGetDevice"));
    ASSERT_EQ(S_OK, user->GetDevice(1, &device.p));
    EXPECT_EQ(1u, Arg("TQGetDevice", 0, 1));

    // A history path that names a file: refused, the history goes back.
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test runs that happen side by side from using the same path.
    const std::wstring file = std::wstring(temp) + L"tqhistoryfile" + std::to_wstring(GetCurrentProcessId());
    // Closing the handle at once leaves an empty file behind, so the path exists but is not a
    // folder.
    CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    FakeEngineScriptOutText("TQHistoryGetPath", 1, file.c_str());
    CComPtr<ITQHistory> history;
    EXPECT_EQ(STG_E_FILEALREADYEXISTS, user->CreatePersonalHistory(CComBSTR(L"p"), CComBSTR(L"i"), &history.p));
    EXPECT_FALSE(history);
    // The history is already open in the engine when its path is examined, so the refusal has to
    // close it again or the handle would leak.
    EXPECT_EQ(1u, FakeEngineCallCount("TQDeinitializeHistory"));
    DeleteFileW(file.c_str());
    // A folder that is missing is made.
    FakeEngineScriptOutText("TQHistoryGetPath", 1, (file + L"dir").c_str());
    ASSERT_EQ(S_OK, user->CreatePersonalHistory(CComBSTR(L"p"), CComBSTR(L"i"), &history.p));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((file + L"dir").c_str()));
    RemoveDirectoryW((file + L"dir").c_str());

    // A wrong chat password is a bad argument; the temporary room goes back.
    FakeEngineScriptResult("TQJoinChat", 0xD10C);
    CComPtr<ITQConference> joined;
    EXPECT_EQ(E_INVALIDARG, user->JoinChat(CComBSTR(L"room"), CComBSTR(L"bad"), &joined.p));
    EXPECT_EQ(1u, FakeEngineCallCount("TQReleaseChat"));
    EXPECT_EQ(L"bad", TextArg("TQJoinChat", 0, 1));
    FakeEngineScriptResult("TQJoinChat", 0);
    ASSERT_EQ(S_OK, user->JoinChat(CComBSTR(L"room"), nullptr, &joined.p));
    // The count rises from 1 to 2, so a successful join gives the temporary room back just as a
    // failed one does. The conference handed out does not depend on that room staying open.
    EXPECT_EQ(2u, FakeEngineCallCount("TQReleaseChat"));

    // Logout answers S_OK whatever the engine says, and clears the mark.
    object->m_disconnected = 1;
    // The mark is a member of the implementation class, so the test sets and reads it through
    // object. The engine's failure must neither reach the caller nor keep the mark set.
    FakeEngineScriptResult("TQLogout", 0xD109);
    EXPECT_EQ(S_OK, user->Logout());
    EXPECT_EQ(0, object->m_disconnected);
}

TEST_F(User, LookupsAnswerFromTheTableAndRememberWhoIsUnknown)
{
    // This is the engine's answer for an unknown user. It is the kind of failure that the table
    // remembers, so the next lookup of the same name can be answered locally.
    FakeEngineScriptResult("TQGetContact", 0xD10D);
    CComPtr<ITQContact> contact;
    EXPECT_EQ(E_FAIL, user->LookupUser(CComBSTR(L"ghost"), &contact.p));
    EXPECT_EQ(1u, FakeEngineCallCount("TQGetContact"));
    // Another error is set in between, so the not-found error checked below can only come from the
    // second lookup. That lookup spells the name in capitals, which shows that the table ignores
    // case, and the engine's raw code is restored along with the mapped one.
    MapEngineError(kEarlier);
    EXPECT_EQ(E_FAIL, user->LookupUser(CComBSTR(L"GHOST"), &contact.p));
    EXPECT_EQ(1u, FakeEngineCallCount("TQGetContact")); // no server call
    EXPECT_EQ(TQErrUserNotFound, tqErrorLastCode());
    EXPECT_EQ(0xD10D, tqErrorLastValue());

    // A server without status by id: through the contact.
    FakeEngineScriptResult("TQGetContact", 0);
    // With TQGetStatus failing, LookupAvailability fetches the contact and reads DN, status and
    // text from it. Status 4 then becomes TQPrsAway by the same numbering as the user's own
    // status.
    FakeEngineScriptResult("TQGetStatus", 0xD10A);
    FakeEngineScriptOutText("TQGetContactDN", 1, L"cn=bo");
    FakeEngineScriptOutNumber("TQGetContactStatus", 1, 4);
    FakeEngineScriptOutText("TQGetContactStatus", 2, L"lunch");
    CComBSTR dn, text;
    TQPresenceState state = TQPrsInvalid;
    ASSERT_EQ(S_OK, user->LookupAvailability(CComBSTR(L"bo"), &dn, &state, &text));
    EXPECT_EQ(L"cn=bo", Text(dn));
    EXPECT_EQ(TQPrsAway, state);
    EXPECT_EQ(L"lunch", Text(text));
    // The DN and state outputs are required: null for them is a bad argument even though the user
    // could be looked up.
    EXPECT_EQ(E_INVALIDARG, user->LookupAvailability(CComBSTR(L"bo"), nullptr, nullptr, &text));

    // Now known: the contact is found by the DN the table holds.
    FakeEngineScriptOutHandle("TQFindContactByID", 2, 0x9990);
    // The caller passes "bo", yet the engine is asked for "cn=bo". That DN was stored by the
    // LookupAvailability call above, so the order of these steps matters.
    ASSERT_EQ(S_OK, user->FindContactByUserID(CComBSTR(L"bo"), &contact.p));
    EXPECT_EQ(L"cn=bo", TextArg("TQFindContactByID", FakeEngineCallCount("TQFindContactByID") - 1, 1));
    EXPECT_EQ(0x9990u, HandleOf(contact));
    // Logout empties the table.
    user->Logout();
    // "ghost" was remembered as unknown, so without the emptying by Logout this lookup would not
    // reach the engine and the count would stay the same.
    const uint32_t asked = FakeEngineCallCount("TQGetContact");
    user->LookupUser(CComBSTR(L"ghost"), &contact);
    EXPECT_EQ(asked + 1, FakeEngineCallCount("TQGetContact"));
}

TEST_F(User, AFailureOtherThanNotFoundIsNotRememberedNorIsOneSessionsAnswerAnothers)
{
    // Each look-up member fails once for a reason that may pass (a server
    // that does not answer; a request the engine refuses because a sink
    // asks on its listener thread), then asks the engine again and resolves.
    const struct {
        // asks is the export whose failure is scripted and whose calls are counted. With
        // onListener set, the first attempt is made from inside the sink, on the thread that
        // delivers the event.
        const char *name, *asks;
        int failure;
        bool onListener;
        std::function<HRESULT(ITQUser *)> lookUp;
    } cases[] = {
        {"LookupUser", "TQGetContact", 0xD109, false,
         [](ITQUser *u) { CComPtr<ITQContact> c; return u->LookupUser(CComBSTR(L"bo"), &c.p); }},
        {"FindContactByUserID", "TQGetContact", 0xD10A, true,
         [](ITQUser *u) { CComPtr<ITQContact> c; return u->FindContactByUserID(CComBSTR(L"bo"), &c.p); }},
        {"LookupAvailability", "TQGetStatus", 0xD109, true,
         [](ITQUser *u) {
             CComBSTR dn, text;
             TQPresenceState state;
             return u->LookupAvailability(CComBSTR(L"bo"), &dn, &state, &text);
         }},
    };
    FakeEngineScriptOutText("TQGetContactDN", 1, L"cn=bo");
    FakeEngineScriptOutText("TQGetStatus", 2, L"cn=bo");
    // A null handle means the DN search finds no contact, so FindContactByUserID has to go on to
    // TQGetContact, the export its row counts.
    FakeEngineScriptOutHandle("TQFindContactByID", 2, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All rows look up "bo", so an entry left by the row before would answer this one without
        // any engine call.
        user->Logout(); // an empty table
        const uint32_t asked = FakeEngineCallCount(c.asks);
        // The two results are used up in order: the first call of the export fails with c.failure,
        // the next one succeeds.
        FakeEngineScriptResult(c.asks, c.failure);
        FakeEngineScriptResult(c.asks, 0);
        // This value differs from E_FAIL, so the check below also fails if the sink was never
        // called and no lookup took place.
        HRESULT first = E_UNEXPECTED;
        if (c.onListener) {
            // The lambda refers to locals of this loop pass. The thread is joined and the handler
            // cleared before they go out of scope, so no later event can reach them.
            sink.onEvent = [&](const ProviderEvent &) { first = c.lookUp(user); };
            std::thread engine([] {
                int answer = 0;
                FakeEngineRaiseEvent("TQLogin", 0, 103, &answer);
            });
            engine.join();
            sink.onEvent = nullptr;
        } else {
            first = c.lookUp(user);
        }
        EXPECT_EQ(E_FAIL, first);
        // For the listener rows the error was recorded on the other thread and is read here on the
        // test's own, so the last error is shared between threads.
        EXPECT_EQ(c.failure, tqErrorLastValue());
        EXPECT_EQ(S_OK, c.lookUp(user));
        // Two more calls means that both attempts reached the engine. One would mean that the
        // passing failure had been stored as an answer.
        EXPECT_EQ(asked + 2, FakeEngineCallCount(c.asks));
    }
    sink.Clear();

    // Another session's user: "not found" in this one is asked for there.
    FakeEngineScriptResult("TQGetContact", 0xD10D);
    CComPtr<ITQContact> contact;
    EXPECT_EQ(E_FAIL, user->LookupUser(CComBSTR(L"ghost"), &contact.p));
    CComPtr<ITQUser> other;
    // The second session keeps a table of its own, so its first lookup of "ghost" costs one engine
    // call. The first session then still answers from its own entry, and the count does not move
    // again.
    ASSERT_EQ(S_OK, Login(other));
    const uint32_t asked = FakeEngineCallCount("TQGetContact");
    EXPECT_EQ(E_FAIL, other->LookupUser(CComBSTR(L"ghost"), &contact.p));
    EXPECT_EQ(asked + 1, FakeEngineCallCount("TQGetContact"));
    EXPECT_EQ(E_FAIL, user->LookupUser(CComBSTR(L"ghost"), &contact.p));
    EXPECT_EQ(asked + 1, FakeEngineCallCount("TQGetContact"));
}

// The objects the user object hands out, each made fresh.
struct Family {
    const char *name;
    // Null means that the object has no engine handle of its own to give back; the test then looks
    // only at the user's logout and release.
    const char *releaseExport;
    std::function<CComPtr<IUnknown>(ITQUser *)> make;
};

std::vector<Family> Families()
{
    // The reference a member hands out is taken over as it is. An extra AddRef would keep the
    // object, and through it the user, alive after the test's Release. A member that failed leaves
    // null, which the caller asserts against.
    auto wrap = [](IUnknown *p) {
        CComPtr<IUnknown> held;
        held.Attach(p);
        return held;
    };
    // The lambdas are called after this function has returned, so they copy wrap; a reference to
    // it would dangle.
    return {
        {"folder", "TQReleaseFolder",
         [=](ITQUser *u) { ITQFolder *f = nullptr; u->GetRootFolder(&f); return wrap(f); }},
        {"contact", "TQReleaseContact",
         [=](ITQUser *u) { ITQContact *c = nullptr; u->FindContactByDisplayName(CComBSTR(L"x"), &c); return wrap(c); }},
        {"conference", "TQReleaseConference",
         [=](ITQUser *u) { ITQConference *c = nullptr; u->CreateConference(&c); return wrap(c); }},
        {"message", "TQReleaseMessage",
         [=](ITQUser *u) {
             // The conference is only a step on the way and is released when the lambda returns.
             // The message alone must then keep the user alive.
             CComPtr<ITQConference> c;
             u->CreateConference(&c.p);
             ITQSendInstantMessage *m = nullptr;
             c->CreateMessage(&m);
             return wrap(m);
         }},
        {"participant", "TQReleaseContact",
         [=](ITQUser *u) {
             // As with the message, the conference goes before the participant does. A participant
             // is a contact to the engine, hence the release export.
             CComPtr<ITQConference> c;
             u->CreateConference(&c.p);
             ITQContact *p = nullptr;
             c->GetParticipant(0, &p);
             return wrap(p);
         }},
        {"file", "TQReleaseFile",
         [=](ITQUser *u) { ITQFileTransfer *f = nullptr; u->CreateFileObject(CComBSTR(L"h"), &f); return wrap(f); }},
        {"chat", "TQReleaseChat",
         [=](ITQUser *u) { ITQChat *c = nullptr; u->CreateChatRoom(CComBSTR(L"r"), &c); return wrap(c); }},
        {"chat search", "TQReleaseChatSearch",
         [=](ITQUser *u) { ITQChatSearch *s = nullptr; u->CreateChatSearch(&s); return wrap(s); }},
        {"user search", "TQReleaseSearch",
         [=](ITQUser *u) { ITQUserSearch *s = nullptr; u->CreateUserSearch(&s); return wrap(s); }},
        {"notification", "TQReleaseNotification",
         [=](ITQUser *u) { ITQNotification *n = nullptr; u->CreateNotification(&n); return wrap(n); }},
        {"device", "TQReleaseDevice",
         [=](ITQUser *u) {
             // GetDevice checks the index against this count, so at least one device must be
             // reported for index 0 to be accepted.
             FakeEngineScriptOutNumber("TQGetDeviceCount", 1, 1);
             ITQDevice *d = nullptr;
             u->GetDevice(0, &d);
             return wrap(d);
         }},
        {"archive search", "TQArcReleaseSearch",
         [=](ITQUser *u) { ITQArchiveSearch *s = nullptr; u->CreateArchiveSearch(&s); return wrap(s); }},
        {"settings", nullptr,
         [=](ITQUser *u) { ITQUserSettings *s = nullptr; u->GetUserSettings(&s); return wrap(s); }},
    };
}

TEST_F(User, EveryObjectKeepsItsUserAliveWhateverTheOrderOfRelease)
{
    // The fixture's own user is ended first, so the counts of logins and releases below concern
    // the users of the loop.
    user.Release(); // each case signs in its own
    WaitUnlocked();
    for (bool objectFirst : {true, false})
        for (const Family &f : Families()) {
            SCOPED_TRACE(std::string(f.name) + (objectFirst ? ", object first" : ", user first"));
            CComPtr<ITQUser> owner;
            ASSERT_EQ(S_OK, Login(owner));
            CComPtr<IUnknown> made = f.make(owner);
            ASSERT_TRUE(made);
            // The mark is set after the object is made, so calls made while signing in or building
            // it are not mistaken for part of the release order.
            const uint32_t from = FakeEngineCallCount(nullptr);
            if (objectFirst) {
                made.Release();
                owner.Release();
            } else {
                // At this point every login but the current one must have been matched by a
                // release. In the first user-first case, for example, the releases must equal the
                // logins minus one, which makes the difference 0.
                owner.Release();
                // The user is still there for the object, and its engine
                // user with it.
                EXPECT_EQ(0u, FakeEngineCallCount("TQReleaseUser") - (FakeEngineCallCount("TQLogin") - 1));
                EXPECT_TRUE(CallsSince(from, {"TQLogout", "TQReleaseUser"}).empty());
                made.Release();
            }
            // The session may end on another thread after Release has returned, so the log is
            // complete only once the module's locks are gone.
            WaitUnlocked();
            std::vector<std::string> order = CallsSince(from, {"TQLogout", "TQReleaseUser"});
            if (f.releaseExport)
                order = CallsSince(from, {f.releaseExport, "TQLogout", "TQReleaseUser"});
            // The object's handle goes back first, the engine user last.
            ASSERT_FALSE(order.empty());
            EXPECT_EQ("TQReleaseUser", order.back());
            if (f.releaseExport) {
                EXPECT_EQ(f.releaseExport, order.front());
            }
        }
}

TEST_F(User, AFinalReleaseOnTheEnginesThreadFinishesOnAnother)
{
    // The sink drops the last reference the client holds while the engine
    // delivers an event, on the engine's listener thread. The object's
    // memory goes at once; the engine, slow to log out, delivers one more
    // event with the same context before its logout ends, and the callback
    // must reach nothing that has gone.
    FakeEngineScriptEvent("TQLogout", "TQLogin", 103);
    // This must be set up before the event is raised, since the sink drops the reference during
    // that delivery.
    ReleaseUserInNextEvent();
    DWORD listener = 0;
    {
        // The guard stays in place until the session has ended, so the late event during logout
        // also runs while freed memory is poisoned and a stale access shows.
        FreedMemoryPoisoned poisoned;
        std::thread engine([&] {
            listener = GetCurrentThreadId();
            int answer = 0;
            FakeEngineRaiseEvent("TQLogin", 0, 103, &answer);
        });
        engine.join();
        // Joining the listener is not enough, because logout and release run on a further thread
        // that may still be busy.
        WaitUnlocked();
    }
    ASSERT_EQ(1u, FakeEngineCallCount("TQReleaseUser"));
    EXPECT_NE(listener, ThreadOf("TQReleaseUser"));
    EXPECT_NE(listener, ThreadOf("TQLogout"));
    // Together with the two checks above this rules out both threads the test knows: the release
    // happened on a third one.
    EXPECT_NE(GetCurrentThreadId(), ThreadOf("TQReleaseUser"));
    // Starting from -1 shows that the late event was really answered. The answer is 0 although the
    // user object had already gone.
    int late = -1;
    ASSERT_EQ(0, FakeEngineEventAnswer(0, &late));
    EXPECT_EQ(0, late);
}

TEST_F(User, WithoutAThreadToFinishOnTheEngineSessionStaysAndFindsNobody)
{
    // No thread can be made for the end of the session: nothing that the
    // engine may still call is freed, nor ended under its listener.
    tqTestRefuseThreads(true);
    ReleaseUserInNextEvent();
    {
        FreedMemoryPoisoned poisoned;
        // The first event drops the last reference; the second arrives with the same context when
        // the object no longer exists. Both must return 0 and write the answer 0 over the -1.
        for (int event = 0; event < 2; ++event) {
            std::thread engine([&] {
                int answer = -1;
                EXPECT_EQ(0, FakeEngineRaiseEvent("TQLogin", 0, 103, &answer));
                EXPECT_EQ(0, answer);
            });
            engine.join();
        }
    }
    // Threads are allowed again before the checks, so a failed assertion cannot leave the refusal
    // in force for later tests.
    tqTestRefuseThreads(false);
    EXPECT_EQ(0u, FakeEngineCallCount("TQLogout"));
    EXPECT_EQ(0u, FakeEngineCallCount("TQReleaseUser"));
    // Left for good: the provider the session holds and the lock of the
    // thread that never ran. The engine user is given back here, so that
    // the fake's ledger balances.
    leftLocks = 2;
    EXPECT_EQ(leftLocks, module.GetLockCount());
    TQReleaseUser(&handle);
}

TEST_F(User, AFinalReleaseOnTheAddressThreadFinishesOnAnotherAndCancelsThere)
{
    FakeIpSetAddresses({{L"10.0.0.5", 3}});
    FakeEngineScriptOutText("TQTcpGetMyConnectionAddress", 2, L"10.0.0.5");
    CComPtr<ITQUser> again;
    ASSERT_EQ(S_OK, provider->Reconnect(&again.p));
    // This reference is given back first; otherwise the one dropped during the event would not be
    // the last and the session would go on.
    again.Release();
    ReleaseUserInNextEvent();
    // The address is taken off the list before its deletion is announced, so code that looks it up
    // during the notice finds it gone.
    FakeIpSetAddresses({});
    DWORD notifier = 0;
    std::thread system([&] {
        notifier = GetCurrentThreadId();
        FakeIpNotifyAll(MibDeleteInstance, L"10.0.0.5", 3);
    });
    system.join();
    WaitUnlocked();
    ASSERT_EQ(1u, FakeEngineCallCount("TQReleaseUser"));
    EXPECT_NE(notifier, ThreadOf("TQReleaseUser"));
    EXPECT_EQ(0, FakeIpLive());
    // Windows waits for running callbacks when a change notification is cancelled, so cancelling
    // on the notifying thread would wait for itself and never return.
    for (DWORD thread : FakeIpCancelThreads())
        EXPECT_NE(notifier, thread);
}

} // namespace
