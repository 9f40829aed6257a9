// Texts and message boxes over the English library: the loader and the
// application title (with and without a branding library), the checked
// formatting of resource texts, the owner and reading-order rules, the
// provider's error codes as messages (answered and recorded by a hook), the
// About menu item and the wait that keeps pumping messages.
#include <gtest/gtest.h>

#include <comdef.h>

#include <string>
#include <vector>

#include "langtest.h"
#include "tqatlwinbase.h"
#include "core/tqclres.h"
#include "core/tqlanglib.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "core/tqwaitpump.h"
#include "winbench.h"

namespace {

const wchar_t kTitle[] = L"Tarnwick Quillet";

// The functions below read these three variables, and SetUp hands those functions to
// g_messageBoxLinks, so a test steers the message-box code by plain assignment. SetUp resets the
// two error numbers for each test but leaves g_main alone; a test that sets it has to put it back
// to null.
HWND g_main;
int g_lastError;
long g_lastErrorValue;
HWND MainHwnd(void)
{
    return g_main;
}
int LastError(void)
{
    return g_lastError;
}
long LastErrorValue(void)
{
    return g_lastErrorValue;
}

// Expected texts are read through the loader under test, from whichever resource module is current
// at the moment of the call. The string is built from a plain pointer, so this relies on a missing
// id giving an empty text, not a null one.
std::wstring Res(UINT id)
{
    return std::wstring(LoadResString(id));
}

// Makes a fixture library the resource module for its scope.
class ResourcesFrom {
public:
    // The current module is saved first, which holds because saved_ is declared before lib_. If
    // the fixture does not load, the current module stays in force, so a test has to check
    // loaded() before it trusts the texts it reads.
    explicit ResourcesFrom(const wchar_t *fixture) : saved_(tqatl::ResourceInstance()), lib_(LoadAsData(FixturePath(fixture)))
    {
        if (lib_) tqatl::SetResourceInstance(lib_);
    }
    // Restores before freeing, so the resource instance never names a module that is already
    // unloaded.
    ~ResourcesFrom()
    {
        tqatl::SetResourceInstance(saved_);
        if (lib_) FreeLibrary(lib_);
    }
    // A copy would free the same module handle a second time.
    ResourcesFrom(const ResourcesFrom &) = delete;
    ResourcesFrom &operator=(const ResourcesFrom &) = delete;
    bool loaded() const { return lib_ != nullptr; }

private:
    // Members are initialised in this order, whatever the constructor's list says.
    HMODULE saved_, lib_;
};

class Messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order counts from here on: the language library is put in place and the language
        // code set before LoadLanguageLibrary runs, and a load that does not answer 1 stops the
        // test before any text is compared.
        wb::Prepare();
        ASSERT_TRUE(wb::OverrideCurrentUser(L"messages"));
        PlaceLibraries({L"TQCLEN.DLL"});
        wcscpy(g_languageCode, L"EN");
        ASSERT_EQ(1, LoadLanguageLibrary());
        g_messageBoxLinks = {MainHwnd, LastError, LastErrorValue};
        g_lastError = 0;
        g_lastErrorValue = 0;
        // A message box is modal and would hold the test until somebody clicked it. The hook
        // answers it instead; IDOK is the default that tests asking questions replace.
        wb::AnswerBoxes(IDOK);
        wb::ClearBoxes();
    }
    void TearDown() override
    {
        wb::StopAnsweringBoxes();
        // Drops the pointers to this file's functions, so nothing that runs later reads its
        // variables through them.
        g_messageBoxLinks = {};
        PlaceLibraries({});
        wb::RestoreCurrentUser();
    }
    // A visible main window that is not active: with no other window the
    // thread has no active window.
    HWND MakeInactiveMain()
    {
        // The extended style and SW_SHOWNOACTIVATE both keep the window from becoming active when
        // it is shown. If it were active, a box owned by the main window could not be told from
        // one owned by the active window.
        HWND w = CreateWindowExW(WS_EX_NOACTIVATE, L"Static", L"main", WS_POPUP, 10, 10, 120, 60, nullptr, nullptr,
                                 nullptr, nullptr);
        ShowWindow(w, SW_SHOWNOACTIVATE);
        SetActiveWindow(nullptr);
        wb::Pump();
        return w;
    }
};

