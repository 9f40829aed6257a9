// A conversation window's events and look on the real stack (convlive.h):
// the previous conversation loaded when a window opens, with what arrives
// meanwhile held and shown after it in order; auto-replies and
// undeliverable notices; the information pane following a partner's
// presence; the splitters and the size and position kept from one window
// to the next.
#include "convlive.h"

#include "core/tqrestext.h"
#include "history/historystore.h"
#include "history/historyxmlmgr.h"
#include "util/clutilcolors.h"
#include "util/postpayload.h"

namespace {

using convlive::ConvLive;

std::wstring Token() { return std::to_wstring(GetTickCount()); }

size_t At(const std::wstring &text, const std::wstring &part) { return text.rfind(part); }

// Forgets the stored size and position and the view settings when it
// goes, so that the other windows of the test program open as by default.
struct ForgetPlacement {
    ~ForgetPlacement()
    {
        g_prefsStore.SetMsgAlwaysOnTop(0);
        g_prefsStore.SetMsgShowSidePanel(0);
        g_prefsStore.SetMsgShowTimestamp(0);
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Ostrel\\Quillet", 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return;
        for (const wchar_t *name :
             {L"MsgX", L"MsgY", L"MsgHeight", L"MsgWidth", L"MsgSideWndWidth", L"MsgComposeHeight"})
            RegDeleteValueW(key, name);
        RegCloseKey(key);
    }
};

bool Loaded(CConversationWnd *window) { return window->Viewer().IsReady() && window->GetHeldEventCount() == 0; }

// Loads the partner's history into the window again and hands it a
// received message while the load runs: the window holds it.
void HandOverWhileLoading(CConversationWnd *window, ITQReceiveInstantMessage *message)
{
    CParticipant *partner = window->GetOtherParticipant();
    ASSERT_TRUE(partner && partner->m_contact);
    CComPtr<ITQHistoryFile> file;
    file.Attach(OpenHistoryFileForContact(partner->m_contact, TQHistoryConversation));
    ASSERT_TRUE(file);
    EXPECT_EQ(1, window->ShowEventText(file));
    ASSERT_FALSE(window->Viewer().IsReady());
    message->AddRef();
    SendMessageW(window->m_hWnd, WM_CONV_RECEIVED,
                 FilePayload(window->m_hWnd, PostedReceivedMessage, (ITQInstantMessage *)message, ReleasePayload), 0);
}

// The history files of a conversation in a folder of the test's own.
struct OwnHistoryFolder {
    std::wstring path;
    _bstr_t before;
    long maxDisplay;
    OwnHistoryFolder() : before(g_prefsStore.GetHistoryPath()), maxDisplay(g_prefsStore.GetHistoryMaxDisplay())
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        path = std::wstring(temp) + L"convhistory-" + Token();
        CreateDirectoryW(path.c_str(), nullptr);
        g_prefsStore.SetHistoryPath(_bstr_t(path.c_str()));
    }
    ~OwnHistoryFolder()
    {
        g_prefsStore.SetHistoryPath(before);
        g_prefsStore.SetHistoryMaxDisplay(maxDisplay);
    }
    // The names of the conversation files below the folder, and the texts
    // of the messages of each.
    std::vector<std::pair<std::wstring, std::wstring>> Files() const
    {
        std::vector<std::pair<std::wstring, std::wstring>> out;
        Collect(path + L"\\", out);
        return out;
    }
    static void Collect(const std::wstring &folder, std::vector<std::pair<std::wstring, std::wstring>> &out)
    {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return;
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                Collect(folder + name + L"\\", out);
            } else if (!name.compare(0, 5, L"Conv_")) {
                std::wstring texts;
                CHistoryXmlMgr doc;
                if (doc.LoadFile((folder + name).c_str()))
                    for (long s = 0, sessions = doc.GetSessionCount(); s < sessions; s++)
                        for (long i = 0, n = doc.FindMessages(s); i < n; i++) {
                            HistoryEntry e;
                            if (doc.ReadEntry(i, true, e))
                                texts += Str(e.text) + L";";
                        }
                out.emplace_back(name, texts);
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
};

// The previous conversation shows its last "HistoryMaxDisplay" entries when
// a window opens, and what arrives meanwhile is held and follows it. The
// history keeps both sides in the partner's file (none in a file of the
// user's own), also what was still held when the window closed.
TEST_F(ConvLive, ThePreviousConversationShowsFirstAndWhatArrivesMeanwhileFollows)
{
    OwnHistoryFolder folder;
    Peer &nora = SignInPeer(L"nora", L"nora-pw");
    Peer &pete = SignInPeer(L"pete", L"pete-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    const std::wstring token = Token();
    const std::wstring talk = L"Earlier talk " + token, earlier = L"Earlier answer " + token,
                       held = L"Held message " + token, own = L"Own line while loading " + token,
                       kept = L"Held at the close " + token;
    size_t noraSeen = nora.window.got.size(), peteSeen = pete.window.got.size();

    // A first conversation, closed: it goes to the history.
    CComPtr<ITQConference> first;
    CConversationWnd *window = WindowOpenedBy(nora, talk.c_str(), first);
    ASSERT_TRUE(window);
    TypeAndEnter(window, earlier.c_str());
    EXPECT_EQ(earlier, NextText(nora, noraSeen));
    SendMessageW(window->m_hWnd, WM_CLOSE, 0, 0);
    PurgeConversationWindows();
    ASSERT_EQ(0, CountConversationWindows());
    auto files = folder.Files();
    ASSERT_EQ(1u, files.size()) << "the partner's file alone";
    EXPECT_EQ(0u, files[0].first.find(L"Conv_cn_nora_")) << Str(_bstr_t(files[0].first.c_str()));
    EXPECT_NE(std::wstring::npos, files[0].second.find(talk)) << "the partner's side";
    EXPECT_NE(std::wstring::npos, files[0].second.find(earlier));

    // A real message from Nora that the window has not seen: the one she
    // sends Pete.
    CComPtr<ITQConference> toPete;
    ASSERT_EQ(S_OK, ProvUserCreateConference(nora.user, &toPete));
    ASSERT_EQ(S_OK, ProvConferenceAddParticipant(toPete, L"pete"));
    Say(toPete, held.c_str());
    const EventWindow::Received *forPete = Next(pete, WM_PROV_MESSAGE, peteSeen);
    ASSERT_TRUE(forPete && forPete->record->message);
    CComPtr<ITQReceiveInstantMessage> heldMessage = forPete->record->message;
    Say(toPete, kept.c_str());
    forPete = Next(pete, WM_PROV_MESSAGE, peteSeen);
    ASSERT_TRUE(forPete && forPete->record->message);
    CComPtr<ITQReceiveInstantMessage> keptMessage = forPete->record->message;

    // Her next message opens a window that shows the last entry of the
    // earlier conversation first; the record keeps only what happens in
    // this window.
    g_prefsStore.SetHistoryMaxDisplay(1);
    CComPtr<ITQConference> second;
    window = WindowOpenedBy(nora, (L"Second talk " + token).c_str(), second);
    ASSERT_TRUE(window);
    ASSERT_TRUE(PumpUntil([&] { return Loaded(window); }));
    std::wstring text = Transcript(window);
    ASSERT_NE(std::wstring::npos, At(text, earlier)) << "the previous conversation is shown";
    EXPECT_LT(At(text, earlier), At(text, L"Second talk " + token));
    EXPECT_EQ(std::wstring::npos, At(text, talk)) << "older than the last entry";
    ASSERT_EQ(1, window->Record().m_entries.GetCount());

    // While the history loads again, a received message and an own message
    // are held; the own one leaves at once.
    ASSERT_NO_FATAL_FAILURE(HandOverWhileLoading(window, heldMessage));
    window->Compose().SetText(own.c_str());
    EXPECT_TRUE(window->SendNow());
    EXPECT_EQ(2, window->GetHeldEventCount());
    EXPECT_EQ(0, window->Compose().GetTextLength()) << "a sent text leaves the compose area";
    EXPECT_EQ(own, NextText(nora, noraSeen));

    ASSERT_TRUE(PumpUntil([&] { return Loaded(window); }));
    text = Transcript(window);
    ASSERT_NE(std::wstring::npos, At(text, held));
    ASSERT_NE(std::wstring::npos, At(text, own));
    EXPECT_LT(At(text, earlier), At(text, held)) << "held events follow the history";
    EXPECT_LT(At(text, held), At(text, own)) << "in the order they came";
    // The record has the own message from when it left, the held one from
    // when it was shown.
    CConvParts &entries = window->Record().m_entries;
    ASSERT_EQ(3, entries.GetCount());
    EXPECT_EQ(own, Str(entries.GetAt(1)->m_text));
    EXPECT_EQ(held, Str(entries.GetAt(2)->m_text));

    // Closed (as at a sign-out) while a load holds a message: the message
    // is kept all the same.
    ASSERT_NO_FATAL_FAILURE(HandOverWhileLoading(window, keptMessage));
    ASSERT_EQ(1, window->GetHeldEventCount());
    EXPECT_TRUE(window->Close(true));
    files = folder.Files();
    ASSERT_EQ(1u, files.size());
    EXPECT_NE(std::wstring::npos, files[0].second.find(kept)) << "the held message is in the history";
}

TEST_F(ConvLive, AutoRepliesAndUndeliverableMessagesShowInTheTranscript)
{
    Peer &mia = SignInPeer(L"mia", L"mia-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    CComPtr<ITQConference> conference;
    CConversationWnd *window = WindowOpenedBy(mia, L"Hello from Mia", conference);
    ASSERT_TRUE(window);

    // Mia's entry on the server answers for her.
    TypeAndEnter(window, L"Hello Mia");
    ASSERT_TRUE(PumpUntil([&] { return Shows(window, L"Out of the office until Monday"); }));
    const std::wstring label = Str(LoadResString(IDS_AUTO_REPLY_LABEL));
    if (!label.empty()) {
        EXPECT_TRUE(Shows(window, label.c_str()));
    }
    CConvParts &entries = window->Record().m_entries;
    ASSERT_GE(entries.GetCount(), 3);
    CConvElements *reply = entries.GetAt(entries.GetCount() - 1);
    EXPECT_EQ(kEntryAutoReply, reply->m_type);
    EXPECT_EQ(L"Out of the office until Monday", Str(reply->m_text));

    // Gone from the server, she cannot be reached: the transcript says so.
    mia.SignOut();
    const int before = entries.GetCount();
    TypeAndEnter(window, L"Are you still there?");
    CConvElements *notice = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (int i = before; i < entries.GetCount(); i++)
            if (entries.GetAt(i)->m_type == kEntryUndeliverable)
                notice = entries.GetAt(i);
        return notice != nullptr;
    }));
    wchar_t line[512];
    FormatResText(line, 512, Str(LoadResString(IDS_UNDELIVERABLE)).c_str(), "s", Str(notice->m_senderName).c_str());
    EXPECT_EQ(line, Str(notice->m_text));
    EXPECT_NE(std::wstring::npos, Str(notice->m_senderName).find(L"Mia"));
    EXPECT_TRUE(Shows(window, line));
}

