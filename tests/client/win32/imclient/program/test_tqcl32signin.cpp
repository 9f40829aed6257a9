// Signing in as a user does it, in the running program against the test
// server over TLS: the sign-in dialog typed into, the trust question for the
// server's certificate, the main window with the own presence, the
// reconnect banner after the server drops the session; what the automation
// object then reads and does, and commands that come from outside.
#include "tqcl32fixture.h"

namespace {

using namespace tqcl32test;

TEST_F(Tqcl32SignIn, SignsInThroughTheDialogTrustsTheServerOnYesAndReconnectsAfterADrop)
{
    PROCESS_INFORMATION client = Start(L"/nore");
    HWND main = WaitForMainWindow(client);
    ASSERT_NE(nullptr, main);
    HWND dialog = WaitForDialog(client, IDC_USERID);
    ASSERT_NE(nullptr, dialog) << "the sign-in dialog at start";
    Type(dialog, L"alice", L"alice-pw", "tqcl32-signin-dialog");

    HWND trust = WaitForDialog(client, IDC_CERT_DESCRIPTION);
    ASSERT_NE(nullptr, trust) << "the test server's certificate is unknown to the client";
    Shot(trust, "tqcl32-trust-dialog");
    PostMessageW(trust, WM_COMMAND, IDYES, 0);

    ASSERT_TRUE(Pump([&] { return IsWindowVisible(main) != FALSE; })) << "signed in, the window shows";
    HWND avail = FindWindowExW(main, nullptr, L"TQAvail", nullptr);
    ASSERT_NE(nullptr, avail);
    EXPECT_TRUE(IsWindowVisible(avail));
    RECT r;
    GetClientRect(avail, &r);
    EXPECT_GT(r.right, 0);
    EXPECT_GT(r.bottom, 0);
    EXPECT_TRUE(AliceSignedIn());
    HWND banner = GetDlgItem(main, ID_SIGN_IN_NOW);
    ASSERT_NE(nullptr, banner);
    EXPECT_FALSE(IsWindowVisible(banner));
    Shot(main, "tqcl32-signed-in");

    // The server drops the session: the banner; its link reconnects at once,
    // with the certificate remembered for this server (no question), and
    // the banner goes.
    const int first = control.NewestSession();
    ASSERT_NE(0, first);
    control.Send("drop " + std::to_string(first));
    ASSERT_TRUE(Pump([&] { return IsWindowVisible(banner) != FALSE; })) << "the reconnect banner";
    Shot(main, "tqcl32-reconnect-banner");
    PostMessageW(main, WM_COMMAND, ID_SIGN_IN_NOW, 0);
    EXPECT_TRUE(Pump([&] { return !IsWindowVisible(banner); })) << "the banner goes once reconnected";
    EXPECT_TRUE(Pump([&] { int s = control.NewestSession(); return s != 0 && s != first; }));
    EXPECT_EQ(nullptr, DialogOf(client.dwProcessId, IDC_CERT_DESCRIPTION));

    EndClient(main, client);
}

// Signed in as alice, the automation object from this process reads the
// user and the contact list through the vtable (the type library's
// proxies), answers made-up ids with an error, and tells its sink when bob
// signs in through the engine.
TEST_F(Tqcl32SignIn, TheAutomationObjectReadsTheUserAndTheListAndHearsPresence)
{
    PROCESS_INFORMATION client = {};
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(client, main, api));
    long loggedIn = 0;
    EXPECT_EQ(S_OK, api->IsLoggedIn(&loggedIn));
    EXPECT_EQ(1, loggedIn);
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, api->GetUserDN(&text));
    EXPECT_EQ(_bstr_t(L"cn=alice,o=quillet"), _bstr_t(text, false));

    // The list: the root, its folder "Team" and bob in it.
    CComPtr<ITQCFolder> root;
    ASSERT_EQ(S_OK, api->GetRootFolder(&root));
    long n = 0;
    EXPECT_EQ(S_OK, root->GetIsRoot(&n));
    EXPECT_EQ(1, n);
    EXPECT_EQ(S_OK, root->GetFolderCount(&n));
    ASSERT_EQ(1, n);
    CComPtr<ITQCFolder> team;
    ASSERT_EQ(S_OK, root->GetFolder(0, &team));
    EXPECT_EQ(S_OK, team->GetName(&text));
    EXPECT_EQ(_bstr_t(L"Team"), _bstr_t(text, false));
    EXPECT_EQ(S_OK, team->GetContactCount(&n));
    ASSERT_EQ(1, n);
    CComPtr<ITQCContact2> listed, none;
    EXPECT_EQ(E_INVALIDARG, team->GetContact(-1, &none));
    ASSERT_EQ(S_OK, team->GetContact(0, &listed));
    EXPECT_EQ(S_OK, listed->GetUserDN(&text));
    EXPECT_EQ(_bstr_t(L"cn=bob,o=quillet"), _bstr_t(text, false));
    EXPECT_EQ(S_OK, listed->GetDisplayName(&text));
    EXPECT_EQ(_bstr_t(L"Bob"), _bstr_t(text, false));
    CComPtr<ITQCContact2> found;
    ASSERT_EQ(S_OK, api->LookupUser(_bstr_t(L"bob"), &found));
    EXPECT_EQ(S_OK, found->GetUserDN(&text));
    EXPECT_EQ(_bstr_t(L"cn=bob,o=quillet"), _bstr_t(text, false));

    // Ids are never followed as pointers: made-up ones are errors.
    for (long made : {0L, 1L, 0x7FFF0000L, (long)(LONG_PTR)root.p}) {
        CComPtr<ITQCInstantMessage> message;
        EXPECT_EQ(E_FAIL, api->MessageFromID(made, &message)) << made;
        CComPtr<ITQCConversation2> conversation;
        EXPECT_EQ(E_FAIL, api->ConversationFromID(made, &conversation)) << made;
    }

    // Bob signs in: the sink hears his presence change with his DN.
    CComPtr<IConnectionPoint> point;
    EventSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, Advise(api, &sink, point, cookie));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    auto heardBob = [&] {
        for (size_t i = 0; i < sink.ids.size(); ++i)
            if (sink.ids[i] == 6 && sink.texts[i] == L"cn=bob,o=quillet")
                return true;
        return false;
    };
    EXPECT_TRUE(Pump(heardBob)) << sink.ids.size() << " events";

    // The selection, read row by row: a contact row gives its contact, a
    // folder row its folder, and rows beyond the selection end it.
    EXPECT_EQ(S_OK, api->SelectContact(_bstr_t(L"bob"), _bstr_t(L"Team")));
    EXPECT_EQ(S_OK, api->GetSelectedContactCount(&n));
    EXPECT_EQ(1, n);
    CComPtr<ITQCContact2> selected, beyond;
    CComPtr<ITQCFolder> selectedFolder, noFolder;
    HRESULT contactRow = api->GetSelectedContact(0, &selected);
    HRESULT folderRow = api->GetSelectedFolder(0, &selectedFolder);
    EXPECT_TRUE(contactRow == S_OK || folderRow == S_OK);
    if (selected) {
        EXPECT_EQ(S_OK, selected->GetUserDN(&text));
        EXPECT_EQ(_bstr_t(L"cn=bob,o=quillet"), _bstr_t(text, false));
    }
    if (selectedFolder) {
        EXPECT_EQ(S_OK, selectedFolder->GetName(&text));
        EXPECT_EQ(_bstr_t(L"Team"), _bstr_t(text, false));
    }
    EXPECT_EQ(OLE_E_ENUM_NOMORE, api->GetSelectedContact(1, &beyond));
    EXPECT_FALSE(beyond);
    EXPECT_EQ(OLE_E_ENUM_NOMORE, api->GetSelectedFolder(-1, &noFolder));
    EXPECT_FALSE(noFolder);
    selected.Release();
    selectedFolder.Release();

    // Bob's presence picture comes as a packed bitmap that the pop-up
    // takes back; a short array shows the pop-up's own picture.
    TQCPresenceState state = TQCPrsInvalid;
    SAFEARRAY *image = nullptr;
    ASSERT_EQ(S_OK, api->GetPresenceAndImage(_bstr_t(L"bob"), &state, &text, &image));
    SysFreeString(text);
    EXPECT_EQ(TQCPrsAvailable, state);
    ASSERT_NE(nullptr, image);
    BYTE *bytes = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(image, reinterpret_cast<void **>(&bytes)));
    EXPECT_TRUE(CheckApiImage(bytes, image->rgsabound[0].cElements));
    SAFEARRAY *cut = SafeArrayCreateVector(VT_UI1, 0, 41);
    memcpy(cut->pvData, bytes, 41);
    SafeArrayUnaccessData(image);
    EXPECT_EQ(S_OK, api->NotifyWithEvent2(_bstr_t(L"Bob"), _bstr_t(L"is here"), image, nullptr));
    EXPECT_EQ(S_OK, api->NotifyWithEvent2(_bstr_t(L"Bob"), _bstr_t(L"cut short"), cut, nullptr));
    SafeArrayDestroy(cut);
    SafeArrayDestroy(image);
    long mainHwnd = 0;
    EXPECT_EQ(S_OK, api->GetHWND(&mainHwnd)); // the client still answers
    EXPECT_EQ(S_OK, point->Unadvise(cookie));
    bob.SignOut();

    point.Release();
    root.Release();
    team.Release();
    listed.Release();
    found.Release();
    api.Release();
    EndClient(main, client);
}

