// The conversation windows of the running client: opened, typed into,
// their menus and panes, conferences and rooms.
#include "tqcl32fixture.h"

#include <algorithm>

namespace {

using namespace tqcl32test;

// Alice's conversation windows in TQCL32.exe itself: two new windows open
// cascaded; the compose toolbar's font-name and size boxes give a sent
// message its font, which reaches bob; carol's join and leave put their
// lines in the transcript; the transcript's context menu opens at the
// mouse and the compose area's at the caret, and their items select, copy
// and cut.
TEST_F(Tqcl32Conversation, WindowsCascadeFontsTravelJoinsShowAndContextMenusWork)
{
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(m_client, main, api));
    const DWORD pid = m_client.dwProcessId;
    EXPECT_EQ(S_OK, api->SetSetting(_bstr_t(L"AskToSave"), _bstr_t(L"0")));
    Peer bob, carol;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    ASSERT_EQ(S_OK, carol.SignIn(L"carol", L"carol-pw", tls));

    // Two new windows: the second stands off the first's corner, the same size.
    CComPtr<ITQCConversation2> withBob, withCarol;
    ASSERT_EQ(S_OK, api->StartConversation(_bstr_t(L"bob"), _bstr_t(L""), &withBob));
    HWND first = nullptr;
    ASSERT_TRUE(Pump([&] {
        const std::vector<HWND> open = TopWindows(pid, L"Conversation");
        return open.size() == 1 && (first = open.front()) != nullptr;
    })) << "the window with bob " << WindowsOf(pid);
    ASSERT_EQ(S_OK, api->StartConversation(_bstr_t(L"carol"), _bstr_t(L""), &withCarol));
    HWND second = nullptr;
    ASSERT_TRUE(Pump([&] {
        for (HWND w : TopWindows(pid, L"Conversation"))
            if (w != first)
                second = w;
        return second != nullptr;
    })) << "the window with carol";
    RECT r1 = {}, r2 = {};
    GetWindowRect(first, &r1);
    GetWindowRect(second, &r2);
    EXPECT_GT(r2.left, r1.left);
    EXPECT_GT(r2.top, r1.top);
    EXPECT_EQ(r1.right - r1.left, r2.right - r2.left);
    EXPECT_EQ(r1.bottom - r1.top, r2.bottom - r2.top);
    EXPECT_EQ(S_OK, withCarol->Close());
    EXPECT_TRUE(Pump([&] { return !IsWindow(second); }));
    withCarol.Release();

