// The tray icon (see trayicon.h).
#include "trayicon.h"

#include <shellapi.h>

#include "tqatlwin.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"

namespace {

// Keeps one notification-area icon in step with a presence. The owner window and callback message
// must be stored first, because the requests to the shell are built from them. An update composes
// the tooltip, loads the picture and asks the shell to modify the icon, adding it again when that
// fails. Removal keeps the owner, so a later update brings the icon back.
const size_t kTipChars = 127;

} // namespace

UINT TrayIcon::IconId(TQPresenceState presence)
{
    switch (presence) {
    case TQPrsAvailable:
        return IDI_TRAY_AVAILABLE;
    case TQPrsBusy:
        return IDI_TRAY_BUSY;
    case TQPrsAway:
    case TQPrsIdle:
        return IDI_TRAY_AWAY;
    default:
        return IDI_TRAY_OFFLINE;
    }
}

std::wstring TrayIcon::FormatTip(TQPresenceState presence, const _bstr_t &statusText)
{
    _bstr_t status = statusText;
    // The fallback text is for Available alone; another state without a status text leaves that
    // part of the tooltip empty.
    if (presence == TQPrsAvailable && !status.length())
        status = LoadResString(IDS_PRESENCE_AVAILABLE);
    _bstr_t format = LoadResString(IDS_TRAY_TIP), title = LoadAppTitle();
    const wchar_t *s = status.length() ? (const wchar_t *)status : L"";
    const wchar_t *t = title.length() ? (const wchar_t *)title : L"";
    wchar_t tip[512];
    // The loaded format is used only if ResFormatFits accepts it for two strings. In the fixed
    // layout the last element is set to 0 by hand, since _snwprintf does not terminate a text that
    // fills the buffer.
    if (format.length() && ResFormatFits(format, "ss"))
        FormatResText(tip, 512, format, "ss", t, s);
    else
        _snwprintf(tip, 512, L"%ls - %ls", t, s), tip[511] = 0;
    std::wstring result(tip);
    if (result.size() > kTipChars)
        result.resize(kTipChars);
    return result;
}

void TrayIcon::Fill(NOTIFYICONDATAW *data, UINT flags) const
{
    ZeroMemory(data, sizeof(*data));
    data->cbSize = sizeof(*data);
    data->hWnd = m_owner;
    data->uID = kId;
    data->uFlags = flags;
    data->uCallbackMessage = m_message;
}

void TrayIcon::Add(HWND owner, UINT callbackMessage)
{
    m_owner = owner;
    m_message = callbackMessage;
    Init();
    Update(TQPrsAvailable, LoadResString(IDS_PRESENCE_AVAILABLE));
}

bool TrayIcon::Init()
{
    NOTIFYICONDATAW data;
    Fill(&data, NIF_MESSAGE);
    m_added = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    return m_added;
}

void TrayIcon::Update(TQPresenceState presence, const _bstr_t &statusText)
{
    if (!m_owner)
        return;
    NOTIFYICONDATAW data;
    Fill(&data, NIF_ICON | NIF_TIP);
    m_tip = FormatTip(presence, statusText);
    // Fill has zeroed the structure and the count stops one short, so the copy stays terminated.
    wcsncpy(data.szTip, m_tip.c_str(), ARRAYSIZE(data.szTip) - 1);
    // LR_SHARED leaves the icon to the system: repeated updates need no DestroyIcon, and none may
    // be added.
    HICON icon = (HICON)LoadImageW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IconId(presence)), IMAGE_ICON,
                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED);
    data.hIcon = icon;
    if (Shell_NotifyIconW(NIM_MODIFY, &data)) {
        m_added = true;
    } else if (Init()) {
        Fill(&data, NIF_ICON | NIF_TIP);
        wcsncpy(data.szTip, m_tip.c_str(), ARRAYSIZE(data.szTip) - 1);
        data.hIcon = icon;
        Shell_NotifyIconW(NIM_MODIFY, &data);
    }
}

void TrayIcon::Remove()
{
    if (!m_owner)
        return;
    NOTIFYICONDATAW data;
    Fill(&data, 0);
    Shell_NotifyIconW(NIM_DELETE, &data);
    m_added = false;
}
