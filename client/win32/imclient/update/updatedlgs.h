// The six update dialogs: an optional update (2004, with the server's
// description 2005), a required update that still allows some sign-ins
// (2006, 2007) and a required update that allows none (2008, 2009). OK
// answers 1 (update now), Cancel 2 (not now, or exit), and the grace
// dialogs' Later 7. Each closes itself like Cancel when left unanswered
// for about the server's keep-alive period (timer 642).
#ifndef UPDATEDLGS_H
#define UPDATEDLGS_H

#include <windows.h>
#include <comdef.h>

#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "tqatlwin.h"

// How long a dialog waits for an answer: the keep-alive period (minutes)
// less a minute, from 30 seconds to 2 minutes.
UINT UpdateDialogTimeout(long keepAliveMinutes);

template <UINT Template> class CUpdateDialog : public CDialogImpl<CUpdateDialog<Template>> {
public:
    enum { IDD = Template, kTimer = 642 };

    // The description (dialogs 2005, 2007, 2009) and the sign-ins left
    // (2006, 2007); the others ignore them.
    explicit CUpdateDialog(const wchar_t *description = L"", long signInsLeft = 0)
        : m_description(description ? description : L""), m_signInsLeft(signInsLeft)
    {
    }

    BEGIN_MSG_MAP(CUpdateDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    COMMAND_ID_HANDLER(IDOK, OnAnswer)
    COMMAND_ID_HANDLER(IDCANCEL, OnAnswer)
    COMMAND_ID_HANDLER(IDNO, OnAnswer)
    END_MSG_MAP()

    static bool IsGrace() { return Template == IDD_UPDATE_GRACE || Template == IDD_UPDATE_GRACE_DESC; }
    static bool IsOptional() { return Template == IDD_UPDATE_OPTIONAL || Template == IDD_UPDATE_OPTIONAL_DESC; }
    static bool HasDescription() { return Template == IDD_UPDATE_OPTIONAL_DESC || Template == IDD_UPDATE_GRACE_DESC ||
                                          Template == IDD_UPDATE_FORCED_DESC; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
    {
        InitUpdateDialog(this->m_hWnd, m_font, IsOptional(), IsGrace(), HasDescription() ? m_description : L"",
                         m_signInsLeft);
        // The focus on the answer, not in the description.
        ::SetFocus(this->GetDlgItem(IDOK));
        return FALSE;
    }
    LRESULT OnTimer(UINT, WPARAM id, LPARAM, BOOL &handled)
    {
        if (id != kTimer) {
            handled = FALSE;
            return 0;
        }
        this->EndDialog(IDCANCEL);
        return 0;
    }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
    {
        StopUpdateDialogTimer(this->m_hWnd);
        return 0;
    }
    LRESULT OnAnswer(WORD, WORD id, HWND, BOOL &handled)
    {
        if (id == IDNO && !IsGrace()) {
            handled = FALSE;
            return 0;
        }
        this->EndDialog(id == IDOK ? 1 : id == IDNO ? 7 : 2);
        return 0;
    }

    DialogFont m_font;
    _bstr_t m_description;
    long m_signInsLeft;
};

// What WM_INITDIALOG does in every update dialog: the font, the timer, the
// place over the parent and the texts.
void InitUpdateDialog(HWND dialog, DialogFont &font, bool optional, bool grace, const wchar_t *description,
                      long signInsLeft);
void StopUpdateDialogTimer(HWND dialog);

typedef CUpdateDialog<IDD_UPDATE_OPTIONAL> COptionalUpdateDlg;
typedef CUpdateDialog<IDD_UPDATE_OPTIONAL_DESC> COptionalUpdateWithDescDlg;
typedef CUpdateDialog<IDD_UPDATE_GRACE> CGraceLoginUpdateDlg;
typedef CUpdateDialog<IDD_UPDATE_GRACE_DESC> CGraceLoginUpdateWithDescDlg;
typedef CUpdateDialog<IDD_UPDATE_FORCED> CForcedUpdateDlg;
typedef CUpdateDialog<IDD_UPDATE_FORCED_DESC> CForcedUpdateWithDescDlg;

#endif
