// CHistoryWnd: a top-level window that shows one personal history file in
// a read-only transcript (the view, a CHistoryViewer over a rich-edit
// control, id 1442, filled by the history loader), with a menu to reload,
// switch a partner's history between conversations and received
// broadcasts, copy, zoom, print and save as text, with help and the about
// box; a click on a transferred file's link fetches that file. One window
// per key (a partner's distinguished name, a room name, or
// "BroadcastSent"), registered in g_histWindows. GUI thread only.
#ifndef HISTORYWND_H
#define HISTORYWND_H

#include <windows.h>
#include <richedit.h>

#include "history/historyviewer.h"
#include "history/histwindows.h"
#include "tqatlwin.h"
#include "tqcontract.h"

#include <string>

class CHistoryXmlMgr;
class CParticipants;

class CHistoryWnd : public CWindowImpl<CHistoryWnd>, public CClosableWindow {
public:
    DECLARE_WND_CLASS(L"TQHistoryWindow")

    static const int kViewId = 1442;

    CHistoryWnd();
    ~CHistoryWnd() override;

    HWND GetHandle() const override { return m_handle; }
    const std::wstring &Key() const { return m_key; }
    void SetKey(const wchar_t *key) { m_key = key ? key : L""; }
    // Shows the file of the object (one reference kept).
    void Open(ITQHistoryFile *file);
    // Loads the whole file into the view and sets the title for the type.
    void Reload(const wchar_t *path, int type);
    CHistoryViewer &View() { return m_view; }
    HWND StatusBar() const { return m_status; }
    // 1 while the conversations are shown, 0 while the broadcasts are.
    int ListSwitch() const { return m_showConversations; }
    std::wstring BuildTitle(int type);

    BEGIN_MSG_MAP(CHistoryWnd)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    NOTIFY_HANDLER(kViewId, EN_LINK, OnLink)
    COMMAND_ID_HANDLER(1933, OnShowConversations)
    COMMAND_ID_HANDLER(1934, OnShowBroadcasts)
    COMMAND_ID_HANDLER(1937, OnRefresh)
    COMMAND_ID_HANDLER(1938, OnRefresh)
    COMMAND_ID_HANDLER(1783, OnPrint)
    COMMAND_ID_HANDLER(1883, OnPrint)
    COMMAND_ID_HANDLER(1785, OnHelpMenu)
    COMMAND_ID_HANDLER(1799, OnHelpMenu)
    COMMAND_ID_HANDLER(1831, OnSaveAsText)
    COMMAND_ID_HANDLER(1884, OnSaveAsText)
    COMMAND_ID_HANDLER(1881, OnCopy)
    COMMAND_ID_HANDLER(1889, OnContextMenuKey)
    COMMAND_ID_HANDLER(1781, OnClose)
    COMMAND_ID_HANDLER(1878, OnClose)
    COMMAND_ID_HANDLER(IDCANCEL, OnClose)
    ALT_MSG_MAP(1)
    CHAIN_MSG_MAP_MEMBER(m_view)
    END_MSG_MAP()

    // The file rendered as the saved text shows it (after the two title
    // lines): sessions with messages divided by a line of hyphens, sent
    // broadcasts with their recipients, one line per message.
    static std::wstring RenderText(CHistoryXmlMgr &doc, int type);
    // Writes the saved text: UTF-8 with its byte-order mark. False when
    // nothing was written.
    bool SaveAsText(const wchar_t *path);
    // A transferred file of the shown history: with "DownloadToPath" on, an
    // earlier copy in the download folder is shown in its folder, otherwise
    // the file is fetched into that folder (under a name of its own) and
    // opened; with it off, the user picks where to save it. Nothing without
    // a signed-in user (a notice) or when the dialog is cancelled.
    void FetchFile(const FileOffer &offer);

private:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLink(int, LPNMHDR, BOOL &);
    LRESULT OnShowConversations(WORD, WORD, HWND, BOOL &);
    LRESULT OnShowBroadcasts(WORD, WORD, HWND, BOOL &);
    LRESULT OnRefresh(WORD, WORD, HWND, BOOL &);
    LRESULT OnPrint(WORD, WORD, HWND, BOOL &);
    // Help (1785) and the about box (1799).
    LRESULT OnHelpMenu(WORD, WORD, HWND, BOOL &);
    LRESULT OnSaveAsText(WORD, WORD, HWND, BOOL &);
    LRESULT OnCopy(WORD, WORD, HWND, BOOL &);
    LRESULT OnContextMenuKey(WORD, WORD, HWND, BOOL &);
    LRESULT OnClose(WORD, WORD, HWND, BOOL &);
    void OnFinalMessage(HWND) override {}
    void ShowList(int conversations);
    void Place();

    friend CHistoryWnd *OpenHistoryWindow(const wchar_t *key, ITQHistoryFile *file);

    HWND m_handle = nullptr;
    std::wstring m_key;
    // The file to open once the view is made (during Create).
    ITQHistoryFile *m_opening = nullptr;
    CComPtr<ITQHistoryFile> m_file;
    int m_type = 1;
    std::wstring m_convPath, m_broadcastPath;
    int m_showConversations = 1;
    HWND m_status = nullptr;
    HMENU m_menu = nullptr;
    CHistoryViewer m_view;
};

// Opening (GUI thread): an open window of the key is brought forward;
// otherwise a window is created on the file, when there is one. Each
// answers the window, or null.
CHistoryWnd *OpenHistoryWindow(const wchar_t *key, ITQHistoryFile *file);
CHistoryWnd *ShowHistoryForContact(ITQContact *contact);
CHistoryWnd *ShowBroadcastHistory();
// A conversation window's history command: a window for each participant
// other than the user (`own`, a distinguished name), each on that
// participant's own file; the last window shown, or null.
CHistoryWnd *ShowHistoryForParticipants(CParticipants &participants, const wchar_t *own);
// A chat room's history command: the window keyed by the room's name.
CHistoryWnd *ShowChatRoomHistory(const wchar_t *room);
CHistoryWnd *FindHistoryWindowByKey(const wchar_t *key);

// Opens a folder with a file selected (ShowFileInFolder); tests replace it.
extern void (*g_historyShowInFolder)(const wchar_t *path);

#endif