    // The toolbar's boxes: another face and another size chosen as the
    // boxes report a choice to their toolbar; the typed message is sent
    // with them.
    HWND compose = Descendant(first, L"TQCompose");
    ASSERT_NE(nullptr, compose);
    HWND composeEdit = Descendant(compose, L"RichEdit");
    HWND faceBox = Descendant(compose, L"combobox", 1357), sizeBox = Descendant(compose, L"combobox", 1358);
    ASSERT_TRUE(composeEdit && faceBox && sizeBox);
    auto choose = [&](HWND box, const std::function<bool(const std::wstring &)> &fits) {
        const std::wstring was = TextOf(box);
        const LRESULT n = SendMessageW(box, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            SendMessageW(box, CB_SETCURSEL, i, 0);
            const std::wstring item = TextOf(box);
            if (item != was && fits(item)) {
                SendMessageW(GetParent(box), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), CBN_SELCHANGE), (LPARAM)box);
                return item;
            }
        }
        return std::wstring();
    };
    const std::wstring face = choose(faceBox, [](const std::wstring &f) {
        return !f.empty() && f[0] != L'@' && f.find_first_not_of(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ") == std::wstring::npos;
    });
    ASSERT_FALSE(face.empty()) << "another face to choose";
    const std::wstring size = choose(sizeBox, [](const std::wstring &s) { return _wtoi(s.c_str()) >= 14; });
    ASSERT_FALSE(size.empty()) << "a larger size to choose";
    SetForegroundWindow(first);
    TypeInto(composeEdit, L"in a new face");
    ASSERT_TRUE(Pump([&] { return TextLength(composeEdit) == 13; }));
    Shot(first, "tqcl32-conv-font-boxes");
    size_t bobFrom = 0;
    PostMessageW(compose, WM_COMMAND, ID_SEND, 0);
    const EventWindow::Received *got = NextMessage(bob, bobFrom);
    ASSERT_TRUE(got) << "bob got the message";
    const std::string rtf = Narrow((const wchar_t *)ProvInstantMessageGetText(got->record->message, TQFmtRTF));
    CComPtr<ITQConference> bobConference = got->record->conference;
    EXPECT_NE(std::string::npos, rtf.find(Narrow(face))) << rtf;
    EXPECT_NE(std::string::npos, rtf.find("\\fs" + std::to_string(2 * _wtoi(size.c_str())))) << rtf;
    EXPECT_NE(std::string::npos, rtf.find("in a new face")) << rtf;

    // Narrowed, the toolbar's overflow button shows the cut-off buttons as a menu.
    SetWindowPos(first, nullptr, 0, 0, 240, r1.bottom - r1.top, SWP_NOMOVE | SWP_NOZORDER);
    HWND more = Descendant(compose, L"Button", ID_TOOLBAR_MORE);
    ASSERT_NE(nullptr, more);
    EXPECT_TRUE(Pump([&] { return IsWindowVisible(more) != FALSE; })) << "the overflow button of a narrow toolbar";
    PostMessageW(compose, WM_COMMAND, ID_TOOLBAR_MORE, (LPARAM)more);
    HWND overflow = nullptr;
    EXPECT_TRUE(Pump([&] { return (overflow = PopupMenu(pid)) != nullptr; })) << "the overflow menu";
    if (overflow) {
        Shot(first, "tqcl32-conv-toolbar");
        Shot(overflow, "tqcl32-conv-overflow-menu");
        PostMessageW(overflow, WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_TRUE(Pump([&] { return PopupMenu(pid) == nullptr; }));
    }
    SetWindowPos(first, nullptr, 0, 0, r1.right - r1.left, r1.bottom - r1.top, SWP_NOMOVE | SWP_NOZORDER);

    // Bob brings carol in; she joins, then leaves: a line each.
    ASSERT_EQ(S_OK, ProvConferenceAddParticipant(bobConference, L"carol"));
    size_t carolFrom = 0;
    const EventWindow::Received *invitation = nullptr;
    ASSERT_TRUE(Pump([&] {
        for (; carolFrom < carol.window.got.size(); ++carolFrom)
            if (carol.window.got[carolFrom].message == WM_PROV_INVITATION && carol.window.got[carolFrom].record->conference) {
                invitation = &carol.window.got[carolFrom];
                return true;
            }
        return false;
    })) << "carol is invited";
    CComPtr<ITQConference> carolConference = invitation->record->conference;
    ASSERT_EQ(S_OK, ProvConferenceJoin(carolConference));
    const std::wstring joined = LibraryString(IDS_JOINED), left = LibraryString(IDS_LEFT);
    ASSERT_FALSE(joined.empty() || left.empty());
    EXPECT_TRUE(Pump([&] {
        const std::wstring t = Transcript(withBob);
        const size_t at = t.find(joined);
        return at != std::wstring::npos && t.rfind(L"Carol", at) != std::wstring::npos;
    })) << Narrow(Transcript(withBob));
    ASSERT_EQ(S_OK, ProvConferenceLeave(carolConference, 0));
    EXPECT_TRUE(Pump([&] {
        const std::wstring t = Transcript(withBob);
        const size_t at = t.find(left);
        return at != std::wstring::npos && t.rfind(L"Carol", at) != std::wstring::npos;
    })) << Narrow(Transcript(withBob));

    // The transcript's menu at the mouse: Select All, then Copy.
    HWND viewer = Descendant(first, L"TQConvViewer");
    HWND transcript = Descendant(viewer, L"RichEdit");
    ASSERT_NE(nullptr, transcript);
    RECT tr = {};
    GetWindowRect(transcript, &tr);
    const POINT mouse = {(tr.left + tr.right) / 2, (tr.top + tr.bottom) / 2};
    RECT menu = ChooseFromMenu(transcript, MAKELPARAM(mouse.x, mouse.y), L'a', "tqcl32-conv-transcript-menu");
    EXPECT_TRUE(CornerAt(menu, mouse)) << menu.left << "," << menu.top << " for " << mouse.x << "," << mouse.y;
    EXPECT_TRUE(Pump([&] {
        const LRESULT sel = SendMessageW(transcript, EM_GETSEL, 0, 0);
        return LOWORD(sel) == 0 && HIWORD(sel) > 0;
    })) << "all selected";
    EmptyClipboardNow();
    ChooseFromMenu(transcript, MAKELPARAM(mouse.x, mouse.y), L'c');
    EXPECT_TRUE(Pump([&] {
        const std::wstring copied = ClipboardText();
        return copied.find(L"in a new face") != std::wstring::npos && copied.find(left) != std::wstring::npos;
    })) << Narrow(ClipboardText());

    // The compose area's menu at the caret (the keyboard's request): inside
    // the area; Select All, then Cut empties it into the clipboard.
    TypeInto(composeEdit, L"draft");
    ASSERT_TRUE(Pump([&] { return TextLength(composeEdit) == 5; }));
    RECT cr = {};
    GetWindowRect(composeEdit, &cr);
    menu = ChooseFromMenu(composeEdit, (LPARAM)-1, L'a');
    // A line's height around the area: the caret's line, or the line under it.
    InflateRect(&cr, 0, 30);
    EXPECT_TRUE(menu.left >= cr.left && menu.left <= cr.right &&
                ((menu.top >= cr.top && menu.top <= cr.bottom) || (menu.bottom >= cr.top && menu.bottom <= cr.bottom)))
        << "menu " << menu.left << "," << menu.top << "-" << menu.right << "," << menu.bottom << " area " << cr.left
        << "," << cr.top << "-" << cr.right << "," << cr.bottom;
    EXPECT_TRUE(Pump([&] { return SendMessageW(composeEdit, EM_GETSEL, 0, 0) == MAKELRESULT(0, 5); }));
    EmptyClipboardNow();
    ChooseFromMenu(composeEdit, (LPARAM)-1, L't');
    EXPECT_TRUE(Pump([&] { return TextLength(composeEdit) == 0 && ClipboardText() == L"draft"; }))
        << Narrow(ClipboardText());

    EXPECT_EQ(S_OK, withBob->Close());
    withBob.Release();
    carolConference.Release();
    bobConference.Release();
    bob.SignOut();
    carol.SignOut();
    api.Release();
    EndClient(main, m_client);
}

// Dave, who may broadcast: a broadcast started from his contact list's
// command opens a broadcast window, whose menu bar is the broadcast menu:
// Alt+R opens its Recipients menu, which a conversation's menu bar lacks.
TEST_F(Tqcl32Conversation, ABroadcastWindowShowsTheBroadcastMenu)
{
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(m_client, main, api, L"/nore", L"dave"));
    const DWORD pid = m_client.dwProcessId;
    EXPECT_EQ(S_OK, api->SetSetting(_bstr_t(L"AskToSave"), _bstr_t(L"0")));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    ASSERT_EQ(S_OK, api->SelectContact(_bstr_t(L"bob"), _bstr_t(L"Team")));
    HWND contacts = Descendant(main, L"TQContacts");
    ASSERT_NE(nullptr, contacts);
    PostMessageW(contacts, WM_COMMAND, ID_SEND_BROADCAST, 0);
    HWND window = WaitForConversation();
    ASSERT_NE(nullptr, window) << "the broadcast window " << WindowsOf(pid);
    const LPARAM alt = 0x20000000;
    PostMessageW(window, WM_SYSCHAR, L'r', alt);
    HWND menu = nullptr;
    EXPECT_TRUE(Pump([&] { return (menu = PopupMenu(pid)) != nullptr; })) << "the Recipients menu";
    if (menu) {
        Shot(window, "tqcl32-broadcast-window");
        Shot(menu, "tqcl32-broadcast-recipients-menu");
        PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(window, WM_CANCELMODE, 0, 0);
        EXPECT_TRUE(Pump([&] { return PopupMenu(pid) == nullptr; }));
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Pump([&] { return !IsWindow(window); }));

    // The automation object opens one too and hands it out as an object of
    // that kind; the registry of conversation windows, which
    // GetConversation walks, does not hold it.
    CComPtr<ITQCConversation2> cast;
    EXPECT_EQ(S_OK, api->StartBroadcast(_bstr_t(L"bob"), _bstr_t(L""), &cast));
    ASSERT_TRUE(cast) << WindowsOf(pid);
    long flag = 0, count = -1;
    EXPECT_EQ(S_OK, cast->IsBroadcast(&flag));
    EXPECT_EQ(1, flag);
    EXPECT_EQ(S_OK, api->GetConversationCount(&count));
    EXPECT_EQ(0, count);
    CComPtr<ITQCConversation2> first;
    EXPECT_EQ(E_FAIL, api->GetConversation(0, &first));
    HWND opened = WaitForConversation();
    EXPECT_EQ(S_OK, cast->Close());
    EXPECT_TRUE(Pump([&] { return !IsWindow(opened); }));
    cast.Release();
    bob.SignOut();
    api.Release();
    EndClient(main, m_client);
}

