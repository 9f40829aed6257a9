// The automation object in the test's own process on the real stack
// (mainwnd/mainlive.h): the commands and private messages its members post
// to the main window and a conversation window, recorded on their way in
// and kept from the handlers (the windows those open are the handlers' own
// tests), the frame colour and the saved states; what members answer
// that act at once (a saved conversation opened, a user unknown), and
// event handlers that close their conversation and start another.
#include "mainwnd/mainlive.h"

#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TQClient.h"
#include "automation/apiobjects.h"
#include "automation/clientapi.h"
#include "convwnd/convwindows.h"
#include "convwnd/convwnd.h"
#include "core/clientseams.h"
#include "core/clientwindows.h"
#include "core/tqclres.h"
#include "settings/prefsstore.h"
#include "util/clutilcolors.h"
#include "util/postpayload.h"
#include "support/livepeer.h"
#include "support/clienteventsink.h"
#include "wbclient.h"

namespace {

struct Posted {
    UINT message;
    WPARAM wp;
    LPARAM lp;
    std::wstring text; // a posted text copy, taken and freed here
};

// Records what a window is sent or posted that is listed (WM_COMMAND ids,
// private messages), keeping it from the window; the rest goes through.
class Recorder {
public:
    Recorder(HWND window, std::vector<WORD> commands, std::vector<UINT> messages)
        : m_window(window), m_commands(std::move(commands)), m_messages(std::move(messages))
    {
        Of()[window] = this;
        m_old = (WNDPROC)SetWindowLongPtrW(window, GWLP_WNDPROC, (LONG_PTR)Proc);
    }
    ~Recorder()
    {
        SetWindowLongPtrW(m_window, GWLP_WNDPROC, (LONG_PTR)m_old);
        Of().erase(m_window);
    }
    // The posts since the last call, then forgotten.
    std::vector<Posted> Take()
    {
        std::vector<Posted> out;
        out.swap(m_got);
        return out;
    }

private:
    static std::map<HWND, Recorder *> &Of()
    {
        static std::map<HWND, Recorder *> all;
        return all;
    }
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
    {
        Recorder *r = Of()[w];
        const bool command = m == WM_COMMAND && std::find(r->m_commands.begin(), r->m_commands.end(), LOWORD(wp)) !=
                                                    r->m_commands.end();
        const bool listed = std::find(r->m_messages.begin(), r->m_messages.end(), m) != r->m_messages.end();
        if (!command && !listed)
            return CallWindowProcW(r->m_old, w, m, wp, lp);
        Posted p = {m, wp, lp, L""};
        // The texts these carry are the receiver's to free.
        if (m == WM_MAIN_URL_COMMAND || m == WM_MAIN_JOIN_CHAT) {
            wchar_t *text = static_cast<wchar_t *>(m == WM_MAIN_URL_COMMAND ? TakePostedPayload(PostedUrlCommand, lp)
                                                                             : TakePostedPayload(PostedChatName, wp));
            p.text = text ? text : L"";
            free(text);
        }
        r->m_got.push_back(p);
        return 0;
    }

    HWND m_window;
    WNDPROC m_old = nullptr;
    std::vector<WORD> m_commands;
    std::vector<UINT> m_messages;
    std::vector<Posted> m_got;
};

const UINT kWizard = WM_USER + 43, kBroadcastWizard = WM_USER + 56, kPreferences = WM_USER + 49,
           kProperties = WM_USER + 25;

class ApiLive : public MainLive {
protected:
    void SetUp() override
    {
        MainLive::SetUp();
        ASSERT_HRESULT_SUCCEEDED(
            CIMClientApi::_CreatorClass::CreateInstance(nullptr, IID_ITQClient2, reinterpret_cast<void **>(&api)));
    }
    void TearDown() override
    {
        api.Release();
        MainLive::TearDown();
    }
    // The one post that `call` makes reaches the recorder, as expected.
    void ExpectPost(Recorder &to, const char *member, HRESULT result, const std::function<HRESULT()> &call,
                    UINT message, WPARAM wp, LPARAM lp = 0, const wchar_t *text = nullptr)
    {
        EXPECT_EQ(result, call()) << member;
        std::vector<Posted> got;
        PumpUntil([&] {
            for (const Posted &p : to.Take())
                got.push_back(p);
            return !got.empty();
        }, 5000);
        ASSERT_EQ(1u, got.size()) << member;
        EXPECT_EQ(message, got[0].message) << member;
        if (text) {
            EXPECT_EQ(text, got[0].text) << member;
            return;
        }
        EXPECT_EQ(wp, message == WM_COMMAND ? LOWORD(got[0].wp) : got[0].wp) << member;
        EXPECT_EQ(lp, got[0].lp) << member;
    }

