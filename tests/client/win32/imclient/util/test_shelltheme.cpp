// The shell helper and the visual-styles wrapper.
#include "clutiltest.h"

#include "util/shellhelp.h"
#include "util/syslib.h"
#include "util/uxthemeapi.h"
#include "wbclient.h"

namespace {

// Checks what three thin wrappers over Windows hand on and how they fail. Shell launches are read
// back from the records kept by the wb seams, while the library and theme tests call the real
// system. The shell records and the success switch are shared state, so the seams are installed
// before each launch in the loop.
class ShellHelper : public clt::UtilTest {};

TEST_F(ShellHelper, OpensWithTheTargetsDefaultVerb)
{
    HWND owner = GetDesktopWindow();
    const wchar_t *targets[] = {L"https://www.example.com/a?b=c", L"mailto:someone@example.com",
                                L"C:\\Users\\me\\Downloads", L""};
    for (const wchar_t *target : targets) {
        // The count of one below relies on the record holding just this pass's launch, so the
        // seams are installed anew each time.
        wb::InstallClientSeams();
        EXPECT_TRUE(CShell().Open(owner, target));
        ASSERT_EQ(1u, wb::ShellLaunches().size());
        const wb::ShellRecord &launch = wb::ShellLaunches()[0];
        EXPECT_EQ(0u, launch.mask);
        EXPECT_EQ(owner, launch.owner);
        EXPECT_EQ(L"", launch.verb) << "the verb is never forced";
        EXPECT_EQ(target, launch.file);
        EXPECT_EQ(L"", launch.parameters);
        EXPECT_EQ(L"", launch.directory);
        EXPECT_EQ(SW_SHOWNORMAL, launch.show);
    }
    wb::SetShellSucceeds(false);
    EXPECT_FALSE(CShell().Open(owner, L"nowhere:thing")) << "the shell's refusal is passed on";
}

// Gives the full path of a loaded module. The buffer starts empty, so a failed lookup gives an
// empty string.
std::wstring ModulePath(HMODULE module)
{
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

TEST(SystemLibraries, OnlyFromTheSystemFolder)
{
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    HMODULE theme = LoadSystemLibrary(L"UXTHEME.DLL");
    ASSERT_TRUE(theme);
    // The comparison ignores case because the library was asked for in capitals and the loader may
    // report its name in another case.
    EXPECT_EQ(0, _wcsicmp((std::wstring(system) + L"\\uxtheme.dll").c_str(), ModulePath(theme).c_str()));
    FreeLibrary(theme);
    EXPECT_EQ(nullptr, LoadSystemLibrary(L"test_clutils.exe")) << "the program's own folder is not searched";
    EXPECT_EQ(nullptr, LoadSystemLibrary(L""));
}

TEST(ThemeWrapper, WithoutAThemeEveryCallFails)
{
    HDC dc = CreateCompatibleDC(nullptr);
    RECT r = {0, 0, 40, 20}, content = {};
    {
        // No theme has been opened on this object yet, so the three drawing and measuring calls
        // have no theme handle to work with.
        UxThemeApi theme;
        EXPECT_EQ(E_FAIL, theme.DrawThemeBackground(dc, 1, 1, &r, nullptr));
        EXPECT_EQ(E_FAIL, theme.DrawThemeText(dc, 1, 1, L"x", 1, 0, 0, &r));
        EXPECT_EQ(E_FAIL, theme.GetThemeBackgroundContentRect(dc, 1, 1, &r, &content));
        // No visual style defines this class name, so the open fails. The drawing call after it
        // must still give E_FAIL, as it did before the attempt.
        EXPECT_FALSE(theme.OpenThemeData(nullptr, L"NoSuchThemeClassQx"));
        EXPECT_EQ(E_FAIL, theme.DrawThemeBackground(dc, 1, 1, &r, nullptr));
        // Setting a window's theme needs the library only.
        HWND button = CreateWindowExW(0, L"BUTTON", L"b", WS_POPUP, 0, 0, 40, 20, nullptr, nullptr, nullptr, nullptr);
        // Null for both names asks Windows to return the button to its default theme.
        EXPECT_EQ(S_OK, theme.SetWindowTheme(button, nullptr, nullptr));
        DestroyWindow(button);
    }
    DeleteDC(dc);
}

} // namespace
