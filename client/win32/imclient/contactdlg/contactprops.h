// The contact properties dialog (template 1297): a contact's names, user id,
// presence text and the directory attributes the provider holds for it. In
// its editable form the display name can be changed; it is written back
// through the provider when OK is pressed.
#ifndef CONTACTPROPS_H
#define CONTACTPROPS_H

#include <windows.h>
#include <comdef.h>

#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "tqatlwin.h"
#include "tqcontract.h"

class CContactsCtrl;

class CContactsDlg : public CDialogImpl<CContactsDlg> {
public:
    enum { IDD = IDD_CONTACT_PROPERTIES, MAX_NAME = 64, MAX_COPY = 1026 };

    // The contact is referenced while the object lives.
    CContactsDlg(ITQContact *contact, CContactsCtrl *control, bool editable, const wchar_t *title);
    ~CContactsDlg();

    BEGIN_MSG_MAP(CContactsDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_CONTEXTMENU, OnContextMenu)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_HANDLER(IDC_NAME, EN_CHANGE, OnNameChange)
    COMMAND_ID_HANDLER(ID_COPY, OnCopy)
    END_MSG_MAP()

    // The label of a directory attribute: its string from the table when
    // that is not empty, else its own name.
    static _bstr_t FormatAttribute(const wchar_t *name);

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnContextMenu(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);
    LRESULT OnOK(WORD, WORD, HWND, BOOL &);
    LRESULT OnNameChange(WORD, WORD, HWND, BOOL &);
    LRESULT OnCopy(WORD, WORD, HWND, BOOL &);
    void FillGeneral();
    void FillDetails();
    int MeasureColumns(const wchar_t *text);

    DialogFont m_font;
    ITQContact *m_contact;
    CContactsCtrl *m_control;
    bool m_editable;
    _bstr_t m_title;
};

// The dialog for a contact (null: false); false only when it ended with
// Cancel. Read-only with no title for the sender of a broadcast.
bool ShowContactPropertiesFor(ITQContact *contact, bool editable, const wchar_t *title);
// The dialog for the control's selected contact; true only when it ended
// with OK.
bool ShowSelectedContactProperties(CContactsCtrl *control, bool editable);

#endif
