// The about dialog over the fake provider: its size taken from the banner,
// the OK button in its corner, the rows it shows signed out and signed in,
// and the whole web-meeting address in the tooltip over its row.
#include <gtest/gtest.h>

#include <commctrl.h>

#include "about/aboutdlg.h"
#include "core/clientbuild.h"
#include "core/tqlanglib.h"
#include "support/dialogshot.h"
#include "support/provtest.h"
#include "support/texttest.h"

namespace {

// Runs the about dialog modally and keeps what it looked like, so the tests can compare plain
// values once the window is gone. RunAbout installs a handler that receives the dialog's window,
// copies rectangles, caption and tooltip text into an AboutRun, and ends the dialog with OK. The
// first two tests set up the signed-in state, check CAboutDlg::ReadFacts directly and then run the
// dialog over the same state. The branding test works through the global library handle, which has
// to be cleared before its unbranded run.
struct AboutRun {
    // `window` stays in screen coordinates, so only its width is of use; `client` and `ok` are
    // both in client coordinates and can be compared edge by edge.
    RECT window, client, ok;
    std::wstring caption, tip;
    bool tipShown;
    // Filled, like `tip`, only when tipShown is true; otherwise it stays all zeros.
    RECT tipRect;
};

// Runs the dialog over a window of the bench and reads it while it is up.
AboutRun RunAbout(const char *shot)
{
    AboutRun run = {};
    wb::Host owner(200, 150, L"owner");
    CAboutDlg dialog;
    wb::SetDialogHandler([&](HWND d) {
        EXPECT_TRUE(ShotDialog(d, shot));
        GetWindowRect(d, &run.window);
        GetClientRect(d, &run.client);
        GetWindowRect(GetDlgItem(d, IDOK), &run.ok);
        // A RECT is laid out as two POINTs, so a count of 2 converts both corners in one call.
        MapWindowPoints(nullptr, d, (POINT *)&run.ok, 2);
        wchar_t text[256] = L"";
        GetWindowTextW(d, text, 256);
        run.caption = text;
        run.tipShown = dialog.GetMeetingTip() != nullptr;
        if (run.tipShown) {
            TTTOOLINFOW tool = {};
            wchar_t tipText[512] = L"";
            // Leaves out the trailing lpReserved field: comctl32 before version 6 rejects the full
            // size, and the text would stay empty.
            tool.cbSize = TTTOOLINFOW_V2_SIZE;
            tool.hwnd = d;
            // The window and this id together name the tool, so both must match what the dialog
            // registered.
            tool.uId = 1;
            tool.lpszText = tipText;
            SendMessageW(dialog.GetMeetingTip(), TTM_GETTEXTW, 512, (LPARAM)&tool);
            run.tip = tipText;
            run.tipRect = dialog.GetMeetingRect();
        }
        return IDOK;
    });
    EXPECT_EQ(IDOK, dialog.DoModal(owner.hwnd()));
    // The handler refers to the locals `run` and `dialog`, so it must not stay installed after the
    // return.
    wb::SetDialogHandler(nullptr);
    return run;
}

TEST(AboutDialog, SignedOutItShowsTheBuildAndNoConnection)
{
    HolderWorld world(false);
    AboutFacts facts = CAboutDlg::ReadFacts();
    EXPECT_FALSE(facts.signedIn);
    EXPECT_EQ(L"", Str(facts.userId));
    EXPECT_EQ(L"", Str(facts.server));
    EXPECT_EQ(L"", Str(facts.meetings));

    AboutRun run = RunAbout("about-signed-out");
    BitmapImage banner;
    ASSERT_TRUE(banner.LoadFromResources(IDB_ABOUT_BANNER, false));
    // A dialog frame lies on each side of the banner: with 3-pixel frames, a 360-pixel banner
    // gives a 366-pixel window.
    EXPECT_EQ(banner.GetWidth() + 2 * GetSystemMetrics(SM_CXDLGFRAME), run.window.right - run.window.left)
        << "as wide as the banner";
    EXPECT_EQ(run.client.right - 12, run.ok.right);
    EXPECT_EQ(run.client.bottom - 12, run.ok.bottom);
    EXPECT_EQ(L"About " + Str(LoadAppTitle()), run.caption);
    EXPECT_FALSE(run.tipShown);

    // The version row: the version, three blanks and the build's date.
    SYSTEMTIME built = {2026, 5, 5, 1, 12, 0, 0, 0};
    wchar_t date[64];
    // Formatted with the user's own locale, so the test holds whatever short date pattern the
    // machine uses.
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &built, nullptr, date, 64);
    EXPECT_EQ(std::wstring(TQ_CLIENT_VERSION_TEXT) + L"   " + date, Str(CAboutDlg::VersionText()));
}

