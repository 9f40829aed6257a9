// CCustomStateDlg: the user's saved custom presence states (a base
// presence, a title and an auto-reply text each), kept on the server, with
// New, Edit and Delete. Every change goes straight to the provider; the
// presence menus read the same list the next time they are built.
//
// A user who never had custom states gets two (Away and Busy) the first
// time the list is opened. The state in use cannot be edited or deleted;
// while the server's list changed under the dialog, Delete refuses and the
// list reloads.
#ifndef CUSTOMSTATES_H
#define CUSTOMSTATES_H

#include <windows.h>
#include <comdef.h>

#include "controls/dialogfont.h"
#include "tqatlwin.h"
#include "core/tqclres.h"
#include "tqcontract.h"

class CCustomStateDlg : public CDialogImpl<CCustomStateDlg> {
public:
    enum { IDD = IDD_CUSTOM_STATES, MAX_STATES = 30 };

    // The record behind one row, owned by the row.
    struct SavedStatusEntry {
        long index;                // position in the provider's list
        TQPresenceState presence;  // the base presence
        _bstr_t title;
        _bstr_t autoReply;
    };

    // Holds a reference on `user` for the dialog's lifetime.
    explicit CCustomStateDlg(ITQUser *user);
    ~CCustomStateDlg();
    CCustomStateDlg(const CCustomStateDlg &) = delete;
    CCustomStateDlg &operator=(const CCustomStateDlg &) = delete;

    BEGIN_MSG_MAP(CCustomStateDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(WM_MEASUREITEM, OnMeasureItem)
    NOTIFY_HANDLER(IDC_LIST, LVN_ITEMCHANGED, OnSelectionNotice)
    NOTIFY_HANDLER(IDC_LIST, LVN_ITEMACTIVATE, OnSelectionNotice)
    NOTIFY_HANDLER(IDC_LIST, NM_DBLCLK, OnDoubleClick)
    NOTIFY_HANDLER(IDC_LIST, LVN_DELETEITEM, OnDeleteItem)
    COMMAND_ID_HANDLER(IDC_ADD, OnNew)
    COMMAND_ID_HANDLER(IDC_DELETE_ITEM, OnDelete)
    COMMAND_ID_HANDLER(IDC_EDIT_ITEM, OnEdit)
    COMMAND_ID_HANDLER(IDOK, OnClose)
    COMMAND_ID_HANDLER(IDCANCEL, OnClose)
    END_MSG_MAP()

    // Row order: Available first, then Busy, Away and Idle, Offline and
    // invalid last; equal presences by title, ignoring case. Negative when
    // `a` goes first.
    static int CompareSavedStatusRows(const SavedStatusEntry &a, const SavedStatusEntry &b);

    // Whether the entry is the presence and text the user has now.
    bool IsStateInUse(const SavedStatusEntry &entry) const;
    // Deletes the rows and loads the list again.
    void Refresh();
    void UpdateButtons();
    HWND GetList() const { return GetDlgItem(IDC_LIST); }
    // The entry of a row, or null.
    SavedStatusEntry *EntryAt(int row) const;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMeasureItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSelectionNotice(int, LPNMHDR, BOOL &);
    LRESULT OnDoubleClick(int, LPNMHDR, BOOL &);
    LRESULT OnDeleteItem(int, LPNMHDR, BOOL &);
    LRESULT OnNew(WORD, WORD, HWND, BOOL &);
    LRESULT OnDelete(WORD, WORD, HWND, BOOL &);
    LRESULT OnEdit(WORD, WORD, HWND, BOOL &);
    LRESULT OnClose(WORD, WORD, HWND, BOOL &);

    void LoadList();
    // After the edit dialog: the list again when it saved or the server's
    // list changed meanwhile.
    void RefreshAfterEdit(INT_PTR result);
    CComPtr<ITQUserSettings> Settings() const;

    ITQUser *m_user;
    DialogFont m_font;
};

// Whether the server's saved-state list changed since the dialog loaded it
// (the main window's flag, through the controller).
bool CustomStatusListChanged();

#endif
