// The provider object in-process against the fake engine: sign-in and its
// engine results, the remembered login in scratch registry keys (the old
// saved-password form read and rewritten), the access token, reconnecting,
// the archive session, web-meeting credentials, and the engine's events
// fired to sinks.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#define FAKEIPHELPER_EXPORT
#include "freedmemory.h"
#include "providersignin.h"
#include "tqlogincache.h"
#include "tqproverror.h"
#include "tqprovider.h"
#include "tqpwcipher.h"
#include "tquser.h"

namespace {

TEST_F(SignIn, LoginStartsTheEngineOnceAndSignsInWithItsNineArguments)
{
    // Started as the provider was made, so that the engine makes the first
    // sign-in's client key while the person types.
    EXPECT_EQ(1u, FakeEngineCallCount("TQInitialize"));
    ASSERT_EQ(S_OK, provider->SetClientName(CComBSTR(L"Quillet/2.1 (test build)")));
    provider->SetMobile(1);
    CComPtr<ITQUser> user;
    ASSERT_EQ(S_OK, Login(user, L"pw", L"cn=ann"));
    ASSERT_TRUE(user);
    EXPECT_EQ(1u, FakeEngineCallCount("TQInitialize"));
    EXPECT_EQ(1u, Arg("TQSetTextEncoding", 0, 0));
    EXPECT_EQ(L"Quillet/2.1", TextArg("TQSetUserAgent", 0, 1));
    const RKMM_HANDLE handle = Object(user)->EngineHandle();
    EXPECT_EQ((std::vector<uint64_t>{handle, 1}), Args("TQSetUserMobile"));
    EXPECT_EQ(0u, FakeEngineCallCount("TQSetUserLowBandwidth"));
    EXPECT_EQ(L"ann", TextArg("TQLogin", 0, 0));
    EXPECT_EQ(L"pw", TextArg("TQLogin", 0, 1));
    EXPECT_EQ(L"cn=ann", TextArg("TQLogin", 0, 2));
    EXPECT_EQ(L"(null)", TextArg("TQLogin", 0, 3)); // no access token
    EXPECT_EQ(L"im.example", TextArg("TQLogin", 0, 4));
    EXPECT_EQ(7421u, Arg("TQLogin", 0, 5) & 0xFFFF);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Object(user)->EventContext()), Arg("TQLogin", 0, 7));

    // Remembered: the login's values, the password sealed.
    EXPECT_EQ(L"ann", RegText(L"UserID"));
    EXPECT_EQ(L"im.example", RegText(L"Address"));
    EXPECT_EQ(L"7421", RegText(L"Port"));
    EXPECT_EQ(L"1", RegText(L"SizeOn"));
    const std::wstring saved = RegText(L"Size");
    EXPECT_EQ(0u, saved.find(L"DP1:"));
    EXPECT_EQ(L"pw", PasswordCipher(L"x").Decrypt(saved.c_str()));

    // A second sign-in starts nothing again; a client name that starts with
    // a blank sets no user agent.
    ASSERT_EQ(S_OK, provider->SetClientName(CComBSTR(L" Quillet/2.1")));
    CComPtr<ITQUser> again;
    ASSERT_EQ(S_OK, Login(again));
    EXPECT_EQ(1u, FakeEngineCallCount("TQInitialize"));
    EXPECT_EQ(1u, FakeEngineCallCount("TQSetUserAgent"));
    EXPECT_EQ(2u, FakeEngineCallCount("TQSetUserMobile")); // kept for every sign-in
}

TEST_F(SignIn, EngineResultsDecideTheAnswerAndTheLastError)
{
    const struct {
        int result;
        HRESULT hr;
        TQErrorCode error;
    } cases[] = {
        {0xD10B, S_OK, TQInfoPasswordExpired},
        {0xD14B, S_OK, TQUnsupportedClientVersion},
        {0xD179, E_FAIL, TQErrInsufficientEnrollment},
        {0xD10C, E_FAIL, TQErrPasswordInvalid},
        {0x8925, E_FAIL, TQErrConnectionRefused},
    };
    for (const auto &c : cases) {
        FakeEngineScriptResult("TQLogin", c.result);
        CComPtr<ITQUser> user;
        EXPECT_EQ(c.hr, Login(user, L"pw", L"cn=ann")) << std::hex << c.result;
        EXPECT_EQ(SUCCEEDED(c.hr), user != nullptr);
        TQErrorCode error = TQErrNone;
        LONG raw = 0;
        provider->GetLastError(&error);
        provider->GetLastErrorValue(&raw);
        EXPECT_EQ(c.error, error);
        EXPECT_EQ(c.result, raw);
        // A failed sign-in with a DN blanks the remembered DN.
        if (FAILED(c.hr)) {
            EXPECT_EQ(L"", RegText(L"UserDN"));
        }
    }
}

