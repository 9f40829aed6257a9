// Test folder and library helpers (see langtest.h).
#include "langtest.h"

#include "tqatlwinbase.h"
#include "core/tqlanglib.h"

// The folder comes from the running program's own path, not the current directory, and has no
// backslash at its end.
std::wstring TestFolder()
{
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring s(buf, n);
    return s.substr(0, s.find_last_of(L'\\'));
}

// Cuts one more folder off, so the library is expected in the parent of the test program's folder.
std::wstring EnglishLibraryPath()
{
    std::wstring folder = TestFolder();
    return folder.substr(0, folder.find_last_of(L'\\')) + L"\\TQCLEN.DLL";
}

std::wstring FixturePath(const wchar_t *name)
{
    return TestFolder() + L"\\fixtures\\" + name;
}

// Maps the file for its resources only, so none of its code runs. The caller frees the handle.
HMODULE LoadAsData(const std::wstring &path)
{
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}

static void DeleteMatching(const wchar_t *pattern)
{
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((TestFolder() + L"\\" + pattern).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    // The search returns bare file names, so the folder is put in front again.
    do DeleteFileW((TestFolder() + L"\\" + found.cFileName).c_str());
    while (FindNextFileW(h, &found));
    FindClose(h);
}

void PlaceFile(const std::wstring &from, const wchar_t *name)
{
    CopyFileW(from.c_str(), (TestFolder() + L"\\" + name).c_str(), FALSE);
}

void PlaceLibraries(const std::vector<std::wstring> &names)
{
    // Must come first: Windows does not delete a library file that is still loaded.
    ResetLanguageState();
    DeleteMatching(L"TQCL*.DLL");
    DeleteMatching(L"TQCB32.DLL");
    for (const std::wstring &name : names) PlaceFile(EnglishLibraryPath(), name.c_str());
}

HMODULE LanguageLibrary()
{
    HMODULE resources = tqatl::ResourceInstance();
    return resources == tqatl::ModuleInstance() ? nullptr : resources;
}

void ResetLanguageState()
{
    // The handle is known only through the resource instance, so it is freed before that is
    // cleared.
    if (HMODULE library = LanguageLibrary()) FreeLibrary(library);
    tqatl::SetResourceInstance(nullptr);
    if (g_brandingLibrary) FreeLibrary(g_brandingLibrary);
    g_brandingLibrary = nullptr;
    g_languageCode[0] = g_regionCode[0] = 0;
    if (g_rightToLeft) SetProcessDefaultLayout(0);
    g_rightToLeft = FALSE;
}
