// CCompose: the lower pane of a conversation window, where the next message
// is written: a formatting toolbar along the top (composetoolbar.h), the
// editing area (a rich-edit control, id 1334) and the emoticon picker. It
// turns Enter into a send request (WM_USER+32 posted to its parent), sends
// typing notices through its worker, and hands the typed text out as plain
// text or RTF with each emoticon picture as its short text form. It never
// sends a message itself. GUI thread only, apart from the typing worker.
#ifndef COMPOSE_H
#define COMPOSE_H

#include <windows.h>
#include <comdef.h>

#include <string>

#include "controls/myrichedit.h"
#include "conversation/emoticonpicker.h"
#include "core/threadmgr.h"
#include "tqatlwin.h"
#include "tqcontract.h"

#include "composetoolbar.h"

enum {
    WM_CONV_SEND = WM_USER + 32, // 1056: the compose area asks its parent to send
    kComposeEditId = 1334,
    kComposeMaxText = 1024,
    kTypingTimer = 450,
    kTypingStopMs = 5000,
};

// The editing area.
class CComposeWnd : public CMyRichEdit {
public:
    CComposeWnd(CMessageMap *owner, DWORD mapId) : CMyRichEdit(owner, mapId) {}
    // Events, text limit, links, indent; after the control was subclassed.
    void Setup();
};

class CCompose : public CWindowImpl<CCompose>, public EmoticonTarget {
public:
    DECLARE_WND_CLASS(L"TQCompose")

    CCompose();
    virtual ~CCompose();

    // Typing notices: `off` sends none; otherwise the worker starts.
    bool StartTypingWorker(bool off);
    void StopTypingWorker();
    bool IsTypingNoticePending() { return m_worker.IsPending(); }
    // No worker runs: never started, or ended.
    bool IsTypingWorkerIdle() { return !m_workerStarted || m_worker.IsStopped(); }
    // The conference typing notices go to (no reference held).
    void SetConference(ITQConference *conference) { m_conference = conference; }
    // The stopped-typing notice when a burst is running.
    void SendTypingStopped();
    bool CreateEmoticonPicker(HWND owner);

    // ---- text
    void GetText(_bstr_t &text) { m_edit.GetText(text); }
    long GetTextLength() { return m_edit.GetTextLength(); }
    int GetMaxTextLength() const { return kComposeMaxText; }
    // The plain text with each picture as its short text form.
    void GetTextWithEmoticons(_bstr_t &text);
    // The content as 8-bit RTF with each picture as its short text form
    // (the pictures in the control are replaced by their text forms while
    // the RTF is taken out, since not every rich-edit control writes them
    // out, and put back after). False when the control gives nothing.
    bool GetRtfForSend(std::string &rtf);
    // Replaces the whole text (no undo).
    void SetText(const wchar_t *text);
    // A text handed in from outside (a link's or another program's
    // message) replaces the whole text; one longer than the area may hold
    // is refused with message 103 before the control reads any of it, and
    // with `keepDraft` a text the user has written stays. True when taken.
    bool OfferText(const wchar_t *text, bool keepDraft);
    // Empties the area for the next message, keeping the format at the
    // caret; the area is drawn at its next paint (the toolbar does not
    // change).
    void Clear();
    // A line break that keeps the format at the caret.
    void InsertLineBreak();
    void InsertEmoticon(int index) override;
    void SetFocus() override;
    // The conversation window's Enter command: a new line with
    // "EnterKeyNewLine", else a send request.
    void HandleReturnKey();

    // ---- context menu (convcontextmenus.cpp)
    // At a screen point; -1 (the keyboard's) puts it one line under the
    // caret.
    void ShowContextMenu(LPARAM position);
    void ShowContextMenuAtCaret();
    // Undo, cut, copy, paste, delete, select all and font on the editing
    // area; false for any other id.
    bool RunEditCommand(UINT id);
    // The selection onto the clipboard as plain text with each picture as
    // its short text form (the control's own copy makes a picture a blank);
    // `cut` then removes it, undoably.
    void CopySelection(bool cut);
    // Cut and copy need a selection, delete and select all a text, undo
    // something to undo.
    void EnableEditItems(HMENU menu);

    // ---- format
    void ApplyComposeFont(bool wholeText);
    void ResetFontAfterSend();
    void ToggleBold();
    void ToggleItalic();
    void ToggleUnderline();
    void SyncToolbar();

    // ---- state
    void SetEnabled(bool enabled);
    bool IsWritable();
    void SetToolbarShown(bool shown);
    bool IsToolbarShown() const { return m_toolbarShown; }
    void HidePicker();
    void Layout();

    CComposeWnd &Edit() { return m_edit; }
    CComposeToolbar &Toolbar() { return m_toolbar; }
    CEmoticons &Picker() { return m_picker; }
    bool IsPickerShown() const { return m_pickerShown; }

