// The client core on the real stack: the broker and the provider registered
// by their fixtures, the test server with core-users.json. Alice signs in
// through the provider holder on a worker thread, with the client's event
// sink aimed at a window of the test's own; Bob, on a provider of his own,
// makes things happen to her, which reach her window on the GUI thread in
// order. The settings store keeps server-kept values, saved custom states
// and privacy lists on the server, and they come back after a fresh
// sign-in.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/eventwindow.h"
#include "support/livepeer.h"
#include "support/livesignin.h"
#include "core/msgevents.h"
#include "settings/prefsstore.h"
#include "settings/privacylist.h"
#include "provcalls.h"
#include "support/provtest.h"

namespace {

using provtest::Str;

// Whether the messages of `want` arrived in this order, others between.
bool InOrder(const std::vector<UINT> &got, const std::vector<UINT> &want)
{
    size_t at = 0;
    for (UINT m : got)
        if (at < want.size() && m == want[at])
            ++at;
    return at == want.size();
}

class LiveCore : public ::testing::Test, protected LiveServer, protected HolderSignIn {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_TEST_SERVER();
        ASSERT_TRUE(hive.ok);
        ASSERT_TRUE(control.Connect(controlPort));
        ASSERT_TRUE(AttachHolder(alice.hwnd()));
        wb::AnswerBoxes(IDOK);
        wb::ClearBoxes();
        SetConnectCancel(false);
    }
    void TearDown() override
    {
        carol.SignOut();
        bob.SignOut();
        DetachHolder();
    }

    // Alice signs in through the holder on a worker, as the sign-in dialog
    // does, while this thread keeps pumping.
    HRESULT SignInAlice() { return SignInHolder(tls, L"alice", L"alice-pw"); }
    wb::UserHive hive{L"TqClientCoreLive"};
    EventWindow alice;
    Peer bob, carol;
    PrefsStore &store = g_prefsStore;
};

#define SIGN_IN_ALICE()                                                                                      \
    do {                                                                                                     \
        HRESULT hr_ = SignInAlice();                                                                         \
        ASSERT_EQ(S_OK, hr_) << "last error " << holder->GetLastError();                                     \
    } while (0)

TEST_F(LiveCore, ASecondUsersActionsReachTheWindowOnTheGuiThreadInOrder)
{
    SIGN_IN_ALICE();
    CComPtr<ITQUser> aliceUser = holder->GetUser();
    ASSERT_TRUE(aliceUser);
    // The certificate question was sent to the window and answered there
    // while the sign-in waited on its worker.
    ASSERT_FALSE(alice.questionThreads.empty());
    EXPECT_EQ(GetCurrentThreadId(), alice.questionThreads[0]);
    const int aliceSession = control.NewestSession();
    alice.got.clear();

    // Bob comes online: his presence.
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    ASSERT_TRUE(wb::PumpUntil([&] { return alice.Find(WM_PROV_PRESENCE) != nullptr; }, 20000));
    EXPECT_EQ(L"cn=bob,o=quillet", Str(ProvContactGetDN(alice.Find(WM_PROV_PRESENCE)->record->contact)));

    // A message in a conversation.
    CComPtr<ITQConference> conference;
    ASSERT_EQ(S_OK, ProvUserCreateConference(bob.user, &conference));
    ASSERT_EQ(S_OK, ProvConferenceAddParticipant(conference, L"alice"));
    CComPtr<ITQSendInstantMessage> message;
    ASSERT_EQ(S_OK, ProvConferenceCreateMessage(conference, &message));
    ASSERT_EQ(S_OK, ProvSendInstantMessageSetText(message, TQFmtPlain, L"hello alice"));
    ASSERT_EQ(S_OK, ProvSendInstantMessageSend(message));
    ASSERT_TRUE(wb::PumpUntil([&] { return alice.Find(WM_PROV_MESSAGE) != nullptr; }, 20000));
    const ProviderEventRecord &received = *alice.Find(WM_PROV_MESSAGE)->record;
    EXPECT_EQ(aliceUser.p, received.user.p);
    ASSERT_TRUE(received.conference && received.message);
    EXPECT_EQ(L"hello alice", Str(ProvInstantMessageGetText(received.message, TQFmtPlain)).substr(0, 11));

    // An invitation to another conversation. Bob and Carol make it a
    // conversation of more than two first, so that Alice (online, as the
    // fixture says) is invited through the server instead of joining it at
    // once.
    ASSERT_EQ(S_OK, carol.SignIn(L"carol", L"carol-pw", tls));
    CComPtr<ITQContact> aliceContact;
    ASSERT_EQ(S_OK, ProvUserLookupUser(bob.user, L"alice", &aliceContact));
    CComPtr<ITQConference> second;
    ASSERT_EQ(S_OK, ProvUserCreateConference(bob.user, &second));
    ASSERT_EQ(S_OK, ProvConferenceAddParticipant(second, L"carol"));
    ASSERT_EQ(S_OK, ProvConferenceSendInvitation(second, aliceContact, L"join us"));
    ASSERT_TRUE(wb::PumpUntil([&] { return alice.Find(WM_PROV_INVITATION) != nullptr; }, 20000));
    const ProviderEventRecord &invitation = *alice.Find(WM_PROV_INVITATION)->record;
    ASSERT_TRUE(invitation.conference && invitation.contact);
    EXPECT_EQ(L"cn=bob,o=quillet", Str(ProvContactGetDN(invitation.contact)));

    // A file offered in the first conversation.
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"tq-core-offer.txt";
    {
        std::ofstream out(path.c_str(), std::ios::binary);
        out << "a small file for alice";
    }
    CComPtr<ITQFileTransfer> offer;
    ASSERT_EQ(S_OK, ProvConferenceCreateFileObject(conference, &offer));
    ASSERT_EQ(S_OK, ProvFileTransferSetName(offer, path.c_str()));
    ASSERT_EQ(S_OK, ProvFileTransferSend(offer));
    ASSERT_TRUE(wb::PumpUntil([&] { return alice.Find(WM_PROV_FILERECEIVED) != nullptr; }, 20000));
    const ProviderEventRecord &file = *alice.Find(WM_PROV_FILERECEIVED)->record;
    EXPECT_TRUE(file.file && file.conference);
    EXPECT_EQ(aliceUser.p, file.user.p);
    EXPECT_NE(0, file.time);

    // The server drops her connection.
    control.Send("drop " + std::to_string(aliceSession));
    ASSERT_TRUE(wb::PumpUntil([&] { return alice.Find(WM_PROV_DISCONNECTED) != nullptr; }, 20000));
    EXPECT_EQ(static_cast<WPARAM>(TQDiscUnknown), alice.Find(WM_PROV_DISCONNECTED)->wParam);
    EXPECT_EQ(aliceUser.p, alice.Find(WM_PROV_DISCONNECTED)->record->user.p);

    EXPECT_TRUE(InOrder(alice.Messages(), {WM_PROV_PRESENCE, WM_PROV_MESSAGE, WM_PROV_INVITATION,
                                           WM_PROV_FILERECEIVED, WM_PROV_DISCONNECTED}));
    for (const EventWindow::Received &r : alice.got)
        EXPECT_EQ(GetCurrentThreadId(), r.thread);
    EXPECT_EQ(0u, BoxCount());
    DeleteFileW(path.c_str());
}