TEST_F(SignIn, MoreFactorsKeepTheAuthenticationDataAndClearTheToken)
{
    FakeEngineScriptResult("TQLogin", 0xD178);
    FakeEngineScriptOutText("TQGetAdvancedAuthenticationData", 1, L"https://auth.example/ep");
    FakeEngineScriptOutText("TQGetAdvancedAuthenticationData", 3, L"client-7");
    FakeEngineScriptOutText("TQGetAdvancedAuthenticationData", 5, L"signed-ann");
    ASSERT_EQ(S_OK, provider->SetAccessToken(CComBSTR(L"tok")));
    CComPtr<ITQUser> user;
    EXPECT_EQ(E_FAIL, Login(user));
    EXPECT_EQ((std::vector<uint64_t>{1023, 255, 1023}),
              (std::vector<uint64_t>{Arg("TQGetAdvancedAuthenticationData", 0, 2),
                                     Arg("TQGetAdvancedAuthenticationData", 0, 4),
                                     Arg("TQGetAdvancedAuthenticationData", 0, 6)}));
    TQErrorCode error = TQErrNone;
    provider->GetLastError(&error);
    EXPECT_EQ(TQErrMoreFactorsRequired, error);

    // A later successful sign-in keeps them; the token went with the answer.
    FakeEngineScriptResult("TQLogin", 0);
    ASSERT_EQ(S_OK, Login(user));
    EXPECT_EQ(L"tok", TextArg("TQLogin", 0, 3));
    EXPECT_EQ(L"(null)", TextArg("TQLogin", 1, 3));
    CComBSTR endpoint, client, signedId;
    ASSERT_EQ(S_OK, provider->GetAdvancedAuthenticationData(&endpoint, &client, &signedId));
    EXPECT_EQ(L"https://auth.example/ep", Text(endpoint));
    EXPECT_EQ(L"client-7", Text(client));
    EXPECT_EQ(L"signed-ann", Text(signedId));
}

TEST_F(SignIn, TheAccessTokenLivesForItsLifetime)
{
    const uint32_t t = 1700000000;
    const struct {
        const wchar_t *token;
        uint32_t at;
        bool sent;
    } cases[] = {
        {L"a=1&expires_in=10&b=2", t + 10, true},
        {L"a=1&expires_in=10&b=2", t + 11, false},
        {L"a=1&expires_in=", t + 100000, true},                 // no digit: no lifetime
        {L"expires_in=99999999999999999999", t + 100000, true}, // saturates, never wraps
        {L"Expires_In=5", t + 100000, true},                    // the key is case-sensitive
    };
    for (const auto &c : cases) {
        FakeEngineReset();
        FakeEngineScriptOutNumber("RkdateGetGMT", 0, t);
        ASSERT_EQ(S_OK, provider->SetAccessToken(CComBSTR(c.token)));
        FakeEngineScriptOutNumber("RkdateGetGMT", 0, c.at);
        CComPtr<ITQUser> user;
        ASSERT_EQ(S_OK, Login(user));
        EXPECT_EQ(c.sent ? std::wstring(c.token) : L"(null)", TextArg("TQLogin", 0, 3)) << c.token;
        user.Release();
        WaitUnlocked();
    }
}