// In a room dave owns, his participant pane selects bob with a click, and
// the pane's context menu ignores him (his next message stays out of the
// transcript) and then removes him from the room (the server is asked).
TEST_F(Tqcl32Conversation, TheParticipantPanesMenuIgnoresAndRemovesTheSelectedParticipant)
{
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(m_client, main, api, L"/nore", L"dave"));
    const DWORD pid = m_client.dwProcessId;
    EXPECT_EQ(S_OK, api->SetSetting(_bstr_t(L"AskToSave"), _bstr_t(L"0")));
    ASSERT_EQ(S_OK, api->JoinChat(_bstr_t(L"Porch")));
    HWND window = WaitForConversation();
    ASSERT_NE(nullptr, window) << "the room's window " << WindowsOf(pid);
    CComPtr<ITQCConversation2> conv;
    ASSERT_TRUE(Pump([&] { conv.Release(); return SUCCEEDED(api->GetConversation(0, &conv)) && conv; }));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    CComPtr<ITQConference> bobRoom;
    ASSERT_EQ(S_OK, ProvUserJoinChat(bob.user, L"Porch", L"", &bobRoom));
    // The server's log runs on across tests: only what follows counts.
    const size_t logStart = control.Send("log").size();

    HWND pane = Descendant(window, L"TQParticipants");
    HWND tree = Descendant(Descendant(pane, L"TQContacts"), nullptr, 100);
    ASSERT_NE(nullptr, tree);
    // Bob's row is the list's first: a click selects it, a right click
    // opens the menu there.
    const LPARAM row = MAKELPARAM(40, 6);
    // Until bob's row is there the right click finds no row: it is
    // repeated every half second.
    auto openMenu = [&] {
        HWND menu = nullptr;
        DWORD clicked = GetTickCount() - 1000;
        EXPECT_TRUE(Pump([&] {
            if ((menu = PopupMenu(pid)) != nullptr)
                return true;
            if (GetTickCount() - clicked >= 500) {
                clicked = GetTickCount();
                PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, row);
                PostMessageW(tree, WM_LBUTTONUP, 0, row);
                PostMessageW(tree, WM_RBUTTONDOWN, MK_RBUTTON, row);
                PostMessageW(tree, WM_RBUTTONUP, 0, row);
            }
            return false;
        })) << "the participant's menu";
        return menu;
    };
    HWND menu = openMenu();
    ASSERT_NE(nullptr, menu);
    Shot(window, "tqcl32-room-participant-selected");
    Shot(menu, "tqcl32-room-participant-menu");
    PostMessageW(menu, WM_CHAR, L'i', 0);
    ASSERT_TRUE(Pump([&] { return PopupMenu(pid) == nullptr; }));

    // Ignored: bob's message does not reach the transcript (his leave,
    // which comes after it, does).
    CComPtr<ITQSendInstantMessage> said;
    ASSERT_EQ(S_OK, ProvConferenceCreateMessage(bobRoom, &said));
    ASSERT_EQ(S_OK, ProvSendInstantMessageSetText(said, TQFmtPlain, L"while ignored"));
    ASSERT_EQ(S_OK, ProvSendInstantMessageSend(said));

    menu = openMenu();
    ASSERT_NE(nullptr, menu);
    // "Remove from the Conversation": its mnemonic may be shared, when
    // it only highlights the item and Enter carries it out; after a
    // mnemonic that carried it out, the Enter goes with the closed menu.
    PostMessageW(menu, WM_CHAR, L'c', 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(Pump([&] { return PopupMenu(pid) == nullptr; }));
    EXPECT_TRUE(Pump([&] {
        return control.Send("log").find("\"command\":\"removepart\"", logStart) != std::string::npos;
    })) << "the removal reached the server";
    EXPECT_EQ(std::wstring::npos, Transcript(conv).find(L"while ignored")) << Narrow(Transcript(conv));

    EXPECT_EQ(S_OK, conv->Close());
    EXPECT_TRUE(Pump([&] { return !IsWindow(window); }));
    conv.Release();
    said.Release();
    bobRoom.Release();
    bob.SignOut();
    api.Release();
    EndClient(main, m_client);
}