    BEGIN_MSG_MAP(CCompose)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_EMOTICONS_HIDDEN, OnPickerHidden)
    NOTIFY_HANDLER(kComposeEditId, EN_MSGFILTER, OnMsgFilter)
    NOTIFY_HANDLER(kComposeEditId, EN_LINK, OnLink)
    COMMAND_ID_HANDLER(ID_BOLD, OnBold)
    COMMAND_ID_HANDLER(ID_ITALIC, OnItalic)
    COMMAND_ID_HANDLER(ID_UNDERLINE, OnUnderline)
    COMMAND_ID_HANDLER(ID_EMOTICONS, OnShowPicker)
    COMMAND_ID_HANDLER(ID_SEND, OnSend)
    COMMAND_ID_HANDLER(ID_TEXT_COLOR, OnColorMenu)
    NOTIFY_HANDLER(kComposeButtonsId, TBN_DROPDOWN, OnColorDropDown)
    COMMAND_RANGE_HANDLER(kFirstColorCommand, kLastColorCommand, OnColor)
    COMMAND_ID_HANDLER(ID_TOOLBAR_MORE, OnOverflow)
    COMMAND_HANDLER(kComposeFaceBoxId, CBN_SELCHANGE, OnFaceChosen)
    COMMAND_HANDLER(kComposeSizeBoxId, CBN_SELCHANGE, OnSizeChosen)
    COMMAND_HANDLER(kComposeFaceBoxId, CBN_CLOSEUP, OnBoxClosed)
    COMMAND_HANDLER(kComposeSizeBoxId, CBN_CLOSEUP, OnBoxClosed)
    COMMAND_HANDLER(kComposeFaceBoxId, CBN_DROPDOWN, OnBoxDropped)
    COMMAND_HANDLER(kComposeSizeBoxId, CBN_DROPDOWN, OnBoxDropped)
    MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(WM_MEASUREITEM, OnMeasureItem)
    NOTIFY_CODE_HANDLER(TTN_GETDISPINFOW, OnToolbarTip)
    NOTIFY_CODE_HANDLER(TTN_GETDISPINFOA, OnToolbarTip)
    ALT_MSG_MAP(1)
    MESSAGE_HANDLER(WM_KEYDOWN, OnEditKeyDown)
    MESSAGE_HANDLER(WM_KEYUP, OnEditKeyUp)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnEditButtonUp)
    MESSAGE_HANDLER(WM_CONTEXTMENU, OnEditContextMenu)
    MESSAGE_HANDLER(WM_INITMENUPOPUP, OnEditInitMenuPopup)
    MESSAGE_HANDLER(WM_COMMAND, OnEditCommand)
    MESSAGE_HANDLER(WM_COPY, OnEditClipboard)
    MESSAGE_HANDLER(WM_CUT, OnEditClipboard)
    MESSAGE_HANDLER(WM_PASTE, OnEditClipboard)
    END_MSG_MAP()

private:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPickerHidden(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMsgFilter(int, LPNMHDR, BOOL &);
    // A click on a web or mail address in the text opens it, once the user
    // agrees to connect.
    LRESULT OnLink(int, LPNMHDR header, BOOL &);
    LRESULT OnToolbarTip(int, LPNMHDR header, BOOL &handled)
    {
        handled = m_toolbar.OnGetTooltipText(header);
        return 0;
    }
    LRESULT OnBold(WORD, WORD, HWND, BOOL &);
    LRESULT OnItalic(WORD, WORD, HWND, BOOL &);
    LRESULT OnUnderline(WORD, WORD, HWND, BOOL &);
    LRESULT OnShowPicker(WORD, WORD, HWND, BOOL &);
    LRESULT OnSend(WORD, WORD, HWND, BOOL &);
    LRESULT OnColorMenu(WORD, WORD, HWND, BOOL &);
    // The colour button's drop-down: the colour menu, checked at the
    // selection's colour.
    LRESULT OnColorDropDown(int, LPNMHDR header, BOOL &handled);
    LRESULT OnColor(WORD, WORD, HWND, BOOL &);
    LRESULT OnOverflow(WORD, WORD, HWND, BOOL &);
    LRESULT OnFaceChosen(WORD, WORD, HWND, BOOL &);
    LRESULT OnSizeChosen(WORD, WORD, HWND, BOOL &);
    LRESULT OnBoxClosed(WORD, WORD, HWND, BOOL &);
    // A box whose list opens takes the focus.
    LRESULT OnBoxDropped(WORD, WORD, HWND box, BOOL &);
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMeasureItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEditKeyUp(UINT, WPARAM, LPARAM, BOOL &);
    // The control's own clipboard keys (Ctrl+Insert, Shift+Delete,
    // Shift+Insert) go through the compose area's copy and paste, so that
    // emoticons travel as their text forms and a paste is bounded.
    LRESULT OnEditKeyDown(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEditButtonUp(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEditContextMenu(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEditInitMenuPopup(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEditCommand(UINT, WPARAM, LPARAM, BOOL &);
    // The clipboard messages the control gets (from its own keys or another
    // program) go the compose area's ways.
    LRESULT OnEditClipboard(UINT, WPARAM, LPARAM, BOOL &);

    void PostSend();

    CComposeWnd m_edit{this, 1};
    CComposeToolbar m_toolbar;
    CEmoticons m_picker;
    CThreadMgr m_worker;
    ITQConference *m_conference = nullptr;
    _bstr_t m_face;
    short m_points = 10;
    BYTE m_pitchAndFamily = 0, m_charSet = DEFAULT_CHARSET;
    UINT_PTR m_typingTimer = 0;
    bool m_noticesOff = false;
    bool m_workerStarted = false;
    bool m_pickerShown = false;
    // Enter's key-down asked for a send: its character is taken without
    // reading the setting again.
    bool m_enterSends = false;
    bool m_toolbarShown = true;
};

#endif
