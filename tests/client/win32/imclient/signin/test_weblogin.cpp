// The web sign-in page under Wine: the address it builds and the token it
// takes as tables, its run through a fake browser that the tests script
// (this Wine's browser creates but loads no page), and the real browser
// hosted in the page window.
#include <gtest/gtest.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtmdid.h>
#include <mshtmhst.h>

#include <functional>
#include <string>
#include <vector>

#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "controls/webbrowserhost.h"
#include "signin/weblogin.h"
#include "support/fakebrowser.h"
#include "winbench.h"

namespace {

// ---- the address and the token ---------------------------------------------------------

TEST(WebLoginAddress, AsksForATokenWithEveryValuePercentEncoded)
{
    const std::wstring redirect = L"&redirect_uri=https%3A%2F%2Fquilletsignin%2F";
    const struct {
        const wchar_t *endpoint, *clientId, *parameters;
        const wchar_t *address; // null: refused
    } cases[] = {
        {L"https://idp.test/authorize", L"client-7", L"CN=Ann,O=Test",
         L"https://idp.test/authorize?response_type=token&client_id=client-7&parameters=CN%3DAnn%2CO%3DTest"},
        {L"https://idp.test/authorize", L"a b&c=d#e", L"x+y/z?\u00e9",
         L"https://idp.test/authorize?response_type=token&client_id=a%20b%26c%3Dd%23e"
         L"&parameters=x%2By%2Fz%3F%C3%A9"},
        {L"HTTPS://idp.test/a?tenant=7", L"c", L"",
         L"HTTPS://idp.test/a?tenant=7&response_type=token&client_id=c&parameters="},
        {L"http://idp.test/authorize", L"c", L"p", nullptr},
        {L"javascript:alert(1)//https://x", L"c", L"p", nullptr},
        {L"file:///C:/page.htm", L"c", L"p", nullptr},
        {L"https:///authorize", L"c", L"p", nullptr},
        {L"https://idp.test/authorize#x", L"c", L"p", nullptr},
        {L"", L"c", L"p", nullptr},
        {nullptr, L"c", L"p", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.endpoint ? c.endpoint : L"(null)"));
        // Starts with old text, so a refused endpoint passes only if the call empties the output
        // as well as returning false.
        _bstr_t address(L"old");
        EXPECT_EQ(c.address != nullptr, BuildWebLoginAddress(c.endpoint, c.clientId, c.parameters, address));
        EXPECT_EQ(c.address ? std::wstring(c.address) + redirect : std::wstring(), std::wstring(address));
    }
}

TEST(WebLoginToken, IsTakenOnlyFromTheRedirectAddressAndCutAtTheNextParameter)
{
    // The host must be quilletsignin exactly: a longer name, a user part before @, a port or plain
    // http is refused, although each of those addresses contains the name. The token has to stand
    // in the fragment under its whole parameter name, so ?access_token= and #my_access_token= give
    // nothing. Names compare without regard to case, while the token keeps its own characters. An
    // empty value still counts as taken.
    const struct {
        const wchar_t *address;
        bool taken;
        const wchar_t *token;
    } cases[] = {
        {L"https://quilletsignin/#access_token=abc", true, L"abc"},
        {L"https://quilletsignin/#ACCESS_TOKEN=abc&token_type=bearer", true, L"abc"},
        {L"https://quilletsignin/#state=1&access_token=a.b-c_d&expires_in=60", true, L"a.b-c_d"},
        {L"https://quilletsignin#access_token=abc", true, L"abc"},
        {L"HTTPS://QuilletSignin/back?x=1#access_token=abc", true, L"abc"},
        {L"https://quilletsignin/#access_token=", true, L""},
        {L"https://quilletsignin/?access_token=abc", false, L""},
        {L"https://quilletsignin/#my_access_token=abc", false, L""},
        {L"https://quilletsignin/", false, L""},
        {L"https://quilletsignin.evil.test/#access_token=abc", false, L""},
        {L"https://quilletsignin@evil.test/#access_token=abc", false, L""},
        {L"https://quilletsignin:8443/#access_token=abc", false, L""},
        {L"https://evil.test/#access_token=abc", false, L""},
        {L"https://evil.test/?to=https://quilletsignin/#access_token=abc", false, L""},
        {L"http://quilletsignin/#access_token=abc", false, L""},
        {L"", false, L""},
        {nullptr, false, L""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.address ? c.address : L"(null)"));
        // Old text again: an address that gives no token must leave this empty, not holding the
        // token of an earlier call.
        _bstr_t token(L"old");
        EXPECT_EQ(c.taken, TakeAccessToken(c.address, token));
        EXPECT_EQ(std::wstring(c.token), std::wstring(token));
    }
}

