// The conversation window's menus and commands on the real stack: the menu
// bar as built and brought up to date, each command of the table, saving
// and opening saved conversations, and files sent from the menu and by a
// drop. The test server runs with convwnd/convcmds-users.json: Alice may
// send files of at most 1 KB; Nina may neither save nor send files. Each
// test talks to partners of its own.
#include "convlive.h"

#include <prsht.h>
#include <richedit.h>
#include <shellapi.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <winioctl.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "contacts/contactdnd.h"
#include "convwnd/convdrop.h"
#include "core/clientseams.h"
#include "wbclient.h"
#include "util/postpayload.h"

namespace {

using convlive::ConvLive;

// ---- a data object of our own making ------------------------------------------------

// Offers one block of global memory in one clipboard format, as another
// program's drag would.
class BlockData : public IDataObject {
public:
    BlockData(UINT format, const std::string &bytes) : m_format(format), m_bytes(bytes) {}
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject)) {
            *out = static_cast<IDataObject *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
    STDMETHODIMP GetData(FORMATETC *format, STGMEDIUM *medium) override
    {
        if (QueryGetData(format) != S_OK)
            return DV_E_FORMATETC;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, m_bytes.size());
        memcpy(GlobalLock(block), m_bytes.data(), m_bytes.size());
        GlobalUnlock(block);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC *format) override
    {
        return format && format->cfFormat == m_format && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC *, FORMATETC *out) override
    {
        out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    STDMETHODIMP SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC **) override { return E_NOTIMPL; }
    STDMETHODIMP DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA **) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    UINT m_format;
    std::string m_bytes;
    ULONG m_refs = 1;
};

// A DROPFILES block of wide names, ended by an empty name unless `ended`
// is false.
std::string FileList(const std::vector<std::wstring> &paths, bool ended = true)
{
    DROPFILES head = {};
    head.pFiles = sizeof head;
    head.fWide = TRUE;
    std::string bytes(reinterpret_cast<const char *>(&head), sizeof head);
    for (const std::wstring &path : paths)
        bytes.append(reinterpret_cast<const char *>(path.c_str()), (path.size() + 1) * sizeof(wchar_t));
    if (ended)
        bytes.append(2, '\0');
    return bytes;
}

// ---- files on disk ------------------------------------------------------------------

std::wstring TempFolder()
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + L"tq-convcmds\\";
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
}

std::wstring MakeFile(const wchar_t *name, size_t bytes, char fill = 'q')
{
    const std::wstring path = TempFolder() + name;
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    for (size_t i = 0; i < bytes; i++)
        out.put(static_cast<char>(fill + i % 7));
    return path;
}

std::string ReadBytes(const std::wstring &path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::wstring FromUtf8(const std::string &bytes)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), (int)bytes.size(), nullptr, 0);
    std::wstring out(n > 0 ? n : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), (int)bytes.size(), &out[0], n);
    return out;
}

// ---- menus --------------------------------------------------------------------------

std::vector<UINT> Ids(HMENU menu)
{
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(menu); i++)
        ids.push_back(GetSubMenu(menu, i) ? (UINT)-1 : GetMenuItemID(menu, i));
    return ids;
}

bool Present(HMENU menu, UINT id) { return GetMenuState(menu, id, MF_BYCOMMAND) != (UINT)-1; }
bool Grayed(HMENU menu, UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; }
bool Checked(HMENU menu, UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; }
// An item's state in a popup menu as it was shown; -1 when not offered.
int PopupState(const wb::PopupRecord &menu, UINT id)
{
    for (size_t i = 0; i < menu.ids.size(); i++)
        if (menu.ids[i] == id)
            return (int)menu.states[i];
    return -1;
}

const UINT kSep = 0;

// Whether the shell was asked to open this file or address.
bool Launched(const std::wstring &file)
{
    for (const wb::ShellRecord &r : wb::ShellLaunches())
        if (r.file == file)
            return true;
    return false;
}

// An edit control's selection, first and last character.
std::pair<long, long> Selection(HWND edit)
{
    CHARRANGE range = {};
    SendMessageW(edit, EM_EXGETSEL, 0, (LPARAM)&range);
    return std::make_pair((long)range.cpMin, (long)range.cpMax);
}

// ---- real menus, for the pictures ------------------------------------------------------

// A popup menu shown for real: once it is on the screen, the picture of the
// owner's top-level window with the menu over it is saved and the menu is
// closed. The fixture's menu seam is replaced while it runs.
std::string g_menuShot;
HWND g_menuWindow = nullptr;

void CALLBACK ShootMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND popup = FindWindowW(L"#32768", nullptr);
    if (!popup || !IsWindowVisible(popup))
        return; // not up yet: asked again on the next tick
    KillTimer(nullptr, timer);
    UpdateWindow(popup);
    RECT shot = {}, menu = {};
    GetWindowRect(g_menuWindow, &shot);
    GetWindowRect(popup, &menu);
    UnionRect(&shot, &shot, &menu);
    wb::SaveScreenPng(shot, wb::ScreenshotDir() + "/" + g_menuShot);
    EndMenu();
}

BOOL WINAPI ShotTrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT *)
{
    g_menuWindow = GetAncestor(owner, GA_ROOT);
    SetTimer(nullptr, 0, 20, ShootMenu);
    return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}

// Runs `open` with real menus, saving the picture as `name`.
void WithMenuShot(const char *name, const std::function<void()> &open)
{
    g_menuShot = name;
    auto fake = g_clientSeams.trackPopupMenu;
    g_clientSeams.trackPopupMenu = ShotTrackPopupMenu;
    open();
    g_clientSeams.trackPopupMenu = fake;
    wb::Pump();
}


class ConvCmds : public ConvLive {
protected:
    void SetUp() override
    {
        ConvLive::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        convlive::InstallBenchSeamsWithSystemClock();
        dialogs.clear();
        wb::SetDialogHandler([this](HWND dialog) {
            if (const int talk = TalkToOfflineContact(dialog))
                return talk;
            wchar_t caption[256] = L"";
            GetWindowTextW(dialog, caption, 256);
            dialogs.push_back(caption);
            if (onDialog)
                return onDialog(dialog);
            return IDCANCEL;
        });
    }
    void TearDown() override
    {
        onDialog = nullptr;
        ConvLive::TearDown();
        wb::RestoreClientSeams();
        ResetClientSeams();
    }

