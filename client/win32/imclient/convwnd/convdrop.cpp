// Files into a conversation: the drop target of its rich-edit controls,
// the send-file dialog and the sending of one file (see convdrop.h).
#include "convdrop.h"

#include <shellapi.h>
#include <shlobj.h>

#include "contacts/contactdnd.h"
#include "convtext.h"
#include "convwnd.h"
#include "core/clientseams.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "util/bstrtext.h"
#include "util/postpayload.h"

namespace {

DWORD MoveOrCopy(DWORD keys) { return (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE; }

bool Offers(IDataObject *data, UINT format)
{
    FORMATETC query = {(CLIPFORMAT)format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return data && data->QueryGetData(&query) == S_OK;
}

// Whether the name list of a DROPFILES block ends (an empty name) inside
// the block's `size` bytes.
bool ListEndsInside(const BYTE *block, SIZE_T size)
{
    if (size < sizeof(DROPFILES))
        return false;
    const DROPFILES *head = reinterpret_cast<const DROPFILES *>(block);
    const SIZE_T unit = head->fWide ? sizeof(wchar_t) : 1;
    SIZE_T at = head->pFiles;
    if (at < sizeof(DROPFILES) || at > size)
        return false;
    bool nameStart = true;
    for (; at + unit <= size; at += unit) {
        const bool nul = unit == 1 ? block[at] == 0 : (block[at] == 0 && block[at + 1] == 0);
        if (nul && nameStart)
            return true;
        nameStart = nul;
    }
    return false;
}

} // namespace

std::vector<std::wstring> DroppedFileNames(HGLOBAL block)
{
    std::vector<std::wstring> names;
    const SIZE_T size = block ? GlobalSize(block) : 0;
    const BYTE *bytes = size ? static_cast<const BYTE *>(GlobalLock(block)) : nullptr;
    if (!bytes)
        return names;
    const bool bounded = ListEndsInside(bytes, size);
    GlobalUnlock(block);
    if (!bounded)
        return names;
    HDROP drop = static_cast<HDROP>(block);
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; i++) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        if (!length)
            break;
        std::wstring name(length + 1, L'\0');
        name.resize(DragQueryFileW(drop, i, &name[0], length + 1));
        names.push_back(name);
    }
    return names;
}

// ---- the drop target ----------------------------------------------------------------

CConvDropTarget::CConvDropTarget(HWND owner)
    : m_contactFormat(RegisterClipboardFormatW(CONTACT_FORMAT_CONTACT)), m_dropFormat(m_contactFormat),
      m_owner(owner)
{
}

// A drag is taken when it carries a file list, or when it is a drag of the
// client's own contact rows (known by the object itself: the contact format
// on another program's object is not believed).
STDMETHODIMP CConvDropTarget::DragEnter(IDataObject *data, DWORD keys, POINTL, DWORD *effect)
{
    CDropTarget::DragLeave();
    UINT format = 0;
    if (Offers(data, CF_HDROP))
        format = CF_HDROP;
    else if (CContactDataObject::FromDataObject(data) && Offers(data, m_contactFormat))
        format = m_contactFormat;
    if (format) {
        m_dropFormat = format;
        m_held = data;
        m_held->AddRef();
    }
    if (effect)
        *effect = format ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
}

STDMETHODIMP CConvDropTarget::DragOver(DWORD keys, POINTL, DWORD *effect)
{
    if (effect)
        *effect = m_held ? MoveOrCopy(keys) : DROPEFFECT_NONE;
    return S_OK;
}

STDMETHODIMP CConvDropTarget::DragLeave()
{
    m_dropFormat = 0;
    return CDropTarget::DragLeave();
}