// With bob and carol in alice's conversation, its history command shows
// the participant picker, and the chosen bob's history opens. When carol
// leaves again while bob has opened a window of his own with alice, alice
// is told that the conversation goes on there and the shrunk window takes
// no input until the other one is closed.
TEST_F(Tqcl32Conversation, AShrunkConferenceHandsOverToThePartnersOwnWindowAndHistoryOffersAPicker)
{
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(m_client, main, api));
    const DWORD pid = m_client.dwProcessId;
    EXPECT_EQ(S_OK, api->SetSetting(_bstr_t(L"AskToSave"), _bstr_t(L"0")));
    Peer bob, carol;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    ASSERT_EQ(S_OK, carol.SignIn(L"carol", L"carol-pw", tls));
    CComPtr<ITQCConversation2> withBob;
    ASSERT_EQ(S_OK, api->StartConversation(_bstr_t(L"bob"), _bstr_t(L"Shall we ask Carol?"), &withBob));
    HWND first = WaitForConversation();
    ASSERT_NE(nullptr, first) << WindowsOf(pid);
    size_t bobFrom = 0;
    const EventWindow::Received *got = NextMessage(bob, bobFrom);
    ASSERT_TRUE(got) << "bob got the message";
    CComPtr<ITQConference> bobConference = got->record->conference;
    ASSERT_EQ(S_OK, ProvConferenceAddParticipant(bobConference, L"carol"));
    size_t carolFrom = 0;
    CComPtr<ITQConference> carolConference = JoinNextInvitation(carol, carolFrom);
    ASSERT_TRUE(carolConference) << "carol is invited";
    const std::wstring joined = LibraryString(IDS_JOINED);
    ASSERT_TRUE(Pump([&] { return Transcript(withBob).find(joined) != std::wstring::npos; }))
        << Narrow(Transcript(withBob));

    // The history command: the picker lists bob and carol; bob, the first
    // row, is clicked and OK opens his history.
    PostMessageW(first, WM_COMMAND, ID_SHOW_HISTORY, 0);
    HWND picker = nullptr;
    ASSERT_TRUE(Pump([&] { return (picker = DialogOf(pid, IDC_CONTACTS_PLACE)) != nullptr; }))
        << "the participant picker " << WindowsOf(pid);
    HWND rows = Descendant(Descendant(picker, L"TQContacts"), nullptr, 100);
    ASSERT_NE(nullptr, rows);
    PostMessageW(rows, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 6));
    PostMessageW(rows, WM_LBUTTONUP, 0, MAKELPARAM(40, 6));
    Pump([] { return false; }, 300);
    Shot(picker, "tqcl32-history-participant-picker");
    PostMessageW(picker, WM_COMMAND, IDOK, 0);
    HWND history = nullptr;
    ASSERT_TRUE(Pump([&] {
        const std::vector<HWND> open = TopWindows(pid, L"TQHistoryWindow");
        return !open.empty() && (history = open.front()) != nullptr;
    })) << "bob's history " << WindowsOf(pid);
    EXPECT_NE(std::wstring::npos, TextOf(history).find(L"Bob")) << Narrow(TextOf(history));
    EXPECT_EQ(std::wstring::npos, TextOf(history).find(L"Carol")) << Narrow(TextOf(history));
    PostMessageW(history, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Pump([&] { return !IsWindow(history); }));

    // Bob opens a conversation of his own with alice: a second window.
    CComPtr<ITQConference> bobOwn;
    ASSERT_EQ(S_OK, ProvUserCreateConference(bob.user, &bobOwn));
    ASSERT_EQ(S_OK, ProvConferenceAddParticipant(bobOwn, L"alice"));
    ASSERT_NO_FATAL_FAILURE(Say(bobOwn, L"Over here"));
    HWND second = nullptr;
    ASSERT_TRUE(Pump([&] {
        for (HWND w : TopWindows(pid, L"Conversation"))
            if (w != first)
                second = w;
        return second != nullptr;
    })) << "bob's own window " << WindowsOf(pid);

    // Carol leaves: the message names her and bob, and the shrunk window's
    // compose area turns read-only.
    ASSERT_EQ(S_OK, ProvConferenceLeave(carolConference, 0));
    HWND box = nullptr;
    ASSERT_TRUE(Pump([&] {
        box = DialogOf(pid, kBoxText);
        return box && TextOf(GetDlgItem(box, kBoxText)).find(L"Carol") != std::wstring::npos;
    })) << "the hand-over message " << WindowsOf(pid);
    const std::wstring said535 = TextOf(GetDlgItem(box, kBoxText));
    EXPECT_NE(std::wstring::npos, said535.find(L"Carol Demo")) << Narrow(said535);
    EXPECT_NE(std::wstring::npos, said535.find(L"Bob Demo")) << Narrow(said535);
    Shot(box, "tqcl32-conv-handed-over");
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Pump([&] { return !IsWindow(box); }));
    HWND firstEdit = Descendant(Descendant(first, L"TQCompose"), L"RichEdit");
    HWND secondEdit = Descendant(Descendant(second, L"TQCompose"), L"RichEdit");
    ASSERT_TRUE(firstEdit && secondEdit);
    auto readOnly = [](HWND edit) { return (GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) != 0; };
    EXPECT_TRUE(Pump([&] { return readOnly(firstEdit); })) << "the shrunk window takes no input";
    EXPECT_FALSE(readOnly(secondEdit));

    // Bob's window closed: the first one takes input again.
    PostMessageW(second, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Pump([&] { return !IsWindow(second); }));
    EXPECT_TRUE(Pump([&] { return !readOnly(firstEdit); })) << "input is back";

    EXPECT_EQ(S_OK, withBob->Close());
    withBob.Release();
    bobOwn.Release();
    carolConference.Release();
    bobConference.Release();
    bob.SignOut();
    carol.SignOut();
    EndClient(main, api);
}

