// What the update dialogs share (see updatedlgs.h).
#include "updatedlgs.h"

#include "core/clientseams.h"
#include "core/provholder.h"
#include "core/tqrestext.h"
#include "provcalls.h"

// Supplies the set-up, the time limit and the clean-up that the six update dialogs share.
// InitUpdateDialog fills in the texts and starts a timer whose length UpdateDialogTimeout derives
// from the server's keep-alive minutes, and StopUpdateDialogTimer ends it when the dialog is
// destroyed. The id 642 must stay equal to kTimer in CUpdateDialog, or the timeout goes unnoticed.
UINT UpdateDialogTimeout(long keepAliveMinutes)
{
    // Computed in 64 bits so a large value cannot overflow: 1 minute gives 0, raised to 30000; 2
    // give 60000; 5 give 240000, cut to 120000.
    long long ms = (long long)keepAliveMinutes * 60000 - 60000;
    if (ms < 30000)
        ms = 30000;
    if (ms > 120000)
        ms = 120000;
    return (UINT)ms;
}

void InitUpdateDialog(HWND dialog, DialogFont &font, bool optional, bool grace, const wchar_t *description,
                      long signInsLeft)
{
    font.Apply(dialog);
    if (g_providerHolder)
        if (CComPtr<ITQUser> user = g_providerHolder->GetUser())
            g_clientSeams.setTimer(dialog, 642, UpdateDialogTimeout(ProvUserGetServerKeepAlive(user)), nullptr);
    CWindow(dialog).CenterWindow(GetParent(dialog));
    if (optional)
        ShowWindow(GetDlgItem(dialog, IDC_UPDATE_REQUIRED), SW_HIDE);
    if (grace) {
        wchar_t format[512] = L"", text[512] = L"";
        // The control's own text is the format and is overwritten below, so this works once per
        // dialog.
        GetDlgItemTextW(dialog, IDC_UPDATE_GRACE_TEXT, format, 512);
        _bstr_t title = LoadAppTitle();
        FormatResText(text, 512, format, "sd", title.length() ? (const wchar_t *)title : L"", (int)signInsLeft);
        SetDlgItemTextW(dialog, IDC_UPDATE_GRACE_TEXT, text);
    } else {
        ApplyAppTitleToWindowText(GetDlgItem(dialog, IDC_PROMPT));
    }
    if (description && *description)
        SetDlgItemTextW(dialog, IDC_UPDATE_DESCRIPTION, description);
}

void StopUpdateDialogTimer(HWND dialog) { g_clientSeams.killTimer(dialog, 642); }