    // Signed in, the server's certificate trusted as the fixture does.
    HRESULT SignInAs(const wchar_t *id, const wchar_t *password)
    {
        onDialog = [](HWND) { return IDYES; };
        const HRESULT hr = SignIn(id, password);
        onDialog = nullptr;
        dialogs.clear();
        return hr;
    }
    // Alice signed in and a window opened by the partner's first message.
    CConversationWnd *Open(Peer &partner, CComPtr<ITQConference> &conference, const wchar_t *text = L"Hello")
    {
        EXPECT_EQ(S_OK, SignInAs(L"alice", L"alice-pw"));
        return WindowOpenedBy(partner, text, conference);
    }
    // Otto's first message opens the window; received files go to the
    // folder `sub` of the test's folder.
    CConversationWnd *OpenWithOtto(CComPtr<ITQConference> &conference, const wchar_t *sub, std::wstring &folder)
    {
        Peer &otto = SignInPeer(L"otto", L"otto-pw");
        folder = TempFolder() + sub + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        return Open(otto, conference);
    }
    static LRESULT Command(CConversationWnd *window, UINT id)
    {
        return SendMessageW(window->m_hWnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    }
    static void InitMenu(CConversationWnd *window)
    {
        SendMessageW(window->m_hWnd, WM_INITMENU, (WPARAM)GetMenu(window->m_hWnd), 0);
    }
    static HMENU Menu(CConversationWnd *window, int sub = -1)
    {
        HMENU bar = GetMenu(window->m_hWnd);
        return sub < 0 ? bar : GetSubMenu(bar, sub);
    }
    // The next file offered to the peer: true when it came with this name
    // and size and its digest is that of `source` (the sender's file).
    bool Offered(Peer &peer, size_t &from, const std::wstring &source)
    {
        const EventWindow::Received *offered = Next(peer, WM_PROV_FILERECEIVED, from);
        if (!offered || !offered->record->file)
            return false;
        ITQFileTransfer *file = offered->record->file;
        const std::wstring name = source.substr(source.find_last_of(L'\\') + 1);
        EXPECT_EQ(name, Str(ProvFileTransferGetName(file)));
        EXPECT_EQ((long)ReadBytes(source).size(), ProvFileTransferGetSize(file));
        return ProvUserDoesHashMatch(peer.user, source.c_str(), ProvFileTransferGetFileHash(file)) == 1;
    }

    std::vector<std::wstring> dialogs;
    std::function<int(HWND)> onDialog;
};

// ---- the menu ---------------------------------------------------------------------

TEST_F(ConvCmds, TheMenuIsBuiltForATwoPersonConversationAndFollowsItsState)
{
    Peer &bob = SignInPeer(L"bob", L"bob-pw");
    CComPtr<ITQConference> conference;
    CConversationWnd *window = Open(bob, conference);
    ASSERT_TRUE(window);

    // Built: no file-sharing product here, so no item 1832; the room items
    // and the separator between them are gone, and the deletions by
    // position took separators, never a command.
    EXPECT_EQ((std::vector<UINT>{ID_OPEN_SAVED, ID_SAVE, ID_SAVE_AS, kSep, ID_PRINT, kSep, ID_AVAILABLE_FILES, kSep,
                                 ID_CLOSE_TO_TRAY}),
              Ids(Menu(window, 0)));
    EXPECT_EQ((std::vector<UINT>{ID_SEND, ID_INVITE, ID_ADD_PARTICIPANT_TO_CONTACTS, ID_EMAIL_PARTICIPANTS,
                                 ID_CONVERSATION_WITH_SELECTED, kSep, ID_CHOOSE_FILE, ID_START_WEB_MEETING}),
              Ids(Menu(window, 3)));
    EXPECT_TRUE(Checked(Menu(window), ID_SHOW_TOOLBAR));
    EXPECT_FALSE(Checked(Menu(window), ID_CONV_ALWAYS_ON_TOP));
    Shot(window, "conversation-menu-bar.png");

    // Opened twice: the history item goes in once, at position 5; web
    // meetings are not available to this user; send waits for text;
    // nothing is offered, so Available Files is grey.
    InitMenu(window);
    InitMenu(window);
    EXPECT_EQ((std::vector<UINT>{ID_SEND, ID_INVITE, ID_ADD_PARTICIPANT_TO_CONTACTS, ID_EMAIL_PARTICIPANTS,
                                 ID_CONVERSATION_WITH_SELECTED, ID_SHOW_HISTORY, kSep, ID_CHOOSE_FILE}),
              Ids(Menu(window, 3)));
    HMENU menu = Menu(window);
    EXPECT_TRUE(Grayed(menu, ID_SEND));
    EXPECT_FALSE(Grayed(menu, ID_INVITE));
    EXPECT_FALSE(Grayed(menu, ID_CHOOSE_FILE));
    EXPECT_TRUE(Grayed(menu, ID_AVAILABLE_FILES));
    EXPECT_FALSE(Grayed(menu, ID_SAVE)) << "the transcript holds Bob's message";

    // The edit items follow the focus: in the compose area with a
    // selection, cut and copy; in the transcript, copy only with a
    // selection and find.
    window->Compose().SetText(L"draft");
    SetFocus(window->Compose().Edit().m_hWnd);
    window->Compose().Edit().SelectAll();
    InitMenu(window);
    EXPECT_FALSE(Grayed(menu, ID_SEND));
    for (UINT id : {ID_EDIT_CUT, ID_COPY, ID_EDIT_PASTE, ID_EDIT_SELECT_ALL, ID_EDIT_DELETE, ID_EDIT_FONT})
        EXPECT_FALSE(Grayed(menu, id)) << id;
    EXPECT_TRUE(Grayed(menu, ID_EDIT_FIND));
    EXPECT_TRUE(Present(Menu(window, 1), ID_EMOTICONS));
    SetFocus(window->Viewer().Transcript().m_hWnd);
    SendMessageW(window->Viewer().Transcript().m_hWnd, EM_SETSEL, 0, 0);
    InitMenu(window);
    for (UINT id : {ID_EDIT_CUT, ID_EDIT_PASTE, ID_EDIT_DELETE, ID_EDIT_UNDO, ID_EDIT_FONT, ID_COPY})
        EXPECT_TRUE(Grayed(menu, id)) << id;
    EXPECT_FALSE(Grayed(menu, ID_EDIT_FIND));
    EXPECT_FALSE(Grayed(menu, ID_EDIT_SELECT_ALL));

    // Bob goes offline: Alice may invite nobody, and the invite command
    // says so.
    bob.SignOut();
    ASSERT_TRUE(PumpUntil([&] { return !window->CanInvite(); }));
    InitMenu(window);
    EXPECT_TRUE(Grayed(menu, ID_INVITE));
    wb::ClearBoxes();
    Command(window, ID_INVITE);
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_EQ(Str(LoadResString(IDS_CANNOT_INVITE)), wb::Boxes()[0].text);

    // Logged off: the conversation and edit items are grey.
    window->SetOfflineState(true);
    InitMenu(window);
    for (UINT id : {ID_SEND, ID_INVITE, ID_CHOOSE_FILE, ID_EMAIL_PARTICIPANTS, ID_SHOW_HISTORY, ID_COPY,
                    ID_EDIT_PASTE, ID_EDIT_SELECT_ALL})
        EXPECT_TRUE(Grayed(menu, id)) << id;
}

TEST_F(ConvCmds, WithoutTheRightToSaveTheSavingItemsAreGoneAndTheirKeysDoNothing)
{
    Peer &carol = SignInPeer(L"carol", L"carol-pw");
    ASSERT_EQ(S_OK, SignInAs(L"nina", L"nina-pw"));
    CComPtr<ITQConference> conference;
    ASSERT_EQ(S_OK, ProvUserCreateConference(carol.user, &conference));
    ASSERT_EQ(S_OK, ProvConferenceAddParticipant(conference, L"nina"));
    Say(conference, L"Keep this to yourself");
    CConversationWnd *window = OnlyWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(PumpUntil([&] { return Shows(window, L"Keep this to yourself"); }));

    // The five saving items and the two separators that led the file menu.
    EXPECT_EQ((std::vector<UINT>{ID_AVAILABLE_FILES, kSep, ID_CLOSE_TO_TRAY}), Ids(Menu(window, 0)));
    // No file-transfer right: no send-file item once the menu opens.
    InitMenu(window);
    EXPECT_FALSE(Present(Menu(window), ID_CHOOSE_FILE));

    for (UINT id : {ID_SAVE, ID_KEY_SAVE, ID_SAVE_AS, ID_OPEN_SAVED, ID_KEY_OPEN, ID_PRINT, ID_KEY_PRINT})
        Command(window, id);
    EXPECT_TRUE(wb::FileDialogs().empty());
    EXPECT_TRUE(wb::PrintDialogs().empty());
    // Closing asks nothing: the window just goes.
    Command(window, ID_CLOSE_TO_TRAY);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(window->IsDestroyed());
}

// ---- the command table ---------------------------------------------------------------

TEST_F(ConvCmds, EachCommandDoesWhatItsRowSays)
{
    Peer &dave = SignInPeer(L"dave", L"dave-pw");
    CComPtr<ITQConference> conference;
    CConversationWnd *window = Open(dave, conference, L"Dave here, find the word walnut");
    ASSERT_TRUE(window);
    size_t daveSeen = dave.window.got.size();
    CComposeWnd &compose = window->Compose().Edit();
    CFullTextWnd &viewer = window->Viewer().Transcript();
    auto composeText = [&] {
        _bstr_t text;
        compose.GetText(text);
        return Str(text);
    };
    auto inCompose = [&](const wchar_t *text) {
        window->Compose().SetText(text);
        SetFocus(compose.m_hWnd);
        return true;
    };
    auto zoom = [&] {
        WPARAM num = 0;
        LPARAM den = 0;
        SendMessageW(viewer.m_hWnd, EM_GETZOOM, (WPARAM)&num, (LPARAM)&den);
        return std::make_pair((int)num, (int)den);
    };

    struct Row {
        const char *name;
        UINT id;
        std::function<void()> before;
        std::function<void()> check;
    };
    const std::vector<Row> rows = {
        {"select all (compose)", ID_EDIT_SELECT_ALL, [&] { inCompose(L"abcdef"); },
         [&] { EXPECT_EQ(std::make_pair(0L, 6L), Selection(compose.m_hWnd)); }},
        {"cut, then paste and undo", ID_EDIT_CUT,
         [&] {
             inCompose(L"cut me");
             compose.SelectAll();
         },
         [&] {
             EXPECT_EQ(L"", composeText());
             Command(window, ID_KEY_PASTE);
             EXPECT_EQ(L"cut me", composeText());
             Command(window, ID_EDIT_UNDO);
             EXPECT_EQ(L"", composeText());
         }},
        {"delete the next character", ID_KEY_DELETE,
         [&] {
             inCompose(L"xyz");
             compose.SetCaretPos(0);
         },
         [&] { EXPECT_EQ(L"yz", composeText()); }},
        {"a tab", ID_NEXT_TAB,
         [&] {
             inCompose(L"ab");
             compose.SetCaretPos(1);
         },
         [&] { EXPECT_EQ(L"a\tb", composeText()); }},
        {"a line break", ID_KEY_SHIFT_ENTER,
         [&] {
             inCompose(L"ab");
             compose.MoveCaretToEnd();
         },
         [&] { EXPECT_EQ(3, compose.GetTextLength()); }},
        {"bold", ID_KEY_BOLD, [&] { inCompose(L""); },
         [&] {
             BOOL bold = FALSE;
             compose.GetSelectionFormat(&bold, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
             EXPECT_TRUE(bold);
             Command(window, ID_KEY_BOLD);
         }},
        {"an emoticon", ID_EMOTICON_FIRST, [&] { inCompose(L""); }, [&] { EXPECT_LT(0, compose.GetTextLength()); }},
        {"send (Alt+Enter in the compose area)", ID_KEY_ALT_ENTER, [&] { inCompose(L"sent by key"); },
         [&] { EXPECT_EQ(L"sent by key", NextText(dave, daveSeen)); }},
        {"send (menu)", ID_SEND, [&] { window->Compose().SetText(L"sent by menu"); },
         [&] { EXPECT_EQ(L"sent by menu", NextText(dave, daveSeen)); }},
        {"copy (transcript)", ID_KEY_COPY,
         [&] {
             SetFocus(viewer.m_hWnd);
             viewer.SelectAll();
         },
         [&] {
             ASSERT_TRUE(OpenClipboard(nullptr));
             HANDLE data = GetClipboardData(CF_UNICODETEXT);
             std::wstring text = data ? static_cast<const wchar_t *>(GlobalLock(data)) : L"";
             if (data)
                 GlobalUnlock(data);
             CloseClipboard();
             EXPECT_NE(std::wstring::npos, text.find(L"walnut"));
         }},
        {"select all (transcript)", ID_SELECT_ALL,
         [&] {
             SetFocus(viewer.m_hWnd);
             SendMessageW(viewer.m_hWnd, EM_SETSEL, 0, 0);
         },
         [&] { EXPECT_LE(viewer.GetTextLength(), Selection(viewer.m_hWnd).second); }},
        {"find in the transcript", ID_EDIT_FIND,
         [&] {
             onDialog = [](HWND) { return 0; };
             SetFocus(viewer.m_hWnd);
             SendMessageW(viewer.m_hWnd, EM_SETSEL, 0, 0);
         },
         [&] {
             HWND find = FindWindowW(L"#32770", L"Find");
             ASSERT_TRUE(find);
             SetDlgItemTextW(find, IDC_FIND_TEXT, L"walnut");
             SendMessageW(find, WM_COMMAND, IDOK, 0);
             const std::pair<long, long> hit = Selection(viewer.m_hWnd);
             _bstr_t word;
             viewer.GetTextRange(word, hit.first, hit.second);
             EXPECT_EQ(L"walnut", Str(word));
             SendMessageW(find, WM_COMMAND, IDCANCEL, 0);
             wb::Pump();
         }},
        {"find does nothing from the compose area", ID_EDIT_FIND, [&] { inCompose(L"x"); },
         [&] { EXPECT_FALSE(FindWindowW(L"#32770", L"Find")); }},
        {"zoom to the largest", ID_ZOOM_FIRST, [] {},
         [&] {
             EXPECT_EQ(std::make_pair(3, 2), zoom());
             EXPECT_TRUE(Checked(Menu(window), ID_ZOOM_FIRST));
             Command(window, ID_ZOOM_FIRST + 2);
             EXPECT_TRUE(Checked(Menu(window), ID_ZOOM_FIRST + 2));
             EXPECT_FALSE(Checked(Menu(window), ID_ZOOM_FIRST));
         }},
        {"always on top", ID_CONV_ALWAYS_ON_TOP, [] {},
         [&] {
             EXPECT_TRUE(GetWindowLongW(window->m_hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
             EXPECT_TRUE(Checked(Menu(window), ID_CONV_ALWAYS_ON_TOP));
             Command(window, ID_CONV_ALWAYS_ON_TOP);
             EXPECT_FALSE(GetWindowLongW(window->m_hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
         }},
        {"side panel", ID_SHOW_SIDE_PANEL, [] {},
         [&] {
             const bool shown = IsWindowVisible(window->ParticipantPane().m_hWnd) != FALSE;
             EXPECT_EQ(shown, Checked(Menu(window), ID_SHOW_SIDE_PANEL));
             Command(window, ID_SHOW_SIDE_PANEL);
             EXPECT_NE(shown, IsWindowVisible(window->ParticipantPane().m_hWnd) != FALSE);
         }},
        {"toolbar", ID_SHOW_TOOLBAR, [] {},
         [&] {
             EXPECT_FALSE(IsWindowVisible(window->Compose().Toolbar().GetHandle()));
             EXPECT_FALSE(Checked(Menu(window), ID_SHOW_TOOLBAR));
             Command(window, ID_SHOW_TOOLBAR);
             EXPECT_TRUE(IsWindowVisible(window->Compose().Toolbar().GetHandle()));
         }},
        {"time stamps", ID_SHOW_TIMESTAMPS, [] {},
         [&] {
             const bool on = g_prefsStore.GetMsgShowTimestamp() != 0;
             EXPECT_EQ(on, Checked(Menu(window), ID_SHOW_TIMESTAMPS));
             Command(window, ID_SHOW_TIMESTAMPS);
             EXPECT_NE(on, g_prefsStore.GetMsgShowTimestamp() != 0);
         }},
        {"focus forward and back, the side panel hidden", ID_KEY_NEXT_FIELD, [&] { inCompose(L""); },
         [&] {
             EXPECT_EQ(viewer.m_hWnd, GetFocus());
             Command(window, ID_KEY_PREVIOUS_FIELD);
             EXPECT_EQ(viewer.m_hWnd, GetFocus()) << "back from the transcript only to a shown pane";
             // The toolbar takes the focus in its font-name box.
             Command(window, ID_KEY_NEXT_FIELD);
             EXPECT_EQ(window->Compose().Toolbar().FaceBox(), GetFocus());
             Command(window, ID_KEY_NEXT_FIELD);
             EXPECT_EQ(compose.m_hWnd, GetFocus());
             Command(window, ID_KEY_PREVIOUS_FIELD);
             EXPECT_EQ(window->Compose().Toolbar().FaceBox(), GetFocus());
         }},
        {"print", ID_PRINT, [] { wb::AnswerPrintDialog(true); },
         [&] {
             // Headed by the time of printing and the participants.
             ASSERT_FALSE(wb::PrintedMetafiles().empty());
             std::vector<std::wstring> texts;
             for (const wb::MetafileText &t : wb::MetafileTexts(wb::PrintedMetafiles().back()))
                 texts.push_back(t.text);
             auto printed = [&](const std::wstring &part) {
                 for (const std::wstring &t : texts)
                     if (t.find(part) != std::wstring::npos)
                         return true;
                 return false;
             };
             EXPECT_TRUE(printed(Res(IDS_PRINT_DOCUMENT) + L": "));
             EXPECT_TRUE(printed(Res(IDS_PARTICIPANTS_PREFIX))) << "the participants line";
             EXPECT_TRUE(printed(L"Alice Demo, Dave"));
         }},
        {"e-mail to the participants", ID_EMAIL_PARTICIPANTS, [] {},
         [&] { EXPECT_TRUE(Launched(L"mailto:dave@example.org")); }},
        {"the feedback page", ID_FEEDBACK, [] {},
         [&] {
             ASSERT_FALSE(wb::ShellLaunches().empty());
             EXPECT_EQ(L"open", wb::ShellLaunches().back().verb);
             EXPECT_EQ(0u, wb::ShellLaunches().back().file.find(L"https://"));
         }},
        {"help", ID_HELP, [] {},
         [&] {
             ASSERT_FALSE(wb::ShellLaunches().empty());
             EXPECT_EQ(0u, wb::ShellLaunches().back().file.find(L"https://help."));
         }},
        {"about", ID_ABOUT, [] {}, [&] { EXPECT_EQ(1u, dialogs.size()); }},
        {"available files", ID_AVAILABLE_FILES, [] {}, [&] { EXPECT_EQ(1u, dialogs.size()); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        dialogs.clear();
        onDialog = nullptr;
        row.before();
        Command(window, row.id);
        wb::Pump();
        row.check();
    }

    // The keyboard's send and line break act only in the compose area; they
    // are not handled anywhere else.
    window->Compose().SetText(L"stays");
    SetFocus(viewer.m_hWnd);
    Command(window, ID_KEY_SEND);
    Command(window, ID_KEY_SHIFT_ENTER);
    EXPECT_EQ(L"stays", composeText());
    // Logged off, they beep instead.
    window->SetOfflineState(true);
    SetFocus(compose.m_hWnd);
    const size_t beeps = wb::Sounds().size();
    Command(window, ID_KEY_SEND);
    EXPECT_EQ(beeps + 1, wb::Sounds().size());

    // Close, answering No to the save question.
    onDialog = [](HWND) { return IDNO; };
    Command(window, ID_KEY_CLOSE);
    EXPECT_TRUE(window->IsDestroyed() || !IsWindow(window->m_hWnd));
}

// Files are offered only where more people may be invited: not to a
// partner who is offline. The tasks pane has no send-file task then, and
// the transcript's menu greys its item.
TEST_F(ConvCmds, AnOfflinePartnerIsOfferedNoFiles)
{
    SignInPeer(L"hank", L"hank-pw");
    ASSERT_EQ(S_OK, SignInAs(L"alice", L"alice-pw"));
    CContactsCtrl &list = *main.GetContactsCtrl();
    ASSERT_TRUE(PumpUntil([&] { return Row(L"Team") && !list.Tree().IsFilling(); }));
    list.ExpandFolder(L"Team");
    ASSERT_TRUE(PumpUntil([&] {
        return Row(L"Hank") && Row(L"Ivy") && ProvContactGetAvailability(Row(L"Hank")->object) == TQPrsAvailable;
    }));
    struct Case {
        const wchar_t *name, *dn;
        bool files;
    } cases[] = {{L"Hank", L"cn=hank,o=quillet", true}, {L"Ivy", L"cn=ivy,o=quillet", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dn);
        list.Tree().SelectAndReveal(Row(c.name));
        SendMessageW(main.m_hWnd, WM_MAIN_ROW_DOUBLECLICKED, 0, 0);
        CConversationWnd *window = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (window = FindTwoPersonConversation(c.dn)) != nullptr; }));
        std::vector<std::wstring> tasks;
        for (int i = 0; i < window->Tasks().GetButtonCount(); i++)
            tasks.push_back(Str(window->Tasks().GetButton(i)->GetText()));
        EXPECT_EQ(c.files, std::find(tasks.begin(), tasks.end(), Res(IDS_SEND_FILE)) != tasks.end());
        HWND transcript = window->Viewer().Transcript().m_hWnd;
        const size_t popups = wb::PopupMenus().size();
        SendMessageW(transcript, WM_CONTEXTMENU, (WPARAM)transcript, MAKELPARAM(100, 100));
        ASSERT_EQ(popups + 1, wb::PopupMenus().size());
        EXPECT_EQ(c.files, !(PopupState(wb::PopupMenus().back(), ID_CHOOSE_FILE) & MFS_GRAYED));
    }
}

// ---- context menus and the toolbar's boxes ----------------------------------------

// The transcript's and the compose area's context menus open at the mouse,
// and for the keyboard (command 1889) one line under the caret, with their
// items enabled by what there is to act on; their choices act on their own
// control.
TEST_F(ConvCmds, TheTextAreasContextMenusOpenAtTheMouseAndAtTheCaretAndTheirItemsWork)
{
    Peer &gina = SignInPeer(L"gina", L"gina-pw");
    CComPtr<ITQConference> conference;
    CConversationWnd *window = Open(gina, conference, L"Copy this line");
    ASSERT_TRUE(window);
    CFullTextWnd &viewer = window->Viewer().Transcript();
    CComposeWnd &compose = window->Compose().Edit();
    auto popup = [] { return wb::PopupMenus().back(); };
    auto state = PopupState;

    // The transcript at the mouse: nothing selected, so no copy; select all
    // selects the whole text.
    SendMessageW(viewer.m_hWnd, EM_SETSEL, 0, 0);
    size_t shown = wb::PopupMenus().size();
    wb::SetMenuAnswer(ID_EDIT_SELECT_ALL);
    SendMessageW(viewer.m_hWnd, WM_CONTEXTMENU, (WPARAM)viewer.m_hWnd, MAKELPARAM(120, 140));
    ASSERT_EQ(shown + 1, wb::PopupMenus().size());
    EXPECT_EQ(viewer.m_hWnd, popup().owner);
    EXPECT_EQ(std::make_pair(120, 140), std::make_pair(popup().x, popup().y));
    EXPECT_TRUE(state(popup(), ID_COPY) & MFS_GRAYED);
    EXPECT_FALSE(state(popup(), ID_EDIT_SELECT_ALL) & MFS_GRAYED);
    EXPECT_EQ(0, state(popup(), ID_EMAIL_PARTICIPANTS));
    EXPECT_LE(0, state(popup(), ID_CHOOSE_FILE)) << "Alice may send files";
    wb::Pump();
    EXPECT_EQ(0L, Selection(viewer.m_hWnd).first);
    EXPECT_GE(Selection(viewer.m_hWnd).second, viewer.GetTextLength()) << "the whole text";

    // For the keyboard, under the caret: copy is offered now and copies.
    SetFocus(viewer.m_hWnd);
    POINT caret = {};
    viewer.GetCaretScreenPos(&caret);
    wb::SetMenuAnswer(ID_COPY);
    Command(window, ID_CONTEXT_MENU);
    EXPECT_EQ(viewer.m_hWnd, popup().owner);
    EXPECT_EQ(std::make_pair((int)caret.x, (int)(caret.y + viewer.GetLineHeight())),
              std::make_pair(popup().x, popup().y));
    EXPECT_FALSE(state(popup(), ID_COPY) & MFS_GRAYED);
    wb::Pump();
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const std::wstring copied = data ? static_cast<const wchar_t *>(GlobalLock(data)) : L"";
    if (data)
        GlobalUnlock(data);
    CloseClipboard();
    EXPECT_NE(std::wstring::npos, copied.find(L"Copy this line")) << copied;

    // The smallest text size, checked in the window's own menu too; e-mail
    // to the partner.
    wb::SetMenuAnswer(ID_ZOOM_LAST);
    SendMessageW(viewer.m_hWnd, WM_CONTEXTMENU, (WPARAM)viewer.m_hWnd, MAKELPARAM(100, 100));
    EXPECT_TRUE(PumpUntil([&] { return Checked(Menu(window), ID_ZOOM_LAST); }));
    WPARAM num = 0;
    LPARAM den = 0;
    SendMessageW(viewer.m_hWnd, EM_GETZOOM, (WPARAM)&num, (LPARAM)&den);
    EXPECT_EQ(std::make_pair(2, 3), std::make_pair((int)num, (int)den));
    wb::SetMenuAnswer(ID_EMAIL_PARTICIPANTS);
    SendMessageW(viewer.m_hWnd, WM_CONTEXTMENU, (WPARAM)viewer.m_hWnd, MAKELPARAM(100, 100));
    EXPECT_TRUE(PumpUntil([&] { return Launched(L"mailto:gina@example.org"); }));

    // The compose area for the keyboard: under its caret, with cut and copy
    // grey without a selection; select all, then cut empties it and paste
    // brings the text back.
    window->Compose().SetText(L"draft words");
    SetFocus(compose.m_hWnd);
    SendMessageW(compose.m_hWnd, EM_SETSEL, 5, 5);
    compose.GetCaretScreenPos(&caret);
    wb::SetMenuAnswer(ID_EDIT_SELECT_ALL);
    Command(window, ID_CONTEXT_MENU);
    EXPECT_EQ(compose.m_hWnd, popup().owner);
    EXPECT_EQ(std::make_pair((int)caret.x, (int)(caret.y + compose.GetLineHeight())),
              std::make_pair(popup().x, popup().y));
    EXPECT_TRUE(state(popup(), ID_EDIT_CUT) & MFS_GRAYED);
    EXPECT_TRUE(state(popup(), ID_COPY) & MFS_GRAYED);
    EXPECT_FALSE(state(popup(), ID_EDIT_SELECT_ALL) & MFS_GRAYED);
    EXPECT_FALSE(state(popup(), ID_EDIT_PASTE) & MFS_GRAYED);
    wb::Pump();
    EXPECT_EQ(0L, Selection(compose.m_hWnd).first);
    EXPECT_GE(Selection(compose.m_hWnd).second, compose.GetTextLength()) << "the whole text";
    wb::SetMenuAnswer(ID_EDIT_CUT);
    SendMessageW(compose.m_hWnd, WM_CONTEXTMENU, (WPARAM)compose.m_hWnd, MAKELPARAM(200, 300));
    EXPECT_EQ(std::make_pair(200, 300), std::make_pair(popup().x, popup().y));
    EXPECT_FALSE(state(popup(), ID_EDIT_CUT) & MFS_GRAYED);
    EXPECT_TRUE(PumpUntil([&] { return compose.GetTextLength() == 0; }));
    wb::SetMenuAnswer(ID_EDIT_PASTE);
    SendMessageW(compose.m_hWnd, WM_CONTEXTMENU, (WPARAM)compose.m_hWnd, MAKELPARAM(200, 300));
    EXPECT_TRUE(PumpUntil([&] { return compose.GetTextLength() > 0; }));
    wb::SetMenuAnswer(0);

    // The pictures: both menus shown for real.
    Shot(window, "conversation-before-menus.png");
    WithMenuShot("transcript-context-menu.png", [&] {
        RECT r = {};
        GetWindowRect(viewer.m_hWnd, &r);
        SendMessageW(viewer.m_hWnd, WM_CONTEXTMENU, (WPARAM)viewer.m_hWnd, MAKELPARAM(r.left + 40, r.top + 30));
    });
    WithMenuShot("compose-context-menu.png", [&] { window->Compose().ShowContextMenuAtCaret(); });
}

// The font-name and size boxes of the compose toolbar: a face and a size
// chosen there go with the next message, and its receiver gets them.
TEST_F(ConvCmds, TheToolbarsFontBoxesGiveTheSentMessageItsFont)
{
    Peer &frank = SignInPeer(L"frank", L"frank-pw");
    CComPtr<ITQConference> conference;
    CConversationWnd *window = Open(frank, conference, L"Which font today?");
    ASSERT_TRUE(window);
    size_t frankSeen = frank.window.got.size();
    CComposeToolbar &bar = window->Compose().Toolbar();
    if (!window->Compose().IsToolbarShown())
        Command(window, ID_SHOW_TOOLBAR);
    HWND faces = bar.FaceBox(), sizes = bar.SizeBox();
    ASSERT_TRUE(faces && sizes);
    EXPECT_EQ(kComposeFaceBoxId, GetDlgCtrlID(faces));
    EXPECT_EQ(kComposeSizeBoxId, GetDlgCtrlID(sizes));
    EXPECT_GT(SendMessageW(faces, CB_GETCOUNT, 0, 0), 0);
    REBARBANDINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = RBBIM_ID | RBBIM_CHILD;
    ASSERT_TRUE(SendMessageW(bar.GetHandle(), RB_GETBANDINFOW, 0, (LPARAM)&info));
    EXPECT_EQ((UINT)kComposeBandId, info.wID);
    EXPECT_EQ(bar.Buttons(), info.hwndChild);

    // A TrueType face lists the sixteen standard sizes.
    const std::wstring face = wb::InstalledFace();
    ASSERT_FALSE(face.empty());
    bar.SelectFace(face.c_str());
    _bstr_t chosen;
    BYTE pitch = 0, charSet = 0;
    ASSERT_TRUE(bar.GetSelectedFont(chosen, pitch, charSet));
    EXPECT_EQ(face, Str(chosen));
    EXPECT_EQ((std::vector<int>{8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}), bar.Sizes());
    // An unknown face leaves the box without a choice.
    bar.SelectFace(L"No Such Face At All");
    EXPECT_FALSE(bar.GetSelectedFont(chosen, pitch, charSet));

    // The user picks the face and 20 points in the boxes, and writes.
    window->Compose().SetText(L"");
    SetFocus(window->Compose().Edit().m_hWnd);
    auto choose = [&](HWND box, const std::wstring &text) {
        const LRESULT at = SendMessageW(box, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text.c_str());
        ASSERT_NE(CB_ERR, at) << text;
        SendMessageW(box, CB_SETCURSEL, (WPARAM)at, 0);
        SendMessageW(GetParent(box), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), CBN_SELCHANGE), (LPARAM)box);
    };
    choose(faces, face);
    choose(sizes, L"20");
    EXPECT_EQ(20, bar.GetSelectedSize());
    window->Compose().Edit().ReplaceSelection(L"In a font of my own");
    SendMessageW(window->Compose().Edit().m_hWnd, EM_SETSEL, 0, 0);
    window->Compose().SyncToolbar();
    EXPECT_EQ(20, bar.GetSelectedSize()) << "the caret's size shows in the box";
    Shot(window, "compose-toolbar-font-boxes.png");
    HWND edit = window->Compose().Edit().m_hWnd;
    SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    SendMessageW(edit, WM_CHAR, '\r', 0x001C0001);
    SendMessageW(edit, WM_KEYUP, VK_RETURN, 0xC01C0001);
    const EventWindow::Received *got = Next(frank, WM_PROV_MESSAGE, frankSeen);
    ASSERT_TRUE(got && got->record->message);
    const std::wstring rtf = Str(ProvInstantMessageGetText(got->record->message, TQFmtRTF));
    EXPECT_NE(std::wstring::npos, rtf.find(face)) << rtf;
    EXPECT_NE(std::wstring::npos, rtf.find(L"\\fs40")) << "20 points are 40 half-points: " << rtf;

    // Narrowed below what the toolbar needs, the band shows "»", whose menu
    // offers the buttons cut off, in toolbar order.
    HWND more = bar.OverflowButton();
    ASSERT_TRUE(more);
    EXPECT_EQ(ID_TOOLBAR_MORE, GetDlgCtrlID(more));
    EXPECT_FALSE(IsWindowVisible(more));
    RECT was = {};
    GetWindowRect(window->m_hWnd, &was);
    SetWindowPos(window->m_hWnd, nullptr, 0, 0, 300, was.bottom - was.top, SWP_NOMOVE | SWP_NOZORDER);
    if (window->IsSidePanelShown())
        Command(window, ID_SHOW_SIDE_PANEL);
    wb::Pump();
    ASSERT_TRUE(IsWindowVisible(more)) << "band " << bar.GetMinimumWidth();
    wb::SetMenuAnswer(0);
    SendMessageW(window->Compose().m_hWnd, WM_COMMAND, ID_TOOLBAR_MORE, (LPARAM)more);
    ASSERT_FALSE(wb::PopupMenus().empty());
    const std::vector<UINT> &offered = wb::PopupMenus().back().ids;
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ((UINT)ID_SEND, offered.back()) << "the last button is cut off first";
    EXPECT_EQ(offered.end(), std::find(offered.begin(), offered.end(), (UINT)kComposeFaceBoxId));
    Shot(window, "compose-toolbar-narrow.png");
    WithMenuShot("compose-toolbar-overflow-menu.png",
                 [&] { SendMessageW(window->Compose().m_hWnd, WM_COMMAND, ID_TOOLBAR_MORE, (LPARAM)more); });
}

// ---- participants -------------------------------------------------------------------

TEST_F(ConvCmds, AThirdPersonInvitedTurnsTheConversationIntoAMultiPartyOne)
{
    Peer &hank = SignInPeer(L"hank", L"hank-pw");
    Peer &zed = SignInPeer(L"zed", L"zed-pw");
    CComPtr<ITQConference> conference;
    CConversationWnd *window = Open(hank, conference, L"Shall we ask Zed?");
    ASSERT_TRUE(window);
    size_t zedSeen = zed.window.got.size();

    // Someone already in the conversation is not invited again.
    CParticipant *partner = window->GetOtherParticipant();
    ASSERT_TRUE(partner && partner->m_contact);
    wb::ClearBoxes();
    EXPECT_FALSE(window->Invite(partner->m_contact, nullptr));
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_NE(std::wstring::npos, wb::Boxes()[0].text.find(L"Hank"));

    // The invite command (the main window's participant wizard): Alice picks
    // Zed (not in her list) by his user id on the directory pages; he accepts, and the same window and
    // conference hold three people, the caption naming both others.
    onDialog = [](HWND sheet) {
        wb::Pump();
        wb::SaveWindowPng(sheet, wb::ScreenshotDir() + "/conversation-invite-picker.png");
        return convlive::FinishWizardWithUserId(sheet, L"zed");
    };
    Command(window, ID_INVITE);
    EXPECT_TRUE(PumpUntil([&] { return dialogs.size() == 1; })) << "the participant wizard";
    const EventWindow::Received *invitation = Next(zed, WM_PROV_INVITATION, zedSeen);
    ASSERT_TRUE(invitation && invitation->record->conference);
    EXPECT_NE(std::wstring::npos, Str(ProvContactGetDN(invitation->record->contact)).find(L"alice"))
        << "the inviter as the server names her";
    ASSERT_EQ(S_OK, ProvConferenceJoin(invitation->record->conference));
    // The invitee counts as active from the invitation on; the join rebuilds
    // the caption with every name.
    wchar_t caption[256] = {};
    EXPECT_TRUE(PumpUntil([&] {
        GetWindowTextW(window->m_hWnd, caption, 256);
        return window->GetActiveParticipantCount() == 3 && std::wstring(caption).find(L"Zed") != std::wstring::npos;
    })) << caption;
    EXPECT_NE(std::wstring::npos, std::wstring(caption).find(L"Hank"));
    EXPECT_EQ(1, CountConversationWindows());
    size_t hankSeen = hank.window.got.size();
    TypeAndEnter(window, L"Welcome, Zed");
    EXPECT_EQ(L"Welcome, Zed", NextText(zed, zedSeen));
    EXPECT_EQ(L"Welcome, Zed", NextText(hank, hankSeen));
}

// Joins wait in the window's queue and are taken in slices; any other event
// of the conversation (here a leave, on the main window's road) takes the
// queued ones in first: the transcript, the participants, the pane and the
// caption keep the order in which the events came.
TEST_F(ConvCmds, QueuedJoinsAreTakenInBeforeTheEventThatFollowsThem)
{
    Peer &erin = SignInPeer(L"erin", L"erin-pw");
    Peer &hank = SignInPeer(L"hank", L"hank-pw");
    Peer &zed = SignInPeer(L"zed", L"zed-pw");
    const std::wstring mark = L"queued joins " + std::to_wstring(GetTickCount());
    CComPtr<ITQConference> conference;
    CConversationWnd *window = Open(erin, conference, mark.c_str());
    ASSERT_TRUE(window);
    auto event = [&](ITQContact *contact) {
        ProviderEventRecord r;
        r.conference = window->GetConference();
        r.contact = contact;
        return r;
    };
    CallConversationWindow(window->m_hWnd, CONV_PARTICIPANT_JOINED, event(hank.user), 0);
    CallConversationWindow(window->m_hWnd, CONV_PARTICIPANT_JOINED, event(zed.user), 0);
    EXPECT_EQ(2, window->GetQueuedJoinCount()) << "queued, shown a moment later";
    CallConversationWindow(window->m_hWnd, CONV_PARTICIPANT_LEFT, event(hank.user), 1);
    EXPECT_EQ(0, window->GetQueuedJoinCount());

    const std::wstring all = Transcript(window), joined = Str(LoadResString(IDS_JOINED)),
                       left = Str(LoadResString(IDS_LEFT));
    ASSERT_NE(std::wstring::npos, all.find(mark)) << all;
    const std::wstring text = all.substr(all.find(mark));
    const size_t hankJoined = text.find(joined, text.find(L"Hank"));
    const size_t zedJoined = text.find(joined, text.find(L"Zed"));
    const size_t hankLeft = text.find(left, zedJoined == std::wstring::npos ? 0 : zedJoined);
    ASSERT_NE(std::wstring::npos, hankJoined) << text;
    ASSERT_NE(std::wstring::npos, zedJoined) << text;
    ASSERT_NE(std::wstring::npos, hankLeft) << text;
    EXPECT_LT(hankJoined, zedJoined) << text;
    EXPECT_NE(std::wstring::npos, text.find(L"Hank", zedJoined)) << "the leave line names Hank, after both joins";

    EXPECT_EQ(3, window->GetActiveParticipantCount()) << "Alice, Erin and Zed";
    wb::Pump();
    EXPECT_EQ((std::vector<std::wstring>{L"Erin", L"Zed"}), window->ParticipantPane().Rows());
    wchar_t caption[256] = L"";
    GetWindowTextW(window->m_hWnd, caption, 256);
    EXPECT_NE(std::wstring::npos, std::wstring(caption).find(L"Zed")) << caption;
    EXPECT_EQ(std::wstring::npos, std::wstring(caption).find(L"Hank")) << caption;

    // Left alone, the queue empties on its own.
    CallConversationWindow(window->m_hWnd, CONV_PARTICIPANT_JOINED, event(hank.user), 0);
    EXPECT_TRUE(PumpUntil([&] { return window->GetQueuedJoinCount() == 0; }));
    GetWindowTextW(window->m_hWnd, caption, 256);
    EXPECT_NE(std::wstring::npos, std::wstring(caption).find(L"Hank")) << caption;
}

// A joiner's presence is asked of the server off the window's thread: while
// the answer is held, the window goes on and the join waits in its queue;
// once answered, the join is shown.
TEST_F(ConvCmds, AJoinWaitsForItsPresenceOffTheWindowThread)
{
    Peer &erin = SignInPeer(L"erin", L"erin-pw");
    const std::wstring mark = L"presence off the thread " + std::to_wstring(GetTickCount());
    CComPtr<ITQConference> conference;
    CConversationWnd *window = Open(erin, conference, mark.c_str());
    ASSERT_TRUE(window);
    const std::wstring wideGuid = (const wchar_t *)ProvConferenceGetGuid(conference);
    const std::string guid(wideGuid.begin(), wideGuid.end());
    server.Send(R"(set {"command":"getstatus","hold":true,"times":1})");
    const std::string answer = server.Send("joins erin " + guid + " 1");
    ASSERT_NE(std::string::npos, answer.find("\"ok\":true")) << answer;
    // The session that asked for the joiner's presence, once it has.
    int asking = 0;
    auto asked = [&] {
        // Each entry ends with its size (the members come in name order).
        const std::string log = server.Send("log");
        for (size_t from = 0, end; (end = log.find("\"size\":", from)) != std::string::npos; from = end + 1) {
            const std::string entry = log.substr(from, end - from);
            const size_t session = entry.find("\"session\":");
            if (entry.find("getstatus") != std::string::npos && entry.find("cn=joiner1,") != std::string::npos &&
                session != std::string::npos)
                asking = atoi(entry.c_str() + session + 10);
        }
        return asking != 0;
    };
    EXPECT_TRUE(PumpUntil(asked)) << "the joiner's presence is asked";
    wb::Pump();
    EXPECT_EQ(1, window->GetQueuedJoinCount()) << "the join waits for the answer, the window does not";
    server.Send("release " + std::to_string(asking));
    EXPECT_TRUE(PumpUntil([&] { return window->GetQueuedJoinCount() == 0; }));
    const std::wstring all = Transcript(window);
    EXPECT_NE(std::wstring::npos, all.find(L"joiner1", all.find(mark))) << all;
}

// The participant pane is the contact list in its participants mode: the
// participant commands act on its selection, and the items that need one
// are enabled by it.
TEST_F(ConvCmds, TheParticipantCommandsFollowTheSelectionInTheParticipantPane)
{
    Peer &erin = SignInPeer(L"erin", L"erin-pw");
    Peer &frank = SignInPeer(L"frank", L"frank-pw");
    // With the trace on, the registry writes its look-ups to "imcwin.log"
    // in the Downloads folder.
    SetConversationTrace(true);
    CComPtr<ITQConference> conference;
    CConversationWnd *window = Open(erin, conference, L"Frank joins us");
    ASSERT_TRUE(window);
    SetConversationTrace(false);
    PWSTR downloads = nullptr;
    ASSERT_EQ(S_OK, SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &downloads));
    const std::wstring log = std::wstring(downloads) + L"\\imcwin.log";
    CoTaskMemFree(downloads);
    const std::string trace = ReadBytes(log);
    EXPECT_NE(std::string::npos, trace.find("FindConference: Looking for active conference")) << trace;
    EXPECT_NE(std::string::npos, trace.find("   Part #")) << trace;
    EXPECT_NE(std::string::npos, trace.find("\r\n")) << trace;
    DeleteFileW(log.c_str());
    size_t frankSeen = frank.window.got.size();
    ASSERT_EQ(S_OK, ProvConferenceAddParticipant(conference, L"frank"));
    const EventWindow::Received *invitation = Next(frank, WM_PROV_INVITATION, frankSeen);
    ASSERT_TRUE(invitation && invitation->record->conference);
    ASSERT_EQ(S_OK, ProvConferenceJoin(invitation->record->conference));
    CParticWnd &pane = window->ParticipantPane();
    ASSERT_TRUE(PumpUntil([&] { return pane.Rows().size() == 2; }));
    EXPECT_EQ((std::vector<std::wstring>{L"Erin", L"Frank"}), pane.Rows()) << "sorted, without Alice";
    const std::wstring joined = Str(LoadResString(IDS_JOINED)), left = Str(LoadResString(IDS_LEFT));
    EXPECT_TRUE(PumpUntil([&] { return Transcript(window).find(L"Frank") != std::wstring::npos &&
                                       Transcript(window).find(joined) != std::wstring::npos; }))
        << Transcript(window);
    // The side panel stays as it was; the user opens it to see the rows.
    if (!window->IsSidePanelShown())
        window->ShowControlPanel(true);
    wb::Pump();
    CContactsTree &tree = pane.Contacts().Tree();
    auto select = [&](const std::vector<std::wstring> &names) {
        tree.ClearSelection();
        for (ContactTreeItem *row : tree.Rows())
            for (const std::wstring &name : names)
                if (Str(row->name) == name)
                    row->SetSelected(true);
        ASSERT_EQ((int)names.size(), pane.GetSelectedCount());
    };
    auto launches = [] { return wb::ShellLaunches().size(); };

    const int meetings = g_webMeetingsAvailable;
    g_webMeetingsAvailable = 1;
    struct Row {
        const char *name;
        std::vector<std::wstring> selected;
        bool bySelection; // 1854 and 1940
        const wchar_t *mail;
    } rows[] = {
        {"none selected", {}, false, nullptr},
        {"one selected", {L"Frank"}, true, L"mailto:frank@example.org"},
        {"two selected", {L"Erin", L"Frank"}, true, L"mailto:erin@example.org,frank@example.org"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        select(row.selected);
        InitMenu(window);
        HMENU menu = Menu(window);
        EXPECT_EQ(!row.bySelection, Grayed(menu, ID_ADD_PARTICIPANT_TO_CONTACTS));
        EXPECT_EQ(!row.bySelection, Grayed(menu, ID_START_WEB_MEETING));
        EXPECT_FALSE(Grayed(menu, ID_EMAIL_PARTICIPANTS));
        EXPECT_FALSE(Grayed(menu, ID_CONVERSATION_WITH_SELECTED));
        const size_t before = launches();
        Command(window, ID_EMAIL_PARTICIPANTS);
        if (!row.mail) {
            EXPECT_EQ(before, launches()) << "no address to write to";
        } else {
            ASSERT_EQ(before + 1, launches());
            EXPECT_EQ(row.mail, wb::ShellLaunches().back().file);
        }
        dialogs.clear();
        Command(window, ID_ADD_PARTICIPANT_TO_CONTACTS);
        EXPECT_EQ(row.bySelection ? 1u : 0u, dialogs.size()) << "the add-name dialog";
    }
    g_webMeetingsAvailable = meetings;

    // From the compose area the keyboard reaches the rows: Tab (1891) gives
    // the pane's list the focus and Shift+Tab (1893) takes it back; an
    // arrow chooses a row and Enter opens its properties.
    tree.ClearSelection();
    HWND compose = window->Compose().Edit().m_hWnd;
    SetFocus(compose);
    Command(window, ID_KEY_NEXT_FIELD);
    EXPECT_EQ(tree.m_hWnd, GetFocus());
    Command(window, ID_KEY_PREVIOUS_FIELD);
    EXPECT_EQ(compose, GetFocus());
    Command(window, ID_KEY_NEXT_FIELD);
    SendMessageW(GetFocus(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(1, pane.GetSelectedCount());
    dialogs.clear();
    Command(window, ID_KEY_ENTER);
    EXPECT_TRUE(PumpUntil([&] { return dialogs.size() == 1; })) << "the properties of the row";

    // A double click on Erin's row opens her properties; the context menu
    // of a plain conversation offers adding her to the contacts (no ignore
    // or removal: those are a room's), which runs the add-name dialog.
    select({L"Erin"});
    ContactTreeItem *erinRow = tree.GetNextSelected(nullptr);
    ASSERT_TRUE(erinRow);
    dialogs.clear();
    const LPARAM at = MAKELPARAM(erinRow->rect.left + 30, erinRow->rect.top + 3);
    SendMessageW(tree.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(tree.m_hWnd, WM_LBUTTONUP, 0, at);
    SendMessageW(tree.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    SendMessageW(tree.m_hWnd, WM_LBUTTONUP, 0, at);
    EXPECT_TRUE(PumpUntil([&] { return dialogs.size() == 1; })) << "the properties of the double-clicked row";
    EXPECT_EQ(1, pane.GetSelectedCount());
    dialogs.clear();
    wb::SetMenuAnswer(ID_ADD_TO_CONTACTS);
    tree.ShowContextMenu(-1, -1);
    ASSERT_FALSE(wb::PopupMenus().empty());
    const wb::PopupRecord &popup = wb::PopupMenus().back();
    auto offered = [&](UINT id) { return std::find(popup.ids.begin(), popup.ids.end(), id) != popup.ids.end(); };
    EXPECT_TRUE(offered(ID_ADD_TO_CONTACTS));
    EXPECT_TRUE(offered(ID_PROPERTIES));
    EXPECT_FALSE(offered(ID_IGNORE));
    EXPECT_FALSE(offered(ID_REMOVE_PARTICIPANT));
    EXPECT_TRUE(PumpUntil([&] { return dialogs.size() == 1; })) << "the add-name dialog from the list's menu";
    wb::SetMenuAnswer(0);
    Shot(window, "participant-pane-selection.png");
    WithMenuShot("participant-pane-context-menu.png", [&] { tree.ShowContextMenu(-1, -1); });

    // A new conversation with the one selected participant: a window of its
    // own (this one holds three people), cascaded from this one by a
    // caption's height.
    select({L"Erin"});
    Command(window, ID_CONVERSATION_WITH_SELECTED);
    CConversationWnd *second = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        PurgeConversationWindows();
        for (int i = 0; i < CountConversationWindows(); i++)
            if (ConversationAt(i) != window && IsWindowVisible(ConversationAt(i)->m_hWnd))
                second = ConversationAt(i);
        return second != nullptr;
    }));
    RECT first = {}, next = {};
    GetWindowRect(window->m_hWnd, &first);
    GetWindowRect(second->m_hWnd, &next);
    const int step = GetSystemMetrics(SM_CYCAPTION);
    EXPECT_EQ(first.left + step, next.left);
    EXPECT_EQ(first.top + step, next.top);
    EXPECT_TRUE(g_imWindows.Contains(second->m_hWnd));
    EXPECT_EQ(2, g_imWindows.CountPlainConversations());

    // Frank leaves: his row goes, the transcript says so and the
    // information pane forgets him.
    ASSERT_EQ(S_OK, ProvConferenceLeave(invitation->record->conference, 0));
    EXPECT_TRUE(PumpUntil([&] { return pane.Rows() == std::vector<std::wstring>{L"Erin"}; }));
    EXPECT_TRUE(PumpUntil([&] { return Transcript(window).find(left) != std::wstring::npos; })) << Transcript(window);
    for (CInfoWnd::List list : {CInfoWnd::kAway, CInfoWnd::kBusy, CInfoWnd::kOffline, CInfoWnd::kInvited,
                                CInfoWnd::kIdle})
        for (const std::wstring &name : window->InfoPane().GetList(list))
            EXPECT_EQ(std::wstring::npos, name.find(L"Frank")) << list;
}

TEST_F(ConvCmds, ContactsDroppedFromTheListAreInvitedWhenTheyCanBe)
{
    Peer &ivy = SignInPeer(L"ivy", L"ivy-pw");
    Peer &dave = SignInPeer(L"dave", L"dave-pw");
    CComPtr<ITQConference> conference;
    CConversationWnd *window = Open(ivy, conference, L"Bring the others");
    ASSERT_TRUE(window);
    ASSERT_EQ(S_OK, ProvUserSetAvailability(dave.user, TQPrsAway, L"", L""));
    size_t daveSeen = dave.window.got.size();

    // The Team folder, Carol (offline) and Dave (away) dragged from Alice's
    // list: Dave is invited; one message names Carol and says that the
    // folder is no contact.
    CContactsCtrl &list = *main.GetContactsCtrl();
    CContactsTree &tree = list.Tree();
    ASSERT_TRUE(PumpUntil([&] { return Row(L"Team") && !tree.IsFilling(); }));
    list.ExpandFolder(L"Team");
    ASSERT_TRUE(PumpUntil([&] {
        return Row(L"Carol") && Row(L"Dave") && Row(L"Dave")->object &&
               ProvContactGetAvailability(Row(L"Dave")->object) == TQPrsAway;
    }));
    tree.SelectOnly(Row(L"Team"));
    Row(L"Carol")->SetSelected(true);
    Row(L"Dave")->SetSelected(true);
    ASSERT_EQ(3, tree.CountSelected());
    CContactDataObject *rows = new CContactDataObject(&tree, 3, nullptr);
    IDropTarget *drop = window->GetDropTarget();
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    POINTL at = {0, 0};
    wb::ClearBoxes();
    ASSERT_EQ(S_OK, drop->DragEnter(rows, 0, at, &effect));
    EXPECT_EQ((DWORD)DROPEFFECT_COPY, effect);
    ASSERT_EQ(S_OK, drop->Drop(rows, 0, at, &effect));
    rows->Release();
    const EventWindow::Received *invitation = Next(dave, WM_PROV_INVITATION, daveSeen);
    ASSERT_TRUE(invitation && invitation->record->conference);
    ASSERT_EQ(1u, wb::Boxes().size());
    const std::wstring &text = wb::Boxes()[0].text;
    EXPECT_NE(std::wstring::npos, text.find(L"Carol"));
    EXPECT_EQ(std::wstring::npos, text.find(L"Dave"));
    EXPECT_NE(std::wstring::npos, text.find(L"\r\n\r\n" + Str(LoadResString(IDS_DROP_NOT_CONTACTS))));
}

// ---- saving -------------------------------------------------------------------------

TEST_F(ConvCmds, AConversationIsSavedReopenedAndAFailedSaveAtClosingKeepsTheWindow)
{
    Peer &erin = SignInPeer(L"erin", L"erin-pw");
    CComPtr<ITQConference> conference;
    CConversationWnd *window = Open(erin, conference, L"Erin asks: shall we keep this?");
    ASSERT_TRUE(window);
    TypeAndEnter(window, L"Yes, saved as text");
    ASSERT_TRUE(PumpUntil([&] { return Shows(window, L"Yes, saved as text"); }));

    // Save As on the log folder with today's name; the file starts with the
    // byte-order mark and holds the participants and both messages.
    const std::wstring folder = TempFolder();
    const std::wstring first = folder + L"first.txt";
    DeleteFileW(first.c_str());
    wb::AnswerFileDialog(first);
    Command(window, ID_SAVE_AS);
    ASSERT_EQ(1u, wb::FileDialogs().size());
    EXPECT_TRUE(wb::FileDialogs()[0].save);
    EXPECT_EQ(L"TQ240313.txt", wb::FileDialogs()[0].initialFile) << "the bench's clock is 13 March 2024";
    EXPECT_EQ(L"txt", wb::FileDialogs()[0].defaultExtension);
    std::string bytes = ReadBytes(first);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ("\xEF\xBB\xBF", bytes.substr(0, 3));
    const std::wstring saved = FromUtf8(bytes.substr(3));
    for (const wchar_t *part : {L"Alice Demo", L"Erin", L"shall we keep this?", L"Yes, saved as text"})
        EXPECT_NE(std::wstring::npos, saved.find(part)) << part;
    EXPECT_EQ(L"first.txt", window->GetLastSavedName());

    // Save writes the same file again without asking. (The history the
    // window shows may hold the line already, from an earlier run.)
    auto times = [&](const wchar_t *text) {
        const std::wstring shown = Transcript(window);
        size_t n = 0;
        for (size_t at = shown.find(text); at != std::wstring::npos; at = shown.find(text, at + 1))
            n++;
        return n;
    };
    const size_t before = times(L"One more line");
    Say(conference, L"One more line");
    ASSERT_TRUE(PumpUntil([&] { return times(L"One more line") > before; }));
    Command(window, ID_KEY_SAVE);
    EXPECT_EQ(1u, wb::FileDialogs().size());
    EXPECT_NE(std::wstring::npos, FromUtf8(ReadBytes(first)).find(L"One more line"));

    // Open shows the file in the system's editor, by full path, quoted.
    wb::AnswerFileDialog(first);
    Command(window, ID_OPEN_SAVED);
    ASSERT_FALSE(wb::ShellLaunches().empty());
    const wb::ShellRecord &open = wb::ShellLaunches().back();
    EXPECT_NE(std::wstring::npos, open.file.find(L"\\notepad.exe"));
    EXPECT_EQ(L"\"" + first + L"\"", open.parameters);

    // Closing asks; Yes with a file in a folder that does not exist fails:
    // the user is told and the window stays.
    onDialog = [](HWND) { return IDYES; };
    const std::wstring nowhere = folder + L"missing-folder\\lost.txt";
    wb::AnswerFileDialog(nowhere);
    wb::ClearBoxes();
    EXPECT_FALSE(window->Close(false));
    EXPECT_TRUE(window->IsCloseCancelled());
    ASSERT_EQ(1u, dialogs.size()) << "the save question";
    bool told = false;
    for (const wb::BoxRecord &box : wb::Boxes())
        told = told || box.text.find(nowhere) != std::wstring::npos;
    EXPECT_TRUE(told) << "the failed save is reported";
    EXPECT_TRUE(IsWindow(window->m_hWnd));
    // Yes with the dialog cancelled keeps it too; No closes.
    EXPECT_FALSE(window->Close(false));
    EXPECT_TRUE(IsWindow(window->m_hWnd));
    onDialog = [](HWND) { return IDNO; };
    EXPECT_TRUE(window->Close(false));
}

// ---- files --------------------------------------------------------------------------

TEST_F(ConvCmds, FilesSentFromTheMenuAndByADropArriveWholeWithinTheLimit)
{
    Peer &frank = SignInPeer(L"frank", L"frank-pw");
    CComPtr<ITQConference> conference;
    CConversationWnd *window = Open(frank, conference);
    ASSERT_TRUE(window);
    size_t seen = frank.window.got.size();

    // From the menu: the dialog, then the file is offered with the digest
    // of its content. Alice's limit is 1 KB: a file of exactly 1024 bytes goes.
    const std::wstring exact = MakeFile(L"exact.bin", 1024);
    wb::AnswerFileDialog(exact);
    Command(window, ID_CHOOSE_FILE);
    ASSERT_EQ(1u, wb::FileDialogs().size());
    EXPECT_EQ(Str(LoadResString(IDS_SEND_FILE)), wb::FileDialogs()[0].title);
    EXPECT_TRUE(Offered(frank, seen, exact));

    // Dropped: three files, in the order of the list.
    std::vector<std::wstring> three = {MakeFile(L"one.txt", 10, 'a'), MakeFile(L"two.txt", 20, 'b'),
                                       MakeFile(L"three.txt", 30, 'c')};
    IDropTarget *drop = window->GetDropTarget();
    ASSERT_TRUE(drop);
    BlockData files(CF_HDROP, FileList(three));
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    POINTL at = {0, 0};
    ASSERT_EQ(S_OK, drop->DragEnter(&files, 0, at, &effect));
    EXPECT_EQ((DWORD)DROPEFFECT_COPY, effect);
    drop->DragOver(0, at, &effect);
    EXPECT_EQ((DWORD)DROPEFFECT_MOVE, effect);
    drop->DragOver(MK_CONTROL, at, &effect);
    EXPECT_EQ((DWORD)DROPEFFECT_COPY, effect) << "Control turns move into copy";
    ASSERT_EQ(S_OK, drop->Drop(&files, 0, at, &effect));
    for (const std::wstring &path : three)
        EXPECT_TRUE(Offered(frank, seen, path));

    // One byte over the limit is refused before anything is sent, with the
    // size and the limit named; so is a file of 4 GB and 100 bytes, whose
    // low 32 bits alone would look small.
    const std::wstring over = MakeFile(L"over.bin", 1025);
    const std::wstring huge = TempFolder() + L"huge.bin";
    {
        HANDLE file = CreateFileW(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        DWORD ignored = 0;
        DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
        LARGE_INTEGER size;
        size.QuadPart = 0x100000064LL;
        ASSERT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(file));
        CloseHandle(file);
    }
    struct Refused {
        std::wstring path;
        const wchar_t *size;
    };
    for (const Refused &refused : {Refused{over, L"1025"}, Refused{huge, L"4294967396"}}) {
        wb::ClearBoxes();
        EXPECT_FALSE(window->SendFile(refused.path.c_str()));
        ASSERT_EQ(1u, wb::Boxes().size());
        EXPECT_NE(std::wstring::npos, wb::Boxes()[0].text.find(refused.size)) << wb::Boxes()[0].text;
    }
    DeleteFileW(huge.c_str());
    // A path that names no readable file (none at all, a folder) is named
    // to the user.
    for (const std::wstring &unreadable : {TempFolder() + L"no-such-file.bin", TempFolder()}) {
        wb::ClearBoxes();
        EXPECT_FALSE(window->SendFile(unreadable.c_str()));
        ASSERT_EQ(1u, wb::Boxes().size());
        EXPECT_NE(std::wstring::npos, wb::Boxes()[0].text.find(unreadable)) << wb::Boxes()[0].text;
    }
    // Nothing was offered for them: the next offer Frank sees is this one.
    const std::wstring last = MakeFile(L"last.txt", 5);
    LentPayload lent(PostedFilePath, last.c_str());
    ASSERT_EQ(1, SendMessageW(window->m_hWnd, WM_CONV_SEND_FILE, 0, (LPARAM)lent.Id()));
    EXPECT_TRUE(Offered(frank, seen, last));

    // The main window's file sending (a "tqim:" sendFile once asked): the
    // file goes from the conversation with the user, and is offered.
    const std::wstring sent = MakeFile(L"sent.txt", 12);
    EXPECT_TRUE(main.SendFile(_bstr_t(L"frank"), _bstr_t(sent.c_str())));
    EXPECT_TRUE(Offered(frank, seen, sent));
}

// Files offered to Alice: each shows as a link in the transcript and joins
// the available files with its sender; with "AlwaysDownload" it is fetched
// into the download folder beside an earlier file of the same name, once
// the sender's upload has ended (the offer comes when it starts);
// a link click fetches an offer where the save dialog says, or shows the
// copy already in the download folder. Fetched files carry the offer's
// digest.
TEST_F(ConvCmds, OfferedFilesAreListedAndFetchedWhole)
{
    CComPtr<ITQConference> conference;
    std::wstring folder;
    CConversationWnd *window = OpenWithOtto(conference, L"downloads", folder);
    ASSERT_TRUE(window);
    Peer &otto = *peers.back();
    for (const wchar_t *name : {L"report.bin", L"report(1).bin", L"report(2).bin", L"notes.txt", L"chosen.txt"})
        DeleteFileW((folder + name).c_str());
    {
        std::ofstream out((folder + L"report.bin").c_str(), std::ios::binary);
        out << "an earlier report";
    }
    const std::wstring report = MakeFile(L"report.bin", 900, 'r'), notes = MakeFile(L"notes.txt", 700, 'n');
    struct Restore {
        ~Restore()
        {
            g_prefsStore.SetAlwaysDownload(0);
            g_prefsStore.SetDownloadToPath(1);
        }
    } restore;
    g_prefsStore.SetDownloadPath(_bstr_t(folder.c_str()));
    g_prefsStore.SetDownloadToPath(1);
    g_prefsStore.SetAlwaysDownload(1);

    std::vector<CComPtr<ITQFileTransfer>> sent; // kept until the uploads end
    auto offer = [&](const std::wstring &path) {
        CComPtr<ITQFileTransfer> file;
        ASSERT_EQ(S_OK, ProvConferenceCreateFileObject(conference, &file));
        ASSERT_EQ(S_OK, ProvFileTransferSetName(file, _bstr_t(path.c_str())));
        ASSERT_EQ(S_OK, ProvFileTransferSend(file));
        sent.push_back(file);
    };
    // The digest of offer n as the record keeps it.
    auto offerHash = [&](int n) {
        for (int i = 0; i < window->Record().m_entries.GetCount(); i++) {
            CConvElements *entry = window->Record().m_entries.GetAt(i);
            if (entry->m_type == kEntryFileOffer && n-- == 0)
                return entry->m_fileHash;
        }
        return _bstr_t();
    };
    CComPtr<ITQUser> alice = g_providerHolder->GetUser();
    auto fetched = [&](const std::wstring &path, const std::wstring &source, int n) {
        return PumpUntil(
            [&] {
                return ReadBytes(path) == ReadBytes(source) &&
                       ProvUserDoesHashMatch(alice, path.c_str(), offerHash(n)) == 1;
            },
            60000);
    };

    offer(report);
    ASSERT_TRUE(PumpUntil([&] { return window->AvailableFiles().GetCount() == 1; }));
    ASSERT_TRUE(offerHash(0).length());
    EXPECT_TRUE(fetched(folder + L"report(1).bin", report, 0)) << "fetched beside the earlier file";
    EXPECT_EQ("an earlier report", ReadBytes(folder + L"report.bin"));

    g_prefsStore.SetAlwaysDownload(0);
    offer(notes);
    ASSERT_TRUE(PumpUntil([&] { return window->AvailableFiles().GetCount() == 2; }));
    struct Listed {
        const wchar_t *name;
        int number;
    };
    const Listed listed[] = {{L"report.bin", 1}, {L"notes.txt", 2}};
    for (int i = 0; i < 2; i++) {
        CAvailFile *file = window->AvailableFiles().GetAt(i);
        ASSERT_TRUE(file);
        EXPECT_EQ(listed[i].name, Str(file->m_fileName));
        EXPECT_EQ(listed[i].number, file->m_number);
        EXPECT_EQ(L"Otto", Str(file->m_thirdText));
        EXPECT_NE(std::wstring::npos, Transcript(window).find(listed[i].name));
    }
    InitMenu(window);
    EXPECT_FALSE(Grayed(Menu(window), ID_AVAILABLE_FILES));
    EXPECT_TRUE(offerHash(1).length()) << "both offers are in the record";

    // The links, found by their hidden keys. Without the download folder
    // the save dialog chooses the place.
    auto link = [&](const wchar_t *key) {
        FINDTEXTEXW find = {{0, -1}, key, {0, 0}};
        const LRESULT at = SendMessageW(window->Viewer().Transcript().m_hWnd, EM_FINDTEXTEXW, FR_DOWN, (LPARAM)&find);
        return CHARRANGE{(LONG)at, (LONG)at + 12};
    };
    auto uploads = [&] {
        int ended = 0;
        for (const EventWindow::Received &r : otto.window.got)
            ended += r.message == WM_PROV_FILEPROGRESS && r.record && r.record->kind == TQProgressUploaded;
        return ended;
    };
    ASSERT_TRUE(PumpUntil([&] { return uploads() == 2; }, 60000)) << "the server keeps the file from then on";
    g_prefsStore.SetDownloadToPath(0);
    const std::wstring chosen = folder + L"chosen.txt";
    wb::AnswerFileDialog(chosen);
    window->Viewer().OpenLink(link(L"[1]"));
    EXPECT_TRUE(fetched(chosen, notes, 1));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + L"notes.txt").c_str())) << "not fetched unasked";

    // With the download folder, a file fetched there already is shown
    // rather than fetched again.
    g_prefsStore.SetDownloadToPath(1);
    std::vector<std::wstring> shown;
    void (*showInFolder)(const wchar_t *) = g_convShowInFolder;
    static std::vector<std::wstring> *seen = nullptr;
    seen = &shown;
    g_convShowInFolder = [](const wchar_t *path) { seen->push_back(path); };
    window->Viewer().OpenLink(link(L"[0]"));
    g_convShowInFolder = showInFolder;
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(ReadBytes(report), ReadBytes(shown[0])) << Str(_bstr_t(shown[0].c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + L"report(2).bin").c_str()));

