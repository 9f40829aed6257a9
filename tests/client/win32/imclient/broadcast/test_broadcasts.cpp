// The window of received broadcasts on the real stack: the main window of
// mainwnd/mainlive.h with "ann" signed in, "boss" (who may send broadcasts
// and system broadcasts) and "bob" on providers of their own, the client's
// seams on the bench (file and print dialogs answered, the print going to a
// metafile).
#include "mainwnd/mainlive.h"

#include <richedit.h>
#include <windowsx.h>
#include <richole.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "broadcast/bcastwnd.h"
#include "convwnd/convwindows.h"
#include "convwnd/convwnd.h"
#include "core/tqrestext.h"
#include "core/clientwindows.h"
#include "settings/prefsstore.h"
#include "support/texttest.h"
#include "wbclient.h"

namespace {

std::string Utf8(const std::wstring &text)
{
    std::string out(text.size() * 4 + 1, '\0');
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], (int)out.size(), nullptr, nullptr);
    out.resize(n > 0 ? (size_t)n : 0);
    return out;
}

std::wstring TempPath(const wchar_t *name)
{
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}

std::string ReadWholeFile(const std::wstring &path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string bytes;
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read)
        bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

std::wstring Rtf(const std::wstring &text) { return L"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 " + text + L"\\par}"; }

} // namespace

class BroadcastLive : public MainLive {
protected:
    void SetUp() override
    {
        MainLive::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        wb::InstallClientSeams();
        g_prefsStore.SetBroadcastColumnWidths(_bstr_t(L""));
        g_prefsStore.SetUseSenderFont(0);
        ASSERT_EQ(S_OK, SignIn(L"ann", L"ann-pw"));
        ASSERT_EQ(S_OK, boss.SignIn(L"boss", L"boss-pw", tls));
        ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    }
    void TearDown() override
    {
        CloseBroadcastWindow(0);
        boss.SignOut();
        bob.SignOut();
        if (controlPort)
            MainLive::TearDown();
        wb::RestoreClientSeams();
    }

