// The client's utility functions other than files: the system, fonts and
// units, window placement, colours, sounds and the help page.
#include "clutiltest.h"

#include "controls/bitmapimage.h"
#include "core/clientseams.h"
#include "util/clutilcolors.h"
#include "util/clutilfonts.h"
#include "util/clutilhelp.h"
#include "util/clutilsound.h"
#include "util/clutilsoundplayer.h"
#include "util/clutilsystem.h"
#include "util/clutilwindows.h"
#include "core/tqlanglib.h"
#include "wbclient.h"
#include "winbench.h"

#include <mmsystem.h>

namespace {

using clt::Str;

class ClientUtil : public clt::UtilTest {};

// Starts from an all-zero structure, so the fields not given here are zero. The service pack text
// must fit the fixed szCSDVersion array, since wcscpy does not check.
OSVERSIONINFOEXW Version(DWORD platform, DWORD major, DWORD minor, DWORD build, const wchar_t *csd, BYTE type)
{
    OSVERSIONINFOEXW v = {};
    v.dwOSVersionInfoSize = sizeof v;
    v.dwPlatformId = platform;
    v.dwMajorVersion = major;
    v.dwMinorVersion = minor;
    v.dwBuildNumber = build;
    wcscpy(v.szCSDVersion, csd);
    v.wProductType = type;
    return v;
}

TEST(ClientSystem, Descriptions)
{
    // With extended set, the edition comes from wProductType: 1 gives Professional and 3 Server.
    // Otherwise it comes from the productType text, and null adds no edition. An empty service
    // pack leaves two spaces before Build. For platform 1 only the low word of the build number is
    // shown: 0x040A0AE6 has the low word 0x0AE6, which is 2790.
    struct Case {
        OSVERSIONINFOEXW v;
        bool extended;
        const wchar_t *productType;
        const wchar_t *text;
    } cases[] = {
        {Version(2, 5, 1, 2600, L"Service Pack 2", 1), true, nullptr,
         L"Windows XP Professional 5.1 Service Pack 2 Build 2600"},
        {Version(2, 5, 0, 2195, L"Service Pack 4", 3), true, nullptr,
         L"Windows 2000 Server 5.0 Service Pack 4 Build 2195"},
        {Version(2, 6, 0, 6000, L"", 2), true, nullptr, L"Windows Longhorn 6.0  Build 6000"},
        {Version(2, 10, 0, 19045, L"", 1), true, nullptr, L"Windows Unknown Professional 10.0  Build 19045"},
        {Version(2, 4, 0, 1381, L"Service Pack 6", 0), false, L"winnt",
         L"Windows NT Workstation 4.0 Service Pack 6 Build 1381"},
        {Version(2, 4, 0, 1381, L"", 0), false, L"ServerNT", L"Windows NT Server 4.0  Build 1381"},
        {Version(2, 4, 0, 1381, L"", 0), false, nullptr, L"Windows NT 4.0  Build 1381"},
        {Version(1, 4, 10, 0x040A0AE6, L" A ", 0), false, nullptr, L"Windows 98 4.10  A  Build 2790"},
        {Version(1, 4, 0, 950, L"", 0), false, nullptr, L"Windows 95 4.0  Build 950"},
        {Version(0, 3, 10, 0, L"", 0), false, nullptr, L"Win32s 3.10  Build 0"},
        {Version(3, 5, 0, 1, L"", 0), false, nullptr, L"Windows Unknown 5.0  Build 1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.text, Str(DescribeOSVersion(c.v, c.extended, c.productType)));

    OSVERSIONINFOEXW real = {};
    // GetVersionExW fails unless the size is filled in beforehand.
    real.dwOSVersionInfoSize = sizeof real;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW *>(&real)));
    // The running system is not known in advance, so the result is checked against
    // DescribeOSVersion, which the table above has already covered.
    EXPECT_EQ(Str(DescribeOSVersion(real, true, nullptr)), Str(GetOSDescription()));
    // The number is major times 100 plus minor, so 5.1 becomes 501 and 10.0 becomes 1000; the
    // comparisons below rely on this form.
    EXPECT_EQ((int)(real.dwMajorVersion * 100 + real.dwMinorVersion), GetOSVersionNumber());
    EXPECT_EQ(GetOSVersionNumber() == 501, IsWindowsXP());
    EXPECT_FALSE(IsWindows9x());
    EXPECT_EQ(GetOSVersionNumber() < 500, IsOldWindowsNT());
}

TEST(ClientSystem, DeviceContextLayout)
{
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(dc);
    // A new memory device context starts with layout 0, the state the last step returns to.
    EXPECT_EQ(0u, GetDCLayout(dc));
    EXPECT_TRUE(SetDCLayout(dc, LAYOUT_RTL));
    EXPECT_EQ((DWORD)LAYOUT_RTL, GetDCLayout(dc));
    EXPECT_TRUE(SetDCLayout(dc, 0));
    EXPECT_EQ(0u, GetDCLayout(dc));
    DeleteDC(dc);
}

TEST(ClientFonts, Units)
{
    // Halves go up, so 2.5 gives 3 and -1.5 gives -1. There is a small tolerance below the half:
    // 2.49995 already gives 3 while 2.4999 still gives 2.
    struct {
        double x;
        int rounded;
    } rounding[] = {{2.4999, 2}, {2.49995, 3}, {2.5, 3}, {-1.5, -1}, {-2.6, -3}, {0, 0}, {7.0, 7}};
    for (const auto &r : rounding)
        EXPECT_EQ(r.rounded, RoundToInt(r.x)) << r.x;

    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // Skipping leaves the test at this point; the rounding cases above do not depend on the screen
    // and have run by then.
    if (dpi != 96)
        GTEST_SKIP() << "the screen has " << dpi << " pixels per inch, the table is for 96";
    // A point is 1/72 inch, so 11 points at 96 pixels per inch are 14.67 pixels, rounded to 15.
    // The negative sign tells GDI that the height is that of the characters, not of the cell.
    struct {
        int points, height;
    } heights[] = {{11, -15}, {8, -11}, {10, -13}, {12, -16}};
    for (const auto &h : heights)
        EXPECT_EQ(h.height, PointsToFontHeight(h.points)) << h.points;
    // Zero points gives the default, the same height as 11 points.
    EXPECT_EQ(-15, FontHeightOrDefault(0));
    EXPECT_EQ(-11, FontHeightOrDefault(8));
    // The way back ignores the sign: 15 pixels are 11.25 points, rounded to 11, and 13 pixels are
    // 9.75, rounded to 10.
    struct {
        int height, points;
    } points[] = {{-15, 11}, {15, 11}, {13, 10}, {-16, 12}, {0, 0}};
    for (const auto &p : points)
        EXPECT_EQ(p.points, PixelsToPoints(p.height)) << p.height;
}

TEST_F(ClientUtil, DefaultFontFallsBackOnceAndStays)
{
    std::wstring installed = wb::InstalledFace();
    ASSERT_NE(L"", installed);
    // The face the language library names is not installed: the fallback
    // face is taken, and the answer is kept for the whole process.
    ASSERT_NE(nullptr, wb::UseResourceLibrary(L"tqcltest.dll", {{161, L"No Such Face Qx"}, {459, installed}}));
    _bstr_t face;
    // Because the answer is kept for the process, this must be the first call that any test in the
    // process makes; an earlier one would already have fixed the face.
    GetDefaultLogFont(face);
    EXPECT_EQ(installed, Str(face));
    // Neither name is installed now, so a second lookup could not arrive at the installed face;
    // only the kept answer can.
    ASSERT_NE(nullptr, wb::UseResourceLibrary(L"tqcltest.dll", {{161, L"Other Face Qx"}, {459, L"Other Face Qx"}}));
    _bstr_t again;
    GetDefaultLogFont(again);
    EXPECT_EQ(installed, Str(again));

    _bstr_t known(installed.c_str()), unknown(L"No Such Face Qx");
    ResolveFontFace(known);
    ResolveFontFace(unknown);
    EXPECT_EQ(installed, Str(known));
    // Which face replaces an unknown one depends on the machine, so the test asks only for some
    // other name that is not empty.
    EXPECT_NE(L"No Such Face Qx", Str(unknown));
    EXPECT_NE(L"", Str(unknown));
}

// The point (0, 0) is always the top-left corner of the primary monitor in screen coordinates, so
// this finds that monitor whatever the arrangement of the others.
RECT PrimaryArea(bool work)
{
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    POINT origin = {0, 0};
    GetMonitorInfoW(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &mi);
    return work ? mi.rcWork : mi.rcMonitor;
}

TEST(ClientWindows, FitRectToMonitor)
{
    RECT m = PrimaryArea(false), w = PrimaryArea(true);
    LONG mw = m.right - m.left, mh = m.bottom - m.top;
    // The rectangles are built from the real monitor, and most are 300 by 200. They are moved,
    // never shrunk: one starting 50 pixels left of the edge ends up exactly at the edge with its
    // full width. When the width exceeds the monitor by 100, the left edge takes precedence and
    // the right one sticks out.
    struct Case {
        const char *what;
        RECT in;
        UINT flags;
        RECT out;
    } cases[] = {
        {"off the top-left corner", {m.left - 50, m.top - 50, m.left + 250, m.top + 150}, 0,
         {m.left, m.top, m.left + 300, m.top + 200}},
        {"over the bottom-right edge", {m.right - 100, m.bottom - 100, m.right + 200, m.bottom + 100}, 0,
         {m.right - 300, m.bottom - 200, m.right, m.bottom}},
        {"inside stays", {m.left + 10, m.top + 20, m.left + 310, m.top + 220}, 0,
         {m.left + 10, m.top + 20, m.left + 310, m.top + 220}},
        {"centred", {m.left + 10, m.top + 20, m.left + 310, m.top + 220}, FIT_RECT_CENTER,
         {m.left + (mw - 300) / 2, m.top + (mh - 200) / 2, m.left + (mw - 300) / 2 + 300,
          m.top + (mh - 200) / 2 + 200}},
        {"work area", {w.right - 10, w.bottom - 10, w.right + 290, w.bottom + 190}, FIT_RECT_WORK_AREA,
         {w.right - 300, w.bottom - 200, w.right, w.bottom}},
        {"wider than the monitor keeps its left edge on it", {m.left + 30, m.top, m.left + 30 + mw + 100, m.top + 100},
         0, {m.left, m.top, m.left + mw + 100, m.top + 100}},
    };
    for (const auto &c : cases) {
        // The function changes the rectangle in place, so it works on a copy and the case stays
        // intact.
        RECT r = c.in;
        FitRectToMonitor(&r, c.flags);
        EXPECT_TRUE(EqualRect(&r, &c.out)) << c.what << ": " << r.left << "," << r.top << "," << r.right << ","
                                           << r.bottom;
    }
}

HWND Popup(int x, int y, int width, int height, HWND owner, bool visible = true)
{
    HWND h = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | (visible ? WS_VISIBLE : 0), x, y, width, height, owner,
                             nullptr, nullptr, nullptr);
    wb::Pump();
    return h;
}