TEST(WebLoginPage, RestylesTheProvidersPageToTheWindow)
{
    EXPECT_EQ(std::wstring(L"1"), std::wstring(CssNumber(1.0f)));
    // 120 pixels per inch over the usual 96 gives 1.25. Whole numbers come out without a decimal
    // point, as the scale(1) row below needs.
    EXPECT_EQ(std::wstring(L"1.25"), std::wstring(CssNumber(120 / 96.0f)));
    // Declarations are either appended or replaced in place. For .modal-dialog the margins become
    // 0px, the width 500px, and height is dropped, leaving its semicolon behind as the lone one in
    // the expected text. Property names match in any case and are written back in lower case; a
    // missing last semicolon is not added. A selector outside the known ones keeps its text
    // whatever the scale.
    const struct {
        const wchar_t *selector, *before;
        float scale;
        const wchar_t *after;
    } rules[] = {
        {L"body", L"margin: 0;", 1.25f, L"margin: 0; transform-origin: 0 0; transform: scale(1.25); overflow: hidden;"},
        {L"BODY", L"", 1.0f, L" transform-origin: 0 0; transform: scale(1); overflow: hidden;"},
        {L".page-container", L"color: red;", 1.0f, L"color: red; width: 500px;"},
        {L".modal-dialog", L"margin-top: 50px; width: auto; height: auto;", 1.0f, L"margin-top: 0px; width: 500px; ;"},
        {L".modal-dialog", L"MARGIN-TOP: 50px; MARGIN-BOTTOM: 50px; WIDTH: auto", 1.0f,
         L"margin-top: 0px; margin-bottom: 0px; width: 500px"},
        {L".other", L"width: auto;", 2.0f, L"width: auto;"},
    };
    for (const auto &r : rules) {
        SCOPED_TRACE(testing::Message() << r.selector << " " << r.before);
        EXPECT_EQ(std::wstring(r.after), std::wstring(RestyleRule(r.selector, r.before, r.scale)));
    }
    // The height that the restyling removed comes back here with a real number, added at the end;
    // the width already equals 500 and stays.
    EXPECT_EQ(std::wstring(L"margin-top: 0px; width: 500px; height: 750px;"),
              std::wstring(FitModalDialogRule(L"margin-top: 0px; width: 500px;", 500, 750)));

    // 400 x 300 with a 50-pixel footer: 400 x 350 in the middle of the
    // screen; a captcha grows it to 500 x 750 from the same corner.
    RECT r = PageWindowRect(400, 300, 50, 1.0f, 1024, 768, false);
    // (1024 - 400) / 2 = 312 across and (768 - 350) / 2 = 209 down, the footer being counted
    // before centring.
    EXPECT_EQ(312, r.left);
    EXPECT_EQ(209, r.top);
    EXPECT_EQ(400, r.right - r.left);
    EXPECT_EQ(350, r.bottom - r.top);
    RECT c = PageWindowRect(400, 300, 50, 1.0f, 1024, 768, true);
    // Centring the larger size anew would give a left edge of (1024 - 500) / 2 = 262, so this
    // holds the window to its first corner when the captcha appears.
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    EXPECT_EQ(500, c.right - c.left);
    EXPECT_EQ(750, c.bottom - c.top);
    // Without a footer the container alone; at 120 pixels per inch scaled.
    RECT s = PageWindowRect(400, 300, -1, 1.25f, 1024, 768, false);
    // 400 * 1.25 = 500 and 300 * 1.25 = 375; the footer height of -1 means none and must not take
    // a pixel off.
    EXPECT_EQ(500, s.right - s.left);
    EXPECT_EQ(375, s.bottom - s.top);
}

// ---- the page's run through a fake browser ------------------------------------------------

const wchar_t kEndpoint[] = L"https://idp.test/authorize";

// What the page's user or browser does once the sign-in address is loading.
enum Act { TOKEN_FROM_PAGE, TOKEN_FROM_FRAME, PAGE_UNREACHABLE, USER_CLOSES, ESCAPE, QUIT, CLOSE_POSTED };