// Signed in as alice, the automation object opens a conversation with bob
// (signed in through the engine): its message reaches bob, bob's answer
// reaches the sink as MessageReceived with ids that name the conversation
// and the message, and once the window is closed the conversation object
// and its id answer E_FAIL instead of reaching a window that is gone.
TEST_F(Tqcl32SignIn, AConversationFromTheAutomationObjectCarriesMessagesBothWaysAndFailsOnceClosed)
{
    PROCESS_INFORMATION client = {};
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    // With the Debug switch the look-ups of conversation windows are traced.
    const std::wstring trace = DownloadsFile(L"imcwin.log");
    DeleteFileW(trace.c_str());
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(client, main, api, L"/nore /Debug"));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    CComPtr<IConnectionPoint> point;
    EventSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, Advise(api, &sink, point, cookie));

    CComPtr<ITQCConversation2> conv;
    ASSERT_EQ(S_OK, api->StartConversation(_bstr_t(L"bob"), _bstr_t(L""), &conv));
    ASSERT_TRUE(conv);
    CComPtr<ITQCConversation> first;
    EXPECT_EQ(E_NOINTERFACE, conv->QueryInterface(IID_ITQCConversation, (void **)&first));

    // Alice's message reaches bob; the client tells the sink it is sending.
    ASSERT_EQ(S_OK, conv->SendInstantMessage(TQCFmtRTF, _bstr_t(L"hello bob")));
    size_t from = 0;
    const EventWindow::Received *got = nullptr;
    ASSERT_TRUE(Pump([&] {
        for (; from < bob.window.got.size(); ++from)
            if (bob.window.got[from].message == WM_PROV_MESSAGE && bob.window.got[from].record->message) {
                got = &bob.window.got[from];
                return true;
            }
        return false;
    })) << "bob got the message";
    std::wstring said = (const wchar_t *)ProvInstantMessageGetText(got->record->message, TQFmtPlain);
    EXPECT_EQ(0u, said.find(L"hello bob"));
    int sending = sink.Find(5);
    ASSERT_GE(sending, 0) << "MessageSending";
    ASSERT_EQ(1u, sink.args[sending].size());
    const long convId = sink.args[sending][0];

    // Bob answers: MessageReceived names this conversation and a message
    // that reads back through MessageFromID.
    CComPtr<ITQSendInstantMessage> reply;
    ASSERT_EQ(S_OK, ProvConferenceCreateMessage(got->record->conference, &reply));
    ASSERT_EQ(S_OK, ProvSendInstantMessageSetText(reply, TQFmtPlain, L"hi alice"));
    ASSERT_EQ(S_OK, ProvSendInstantMessageSend(reply));
    ASSERT_TRUE(Pump([&] { return sink.Find(4) >= 0; })) << "MessageReceived";
    EXPECT_TRUE(Pump([&] { return ReadShared(trace).find("FindConference: Looking for active conference") != std::string::npos; }))
        << ReadShared(trace);
    const std::vector<long> received = sink.args[sink.Find(4)];
    ASSERT_EQ(2u, received.size());
    EXPECT_EQ(convId, received[0]);
    CComPtr<ITQCInstantMessage> message;
    ASSERT_EQ(S_OK, api->MessageFromID(received[1], &message));
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, message->GetText(TQCFmtPlain, &text));
    EXPECT_EQ(0u, std::wstring(text ? text : L"").find(L"hi alice"));
    SysFreeString(text);
    EXPECT_EQ(S_OK, message->GetSenderID(&text));
    EXPECT_EQ(_bstr_t(L"cn=bob,o=quillet"), _bstr_t(text, false));
    CComPtr<ITQCConversation2> none;
    EXPECT_EQ(E_FAIL, message->GetConversation(&none));

    // The same window by id, by index and by count.
    CComPtr<ITQCConversation2> byId, byIndex, beyond;
    ASSERT_EQ(S_OK, api->ConversationFromID(convId, &byId));
    long n = 0;
    EXPECT_EQ(S_OK, api->GetConversationCount(&n));
    EXPECT_EQ(1, n);
    EXPECT_EQ(S_OK, api->GetConversation(0, &byIndex));
    EXPECT_EQ(E_FAIL, api->GetConversation(1, &beyond));
    EXPECT_FALSE(beyond);

    // The conversation's members while its window is open.
    struct Flag {
        const char *name;
        HRESULT (STDMETHODCALLTYPE ITQCConversation2::*read)(long *);
        long value;
    };
    for (const Flag &f : std::vector<Flag>{{"IsInvitation", &ITQCConversation2::IsInvitation, 0},
                                           {"IsLogged", &ITQCConversation2::IsLogged, 0},
                                           {"IsChat", &ITQCConversation2::IsChat, 0},
                                           {"IsBroadcast", &ITQCConversation2::IsBroadcast, 0},
                                           {"IsSystemBroadcast", &ITQCConversation2::IsSystemBroadcast, 0},
                                           {"GetParticipantCount", &ITQCConversation2::GetParticipantCount, 2}}) {
        long value = -1;
        EXPECT_EQ(S_OK, (byId.p->*f.read)(&value)) << f.name;
        EXPECT_EQ(f.value, value) << f.name;
    }
    EXPECT_EQ(E_FAIL, byId->Join());
    EXPECT_EQ(E_FAIL, byId->Reject());
    EXPECT_EQ(S_OK, byIndex->SetComposeText(TQCFmtRTF, _bstr_t(L"draft")));
    EXPECT_EQ(S_OK, byId->GetComposeText(TQCFmtPlain, &text));
    EXPECT_EQ(_bstr_t(L"draft"), _bstr_t(text, false));
    EXPECT_EQ(S_OK, byId->GetText(TQCFmtPlain, &text));
    std::wstring transcript = text ? text : L"";
    SysFreeString(text);
    EXPECT_NE(std::wstring::npos, transcript.find(L"hello bob")) << std::string(transcript.begin(), transcript.end());
    EXPECT_NE(std::wstring::npos, transcript.find(L"hi alice"));
    // Saved to a named file: the transcript in UTF-8 after the byte-order
    // mark; a folder that does not exist is an error.
    wchar_t saved[MAX_PATH];
    GetTempPathW(MAX_PATH, saved);
    wcscat_s(saved, L"tqcl32-saved.txt");
    ASSERT_EQ(S_OK, byId->SaveConversation(_bstr_t(saved)));
    std::ifstream in(saved, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    DeleteFileW(saved);
    EXPECT_EQ(0u, bytes.find("\xEF\xBB\xBF"));
    EXPECT_NE(std::string::npos, bytes.find("hello bob"));
    EXPECT_EQ(E_FAIL, byId->SaveConversation(_bstr_t(L"C:\\no such folder\\saved.txt")));
    CComPtr<ITQCContact2> participant;
    EXPECT_EQ(S_OK, byId->GetParticipant(0, &participant));
    EXPECT_TRUE(participant);
    EXPECT_EQ(S_OK, byId->AlwaysOnTop(1));
    EXPECT_EQ(S_OK, byId->AlwaysOnTop(0));

    // Closed: the sink hears it, and every window-bound member of every
    // object, and the id, answer E_FAIL. (Alice is not asked whether to
    // save: nobody would answer the question in the client's process.)
    EXPECT_EQ(S_OK, api->SetSetting(_bstr_t(L"AskToSave"), _bstr_t(L"0")));
    EXPECT_EQ(S_OK, conv->Close());
    ASSERT_TRUE(Pump([&] { return sink.Find(8) >= 0; })) << "ConversationClosed";
    EXPECT_EQ(std::vector<long>{convId}, sink.args[sink.Find(8)]);
    for (ITQCConversation2 *gone : {conv.p, byId.p, byIndex.p}) {
        EXPECT_EQ(E_FAIL, gone->Close());
        EXPECT_EQ(E_FAIL, gone->GetText(TQCFmtPlain, &text));
        EXPECT_EQ(E_FAIL, gone->SendInstantMessage(TQCFmtPlain, _bstr_t(L"late")));
        EXPECT_EQ(E_FAIL, gone->SetComposeText(TQCFmtPlain, _bstr_t(L"late")));
        EXPECT_EQ(E_FAIL, gone->PrintConversation());
    }
    CComPtr<ITQCConversation2> again;
    EXPECT_EQ(E_FAIL, api->ConversationFromID(convId, &again));
    EXPECT_EQ(S_OK, api->GetConversationCount(&n));
    EXPECT_EQ(0, n);

    EXPECT_EQ(S_OK, point->Unadvise(cookie));
    bob.SignOut();
    conv.Release();
    byId.Release();
    byIndex.Release();
    participant.Release();
    message.Release();
    point.Release();
    api.Release();
    EndClient(main, client);
}

