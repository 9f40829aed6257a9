// The user at the sign-in: answers each dialog that comes up while a test
// runs CLoginDlg::Run. The sign-in dialog is typed into as the user would
// (and pictured the first time), the trust dialog gets the answer the test
// chose, the connecting window is left to the test.
#ifndef SIGNDLGBENCH_H
#define SIGNDLGBENCH_H

#include <windows.h>
#include <comdef.h>

#include <functional>
#include <string>
#include <vector>

#include "core/tqclres.h"
#include "winbench.h"

inline std::wstring Str(const _bstr_t &text)
{
    return text.length() ? std::wstring(static_cast<const wchar_t *>(text), text.length()) : std::wstring();
}

// What the user types into the dialog; an empty server or a port of 0
// keeps the field as it is.
struct Typed {
    std::wstring user, password, server;
    int port = 0;
    bool remember = false;
};

class SignInBench {
public:
    void Install()
    {
        wb::AnswerBoxes(IDOK);
        wb::ClearBoxes();
        wb::SetDialogHandler([this](HWND dialog) { return Answer(dialog); });
    }
    void Uninstall() { wb::SetDialogHandler(nullptr); }

    // The bench's answer to a dialog: the command it ends with, or 0.
    int Answer(HWND dialog)
    {
        if (GetDlgItem(dialog, IDC_CERT_DESCRIPTION)) {
            ++trustQuestions;
            return trustAnswer;
        }
        if (GetDlgItem(dialog, IDC_CONNECT_STATUS)) {
            ++connectingWindows;
            if (onConnecting) onConnecting(dialog);
            return 0;
        }
        if (!GetDlgItem(dialog, IDC_USERID)) return IDCANCEL;
        const size_t pass = dialogs.size();
        dialogs.push_back(dialog);
        if (pass >= typed.size()) return IDCANCEL;
        // The dialog manager shows the dialog once its queue is empty, which
        // it is not while this runs.
        ShowWindow(dialog, SW_SHOW);
        Type(dialog, typed[pass]);
        if (pass == 0 && !screenshotSaved)
            screenshotSaved = wb::PrintWindowsPng({dialog}, wb::ScreenshotDir() + "\\signin-dialog.png");
        return IDOK;
    }

    // Into each field as keys: what was there is selected and replaced.
    static void Type(HWND dialog, const Typed &t)
    {
        auto into = [dialog](int id, const std::wstring &text) {
            HWND field = GetDlgItem(dialog, id);
            SetFocus(field);
            SendMessageW(field, EM_SETSEL, 0, -1);
            if (text.empty()) SendMessageW(field, WM_CLEAR, 0, 0);
            for (wchar_t c : text)
                wb::Char(field, c);
        };
        HWND server = GetDlgItem(dialog, IDC_SERVER);
        if (!(GetWindowLongW(server, GWL_STYLE) & WS_VISIBLE)) SendMessageW(dialog, WM_COMMAND, IDC_ADVANCED, 0);
        into(IDC_USERID, t.user);
        into(IDC_PASSWORD, t.password);
        if (!t.server.empty()) into(IDC_SERVER, t.server);
        if (t.port) into(IDC_PORT, std::to_wstring(t.port));
        if (t.remember && IsDlgButtonChecked(dialog, IDC_REMEMBER_PASSWORD) != BST_CHECKED)
            SendMessageW(GetDlgItem(dialog, IDC_REMEMBER_PASSWORD), BM_CLICK, 0, 0);
    }

    // The texts of the message boxes shown since the last ClearBoxes.
    static std::vector<std::wstring> Messages()
    {
        std::vector<std::wstring> texts;
        for (const wb::BoxRecord &r : wb::Boxes())
            if (r.messageBox) texts.push_back(r.text);
        return texts;
    }

    std::vector<Typed> typed;   // one per showing of the dialog; past them: Cancel
    std::vector<HWND> dialogs;  // each showing of the sign-in dialog
    int trustAnswer = IDYES;
    int trustQuestions = 0;
    int connectingWindows = 0;
    std::function<void(HWND)> onConnecting;
    static inline bool screenshotSaved = false;
};

#endif