// What one run left behind. `cancelled` is the fake browser's answer to a raised navigation error
// and stays false for acts that raise none; `quitCode` has a meaning only when `quitLeft` is true.
struct PageRun {
    HRESULT result;
    std::wstring token;
    bool cancelled;
    HWND page;
    bool quitLeft;
    WPARAM quitCode;
};

// Runs the whole sign-in against a scripted browser. GetWebLoginToken returns only when the page
// has ended, so the test cannot act after calling it: the browser's navigation callback posts a
// message to a helper window, and that window plays the user or the provider while the sign-in is
// still waiting. The browser is shared by all runs of a test, so its recorded navigations add up
// until cleared, and its reference count shows whether each run gave back what it took.
class WebLoginRun : public ::testing::Test {
protected:
    PageRun Run(Act act, const wchar_t *endpoint = kEndpoint)
    {
        PageRun run = {E_UNEXPECTED, L"", false, nullptr, false, 0};
        wb::Host agent(50, 50, L"agent");
        const UINT kAct = WM_APP + 7;
        // Captures the locals of Run by reference, which is sound because the helper window and
        // the blocking call both end inside Run.
        agent.onMessage = [&](UINT msg, WPARAM, LPARAM, LRESULT *) {
            if (msg != kAct) return false;
            // Noted before the act, since the page may be destroyed by the time the run returns
            // and the handle is needed to check that it is.
            run.page = browser.PageWindow();
            switch (act) {
            case TOKEN_FROM_PAGE:
                // The last argument tells the page's own navigation (true) from one in a frame
                // (false). The extra parameter here also checks that the token is cut to t0k.
                run.cancelled = browser.RaiseNavigateError(L"https://quilletsignin/#access_token=t0k&expires_in=9", true);
                break;
            case TOKEN_FROM_FRAME:
                run.cancelled = browser.RaiseNavigateError(L"https://quilletsignin/#access_token=t0k", false);
                break;
            case PAGE_UNREACHABLE:
                run.cancelled = browser.RaiseNavigateError(kEndpoint, true);
                break;
            case USER_CLOSES:
                // Sent straight to the window procedure, as the title bar's close button would
                // have it. Escape and WM_CLOSE below are posted instead, so they pass through the
                // message loop that waits for the page; the table of results expects S_OK for this
                // way and E_FAIL for those two.
                SendMessageW(run.page, WM_SYSCOMMAND, SC_CLOSE, 0);
                break;
            case ESCAPE:
                PostMessageW(run.page, WM_KEYDOWN, VK_ESCAPE, 1);
                break;
            case QUIT:
                PostQuitMessage(5);
                break;
            case CLOSE_POSTED:
                PostMessageW(run.page, WM_CLOSE, 0, 0);
                break;
            }
            return true;
        };
        browser.onNavigate = [&](const std::wstring &url) {
            // The blank page comes first and is let pass, so the act starts at the sign-in
            // address. Posting lets the browser's navigate call return before the page is acted on
            // or destroyed.
            if (url != L"about:blank") PostMessageW(agent.hwnd(), kAct, 0, 0);
        };
        _bstr_t token;
        run.result = GetWebLoginToken(_bstr_t(L"CN=Ann"), _bstr_t(endpoint), _bstr_t(L"quillet"), token);
        // A _bstr_t holding nothing converts to a null pointer, from which a std::wstring must not
        // be built, hence the length check.
        run.token = token.length() ? (const wchar_t *)token : L"";
        // Before anything else takes messages from the queue.
        run.quitLeft = TakeQuit(&run.quitCode);
        // The callback refers to the helper window and `act`, which die with this function, while
        // the browser lives on in the fixture.
        browser.onNavigate = nullptr;
        return run;
    }
    // A quit message left in the queue, and its code.
    static bool TakeQuit(WPARAM *code)
    {
        MSG m;
        // The filter takes out WM_QUIT alone and leaves other messages queued. Removing it matters
        // too: left behind, it would end the message loop of the next run.
        bool found = PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
        if (found) *code = m.wParam;
        return found;
    }

    // Declared before the factory, which keeps a pointer to it, so that the browser is destroyed
    // last.
    FakeBrowser browser;
    FakeBrowserFactory factory{&browser};
};