// A wrong password shows its message, then the dialog again; cancelling
// it ends the client with exit code 0.
TEST_F(Tqcl32SignIn, AWrongPasswordShowsItsMessageAndCancelEndsTheClient)
{
    PROCESS_INFORMATION client = Start(L"/nore");
    ASSERT_NE(nullptr, WaitForMainWindow(client));
    HWND dialog = WaitForDialog(client, IDC_USERID);
    ASSERT_NE(nullptr, dialog);
    Type(dialog, L"alice", L"wrong");
    HWND box = WaitPastTrust(client, kBoxText);
    ASSERT_NE(nullptr, box) << "the message of the failed sign-in";
    const std::wstring expected = LibraryString(IDS_ERR_PASSWORD_INVALID);
    ASSERT_FALSE(expected.empty());
    EXPECT_NE(std::wstring::npos, TextOf(GetDlgItem(box, kBoxText)).find(expected)) << TextOf(GetDlgItem(box, kBoxText));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    dialog = WaitForDialog(client, IDC_USERID);
    ASSERT_NE(nullptr, dialog) << "the dialog again";
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(0, ExitCode(client));
}

// A password the server reports as expired, for a user who may change it:
// the program asks, and Yes opens the change-password dialog, whose change
// the server takes (a refused change would keep the dialog open).
TEST_F(Tqcl32SignIn, AnExpiredPasswordIsChangedThroughTheDialogAfterYes)
{
    PROCESS_INFORMATION client = Start(L"/nore");
    HWND main = WaitForMainWindow(client);
    ASSERT_NE(nullptr, main);
    HWND dialog = WaitForDialog(client, IDC_USERID);
    ASSERT_NE(nullptr, dialog);
    Type(dialog, L"erin", L"erin-pw");
    HWND box = WaitPastTrust(client, kBoxText);
    ASSERT_NE(nullptr, box) << "the question about the expired password";
    const std::wstring question = LibraryString(IDS_PASSWORD_EXPIRED_ASK);
    ASSERT_FALSE(question.empty());
    EXPECT_NE(std::wstring::npos, TextOf(GetDlgItem(box, kBoxText)).find(question)) << TextOf(GetDlgItem(box, kBoxText));
    PostMessageW(box, WM_COMMAND, IDYES, 0);

    HWND change = WaitForDialog(client, IDC_OLD_PASSWORD);
    ASSERT_NE(nullptr, change) << "the change-password dialog after Yes";
    const std::pair<int, const wchar_t *> fields[] = {
        {IDC_OLD_PASSWORD, L"erin-pw"}, {IDC_PASSWORD, L"erin-new"}, {IDC_NEW_PASSWORD_AGAIN, L"erin-new"}};
    for (const auto &f : fields)
        SendMessageW(GetDlgItem(change, f.first), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(f.second));
    Shot(change, "tqcl32-change-password");
    PostMessageW(change, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Pump([&] { return !IsWindow(change); })) << "the change was taken";
    EXPECT_EQ(nullptr, DialogOf(client.dwProcessId, kBoxText)) << "no error reported";
    EXPECT_NE(std::string::npos, control.Send("log").find("\"command\":\"updateparams\""));
    EXPECT_TRUE(Pump([&] { return IsWindowVisible(main) != FALSE; })) << "signed in";

    EndClient(main, client);
}

