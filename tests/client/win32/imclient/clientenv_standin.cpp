// Stand-ins for what the language and utility modules give the dialog and
// picture helpers (clientenv.h), with the branding library, the layout
// direction, the system version and texts set by the tests.
#include "clientenv_standin.h"

#include <map>
#include <string>

#include "clientenv.h"
#include "tqatlwinbase.h"

// Plain globals that the functions below read afresh on each call, so a value set by one test
// stays in force until something sets it again.
HMODULE g_standinBranding;
bool g_standinRightToLeft;
int g_standinVersion = 602;

std::map<UINT, std::wstring> g_standinStrings;

_bstr_t LoadResString(UINT id)
{
    // An entry here wins over the resource module's text, even when the entry is empty.
    auto it = g_standinStrings.find(id);
    if (it != g_standinStrings.end())
        return _bstr_t(it->second.c_str());
    wchar_t buf[256];
    // Zero means no text was loaded and gives an empty string; text beyond 255 characters is cut.
    int n = LoadStringW(tqatl::ResourceInstance(), id, buf, 256);
    return _bstr_t(n > 0 ? buf : L"");
}

HMODULE GetBrandingLibrary()
{
    return g_standinBranding;
}

bool IsRightToLeftLayout()
{
    return g_standinRightToLeft;
}

int FontHeightOrDefault(int points)
{
    HDC dc = GetDC(nullptr);
    // Negative asks GDI for character height, not cell height. Zero points counts as 11, which at
    // 96 dpi gives -15.
    int h = -MulDiv(points ? points : 11, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(nullptr, dc);
    return h;
}

int GetOSVersionNumber()
{
    return g_standinVersion;
}

bool IsWindows9x()
{
    return false;
}

void MakeProgramFilePath(const wchar_t *fileName, _bstr_t &path)
{
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring folder(buf, n);
    folder = folder.substr(0, folder.find_last_of(L'\\') + 1);
    std::wstring name = fileName ? fileName : L"";
    size_t slash = name.find_last_of(L'\\');
    // Drops leading folders, so sub\a.dll becomes a.dll beside the executable.
    if (slash != std::wstring::npos && slash > 0)
        name = name.substr(slash + 1);
    path = (folder + name).c_str();
}

HMODULE LoadSystemLibrary(const wchar_t *name)
{
    wchar_t folder[MAX_PATH];
    UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, with no usable path in the buffer.
    if (!n || n >= MAX_PATH)
        return nullptr;
    std::wstring path(folder, n);
    return LoadLibraryW((path + L"\\" + name).c_str());
}
