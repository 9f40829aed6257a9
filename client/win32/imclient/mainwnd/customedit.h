// CCustomEditDlg: creates one saved custom presence state or changes one:
// its base presence (Away, Busy or Available), its name (at most 40
// characters, never a semicolon, an apostrophe or a double quote) and its
// auto-reply text (at most 256 characters; not used with Available).
#ifndef CUSTOMEDIT_H
#define CUSTOMEDIT_H

#include <windows.h>
#include <comdef.h>

#include "controls/dialogfont.h"
#include "tqatlwin.h"
#include "core/tqclres.h"
#include "tqcontract.h"

class CCustomEditDlg : public CDialogImpl<CCustomEditDlg> {
public:
    enum { IDD = IDD_CUSTOM_STATE_EDIT, MAX_NAME = 40, MAX_REPLY = 256 };

    // A new state: nothing set. A change: the state's position and values.
    CCustomEditDlg(ITQUser *user) : CCustomEditDlg(user, false, -1, TQPrsInvalid, L"", L"") {}
    CCustomEditDlg(ITQUser *user, bool edit, long index, TQPresenceState presence, const _bstr_t &name,
                   const _bstr_t &autoReply);

    BEGIN_MSG_MAP(CCustomEditDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(WM_MEASUREITEM, OnMeasureItem)
    COMMAND_HANDLER(IDC_STATE_PRESENCE, CBN_SELCHANGE, OnPresenceChange)
    COMMAND_HANDLER(IDC_STATE_NAME, EN_CHANGE, OnNameChange)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    // The auto-reply field is enabled unless the chosen base presence is
    // Available, Offline or invalid.
    void UpdateReplyField();
    // The presence chosen in the list.
    TQPresenceState SelectedPresence() const;
    // The name of a presence as the list shows it.
    static _bstr_t PresenceName(TQPresenceState presence);

    TQPresenceState GetPresence() const { return m_presence; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMeasureItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPresenceChange(WORD, WORD, HWND, BOOL &);
    LRESULT OnNameChange(WORD, WORD, HWND, BOOL &);
    LRESULT OnOK(WORD, WORD, HWND, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);

    ITQUser *m_user; // the list dialog's, which outlives this one
    bool m_edit;
    long m_index;
    TQPresenceState m_presence;
    _bstr_t m_name;
    _bstr_t m_autoReply;
    DialogFont m_font;
};

// The height of one list row or item: at least 20 pixels, else a line of
// the window's text.
int StateRowHeight(HWND window);
// One owner-drawn row of the state lists: selection colours, the
// presence picture 3 pixels and the text 28 pixels from the left, the
// focus rectangle when `focus`.
void DrawStateRow(const DRAWITEMSTRUCT &item, TQPresenceState presence, const wchar_t *text, bool focus);

#endif