// The main window's own presence, colour scheme and the caption's flashing
// reach an open window.
TEST_F(ConvLive, TheWindowFollowsTheOwnPresenceTheColoursAndFlashesUntilInFront)
{
    Peer &carol = SignInPeer(L"carol", L"carol-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    CComPtr<ITQConference> conference;
    CConversationWnd *window = WindowOpenedBy(carol, L"Hello from Carol", conference);
    ASSERT_TRUE(window);
    CInfoWnd &info = window->InfoPane();
    CMainPresence &presence = main;

    // The own-state line: Busy shows, Available shows none.
    ASSERT_TRUE(presence.SetAvailability(TQPrsBusy, L"", L"", false));
    EXPECT_EQ((long)TQPrsBusy, window->GetOwnPresence());
    EXPECT_NE(std::wstring::npos, info.GetLine(CInfoWnd::kLineOwn).find(L"Busy")) << info.GetLine(CInfoWnd::kLineOwn);
    EXPECT_TRUE(info.HasContent());
    ASSERT_TRUE(presence.SetAvailability(TQPrsAvailable, L"", L"", false));
    EXPECT_EQ(L"", info.GetLine(CInfoWnd::kLineOwn));

    // The colour scheme: a frame colour of the user's, then the system's.
    struct Restore {
        CMainWindow &main;
        ~Restore()
        {
            main.SetWindowsColors(false);
            InitDefaultColors();
            main.RepaintAll();
        }
    } restore{main};
    CustomFrameColorSet = 1;
    CurrentFrameColor = RGB(10, 20, 30);
    CurrentFrameTextColor = RGB(250, 240, 230);
    main.RepaintAll();
    EXPECT_EQ(RGB(10, 20, 30), window->GetWorkspaceColor());
    EXPECT_EQ(RGB(250, 240, 230), window->GetTextColor());
    // A change of the system's colours gives the workspace the system's.
    SendMessageW(window->m_hWnd, WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_EQ(GetSysColor(COLOR_APPWORKSPACE), window->GetWorkspaceColor());
    main.SetWindowsColors(true);
    EXPECT_EQ(GetSysColor(COLOR_APPWORKSPACE), window->GetWorkspaceColor());
    EXPECT_EQ(GetSysColor(COLOR_CAPTIONTEXT), window->GetTextColor());
    Shot(window, "conversation-windows-colours.png");

    // Behind another window the caption flashes until the window is in front.
    SetForegroundWindow(main.m_hWnd);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() != window->m_hWnd; }));
    PostMessageW(window->m_hWnd, WM_CONV_FLASH, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return window->IsFlashing(); }));
    SetForegroundWindow(window->m_hWnd);
    EXPECT_TRUE(PumpUntil([&] { return !window->IsFlashing(); }));
}