TEST_F(Messages, TextsComeFromTheLanguageLibraryAndAreCut)
{
    EXPECT_EQ(kTitle, Res(IDS_APP_TITLE));
    _bstr_t missing = LoadResString(9999);
    EXPECT_TRUE((const wchar_t *)missing); // an empty text, not a null one
    EXPECT_EQ(0u, missing.length());

    ResourcesFrom plain(L"plain.dll");
    ASSERT_TRUE(plain.loaded());
    _bstr_t longText = LoadResString(1000); // 300 characters in the library
    // The library's 300 characters come back as 255, so index 254 is the last one kept. Checking
    // that character as well shows that the text runs right up to the cut.
    EXPECT_EQ(255u, longText.length());
    EXPECT_EQ(L'4', ((const wchar_t *)longText)[254]);
}

TEST_F(Messages, TheBrandingLibraryNamesTheApplicationWhenItHasATitle)
{
    // No branding library is loaded yet, so the title comes from the language library.
    EXPECT_EQ(kTitle, std::wstring(LoadAppTitle()));
    PlaceFile(FixturePath(L"brand.dll"), L"TQCB32.DLL");
    LoadBrandingLibrary();
    EXPECT_EQ(L"Brand Title", std::wstring(LoadAppTitle()));
    // The caption of a box follows the branding title too, not just the direct call to
    // LoadAppTitle.
    ShowMessage(L"hello");
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_EQ(L"Brand Title", wb::Boxes()[0].caption);
    // Windows does not let the file of a loaded module be overwritten, so the first library is
    // released before another one is placed under the same name.
    FreeLibrary(g_brandingLibrary);
    PlaceFile(FixturePath(L"plain.dll"), L"TQCB32.DLL"); // string 114 empty
    LoadBrandingLibrary();
    // Shows that the library did load, so the title falls back because its string is empty and not
    // because the library is absent.
    ASSERT_TRUE(g_brandingLibrary);
    EXPECT_EQ(kTitle, std::wstring(LoadAppTitle()));
}

TEST_F(Messages, FormatsTakeOnlyTheArgumentsTheyAreGiven)
{
    // The kinds string names the arguments in order, s for a text and d for a number. A format may
    // use fewer than it is given: "%s only" with "sd" leaves -7 unread. In "[%-10s]" the seven
    // letters of Quillet are padded with three spaces.
    const struct {
        const wchar_t *format;
        const char *kinds;
        const wchar_t *expected;
    } cases[] = {
        {L"%s failed (%d)", "sd", L"Quillet failed (-7)"},
        {L"%s only", "sd", L"Quillet only"},
        {L"100%% %ls", "s", L"100% Quillet"},
        {L"[%-10s]", "s", L"[Quillet   ]"},
        {L"no placeholder", "s", L"no placeholder"},
        // Formats that would read an argument as another kind, or read one
        // that is not there, are shown as they stand.
        {L"%d failed in %s", "sd", L"%d failed in %s"},
        {L"%s and %s", "s", L"%s and %s"},
        {L"%hs", "s", L"%hs"},
        {L"%S", "s", L"%S"},
        {L"%*d", "d", L"%*d"},
        {L"%I64d", "d", L"%I64d"},
        {L"%p", "d", L"%p"},
        {L"trailing %", "s", L"trailing %"},
    };
    for (auto c : cases) {
        wchar_t out[64];
        // The arguments are variadic, so each branch passes exactly what its kinds string
        // promises; a mismatch here would make the test itself read a wrong argument.
        if (!strcmp(c.kinds, "sd"))
            FormatResText(out, 64, c.format, c.kinds, L"Quillet", -7);
        else if (!strcmp(c.kinds, "s"))
            FormatResText(out, 64, c.format, c.kinds, L"Quillet");
        else
            FormatResText(out, 64, c.format, c.kinds, 42);
        EXPECT_EQ(std::wstring(c.expected), out) << c.format;
    }
    // Cut at the end of the buffer.
    wchar_t small[8];
    // Eight elements hold seven characters and the terminator, which leaves "a long " with its
    // trailing space.
    FormatResText(small, 8, L"%s!", "s", L"a long application title");
    EXPECT_STREQ(L"a long ", small);
    // The first argument is a text but the first placeholder is %d, so the format itself is
    // copied; its five characters fit the buffer uncut.
    FormatResText(small, 8, L"%d %s", "sd", L"x", 1);
    EXPECT_STREQ(L"%d %s", small);
}