RECT ScreenRect(HWND h)
{
    RECT r;
    GetWindowRect(h, &r);
    return r;
}

TEST(ClientWindows, CenterWindowEx)
{
    wb::Prepare();
    // CenterWindowEx is expected to keep windows within the whole virtual desktop, whose origin
    // may be negative when a monitor stands left of or above the primary one.
    LONG vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    LONG vw = GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);

    HWND owner = Popup(100, 100, 400, 300, nullptr);
    HWND window = Popup(0, 0, 200, 100, owner);
    ASSERT_TRUE(CenterWindowEx(window, nullptr));
    // With a null second argument the window's owner is used. It covers 100 to 500 across and 100
    // to 400 down, so the left edge is 100 + (400 - 200) / 2 and the top 100 + (300 - 100) / 2,
    // both 200.
    EXPECT_EQ(200, ScreenRect(window).left);
    EXPECT_EQ(200, ScreenRect(window).top);

    // Near the screen's edge the window stays on the screen.
    HWND corner = Popup(vx, vy, 100, 100, nullptr);
    // The window given here takes the place of the real owner. Centring 200 pixels on a window 100
    // wide would start at vx - 50, which is brought back to vx.
    ASSERT_TRUE(CenterWindowEx(window, corner));
    EXPECT_EQ(vx, ScreenRect(window).left);
    EXPECT_EQ(vy, ScreenRect(window).top);

    // A hidden owner is ignored: centred on the screen.
    HWND hidden = Popup(100, 100, 400, 300, nullptr, false);
    HWND orphan = Popup(0, 0, 200, 100, hidden);
    ASSERT_TRUE(CenterWindowEx(orphan, nullptr));
    // 100 and 50 are half the window's own width and height.
    EXPECT_EQ(vx + vw / 2 - 100, ScreenRect(orphan).left);
    EXPECT_EQ(vy + vh / 2 - 50, ScreenRect(orphan).top);

    // A child on its parent's client area.
    HWND parent = Popup(50, 60, 300, 200, nullptr);
    HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, parent, nullptr, nullptr,
                                 nullptr);
    ASSERT_TRUE(CenterWindowEx(child, nullptr));
    POINT at = {ScreenRect(child).left, ScreenRect(child).top};
    // A child is positioned in its parent's client coordinates, while ScreenRect answers screen
    // coordinates. The results are (300 - 50) / 2 = 125 and (200 - 20) / 2 = 90.
    ScreenToClient(parent, &at);
    EXPECT_EQ(125, at.x);
    EXPECT_EQ(90, at.y);

    // Children and owned windows come before their parent or owner, because destroying the latter
    // destroys them too and would leave stale handles in the list.
    for (HWND h : {child, parent, orphan, hidden, corner, window, owner})
        DestroyWindow(h);
}