    // `from` sends a broadcast (or a system broadcast) to the recipients.
    void Send(Peer &from, bool system, const std::vector<const wchar_t *> &to, const std::wstring &rtf)
    {
        CComPtr<ITQConference> cast;
        ASSERT_EQ(S_OK, system ? ProvUserCreateSystemBroadcast(from.user, &cast) : ProvUserCreateBroadcast(from.user, &cast));
        // A system broadcast names no recipients: it goes to everyone.
        for (const wchar_t *id : to)
            if (!system) {
                ASSERT_EQ(S_OK, ProvConferenceAddParticipant(cast, id));
            }
        CComPtr<ITQSendInstantMessage> message;
        ASSERT_EQ(S_OK, ProvConferenceCreateMessage(cast, &message));
        ASSERT_EQ(S_OK, ProvSendInstantMessageSetText(message, TQFmtRTF, rtf.c_str()));
        ASSERT_EQ(S_OK, ProvSendInstantMessageSend(message));
    }
    CBroadcastWnd *WaitRows(int rows)
    {
        PumpUntil([&] { return FindBroadcastWindow() && FindBroadcastWindow()->CountRows() >= rows; });
        CBroadcastWnd *w = FindBroadcastWindow();
        return w && w->CountRows() == rows ? w : nullptr;
    }
    void SelectOnly(CBroadcastWnd *w, std::vector<int> rows)
    {
        ListView_SetItemState(w->GetList(), -1, 0, LVIS_SELECTED);
        for (int row : rows)
            ListView_SetItemState(w->GetList(), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    std::wstring ViewerText(CBroadcastWnd *w)
    {
        _bstr_t text;
        w->GetViewer().GetText(text);
        // Paragraph ends as "\n", whether the control gives "\r" or "\r\n".
        const std::wstring whole = Str(text);
        std::wstring out;
        for (const wchar_t *p = whole.c_str(); *p; p++)
            if (*p != L'\r')
                out += *p;
            else if (p[1] != L'\n')
                out += L'\n';
        return out;
    }
    long ViewerObjects(CBroadcastWnd *w)
    {
        IRichEditOle *ole = nullptr;
        ::SendMessageW(w->GetViewer().m_hWnd, EM_GETOLEINTERFACE, 0, (LPARAM)&ole);
        if (!ole)
            return -1;
        long n = ole->GetObjectCount();
        ole->Release();
        return n;
    }
    // A row's plain text without the spaces and line ends after it.
    std::wstring RowText(CBroadcastWnd *w, int row)
    {
        std::wstring text = Str(w->RowEntry(row)->plainText);
        text.erase(text.find_last_not_of(L" \r\n") + 1);
        return text;
    }

    Peer boss, bob;
};

// Two broadcasts and a system broadcast to three recipients: the signed-in
// recipient's window lists them newest first (kind, time, sender, text),
// counts them in its caption, shows the selected one with its label lines,
// and another recipient hears them too.
TEST_F(BroadcastLive, ListsAndShowsBroadcastsAndSystemBroadcasts)
{
    Send(boss, false, {L"ann", L"bob", L"cy"}, Rtf(L"first news"));
    CBroadcastWnd *w = WaitRows(1);
    ASSERT_TRUE(w);
    EXPECT_TRUE(IsWindowVisible(w->m_hWnd));
    // Not in front, the window flashes its caption on each broadcast.
    SetForegroundWindow(main.m_hWnd);
    Send(boss, false, {L"ann", L"bob", L"cy"}, Rtf(L"second \\b news\\b0"));
    ASSERT_TRUE(WaitRows(2));
    EXPECT_TRUE(PumpUntil([&] { return wb::HasTimer(w->m_hWnd, kBroadcastFlashTimer); }));
    Send(boss, true, {L"ann", L"bob", L"cy"}, Rtf(L"the system speaks"));
    ASSERT_TRUE(WaitRows(3));
    EXPECT_EQ(w, FindBroadcastWindow()) << "one window for every broadcast";
    EXPECT_TRUE(bob.window.WaitFor(3));

    wchar_t caption[256];
    GetWindowTextW(w->m_hWnd, caption, 256);
    wchar_t expected[256];
    wsprintfW(expected, Res(IDS_BROADCASTS_CAPTION).c_str(), 3);
    EXPECT_STREQ(expected, caption);

    // Newest first; each row has its kind, sender and plain text.
    for (int row = 0; row + 1 < 3; row++)
        EXPECT_GE(w->RowEntry(row)->received, w->RowEntry(row + 1)->received);
    int system = 0;
    for (int row = 0; row < 3; row++) {
        CBroadcastEntry *e = w->RowEntry(row);
        system += e->system;
        EXPECT_EQ(L"B\u00f6ss \u00dcnicode", Str(e->senderName));
        EXPECT_NE(0.0, e->received);
        EXPECT_EQ(e->system, RowText(w, row) == L"the system speaks") << row;
    }
    EXPECT_EQ(1, system);

    // The first row was selected on arrival and shown; later ones stay
    // unread (bold) until shown.
    int shown = -1;
    for (int row = 0; row < 3; row++)
        if (RowText(w, row) == L"first news")
            shown = row;
    ASSERT_GE(shown, 0);
    EXPECT_TRUE(w->RowEntry(shown)->read);
    int sys = -1;
    for (int row = 0; row < 3; row++)
        if (w->RowEntry(row)->system)
            sys = row;
    EXPECT_FALSE(w->RowEntry(sys)->read);
    SelectOnly(w, {sys});
    EXPECT_TRUE(w->RowEntry(sys)->read);
    const std::wstring text = ViewerText(w);
    const std::wstring labels = Res(IDS_SYSTEM_BROADCAST_LABEL) + L"\n" + Res(IDS_FROM_LABEL) + L"B\u00f6ss \u00dcnicode\n" +
                                Res(IDS_RECEIVED_LABEL) + Str(w->RowEntry(sys)->FormatReceived()) + L"\n\n";
    EXPECT_EQ(labels, text.substr(0, labels.size()));
    EXPECT_NE(std::wstring::npos, text.find(L"the system speaks"));

    // A broadcast shows two label lines.
    SelectOnly(w, {shown});
    EXPECT_EQ(0u, ViewerText(w).find(Res(IDS_FROM_LABEL)));

    // Clicking the time header sorts oldest first, again newest first; the
    // sender header sorts by sender ascending; the kind column puts
    // broadcasts before system broadcasts.
    w->SortByColumn(1);
    EXPECT_TRUE(w->IsSortAscending());
    EXPECT_LE(w->RowEntry(0)->received, w->RowEntry(2)->received);
    w->SortByColumn(1);
    EXPECT_FALSE(w->IsSortAscending());
    w->SortByColumn(0);
    EXPECT_TRUE(w->IsSortAscending());
    EXPECT_TRUE(w->RowEntry(2)->system);
    EXPECT_FALSE(w->RowEntry(0)->system);

    // The pane's zoom commands (its own map): level 1 is 3/2, level 3 none.
    HWND pane = w->GetViewer().m_hWnd;
    SendMessageW(pane, WM_COMMAND, ID_ZOOM_LARGEST, 0);
    WPARAM num = 0;
    LPARAM den = 0;
    SendMessageW(pane, EM_GETZOOM, (WPARAM)&num, (LPARAM)&den);
    EXPECT_EQ(3u, num);
    EXPECT_EQ(2, den);
    SendMessageW(pane, WM_COMMAND, ID_ZOOM_NORMAL, 0);
    SendMessageW(pane, EM_GETZOOM, (WPARAM)&num, (LPARAM)&den);
    EXPECT_EQ(0u, num);

    SelectOnly(w, {2});
    ShowWindow(w->m_hWnd, SW_SHOWNORMAL);
    wb::Pump();
    wb::PrintWindowsPng({w->m_hWnd}, wb::ScreenshotDir() + "/broadcasts.png");
}

// RTF from the sender loses its objects and pictures before the pane shows
// it; links other than web and mail addresses are not links.
TEST_F(BroadcastLive, ReadingPaneRefusesObjectsFromTheSender)
{
    g_prefsStore.SetUseSenderFont(1);
    Send(boss, false, {L"ann"},
         L"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 before "
         L"{\\object\\objemb{\\*\\objclass Package}{\\*\\objdata 0105000002000000}}"
         L"{\\pict\\wmetafile8\\picw10\\pich10 0100090000}"
         L" after\\par}");
    CBroadcastWnd *w = WaitRows(1);
    ASSERT_TRUE(w);
    const std::wstring text = ViewerText(w);
    EXPECT_NE(std::wstring::npos, text.find(L"before"));
    EXPECT_NE(std::wstring::npos, text.find(L"after"));
    EXPECT_EQ(0, ViewerObjects(w));
    g_prefsStore.SetUseSenderFont(0);

    // A click on a web link opens it; an address of another scheme is no
    // link the pane opens.
    Send(boss, false, {L"ann"}, Rtf(L"see http://www.example.com/a and file://c:/secret/x"));
    ASSERT_TRUE(WaitRows(2));
    SelectOnly(w, {w->RowEntry(0)->read ? 1 : 0});
    HWND pane = w->GetViewer().m_hWnd;
    auto click = [&](const wchar_t *what) {
        FINDTEXTEXW find = {{0, -1}, what, {0, 0}};
        if (SendMessageW(pane, EM_FINDTEXTEXW, FR_DOWN, (LPARAM)&find) < 0)
            return false;
        ENLINK link = {};
        link.nmhdr = {pane, (UINT_PTR)kBroadcastViewer, (UINT)EN_LINK};
        link.msg = WM_LBUTTONUP;
        link.chrg = find.chrgText;
        SendMessageW(w->m_hWnd, WM_NOTIFY, kBroadcastViewer, (LPARAM)&link);
        return true;
    };
    ASSERT_TRUE(click(L"http://www.example.com/a"));
    ASSERT_EQ(1u, wb::ShellLaunches().size());
    EXPECT_EQ(L"http://www.example.com/a", wb::ShellLaunches()[0].file);
    ASSERT_TRUE(click(L"file://c:/secret/x"));
    EXPECT_EQ(1u, wb::ShellLaunches().size());
}

// Deleting, saving, adding senders and closing.
TEST_F(BroadcastLive, DeletesSavesAddsSendersAndAsksBeforeClosing)
{
    for (int i = 0; i < 5; i++) {
        Send(boss, false, {L"ann", L"bob", L"cy"}, Rtf(L"news " + std::to_wstring(i)));
        ASSERT_TRUE(WaitRows(i + 1));
    }
    CBroadcastWnd *w = FindBroadcastWindow();
    w->SortByColumn(3); // by text: news 0 .. news 4

    // Two selected rows saved in list order.
    SelectOnly(w, {1, 3});
    const std::wstring path = TempPath(L"broadcasts.txt");
    DeleteFileW(path.c_str());
    wb::AnswerFileDialog(path);
    SendMessageW(w->m_hWnd, WM_COMMAND, ID_SAVE_TEXT, 0);
    ASSERT_EQ(1u, wb::FileDialogs().size());
    EXPECT_TRUE(wb::FileDialogs()[0].save);
    EXPECT_EQ(L"txt", wb::FileDialogs()[0].defaultExtension);
    std::string expected = "\xEF\xBB\xBF" + Utf8(Str(CBroadcastViewer::GetDocumentTitle())) + "\r\n\r\n";
    for (int row : {1, 3})
        expected += Utf8(Res(IDS_FROM_LABEL) + L" B\u00f6ss \u00dcnicode\r\n" + Res(IDS_RECEIVED_LABEL) + L" " +
                         Str(w->RowEntry(row)->FormatReceived()) + L"\r\n" + Str(w->RowEntry(row)->plainText) + L"\r\n\r\n");
    EXPECT_EQ(expected, ReadWholeFile(path));
    DeleteFileW(path.c_str());
    // A cancelled dialog writes nothing.
    SendMessageW(w->m_hWnd, WM_COMMAND, ID_SAVE_TEXT, 0);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));