    CComPtr<ITQClient2> api;
};

TEST_F(ApiLive, MembersPostTheirCommandsToTheMainWindowAndTheConversationWindow)
{
    Recorder main_(main.m_hWnd,
                   {1788, 1775, 1901, 1895, 1894, 1551, 1795, 1310, 1789, 1785, 1799},
                   {kWizard, kBroadcastWizard, kPreferences, kProperties, WM_MAIN_URL_COMMAND, WM_MAIN_JOIN_CHAT});
    _bstr_t empty(L"");

    // Signed out: the members that sign in first post the log-in command
    // and say 1244.
    ExpectPost(main_, "SearchArchive signed out", 1244, [&] { return api->SearchArchive(); }, WM_COMMAND, 1551);
    ExpectPost(main_, "LogInDefault", S_OK, [&] { return api->LogInDefault(); }, WM_COMMAND, 1551);
    ExpectPost(main_, "Exit", S_OK, [&] { return api->Exit(); }, WM_COMMAND, 1775);

    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    struct Case {
        const char *member;
        std::function<HRESULT()> call;
        UINT message;
        WPARAM wp;
    } cases[] = {
        {"AddContact with no user id", [&] { return api->AddContact(empty, empty); }, WM_COMMAND, 1788},
        {"InviteDlg", [&] { return api->InviteDlg(); }, kWizard, 0},
        {"OptionsDlg", [&] { return api->OptionsDlg(); }, kPreferences, 0},
        {"SearchArchive", [&] { return api->SearchArchive(); }, WM_COMMAND, 1901},
        {"Export with no file", [&] { return api->Export(empty); }, WM_COMMAND, 1895},
        {"Import with no file", [&] { return api->Import(empty); }, WM_COMMAND, 1894},
        {"CustomStatusDlg", [&] { return api->CustomStatusDlg(); }, WM_COMMAND, 1795},
        {"MoveDlg", [&] { return api->MoveDlg(); }, WM_COMMAND, 1310},
        {"PropertiesDlg", [&] { return api->PropertiesDlg(); }, kProperties, 0},
        {"OrganizeDlg", [&] { return api->OrganizeDlg(); }, WM_COMMAND, 1789},
        {"ShowHelp", [&] { return api->ShowHelp(); }, WM_COMMAND, 1785},
        {"AboutDlg", [&] { return api->AboutDlg(); }, WM_COMMAND, 1799},
        {"StartConversation with no user id",
         [&] {
             CComPtr<ITQCConversation2> none;
             return api->StartConversation(empty, empty, &none);
         },
         kWizard, 0},
    };
    for (const Case &c : cases)
        ExpectPost(main_, c.member, S_OK, c.call, c.message, c.wp);
    // The URL command sends the log-in command first (it returns at once
    // while signed in), then posts its text.
    EXPECT_EQ(S_OK, api->URLCommand(_bstr_t(L"tqim:open")));
    std::vector<Posted> url;
    PumpUntil([&] {
        for (const Posted &p : main_.Take())
            url.push_back(p);
        return url.size() >= 2;
    }, 5000);
    ASSERT_EQ(2u, url.size());
    EXPECT_EQ(WM_COMMAND, url[0].message);
    EXPECT_EQ(1551u, LOWORD(url[0].wp));
    EXPECT_EQ((UINT)WM_MAIN_URL_COMMAND, url[1].message);
    EXPECT_EQ(L"tqim:open", url[1].text);
    ExpectPost(main_, "JoinChat", S_OK, [&] { return api->JoinChat(_bstr_t(L"Lobby")); }, WM_MAIN_JOIN_CHAT, 0, 0,
               L"Lobby");
    // Members that do nothing post nothing; nor does a broadcast that alice
    // may not send (the client tells her so).
    CComPtr<ITQCConversation2> none;
    EXPECT_EQ(S_OK, api->StartBroadcast(empty, empty, &none));
    EXPECT_FALSE(none);
    EXPECT_EQ(S_OK, api->CheckForNewVersion());
    EXPECT_EQ(S_OK, api->CloseConversationWnds());
    EXPECT_EQ(S_OK, api->WindowsColorScheme(1));
    // They post from this thread, so anything they posted would come before
    // a marker posted now: the marker alone arrives.
    ExpectPost(main_, "the marker after members that do nothing", S_OK,
               [&] { return PostMessageW(main.m_hWnd, WM_COMMAND, 1785, 0) ? S_OK : E_FAIL; }, WM_COMMAND, 1785);

    // The conversation object's dialogs are the window's commands.
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    CComPtr<ITQCConversation2> conv;
    ASSERT_EQ(S_OK, api->StartConversation(_bstr_t(L"bob"), empty, &conv));
    ASSERT_TRUE(conv);
    HWND window = nullptr;
    for (HWND w = FindWindowExW(nullptr, nullptr, L"Conversation", nullptr); w && !window;
         w = FindWindowExW(nullptr, w, L"Conversation", nullptr)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == GetCurrentProcessId())
            window = w;
    }
    ASSERT_NE(nullptr, window);
    {
        Recorder conversation(window, {ID_INVITE, ID_OPEN_SAVED, ID_SAVE_AS, ID_PRINT, ID_EDIT_FONT}, {});
        struct Command {
            const char *member;
            std::function<HRESULT()> call;
            WORD id;
        } commands[] = {
            {"Invite with no user id", [&] { return conv->Invite(empty); }, ID_INVITE},
            {"InviteDlg", [&] { return conv->InviteDlg(); }, ID_INVITE},
            {"OpenSavedConversation with no file", [&] { return conv->OpenSavedConversation(empty); }, ID_OPEN_SAVED},
            {"SaveConversation with no file", [&] { return conv->SaveConversation(empty); }, ID_SAVE_AS},
            {"PrintConversation", [&] { return conv->PrintConversation(); }, ID_PRINT},
            {"FontDlg", [&] { return conv->FontDlg(); }, ID_EDIT_FONT},
        };
        for (const Command &c : commands)
            ExpectPost(conversation, c.member, S_OK, c.call, WM_COMMAND, c.id);
    }
    EXPECT_EQ(S_OK, conv->Close());
    conv.Release();
}