TEST_F(Messages, BoxesAreOwnedByTheActiveWindowElseTheMainWindow)
{
    g_main = MakeInactiveMain();
    // The fallback to the main window is reached only while the thread has no active window, so
    // the rest of the test depends on this.
    ASSERT_FALSE(GetActiveWindow());
    EXPECT_EQ(IDOK, ShowResMessageBox(IDS_ERR_RIGHTS, MB_ICONERROR));
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_EQ(kTitle, wb::Boxes()[0].caption);
    EXPECT_EQ(Res(IDS_ERR_RIGHTS), wb::Boxes()[0].text);
    EXPECT_EQ(g_main, wb::Boxes()[0].owner);
    EXPECT_EQ(g_main, wb::Boxes()[0].foreground); // brought to the front first
    EXPECT_EQ((UINT)MB_ICONERROR, wb::Boxes()[0].flags);

    // From here g_main still exists but another window is active, and that one has to win.
    wb::Host active(200, 100, L"active");
    SetActiveWindow(active.hwnd());
    wb::ClearBoxes();
    ShowMessage(L"owned by the active window");
    AskYesNo(L"also?");
    ASSERT_EQ(2u, wb::Boxes().size());
    for (const wb::BoxRecord &b : wb::Boxes()) EXPECT_EQ(active.hwnd(), b.owner);
    // The handle is dead after this, and SetUp does not reset g_main, so it is cleared by hand for
    // the tests that follow.
    DestroyWindow(g_main);
    g_main = nullptr;
}

TEST_F(Messages, QuestionsAnswerTheButtonAndReadRightToLeftWhenTheInterfaceDoes)
{
    // The hook's answer is changed before each question, so a function that returned a fixed
    // button would fail one of the two.
    wb::AnswerBoxes(IDNO);
    EXPECT_EQ(IDNO, AskYesNoRes(IDS_PASSWORD_EXPIRED_ASK));
    wb::AnswerBoxes(IDYES);
    EXPECT_EQ(IDYES, AskYesNo(L"yes?"));
    wb::AnswerBoxes(IDOK);
    ShowMessage(L"plain");
    ShowResMessage(IDS_UPDATER_FAILED);
    // This flag is global and no fixture step resets it, so it is switched back right after the
    // three mirrored boxes.
    g_rightToLeft = TRUE;
    AskYesNo(L"mirrored?");
    ShowMessage(L"mirrored");
    ShowResMessageBox(IDS_ERR_RIGHTS, MB_ICONERROR);
    g_rightToLeft = FALSE;
    std::vector<UINT> flags;
    for (const wb::BoxRecord &b : wb::Boxes()) flags.push_back(b.flags);
    // In call order: 0x24 is MB_YESNO (4) with MB_ICONQUESTION (0x20), a plain message has no
    // flags, and 0x10 is MB_ICONERROR. Right-to-left reading adds MB_RTLREADING (0x100000) to
    // whatever the box had, so the question becomes 0x100024.
    EXPECT_EQ((std::vector<UINT>{0x24, 0x24, 0, 0, 0x100024, 0x100000, 0x100010}), flags);
    // The boxes are not cleared during this test, so an index is the position in the whole
    // sequence: 0 is the first question, 3 the updater message.
    EXPECT_EQ(Res(IDS_PASSWORD_EXPIRED_ASK), wb::Boxes()[0].text);
    EXPECT_EQ(Res(IDS_UPDATER_FAILED), wb::Boxes()[3].text);
}