// A window first shown while several contacts are selected in the main
// window's list opens with its side panel; one selected leaves it closed.
TEST_F(ConvLive, SeveralContactsSelectedOpenTheSidePanelAtFirstShowing)
{
    ForgetPlacement forget;
    struct Selected {
        int (*before)() = g_mainSelectedContactCount;
        ~Selected() { g_mainSelectedContactCount = before; }
    } restore;
    Peer &sam = SignInPeer(L"sam", L"sam-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    struct Case {
        int (*count)();
        bool side;
    } cases[] = {{[] { return 1; }, false}, {[] { return 2; }, true}};
    for (const Case &c : cases) {
        g_mainSelectedContactCount = c.count;
        CComPtr<ITQConference> conference;
        const std::wstring text = L"Side panel for " + std::to_wstring(c.count());
        CConversationWnd *window = WindowOpenedBy(sam, text.c_str(), conference);
        ASSERT_TRUE(window);
        EXPECT_EQ(c.side, window->IsSidePanelShown()) << c.count();
        EXPECT_EQ(c.side, IsWindowVisible(window->ParticipantPane().m_hWnd) != FALSE) << c.count();
        SendMessageW(window->m_hWnd, WM_CLOSE, 0, 0);
        PurgeConversationWindows();
        g_prefsStore.SetMsgShowSidePanel(0);
    }
}