TEST(ClientWindows, MenusAndCursors)
{
    HMENU menu = CreateMenu(), sub = CreatePopupMenu();
    AppendMenuW(sub, MF_STRING, 20, L"inner");
    AppendMenuW(menu, MF_STRING, 10, L"outer");
    AppendMenuW(menu, MF_POPUP, (UINT_PTR)sub, L"more");
    EXPECT_TRUE(MenuHasItem(menu, 10));
    // Item 20 exists only in the submenu, so the search has to descend into popups.
    EXPECT_TRUE(MenuHasItem(menu, 20));
    EXPECT_FALSE(MenuHasItem(menu, 30));
    // This also destroys the submenu, which belongs to the menu since it was appended.
    DestroyMenu(menu);

    // System cursors are shared, so loading the same one twice gives the same handle and the
    // handles can be compared.
    EXPECT_EQ(LoadCursorW(nullptr, IDC_HAND), LoadCursorCompat(IDC_HAND));
    EXPECT_NE(nullptr, LoadCursorCompat(IDC_HAND));
    EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), LoadCursorCompat(IDC_ARROW));
}

TEST_F(ClientUtil, Colours)
{
    // Each channel rises by 70 and stops at 255: 160 becomes 230, while 240 would be 310 and is
    // held at 255. The values 185 and 186 lie on either side of the limit, as 185 + 70 is exactly
    // 255.
    struct {
        COLORREF in, out;
    } lighter[] = {{RGB(16, 160, 240), RGB(86, 230, 255)},
                   {RGB(0, 0, 0), RGB(70, 70, 70)},
                   {RGB(255, 255, 255), RGB(255, 255, 255)},
                   {RGB(185, 186, 0), RGB(255, 255, 70)}};
    for (const auto &l : lighter)
        EXPECT_EQ(l.out, LightenColor(l.in));

    // The background picture is bitmap 3056 of the language library (the
    // test library's plain 10 x 10 picture).
    BitmapImage &background = ContactsBackgroundImage();
    // The picture object is shared by the process; freeing it first means that the id checked
    // below must come from InitDefaultColors.
    background.Free();
    // These values all differ from the defaults, so each check below proves that its variable was
    // really written.
    CurrentFrameColor = 1;
    CustomFrameColorSet = 1;
    UseContactsBackgroundImage = 0;
    InitDefaultColors();
    EXPECT_EQ(0xEF7800u, CurrentFrameColor);
    EXPECT_EQ(0, CustomFrameColorSet);
    EXPECT_EQ(0xFFFFFFu, CurrentFrameTextColor);
    EXPECT_EQ(0xFFFFFFu, CurrentContactsBkColor);
    EXPECT_EQ(1, UseContactsBackgroundImage);
    EXPECT_EQ(3056u, background.GetLoadedId());
    EXPECT_EQ(10, background.GetWidth());

    // CustomFrameColorSet must be 0 for the default colours and 1 for the changed ones, whether or
    // not the picture is used.
    struct Case {
        COLORREF frame, text, background;
        bool useImage;
        int custom;
    } settings[] = {
        {0xEF7800, 0xFFFFFF, 0xFFFFFF, true, 0},
        {0x123456, 0x000000, 0xEEEEEE, true, 1},
        {0x123456, 0x000000, 0xEEEEEE, false, 1},
    };
    for (const auto &s : settings) {
        host.frame = s.frame;
        host.frameText = s.text;
        host.contactsBk = s.background;
        host.useBackground = s.useImage;
        // Without this a picture loaded for the previous case would pass as loaded for this one.
        background.Free();
        LoadColorSettings();
        EXPECT_EQ(s.frame, CurrentFrameColor);
        EXPECT_EQ(s.text, CurrentFrameTextColor);
        EXPECT_EQ(s.background, CurrentContactsBkColor);
        EXPECT_EQ(s.custom, CustomFrameColorSet);
        EXPECT_EQ(s.useImage ? 1 : 0, UseContactsBackgroundImage);
        EXPECT_EQ(s.useImage, background.GetBitmap() != nullptr) << "the picture is loaded only when in use";
    }
    // The colours are globals that outlive the fixture, so later tests get the defaults back; the
    // picture is freed before TearDown drops the library it came from.
    InitDefaultColors();
    background.Free();
}

