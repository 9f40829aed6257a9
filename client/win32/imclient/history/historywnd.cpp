// The history window: creation and placement, loading, the menu commands,
// the view's messages and links, and saving as text.
#include "historywnd.h"

#include "historysave.h"
#include "historystore.h"
#include "historyxmlmgr.h"
#include "about/aboutdlg.h"
#include "conversation/participants.h"
#include "controls/accelhook.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/clientseams.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "core/appcontrollerlink.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "util/clutilfiles.h"
#include "util/clutilhelp.h"
#include "util/shellhelp.h"
#include "util/bstrtext.h"

#include <commctrl.h>
#include <commdlg.h>

namespace {

// The type values as ProvHistoryFileGetType answers them. BuildTitle picks the title by them, and
// Open decides by kConversation whether the menu keeps its two list items.
const int kConversation = 1, kChat = 2, kBroadcastsReceived = 4, kBroadcastsSent = 8;
const wchar_t kSentKey[] = L"BroadcastSent";

// Puts value into the resource string id. The buffer holds the format's length plus the value's
// plus a terminator, so a format of 20 characters and a name of 10 get 31. The value must not be
// null, since wcslen reads it.
std::wstring Format(UINT id, const wchar_t *value)
{
    _bstr_t format = LoadResString(id);
    std::wstring out(format.length() + wcslen(value) + 1, L'\0');
    FormatResText(&out[0], out.size(), Text(format), "s", value);
    // Cuts the string at its first null; otherwise the unused rest of the buffer would go along
    // into titles and the saved text.
    out.resize(wcslen(out.c_str()));
    return out;
}

std::string Utf8(const std::wstring &text)
{
    // WideCharToMultiByte fails on a length of 0, so empty text is answered here.
    if (text.empty())
        return std::string();
    // The first call only measures, the second fills. With an explicit length no terminator is
    // counted: a single "é" gives n = 2. A failure gives 0 and so an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], n, nullptr, nullptr);
    return out;
}

} // namespace

void (*g_historyShowInFolder)(const wchar_t *path) = ShowFileInFolder;

// The 1 must match ALT_MSG_MAP(1) in the class's message map, through which the rich-edit
// control's messages reach m_view.
CHistoryWnd::CHistoryWnd() : m_view(this, 1) {}

CHistoryWnd::~CHistoryWnd()
{
    // Done in the destructor's body, while the members still exist, because OnDestroy uses
    // m_status and m_file.
    if (m_hWnd)
        DestroyWindow();
}

LRESULT CHistoryWnd::OnCreate(UINT, WPARAM, LPARAM, BOOL &)
{
    // A copy of its own for GetHandle: OnDestroy does not clear it, so it still tells which window
    // this was after m_hWnd is gone.
    m_handle = m_hWnd;
    // The default size, which Place keeps when there is no earlier window to follow. A WM_SIZE
    // that comes from this call finds neither view nor status bar, and OnSize checks for both.
    SetWindowPos(nullptr, 0, 0, 700, 700, SWP_NOZORDER | SWP_NOACTIVATE);
    HINSTANCE lang = tqatl::ResourceInstance();
    if (HICON icon = LoadIconW(lang, MAKEINTRESOURCEW(IDI_HISTORY)))
        SendMessage(WM_SETICON, ICON_BIG, (LPARAM)icon);
    // Loaded before the file is opened, because Open removes items from this menu for some types.
    m_menu = LoadMenuW(lang, MAKEINTRESOURCEW(IDM_HISTORY));
    if (m_menu)
        SetMenu(m_hWnd, m_menu);
    RECT client;
    GetClientRect(&client);
    HWND view = CreateWindowExW(0, L"RichEdit20W", L"", 0x50A10944, 0, 0, client.right, client.bottom, m_hWnd,
                                (HMENU)(INT_PTR)kViewId, nullptr, nullptr);
    // Subclassed before Reset and before any load, so that the loader's messages to the control
    // find m_view's handlers in place.
    if (view && m_view.SubclassWindow(view)) {
        m_view.Reset();
        ::ShowWindow(view, SW_HIDE);
    }
    // The file is read while the rest of the window is made.
    if (ITQHistoryFile *file = m_opening) {
        // m_opening is a borrowed pointer: the caller of OpenHistoryWindow holds the reference
        // until Create returns. Open takes the window's own reference in m_file, so the borrowed
        // one is dropped here.
        m_opening = nullptr;
        Open(file);
    }
    m_status = CreateWindowExW(0, STATUSCLASSNAMEW, L"", 0x50000800, 0, 0, 0, 0, m_hWnd, nullptr, nullptr, nullptr);
    if (m_status) {
        // A right edge of -1 makes the single part reach to the end of the bar, so the download
        // notices get its whole width.
        int parts[1] = {-1};
        ::SendMessageW(m_status, SB_SETPARTS, 1, (LPARAM)parts);
    }
    // This window joins g_histWindows only after Create has returned, so the rectangle Place asks
    // for cannot be its own.
    Place();
    // For a type other than kConversation, Open has already deleted both items, and there is
    // nothing left to mark.
    if (m_menu)
        CheckMenuRadioItem(m_menu, 1933, 1934, 1933, MF_BYCOMMAND);
    // Paired with RemoveAccelHook in OnDestroy.
    InstallAccelHook(m_hWnd, IDA_HISTORY);
    return 0;
}