TEST_F(SignIn, ANullPasswordReadsTheRememberedOneAndTheOldFormIsRewritten)
{
    // A value saved in the old form under this Windows user's key.
    PasswordCipher old(WindowsUser().c_str());
    WriteRemembered(old.EncryptOldForm(L"old secret"));
    CComPtr<ITQUser> user;
    ASSERT_EQ(S_OK, Login(user, nullptr));
    EXPECT_EQ(L"old secret", TextArg("TQLogin", 0, 1));
    const std::wstring rewritten = RegText(L"Size");
    EXPECT_EQ(0u, rewritten.find(L"DP1:"));
    EXPECT_EQ(L"old secret", old.Decrypt(rewritten.c_str()));

    // AutoLogin reads it too; only a later save writes the protected form.
    user.Release();
    WaitUnlocked();
    WriteRemembered(old.EncryptOldForm(L"old secret"));
    ASSERT_EQ(S_OK, provider->AutoLogin(&user.p));
    EXPECT_EQ(L"old secret", TextArg("TQLogin", 1, 1));
    EXPECT_EQ(L"cn=ann", TextArg("TQLogin", 1, 2));
    EXPECT_TRUE(PasswordCipher::IsOldForm(RegText(L"Size").c_str()));
    ASSERT_EQ(S_OK, provider->CachePassword(1));
    EXPECT_FALSE(PasswordCipher::IsOldForm(RegText(L"Size").c_str()));
    EXPECT_EQ(L"old secret", old.Decrypt(RegText(L"Size").c_str()));

    // An empty registry signs in with empty values.
    user.Release();
    WaitUnlocked();
    RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Ostrel");
    CComPtr<ITQUser> fresh;
    ASSERT_EQ(S_OK, Login(fresh, nullptr));
    EXPECT_EQ(L"", TextArg("TQLogin", 2, 1));
}

TEST_F(SignIn, AnOldFormPasswordThatCannotBeSealedKeepsItsOldText)
{
    // Without the machine's keys the data protection finds no cryptographic
    // provider: nothing can be sealed, while the old form still opens.
    PasswordCipher old(WindowsUser().c_str());
    const std::wstring saved = old.EncryptOldForm(L"old secret");
    WriteRemembered(saved);
    HKEY machine = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(kScratch) + L"\\machine").c_str(), 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &machine, nullptr);
    ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine));
    EXPECT_EQ(L"", PasswordCipher(WindowsUser().c_str()).Encrypt(L"x"));
    CComPtr<ITQUser> user;
    EXPECT_EQ(S_OK, provider->AutoLogin(&user.p));
    EXPECT_EQ(S_OK, provider->CachePassword(1));
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegCloseKey(machine);
    EXPECT_EQ(L"old secret", TextArg("TQLogin", 0, 1));
    // The save wrote the old text back, not an empty one in its place.
    EXPECT_EQ(saved, RegText(L"Size"));
}

TEST_F(SignIn, TheRememberedLoginMembers)
{
    EXPECT_EQ(87, provider->GetCachedLogin(nullptr));
    EXPECT_EQ(87, provider->UpdateCachedLogin(nullptr, nullptr));
    TQLoginStruct in = {SysAllocString(L"srv"), 99, SysAllocString(L"bo"), SysAllocString(L"cn=bo"), 1, nullptr};
    ASSERT_EQ(S_OK, provider->UpdateCachedLogin(&in, CComBSTR(L"bo pw")));
    EXPECT_EQ(nullptr, in.strServerAddress); // taken over
    TQLoginStruct out = {};
    ASSERT_EQ(S_OK, provider->GetCachedLogin(&out));
    EXPECT_EQ(L"srv", Text(out.strServerAddress));
    EXPECT_EQ(L"bo", Text(out.strUserID));
    EXPECT_EQ(L"cn=bo", Text(out.strUserDN));
    EXPECT_EQ(99, out.lServerPort);
    EXPECT_EQ(1, out.bSavePassword);
    EXPECT_EQ(nullptr, out.strPassword);
    for (BSTR s : {out.strServerAddress, out.strUserID, out.strUserDN})
        SysFreeString(s);

    // When the server's answer cannot be had, CachePassword keeps the flag
    // while a Login clears it.
    CComPtr<ITQUser> user;
    FakeEngineScriptResult("TQCanRememberPassword", 0xD109);
    ASSERT_EQ(S_OK, Login(user));
    EXPECT_EQ(L"0", RegText(L"SizeOn"));
    ASSERT_EQ(S_OK, provider->CachePassword(1));
    EXPECT_EQ(L"1", RegText(L"SizeOn"));
    // A server that forbids it: "0" and no saved password.
    FakeEngineScriptResult("TQCanRememberPassword", 0);
    FakeEngineScriptOutNumber("TQCanRememberPassword", 1, 0);
    ASSERT_EQ(S_OK, provider->CachePassword(1));
    EXPECT_EQ(L"0", RegText(L"SizeOn"));
    EXPECT_EQ(L"(missing)", RegText(L"Size"));
}