    // Three adjacent rows deleted: the row after them becomes selected.
    SelectOnly(w, {1, 2, 3});
    SendMessageW(w->m_hWnd, WM_COMMAND, IDC_DELETE_SELECTED, 0);
    ASSERT_EQ(2, w->CountRows());
    EXPECT_EQ(L"news 0", RowText(w, 0));
    EXPECT_EQ(L"news 4", RowText(w, 1));
    EXPECT_EQ(1, ListView_GetNextItem(w->GetList(), -1, LVNI_SELECTED));
    // The last row deleted: the new last row is selected.
    SendMessageW(w->m_hWnd, WM_COMMAND, IDC_DELETE_SELECTED, 0);
    EXPECT_EQ(0, ListView_GetNextItem(w->GetList(), -1, LVNI_SELECTED));

    // The sender joins the contact list's root folder, the add-name
    // dialog's first choice.
    CComPtr<ITQUser> user = holder->GetUser();
    CComPtr<ITQFolder> root;
    ASSERT_EQ(S_OK, ProvUserGetRootFolder(user, &root));
    const long before = ProvFolderGetContactCount(root);
    wb::SetDialogHandler([](HWND) { return IDOK; });
    SendMessageW(w->m_hWnd, WM_COMMAND, ID_ADD_SENDERS, 0);
    wb::SetDialogHandler([](HWND) { return IDYES; });
    EXPECT_TRUE(PumpUntil([&] { return ProvFolderGetContactCount(root) == before + 1; }));