TEST(AboutDialog, SignedInItShowsTheConnectionAndTheWholeMeetingAddressInATip)
{
    HolderWorld world;
    // 35 characters and 120 more make 155: too long for the row, yet well within the 512-character
    // buffer that RunAbout reads the tip into.
    const std::wstring address = L"https://meetings.example.org/rooms/" + std::wstring(120, L'x');
    world.script.Always(kUserTag, "GetDisplayUserID", FakeReply().Out(0, _bstr_t(L"alice")));
    world.script.Always(kUserTag, "GetServer", FakeReply().Out(0, _bstr_t(L"im.example.org")).Out(1, 8300L));
    world.script.Always(kUserTag, "IsSecure", FakeReply().Out(0, 1L));
    world.script.Always(kUserTag, "IsConferencingEnabled", FakeReply().Out(0, 1L));
    world.script.Always(kUserTag, "GetConferencingURL", FakeReply().Out(0, _bstr_t(address.c_str())));
    AboutFacts facts = CAboutDlg::ReadFacts();
    EXPECT_TRUE(facts.signedIn);
    EXPECT_EQ(L"alice", Str(facts.userId));
    EXPECT_EQ(L"im.example.org", Str(facts.server));
    // Scripted as the number 8300, held in the facts as text.
    EXPECT_EQ(L"8300", Str(facts.port));
    EXPECT_TRUE(facts.secure);
    EXPECT_EQ(address, Str(facts.meetings));

    AboutRun run = RunAbout("about-signed-in");
    ASSERT_TRUE(run.tipShown);
    EXPECT_EQ(address, run.tip) << "the address cut in its row is whole in the tip";
    EXPECT_LE(run.tipRect.right, run.client.right);
    EXPECT_GT(run.tipRect.bottom, run.tipRect.top);

    // Without web meetings there is no such row.
    world.script.Always(kUserTag, "IsConferencingEnabled", FakeReply().Out(0, 0L));
    // GetConferencingURL still answers with the address, so it is the enabled flag alone that
    // empties the field.
    EXPECT_EQ(L"", Str(CAboutDlg::ReadFacts().meetings));
    EXPECT_FALSE(RunAbout("about-no-meetings").tipShown);
}

// With the branding library (the stand-in TQCB32.DLL), its title and
// pictures take the place of the language library's.
TEST(AboutDialog, BrandedItTakesTheBrandsTitleAndBanner)
{
    HolderWorld world(false);
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring path(program);
    // The + 1 keeps the backslash: C:\bin\test.exe becomes C:\bin\branding\TQCB32.DLL.
    path = path.substr(0, path.rfind(L'\\') + 1) + L"branding\\TQCB32.DLL";
    // As a data file the library gives its resources only; none of its code runs.
    g_brandingLibrary = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, g_brandingLibrary) << "bin/branding/TQCB32.DLL";
    EXPECT_EQ(L"Northwind Messenger", Str(LoadAppTitle()));
    AboutRun branded = RunAbout("about-branded");
    EXPECT_EQ(L"About Northwind Messenger", branded.caption);
    EXPECT_EQ(360 + 2 * GetSystemMetrics(SM_CXDLGFRAME), branded.window.right - branded.window.left);
    BitmapImage background;
    ASSERT_TRUE(background.LoadWithOverride(IDB_BACKGROUND, false));
    EXPECT_EQ(64, background.GetWidth());
    BitmapImage notice;
    EXPECT_TRUE(notice.LoadWithOverride(IDB_NOTIFY_HEADER, false)) << "what the brand lacks, the language library gives";
    FreeLibrary(g_brandingLibrary);
    // Cleared along with the free, or the title and banner lookups below would go on using an
    // unloaded module.
    g_brandingLibrary = nullptr;

    // Without it: the language library's.
    AboutRun plain = RunAbout("about-unbranded");
    EXPECT_EQ(L"About " + Str(LoadAppTitle()), plain.caption);
    EXPECT_NE(L"About Northwind Messenger", plain.caption);
    EXPECT_NE(branded.window.right - branded.window.left, plain.window.right - plain.window.left);
}

} // namespace