// Started for several users at once and with the lab switch: the
// conversation's caption names alice after bob, and the conversation keeps
// no record: bob's answer shows in the transcript, while the text of the
// conversation (the record that the history and saving use) stays empty.
TEST_F(Tqcl32Conversation, TheMultiAndLabSwitchesReachTheConversationWindow)
{
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(m_client, main, api, L"/nore /Multi /lab"));
    const DWORD pid = m_client.dwProcessId;
    EXPECT_EQ(S_OK, api->SetSetting(_bstr_t(L"AskToSave"), _bstr_t(L"0")));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    CComPtr<ITQCConversation2> withBob;
    ASSERT_EQ(S_OK, api->StartConversation(_bstr_t(L"bob"), _bstr_t(L"Not for the record"), &withBob));
    HWND window = WaitForConversation();
    ASSERT_NE(nullptr, window) << WindowsOf(pid);
    const std::wstring caption = TextOf(window);
    const size_t own = caption.find(L"(Alice Demo)");
    EXPECT_NE(std::wstring::npos, own) << Narrow(caption);
    EXPECT_LT(caption.find(L"Bob"), own) << Narrow(caption);

    size_t bobFrom = 0;
    const EventWindow::Received *got = NextMessage(bob, bobFrom);
    ASSERT_TRUE(got) << "bob got the message";
    ASSERT_NO_FATAL_FAILURE(Say(got->record->conference, L"Nor this"));
    HWND transcript = Descendant(Descendant(window, L"TQConvViewer"), L"RichEdit");
    ASSERT_NE(nullptr, transcript);
    EXPECT_TRUE(Pump([&] { return TextOf(transcript).find(L"Nor this") != std::wstring::npos; }))
        << Narrow(TextOf(transcript));
    EXPECT_EQ(L"", Transcript(withBob));

    EXPECT_EQ(S_OK, withBob->Close());
    withBob.Release();
    bob.SignOut();
    EndClient(main, api);
}

} // namespace

namespace {

struct AnySearch {
    DWORD pid;
    const wchar_t *cls; // null: any class, visible windows only
    std::vector<HWND> found;
};

BOOL CALLBACK CollectAny(HWND w, LPARAM lp)
{
    AnySearch *s = reinterpret_cast<AnySearch *>(lp);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    wchar_t cls[64] = L"";
    GetClassNameW(w, cls, 64);
    if (owner == s->pid && (s->cls ? !wcscmp(cls, s->cls) : IsWindowVisible(w) != FALSE))
        s->found.push_back(w);
    return TRUE;
}

BOOL CALLBACK CollectRichEdits(HWND w, LPARAM lp)
{
    wchar_t cls[64] = L"";
    GetClassNameW(w, cls, 64);
    if (!_wcsnicmp(cls, L"RichEdit", 8))
        reinterpret_cast<std::vector<HWND> *>(lp)->push_back(w);
    return TRUE;
}

// The process's top-level windows of a class, shown or not; with no class,
// every shown one.
std::vector<HWND> WindowsOfClass(DWORD pid, const wchar_t *cls)
{
    AnySearch s = {pid, cls, {}};
    EnumWindows(CollectAny, reinterpret_cast<LPARAM>(&s));
    std::sort(s.found.begin(), s.found.end());
    return s.found;
}

// The private messages of the client's windows whose parameters name data
// (a record, a text, an object, an array, a structure), by the parameter
// that names it; the other carries 1, as a count or a flag does.
enum Slot { W, L, Both };
struct Carrier {
    UINT message;
    Slot slot;
};
const Carrier kMainCarriers[] = {
    // the provider's events, each with its record
    {1027, L}, {1029, L}, {1031, L}, {1032, L}, {1033, L}, {1038, L}, {1047, L}, {1048, L}, {1059, L},
    {1061, L}, {1062, L}, {1063, L}, {1064, L}, {1065, L}, {1066, L}, {1068, L}, {1081, L}, {1082, L},
    {1087, L}, {1088, L}, {1089, L}, {1091, L}, {1093, L}, {1095, L}, {1101, L}, {1104, L}, {1107, L},
    {1105, L},                        // the certificate question
    {1092, Both},                     // a room's password to try
    {1067, L}, {1080, L},             // the wizards for a conversation window
    {1050, L}, {1055, W},             // a URL command, a room to join
    {1071, L}, {1072, L}, {1102, L}, {1103, L}, // invitation answers
};
const Carrier kTranscriptCarriers[] = {{2024, W}, {2027, L}, {2029, W}, {2030, W}};
const Carrier kConversationCarriers[] = {{1085, W}, {1096, W}, {1108, Both}, {1041, L}, {1109, L}, {1069, L},
                                         {1098, W}, {2024, W}, {2027, L},    {2029, W}, {2030, W}};
const Carrier kRoomListCarriers[] = {{2124, W}, {1092, Both}};
const Carrier kEmoticonCarriers[] = {{1077, L}};
const Carrier kRoomAccessPageCarriers[] = {{1092, Both}};

// The client's shown top-level dialog that holds a tab control: a
// property sheet.
HWND SheetOf(DWORD pid)
{
    for (HWND w : TopWindows(pid, L"#32770"))
        if (Descendant(w, L"SysTabControl32"))
            return w;
    return nullptr;
}

} // namespace

