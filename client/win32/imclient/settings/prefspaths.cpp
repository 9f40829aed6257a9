// The settings store's folders and keys: the history and download folders,
// the sort/arrange question's volatile subkey and the Run value.
#include "prefsstore.h"

#include <shlobj.h>
#include <knownfolders.h>

#include <string>
#include <vector>

#include "util/clutilfiles.h"
#include "prefsreg.h"
#include "startwithwindows.h"

namespace {

// Finds the folders the client saves to and keeps the sort/arrange choice. A path getter prefers
// the stored setting and asks the system only for a default. The choice is held by the mere
// existence of a registry subkey, so no value is read for it.
const wchar_t kSortArrangeKey[] = L"SOFTWARE\\Ostrel\\Quillet\\SortArrangeKey";

std::wstring WholeText(const _bstr_t &text)
{
    return text.length() ? std::wstring(static_cast<const wchar_t *>(text), text.length()) : std::wstring();
}

} // namespace

_bstr_t PrefsStore::GetHistoryPath()
{
    _bstr_t path = ReadLocalString(L"HistoryPath", L"");
    // A stored path is returned as it is, without a check that the folder exists.
    if (path.length())
        return path;
    if (!GetAppDataFolder(path)) {
        wchar_t current[MAX_PATH] = L"";
        GetCurrentDirectoryW(MAX_PATH, current);
        path = current;
    }
    if (!path.length())
        return path;
    std::wstring folder = WholeText(path) + L"\\history";
    // If the folder can't be made, the path becomes empty, and the next call finds no stored path
    // and tries again.
    if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES && !CreateDirectoryW(folder.c_str(), nullptr))
        folder.clear();
    path = folder.c_str();
    SetHistoryPath(path);
    return path;
}

_bstr_t PrefsStore::GetDownloadPath()
{
    _bstr_t downloads(L"");
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &known)) && known)
        downloads = known;
    // The buffer is the caller's to free even when the call fails; CoTaskMemFree accepts null.
    CoTaskMemFree(known);
    // The default serves only when the value can't be read; a stored empty text comes back empty.
    return ReadLocalString(L"DownloadPath", downloads);
}

int PrefsStore::GetSortArrangeKey()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSortArrangeKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 1;
    RegCloseKey(key);
    return 0;
}

void PrefsStore::SetSortArrangeKey(int show)
{
    HKEY product;
    // Non-volatile, so that a product key first made here outlasts the logoff along with the
    // settings later written to it.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &product, nullptr) != ERROR_SUCCESS)
        return;
    if (show) {
        RegDeleteKeyW(product, L"SortArrangeKey");
    } else {
        // Volatile: the question stays off until the user logs off Windows.
        HKEY key;
        if (RegCreateKeyExW(product, L"SortArrangeKey", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) == ERROR_SUCCESS)
            RegCloseKey(key);
    }
    RegCloseKey(product);
}

int PrefsStore::GetStartWithWindows()
{
    return StartsWithWindows();
}

void PrefsStore::SetStartWithWindows(int on)
{
    ::SetStartWithWindows(on != 0);
}