// The provider's error codes: what each shows (string and icon), nothing,
// or the generic message with the raw value.
enum Shows { Nothing, Generic, Own };
// The string and icon fields count only for Own; the other two kinds leave them 0 and the test
// does not read them.
struct ErrorCase {
    int code;
    Shows shows;
    UINT string;
    UINT icon;
};

// Together with the loop at the end, the table covers each code from 0 to 78. Codes may share a
// text: 14 and 24 both show 118, 22 and 27 both show 302. The icon is a warning except for 4
// (error) and for 57 and 74 (information).
std::vector<ErrorCase> ErrorTable()
{
    const UINT W = MB_ICONWARNING;
    std::vector<ErrorCase> t = {
        {0, Nothing, 0, 0},        {4, Own, 222, MB_ICONERROR},   {9, Own, 220, W},  {12, Own, 241, W},
        {13, Own, 252, W},         {14, Own, 118, W},             {15, Own, 280, W}, {16, Own, 281, W},
        {17, Own, 299, W},         {18, Own, 300, W},             {20, Own, 119, W}, {21, Own, 301, W},
        {22, Own, 302, W},         {23, Own, 303, W},             {24, Own, 118, W}, {25, Own, 405, W},
        {26, Own, 406, W},         {27, Own, 302, W},             {28, Own, 425, W}, {29, Own, 120, W},
        {30, Own, 430, W},         {31, Own, 431, W},             {32, Own, 432, W}, {33, Own, 433, W},
        {34, Own, 434, W},         {35, Own, 435, W},             {36, Own, 465, W}, {37, Own, 466, W},
        {38, Own, 479, W},         {39, Own, 482, W},             {40, Own, 484, W}, {41, Own, 505, W},
        {42, Own, 506, W},         {43, Own, 508, W},             {44, Own, 511, W}, {45, Own, 526, W},
        {48, Own, 321, W},         {50, Own, 314, W},             {51, Own, 327, W}, {53, Own, 331, W},
        {54, Own, 338, W},         {55, Own, 336, W},             {56, Own, 337, W}, {57, Own, 343, MB_ICONINFORMATION},
        {64, Nothing, 0, 0},       {65, Own, 619, W},             {66, Own, 620, W}, {67, Own, 621, W},
        {68, Own, 622, W},         {69, Own, 626, W},             {70, Own, 627, W}, {71, Own, 628, W},
        {72, Own, 629, W},         {73, Own, 630, W},             {74, Own, 631, MB_ICONINFORMATION},
        {75, Own, 632, W},         {76, Own, 633, W},             {77, Own, 642, W}, {78, Own, 643, W},
    };
    // The gaps between the listed codes, then three values outside the range: 79 just above it,
    // 200 far above and -5 below zero.
    for (int code : {1, 2, 3, 5, 6, 7, 8, 10, 11, 19, 46, 47, 49, 52, 58, 59, 60, 61, 62, 63, 79, 200, -5})
        t.push_back({code, Generic, 0, 0});
    return t;
}