// The frame colour acts also while the client shuts down; a negative one
// restores the default. Both leave the system-colours drawing.
TEST_F(ApiLive, SetFrameColorSetsTheColourAndANegativeOneRestoresTheDefault)
{
    struct Case {
        long color;
        COLORREF frame;
        int custom;
    } cases[] = {{0, 0x000000, 1}, {-1, DefaultFrameColor, 0}, {0x123456, 0x123456, 1}, {-5, DefaultFrameColor, 0}};
    g_shuttingDown = 1;
    for (const Case &c : cases) {
        WindowsColorsMode = 1;
        EXPECT_EQ(S_OK, api->SetFrameColor(c.color)) << c.color;
        EXPECT_EQ(c.frame, CurrentFrameColor) << c.color;
        EXPECT_EQ(c.custom, CustomFrameColorSet) << c.color;
        EXPECT_EQ(0, WindowsColorsMode) << c.color;
    }
    g_shuttingDown = 0;
}

// The saved states are read afresh: a caller need not ask for the count
// first (the list was last read while nobody was signed in).
TEST_F(ApiLive, GetCustomStatusReadsTheSavedStatesWithoutTheCountFirst)
{
    g_prefsStore.GetSavedStatusCount();
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    TQCPresenceState state = TQCPrsInvalid;
    BSTR title = nullptr;
    EXPECT_EQ(S_OK, api->GetCustomStatus(0, &state, &title));
    EXPECT_EQ(TQCPrsAvailable, state);
    EXPECT_TRUE(title && *title);
    SysFreeString(title);
}