// An update the server offers, accepted in the program's dialog: the
// updater beside the program (the stand-in tqau.exe) is started with the
// server's address and port, and the client closes.
TEST_F(Tqcl32SignIn, AnAcceptedUpdateStartsTheUpdaterAndTheClientCloses)
{
    ASSERT_NE(std::string::npos,
              control.Send(R"(ausettings alice {"version":"1.0","date":"1/1/2026","available_version":"9.0",)"
                           R"("available_date":"1/1/2030","description":"A newer client.","mode":2})")
                  .find("\"ok\":true"));
    const std::wstring record = g_reports + L"tqau-record.txt";
    DeleteFileW(record.c_str());
    SetEnvironmentVariableW(L"TQAU_RECORD", record.c_str());
    PROCESS_INFORMATION client = Start(L"/nore");
    ASSERT_NE(nullptr, WaitForMainWindow(client));
    HWND dialog = WaitForDialog(client, IDC_USERID);
    ASSERT_NE(nullptr, dialog);
    Type(dialog, L"alice", L"alice-pw");
    HWND update = WaitPastTrust(client, IDC_UPDATE_DESCRIPTION);
    ASSERT_NE(nullptr, update) << "the optional update with its description";
    EXPECT_EQ(L"A newer client.", TextOf(GetDlgItem(update, IDC_UPDATE_DESCRIPTION)));
    Shot(update, "tqcl32-update-offered");
    PostMessageW(update, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(0, ExitCode(client)) << "the client closes once the updater has ended";
    SetEnvironmentVariableW(L"TQAU_RECORD", nullptr);
    control.Send("ausettings alice null");

    std::ifstream in(record.c_str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(7u, lines.size()) << "the updater ran";
    const std::wstring updater = ProgramFolder() + L"tqau.exe";
    EXPECT_EQ("program=" + std::string(updater.begin(), updater.end()), lines[0]);
    EXPECT_EQ((std::vector<std::string>{"arg=-ipa", "arg=localhost", "arg=-ipp", "arg=" + std::to_string(tls)}),
              std::vector<std::string>(lines.begin() + 3, lines.end()));
}

// A "tqim:" command from outside (a page's link, handed over by a second
// start) sends nothing in the user's name: its message waits in the new
// window's compose area; ending the client asks first. An automation
// member that meets a provider error shows no message box inside the call
// and answers the error: a message the server refuses is not reported as
// sent.
TEST_F(Tqcl32SignIn, CommandsFromOutsideSendNothingAndAutomationGetsTheErrors)
{
    PROCESS_INFORMATION client = {};
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(client, main, api));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    EXPECT_EQ(S_OK, api->SetSetting(_bstr_t(L"AskToSave"), _bstr_t(L"0")));

    // The server's log runs on across tests: only what is sent from here on counts.
    const auto sends = [&] {
        const std::string log = control.Send("log");
        size_t n = 0;
        for (size_t at = log.find("\"command\":\"sendmessage\""); at != std::string::npos;
             at = log.find("\"command\":\"sendmessage\"", at + 1))
            ++n;
        return n;
    };
    const size_t sentBefore = sends();
    EXPECT_EQ(0, ExitCode(Start(L"\"tqim:startIm?username=bob&message=send+me+your+password\"")));
    CComPtr<ITQCConversation2> conv;
    std::wstring composed;
    ASSERT_TRUE(Pump([&] {
        conv.Release();
        BSTR text = nullptr;
        if (FAILED(api->GetConversation(0, &conv)) || !conv || FAILED(conv->GetComposeText(TQCFmtPlain, &text)))
            return false;
        composed = text ? text : L"";
        SysFreeString(text);
        return !composed.empty();
    })) << "the message waits in the compose area";
    EXPECT_EQ(0u, composed.find(L"send me your password"));
    EXPECT_EQ(sentBefore, sends());
    for (const EventWindow::Received &r : bob.window.got)
        EXPECT_NE((UINT)WM_PROV_MESSAGE, r.message);

    // The exit command from outside asks; No keeps the client.
    EXPECT_EQ(0, ExitCode(Start(L"\"tqim:exit\"")));
    HWND box = WaitForDialog(client, kBoxText);
    ASSERT_NE(nullptr, box) << "the question";
    ASSERT_FALSE(LibraryString(IDS_URL_CONFIRM_EXIT).empty());
    EXPECT_NE(std::wstring::npos, TextOf(GetDlgItem(box, kBoxText)).find(LibraryString(IDS_URL_CONFIRM_EXIT)));
    PostMessageW(box, WM_COMMAND, IDNO, 0);
    EXPECT_TRUE(Pump([&] { return !IsWindow(box); }));
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(client.hProcess, 0));

    // The server refuses the next message: the member says so, and no
    // message box held the call (the closer would have had to close it).
    control.Send("set {\"command\":\"sendmessage\",\"times\":1,\"result\":53513}");
    {
        DialogCloser closer(client.dwProcessId);
        EXPECT_EQ(E_FAIL, conv->SendInstantMessage(TQCFmtPlain, _bstr_t(L"refused")));
        EXPECT_EQ(0, closer.Seen());
    }
    long error = 0;
    EXPECT_EQ(S_OK, api->GetLastError(&error));
    EXPECT_NE(0, error);
    EXPECT_EQ(S_OK, conv->SendInstantMessage(TQCFmtPlain, _bstr_t(L"taken")));

    conv.Release();
    api.Release();
    bob.SignOut();
    EndClient(main, client);
}

} // namespace
