// The room-password and topic dialogs (see chatpassword.h).
#include "chatpassword.h"

#include <vector>

#include "chatrooms.h"
#include "core/tqrestext.h"
#include "dialogs/dialogtools.h"
#include "util/postpayload.h"

// Covers a password that was typed but not fetched: whatever m_password still holds is blanked
// before its memory is freed. After TakePassword it is already empty.
CChatRoomPassword::~CChatRoomPassword() { WipeText(m_password); }

_bstr_t CChatRoomPassword::TakePassword()
{
    // Copies of a _bstr_t share one counted buffer, so with a plain copy the wipe below would
    // blank the returned text too. The separate copy has to exist before m_password is wiped.
    _bstr_t password = OwnCopy(m_password);
    WipeText(m_password);
    m_password = _bstr_t();
    return password;
}

LRESULT CChatRoomPassword::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    // The prompt's text from the template is itself the format for the room name. It is read back
    // from the control and replaced by the result, so this works once per window.
    const int length = ::GetWindowTextLengthW(GetDlgItem(IDC_CHAT_PASSWORD_PROMPT));
    std::vector<wchar_t> format(length + 1, L'\0');
    ::GetDlgItemTextW(m_hWnd, IDC_CHAT_PASSWORD_PROMPT, format.data(), length + 1);
    const wchar_t *name = m_roomName.length() ? (const wchar_t *)m_roomName : L"";
    // Room for format, name and terminator with a little to spare: a format of 30 characters and a
    // name of 10 give 45.
    std::vector<wchar_t> prompt(length + wcslen(name) + 5, L'\0');
    FormatResText(prompt.data(), prompt.size(), format.data(), "s", name);
    ::SetDlgItemTextW(m_hWnd, IDC_CHAT_PASSWORD_PROMPT, prompt.data());
    SendDlgItemMessage(IDC_PASSWORD, EM_LIMITTEXT, kPasswordLimit, 0);
    CenterWindow(GetParent());
    return TRUE;
}

LRESULT CChatRoomPassword::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    // The field's own copy goes with the window, wiped first.
    ::SetDlgItemTextW(m_hWnd, IDC_PASSWORD, L"");
    return 0;
}

LRESULT CChatRoomPassword::OnOK(WORD, WORD, HWND, BOOL &)
{
    _bstr_t password = ReadSecretField(m_hWnd, IDC_PASSWORD, kPasswordLimit);
    // With no target the dialog only collects: the text moves to m_password for TakePassword, and
    // the local copy is wiped.
    if (!m_target) {
        WipeText(m_password);
        m_password = OwnCopy(password);
        WipeText(password);
        EndDialog(IDOK);
        return 0;
    }
    const wchar_t *typed = password.length() ? (const wchar_t *)password : L"";
    LentPayload room(PostedPasswordRoom, m_roomName.length() ? (const wchar_t *)m_roomName : L"");
    LentPayload tried(PostedPassword, typed);
    // Sent, not posted: the call returns when the target is done, so the two local payloads and
    // the text behind `typed` outlive their use. The wipe must stay below it.
    LRESULT answer = ::SendMessageW(m_target, WM_CHAT_TRY_PASSWORD, room.Id(), (LPARAM)tried.Id());
    // A dialog can leave its answer in DWLP_MSGRESULT, so a zero return counts as a refusal only
    // when that slot is zero too.
    if (!answer)
        answer = ::GetWindowLongPtrW(m_target, DWLP_MSGRESULT);
    WipeText(password);
    if (!answer) {
        // Refused: the target said why; the field is emptied for the next try.
        ::SetDlgItemTextW(m_hWnd, IDC_PASSWORD, L"");
        ::SetFocus(GetDlgItem(IDC_PASSWORD));
        return 0;
    }
    m_result = answer;
    EndDialog(IDOK);
    return 0;
}

LRESULT CChatRoomPassword::OnCancel(WORD, WORD, HWND, BOOL &)
{
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT CChatTopic::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    ::SetDlgItemTextW(m_hWnd, IDC_TOPIC, m_topic.length() ? (const wchar_t *)m_topic : L"");
    return TRUE;
}

LRESULT CChatTopic::OnOK(WORD, WORD, HWND, BOOL &)
{
    HWND field = GetDlgItem(IDC_TOPIC);
    const int length = ::GetWindowTextLengthW(field);
    std::vector<wchar_t> text(length + 1, L'\0');
    ::GetWindowTextW(field, text.data(), length + 1);
    // Kept exactly as typed, an empty text included. Cancel does not touch m_topic, so the
    // caller's value survives it.
    m_topic = _bstr_t(text.data());
    EndDialog(IDOK);
    return 0;
}

LRESULT CChatTopic::OnCancel(WORD, WORD, HWND, BOOL &)
{
    EndDialog(IDCANCEL);
    return 0;
}