TEST_F(Messages, ProviderErrorCodesShowTheirMessages)
{
    // A value that matches no code in the table, so finding it in the text shows that the raw
    // value was used and not the code passed in.
    g_lastErrorValue = -53442;
    std::wstring generic = std::wstring(kTitle) + L" could not complete the operation (error -53442).";
    for (const ErrorCase &c : ErrorTable()) {
        SCOPED_TRACE(c.code);
        // Without this the count of one box below would include those of earlier codes.
        wb::ClearBoxes();
        // Code 0 stays silent here because SetUp left g_lastError at 0; with another value it
        // would show that error's message.
        ShowProviderError(c.code);
        if (c.shows == Nothing) {
            EXPECT_TRUE(wb::Boxes().empty());
            continue;
        }
        ASSERT_EQ(1u, wb::Boxes().size());
        const wb::BoxRecord &b = wb::Boxes()[0];
        EXPECT_EQ(kTitle, b.caption);
        if (c.shows == Own) {
            EXPECT_EQ(Res(c.string), b.text);
            EXPECT_EQ(c.icon, b.flags);
        } else {
            EXPECT_EQ(generic, b.text);
            EXPECT_EQ((UINT)MB_ICONINFORMATION, b.flags);
        }
    }
}

TEST_F(Messages, CodeZeroReadsTheProvidersLastError)
{
    ShowProviderError(0);
    EXPECT_TRUE(wb::Boxes().empty());
    // Code 0 is replaced by this value, so the box is the one for code 9, with its warning icon.
    g_lastError = 9;
    ShowProviderError(0);
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_EQ(Res(IDS_ERR_PASSWORD_INVALID), wb::Boxes()[0].text);
    EXPECT_EQ((UINT)MB_ICONWARNING, wb::Boxes()[0].flags);
}

TEST_F(Messages, GenericMessageWithoutAProviderRaises)
{
    // Code 52 has no text of its own and needs the raw value. With the link missing the call
    // raises E_POINTER before any box appears.
    g_messageBoxLinks.lastErrorValue = nullptr;
    try {
        ShowProviderError(52);
        ADD_FAILURE() << "no error raised";
    } catch (const _com_error &e) {
        EXPECT_EQ(E_POINTER, e.Error());
    }
    EXPECT_TRUE(wb::Boxes().empty());
}

TEST_F(Messages, GenericMessageFromABrokenLibraryShowsItsText)
{
    // A library whose generic format swaps its placeholders: the text is
    // shown as it stands instead of reading the number as a text.
    {
        // The inner block puts the language library back before the results are checked; the
        // recorded box keeps its text.
        ResourcesFrom plain(L"plain.dll");
        ASSERT_TRUE(plain.loaded());
        g_lastErrorValue = 1;
        ShowProviderError(52);
    }
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_EQ(L"%d failed in %s", wb::Boxes()[0].text);
}

TEST_F(Messages, WindowTextsReceiveTheApplicationTitle)
{
    wb::Host host(200, 100);
    // The window's own text is the format: "About %s" becomes "About Tarnwick Quillet".
    HWND w = CreateWindowExW(0, L"Static", L"About %s", WS_CHILD, 0, 0, 10, 10, host.hwnd(), nullptr, nullptr, nullptr);
    ApplyAppTitleToWindowText(w);
    wchar_t text[128];
    GetWindowTextW(w, text, 128);
    EXPECT_EQ(std::wstring(L"About ") + kTitle, text);
    // The title is the one argument and it is a text, so %d does not match and the window text
    // stays as it was.
    SetWindowTextW(w, L"%d of %s");
    ApplyAppTitleToWindowText(w);
    GetWindowTextW(w, text, 128);
    EXPECT_STREQ(L"%d of %s", text);
}

// Joins id and text, as in "1:one", so one comparison checks position, id and wording together.
// For an item that opens a submenu GetMenuItemID gives -1, which would appear as a large unsigned
// number.
std::vector<std::wstring> MenuTexts(HMENU menu)
{
    std::vector<std::wstring> out;
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        // Starts empty, so an item without a text, such as a separator, gives just its id and the
        // colon.
        wchar_t buf[128] = L"";
        GetMenuStringW(menu, i, buf, 128, MF_BYPOSITION);
        out.push_back(std::to_wstring(GetMenuItemID(menu, i)) + L":" + buf);
    }
    return out;
}