    // E-mail to the sender goes to the shell.
    SendMessageW(w->m_hWnd, WM_COMMAND, ID_EMAIL_SENDER, 0);
    ASSERT_EQ(1u, wb::ShellLaunches().size());
    EXPECT_EQ(0u, wb::ShellLaunches()[0].file.find(L"mailto:"));

    // A right click on the list offers the sender commands.
    NMHDR click = {w->GetList(), IDC_ITEM_LIST, NM_RCLICK};
    SendMessageW(w->m_hWnd, WM_NOTIFY, IDC_ITEM_LIST, (LPARAM)&click);
    ASSERT_EQ(1u, wb::PopupMenus().size());
    const std::vector<UINT> &ids = wb::PopupMenus()[0].ids;
    EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), (UINT)ID_REPLY_CONVERSATION));
    EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), (UINT)ID_ADD_SENDERS));

    // The close box hides the window and keeps its rows.
    SendMessageW(w->m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindowVisible(w->m_hWnd));
    EXPECT_EQ(1, w->CountRows());
    // Signing out asks while rows remain; No keeps the window and the user
    // signed in, Yes closes it.
    wb::AnswerBoxes(IDNO);
    EXPECT_FALSE(main.LogOut());
    EXPECT_EQ(w, FindBroadcastWindow());
    EXPECT_TRUE(holder->GetUser());
    wb::AnswerBoxes(IDYES);
    EXPECT_TRUE(main.LogOut());
    EXPECT_EQ(nullptr, FindBroadcastWindow());
    EXPECT_FALSE(HasBroadcastWindow());
    // Its column widths were stored, the defaults of the first three kept.
    EXPECT_EQ(0u, Str(g_prefsStore.GetBroadcastColumnWidths()).find(L"28,128,100,"));
}