TEST_F(SignIn, ReconnectSignsTheSameUserInAgainWithItsOwnReference)
{
    CComPtr<ITQUser> user;
    ASSERT_EQ(S_OK, Login(user, L"pw", L"cn=ann"));
    CComPtr<ITQUser> again;
    ASSERT_EQ(S_OK, provider->Reconnect(&again.p));
    EXPECT_EQ(user.p, again.p);
    EXPECT_EQ(1u, FakeEngineCallCount("TQCreateUser"));
    EXPECT_EQ(2u, FakeEngineCallCount("TQLogin"));
    EXPECT_EQ(L"pw", TextArg("TQLogin", 1, 1));
    EXPECT_EQ(1u, FakeEngineCallCount("TQInitialize"));
    again.Release();
    user.Release();
    WaitUnlocked();
    EXPECT_EQ(1u, FakeEngineCallCount("TQReleaseUser"));

    // Without a current user a new one is made; when its sign-in fails it
    // goes again.
    FakeEngineScriptResult("TQLogin", 0x8925);
    EXPECT_EQ(E_FAIL, provider->Reconnect(&again.p));
    EXPECT_FALSE(again);
    WaitUnlocked();
    EXPECT_EQ(2u, FakeEngineCallCount("TQReleaseUser"));
}

TEST_F(SignIn, AUserWhoseEngineUserCannotBeMadeNeverBecomesTheCurrentOne)
{
    // Each sign-in makes a user object whose engine user the engine then
    // refuses; the object goes at once, and the members that ask the
    // current user afterwards must find none (not reach freed memory).
    const struct {
        const char *name;
        std::function<HRESULT(ITQUser **)> signIn;
    } cases[] = {
        {"Reconnect", [&](ITQUser **out) { return provider->Reconnect(out); }},
        {"AutoLogin", [&](ITQUser **out) { return provider->AutoLogin(out); }},
        {"Login", [&](ITQUser **out) {
             CComPtr<ITQUser> user;
             HRESULT hr = Login(user);
             *out = user.Detach();
             return hr;
         }},
    };
    FakeEngineScriptResult("TQCreateUser", 0xD102);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CComPtr<ITQUser> user;
        {
            FreedMemoryPoisoned poisoned;
            EXPECT_EQ(E_FAIL, c.signIn(&user.p));
            EXPECT_FALSE(user);
            EXPECT_EQ(S_OK, provider->CachePassword(1));
            EXPECT_EQ(S_OK, provider->SetCachedPassword(CComBSTR(L"pw")));
        }
        EXPECT_EQ(0u, FakeEngineCallCount("TQCanRememberPassword"));
        EXPECT_EQ(0u, FakeEngineCallCount("TQLogin"));
        EXPECT_EQ(L"1", RegText(L"SizeOn"));
    }
    // The engine makes users again: a sign-in works as ever.
    FakeEngineScriptResult("TQCreateUser", 0);
    CComPtr<ITQUser> user;
    ASSERT_EQ(S_OK, provider->Reconnect(&user.p));
    EXPECT_EQ(S_OK, provider->CachePassword(1));
    EXPECT_EQ(1u, FakeEngineCallCount("TQCanRememberPassword"));
}