    // Text that only looks like a link is no offer.
    wb::ClearBoxes();
    window->Viewer().OpenLink(CHARRANGE{0, 3});
    EXPECT_EQ(1u, wb::Boxes().size());
}

// A download that "AlwaysDownload" started is asked for again while the
// sender's upload runs; when the window closes first, the user is told
// which file will not come.
TEST_F(ConvCmds, ClosingNamesTheDownloadsStillWaitingForTheSender)
{
    CComPtr<ITQConference> conference;
    std::wstring folder;
    CConversationWnd *window = OpenWithOtto(conference, L"waiting", folder);
    ASSERT_TRUE(window);
    struct Restore {
        TestServerControl &server;
        ~Restore()
        {
            server.Send("files clear");
            g_prefsStore.SetAlwaysDownload(0);
        }
    } restore{server};
    g_prefsStore.SetDownloadPath(_bstr_t(folder.c_str()));
    g_prefsStore.SetDownloadToPath(1);
    g_prefsStore.SetAlwaysDownload(1);
    // The upload hangs: the server never holds the file.
    server.Send(R"(files set {"path":"upload","stall":true})");
    const std::wstring slow = MakeFile(L"slow-upload.bin", 600, 's');
    CComPtr<ITQFileTransfer> file;
    ASSERT_EQ(S_OK, ProvConferenceCreateFileObject(conference, &file));
    ASSERT_EQ(S_OK, ProvFileTransferSetName(file, _bstr_t(slow.c_str())));
    ASSERT_EQ(S_OK, ProvFileTransferSend(file));
    ASSERT_TRUE(PumpUntil([&] { return window->AvailableFiles().GetCount() == 1; }));
    wb::ClearBoxes();
    onDialog = [](HWND dialog) { return convlive::IsSaveQuestion(dialog) ? IDNO : IDOK; };
    SendMessageW(window->m_hWnd, WM_CLOSE, 0, 0);
    PurgeConversationWindows();
    EXPECT_EQ(0, CountConversationWindows());
    bool named = false;
    for (const wb::BoxRecord &box : wb::Boxes())
        named = named || box.text.find(L"slow-upload.bin") != std::wstring::npos;
    EXPECT_TRUE(named) << "the file that will not come is named";
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + L"slow-upload.bin").c_str()));
}