// A partner who signs out is offline in the information pane (the Offline
// line names them) and in the header; back, the line goes. A partner from
// the contact list and one from outside it.
TEST_F(ConvLive, APartnerWhoSignsOutShowsOfflineInTheInformationPane)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    struct Case {
        const wchar_t *id, *password, *name;
    } cases[] = {{L"luke", L"luke-pw", L"Luke"}, {L"uma", L"uma-pw", L"Uma"}};
    for (const Case &c : cases) {
        auto narrow = [](const std::wstring &w) { return std::string(w.begin(), w.end()); };
        SCOPED_TRACE(narrow(c.id));
        Peer &peer = SignInPeer(c.id, c.password);
        CComPtr<ITQConference> conference;
        const std::wstring hello = std::wstring(L"Signing out soon ") + c.id + std::to_wstring(GetTickCount());
        CConversationWnd *window = WindowOpenedBy(peer, hello.c_str(), conference);
        ASSERT_TRUE(window);
        CInfoWnd &info = window->InfoPane();
        auto offline = [&] { return info.GetLine(CInfoWnd::kLineOffline).find(c.name) != std::wstring::npos; };
        peer.SignOut();
        const std::wstring dn = std::wstring(L"cn=") + c.id + L",o=quillet";
        EXPECT_TRUE(PumpUntil(offline)) << "Offline line: " << narrow(info.GetLine(CInfoWnd::kLineOffline))
                                        << "; the partner's presence in the participant pane "
                                        << window->ParticipantPane().GetPresence(dn.c_str());
        EXPECT_EQ(1u, info.GetList(CInfoWnd::kOffline).size());
        ASSERT_EQ(S_OK, peer.SignIn(c.id, c.password, tls));
        EXPECT_TRUE(PumpUntil([&] { return !offline(); })) << "back again";
        SendMessageW(window->m_hWnd, WM_CLOSE, 0, 0);
        PurgeConversationWindows();
    }
}

