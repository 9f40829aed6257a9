// CConvViewer: the transcript pane of a conversation window, a window that
// holds the transcript renderer (CFullTextWnd, a read-only rich-edit
// control, id 1335) and adds the window's entries to it: the header line of
// a message (sender, time, colour), the message's RTF with its emoticon
// texts turned into pictures, and notice lines. A character typed into the
// transcript is handed to the conversation window (1057), which passes it
// on to the compose area.
#ifndef CONVVIEWER_H
#define CONVVIEWER_H

#include <windows.h>
#include <comdef.h>

#include <string>

#include "conversation/fileoffers.h"
#include "conversation/fulltextwnd.h"
#include "tqatlwin.h"

enum {
    kViewerControlId = 1335,
    WM_CONV_VIEWER_CHAR = WM_USER + 33, // 1057: wParam, lParam of the typed character
    WM_CONV_STATUS_TEXT = WM_USER + 85, // 1109: lParam the id of a lent text (util/postpayload.h)
    WM_CONV_ZOOMED = WM_USER + 59,      // 1083: wParam the transcript's new zoom level
    WM_CONV_VIEWER_QUERY = WM_USER + 82, // 1106: answered 1 (a conversation view is there)
};

// Opens a folder with a downloaded file selected; tests replace it.
extern void (*g_convShowInFolder)(const wchar_t *path);

class CConvViewer : public CWindowImpl<CConvViewer> {
public:
    DECLARE_WND_CLASS(L"TQConvViewer")

    // The window has its transcript control; false when it cannot be made.
    bool CreateViewer(HWND parent);
    CFullTextWnd &Transcript() { return m_transcript; }
    // Not loading history.
    bool IsReady() const { return m_transcript.IsReady(); }
    void SetShowTimestamps(bool on) { m_timestamps = on; }
    bool GetShowTimestamps() const { return m_timestamps; }

    // A message: its header line (time, sender in its colour), then the RTF
    // (8-bit) at the end, its emoticon texts as pictures. False when the
    // control took no RTF. `plain`, when given, gets the message's plain
    // text (emoticons as their text forms).
    bool AddMessage(DATE time, const wchar_t *sender, int senderNumber, std::string &rtf, _bstr_t *plain = nullptr);
    // A grey notice line.
    void AddNotice(const wchar_t *text);
    // A participant's line: their name in their colour with the time, then
    // the text (joined, left) on a line of its own.
    void AddParticipantLine(DATE time, const wchar_t *name, int senderNumber, const wchar_t *text);
    // The context menu at a screen point; -1 (the keyboard's) puts it one
    // line under the caret.
    void ShowContextMenu(LPARAM position);
    // Text size 1 (largest) to 5 (smallest); 3 is the control's own.
    void SetZoomLevel(int level);
    int GetZoomLevel() const { return m_zoom; }
    // While set the context menu's send-file item is grey.
    void SetFileSendingOff(bool off) { m_fileSendingOff = off; }

    // The save dialog for a downloaded file with `name` proposed; true with
    // the chosen full path in `path`.
    bool AskSaveFileName(const _bstr_t &name, _bstr_t &path);
    // A click on the transcript's link in `range`: web and mail addresses
    // open after the connection check, a file offer of this transcript is
    // downloaded; anything else is refused with a message.
    void OpenLink(const CHARRANGE &range);

    BEGIN_MSG_MAP(CConvViewer)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_CONV_VIEWER_QUERY, OnQuery)
    NOTIFY_HANDLER(kViewerControlId, EN_LINK, OnLink)
    ALT_MSG_MAP(1)
    MESSAGE_HANDLER(WM_CHAR, OnTranscriptChar)
    MESSAGE_HANDLER(WM_NCPAINT, OnTranscriptNcPaint)
    MESSAGE_HANDLER(WM_CONTEXTMENU, OnTranscriptContextMenu)
    MESSAGE_HANDLER(WM_INITMENUPOPUP, OnTranscriptInitMenuPopup)
    MESSAGE_HANDLER(WM_COMMAND, OnTranscriptCommand)
    // An emoticon's picture at the selection that the loader set.
    MESSAGE_HANDLER(WM_TRANSCRIPT_EMOTICON, OnTranscriptEmoticon)
    // The history loader's other messages go to the conversation window.
    MESSAGE_HANDLER(WM_TRANSCRIPT_ADDENTRY, ForwardToWindow)
    MESSAGE_HANDLER(WM_TRANSCRIPT_ADDENTRIES, ForwardToWindow)
    MESSAGE_HANDLER(WM_TRANSCRIPT_GETTEXT, ForwardToWindow)
    MESSAGE_HANDLER(WM_TRANSCRIPT_SELECT, ForwardToWindow)
    MESSAGE_HANDLER(WM_TRANSCRIPT_LOADED, ForwardToWindow)
    MESSAGE_HANDLER(WM_TRANSCRIPT_BADHISTORY, ForwardToWindow)
    END_MSG_MAP()

private:
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnTranscriptChar(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnTranscriptNcPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnQuery(UINT, WPARAM, LPARAM, BOOL &) { return m_transcript.AnswerQuery(); }
    LRESULT OnTranscriptEmoticon(UINT, WPARAM wp, LPARAM, BOOL &)
    {
        m_transcript.InsertEmoticon((int)wp);
        return 0;
    }
    LRESULT OnLink(int, NMHDR *, BOOL &);
    // The context menu (convcontextmenus.cpp).
    LRESULT OnTranscriptContextMenu(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnTranscriptInitMenuPopup(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnTranscriptCommand(UINT, WPARAM, LPARAM, BOOL &);
    void AddConversationItems(HMENU menu);
    void FetchOffer(const FileOffer &offer);
    // What the transcript shows of its text and scroll bar; `read` false
    // for a screen that does not show the text as it stands.
    struct Screen {
        bool read = false;
        POINT scroll = {0, 0};
        RECT text = {0, 0, 0, 0};
        POINTL last = {0, 0};
        bool barRead = false;
        SCROLLBARINFO bar = {};
    };
    Screen ReadScreen(long last);
    // Paints what an entry changed (see AddMessage).
    void ShowEntry(const Screen &was, long last);
    LRESULT ForwardToWindow(UINT message, WPARAM wp, LPARAM lp, BOOL &)
    {
        return ::SendMessageW(GetParent(), message, wp, lp);
    }

    CFullTextWnd m_transcript{this, 1};
    bool m_timestamps = false;
    int m_zoom = 3;
    bool m_fileSendingOff = false;
};

#endif