// The sender commands on the real windows: a conversation with the sender
// opens, the sender's properties open read-only, and "add to
// contacts" puts the senders of the selected rows into the folder chosen in
// the add-name dialog; a cancelled choice adds nobody.
TEST_F(BroadcastLive, AnswersShowsAndAddsTheSenderThroughTheirWindows)
{
    Peer pat;
    ASSERT_EQ(S_OK, pat.SignIn(L"pat", L"pat-pw", tls));
    Send(boss, false, {L"ann"}, Rtf(L"any questions?"));
    Send(pat, false, {L"ann"}, Rtf(L"me too"));
    CBroadcastWnd *w = WaitRows(2);
    ASSERT_TRUE(w);
    w->SortByColumn(3); // "any questions?" (Boss), "me too" (Pat)
    SelectOnly(w, {0});
    SendMessageW(w->m_hWnd, WM_COMMAND, ID_REPLY_CONVERSATION, 0);
    CConversationWnd *conv = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        PurgeConversationWindows();
        conv = ConversationAt(0);
        return conv && IsWindowVisible(conv->m_hWnd);
    }));
    ASSERT_TRUE(conv->GetOtherParticipant());
    EXPECT_EQ(L"cn=boss,o=quillet", Str(conv->GetOtherParticipant()->m_userId));
    // A two-person conference with the sender, which the registry finds.
    ASSERT_TRUE(conv->GetConference());
    EXPECT_EQ(conv, FindTwoPersonConversation(L"CN=Boss,O=Quillet"));
    g_imWindows.DestroyAll();

    // The properties of the sender: the contact dialog, read-only.
    std::wstring shownName;
    bool nameEditable = true;
    wb::SetDialogHandler([&](HWND dialog) {
        wchar_t text[128] = L"";
        GetDlgItemTextW(dialog, IDC_FULL_NAME, text, 128);
        shownName = text;
        nameEditable = IsWindowVisible(GetDlgItem(dialog, IDC_NAME)) != FALSE;
        return IDCANCEL;
    });
    SendMessageW(w->m_hWnd, WM_COMMAND, ID_SENDER_PROPERTIES, 0);
    EXPECT_EQ(L"B\u00f6ss \u00dcnicode", shownName);
    EXPECT_FALSE(nameEditable);

    // Both senders into the folder "Team"; a cancelled choice adds nobody.
    CComPtr<ITQFolder> root, team;
    ASSERT_EQ(S_OK, ProvUserGetRootFolder(holder->GetUser(), &root));
    ASSERT_EQ(S_OK, ProvFolderGetFolder(root, 0, &team));
    ASSERT_EQ(L"Team", Str(ProvFolderGetName(team)));
    SelectOnly(w, {0, 1});
    wb::SetDialogHandler([](HWND) { return IDCANCEL; });
    SendMessageW(w->m_hWnd, WM_COMMAND, ID_ADD_SENDERS, 0);
    EXPECT_EQ(0, ProvFolderGetContactCount(team));
    std::vector<std::wstring> folders;
    wb::SetDialogHandler([&](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_FOLDER_LIST);
        for (int i = 0; i < ListBox_GetCount(list); i++) {
            wchar_t text[128] = L"";
            ListBox_GetText(list, i, text);
            folders.push_back(text);
        }
        ListBox_SetCurSel(list, 1);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_FOLDER_LIST, LBN_SELCHANGE), (LPARAM)list);
        return IDOK;
    });
    SendMessageW(w->m_hWnd, WM_COMMAND, ID_ADD_SENDERS, 0);
    wb::SetDialogHandler(nullptr);
    ASSERT_EQ(2u, folders.size());
    EXPECT_EQ(L"Team", folders[1]);
    EXPECT_TRUE(PumpUntil([&] { return ProvFolderGetContactCount(team) == 2; }));
}

