/*
 * Prepares the surroundings that each UtilTest case runs in and gives tests a real folder on disk.
 * SetUp puts the resource library, the recording seams and the scripted host in place before the
 * test body, and TearDown takes them away in the reverse order. A TempFolder owns its directory
 * from constructor to destructor, so the files a test writes through it last as long as the
 * object.
 */
#include "clutiltest.h"

#include <algorithm>

#include "wbclient.h"

namespace clt {

void UtilTest::SetUp()
{
    // A fatal failure here leaves SetUp at once; the test body is then skipped, but TearDown still
    // runs.
    ASSERT_NE(nullptr, wb::UseResourceLibrary(L"tqcltest.dll"));
    wb::InstallClientSeams();
    SetUtilityHost(&host);
}

void UtilTest::TearDown()
{
    // The host is a member of the fixture, so the pointer to it must be withdrawn before the
    // fixture is destroyed.
    SetUtilityHost(nullptr);
    wb::RestoreClientSeams();
    wb::DropResourceLibrary();
}

TempFolder::TempFolder()
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    // The loop ends only once this call has created the directory, so a folder left by an earlier
    // process with the same id is passed over, never reused.
    for (;;) {
        m_path = std::wstring(base) + L"clutils-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++counter);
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
                // Following these two entries would recurse into the same folder without end or
                // climb into its parent.
                if (wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L".."))
                    RemoveTree(p);
            } else {
                // DeleteFileW refuses read-only files, so the attribute is cleared first.
                SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(p.c_str());
            }
        } while (FindNextFileW(h, &fd));
        // An open search handle keeps the directory in use, and RemoveDirectoryW below needs it
        // free.
        FindClose(h);
    }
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
    if (h == INVALID_HANDLE_VALUE)
        return "(missing)";
    char buf[4096];
    DWORD got;
    // At the end of the file ReadFile succeeds with zero bytes, hence the second condition.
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
    // The file system decides the order of enumeration; sorting lets tests compare against a fixed
    // list.
    std::sort(out.begin(), out.end());
    return out;
}

// An empty _bstr_t may convert to a null pointer, from which a std::wstring must not be built.
std::wstring Str(const _bstr_t &t) { return t.length() ? std::wstring((const wchar_t *)t, t.length()) : L""; }

} // namespace clt