TEST_F(ClientUtil, Sounds)
{
    // The suppressed field is what IsSoundSuppressed answers and played what PlaySoundFile
    // answers. The two are not opposites: quiet mode and an empty or null path refuse the sound
    // although it is not suppressed. A file that fails to play still counts as played, because
    // handing it over succeeded.
    struct Case {
        const char *what;
        int quiet;
        const wchar_t *path;
        bool signedIn, quietUnlessAvailable;
        long availability;
        BOOL plays;
        bool suppressed, played;
        size_t beeps;
    } cases[] = {
        {"nobody signed in, whatever the settings", 0, L"a.wav", false, false, 64, TRUE, true, false, 0},
        {"signed in", 0, L"a.wav", true, false, 8, TRUE, false, true, 0},
        {"quiet mode", 1, L"a.wav", true, false, 64, TRUE, false, false, 0},
        {"empty path", 0, L"", true, false, 64, TRUE, false, false, 0},
        {"no path", 0, nullptr, true, false, 64, TRUE, false, false, 0},
        {"quiet unless available, busy", 0, L"a.wav", true, true, 8, TRUE, true, false, 0},
        {"quiet unless available, available", 0, L"a.wav", true, true, 64, TRUE, false, true, 0},
        // Handed to the player, which beeps instead.
        {"the file does not play", 0, L"a.wav", true, false, 64, FALSE, false, true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Installed anew for each case so that the record of sounds starts empty and the counts
        // below hold.
        wb::InstallClientSeams();
        wb::SetSoundPlays(c.plays);
        SetQuietMode(c.quiet);
        host.signedIn = c.signedIn;
        host.quietUnlessAvailable = c.quietUnlessAvailable;
        host.availability = c.availability;
        EXPECT_EQ(c.quiet, GetQuietMode());
        EXPECT_EQ(c.suppressed, IsSoundSuppressed());
        EXPECT_EQ(c.played, PlaySoundFile(c.path));
        const std::vector<wb::SoundRecord> &sounds = wb::Sounds();
        bool asked = c.played || c.beeps;
        // A sound that was handed over leaves one record, and a failed one a second for the beep,
        // so the last case expects two.
        ASSERT_EQ((asked ? 1u : 0u) + c.beeps, sounds.size());
        if (asked) {
            EXPECT_FALSE(sounds[0].beep);
            EXPECT_EQ(L"a.wav", sounds[0].sound);
            EXPECT_EQ((DWORD)SND_FILENAME, sounds[0].flags) << "played to its end on the player's thread";
        }
        if (c.beeps) {
            EXPECT_TRUE(sounds[1].beep);
            EXPECT_EQ((DWORD)MB_ICONQUESTION, sounds[1].flags);
        }
    }
    // Quiet mode is not part of the host, so it has to be reset by hand or it would silence later
    // tests.
    SetQuietMode(0);

    // Before the client has its provider holder (the default host), sounds
    // are suppressed rather than asking a holder that is not there.
    SetUtilityHost(nullptr);
    wb::InstallClientSeams();
    EXPECT_TRUE(IsSoundSuppressed());
    EXPECT_FALSE(PlaySoundFile(L"a.wav"));
    EXPECT_TRUE(wb::Sounds().empty());
}

// A player's seam that holds each sound until released; a null sound (the
// stop) releases the one playing.
HANDLE g_playing, g_release;
// Filled on the player's thread without a lock, so the test reads it only after
// WaitSoundPlayerIdle has reported the player idle.
std::vector<std::wstring> g_held;

BOOL WINAPI HeldPlay(LPCWSTR sound, HMODULE, DWORD)
{
    if (!sound)
        return SetEvent(g_release);
    g_held.push_back(sound);
    // Signalled after the name is stored, so whoever waits on this event knows that the sound is
    // in the list and is being held.
    SetEvent(g_playing);
    // The limit of ten seconds keeps a broken test from hanging the player's thread; running into
    // it reports the sound as not played.
    return WaitForSingleObject(g_release, 10000) == WAIT_OBJECT_0;
}

// Sounds given while one plays: the newest waits, replacing the one before
// it. Stopping cuts the playing one short and drops the waiting one; a later
// sound starts the player again.
TEST_F(ClientUtil, SoundPlayer)
{
    host.signedIn = true;
    wb::InstallClientSeams();
    // Resets itself, so each successful wait uses up one start of a sound.
    g_playing = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Stays set until reset by hand, so once released, later sounds such as c.wav and f.wav pass
    // straight through.
    g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_held.clear();
    // Must follow InstallClientSeams, which puts its own recorder in this place.
    g_clientSeams.playSound = HeldPlay;

    ASSERT_TRUE(PlaySoundFile(L"a.wav"));
    // Until the player has taken a.wav, it might itself be the waiting sound, and b.wav would
    // replace it.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_playing, 10000));
    EXPECT_TRUE(PlaySoundFile(L"b.wav"));
    EXPECT_TRUE(PlaySoundFile(L"c.wav"));
    EXPECT_FALSE(WaitSoundPlayerIdle(50)) << "a.wav still plays";
    SetEvent(g_release);
    ASSERT_TRUE(WaitSoundPlayerIdle(10000));
    EXPECT_EQ((std::vector<std::wstring>{L"a.wav", L"c.wav"}), g_held);

    // c.wav's start left the event set: only d.wav's start may count.
    ResetEvent(g_playing);
    // If the release stayed set, d.wav would end at once and e.wav could start before the stop.
    ResetEvent(g_release);
    ASSERT_TRUE(PlaySoundFile(L"d.wav"));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_playing, 10000));
    EXPECT_TRUE(PlaySoundFile(L"e.wav"));
    // The stop reaches HeldPlay as a null sound, which sets g_release and lets the held d.wav
    // return.
    StopSoundPlayer();
    // A timeout of zero demands that the player is already idle when StopSoundPlayer returns.
    EXPECT_TRUE(WaitSoundPlayerIdle(0));
    EXPECT_EQ((std::vector<std::wstring>{L"a.wav", L"c.wav", L"d.wav"}), g_held) << "e.wav was dropped";

    // The stop left g_release set, so this sound is not held.
    EXPECT_TRUE(PlaySoundFile(L"f.wav"));
    ASSERT_TRUE(WaitSoundPlayerIdle(10000));
    EXPECT_EQ(L"f.wav", g_held.back());
    EXPECT_TRUE(wb::Sounds().empty()) << "every sound played, no beep";
    // HeldPlay has to be out of the seam before the events it uses are closed.
    wb::InstallClientSeams();
    CloseHandle(g_playing);
    CloseHandle(g_release);
}