// Any program on the desktop may post or send the private messages of
// every window of the client, top-level or child. Those whose parameters
// name data name it by an id of the client's own posts: another program's
// values (small ones, a high address, all bits set) name nothing, so the
// client follows none of them, changes no text and opens no window.
TEST_F(Tqcl32Conversation, DataMessagesFromAnotherProgramAreFollowedByNoWindow)
{
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(m_client, main, api, L"/nore", L"dave"));
    const DWORD pid = m_client.dwProcessId;
    EXPECT_EQ(S_OK, api->SetSetting(_bstr_t(L"AskToSave"), _bstr_t(L"0")));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));

    struct Target {
        const char *what;
        HWND window;
        const Carrier *carriers;
        size_t count;
    };
    std::vector<Target> targets;
    auto add = [&](const char *what, HWND window, const Carrier *carriers, size_t count) {
        ASSERT_NE(nullptr, window) << what << "; open: " << WindowsOf(pid);
        targets.push_back({what, window, carriers, count});
    };
    auto newConversation = [&](const std::vector<HWND> &before) {
        HWND found = nullptr;
        Pump([&] {
            for (HWND w : TopWindows(pid, L"Conversation"))
                if (std::find(before.begin(), before.end(), w) == before.end())
                    found = w;
            return found != nullptr;
        });
        return found;
    };

    // The chat-rooms window with its rooms listed; then a room's window.
    PostMessageW(main, WM_COMMAND, ID_CHAT_ROOMS, 0);
    HWND rooms = WaitForDialog(m_client, IDC_JOIN_ROOM);
    ASSERT_NE(nullptr, rooms) << "the chat-rooms window";
    HWND list = GetDlgItem(rooms, IDC_ROOM_LIST);
    ASSERT_TRUE(Pump([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0; })) << "the rooms listed";
    add("chat rooms", rooms, kRoomListCarriers, ARRAYSIZE(kRoomListCarriers));
    // (the list's posts go first: joining closes it)
    const ULONG_PTR kValues[] = {0x10, 1, 0x7FFE0000, (ULONG_PTR)0xFFFFFFFF};
    auto postAll = [&](const Target &t) {
        for (size_t i = 0; i < t.count; ++i)
            for (ULONG_PTR value : kValues) {
                const Carrier &c = t.carriers[i];
                PostMessageW(t.window, c.message, c.slot == L ? 1 : (WPARAM)value, c.slot == W ? 1 : (LPARAM)value);
            }
    };
    auto answers = [&](const Target &t) {
        DWORD_PTR answer = 0;
        return SendMessageTimeoutW(t.window, WM_NULL, 0, 0, SMTO_BLOCK, 20000, &answer) != 0;
    };
    const std::vector<HWND> shownBefore = WindowsOfClass(pid, nullptr);
    postAll(targets.back());
    EXPECT_TRUE(answers(targets.back())) << "the chat-rooms window still answers";
    EXPECT_EQ(shownBefore, WindowsOfClass(pid, nullptr)) << "no window opened or closed; open: " << WindowsOf(pid);
    targets.clear();
    PostMessageW(list, WM_KEYDOWN, VK_HOME, 0);
    ASSERT_TRUE(Pump([&] { return SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) == 1; })) << "a row selected";
    PostMessageW(rooms, WM_COMMAND, IDC_JOIN_ROOM, 0);
    HWND room = newConversation({});
    ASSERT_TRUE(Pump([&] { return !IsWindow(rooms); })) << "joining closes the list";

    // A conversation with bob, its history window and a broadcast window.
    CComPtr<ITQCConversation2> withBob, cast;
    ASSERT_EQ(S_OK, api->StartConversation(_bstr_t(L"bob"), _bstr_t(L""), &withBob));
    HWND conversation = newConversation({room});
    ASSERT_EQ(S_OK, api->StartBroadcast(_bstr_t(L"bob"), _bstr_t(L""), &cast));
    HWND broadcast = newConversation({room, conversation});
    PostMessageW(conversation, WM_COMMAND, ID_SHOW_HISTORY, 0);
    HWND history = nullptr;
    Pump([&] {
        const std::vector<HWND> open = TopWindows(pid, L"TQHistoryWindow");
        return !open.empty() && (history = open.front()) != nullptr;
    });
    const std::vector<HWND> emoticons = WindowsOfClass(pid, L"TQEmoticons");

    add("main", main, kMainCarriers, ARRAYSIZE(kMainCarriers));
    for (auto kind : {std::make_pair("room", room), std::make_pair("conversation", conversation),
                      std::make_pair("broadcast", broadcast)}) {
        add(kind.first, kind.second, kConversationCarriers, ARRAYSIZE(kConversationCarriers));
        HWND viewer = Descendant(kind.second, L"TQConvViewer");
        add("viewer", viewer, kTranscriptCarriers, ARRAYSIZE(kTranscriptCarriers));
        add("transcript", Descendant(viewer, L"RichEdit"), kTranscriptCarriers, ARRAYSIZE(kTranscriptCarriers));
    }
    add("history", history, kTranscriptCarriers, ARRAYSIZE(kTranscriptCarriers));
    add("history view", Descendant(history, L"RichEdit"), kTranscriptCarriers, ARRAYSIZE(kTranscriptCarriers));
    ASSERT_FALSE(emoticons.empty()) << "the emoticon pickers";
    for (HWND picker : emoticons)
        add("emoticons", picker, kEmoticonCarriers, ARRAYSIZE(kEmoticonCarriers));

    // What the posts must leave alone: the texts of every rich-edit control
    // (transcripts and compose areas) and the windows shown.
    auto texts = [&] {
        std::vector<HWND> edits;
        for (HWND top : {room, conversation, broadcast, history})
            EnumChildWindows(top, CollectRichEdits, reinterpret_cast<LPARAM>(&edits));
        std::vector<LRESULT> lengths;
        for (HWND edit : edits)
            lengths.push_back(TextLength(edit));
        return lengths;
    };
    Pump([] { return false; }, 500);
    const std::vector<LRESULT> textsBefore = texts();
    const std::vector<HWND> shown = WindowsOfClass(pid, nullptr);
    for (const Target &t : targets)
        postAll(t);
    for (const Target &t : targets)
        EXPECT_TRUE(answers(t)) << t.what << " still answers";
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(m_client.hProcess, 0)) << "the client lives";
    Pump([] { return false; }, 500);
    EXPECT_EQ(textsBefore, texts()) << "no text changed";
    EXPECT_EQ(shown, WindowsOfClass(pid, nullptr)) << "no window opened or closed; open: " << WindowsOf(pid);

    // The room's properties sheet, opened in the room's window, on its
    // access page, which the password dialog asks to try a password
    // (1092): posted or sent from here, it tries none.
    const size_t logStart = control.Send("log").size();
    PostMessageW(room, WM_COMMAND, ID_ROOM_PROPERTIES, 0);
    HWND sheet = nullptr;
    ASSERT_TRUE(Pump([&] { return (sheet = SheetOf(pid)) != nullptr; })) << "the sheet; open: " << WindowsOf(pid);
    HWND accessPage = nullptr;
    for (WPARAM index = 0; index < 3 && !accessPage; index++) {
        PostMessageW(sheet, PSM_SETCURSEL, index, 0);
        Pump([&] {
            HWND list = Descendant(sheet, nullptr, IDC_ACCESS_LIST);
            accessPage = list && IsWindowVisible(list) ? GetParent(list) : nullptr;
            return accessPage != nullptr;
        }, 2000);
    }
    ASSERT_NE(nullptr, accessPage) << "the access page";
    const Target page = {"room access page", accessPage, kRoomAccessPageCarriers, ARRAYSIZE(kRoomAccessPageCarriers)};
    const std::vector<HWND> shownWithSheet = WindowsOfClass(pid, nullptr);
    postAll(page);
    for (ULONG_PTR value : kValues) {
        DWORD_PTR tried = 1;
        EXPECT_TRUE(SendMessageTimeoutW(accessPage, 1092, (WPARAM)value, (LPARAM)value, SMTO_BLOCK, 20000, &tried));
        EXPECT_EQ(0u, tried) << "a password tried for " << std::hex << value;
    }
    EXPECT_TRUE(answers(page)) << "the access page still answers";
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(m_client.hProcess, 0)) << "the client lives";
    EXPECT_EQ(shownWithSheet, WindowsOfClass(pid, nullptr)) << "no window opened or closed; open: " << WindowsOf(pid);
    EXPECT_EQ(std::string::npos, control.Send("log").find("\"command\":\"chatpassword\"", logStart));
    PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(Pump([&] { return !IsWindow(sheet); })) << "the sheet closes";

    withBob.Release();
    cast.Release();
    bob.SignOut();
    EndClient(main, api);
    EXPECT_EQ(std::string::npos, Report().find("Problem:")) << Report();
}