TEST_F(Messages, AboutItemNamesTheApplication)
{
    const std::wstring about = L"1799:&About " + std::wstring(kTitle);
    // Without the item the menu stays as it is.
    HMENU none = CreatePopupMenu();
    AppendMenuW(none, MF_STRING, 1, L"one");
    SetAboutMenuText(none);
    EXPECT_EQ((std::vector<std::wstring>{L"1:one"}), MenuTexts(none));
    DestroyMenu(none);

    // With it, the item moves to position 9.
    HMENU many = CreatePopupMenu();
    // The item starts at position 2 of 12. Finding it at 9 while the count is still 12 shows that
    // it was moved, not added a second time.
    for (UINT i = 0; i < 12; i++) {
        if (i == 2) AppendMenuW(many, MF_STRING, ID_ABOUT, L"About");
        else AppendMenuW(many, MF_STRING, 100 + i, L"x");
    }
    SetAboutMenuText(many);
    std::vector<std::wstring> texts = MenuTexts(many);
    ASSERT_EQ(12u, texts.size());
    EXPECT_EQ(about, texts[9]);
    DestroyMenu(many);

    // In a shorter menu (the library's Help menu) it goes to the end.
    HMENU main = LoadMenuW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDM_MAIN));
    HMENU help = GetSubMenu(main, GetMenuItemCount(main) - 1);
    SetAboutMenuText(help);
    texts = MenuTexts(help);
    EXPECT_EQ(about, texts.back());
    // Destroying the menu destroys its submenus as well, so help needs no call of its own.
    DestroyMenu(main);
}

const UINT kSignal = WM_APP + 1;
HANDLE g_event;
int g_dispatched;
// Counts each signal message it receives, and sets the event when wParam is not 0. A test can
// therefore post one message that merely passes through the wait and another that ends it.
LRESULT CALLBACK SignalProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == kSignal) {
        g_dispatched++;
        if (wp) SetEvent(g_event);
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

TEST_F(Messages, WaitingKeepsTheThreadsWindowsAlive)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = SignalProc;
    wc.lpszClassName = L"LangTestSignal";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, L"LangTestSignal", nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // A manual-reset event: it stays signalled after a wait succeeds, which is why each later part
    // resets it first.
    g_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    MSG msg;

    // Already signalled: answers at once and leaves the queue alone.
    SetEvent(g_event);
    g_dispatched = 0;
    PostMessageW(w, kSignal, 0, 0);
    EXPECT_EQ(1, WaitForObjectPumping(g_event));
    EXPECT_EQ(0, g_dispatched);
    // Finding the message shows that the wait left it in the queue; removing it keeps it out of
    // the count in the next part.
    EXPECT_TRUE(PeekMessageW(&msg, w, kSignal, kSignal, PM_REMOVE));

    // Signalled by a message the wait dispatches.
    ResetEvent(g_event);
    PostMessageW(w, kSignal, 0, 0);
    // The first message has wParam 0 and does not signal, so the wait must go on pumping to reach
    // the second. The count of 2 proves that both were dispatched.
    PostMessageW(w, kSignal, 1, 0);
    EXPECT_EQ(1, WaitForObjectPumping(g_event));
    EXPECT_EQ(2, g_dispatched);

    // A quit request ends the wait and stays for the outer loop.
    ResetEvent(g_event);
    PostQuitMessage(7);
    EXPECT_EQ(0, WaitForObjectPumping(g_event));
    // The exit code 7 must survive the wait. Taking the message out also keeps the pending quit
    // from reaching later message loops.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(7u, msg.wParam);

    // A handle that cannot be waited on.
    EXPECT_EQ(0, WaitForObjectPumping(nullptr));

    CloseHandle(g_event);
    DestroyWindow(w);
}

} // namespace