TEST_F(ClientUtil, HelpPage)
{
    // Language and region match in either case. Chinese has a page only for the regions cn and tw;
    // with another region or none, as with an unlisted or empty language, the answer is en-us.
    struct {
        const wchar_t *language, *region, *tag;
    } cases[] = {
        {L"de", L"", L"de-de"}, {L"DE", L"", L"de-de"}, {L"pt", L"BR", L"pt-br"}, {L"he", L"", L"he-il"},
        {L"ko", L"", L"ko-ko"}, {L"zh", L"cn", L"zh-cn"}, {L"ZH", L"TW", L"zh-tw"}, {L"zh", L"HK", L"en-us"},
        {L"zh", L"", L"en-us"}, {L"el", L"", L"en-us"}, {L"", L"", L"en-us"},      {L"EN", L"", L"en-us"},
    };
    for (const auto &c : cases) {
        wcscpy(g_languageCode, c.language);
        wcscpy(g_regionCode, c.region);
        EXPECT_EQ(c.tag, Str(GetHelpLanguageCode())) << c.language << "/" << c.region;
    }

    wcscpy(g_languageCode, L"FR");
    // The page is chosen from both globals, so the region is emptied to make the result depend on
    // the language alone.
    g_regionCode[0] = 0;
    OpenHelpPage();
    // The code is a global, so it is cleared again before a later test can see it.
    g_languageCode[0] = 0;
    // The launch is recorded by the seam; the count is asserted because the first element is read
    // next.
    ASSERT_EQ(1u, wb::ShellLaunches().size());
    const wb::ShellRecord &launch = wb::ShellLaunches()[0];
    EXPECT_EQ(L"open", launch.verb);
    EXPECT_EQ(L"https://help.ostrel.com/quillet/fr-fr/index.html", launch.file);
    EXPECT_EQ(SW_SHOWNORMAL, launch.show);
}

} // namespace