TEST_F(ConvCmds, TheDropTargetTakesOnlyWhatItCanReadSafely)
{
    Peer &gina = SignInPeer(L"gina", L"gina-pw");
    CComPtr<ITQConference> conference;
    CConversationWnd *window = Open(gina, conference);
    ASSERT_TRUE(window);
    size_t seen = gina.window.got.size();
    IDropTarget *drop = window->GetDropTarget();
    ASSERT_TRUE(drop);
    POINTL at = {0, 0};
    const std::wstring file = MakeFile(L"held.txt", 4);

    // A drop without an accepted drag fails; plain text is not taken.
    DWORD effect = DROPEFFECT_COPY;
    BlockData text(CF_UNICODETEXT, std::string("h\0i\0\0\0", 6));
    EXPECT_EQ(E_FAIL, drop->Drop(&text, 0, at, &effect));
    EXPECT_EQ((DWORD)DROPEFFECT_NONE, effect);
    drop->DragEnter(&text, 0, at, &effect);
    EXPECT_EQ((DWORD)DROPEFFECT_NONE, effect);
    drop->DragOver(MK_CONTROL, at, &effect);
    EXPECT_EQ((DWORD)DROPEFFECT_NONE, effect);

    // The contact format on another program's object is not believed.
    BlockData contacts(RegisterClipboardFormatW(L"OstrelQuilletContact"), std::string(8, '\1'));
    drop->DragEnter(&contacts, 0, at, &effect);
    EXPECT_EQ((DWORD)DROPEFFECT_NONE, effect);

    // A file list that does not end inside its block gives no file, and a
    // drag that left holds nothing.
    BlockData unended(CF_HDROP, FileList({file}, false).substr(0, sizeof(DROPFILES) + 6));
    drop->DragEnter(&unended, 0, at, &effect);
    EXPECT_EQ(S_OK, drop->Drop(&unended, 0, at, &effect));
    BlockData list(CF_HDROP, FileList({file}));
    drop->DragEnter(&list, 0, at, &effect);
    drop->DragLeave();
    EXPECT_EQ(E_FAIL, drop->Drop(&list, 0, at, &effect));

    // Only a proper drop reaches the conference.
    drop->DragEnter(&list, 0, at, &effect);
    EXPECT_EQ(S_OK, drop->Drop(&list, MK_CONTROL, at, &effect));
    EXPECT_EQ((DWORD)DROPEFFECT_COPY, effect);
    EXPECT_TRUE(Offered(gina, seen, file));
    wb::Pump();
    for (size_t i = seen; i < gina.window.got.size(); i++)
        EXPECT_NE((UINT)WM_PROV_FILERECEIVED, gina.window.got[i].message) << "one offer only";
    seen = gina.window.got.size();

    // Sixty files that cannot be read, a readable one among them: nothing
    // is shown inside the drop (the dropping program waits for it to
    // return); then one message names them, and the readable one is offered.
    std::vector<std::wstring> dropped;
    for (int i = 0; i < 60; i++)
        dropped.push_back(TempFolder() + L"missing-" + std::to_wstring(i) + L".bin");
    const std::wstring among = MakeFile(L"among.txt", 3);
    dropped.insert(dropped.begin() + 30, among);
    BlockData many(CF_HDROP, FileList(dropped));
    bool dropping = false;
    int boxesInDrop = 0;
    wb::SetBoxCallback([&](HWND) { boxesInDrop += dropping; });
    wb::ClearBoxes();
    drop->DragEnter(&many, 0, at, &effect);
    dropping = true;
    EXPECT_EQ(S_OK, drop->Drop(&many, 0, at, &effect));
    dropping = false;
    EXPECT_EQ(0, boxesInDrop);
    EXPECT_TRUE(PumpUntil([] { return !MessageBoxes().empty(); }));
    wb::Pump();
    wb::SetBoxCallback(nullptr);
    ASSERT_EQ(1u, MessageBoxes().size());
    const std::wstring told = MessageBoxes()[0].text;
    EXPECT_NE(std::wstring::npos, told.find(dropped[0])) << told;
    EXPECT_EQ(std::wstring::npos, told.find(among)) << told;
    EXPECT_TRUE(Offered(gina, seen, among));
}

} // namespace
