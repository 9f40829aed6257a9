/*
 * Stands in for the Windows calls that would play sounds, start programs or ask for a file name,
 * and gives tests a scratch folder. SetUp clears one global log, then puts the recorders into the
 * client's seam table; code under test calls through that table and the test reads the result
 * through Seams(). The log is global because these callbacks carry no context argument.
 */
#include "clutiltest.h"

#include <algorithm>


namespace clt {

namespace {

SeamLog g_seams;

BOOL WINAPI RecordSound(LPCWSTR sound, HMODULE, DWORD flags)
{
    g_seams.sounds.emplace_back(sound ? sound : L"", flags);
    return g_seams.soundResult;
}
BOOL WINAPI RecordBeep(UINT type)
{
    g_seams.beeps.push_back(type);
    return TRUE;
}
BOOL WINAPI RecordExecuteEx(SHELLEXECUTEINFOW *info)
{
    // This copies only the structure, so its pointers still refer to the caller's memory; the file
    // name is therefore kept as a string too.
    g_seams.executes.push_back(*info);
    g_seams.executeFiles.push_back(info->lpFile ? info->lpFile : L"(null)");
    return g_seams.executeResult;
}
HINSTANCE WINAPI RecordExecute(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, INT show)
{
    g_seams.shellOpens.push_back(std::wstring(verb ? verb : L"(null)") + L" " + (file ? file : L"(null)") + L" " +
                                 std::to_wstring(show));
    // ShellExecuteW reports success by a value above 32.
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(33));
}
BOOL WINAPI AnswerSaveDialog(OPENFILENAMEW *ofn)
{
    g_seams.saveDialogs.push_back(*ofn);
    std::wstring filter;
    // The filter is a run of terminated strings ended by an empty one: "Text\0*.txt\0\0" becomes
    // "Text|*.txt|".
    for (const wchar_t *p = ofn->lpstrFilter; p && *p; p += wcslen(p) + 1)
        filter += std::wstring(p) + L"|";
    g_seams.saveFilters.push_back(filter);
    if (g_seams.saveAnswer.empty())
        return FALSE;
    wcsncpy(ofn->lpstrFile, g_seams.saveAnswer.c_str(), ofn->nMaxFile - 1);
    // wcsncpy adds no terminator when the answer fills the space it was given.
    ofn->lpstrFile[ofn->nMaxFile - 1] = 0;
    return TRUE;
}

} // namespace

SeamLog &Seams() { return g_seams; }

void UtilTest::SetUp()
{
    g_seams = SeamLog();
    // Resetting after the recorders are installed would remove them.
    ResetClientSeams();
    g_clientSeams.playSound = RecordSound;
    g_clientSeams.messageBeep = RecordBeep;
    g_clientSeams.shellExecuteEx = RecordExecuteEx;
    g_clientSeams.shellExecute = RecordExecute;
    g_clientSeams.getSaveFileName = AnswerSaveDialog;
    SetUtilityHost(&host);
}

void UtilTest::TearDown()
{
    // The host is a member of the fixture and dies with it, so the pointer is withdrawn first.
    SetUtilityHost(nullptr);
    ResetClientSeams();
}

TempFolder::TempFolder()
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    for (;;) {
        m_path = std::wstring(base) + L"clutils-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++counter);
        // Creation fails on a name already taken, such as a leftover folder, and the next number
        // is tried.
        if (CreateDirectoryW(m_path.c_str(), nullptr))
            break;
    }
}

namespace {

void RemoveTree(const std::wstring &path)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring p = path + L"\\" + fd.cFileName;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // Following these two entries would recurse without end or climb into the parent.
                if (wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L".."))
                    RemoveTree(p);
            } else {
                // DeleteFileW refuses read-only files.
                SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(p.c_str());
            }
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    // Succeeds only on an empty folder, hence the contents go first.
    RemoveDirectoryW(path.c_str());
}

} // namespace

TempFolder::~TempFolder() { RemoveTree(m_path); }

void TempFolder::write(const wchar_t *name, const std::string &bytes) const
{
    HANDLE h = CreateFileW(file(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD wrote = 0;
    WriteFile(h, bytes.data(), (DWORD)bytes.size(), &wrote, nullptr);
    CloseHandle(h);
    ASSERT_EQ(bytes.size(), wrote);
}

std::string TempFolder::read(const wchar_t *name) const
{
    std::string out;
    HANDLE h = CreateFileW(file(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // Keeps an absent file distinct from an empty one, which gives "".
    if (h == INVALID_HANDLE_VALUE)
        return "(missing)";
    char buf[4096];
    DWORD got;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got)
        out.append(buf, got);
    CloseHandle(h);
    return out;
}

std::vector<std::wstring> TempFolder::names() const
{
    std::vector<std::wstring> out;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((m_path + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    do {
        if (wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L".."))
            out.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    // Enumeration order depends on the file system.
    std::sort(out.begin(), out.end());
    return out;
}

// An empty _bstr_t may hold a null pointer, which std::wstring must not be given.
std::wstring Str(const _bstr_t &t) { return t.length() ? std::wstring((const wchar_t *)t, t.length()) : L""; }

} // namespace clt