// Printing the selected rows: a page holds the title and the entries that
// fit below it; the next entry starts the next page.
TEST_F(BroadcastLive, PrintsSelectedBroadcastsOnPages)
{
    std::wstring body;
    for (int line = 0; line < 40; line++)
        body += L"line " + std::to_wstring(line) + L" of a long broadcast\\par ";
    const int count = 8;
    for (int i = 0; i < count; i++) {
        Send(boss, false, {L"ann"}, Rtf(L"entry " + std::to_wstring(i) + L"\\par " + body));
        ASSERT_TRUE(WaitRows(i + 1));
    }
    CBroadcastWnd *w = FindBroadcastWindow();
    w->SortByColumn(3);

    // Nothing selected: no dialog.
    SelectOnly(w, {});
    SendMessageW(w->m_hWnd, WM_COMMAND, ID_PRINT_TEXT, 0);
    EXPECT_EQ(0u, wb::PrintDialogs().size());

    SelectOnly(w, {0, 1, 2, 3, 4, 5, 6, 7});
    wb::AnswerPrintDialog(true);
    SendMessageW(w->m_hWnd, WM_COMMAND, ID_PRINT_TEXT, 0);
    ASSERT_EQ(1u, wb::PrintDialogs().size());
    EXPECT_EQ(w->m_hWnd, wb::PrintDialogs()[0].owner);
    ASSERT_EQ(1u, wb::PrintedMetafiles().size());

    const std::wstring title = Str(CBroadcastViewer::GetDocumentTitle());
    const std::wstring from = Res(IDS_FROM_LABEL) + L"B\u00f6ss \u00dcnicode";
    struct Page {
        std::vector<int> froms; // y of each entry's first line
        std::vector<std::wstring> firstTexts;
        int lastY = 0;
    };
    std::vector<Page> pages;
    bool afterFrom = false;
    int afterLabels = 0;
    for (const wb::MetafileText &t : wb::MetafileTexts(wb::PrintedMetafiles()[0])) {
        if (t.text == title) {
            pages.emplace_back();
            continue;
        }
        ASSERT_FALSE(pages.empty()) << "every page starts with the title";
        if (t.text == from) {
            pages.back().froms.push_back(t.y);
            afterFrom = true;
            afterLabels = 0;
        } else if (afterFrom && ++afterLabels == 2) {
            pages.back().firstTexts.push_back(t.text);
            afterFrom = false;
        }
        pages.back().lastY = std::max(pages.back().lastY, t.y);
    }
    // The page size of the metafile's device (the screen's).
    HDC screen = GetDC(nullptr);
    const int height = GetDeviceCaps(screen, VERTRES), dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const int bottom = height - dpiY * 3 / 4;

    ASSERT_GE(pages.size(), 2u);
    size_t next = 0;
    for (const Page &page : pages) {
        ASSERT_FALSE(page.froms.empty()) << "a page holds at least one entry";
        for (const std::wstring &first : page.firstTexts) {
            const std::wstring want = L"entry " + std::to_wstring(next++);
            EXPECT_TRUE(first.compare(0, want.size(), want) == 0 &&
                        (first.size() == want.size() || !iswdigit(first[want.size()])))
                << first;
        }
        // Later entries start above the bottom edge.
        for (size_t i = 1; i < page.froms.size(); i++)
            EXPECT_LT(page.froms[i], bottom);
    }
    EXPECT_EQ((size_t)count, next) << "each entry printed once, in list order";
}