TEST_F(ConvLive, TheInformationPaneFollowsThePartnerAndTheWindowKeepsItsPlace)
{
    ForgetPlacement forget;
    Peer &olaf = SignInPeer(L"olaf", L"olaf-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    CComPtr<ITQConference> conference;
    CConversationWnd *window = WindowOpenedBy(olaf, L"Hello from Olaf", conference);
    ASSERT_TRUE(window);
    ASSERT_TRUE(PumpUntil([&] { return Loaded(window); }));
    CInfoWnd &info = window->InfoPane();
    EXPECT_EQ(0, window->GetLayout().info.bottom - window->GetLayout().info.top) << "nothing to tell: no room";

    // Olaf goes away: his name in the Away line, the pane under the
    // transcript; back, the pane goes.
    ASSERT_EQ(S_OK, ProvUserSetAvailability(olaf.user, TQPrsAway, L"", L""));
    ASSERT_TRUE(PumpUntil([&] { return info.GetLine(CInfoWnd::kLineAway).find(L"Olaf") != std::wstring::npos; }));
    const ConvLayoutRects &layout = window->GetLayout();
    EXPECT_GT(layout.info.bottom, layout.info.top);
    EXPECT_EQ(layout.viewer.bottom, layout.info.top);
    EXPECT_TRUE(IsWindowVisible(info.m_hWnd));
    Shot(window, "conversation-info-pane.png");
    ASSERT_EQ(S_OK, ProvUserSetAvailability(olaf.user, TQPrsAvailable, L"", L""));
    ASSERT_TRUE(PumpUntil([&] { return !info.HasContent(); }));
    EXPECT_EQ(0, window->GetLayout().info.bottom - window->GetLayout().info.top);
    EXPECT_FALSE(IsWindowVisible(info.m_hWnd));
    // The compose splitter dragged 30 pixels up gives a higher compose area.
    window->SetWindowPos(nullptr, 40, 50, 600, 450, SWP_NOZORDER | SWP_NOACTIVATE);
    wb::Pump();
    RECT splitter = window->GetLayout().composeSplitter;
    const int composeBefore = window->GetLayout().compose.bottom - window->GetLayout().compose.top;
    const LPARAM grab = MAKELPARAM((splitter.left + splitter.right) / 2, splitter.top + 1);
    SendMessageW(window->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, grab);
    SendMessageW(window->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((splitter.left + splitter.right) / 2,
                                                                      splitter.top + 1 - 30));
    SendMessageW(window->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(0, 0));
    const int composeAfter = window->GetLayout().compose.bottom - window->GetLayout().compose.top;
    EXPECT_EQ(composeBefore + 30, composeAfter);
    EXPECT_EQ(composeAfter, window->GetComposeHeight());
    RECT placed = {};
    GetWindowRect(window->m_hWnd, &placed);

    // Closed in the normal state, the window leaves its place for the next.
    SendMessageW(window->m_hWnd, WM_CLOSE, 0, 0);
    PurgeConversationWindows();
    CComPtr<ITQConference> again;
    window = WindowOpenedBy(olaf, L"Olaf again", again);
    ASSERT_TRUE(window);
    RECT reopened = {};
    GetWindowRect(window->m_hWnd, &reopened);
    EXPECT_TRUE(EqualRect(&placed, &reopened)) << reopened.left << "," << reopened.top << " " << reopened.right
                                               << "," << reopened.bottom;
    EXPECT_EQ(composeAfter, window->GetLayout().compose.bottom - window->GetLayout().compose.top);

    // Closed while minimised, it leaves the stored place as it was.
    window->SetWindowPos(nullptr, 90, 95, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window->m_hWnd, SW_MINIMIZE);
    SendMessageW(window->m_hWnd, WM_CLOSE, 0, 0);
    PurgeConversationWindows();
    window = WindowOpenedBy(olaf, L"Olaf once more", again);
    ASSERT_TRUE(window);
    GetWindowRect(window->m_hWnd, &reopened);
    EXPECT_TRUE(EqualRect(&placed, &reopened));

    // Always on top, the time stamps and the text size are kept for the
    // next window too.
    window->SetAlwaysOnTop(true);
    EXPECT_TRUE(GetWindowLongW(window->m_hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    window->ShowTimestamp(true);
    SendMessageW(window->m_hWnd, WM_COMMAND, ID_ZOOM_LAST, 0);
    SendMessageW(window->m_hWnd, WM_CLOSE, 0, 0);
    PurgeConversationWindows();
    EXPECT_EQ(1, g_prefsStore.GetMsgAlwaysOnTop());
    EXPECT_EQ(1, g_prefsStore.GetMsgShowTimestamp());
    EXPECT_EQ(5, g_prefsStore.GetMsgZoom(3));
    window = WindowOpenedBy(olaf, L"Olaf on top", again);
    ASSERT_TRUE(window);
    EXPECT_EQ(5, window->Viewer().GetZoomLevel());
    EXPECT_TRUE(GetMenuState(GetMenu(window->m_hWnd), ID_ZOOM_LAST, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(window->IsAlwaysOnTop());
    EXPECT_TRUE(GetWindowLongW(window->m_hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    window->SetAlwaysOnTop(false);
    EXPECT_FALSE(GetWindowLongW(window->m_hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);

    // The side panel from the header's button: a narrow window is widened
    // to make room for it, and hiding it leaves the width alone.
    window->ShowControlPanel(false);
    window->SetWindowPos(nullptr, 0, 0, 300, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    wb::Pump();
    RECT header = {};
    GetClientRect(window->Header().m_hWnd, &header);
    wb::Click(window->Header().m_hWnd, header.right - 3, header.bottom / 2);
    EXPECT_TRUE(window->IsSidePanelShown());
    RECT wide = {};
    GetWindowRect(window->m_hWnd, &wide);
    EXPECT_EQ(window->GetSideWidth() + kConvMinWidth, wide.right - wide.left);
    EXPECT_TRUE(IsWindowVisible(window->Tasks().m_hWnd));
    EXPECT_TRUE(IsWindowVisible(window->ParticipantPane().m_hWnd));
    window->ShowControlPanel(false);
    RECT after = {};
    GetWindowRect(window->m_hWnd, &after);
    EXPECT_EQ(wide.right - wide.left, after.right - after.left);
    EXPECT_FALSE(IsWindowVisible(window->Tasks().m_hWnd));

    // A header too narrow for the name shows "..." and the whole name as
    // its tooltip; wide again, the tooltip goes.
    CConvHeader &head = window->Header();
    const std::wstring name = L"Olaf Bartholomew Montgomery-Featherstone";
    window->SetWindowPos(nullptr, 0, 0, 300, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    wb::Pump();
    EXPECT_EQ(name, head.FullTitle());
    const std::wstring shown = head.ShownTitle();
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(L"...", shown.substr(shown.size() - 3));
    EXPECT_EQ(name.substr(0, shown.size() - 3), shown.substr(0, shown.size() - 3));
    SendMessageW(head.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    ASSERT_TRUE(head.GetTooltip());
    window->SetWindowPos(nullptr, 0, 0, 700, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    wb::Pump();
    EXPECT_EQ(name, head.ShownTitle());
    EXPECT_TRUE(head.FullTitle().empty());
    EXPECT_FALSE(head.GetTooltip());

}

} // namespace
