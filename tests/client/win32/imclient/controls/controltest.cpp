// The controls' tests run against the English language library, with the
// bench's replacements in the client's seams, OLE and the common controls
// initialised and the rich edit control's library loaded.
#include "controltest.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <ole2.h>

#include "wbclient.h"

namespace ct {

int CountedTarget::alive = 0;

FakeHost &Host()
{
    static FakeHost host;
    return host;
}

void ControlTest::SetUp()
{
    Host().Reset();
    wb::InstallClientSeams();
    wb::ClearBoxes();
    wb::SetMenuAnswer(0);
}

void MoveApart(HWND host)
{
    SetWindowPos(host, HWND_TOPMOST, 900, 700, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    wb::Pump();
}

std::wstring LanguageLibraryPath()
{
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring s(buf, n);
    s = s.substr(0, s.find_last_of(L"\\/"));
    return s.substr(0, s.find_last_of(L"\\/") + 1) + L"TQCLEN.DLL";
}

void Screenshot(const std::vector<HWND> &windows, const char *name)
{
    EXPECT_TRUE(wb::PrintWindowsPng(windows, wb::ScreenshotDir() + "\\" + name)) << name;
}

size_t CountIn(const wb::Image &image, const RECT &rect, COLORREF colour)
{
    size_t n = 0;
    for (int y = rect.top; y < rect.bottom && y < image.height; y++)
        for (int x = rect.left; x < rect.right && x < image.width; x++)
            if (image.At(x, y) == colour)
                n++;
    return n;
}

namespace {

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        wb::Prepare();
        ASSERT_EQ(S_OK, OleInitialize(nullptr));
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&icc);
        ASSERT_NE(nullptr, LoadLibraryW(L"riched20.dll"));
        wb::AnswerBoxes(IDOK);
        // The language library lies one folder up, in bin/.
        ASSERT_NE(nullptr, wb::UseResourceLibrary(L"..\\TQCLEN.DLL"));
        wb::InstallClientSeams();
        SetControlHost(&Host());
    }
    void TearDown() override
    {
        SetControlHost(nullptr);
        wb::RestoreClientSeams();
        wb::DropResourceLibrary();
        wb::StopAnsweringBoxes();
        OleUninitialize();
    }
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

} // namespace

} // namespace ct