// Each received broadcast goes to the history while "StoreHistoryLocally"
// is on.
TEST_F(BroadcastLive, KeepsBroadcastsInHistoryWhenTheSettingIsOn)
{
    static std::vector<std::wstring> kept;
    kept.clear();
    g_saveReceivedBroadcast = [](const CBroadcastEntry &entry) {
        kept.push_back(Str(entry.senderName) + L": " + Str(entry.plainText));
    };
    g_prefsStore.SetStoreHistoryLocally(1);
    Send(boss, false, {L"ann"}, Rtf(L"kept"));
    ASSERT_TRUE(WaitRows(1));
    g_prefsStore.SetStoreHistoryLocally(0);
    Send(boss, false, {L"ann"}, Rtf(L"not kept"));
    ASSERT_TRUE(WaitRows(2));
    g_prefsStore.SetStoreHistoryLocally(1);
    g_saveReceivedBroadcast = nullptr;
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ(0u, kept[0].find(L"B\u00f6ss \u00dcnicode: kept"));
}

// A user without the right has no system broadcast: the provider refuses
// to create one.
TEST_F(BroadcastLive, NoSystemBroadcastWithoutTheRight)
{
    Peer pat;
    ASSERT_EQ(S_OK, pat.SignIn(L"pat", L"pat-pw", tls));
    EXPECT_NE(0, ProvUserCanUserBroadcast(pat.user));
    EXPECT_EQ(0, ProvUserCanUserSystemBroadcast(pat.user));
    CComPtr<ITQConference> cast;
    EXPECT_NE(S_OK, ProvUserCreateSystemBroadcast(pat.user, &cast));
    EXPECT_FALSE(main.CanSystemBroadcast()) << "ann has no right either";
    EXPECT_NE(0, ProvUserCanUserSystemBroadcast(boss.user));
}

// The stored column widths.
TEST(BroadcastColumns, StoredWidthsAreCheckedAsAWhole)
{
    const struct {
        const wchar_t *value;
        int count;
        int widths[4];
    } cases[] = {
        {L"", 0, {28, 128, 100, 300}},
        {L"10,2001", 0, {28, 128, 100, 300}},
        {L"40", 1, {40, 60, 60, 60}},
        {L"1,2,3,4,5", 0, {28, 128, 100, 300}},
        {L"30,140,90,400", 4, {30, 140, 90, 400}},
        {L"30,x", 0, {28, 128, 100, 300}},
        {L"0,10", 0, {28, 128, 100, 300}},
    };
    for (const auto &c : cases) {
        int widths[4] = {28, 128, 100, 300};
        EXPECT_EQ(c.count, ParseColumnWidths(c.value, widths)) << c.value;
        EXPECT_EQ(std::vector<int>(c.widths, c.widths + 4), std::vector<int>(widths, widths + 4)) << c.value;
    }
    const int kept[4] = {28, 2001, 100, 300}, stored[4] = {28, 128, 100, 300};
    EXPECT_EQ(L"", FormatColumnWidths(kept));
    EXPECT_EQ(L"28,128,100,300", FormatColumnWidths(stored));
}