TEST_F(WebLoginRun, EndsWithTheTokenOfTheRedirectOnlyOrFailsWithoutEndingTheClient)
{
    // S_OK does not mean there is a token: an unreachable page or a user closing it also gives
    // S_OK, with an empty token. E_FAIL stands for a run broken off from its message loop. On a
    // quit the message must still be in the queue afterwards, so that the client's own loop sees
    // it.
    const struct {
        const char *what;
        Act act;
        HRESULT result;
        const wchar_t *token;
        bool cancelled;
        bool quitLeft;
    } cases[] = {
        {"the provider redirects the page", TOKEN_FROM_PAGE, S_OK, L"t0k", true, false},
        {"a frame goes to the redirect address", TOKEN_FROM_FRAME, S_OK, L"", false, false},
        {"the page cannot be reached", PAGE_UNREACHABLE, S_OK, L"", false, false},
        {"the user closes the page", USER_CLOSES, S_OK, L"", false, false},
        {"Escape cancels the page only", ESCAPE, E_FAIL, L"", false, false},
        {"a close message for the page", CLOSE_POSTED, E_FAIL, L"", false, false},
        {"the thread is told to quit", QUIT, E_FAIL, L"", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the addresses of earlier cases would still be listed, and the comparison
        // with exactly two would fail from the second case on.
        browser.navigations.clear();
        PageRun run = Run(c.act);
        EXPECT_EQ(c.result, run.result);
        EXPECT_EQ(std::wstring(c.token), run.token);
        EXPECT_EQ(c.cancelled, run.cancelled);
        // The browser went to a blank page, then to the sign-in address.
        _bstr_t address;
        ASSERT_TRUE(BuildWebLoginAddress(kEndpoint, L"quillet", L"CN=Ann", address));
        EXPECT_EQ((std::vector<std::wstring>{L"about:blank", (const wchar_t *)address}), browser.Urls());
        // The page is gone and let go of the browser.
        EXPECT_FALSE(IsWindow(run.page));
        EXPECT_EQ(nullptr, browser.sink.p);
        EXPECT_EQ(nullptr, browser.site.p);
        EXPECT_EQ(c.quitLeft, run.quitLeft);
        if (c.quitLeft) {
            // The code given to PostQuitMessage has to survive being handed on.
            EXPECT_EQ(5u, run.quitCode);
        }
        // Drains what this case left in the queue so that it cannot reach the next one.
        wb::Pump();
    }
    // Only the fixture's own reference remains after seven runs; a higher count would mean a page
    // kept hold of the browser.
    EXPECT_EQ(1u, browser.refs);
}

TEST_F(WebLoginRun, AnEndpointThatIsNotHttpsOpensNoPage)
{
    for (const wchar_t *endpoint : {L"http://idp.test/authorize", L"about:blank", L""}) {
        SCOPED_TRACE(testing::Message() << endpoint);
        // The act never happens, because it waits for a navigation. Not even the blank page may be
        // opened, which the empty list below shows.
        PageRun run = Run(TOKEN_FROM_PAGE, endpoint);
        EXPECT_EQ(E_FAIL, run.result);
        EXPECT_EQ(L"", run.token);
        EXPECT_TRUE(browser.navigations.empty());
    }
}

// Opens the page window directly, without the waiting loop of GetWebLoginToken, so that its state
// can be examined between opening and destruction.
TEST_F(WebLoginRun, ThePageWindowAnswersTheBrowserAsAHost)
{
    CComObject<CWebBrowserHost> *page = nullptr;
    ASSERT_EQ(S_OK, CComObject<CWebBrowserHost>::CreateInstance(&page));
    // Open has no arguments for these three, so they are filled in beforehand.
    page->m_endpoint = kEndpoint;
    page->m_clientId = L"quillet";
    page->m_parameters = L"CN=Ann";
    RECT none = {0, 0, 0, 0};
    HWND hwnd = page->Open(GetDesktopWindow(), none, LoadResString(IDS_WEB_LOGIN_TITLE));
    ASSERT_NE(nullptr, hwnd);
    // Hidden until the page is loaded, with the page's title and frame.
    EXPECT_FALSE(IsWindowVisible(hwnd));
    // The low word holds styles particular to a window class and is masked off, as is
    // WS_CLIPSIBLINGS, which Windows adds to top-level windows by itself. The exact comparison
    // also rules out WS_VISIBLE.
    EXPECT_EQ((DWORD)(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME),
              (DWORD)GetWindowLongW(hwnd, GWL_STYLE) & 0xFFFF0000u & ~(DWORD)WS_CLIPSIBLINGS);
    wchar_t title[260] = L"";
    GetWindowTextW(hwnd, title, 260);
    EXPECT_EQ(std::wstring(LoadResString(IDS_WEB_LOGIN_TITLE)), title);
    EXPECT_NE(nullptr, (HICON)SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0));

    // Its answers through the browser's site: pictures and fresh pages,
    // no script errors shown.
    CComPtr<IDispatch> ambient;
    // The browser reaches its host the same way, by asking the site it was given for further
    // interfaces.
    ASSERT_EQ(S_OK, browser.site.QueryInterface(&ambient));
    DISPPARAMS noArgs = {};
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(S_OK, ambient->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, 0, DISPATCH_PROPERTYGET, &noArgs, &v,
                                    nullptr, nullptr));
    EXPECT_EQ(VT_I4, v.vt);
    EXPECT_EQ(0x6010, v.lVal);
    CComPtr<IOleCommandTarget> commands;
    ASSERT_EQ(S_OK, browser.site.QueryInterface(&commands));
    VariantInit(&v);
    EXPECT_EQ(S_OK, commands->Exec(&CGID_DocHostCommandHandler, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, &v));
    EXPECT_EQ(VT_BOOL, v.vt);
    // With S_OK the host says it has dealt with the error, so the browser shows no dialog; true
    // tells it to go on running the page's scripts.
    EXPECT_EQ(VARIANT_TRUE, v.boolVal);
    EXPECT_FALSE(page->m_done);

    DestroyWindow(hwnd);
    // DestroyWindow finishes its messages before it returns, so the flag must be set at once. The
    // object is read after its window is gone and released only then.
    EXPECT_TRUE(page->m_done);
    page->Release();
    EXPECT_EQ(1u, browser.refs);
}