// Cascades from the last history window, or centres in the work area when there is none. With a
// last rectangle of (100, 100, 800, 800) and a step of 20, the new window goes to (120, 120) with
// the same 700 by 700 size.
void CHistoryWnd::Place()
{
    RECT last = {0, 0, 0, 0};
    g_histWindows.GetLastWindowRect(&last);
    // A rectangle still at its initial zeros, or one without width, counts as no earlier window.
    if ((last.left || last.top) && last.right > last.left) {
        int step = GetSystemMetrics(SM_CYMENUSIZE);
        SetWindowPos(nullptr, last.left + step, last.top + step, last.right - last.left, last.bottom - last.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    RECT work = {0, 0, 0, 0}, self;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(&self);
    int w = self.right - self.left, h = self.bottom - self.top;
    // In a work area of 1920 by 1040 a 700 by 700 window gets left (1920 - 700) / 2 = 610 and top
    // 170. Adding the area's own origin keeps this right when a taskbar sits at the left or top.
    SetWindowPos(nullptr, work.left + (work.right - work.left - w) / 2, work.top + (work.bottom - work.top - h) / 2, 0,
                 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Ends the window but not the object: neither this handler nor the empty OnFinalMessage deletes
// it. With m_file released and m_status null, a later SaveAsText answers false and status texts
// are skipped.
LRESULT CHistoryWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    RemoveAccelHook();
    if (m_status)
        ::DestroyWindow(m_status);
    m_status = nullptr;
    m_file.Release();
    // Told while m_hWnd still holds the handle, which identifies the closed window to the
    // receiver.
    if (g_appControllerLink)
        g_appControllerLink->PostHistoryWindowClosed(m_hWnd);
    return 0;
}

// The status bar places itself when it gets WM_SIZE, so it goes first and is measured afterwards.
// In a client area 600 high with a bar of 22 the view gets 578; when the bar takes everything, the
// height is held at 0 instead of going negative.
LRESULT CHistoryWnd::OnSize(UINT, WPARAM wParam, LPARAM lParam, BOOL &)
{
    int statusHeight = 0;
    if (m_status) {
        ::SendMessageW(m_status, WM_SIZE, wParam, lParam);
        RECT r;
        ::GetWindowRect(m_status, &r);
        statusHeight = r.bottom - r.top;
    }
    if (m_view.m_hWnd)
        ::MoveWindow(m_view.m_hWnd, 0, 0, LOWORD(lParam), HIWORD(lParam) > statusHeight ? HIWORD(lParam) - statusHeight : 0,
                     TRUE);
    return 0;
}

// Chat and sent-broadcast titles need no provider. The others look the partner up by m_key and
// answer an empty string when there is no user or no such contact; a contact without a display
// name is shown by its user ID.
std::wstring CHistoryWnd::BuildTitle(int type)
{
    if (type == kChat)
        return Format(IDS_HISTORY_TITLE_CHAT, m_key.c_str());
    if (type == kBroadcastsSent)
        return std::wstring(Text(LoadResString(IDS_HISTORY_TITLE_SENT)));
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user)
        return std::wstring();
    CComPtr<ITQContact> contact;
    if (FAILED(ProvUserFindContactByUserID(user, m_key.c_str(), &contact)) || !contact)
        return std::wstring();
    _bstr_t name = ProvContactGetDisplayName(contact);
    if (!name.length())
        name = ProvContactGetDisplayUserID(contact);
    return Format(type == kBroadcastsReceived ? IDS_HISTORY_TITLE_BROADCASTS : IDS_HISTORY_TITLE_CONV, Text(name));
}

// Only a conversation file brings a second path, for the received broadcasts. m_type keeps the
// type of the opened file, so it stays kConversation while the broadcasts are shown; ShowList and
// OnRefresh rely on that, and m_showConversations tells which list is up.
void CHistoryWnd::Open(ITQHistoryFile *file)
{
    if (!file)
        return;
    m_file = file;
    m_type = ProvHistoryFileGetType(file);
    std::wstring path = Text(ProvHistoryFileGetFileName(file));
    if (m_type == kConversation) {
        m_convPath = path;
        m_broadcastPath = Text(ProvHistoryFileGetBroadcastFileName(file));
    } else if (m_menu) {
        // No conversations/broadcasts switch: its two items and separator.
        DeleteMenu(m_menu, 1933, MF_BYCOMMAND);
        DeleteMenu(m_menu, 1934, MF_BYCOMMAND);
        // The separator is at position 0 only once the two items above it are gone, so this
        // deletion has to come last.
        if (HMENU view = GetSubMenu(m_menu, 1))
            DeleteMenu(view, 0, MF_BYPOSITION);
        DrawMenuBar(m_hWnd);
    }
    Reload(path.c_str(), m_type);
}

void CHistoryWnd::Reload(const wchar_t *path, int type)
{
    // The loader first: the title asks the provider.
    m_view.Load(path, type);
    ::SetWindowTextW(m_hWnd, BuildTitle(type).c_str());
}

// ---- commands -------------------------------------------------------------------

// Shows the conversations (1) or the received broadcasts (0) of a partner;
// the list already shown stays as it is.
void CHistoryWnd::ShowList(int conversations)
{
    // Files of other types have no second list to switch to, and their menu items were removed in
    // Open.
    if (m_showConversations == conversations || m_type != kConversation)
        return;
    CheckMenuRadioItem(m_menu, 1933, 1934, conversations ? 1933 : 1934, MF_BYCOMMAND);
    m_showConversations = conversations;
    Reload(conversations ? m_convPath.c_str() : m_broadcastPath.c_str(),
           conversations ? kConversation : kBroadcastsReceived);
}

LRESULT CHistoryWnd::OnShowConversations(WORD, WORD, HWND, BOOL &)
{
    ShowList(1);
    return 0;
}

LRESULT CHistoryWnd::OnShowBroadcasts(WORD, WORD, HWND, BOOL &)
{
    ShowList(0);
    return 0;
}

LRESULT CHistoryWnd::OnRefresh(WORD, WORD, HWND, BOOL &)
{
    // Other types ask the file object for its path again; a partner's history uses the two paths
    // kept by Open and reloads the list that is showing.
    if (m_type != kConversation) {
        if (m_file)
            Reload(Text(ProvHistoryFileGetFileName(m_file)), m_type);
    } else if (m_showConversations) {
        Reload(m_convPath.c_str(), kConversation);
    } else {
        Reload(m_broadcastPath.c_str(), kBroadcastsReceived);
    }
    return 0;
}

// FindMessages and FindRecipients take the session, while ReadEntry and GetRecipient take only an
// index. Each read therefore has to follow the find call for the same session.
std::wstring CHistoryWnd::RenderText(CHistoryXmlMgr &doc, int type)
{
    std::wstring out;
    // Set once a session with messages has been written, so the line of hyphens stands only
    // between two such sessions: counts of 2, 0 and 3 give one divider, before the third.
    bool shown = false;
    for (long s = 0, sessions = doc.GetSessionCount(); s < sessions; s++) {
        long messages = doc.FindMessages(s);
        if (shown && messages > 0)
            out += L"-----------------------------------------------\r\n\r\n";
        if (messages > 0)
            shown = true;
        if (type == kBroadcastsSent) {
            out += Text(LoadResString(IDS_PARTICIPANTS_PREFIX));
            for (long i = 0, n = doc.FindRecipients(s); i < n; i++) {
                if (i)
                    out += L", ";
                out += Text(doc.GetRecipient(i));
            }
            out += L"\r\n";
        }
        for (long i = 0; i < messages; i++) {
            HistoryEntry e;
            // An entry that cannot be read is left out, and the rest still follow.
            if (doc.ReadEntry(i, false, e))
                out += std::wstring(Text(e.sender)) + L" " + Text(e.time) + L": " + Text(e.text) + L"\r\n";
        }
    }
    return out;
}

// Parses the file anew in a document of its own, so the result does not depend on how far the view
// has been filled.
bool CHistoryWnd::SaveAsText(const wchar_t *path)
{
    if (!m_file || !path)
        return false;
    CHistoryXmlMgr doc;
    if (!doc.LoadFile(Text(ProvHistoryFileGetFileName(m_file))))
        return false;
    std::wstring body = RenderText(doc, m_type);
    // Checked before CreateFileW, because CREATE_ALWAYS empties an existing file at once; with
    // nothing to save, the old file stays as it was.
    if (body.empty())
        return false;
    std::wstring text = L"\t" + std::wstring(Text(LoadAppTitle())) + L"\r\n\t" + BuildTitle(m_type) + L"\r\n\r\n" + body;
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    std::string bytes = "\xEF\xBB\xBF" + Utf8(text);
    DWORD wrote = 0;
    // A short write counts as a failure too: 600 of 1000 bytes written answers false.
    bool ok = WriteFile(h, bytes.data(), (DWORD)bytes.size(), &wrote, nullptr) && wrote == bytes.size();
    CloseHandle(h);
    return ok;
}

LRESULT CHistoryWnd::OnPrint(WORD, WORD, HWND, BOOL &)
{
    // The window's title already names the list that is showing, so the printed heading matches
    // it; at most 399 characters are taken.
    wchar_t title[400] = L"";
    ::GetWindowTextW(m_hWnd, title, 400);
    m_view.Print(Text(LoadAppTitle()), title);
    return 0;
}

LRESULT CHistoryWnd::OnHelpMenu(WORD, WORD id, HWND, BOOL &)
{
    if (id == ID_HELP) {
        OpenHelpPage();
    } else {
        CAboutDlg about;
        about.DoModal(::GetActiveWindow());
    }
    return 0;
}

LRESULT CHistoryWnd::OnSaveAsText(WORD, WORD, HWND, BOOL &)
{
    _bstr_t path;
    if (PromptSaveAsText(m_hWnd, path))
        SaveAsText(Text(path));
    return 0;
}

LRESULT CHistoryWnd::OnCopy(WORD, WORD, HWND, BOOL &)
{
    m_view.CopyWhenFocused();
    return 0;
}

LRESULT CHistoryWnd::OnContextMenuKey(WORD, WORD, HWND, BOOL &)
{
    // (-1, -1) is the position Windows itself gives for a context menu asked for by keyboard.
    if (GetFocus() == m_view.m_hWnd)
        m_view.ShowContextMenu(-1, -1);
    return 0;
}

LRESULT CHistoryWnd::OnClose(WORD, WORD, HWND, BOOL &)
{
    DestroyWindow();
    return 0;
}

// The control sends EN_LINK for several mouse messages over a link, such as moves and the button
// going down. Acting only on the button's release opens the target once per click. The cast holds
// because ENLINK begins with its NMHDR.
LRESULT CHistoryWnd::OnLink(int, LPNMHDR header, BOOL &)
{
    const ENLINK *link = reinterpret_cast<const ENLINK *>(header);
    if (link->msg != WM_LBUTTONUP)
        return 0;
    // Web and mail addresses open, and the file entries the view made from
    // the file's own records fetch their file; nothing else a file may hold.
    TranscriptLink target = m_view.ResolveLink(link->chrg);
    if (target.kind == TranscriptLink::kWeb || target.kind == TranscriptLink::kMail) {
        _bstr_t open;
        // The address opened is the one the confirmation hands back, not the link's own target; a
        // refusal or an empty answer opens nothing.
        if (m_view.ConfirmConnectToInternet(Text(target.target), &open) && open.length())
            CShell().Open(m_hWnd, Text(open));
    } else if (target.kind == TranscriptLink::kFileOffer && target.offer) {
        FetchFile(*target.offer);
    } else {
        ShowMessageBox(Text(LoadResString(IDS_ERR_FILE_LINK_INVALID)), MB_ICONINFORMATION);
    }
    return 0;
}

// The name points into the offer's own string, so the offer must stay alive until this returns,
// also while the save dialog is open.
void CHistoryWnd::FetchFile(const FileOffer &offer)
{
    const wchar_t *name = Text(offer.fileName);
    _bstr_t target;
    bool openAfter = false;
    if (g_prefsStore.GetDownloadToPath()) {
        if (m_status)
            ::SetWindowTextW(m_status, Format(IDS_FILE_FETCHING, name).c_str());
        _bstr_t folder = g_prefsStore.GetDownloadPath();
        // Size and hash go along with the name, as another file may well have the same name.
        _bstr_t earlier = FindDownloadedFile(name, Text(offer.fileSize), Text(offer.fileHash), Text(folder));
        if (earlier.length()) {
            if (m_status)
                ::SetWindowTextW(m_status, Format(IDS_FILE_DOWNLOADED, name).c_str());
            g_historyShowInFolder(Text(earlier));
            return;
        }
        target = DownloadTargetIn(Text(folder), name);
        openAfter = true;
    } else if (!AskSaveOfferedFile(m_hWnd, name, target)) {
        return;
    }
    // Asked for only now, so a copy that was downloaded earlier is shown even when nobody is
    // signed in.
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user) {
        ShowMessageBox(Text(LoadResString(IDS_ERR_USER_NOT_FOUND)), MB_ICONINFORMATION);
        return;
    }
    CComPtr<ITQFileTransfer> transfer;
    if (SUCCEEDED(ProvUserCreateFileObject(user, _bstr_t(m_key.c_str()), &transfer)) && transfer)
        ProvFileTransferGetFileByIDandOpen(transfer, offer.fileId, offer.fileName, target, openAfter ? 1 : 0);
}

// ---- opening ----------------------------------------------------------------------

CHistoryWnd *FindHistoryWindowByKey(const wchar_t *key)
{
    for (void *item = g_histWindows.GetFirst(); item; item = g_histWindows.GetNext()) {
        // The list holds untyped pointers that were stored as CClosableWindow. They must be cast
        // back to that same type first: CHistoryWnd has two bases, and a direct cast from void to
        // it could give a wrong address. Keys compare without regard to case, and a null key
        // matches nothing.
        CHistoryWnd *w = dynamic_cast<CHistoryWnd *>(static_cast<CClosableWindow *>(item));
        if (w && key && !lstrcmpiW(w->Key().c_str(), key))
            return w;
    }
    return nullptr;
}

CHistoryWnd *OpenHistoryWindow(const wchar_t *key, ITQHistoryFile *file)
{
    if (CHistoryWnd *open = FindHistoryWindowByKey(key)) {
        if (open->m_hWnd)
            SetForegroundWindow(open->m_hWnd);
        return open;
    }
    if (!file)
        return nullptr;
    CHistoryWnd *w = new CHistoryWnd;
    // The key and m_opening are set before Create, because WM_CREATE arrives inside that call and
    // already loads the file and builds the title from the key.
    w->SetKey(key);
    // Opened on the file as soon as its view exists (OnCreate).
    w->m_opening = file;
    if (!w->Create(nullptr, tqatl::RectArg(), L"", 0x12CF0000)) {
        // The window is not in g_histWindows yet, so deleting it leaves no dangling entry there.
        delete w;
        return nullptr;
    }
    g_histWindows.AddTail(static_cast<CClosableWindow *>(w));
    return w;
}

CHistoryWnd *ShowHistoryForContact(ITQContact *contact)
{
    if (!contact)
        return nullptr;
    _bstr_t key = ProvContactGetDN(contact);
    // Looked for before the history file is opened, so bringing a window forward costs no file
    // access. OpenHistoryWindow needs no file when the key is already open.
    if (CHistoryWnd *open = FindHistoryWindowByKey(Text(key)))
        return OpenHistoryWindow(Text(key), nullptr), open;
    CComPtr<ITQHistoryFile> file;
    // Attach takes over the reference the call returns without adding one; when there is no file,
    // OpenHistoryWindow answers null.
    file.Attach(OpenHistoryFileForContact(contact, TQHistoryConversation));
    return OpenHistoryWindow(Text(key), file);
}

CHistoryWnd *ShowBroadcastHistory()
{
    // A fixed key stands in place of a partner's, so all sent broadcasts share one window.
    if (CHistoryWnd *open = FindHistoryWindowByKey(kSentKey))
        return OpenHistoryWindow(kSentKey, nullptr), open;
    ITQHistory *history = g_appControllerLink ? g_appControllerLink->GetHistory() : nullptr;
    if (!history || !g_appControllerLink)
        return nullptr;
    _bstr_t dn = g_appControllerLink->GetUserDN();
    CComPtr<ITQHistoryFile> file;
    if (FAILED(ProvHistoryGetHistoryFile(history, dn, L"", TQHistoryBroadcastSent, &file)) || !file)
        return nullptr;
    return OpenHistoryWindow(kSentKey, file);
}

CHistoryWnd *ShowHistoryForParticipants(CParticipants &participants, const wchar_t *own)
{
    CHistoryWnd *last = nullptr;
    for (int i = 0; i < participants.GetCount(); i++) {
        CParticipant *p = participants.GetAt(i);
        _bstr_t key = p ? HistoryParticipantDN(p) : _bstr_t();
        // Skips participants without a name to use as key, and the user. A null own is compared as
        // an empty string, which no key that gets this far equals.
        if (!key.length() || !lstrcmpiW(Text(key), own ? own : L""))
            continue;
        if (FindHistoryWindowByKey(Text(key))) {
            last = OpenHistoryWindow(Text(key), nullptr);
            continue;
        }
        // The participant's own file: the file of the whole list is only
        // its first partner's.
        CParticipants one;
        if (!one.Append(p))
            continue;
        CComPtr<ITQHistoryFile> file;
        file.Attach(CHistory(TQHistoryConversation).OpenHistoryFile(one, own));
        // A window that cannot be opened does not replace the last good one: if the first
        // participant's opens and the second's fails, the first is the answer.
        if (CHistoryWnd *w = OpenHistoryWindow(Text(key), file))
            last = w;
    }
    return last;
}

CHistoryWnd *ShowChatRoomHistory(const wchar_t *room)
{
    if (!room || !*room)
        return nullptr;
    if (FindHistoryWindowByKey(room))
        return OpenHistoryWindow(room, nullptr);
    CParticipants none;
    CComPtr<ITQHistoryFile> file;
    // For a chat the second argument is the room's name, where a conversation passes the user's
    // distinguished name, and the participant list stays empty.
    file.Attach(CHistory(TQHistoryChat).OpenHistoryFile(none, room));
    return OpenHistoryWindow(room, file);
}