TEST_F(SignIn, AMemberOnAnotherThreadChangesNothingASignInIsUsing)
{
    // A worker reconnects; while it is in the engine, the client's thread
    // signs another user in, which replaces the remembered login. The
    // reconnect goes on with the login it started with, and the remembered
    // login is the new one, whole.
    CComPtr<ITQUser> user;
    ASSERT_EQ(S_OK, Login(user, L"first pw"));
    ASSERT_EQ(S_OK, provider->SetMobile(1));
    FakeEngineScriptEvent("TQSetUserMobile", "TQLogin", 103);
    CComPtr<ITQUser> other;
    sink.onEvent = [&](const ProviderEvent &) {
        std::thread client([&] {
            TQLoginStruct login = {SysAllocString(L"chat.example.org"), 7422, SysAllocString(L"bo"), nullptr, 1,
                                   nullptr};
            EXPECT_EQ(S_OK, provider->Login(&login, CComBSTR(L"bo pw"), &other.p));
        });
        client.join();
    };
    {
        FreedMemoryPoisoned poisoned;
        std::thread worker([&] {
            CComPtr<ITQUser> again;
            EXPECT_EQ(S_OK, provider->Reconnect(&again.p));
        });
        worker.join();
    }
    sink.onEvent = nullptr;
    ASSERT_EQ(3u, FakeEngineCallCount("TQLogin"));
    // The client's sign-in came second, inside the reconnect's.
    EXPECT_EQ(L"bo", TextArg("TQLogin", 1, 0));
    EXPECT_EQ((std::vector<std::wstring>{L"ann", L"first pw", L"im.example"}),
              (std::vector<std::wstring>{TextArg("TQLogin", 2, 0), TextArg("TQLogin", 2, 1), TextArg("TQLogin", 2, 4)}));
    EXPECT_EQ(L"bo", RegText(L"UserID"));
    EXPECT_EQ(L"chat.example.org", RegText(L"Address"));
    // The next reconnect signs the remembered user in.
    CComPtr<ITQUser> again;
    ASSERT_EQ(S_OK, provider->Reconnect(&again.p));
    EXPECT_EQ((std::vector<std::wstring>{L"bo", L"bo pw", L"chat.example.org"}),
              (std::vector<std::wstring>{TextArg("TQLogin", 3, 0), TextArg("TQLogin", 3, 1), TextArg("TQLogin", 3, 4)}));
}

TEST_F(SignIn, APortTheEngineCannotTakeWholeIsRefused)
{
    // The engine takes 16 bits: 7421 + 65536 would reach port 7421.
    CComPtr<ITQUser> user;
    TQLoginStruct login = {SysAllocString(L"im.example"), 7421 + 65536, SysAllocString(L"ann"), nullptr, 1, nullptr};
    EXPECT_EQ(E_FAIL, provider->Login(&login, CComBSTR(L"pw"), &user.p));
    EXPECT_EQ(0u, FakeEngineCallCount("TQLogin"));
    EXPECT_EQ(TQErrParameter, tqErrorLastCode());
    ASSERT_EQ(S_OK, Login(user));
    CComPtr<ITQUser> archive;
    for (LONG port : {7423L + 65536L, -1L}) {
        EXPECT_EQ(E_FAIL, provider->ArchiveLogin(user, CComBSTR(L"arc.example"), port, &archive.p)) << port;
        EXPECT_FALSE(archive);
        EXPECT_EQ(TQErrParameter, tqErrorLastCode());
    }
    EXPECT_EQ(0u, FakeEngineCallCount("TQArcLogin"));
    ASSERT_EQ(S_OK, provider->ArchiveLogin(user, CComBSTR(L"arc.example"), 65535, &archive.p));
    EXPECT_EQ(65535u, Arg("TQArcLogin", 0, 4) & 0xFFFF);
}

TEST_F(SignIn, AnArchiveSessionUsesTheMainUsersCallbackAndEndsOnce)
{
    CComPtr<ITQUser> user;
    ASSERT_EQ(S_OK, Login(user, L"pw", L"cn=ann"));
    CComPtr<ITQUser> archive;
    ASSERT_EQ(S_OK, provider->ArchiveLogin(user, CComBSTR(L"arc.example"), 7423, &archive.p));
    EXPECT_EQ((std::vector<std::wstring>{L"ann", L"pw", L"cn=ann", L"arc.example"}),
              (std::vector<std::wstring>{TextArg("TQArcLogin", 0, 0), TextArg("TQArcLogin", 0, 1),
                                         TextArg("TQArcLogin", 0, 2), TextArg("TQArcLogin", 0, 3)}));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Object(user)->EventContext()), Arg("TQArcLogin", 0, 6));
    CComPtr<ITQIMProvider> none;
    EXPECT_EQ(E_FAIL, archive->GetProvider(&none.p));
    CComPtr<ITQIMProvider> own;
    EXPECT_EQ(S_OK, user->GetProvider(&own.p));
    EXPECT_EQ(provider.p, own.p);

    // The archive user keeps the main user alive.
    user.Release();
    EXPECT_EQ(0u, FakeEngineCallCount("TQReleaseUser"));
    EXPECT_EQ(S_OK, provider->ArchiveLogout(archive));
    EXPECT_EQ(S_OK, provider->ArchiveLogout(archive)); // nothing the second time
    EXPECT_EQ(1u, FakeEngineCallCount("TQArcLogout"));
    archive.Release();
    WaitUnlocked();
    EXPECT_EQ(1u, FakeEngineCallCount("TQArcLogout"));
    EXPECT_EQ(1u, FakeEngineCallCount("TQReleaseUser"));

    // Only the provider's own users; a refused archive sign-in.
    EXPECT_EQ(E_INVALIDARG, provider->ArchiveLogin(Foreign<ITQUser>(), nullptr, 0, &archive.p));
    EXPECT_EQ(E_INVALIDARG, provider->ArchiveLogout(nullptr));
}