// ---- the real browser ----------------------------------------------------------------------

TEST(WebLoginBrowser, TheSystemsBrowserIsHostedInThePageAndGoesWithIt)
{
    CComObject<CWebBrowserHost> *page = nullptr;
    ASSERT_EQ(S_OK, CComObject<CWebBrowserHost>::CreateInstance(&page));
    page->m_endpoint = L"https://127.0.0.1:1/authorize";
    page->m_clientId = L"quillet";
    RECT none = {0, 0, 0, 0};
    HWND hwnd = page->Open(GetDesktopWindow(), none, L"page");
    ASSERT_NE(nullptr, hwnd);
    ASSERT_NE(nullptr, page->m_browser.p);
    // The browser has put a window of its own inside the page.
    EXPECT_NE(nullptr, GetWindow(hwnd, GW_CHILD));
    // Whatever the browser made of the unreachable address so far.
    wb::Pump();
    DestroyWindow(hwnd);
    EXPECT_TRUE(page->m_done);
    // The page lets go of the browser when its window is destroyed, not later when the page object
    // itself is released.
    EXPECT_EQ(nullptr, page->m_browser.p);
    page->Release();

    // The whole run: the browser ends it when it finds the address
    // unreachable; Escape ends it otherwise, a moment later.
    wb::Host agent(50, 50, L"agent");
    // Used both to find the page from the timer and to check at the end that no such window is
    // left.
    _bstr_t title = LoadResString(IDS_WEB_LOGIN_TITLE);
    agent.onMessage = [&](UINT msg, WPARAM, LPARAM, LRESULT *) {
        if (msg != WM_TIMER) return false;
        // Windows timers repeat, so it is stopped at the first tick and Escape is posted at most
        // once.
        KillTimer(agent.hwnd(), 1);
        HWND shown = FindWindowW(nullptr, title);
        // Nothing is found if the page has already ended.
        if (shown) PostMessageW(shown, WM_KEYDOWN, VK_ESCAPE, 1);
        return true;
    };
    SetTimer(agent.hwnd(), 1, 300, nullptr);
    _bstr_t token;
    HRESULT hr = GetWebLoginToken(_bstr_t(L""), _bstr_t(L"https://127.0.0.1:1/authorize"), _bstr_t(L"quillet"),
                                  token);
    // Which of the two comes depends on who is first: the browser reporting the address
    // unreachable gives S_OK, Escape gives E_FAIL. Neither may bring a token.
    EXPECT_TRUE(hr == S_OK || hr == E_FAIL) << hr;
    EXPECT_EQ(0u, token.length());
    EXPECT_EQ(nullptr, FindWindowW(nullptr, title));
    // Needed when the run ended within the 300 milliseconds, before the tick could stop the timer.
    KillTimer(agent.hwnd(), 1);
}

} // namespace
