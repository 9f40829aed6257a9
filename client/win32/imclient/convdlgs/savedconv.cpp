/*
 * Builds the text of a saved conversation, stores it on disk, and finds and opens what was stored.
 * The string builders take their fixed texts from the resources and leave the disk alone, while
 * WriteSavedConversation does the encoding and reports one result for the whole write. The local
 * clock and the start of the editor go through g_clientSeams rather than straight to Windows. No
 * state is kept between calls.
 */
#include "savedconv.h"

#include <shlobj.h>
#include <oleauto.h>

#include "core/clientseams.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"

namespace {

std::wstring Res(UINT id)
{
    _bstr_t text = LoadResString(id);
    return text.length() ? std::wstring((const wchar_t *)text) : std::wstring();
}

bool IsFolder(const wchar_t *path)
{
    DWORD attributes = ::GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

std::wstring DefaultSavedFileName(const SYSTEMTIME &d)
{
    wchar_t name[32];
    wsprintfW(name, L"TQ%02d%02d%02d.txt", d.wYear % 100, d.wMonth, d.wDay);
    return name;
}

std::wstring BuildSavedConversationText(const wchar_t *firstWriter, const std::vector<std::wstring> &participants,
                                        const wchar_t *transcript, const wchar_t *savedAt)
{
    std::wstring text;
    if (firstWriter && *firstWriter)
        text += Res(IDS_STARTED_BY) + firstWriter + L"\r\n";
    text += Res(IDS_PARTICIPANTS_PREFIX);
    for (size_t i = 0; i < participants.size(); i++) {
        if (i)
            text += L", ";
        text += participants[i];
    }
    text += L"\r\n\r\n";
    if (transcript)
        text += transcript;
    text += Res(IDS_SAVED_AT) + L"(" + (savedAt ? savedAt : L"") + L")\r\n";
    return text;
}

std::wstring SavedAtNow()
{
    SYSTEMTIME st = {};
    g_clientSeams.getLocalTime(&st);
    double date = 0;
    BSTR text = nullptr;
    std::wstring out;
    if (SystemTimeToVariantTime(&st, &date) && SUCCEEDED(VarBstrFromDate(date, LOCALE_USER_DEFAULT, 0, &text))) {
        out = text ? text : L"";
        SysFreeString(text);
    }
    return out;
}

bool WriteSavedConversation(const wchar_t *path, const std::wstring &text)
{
    if (!path || !*path || text.empty())
        return false;
    // The first conversion only measures; the explicit length keeps a terminating null out of the
    // count and so out of the file.
    int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return false;
    std::string bytes("\xEF\xBB\xBF");
    size_t head = bytes.size();
    // The three mark bytes stay in front, so the second conversion writes from index 3.
    bytes.resize(head + (size_t)size);
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &bytes[head], size, nullptr, nullptr);
    HANDLE file = ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = ::WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr) && written == bytes.size();
    // Closing comes first in the expression so that the handle is closed also after a failed
    // write; the delete below needs it closed, since the file was opened without delete sharing.
    ok = ::CloseHandle(file) && ok;
    if (!ok)
        ::DeleteFileW(path);
    return ok;
}

_bstr_t ResolveLogFolder(const wchar_t *stored)
{
    // A stored folder comes back exactly as given, while the fallback ends in a backslash.
    if (stored && *stored && IsFolder(stored))
        return _bstr_t(stored);
    wchar_t documents[MAX_PATH] = L"";
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, documents)))
        return _bstr_t(L"");
    std::wstring folder(documents);
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    folder += L"LogFiles";
    // A plain file of that name makes CreateDirectoryW fail, and the result is then empty.
    if (!IsFolder(folder.c_str()) && !::CreateDirectoryW(folder.c_str(), nullptr))
        return _bstr_t(L"");
    return _bstr_t((folder + L"\\").c_str());
}

bool OpenSavedConversation(HWND owner, const wchar_t *path)
{
    // A quote would end the parameter early: no file name holds one.
    if (!path || !*path || wcschr(path, L'"'))
        return false;
    wchar_t system[MAX_PATH] = L"";
    UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    // With too small a buffer the call returns the size it needs, so a length of MAX_PATH or more
    // means no usable path.
    if (!length || length >= MAX_PATH)
        return false;
    std::wstring program(system);
    if (program.back() != L'\\')
        program += L'\\';
    program += L"notepad.exe";
    std::wstring parameters = L"\"" + std::wstring(path) + L"\"";
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC;
    info.hwnd = owner;
    info.lpVerb = L"open";
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    return g_clientSeams.shellExecuteEx(&info) != FALSE;
}
