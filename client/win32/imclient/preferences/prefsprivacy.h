// CPrefsPrivacyDlg: the Privacy page of the preferences dialog. It edits
// the signed-in user's two privacy lists that the server keeps, the allowed
// and the denied list, one of which also holds the rule for everybody not
// listed. Both are edited in memory and only the differences are sent when
// the page is applied. Users are added through the user picker
// (privacypicker.h).
#ifndef PREFSPRIVACY_H
#define PREFSPRIVACY_H

#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "prefspage.h"
#include "settings/privacylist.h"
#include "tqatlwin.h"

class ContactItemList;

class CPrefsPrivacyDlg : public CDialogImpl<CPrefsPrivacyDlg>, public CPrefsPage {
public:
    enum { IDD = IDD_PREFS_PRIVACY };

    ~CPrefsPrivacyDlg() override;

    HWND CreatePage(HWND parent) override { return Create(parent); }
    HWND PageHwnd() const override { return m_hWnd; }
    bool Apply() override;

    PrivacyList &Allowed() { return m_allowed; }
    // Adds the users the picker chose to the list that does not hold the
    // everybody-else rule; the messages of a refusal as the Add button
    // shows them.
    void AddChosen(ContactItemList &chosen);

    BEGIN_MSG_MAP(CPrefsPrivacyDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(WM_MEASUREITEM, OnMeasureItem)
    MESSAGE_HANDLER(WM_COMPAREITEM, OnCompareItem)
    COMMAND_CODE_HANDLER(LBN_SETFOCUS, OnListFocus)
    COMMAND_CODE_HANDLER(LBN_SELCHANGE, OnListSelChange)
    COMMAND_ID_HANDLER(IDC_PRIVACY_REMOVE, OnRemove)
    COMMAND_ID_HANDLER(ID_KEY_DELETE, OnRemove)
    COMMAND_ID_HANDLER(IDC_MOVE_TO_ALLOWED, OnMove)
    COMMAND_ID_HANDLER(IDC_MOVE_TO_DENIED, OnMove)
    COMMAND_ID_HANDLER(IDC_PRIVACY_ADD, OnAdd)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMeasureItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnCompareItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnListFocus(WORD, WORD, HWND, BOOL &);
    LRESULT OnListSelChange(WORD, WORD, HWND, BOOL &);
    LRESULT OnRemove(WORD, WORD, HWND, BOOL &);
    LRESULT OnMove(WORD, WORD, HWND, BOOL &);
    LRESULT OnAdd(WORD, WORD, HWND, BOOL &);

    void Reload();
    int LoadLists();
    void FillList(int id, PrivacyList &list);
    void UpdateControls(int id);
    void RemoveSelected();
    void MoveSelected();
    PrivacyEntry *FindEntry(PrivacyList &list, ITQContact *contact, bool everybodyElse);
    void AddEntry(int id, ITQContact *contact, bool everybodyElse, bool select);
    void SelectAfterRemoval(HWND list, int first, int countBefore);
    PrivacyList &ListOf(int id) { return id == IDC_ALLOWED_LIST ? m_allowed : m_denied; }
    int RuleList() const;

    PrivacyList m_allowed, m_denied;
    int m_focused = IDC_DENIED_LIST;
    HFONT m_normal = nullptr, m_bold = nullptr;
    DialogFont m_font;
};

#endif
