// Older history file names and other files of a partner (see
// historynames.h).
#include "historynames.h"

#include <windows.h>

#include "historyxmlmgr.h"

#include <vector>

namespace {

bool Exists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Whether `file` (a name without folder) is prefix + name + "_" + one of
// the partner's hashes + ".hst".
bool IsPartnerFile(const std::wstring &file, const std::wstring &stem, const std::vector<std::wstring> &hashes)
{
    for (const std::wstring &hash : hashes)
        if (!_wcsicmp(file.c_str(), (stem + hash + L".hst").c_str()))
            return true;
    return false;
}

// The file-name hash over a run of code units, each taken as the number
// `Unit` makes of it.
template <class Unit, class Units> std::wstring NameHashOver(const Units &units)
{
    unsigned int h = 0;
    for (auto c : units)
        h = (unsigned int)(Unit)c + h * 65599u;
    return std::to_wstring(h & 0x7FFFFFFFu);
}

// The hash over the identifier's bytes in the system's code page, each
// taken as a signed 8-bit value, as earlier versions named the files.
std::wstring AnsiNameHash(const std::wstring &text)
{
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string bytes((size_t)(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), (int)text.size(), &bytes[0], n, nullptr, nullptr);
    return NameHashOver<signed char>(bytes);
}

// The first file of the partner other than `current` (a name); empty when
// none, and `currentFound` tells whether the search met `current`.
std::wstring OtherPartnerFile(const std::wstring &folder, const std::wstring &stem, const std::wstring &current,
                              const std::vector<std::wstring> &hashes, bool &currentFound)
{
    currentFound = false;
    std::wstring other;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + stem + L"*.hst").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return other;
    do {
        std::wstring file = found.cFileName;
        if (!IsPartnerFile(file, stem, hashes) || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        // The file system ignores case: the current file under another
        // case is the current file.
        if (!_wcsicmp(file.c_str(), current.c_str()))
            currentFound = true;
        else if (other.empty())
            other = file;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return other;
}

// Step 3: the current file takes in one other file of the partner.
void Consolidate(const std::wstring &folder, const std::wstring &stem, const std::wstring &current,
                 const std::vector<std::wstring> &hashes)
{
    bool currentFound = false;
    std::wstring other = OtherPartnerFile(folder, stem, current, hashes, currentFound);
    if (other.empty())
        return;
    const std::wstring otherPath = folder + other, currentPath = folder + current;
    if (!Exists(currentPath)) {
        MoveFileW(otherPath.c_str(), currentPath.c_str());
        return;
    }
    CHistoryXmlMgr into, from;
    if (!into.LoadFile(currentPath.c_str()) || !from.LoadFile(otherPath.c_str()) || into.Recovered() ||
        from.Recovered() || !into.MergeSessionsFrom(from.GetHistoryElement()))
        return;
    // The other file is put away before the merged file is written, and put
    // back when that fails: its sessions are never in two files at once.
    const std::wstring archived = folder + L"archive\\" + other;
    if (!MoveFileW(otherPath.c_str(), archived.c_str()) &&
        (!CreateDirectoryW((folder + L"archive").c_str(), nullptr) ||
         !MoveFileW(otherPath.c_str(), archived.c_str())))
        return;
    if (into.SaveIfUnchanged(currentPath.c_str()) != S_OK)
        MoveFileW(archived.c_str(), otherPath.c_str());
}

} // namespace

std::wstring HistoryLowerCase(const wchar_t *text)
{
    std::wstring copy(text ? text : L"");
    if (!copy.empty())
        CharLowerBuffW(&copy[0], (DWORD)copy.size());
    return copy;
}

std::wstring HistoryNameHash(const wchar_t *text)
{
    return NameHashOver<unsigned short>(std::wstring(text ? text : L""));
}

void MaintainHistoryFileNames(const wchar_t *folderPath, const wchar_t *name, const wchar_t *rawId, bool nameIsExact)
{
    if (!folderPath || !*folderPath || !name || !*name || !rawId)
        return;
    std::wstring folder = folderPath;
    if (folder.back() != L'\\')
        folder += L'\\';
    const std::wstring lowerId = HistoryLowerCase(rawId);
    const std::wstring rawHash = HistoryNameHash(rawId), lowerHash = HistoryNameHash(lowerId.c_str());
    const wchar_t *const prefixes[] = {L"Conv_", L"Broadcasts_"};
    // The oldest form names no identifier: it is the partner's only when no
    // other identifier can give the same name.
    if (nameIsExact)
        for (const wchar_t *prefix : prefixes) {
            std::wstring stem = std::wstring(prefix) + name;
            MoveFileW((folder + stem + HistoryNameHash(name) + L".hst").c_str(),
                      (folder + stem + L"_" + rawHash + L".hst").c_str());
        }
    if (lowerId != rawId)
        for (const wchar_t *prefix : prefixes) {
            std::wstring stem = std::wstring(prefix) + name + L"_";
            MoveFileW((folder + stem + rawHash + L".hst").c_str(), (folder + stem + lowerHash + L".hst").c_str());
        }
    // Files named by another hash of this identifier are the partner's;
    // any other hash names another partner whose name reads the same.
    const std::vector<std::wstring> hashes = {lowerHash, rawHash, AnsiNameHash(lowerId), AnsiNameHash(rawId)};
    for (const wchar_t *prefix : prefixes) {
        std::wstring stem = std::wstring(prefix) + name + L"_";
        Consolidate(folder, stem, stem + lowerHash + L".hst", hashes);
    }
}