TEST_F(SignIn, TheSignInPasswordGoesOnlyToTheServersOwnMeetingHostOverHttps)
{
    CComPtr<ITQUser> user;
    ASSERT_EQ(S_OK, Login(user, L"sign-in pw"));
    EXPECT_EQ(E_FAIL, provider->WebConferencingLogin(CComBSTR(L""), CComBSTR(L""))); // no meeting yet
    const struct {
        const wchar_t *meeting, *allow, *url;
        bool sent;
    } cases[] = {
        {L"http://meet.example/dimdim", L"true", L"https://meet.example", false},
        {L"https://other.example/", L"true", L"https://meet.example", false},
        {L"https://meet.example@evil.example/", L"true", L"https://meet.example", false},
        {L"https://meet.example/", L"false", nullptr, false}, // not asked for the address
        {L"https://meet.example/dimdim", L"TRUE", L"https://MEET.example:8443/x", true},
    };
    for (const auto &c : cases) {
        const uint32_t before = FakeEngineCallCount("DimdimLogin");
        CComPtr<ITQWebConferencing> meeting;
        ASSERT_EQ(S_OK, provider->InitializeWebConferencing(&meeting, CComBSTR(c.meeting)));
        FakeEngineScriptOutText("TQGetConferencingSetting", 2, c.allow);
        if (c.url)
            FakeEngineScriptOutText("TQGetConferencingSetting", 2, c.url);
        HRESULT hr = provider->WebConferencingLogin(CComBSTR(L""), CComBSTR(L""));
        EXPECT_EQ(c.sent ? S_OK : E_FAIL, hr) << c.meeting;
        EXPECT_EQ(before + (c.sent ? 1 : 0), FakeEngineCallCount("DimdimLogin")) << c.meeting;
        if (c.sent) {
            EXPECT_EQ(L"ann", TextArg("DimdimLogin", before, 1));
            EXPECT_EQ(L"sign-in pw", TextArg("DimdimLogin", before, 2));
        } else {
            EXPECT_EQ(WebConferencingErrAuthFailed, tqErrorLastCode());
            EXPECT_EQ(-1, tqErrorLastValue());
        }
    }
    // The sign-in credentials kept from the first case do not follow the
    // meeting to another host.
    CComPtr<ITQWebConferencing> meeting;
    ASSERT_EQ(S_OK, provider->InitializeWebConferencing(&meeting, CComBSTR(L"https://elsewhere.example/")));
    FakeEngineScriptOutText("TQGetConferencingSetting", 2, L"https://meet.example");
    const uint32_t before = FakeEngineCallCount("DimdimLogin");
    EXPECT_EQ(E_FAIL, provider->WebConferencingLogin(CComBSTR(L""), CComBSTR(L"")));
    EXPECT_EQ(before, FakeEngineCallCount("DimdimLogin"));
    // Credentials the client gives go where it says.
    ASSERT_EQ(S_OK, provider->InitializeWebConferencing(&meeting, CComBSTR(L"http://anywhere/")));
    EXPECT_EQ(S_OK, provider->WebConferencingLogin(CComBSTR(L"webby"), CComBSTR(L"web pw")));
    EXPECT_EQ(L"webby", TextArg("DimdimLogin", before, 1));
    EXPECT_EQ(L"web pw", TextArg("DimdimLogin", before, 2));
}

// The events of the session as the sinks receive them.
class Events : public SignedIn {
protected:
    int Raise(uint32_t code)
    {
        int answer = 12345;
        EXPECT_EQ(0, FakeEngineRaiseEvent("TQLogin", 0, code, &answer)) << code;
        return answer;
    }
};