STDMETHODIMP CConvDropTarget::Drop(IDataObject *data, DWORD keys, POINTL, DWORD *effect)
{
    if (effect)
        *effect = DROPEFFECT_NONE;
    if (!m_held)
        return E_FAIL;
    CDropTarget::DragLeave();
    if (effect)
        *effect = MoveOrCopy(keys);
    FORMATETC format = {(CLIPFORMAT)m_dropFormat, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    if (!data || !m_dropFormat || FAILED(data->GetData(&format, &medium)) || medium.tymed != TYMED_HGLOBAL) {
        if (medium.tymed)
            ReleaseStgMedium(&medium);
        if (effect)
            *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    if (m_dropFormat == CF_HDROP) {
        for (const std::wstring &path : DroppedFileNames(medium.hGlobal)) {
            LentPayload lent(PostedFilePath, path.c_str());
            ::SendMessageW(m_owner, WM_CONV_SEND_FILE, 1, (LPARAM)lent.Id());
        }
        // What could not be sent is told once the dropping program has its
        // answer, not inside the drop.
        ::PostMessageW(m_owner, WM_CONV_DROP_DONE, 0, 0);
    } else if (m_dropFormat == m_contactFormat && CContactDataObject::FromDataObject(data)) {
        LentPayload lent(PostedDropData, data);
        ::SendMessageW(m_owner, WM_CONV_DROP_CONTACTS, 0, (LPARAM)lent.Id());
    }
    ReleaseStgMedium(&medium);
    return S_OK;
}

// ---- the window's side --------------------------------------------------------------

namespace {

CConvDropTarget *RegisterOn(HWND control, HWND owner)
{
    CConvDropTarget *target = new CConvDropTarget(owner);
    target->AddRef();
    target->Register(control);
    return target;
}

void RevokeAndRelease(CConvDropTarget *&target)
{
    if (!target)
        return;
    target->Revoke();
    target->Release();
    target = nullptr;
}

} // namespace

// The transcript and the compose area take drops alike, each through a
// target of its own.
void CConversationWnd::RegisterDropTargets()
{
    RevokeDropTargets();
    m_dropTarget = RegisterOn(m_viewer.Transcript().m_hWnd, m_hWnd);
    m_composeDropTarget = RegisterOn(m_compose.Edit().m_hWnd, m_hWnd);
}

void CConversationWnd::RevokeDropTargets()
{
    RevokeAndRelease(m_dropTarget);
    RevokeAndRelease(m_composeDropTarget);
}

LRESULT CConversationWnd::OnSendFileMessage(UINT, WPARAM wp, LPARAM lp, BOOL &)
{
    const wchar_t *path = static_cast<const wchar_t *>(BorrowPayload(PostedFilePath, lp));
    return path && SendFile(path, wp == 1 ? &m_unreadableDrops : nullptr) ? 1 : 0;
}

// The dropped files that could not be read, in one message.
LRESULT CConversationWnd::OnDropDone(UINT, WPARAM, LPARAM, BOOL &)
{
    if (m_unreadableDrops.empty())
        return 0;
    std::vector<std::wstring> files;
    files.swap(m_unreadableDrops);
    // A long list shows its start; the box must fit on the screen.
    const size_t kShown = 20;
    std::wstring names;
    for (size_t i = 0; i < files.size() && i < kShown; i++)
        names += (i ? L"\r\n" : L"") + files[i];
    if (files.size() > kShown)
        names += L"\r\n...";
    const _bstr_t format = LoadResString(IDS_FILES_UNREADABLE);
    std::vector<wchar_t> text(format.length() + names.size() + 1);
    FormatResText(text.data(), text.size(), Text(format), "s", names.c_str());
    ShowMessageBox(text.data(), MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

// Contacts dragged from the contact list: the reachable ones are invited;
// the others and anything that is not a contact are named in one message.
LRESULT CConversationWnd::OnDropContacts(UINT, WPARAM, LPARAM lp, BOOL &)
{
    auto *dropped = static_cast<IDataObject *>(const_cast<void *>(BorrowPayload(PostedDropData, lp)));
    CContactDataObject *data = dropped ? CContactDataObject::FromDataObject(dropped) : nullptr;
    CContactsTree *tree = data ? data->SourceTree() : nullptr;
    if (!tree || m_offline)
        return 0;
    std::wstring offline;
    int notContacts = 0;
    for (ContactTreeItem *row = tree->GetNextSelected(nullptr); row; row = tree->GetNextSelected(row)) {
        ITQContact *contact = row->GetObject();
        if (!contact) {
            notContacts++;
            continue;
        }
        const long presence = ProvContactGetAvailability(contact);
        if (presence == TQPrsInvalid || presence == TQPrsOffline || presence == TQPrsUnknown) {
            if (!offline.empty())
                offline += L",";
            offline += Text(BoundedPeerText(Text(ProvContactGetDisplayName(contact))));
            continue;
        }
        Invite(contact, nullptr);
    }
    if (offline.empty() && !notContacts)
        return 0;
    std::wstring text;
    if (!offline.empty()) {
        wchar_t line[1024];
        FormatResText(line, ARRAYSIZE(line), Text(LoadResString(IDS_DROP_OFFLINE)), "s", offline.c_str());
        text = line;
    }
    if (notContacts)
        text += (text.empty() ? L"" : L"\r\n\r\n") + std::wstring(Text(LoadResString(IDS_DROP_NOT_CONTACTS)));
    ShowMessageBox(text.c_str(), MB_OK | MB_ICONINFORMATION);
    UpdateTitle();
    return 0;
}

// ---- sending a file -----------------------------------------------------------------

namespace {

UINT_PTR CALLBACK SendFileHook(HWND dialog, UINT message, WPARAM, LPARAM lp)
{
    if (message == WM_NOTIFY && reinterpret_cast<OFNOTIFYW *>(lp)->hdr.code == CDN_INITDONE) {
        _bstr_t send = LoadResString(IDS_SEND_BUTTON);
        if (send.length())
            CommDlg_OpenSave_SetControlText(GetParent(dialog), IDOK, (const wchar_t *)send);
    }
    return 0;
}

} // namespace

bool CConversationWnd::ChooseAndSendFile()
{
    wchar_t path[MAX_PATH] = L"";
    _bstr_t all = LoadResString(IDS_FILTER_ALL_FILES), title = LoadResString(IDS_SEND_FILE);
    std::wstring filter = std::wstring(Text(all)) + L'\0' + L"*.*" + L'\0' + L'\0';
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = path;
    ofn.nMaxFile = ARRAYSIZE(path);
    ofn.lpstrTitle = Text(title);
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY |
                OFN_NOREADONLYRETURN;
    ofn.lpfnHook = SendFileHook;
    if (!g_clientSeams.getSaveFileName(&ofn))
        return false;
    return SendFile(path);
}

bool CConversationWnd::SendFile(const wchar_t *path, std::vector<std::wstring> *unreadable)
{
    if (!path || !*path || !m_conference)
        return false;
    // The size in 64 bits: a file of 4 GB or more is not taken for a small one.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size = {};
    BY_HANDLE_FILE_INFORMATION info = {};
    const bool readable = file != INVALID_HANDLE_VALUE && GetFileSizeEx(file, &size) &&
                          GetFileInformationByHandle(file, &info) &&
                          !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (!readable && unreadable) {
        unreadable->push_back(path);
        return false;
    }
    if (!readable) {
        // A path from a command or another program may name nothing: the
        // user is told rather than left waiting for an offer.
        wchar_t text[1024];
        FormatResText(text, ARRAYSIZE(text), Text(LoadResString(IDS_FILE_UNREADABLE)), "s", path);
        ShowMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    CComPtr<ITQFileTransfer> transfer;
    if (FAILED(ProvConferenceCreateFileObject(m_conference, &transfer)) || !transfer)
        return false;
    long limitKb = 0;
    if (FAILED(ProvFileTransferGetSizeLimit(transfer, &limitKb)))
        return false;
    // The server's limit is an unsigned count of kilobytes; none (0) means
    // no limit.
    const unsigned long long limit = (unsigned long long)(unsigned long)limitKb * 1024ull;
    const unsigned long long bytes = (unsigned long long)size.QuadPart;
    if (limit && bytes > limit) {
        wchar_t sizeText[32], limitText[32];
        _snwprintf(sizeText, ARRAYSIZE(sizeText), L"%llu", bytes);
        _snwprintf(limitText, ARRAYSIZE(limitText), L"%lu", (unsigned long)limitKb);
        wchar_t text[1024];
        FormatResText(text, ARRAYSIZE(text), Text(LoadResString(IDS_FILE_TOO_LARGE)), "sss", path, sizeText,
                      limitText);
        ShowMessageBox(text, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    return SUCCEEDED(ProvFileTransferSetName(transfer, _bstr_t(path))) && SUCCEEDED(ProvFileTransferSend(transfer));
}