TEST_F(LiveCore, SettingsStatesAndPrivacyListsComeBackAfterAFreshSignIn)
{
    SIGN_IN_ALICE();
    // Server-kept values reach the server and drop their local copies.
    RegSetKeyValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Ostrel\\Quillet", L"AskToSave", REG_SZ, L"1", 4);
    EXPECT_EQ(S_OK, store.SetAwayMinutes(25));
    EXPECT_EQ(S_OK, store.SetAskToSave(0));
    EXPECT_EQ(S_OK, store.SetRecentChatRooms(L"Lobby;Sales"));
    EXPECT_EQ(25, store.GetAwayMinutes());
    wchar_t kept[8];
    DWORD size = sizeof kept;
    EXPECT_NE(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Ostrel\\Quillet", L"AskToSave", RRF_RT_ANY,
                                          nullptr, kept, &size));

    // A custom state and Bob on the allowed list.
    CComPtr<ITQUser> user = holder->GetUser();
    CComPtr<ITQUserSettings> settings = ProvUserGetUserSettings(user);
    ASSERT_TRUE(settings);
    ASSERT_EQ(S_OK, ProvUserSettingsCreateSavedStatus(settings, TQPrsBusy, L"Focus", L"Back at four"));
    PrivacyList allowed;
    store.LoadPrivacyAllowedList(allowed);
    const int before = allowed.GetCount();
    CComPtr<ITQContact> bobContact;
    ASSERT_EQ(S_OK, ProvUserLookupUser(user, L"bob", &bobContact));
    PrivacyEntry *entry = new PrivacyEntry;
    entry->contact = bobContact;
    entry->displayName = ProvContactGetDisplayName(bobContact);
    entry->added = 1;
    allowed.Append(entry);
    EXPECT_EQ(0, store.SavePrivacyAllowedList(allowed));
    allowed.RemoveAll();
    settings.Release();
    bobContact.Release();

    // Signed out: the defaults, and writes say they were not saved.
    ProvUserLogout(user);
    user.Release();
    holder->ReleaseUser();
    EXPECT_EQ(10, store.GetAwayMinutes());
    EXPECT_EQ(PREFS_E_NOT_SIGNED_IN, store.SetAwayMinutes(40));

    // A fresh sign-in reads them from the server again.
    SIGN_IN_ALICE();
    EXPECT_EQ(25, store.GetAwayMinutes());
    EXPECT_EQ(0, store.GetAskToSave());
    EXPECT_EQ(L"Lobby;Sales", Str(store.GetRecentChatRooms()));
    bool focus = false;
    const int n = store.GetSavedStatusCount();
    for (int i = 0; i < n; ++i) {
        TQPresenceState state;
        _bstr_t title, reply;
        store.GetSavedStatus(i, &state, &title, &reply);
        if (Str(title) == L"Focus") {
            focus = true;
            EXPECT_EQ(TQPrsBusy, state);
            EXPECT_EQ(L"Back at four", Str(reply));
        }
    }
    EXPECT_TRUE(focus) << n << " saved states";
    EXPECT_EQ(0, store.LoadPrivacyAllowedList(allowed));
    EXPECT_EQ(before + 1, allowed.GetCount());
    bool bobAllowed = false;
    for (int i = 0; i < allowed.GetCount(); ++i)
        bobAllowed = bobAllowed || Str(allowed.At(i)->displayName).find(L"Bob") == 0;
    EXPECT_TRUE(bobAllowed);
    EXPECT_EQ(0u, BoxCount());
}

} // namespace
