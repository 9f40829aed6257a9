// The web-meeting object in-process against the fake engine: the session it
// opens and passes to every member, its closing once (by Deinitialize or at
// final release), the meeting URLs and their bound, the notification a
// meeting goes through, and the web-meeting codes of the last error.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakecalls.h"
#include "fakeengine.h"
#include "tqatl.h"
#include "tqnotification.h"
#include "tqproverror.h"
#include "tqwebmeeting.h"

namespace {

// Fixture for the meeting object. Unlike the search fixture it plants no earlier error, so tests
// that depend on one set it themselves.
class WebMeetingTest : public ProviderFakeTest {
protected:
    CComPtr<ITQWebConferencing> NewMeeting()
    {
        CComPtr<ITQWebConferencing> meeting;
        EXPECT_EQ(S_OK, tqWebMeetingCreate(&meeting.p));
        return meeting;
    }
    // A meeting with an open session, whose handle goes to `session`.
    CComPtr<ITQWebConferencing> OpenMeeting(RKMM_HANDLE *session)
    {
        CComPtr<ITQWebConferencing> meeting = NewMeeting();
        *session = 0x7101;
        // Scripting the out handle gives the session a known value, which the tests then look for
        // as argument 0 of later calls.
        FakeEngineScriptOutHandle("DimdimInitialize", 1, *session);
        EXPECT_EQ(S_OK, meeting->Initialize(CComBSTR(L"https://meet.example.test/api")));
        return meeting;
    }
    // The notification is built over a ledger handle, and that handle is what the engine must
    // receive when a meeting is started or joined.
    static CComPtr<ITQNotification> Notification()
    {
        CComPtr<ITQNotification> notice;
        EXPECT_EQ(S_OK, tqNotificationCreate(FakeEngineNewHandle("notification"), &notice.p, nullptr));
        return notice;
    }
};

// Walks one session from login to closing. The session is not checked after each step but in one
// loop at the end, over the first call to each export.
TEST_F(WebMeetingTest, EveryMemberPassesTheOpenSession)
{
    RKMM_HANDLE session = 0;
    CComPtr<ITQWebConferencing> meeting = OpenMeeting(&session);
    EXPECT_EQ(L"https://meet.example.test/api", TextArg("DimdimInitialize", 0, 0));

    EXPECT_EQ(S_OK, meeting->Login(CComBSTR(L"ann"), CComBSTR(L"pw"), CComBSTR(L"sales")));
    EXPECT_EQ(L"ann", TextArg("DimdimLogin", 0, 1));
    EXPECT_EQ(L"pw", TextArg("DimdimLogin", 0, 2));
    EXPECT_EQ(L"sales", TextArg("DimdimLogin", 0, 3));
    EXPECT_EQ(S_OK, meeting->SetDisplayName(CComBSTR(L"Ann Lee")));
    EXPECT_EQ(L"Ann Lee", TextArg("DimdimSetDisplayName", 0, 1));

    FakeEngineScriptOutText("DimdimGetAttendeeURL", 1, L"https://meet.example.test/room7");
    CComBSTR url;
    EXPECT_EQ(S_OK, meeting->GetAttendeeURL(&url));
    EXPECT_EQ(L"https://meet.example.test/room7", Text(url));
    // The capacity of the URL buffer, passed right after the buffer itself; joining and starting a
    // meeting use the same 1024.
    EXPECT_EQ(1024u, Arg("DimdimGetAttendeeURL", 0, 2));

    FakeEngineScriptOutNumber("DimdimCheckMeeting", 1, 1);
    // Neither 0 nor 1, so the 1 read afterwards must have come from the call.
    long running = 7;
    EXPECT_EQ(S_OK, meeting->IsMeetingRunning(&running));
    EXPECT_EQ(1, running);
    EXPECT_EQ(S_OK, meeting->EndMeeting());
    EXPECT_EQ(S_OK, meeting->Logout());

    for (const char *name : {"DimdimLogin", "DimdimSetDisplayName", "DimdimGetAttendeeURL", "DimdimCheckMeeting",
                             "DimdimEndMeeting", "DimdimLogout"})
        EXPECT_EQ(session, Arg(name, 0, 0)) << name;

    EXPECT_EQ(S_OK, meeting->Deinitialize());
    // The second Deinitialize succeeds without reaching the engine, and the final release finds
    // nothing left to close. Closing the same handle twice is what this rules out.
    EXPECT_EQ(S_OK, meeting->Deinitialize());
    EXPECT_EQ(1u, FakeEngineCallCount("DimdimDeinitialize"));
    meeting.Release();
    EXPECT_EQ(1u, FakeEngineCallCount("DimdimDeinitialize"));
}

TEST_F(WebMeetingTest, FinalReleaseClosesAnOpenSessionAndASecondInitializeTheOldOne)
{
    RKMM_HANDLE session = 0;
    CComPtr<ITQWebConferencing> meeting = OpenMeeting(&session);
    // A different handle for the second Initialize shows which session is in use: after it, one
    // close has been made, one handle is open, and Logout carries 0x7102.
    FakeEngineScriptOutHandle("DimdimInitialize", 1, 0x7102);
    EXPECT_EQ(S_OK, meeting->Initialize(CComBSTR(L"https://other.example.test/api")));
    ASSERT_EQ(1u, FakeEngineCallCount("DimdimDeinitialize"));
    EXPECT_EQ(1u, FakeEngineLedgerOpen("dimdim"));
    EXPECT_EQ(S_OK, meeting->Logout());
    EXPECT_EQ(0x7102u, Arg("DimdimLogout", 0, 0));
    // Nobody called Deinitialize, so the final release must close the second session, bringing the
    // closes to 2 and the open handles to 0.
    meeting.Release();
    EXPECT_EQ(2u, FakeEngineCallCount("DimdimDeinitialize"));
    EXPECT_EQ(0u, FakeEngineLedgerOpen("dimdim"));
}

TEST_F(WebMeetingTest, WithoutSessionMembersPassZeroAndJoinStillWorks)
{
    CComPtr<ITQWebConferencing> meeting = NewMeeting();
    // A failed Initialize leaves no session behind. The object stays usable, and its release at
    // the end must not try to close anything.
    FakeEngineScriptResult("DimdimInitialize", 0xD304);
    EXPECT_EQ(E_FAIL, meeting->Initialize(CComBSTR(L"not a url")));
    EXPECT_EQ(WebConferencingErrServiceUnavailable, tqErrorLastCode());

    // Logout does not check for a session itself: it passes 0 and leaves the refusal to the
    // engine, whose code then becomes the last error.
    FakeEngineScriptResult("DimdimLogout", 0xD302);
    EXPECT_EQ(E_FAIL, meeting->Logout());
    EXPECT_EQ(0u, Arg("DimdimLogout", 0, 0));
    EXPECT_EQ(WebConferencingErrBadParam, tqErrorLastCode());

    CComPtr<ITQNotification> notice = Notification();
    FakeEngineScriptOutText("DimdimJoinMeeting", 2, L"https://meet.example.test/join?r=7");
    CComBSTR url;
    EXPECT_EQ(S_OK, meeting->JoinMeeting(notice, CComBSTR(L"Bob"), &url));
    EXPECT_EQ(L"https://meet.example.test/join?r=7", Text(url));
    // JoinMeeting puts the notification's handle in argument 0, where other members put the
    // session, which is why it works without one.
    EXPECT_EQ(HandleOf(notice), Arg("DimdimJoinMeeting", 0, 0));
    EXPECT_EQ(L"Bob", TextArg("DimdimJoinMeeting", 0, 1));
    EXPECT_EQ(1024u, Arg("DimdimJoinMeeting", 0, 3));

    meeting.Release();
    EXPECT_EQ(0u, FakeEngineCallCount("DimdimDeinitialize"));
}

TEST_F(WebMeetingTest, StartMeetingSendsThroughTheNotificationAndBoundsTheUrl)
{
    RKMM_HANDLE session = 0;
    CComPtr<ITQWebConferencing> meeting = OpenMeeting(&session);
    CComPtr<ITQNotification> notice = Notification();

    // The prefix has 26 characters, so the URL is 1126 long. The caller must get its first 1024
    // and still S_OK: a long URL is cut, not refused.
    const std::wstring longUrl = L"https://meet.example.test/" + std::wstring(1100, L'x');
    FakeEngineScriptOutText("DimdimStartMeeting", 2, longUrl.c_str());
    CComBSTR url;
    EXPECT_EQ(S_OK, meeting->StartMeeting(notice, CComBSTR(L"key-42"), &url));
    EXPECT_EQ(longUrl.substr(0, 1024), Text(url));
    // The order is session, key, URL buffer, its capacity and the notification handle.
    const std::vector<uint64_t> args = Args("DimdimStartMeeting");
    ASSERT_EQ(5u, args.size());
    EXPECT_EQ(session, args[0]);
    EXPECT_EQ(1024u, args[3]);
    EXPECT_EQ(HandleOf(notice), args[4]);
    EXPECT_EQ(L"key-42", TextArg("DimdimStartMeeting", 0, 1));

    // Without a notification the engine gets 0; a failure hands out nothing.
    FakeEngineScriptResult("DimdimStartMeeting", 0xD306);
    BSTR none = SysAllocString(L"stale");
    // StartMeeting sets the out pointer to null without freeing what it held, as COM out
    // parameters are treated. The second copy lets the test free the stale string itself.
    BSTR kept = none;
    EXPECT_EQ(E_FAIL, meeting->StartMeeting(nullptr, CComBSTR(L"bad"), &none));
    EXPECT_EQ(nullptr, none);
    SysFreeString(kept);
    EXPECT_EQ(0u, Arg("DimdimStartMeeting", 1, 4));
    EXPECT_EQ(WebConferencingErrInvalidAttendeeKey, tqErrorLastCode());
    EXPECT_EQ(0xD306, tqErrorLastValue());

    // An object that is not the provider's own notification never reaches the engine.
    EXPECT_EQ(E_INVALIDARG, meeting->StartMeeting(Foreign<ITQNotification>(), CComBSTR(L"k"), &url));
    EXPECT_EQ(E_INVALIDARG, meeting->JoinMeeting(Foreign<ITQNotification>(), CComBSTR(L"n"), &url));
    EXPECT_EQ(2u, FakeEngineCallCount("DimdimStartMeeting"));
    EXPECT_EQ(0u, FakeEngineCallCount("DimdimJoinMeeting"));
}

TEST_F(WebMeetingTest, IsMeetingRunningRefusesANullOutWithoutAsking)
{
    RKMM_HANDLE session = 0;
    CComPtr<ITQWebConferencing> meeting = OpenMeeting(&session);
    // A null out pointer gives E_FAIL here, whereas BasicSearch answers E_POINTER for one.
    EXPECT_EQ(E_FAIL, meeting->IsMeetingRunning(nullptr));
    EXPECT_EQ(0u, FakeEngineCallCount("DimdimCheckMeeting"));

    FakeEngineScriptResult("DimdimCheckMeeting", 0xD305);
    // The engine writes 1 and fails in the same call. The caller must see 0, so a failed check
    // does not pass for a running meeting.
    FakeEngineScriptOutNumber("DimdimCheckMeeting", 1, 1);
    long running = 7;
    EXPECT_EQ(E_FAIL, meeting->IsMeetingRunning(&running));
    EXPECT_EQ(0, running);
    EXPECT_EQ(WebConferencingErrMeetingNotRunning, tqErrorLastCode());
}

// Codes 0xD301 to 0xD307 map to the web-meeting errors, with 0xD307 sharing Unknown with 0xD301.
// The neighbours 0xD300 and 0xD308 mark the ends of that range and take the general engine
// mapping.
TEST_F(WebMeetingTest, FailuresRecordTheirWebConferencingCodes)
{
    const struct {
        long raw;
        TQErrorCode code;
    } cases[] = {
        {0xD301, WebConferencingErrUnknown},
        {0xD302, WebConferencingErrBadParam},
        {0xD303, WebConferencingErrAuthFailed},
        {0xD304, WebConferencingErrServiceUnavailable},
        {0xD305, WebConferencingErrMeetingNotRunning},
        {0xD306, WebConferencingErrInvalidAttendeeKey},
        {0xD307, WebConferencingErrUnknown},
        {0xD300, tqErrorFromEngine(0xD300)},
        {0xD308, tqErrorFromEngine(0xD308)},
        {0xD10A, TQErrNotSupported},
        {0x8905, tqErrorFromEngine(0x8905)},
    };
    RKMM_HANDLE session = 0;
    CComPtr<ITQWebConferencing> meeting = OpenMeeting(&session);
    for (const auto &c : cases) {
        // Planted each round so that both the code and the raw value checked below must come from
        // this Login and not from the one before.
        SetProviderError(TQErrNone, kEarlier);
        FakeEngineScriptResult("DimdimLogin", c.raw);
        EXPECT_EQ(E_FAIL, meeting->Login(CComBSTR(L"u"), CComBSTR(L"p"), CComBSTR(L"g"))) << std::hex << c.raw;
        EXPECT_EQ(c.code, tqErrorLastCode()) << std::hex << c.raw;
        EXPECT_EQ(c.raw, tqErrorLastValue()) << std::hex << c.raw;
    }
    // Success leaves the last error alone.
    SetProviderError(TQErrParameter, kEarlier);
    FakeEngineScriptResult("DimdimLogin", 0);
    EXPECT_EQ(S_OK, meeting->Login(CComBSTR(L"u"), CComBSTR(L"p"), CComBSTR(L"g")));
    EXPECT_EQ(TQErrParameter, tqErrorLastCode());
    EXPECT_EQ(kEarlier, tqErrorLastValue());
}

} // namespace
