// The web sign-in page's address, its token and its run (see weblogin.h).
#include "weblogin.h"

#include <wchar.h>

#include <string>
#include <vector>

#include "tqatlwinbase.h"
#include "core/tqclres.h"
#include "controls/webbrowserhost.h"

// Must end in its slash: TakeAccessToken cuts off the last character to get the scheme and host
// alone.
const wchar_t kWebLoginRedirect[] = L"https://quilletsignin/";

namespace {

// A text shorter than the prefix just fails to match, since the comparison stops at the
// terminator.
bool StartsWithNoCase(const wchar_t *text, const wchar_t *prefix, size_t length)
{
    return _wcsnicmp(text, prefix, length) == 0;
}

const wchar_t kHttps[] = L"https://";
const size_t kHttpsLength = 8;

} // namespace

_bstr_t PercentEncode(const wchar_t *text)
{
    if (!text || !text[0]) return _bstr_t(L"");
    // The length -1 makes the size include the terminator, which ends the loop below. If the
    // conversion fails, the one zero byte in the vector gives an empty result.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::vector<char> utf8(size > 0 ? (size_t)size : 1, 0);
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    static const wchar_t hex[] = L"0123456789ABCDEF";
    std::wstring out;
    for (const char *p = utf8.data(); *p; p++) {
        // Unsigned, so that bytes from 0x80 up give a valid index into the hex digits: U+00E9 is
        // the bytes C3 A9 and comes out as "%C3%A9".
        unsigned char c = (unsigned char)*p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += (wchar_t)c;
        } else {
            out += L'%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return _bstr_t(out.c_str());
}

bool BuildWebLoginAddress(const wchar_t *endpoint, const wchar_t *clientId, const wchar_t *parameters,
                          _bstr_t &address)
{
    address = L"";
    if (!endpoint || !StartsWithNoCase(endpoint, kHttps, kHttpsLength)) return false;
    wchar_t first = endpoint[kHttpsLength];
    if (!first || first == L'/' || first == L'?' || first == L'#' || wcschr(endpoint, L'#')) return false;
    std::wstring url = endpoint;
    // An endpoint that already has a query is continued with "&"; a second "?" would not start new
    // parameters.
    url += wcschr(endpoint, L'?') ? L"&" : L"?";
    url += L"response_type=token&client_id=";
    url += (const wchar_t *)PercentEncode(clientId);
    url += L"&parameters=";
    url += (const wchar_t *)PercentEncode(parameters);
    url += L"&redirect_uri=";
    url += (const wchar_t *)PercentEncode(kWebLoginRedirect);
    address = url.c_str();
    return true;
}

bool TakeAccessToken(const wchar_t *address, _bstr_t &token)
{
    token = L"";
    if (!address) return false;
    // Scheme and host of the redirect address, ended where its host ends.
    size_t hostEnd = wcslen(kWebLoginRedirect) - 1;
    if (!StartsWithNoCase(address, kWebLoginRedirect, hostEnd)) return false;
    wchar_t after = address[hostEnd];
    // The host must end here. A longer host that only begins with the same letters, or one
    // followed by a port, is refused.
    if (after && after != L'/' && after != L'?' && after != L'#') return false;
    const wchar_t *fragment = wcschr(address + hostEnd, L'#');
    if (!fragment) return false;
    static const wchar_t kName[] = L"access_token=";
    const size_t nameLength = 13;
    // Walks the fragment's parameters, and the first match wins: "#state=1&access_token=abc&x=2"
    // skips "state=1" and yields "abc". The value is taken as it stands, with no percent-decoding.
    for (const wchar_t *p = fragment + 1; *p;) {
        const wchar_t *end = wcschr(p, L'&');
        if (!end) end = p + wcslen(p);
        if ((size_t)(end - p) >= nameLength && StartsWithNoCase(p, kName, nameLength)) {
            token = std::wstring(p + nameLength, end).c_str();
            return true;
        }
        // Steps over the "&", or stays on the terminator after the last parameter, which ends the
        // loop.
        p = *end ? end + 1 : end;
    }
    return false;
}

HRESULT GetWebLoginToken(const _bstr_t &parameters, const _bstr_t &endpoint, const _bstr_t &clientId,
                         _bstr_t &token)
{
    wchar_t title[260] = L"";
    if (LoadStringW(tqatl::ResourceInstance(), IDS_WEB_LOGIN_TITLE, title, 260) <= 0) title[0] = 0;

    CComObject<CWebBrowserHost> *page = nullptr;
    if (FAILED(CComObject<CWebBrowserHost>::CreateInstance(&page))) return E_FAIL;
    page->m_endpoint = endpoint;
    page->m_clientId = clientId;
    page->m_parameters = parameters;

    RECT empty = {0, 0, 0, 0};
    // Without a window the loop is skipped, and the clean-up at the end still runs.
    HWND hwnd = page->Open(GetDesktopWindow(), empty, title);
    HRESULT result = hwnd ? S_OK : E_FAIL;
    while (hwnd && !page->m_done) {
        MSG msg;
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // GetMessageW returns -1 on an error, which would otherwise pass for a message and
        // dispatch an unfilled MSG.
        if (got == -1) {
            result = E_FAIL;
            break;
        }
        if (!got) {
            // The thread is ending: its outer loop must see the quit too.
            PostQuitMessage((int)msg.wParam);
            result = E_FAIL;
            break;
        }
        if (msg.message == WM_CLOSE && msg.hwnd && GetAncestor(msg.hwnd, GA_ROOT) == hwnd) {
            PostMessageW(msg.hwnd, msg.message, msg.wParam, msg.lParam);
            result = E_FAIL;
            break;
        }
        // Escape cancels the page only; the client goes on.
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            result = E_FAIL;
            break;
        }
        // The page's active object sees keys before the normal dispatch, so that the browser's own
        // shortcuts work. S_OK means it used the message, which must not be dispatched again.
        IOleInPlaceActiveObject *active = page->GetInPlaceActiveObject();
        if (active && active->TranslateAccelerator(&msg) == S_OK) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Read before the window is destroyed and the reference released, as the page may not exist
    // afterwards. It is copied on failure too, so callers must check the result first.
    token = page->m_token;
    if (page->m_hWnd && IsWindow(page->m_hWnd)) page->DestroyWindow();
    page->Release();
    return result;
}