namespace {

// The first file under `folder` (searched down its subfolders) whose name
// starts with `prefix`; empty when there is none.
std::wstring FindFileUnder(const std::wstring &folder, const std::wstring &prefix)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return L"";
    std::wstring path;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            path = FindFileUnder(folder + L"\\" + name, prefix);
        else if (name.compare(0, prefix.size(), prefix) == 0)
            path = folder + L"\\" + name;
    } while (path.empty() && FindNextFileW(search, &found));
    FindClose(search);
    return path;
}

// What a file held open by this process holds, read through its handle.
std::string ReadHeld(HANDLE file)
{
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got)
        bytes.append(chunk, got);
    return bytes;
}

// The program's local setting "HistoryPath" for the life of the object; the
// value it had before is put back.
class HistoryPathSetting {
public:
    explicit HistoryPathSetting(const std::wstring &path)
    {
        RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Ostrel\\Quillet", 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                        nullptr, &m_key, nullptr);
        wchar_t was[MAX_PATH] = L"";
        DWORD size = sizeof was;
        m_had = RegQueryValueExW(m_key, L"HistoryPath", nullptr, nullptr, (BYTE *)was, &size) == ERROR_SUCCESS;
        m_was = was;
        Set(path);
    }
    ~HistoryPathSetting()
    {
        if (m_had)
            Set(m_was);
        else
            RegDeleteValueW(m_key, L"HistoryPath");
        RegCloseKey(m_key);
    }

private:
    void Set(const std::wstring &path)
    {
        RegSetValueExW(m_key, L"HistoryPath", 0, REG_SZ, (const BYTE *)path.c_str(),
                       (DWORD)((path.size() + 1) * sizeof(wchar_t)));
    }
    HKEY m_key = nullptr;
    bool m_had = false;
    std::wstring m_was;
};

} // namespace