TEST_F(Events, EachCodeFiresItsMethodWithTheObjectsOfTheEvent)
{
    const struct {
        uint32_t code;
        DISPID dispid;
        size_t args;
        bool userFirst;
    } cases[] = {
        {102, 17, 2, false}, {103, 3, 2, true},   {105, 5, 3, true},   {106, 6, 3, false}, {107, 7, 3, false},
        {108, 2, 3, true},   {109, 11, 4, true},  {112, 9, 2, false},  {113, 10, 2, false}, {117, 12, 4, false},
        {118, 13, 3, false}, {119, 14, 3, false}, {121, 16, 4, true},  {122, 18, 2, true}, {123, 19, 2, true},
        {125, 20, 1, false}, {127, 22, 1, false}, {128, 25, 2, false}, {129, 23, 1, false}, {130, 28, 3, false},
        {131, 24, 2, false}, {132, 27, 4, false}, {133, 29, 3, false}, {134, 30, 4, true}, {137, 31, 2, true},
        {138, 33, 4, true},  {141, 33, 4, true},
    };
    for (const auto &c : cases) {
        sink.Clear();
        EXPECT_EQ(0, Raise(c.code)) << c.code;
        std::vector<ProviderEvent> got = sink.Events();
        ASSERT_EQ(1u, got.size()) << c.code;
        EXPECT_EQ(c.dispid, got[0].dispid) << c.code;
        ASSERT_EQ(c.args, got[0].args.size()) << c.code;
        if (c.userFirst) {
            EXPECT_EQ(static_cast<IUnknown *>(user.p), got[0].Object(0)) << c.code;
        }
    }
    // The progress kinds and the settings changes by their maps.
    EXPECT_EQ(8, sink.Events(33).back().Number(2));
    FakeEngineScriptOutNumber("TQGetEventFlags", 1, 3);
    sink.Clear();
    Raise(137);
    EXPECT_EQ(4, sink.Events(31)[0].Number(1));
    // Codes without a method fire nothing.
    sink.Clear();
    for (uint32_t code : {104u, 110u, 111u, 116u, 124u, 136u, 142u, 101u})
        EXPECT_EQ(0, Raise(code)) << code;
    EXPECT_TRUE(sink.Events().empty());
    // Every object went back to the engine once the sinks let it go.
    sink.Clear();
}

TEST_F(Events, AFailingGetterFiresNothingAndTellsTheEngine)
{
    FakeEngineScriptResult("TQGetEventContact", 0xD118);
    EXPECT_EQ(0xD118, Raise(106));
    EXPECT_TRUE(sink.Events().empty());
    EXPECT_EQ(TQErrAttrNotFound, tqErrorLastCode());
    // A missing chat-room owner is fired as null, and the engine hears of it.
    EXPECT_EQ(0xD118, Raise(133));
    ASSERT_EQ(1u, sink.Events(29).size());
    EXPECT_EQ(nullptr, sink.Events(29)[0].Object(2));
    // 105's objects are optional.
    sink.Clear();
    FakeEngineScriptResult("TQGetEventConference", 0xD12B);
    EXPECT_EQ(0, Raise(105));
    ASSERT_EQ(1u, sink.Events(5).size());
    EXPECT_EQ(nullptr, sink.Events(5)[0].Object(1));
}

TEST_F(Events, AnInvitationWithoutAMessageTakesTheEventsConference)
{
    FakeEngineScriptOutHandle("TQGetEventMessage", 1, 0);
    const RKMM_HANDLE conference = 0x7770; // enters the ledger when given
    FakeEngineScriptOutHandle("TQGetEventConference", 1, conference);
    EXPECT_EQ(0, Raise(117));
    ASSERT_EQ(1u, sink.Events(12).size());
    EXPECT_EQ(nullptr, sink.Events(12)[0].Object(1));
    EXPECT_EQ(conference, HandleOf(sink.Events(12)[0].Object(0)));
    EXPECT_EQ(0u, FakeEngineCallCount("TQGetMessageConference"));
}