// An event handler of an automation client: `handle` runs for each event of
// this dispid, inside the firing.
class HandlerSink : public ClientEventsDispatch {
public:
    HandlerSink(DISPID id, std::function<void()> handle) : m_id(id), m_handle(std::move(handle)) {}
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        if (id == m_id) {
            heard++;
            m_handle();
        }
        return S_OK;
    }
    int heard = 0;

private:
    DISPID m_id;
    std::function<void()> m_handle;
};

// Connected to the automation object's events while it lives.
class Connected {
public:
    Connected(IUnknown *api, IDispatch *sink)
    {
        CComPtr<IConnectionPointContainer> container;
        api->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container));
        if (container && SUCCEEDED(container->FindConnectionPoint(DIID__ITQClientEvents, &m_point)))
            m_point->Advise(sink, &m_cookie);
    }
    ~Connected()
    {
        if (m_cookie)
            m_point->Unadvise(m_cookie);
    }
    bool Ok() const { return m_cookie != 0; }

private:
    CComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};

// Whether the registry still holds this window object.
bool Registered(CConversationWnd *window)
{
    for (int i = 0; i < g_imWindows.GetCount(); i++)
        if (dynamic_cast<CConversationWnd *>(static_cast<CClosableWindow *>(g_imWindows.GetAt(i))) == window)
            return true;
    return false;
}

// The first open conversation window.
CConversationWnd *ConversationWindow() { return ConversationAt(0); }

