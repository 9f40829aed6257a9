/*
 * Keeps the table of offered files and works out the names and paths they are saved under. Add
 * cleans the name through SafeOfferFileName and returns the entry's index; Key writes that index
 * as link text, ParseKey reads it back, and Get checks it against the table. DownloadTargetIn
 * builds a path without asking, while AskSaveOfferedFile lets the user choose one.
 */
#include "fileoffers.h"

#include <wchar.h>

#include <string>

#include "core/clientseams.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "util/clutilfiles.h"

namespace {

const wchar_t kFallbackName[] = L"file";

bool IsDeviceName(const std::wstring &name)
{
    // Windows takes a device name with an extension for the device too, so only the part before
    // the first dot counts, less its trailing spaces: "con .txt" is tested as "con".
    std::wstring base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    static const wchar_t *const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t *device : kDevices)
        if (!_wcsicmp(base.c_str(), device))
            return true;
    return base.size() == 4 && (!_wcsnicmp(base.c_str(), L"COM", 3) || !_wcsnicmp(base.c_str(), L"LPT", 3)) &&
           base[3] >= L'1' && base[3] <= L'9';
}

} // namespace

_bstr_t SafeOfferFileName(const wchar_t *name)
{
    std::wstring whole = name ? name : L"";
    size_t slash = whole.find_last_of(L"\\/");
    std::wstring leaf = slash == std::wstring::npos ? whole : whole.substr(slash + 1);
    std::wstring safe;
    for (wchar_t c : leaf)
        if (c >= 0x20 && c != 0x7F && !wcschr(L"\\/:*?\"<>|", c))
            safe += c;
    // Trimming comes after the filter because a removed character can expose a dot: "a.?" becomes
    // "a." and then "a". The device test comes last for the same reason, as "C?ON" has become
    // "CON" by then.
    while (!safe.empty() && (safe.back() == L'.' || safe.back() == L' '))
        safe.pop_back();
    size_t first = safe.find_first_not_of(L' ');
    safe = first == std::wstring::npos ? std::wstring() : safe.substr(first);
    if (safe.empty() || IsDeviceName(safe))
        return _bstr_t(kFallbackName);
    return _bstr_t(safe.c_str());
}

int CFileOffers::Add(const wchar_t *fileId, const wchar_t *fileSize, const wchar_t *fileHash, const wchar_t *fileName)
{
    FileOffer offer;
    offer.fileId = fileId ? fileId : L"";
    offer.fileSize = fileSize ? fileSize : L"";
    offer.fileHash = fileHash ? fileHash : L"";
    offer.fileName = SafeOfferFileName(fileName);
    m_offers.push_back(offer);
    return (int)m_offers.size() - 1;
}

const FileOffer *CFileOffers::Get(long number) const
{
    // The pointer leads into the vector, so it holds only until the next Add, which may move the
    // entries.
    return number >= 0 && (size_t)number < m_offers.size() ? &m_offers[(size_t)number] : nullptr;
}

_bstr_t CFileOffers::Key(int number) { return _bstr_t(L"[") + std::to_wstring(number).c_str() + L"]"; }

long CFileOffers::ParseKey(const wchar_t *text, int *keyLength)
{
    if (!text || text[0] != L'[')
        return -1;
    long number = 0;
    int i = 1;
    for (; text[i] >= L'0' && text[i] <= L'9'; i++) {
        // A tenth digit is refused, so the largest number is 999999999, which fits a 32-bit long.
        // "[12]x" gives 12 with key length 4, and "[]" gives -1.
        if (i > 9)
            return -1;
        number = number * 10 + (text[i] - L'0');
    }
    if (i == 1 || text[i] != L']')
        return -1;
    if (keyLength)
        *keyLength = i + 1;
    return number;
}

_bstr_t DownloadTargetIn(const wchar_t *folder, const wchar_t *name)
{
    std::wstring path = folder ? folder : L"";
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    _bstr_t target = (path + (name ? name : L"")).c_str();
    // A free path is returned as joined; only a taken one is changed. An empty folder adds no
    // backslash and leaves the name alone as the path.
    if (GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES)
        MakeUniqueFileName(target);
    return target;
}

bool AskSaveOfferedFile(HWND owner, const wchar_t *name, _bstr_t &path)
{
    _bstr_t label = LoadResString(IDS_FILTER_ALL_FILES), title = LoadResString(IDS_SAVE_FILE_TITLE);
    // The dialog expects label and pattern each ended by a null and one more null after the list,
    // so the nulls are appended as single characters; inside a literal they would end it early.
    std::wstring filter = std::wstring(label.length() ? (const wchar_t *)label : L"") + L'\0' + L"*.*" + L'\0' + L'\0';
    wchar_t file[MAX_PATH] = L"";
    lstrcpynW(file, name ? name : L"", MAX_PATH);
    const FileDialogRequest request = {owner, filter.c_str(), title.length() ? (const wchar_t *)title : L"", nullptr,
                                       nullptr,
                                       OFN_EXPLORER | OFN_NOREADONLYRETURN | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                                           OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT};
    // The buffer carries the proposed name in, cut to 259 characters, and the chosen path out.
    // `path` stays untouched when this fails.
    if (!AskFileName(true, request, file, MAX_PATH) || !file[0])
        return false;
    path = file;
    return true;
}