// A conversation whose history file another program holds at the window's
// close is kept (the user closes anyway). When the program ends it is
// written once more: the file free again takes it, and no box is shown;
// the file still held is named in the box that says what is lost. Hana
// keeps personal history; bob writes to her.
TEST_F(Tqcl32Conversation, HistoryKeptAtACloseIsWrittenAtExitOrNamedAsLost)
{
    struct Case {
        const char *what;
        bool heldAtExit;
    };
    const Case cases[] = {{"the file free again before the exit", false}, {"the file still held at the exit", true}};
    const std::wstring lostLead = [] {
        const std::wstring format = LibraryString(IDS_HISTORY_LOST_AT_EXIT);
        return format.substr(0, format.find(L'%'));
    }();
    ASSERT_FALSE(lostLead.empty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring run = std::to_wstring(GetTickCount()) + (c.heldAtExit ? L"h" : L"f");
        const std::wstring folder = g_reports + L"history-" + run;
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        HistoryPathSetting setting(folder);
        HWND main = nullptr;
        CComPtr<ITQClient2> api;
        ASSERT_NO_FATAL_FAILURE(StartAsAlice(m_client, main, api, L"/nore", L"hana"));
        const DWORD pid = m_client.dwProcessId;
        EXPECT_EQ(S_OK, api->SetSetting(_bstr_t(L"AskToSave"), _bstr_t(L"0")));
        Peer bob;
        ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
        // Bob writes in a conversation of his own; Hana's window opens.
        auto bobWrites = [&](const std::wstring &text) {
            CComPtr<ITQConference> conference;
            EXPECT_EQ(S_OK, ProvUserCreateConference(bob.user, &conference));
            EXPECT_EQ(S_OK, ProvConferenceAddParticipant(conference, L"hana"));
            Say(conference, text.c_str());
            HWND window = nullptr;
            Pump([&] {
                const std::vector<HWND> open = TopWindows(pid, L"Conversation");
                window = open.empty() ? nullptr : open.front();
                HWND transcript = Descendant(Descendant(window, L"TQConvViewer"), L"RichEdit");
                return transcript && TextOf(transcript).find(text) != std::wstring::npos;
            });
            return window;
        };

        // The first conversation is written at its close: the file is there.
        const std::wstring first = L"first " + run, second = L"kept " + run;
        HWND window = bobWrites(first);
        ASSERT_NE(nullptr, window) << WindowsOf(pid);
        PostMessageW(window, WM_CLOSE, 0, 0);
        std::wstring path;
        ASSERT_TRUE(Pump([&] { return !IsWindow(window) && !(path = FindFileUnder(folder, L"Conv_")).empty(); }))
            << "bob's history file; open: " << WindowsOf(pid);
        ASSERT_NE(std::string::npos, ReadShared(path).find(Narrow(first)));

        // Held by another program, the second cannot be written: the user
        // is asked and closes anyway.
        window = bobWrites(second);
        ASSERT_NE(nullptr, window) << WindowsOf(pid);
        HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        PostMessageW(window, WM_CLOSE, 0, 0);
        HWND question = nullptr;
        ASSERT_TRUE(Pump([&] { return (question = DialogOf(pid, kBoxText)) != nullptr; })) << "the history question";
        PostMessageW(question, WM_COMMAND, IDYES, 0);
        ASSERT_TRUE(Pump([&] { return !IsWindow(window); })) << "closed anyway; open: " << WindowsOf(pid);
        EXPECT_EQ(std::string::npos, ReadHeld(held).find(Narrow(second))) << "not written while held";

        // The exit.
        if (!c.heldAtExit)
            CloseHandle(held);
        api.Release();
        PostMessageW(main, WM_COMMAND, 1775, 0);
        std::wstring told;
        if (c.heldAtExit) {
            HWND box = nullptr;
            EXPECT_TRUE(Pump([&] { return (box = DialogOf(pid, kBoxText)) != nullptr; })) << "the box of what is lost";
            if (box) {
                told = WindowText(GetDlgItem(box, kBoxText));
                PostMessageW(box, WM_COMMAND, IDOK, 0);
            }
        }
        EXPECT_EQ(0, ExitCode(m_client)) << "the client's windows: " << WindowsOf(pid);
        if (c.heldAtExit) {
            EXPECT_EQ(0u, told.find(lostLead)) << Narrow(told);
            const std::wstring leaf = path.substr(path.rfind(L'\\') + 1);
            EXPECT_NE(std::wstring::npos, told.find(leaf)) << Narrow(told);
            CloseHandle(held);
        }
        const std::string written = ReadShared(path);
        EXPECT_NE(std::string::npos, written.find(Narrow(first)));
        EXPECT_EQ(!c.heldAtExit, written.find(Narrow(second)) != std::string::npos) << written;
        bob.SignOut();
    }
}