TEST_F(Events, TheQuestionsStopAtTheirAnswer)
{
    ProviderSink second;
    second.AdviseOn(provider);
    // Connect: the first sink cancels, the second is not asked.
    sink.Answer(15, 0);
    EXPECT_EQ(-1, Raise(120));
    EXPECT_EQ(1u, sink.Events(15).size());
    EXPECT_EQ(0u, second.Events(15).size());
    sink.Answer(15, 1);
    second.Answer(15, 7);
    EXPECT_EQ(0, Raise(120));
    EXPECT_EQ(1u, second.Events(15).size());
    // Certificate: the first leaves it refused, the second accepts.
    const uint8_t der[] = {0x30, 0x82, 0x01, 0x0a};
    FakeEngineScriptOutBytes("TQGetEventCertificate", 2, der, sizeof der);
    second.Answer(32, 1);
    EXPECT_EQ(0, Raise(135));
    ASSERT_EQ(1u, second.Events(32).size());
    CComPtr<ITQSSLCertificate> certificate;
    second.Events(32)[0].Object(0)->QueryInterface(IID_ITQSSLCertificate, reinterpret_cast<void **>(&certificate));
    ASSERT_TRUE(certificate);
    LONG size = 0;
    certificate->GetSize(&size);
    EXPECT_EQ(4, size);
    second.Answer(32, 0);
    EXPECT_EQ(-1, Raise(135)); // nobody accepts
    // A history file the client did not write: the last sink's answer
    // counts.
    sink.Answer(21, -1);
    EXPECT_EQ(0, Raise(126));
    second.Unadvise();
    EXPECT_EQ(0xD107, Raise(126));
}

TEST_F(Events, NothingIsFiredWhileTheUserLogsOutOrWithoutSinks)
{
    // A sink that asks for an event while Logout runs: none comes.
    FakeEngineScriptEvent("TQLogout", "TQLogin", 103);
    EXPECT_EQ(S_OK, user->Logout());
    int answer = -5;
    EXPECT_EQ(0, FakeEngineEventAnswer(0, &answer));
    EXPECT_EQ(0, answer);
    EXPECT_TRUE(sink.Events().empty());
    // No sink: the connection goes on, the certificate is refused.
    sink.Unadvise();
    EXPECT_EQ(0, Raise(120));
    EXPECT_EQ(-1, Raise(135));
}

TEST_F(Events, ALostConnectionMarksTheProviderAndDropsTheKeptSettings)
{
    CComPtr<ITQUserSettings> first, same, fresh;
    ASSERT_EQ(S_OK, user->GetUserSettings(&first.p));
    ASSERT_EQ(S_OK, user->GetUserSettings(&same.p));
    EXPECT_EQ(first.p, same.p);
    EXPECT_EQ(0, Raise(115));
    ASSERT_EQ(1u, sink.Events(1).size());
    EXPECT_EQ(0, sink.Events(1)[0].Number(1)); // TQDiscUnknown
    EXPECT_NE(0, object->m_disconnected);
    ASSERT_EQ(S_OK, user->GetUserSettings(&fresh.p));
    EXPECT_NE(first.p, fresh.p);
    EXPECT_EQ(0, Raise(114));
    EXPECT_EQ(2, sink.Events(1)[1].Number(1)); // TQDiscStation
    // A reconnect clears the mark; so does Logout.
    CComPtr<ITQUser> again;
    ASSERT_EQ(S_OK, provider->Reconnect(&again.p));
    EXPECT_EQ(0, object->m_disconnected);
}

TEST_F(Events, TheAddressMonitorReportsALossAndANewAddress)
{
    FakeIpSetAddresses({{L"10.0.0.5", 3}});
    // The engine's connection address is the first unscripted text: empty.
    // A restart with the address known.
    FakeEngineScriptOutText("TQTcpGetMyConnectionAddress", 2, L"10.0.0.5");
    CComPtr<ITQUser> again;
    ASSERT_EQ(S_OK, provider->Reconnect(&again.p));
    again.Release();
    sink.Clear();
    FakeIpSetAddresses({{L"192.168.7.7", 4}});
    EXPECT_LE(1, FakeIpNotifyAll(MibDeleteInstance, L"10.0.0.5", 3));
    ASSERT_EQ(1u, sink.Events(1).size());
    EXPECT_EQ(TQDiscAddrDeleted, sink.Events(1)[0].Number(1));
    EXPECT_EQ(1u, FakeEngineCallCount("TQTcpForceDisconnect"));
    EXPECT_NE(0, object->m_disconnected);
    FakeIpNotifyAll(MibAddInstance, L"192.168.7.7", 4);
    FakeIpNotifyAll(MibParameterNotification, L"192.168.7.7", 4);
    ASSERT_EQ(2u, sink.Events(1).size());
    EXPECT_EQ(TQDiscAddrAdded, sink.Events(1)[1].Number(1));
    // Logout ends the watching.
    user->Logout();
    EXPECT_EQ(0, FakeIpLive());
}

} // namespace