// A handler that closes its conversation and starts another, from
// MessageReceived and from MessageSending: the window keeps its object
// until its own code has run, and the new conversation works.
TEST_F(ApiLive, AHandlerThatClosesItsConversationAndStartsAnotherLeavesTheWindowWhole)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    Peer bob, carol, erin;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    ASSERT_EQ(S_OK, carol.SignIn(L"carol", L"carol-pw", tls));
    ASSERT_EQ(S_OK, erin.SignIn(L"erin", L"erin-pw", tls));
    // A closed window is not saved.
    wb::SetDialogHandler([](HWND dialog) {
        return GetDlgItem(dialog, IDC_DONT_ASK_AGAIN) && GetDlgItem(dialog, IDCANCEL) ? IDNO : IDYES;
    });

    // The handler: the window that fires is the only one; it is closed
    // through its automation object and a conversation with `who` started.
    bool keptWhileFiring = false;
    HRESULT started = E_PENDING;
    auto closeAndStart = [&](const wchar_t *who) {
        return [&, who] {
            CConversationWnd *firing = ConversationWindow();
            CComPtr<ITQCConversation2> current, next;
            if (!firing || FAILED(CTQCConversation::Make(firing->m_hWnd, &current)))
                return;
            current->Close();
            started = api->StartConversation(_bstr_t(who), _bstr_t(L""), &next);
            keptWhileFiring = Registered(firing) && firing->IsDestroyed();
        };
    };

    {
        HandlerSink onReceived(4, closeAndStart(L"carol"));
        Connected connected(api, &onReceived);
        ASSERT_TRUE(connected.Ok());
        CComPtr<ITQConference> conference;
        ASSERT_EQ(S_OK, ProvUserCreateConference(bob.user, &conference));
        ASSERT_EQ(S_OK, ProvConferenceAddParticipant(conference, L"alice"));
        CComPtr<ITQSendInstantMessage> message;
        ASSERT_EQ(S_OK, ProvConferenceCreateMessage(conference, &message));
        ASSERT_EQ(S_OK, ProvSendInstantMessageSetText(message, TQFmtPlain, L"hello alice"));
        ASSERT_EQ(S_OK, ProvSendInstantMessageSend(message));
        ASSERT_TRUE(PumpUntil([&] { return started != E_PENDING; })) << "the handler ran as the message showed";
        EXPECT_TRUE(keptWhileFiring) << "the closed window's object went while it fired MessageReceived";
        EXPECT_EQ(S_OK, started);
    }

    // Carol's window: the handler closes it as it sends and starts one
    // with Erin. The send answers its failure (the window is gone).
    CConversationWnd *withCarol = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (withCarol = ConversationWindow()) != nullptr; }));
    CComPtr<ITQCConversation2> carolConv;
    ASSERT_EQ(S_OK, CTQCConversation::Make(withCarol->m_hWnd, &carolConv));
    keptWhileFiring = false;
    started = E_PENDING;
    {
        HandlerSink onSending(5, closeAndStart(L"erin"));
        Connected connected(api, &onSending);
        ASSERT_TRUE(connected.Ok());
        EXPECT_EQ(E_FAIL, carolConv->SendInstantMessage(TQCFmtPlain, _bstr_t(L"never sent")));
        EXPECT_EQ(1, onSending.heard);
        EXPECT_TRUE(keptWhileFiring) << "the closed window's object went while it fired MessageSending";
        EXPECT_EQ(S_OK, started);
    }
    // The conversation with Erin goes on as any other.
    CConversationWnd *withErin = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        PurgeConversationWindows();
        return CountConversationWindows() == 1 && (withErin = ConversationWindow()) != nullptr;
    }));
    CComPtr<ITQCConversation2> erinConv;
    ASSERT_EQ(S_OK, CTQCConversation::Make(withErin->m_hWnd, &erinConv));
    EXPECT_EQ(S_OK, erinConv->SendInstantMessage(TQCFmtPlain, _bstr_t(L"hello erin")));
    EXPECT_TRUE(PumpUntil([&] {
        for (const EventWindow::Received &r : erin.window.got)
            if (r.message == WM_PROV_MESSAGE)
                return true;
        return false;
    }));
    carolConv.Release();
    erinConv.Release();
}

// A saved conversation named by the caller shows as text in Notepad, as
// the window's own Open command shows it: a ".cmd" file is never run. A
// user id that gives no conversation is a failure, not S_OK.
TEST_F(ApiLive, ASavedConversationOpensAsTextAndAnUnknownUserFails)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    CComPtr<ITQCConversation2> conv, none;
    EXPECT_TRUE(FAILED(api->StartConversation(_bstr_t(L"no-such-user"), _bstr_t(L""), &none)));
    EXPECT_FALSE(none);
    ASSERT_EQ(S_OK, api->StartConversation(_bstr_t(L"bob"), _bstr_t(L""), &conv));
    ASSERT_TRUE(conv);

    // The shell's launches recorded, the rest of the system's seams kept.
    const ClientSeams system = g_clientSeams;
    wb::InstallClientSeams();
    const ClientSeams bench = g_clientSeams;
    g_clientSeams = system;
    g_clientSeams.shellExecuteEx = bench.shellExecuteEx;
    g_clientSeams.shellExecute = bench.shellExecute;
    const std::wstring script = L"C:\\saved\\talk.cmd";
    const HRESULT opened = conv->OpenSavedConversation(_bstr_t(script.c_str()));
    const std::vector<wb::ShellRecord> launches = wb::ShellLaunches();
    g_clientSeams = system;
    EXPECT_EQ(S_OK, opened);
    ASSERT_EQ(1u, launches.size());
    const std::wstring program = launches[0].file;
    ASSERT_GE(program.size(), 12u);
    EXPECT_EQ(0, lstrcmpiW(program.substr(program.size() - 12).c_str(), L"\\notepad.exe")) << program;
    EXPECT_EQ(L"\"" + script + L"\"", launches[0].parameters);
    EXPECT_EQ(S_OK, conv->Close());
}

} // namespace
