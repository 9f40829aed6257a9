// The web sign-in page's looks: the identity provider's style rules made
// to fit a window of the page's size, and the window fitted to the page
// (see webbrowserhost.h).
#include "controls/webbrowserhost.h"

#include <mshtml.h>
#include <stdio.h>
#include <wchar.h>

#include <functional>
#include <string>

namespace {

// Replaces the first occurrence of `what`, found without regard to case.
void ReplaceFirstNoCase(std::wstring &text, const wchar_t *what, const std::wstring &by)
{
    size_t n = wcslen(what);
    for (size_t i = 0; n && i + n <= text.size(); i++) {
        if (_wcsnicmp(text.c_str() + i, what, n) == 0) {
            text.replace(i, n, by);
            return;
        }
    }
}

// Every rule of every style sheet of the page's document, each sheet's
// rules from the last to the first; `visit` gets the selector, the rule's
// style and whether the rule is the first visited of its sheet.
void ForEachRule(IWebBrowser *browser,
                 const std::function<void(const wchar_t *selector, IHTMLRuleStyle *style, bool newSheet)> &visit)
{
    CComPtr<IDispatch> document;
    CComPtr<IHTMLDocument2> doc;
    CComPtr<IHTMLStyleSheetsCollection> sheets;
    long sheetCount = 0;
    if (!browser || FAILED(browser->get_Document(&document)) || !document ||
        FAILED(document.QueryInterface(&doc)) || FAILED(doc->get_styleSheets(&sheets)) || !sheets ||
        FAILED(sheets->get_length(&sheetCount)))
        return;
    for (long s = 0; s < sheetCount; s++) {
        VARIANT index, item;
        VariantInit(&index);
        VariantInit(&item);
        index.vt = VT_I4;
        index.lVal = s;
        CComPtr<IHTMLStyleSheet> sheet;
        CComPtr<IHTMLStyleSheetRulesCollection> rules;
        long ruleCount = 0;
        if (FAILED(sheets->item(&index, &item)) || item.vt != VT_DISPATCH || !item.pdispVal ||
            FAILED(item.pdispVal->QueryInterface(IID_IHTMLStyleSheet, (void **)&sheet)) ||
            FAILED(sheet->get_rules(&rules)) || !rules || FAILED(rules->get_length(&ruleCount))) {
            VariantClear(&item);
            continue;
        }
        VariantClear(&item);
        bool newSheet = true;
        for (long r = ruleCount - 1; r >= 0; r--) {
            CComPtr<IHTMLStyleSheetRule> rule;
            CComPtr<IHTMLRuleStyle> style;
            BSTR selector = nullptr;
            if (SUCCEEDED(rules->item(r, &rule)) && rule && SUCCEEDED(rule->get_selectorText(&selector)) &&
                SUCCEEDED(rule->get_style(&style)) && style) {
                visit(selector ? selector : L"", style, newSheet);
                newSheet = false;
            }
            SysFreeString(selector);
        }
    }
}

_bstr_t StyleText(IHTMLRuleStyle *style)
{
    BSTR text = nullptr;
    if (FAILED(style->get_cssText(&text))) text = nullptr;
    return text ? _bstr_t(text, false) : _bstr_t(L"");
}

CComPtr<IHTMLElement> ElementById(IWebBrowser *browser, const wchar_t *id)
{
    CComPtr<IDispatch> document;
    CComPtr<IHTMLDocument3> doc;
    CComPtr<IHTMLElement> element;
    if (browser && SUCCEEDED(browser->get_Document(&document)) && document &&
        SUCCEEDED(document.QueryInterface(&doc)))
        doc->getElementById(_bstr_t(id), &element);
    return element;
}

} // namespace

_bstr_t CssNumber(float value)
{
    wchar_t text[32];
    swprintf(text, 32, L"%g", (double)value);
    return _bstr_t(text);
}

_bstr_t RestyleRule(const wchar_t *selector, const wchar_t *style, float scale)
{
    std::wstring text = style ? style : L"";
    if (_wcsicmp(selector, L"body") == 0) {
        // The page drawn at the screen's scale from its top left corner.
        text += L" transform-origin: 0 0; transform: scale(";
        text += (const wchar_t *)CssNumber(scale);
        text += L");";
        text += L" overflow: hidden;";
    } else if (_wcsicmp(selector, L".page-container") == 0) {
        text += L" width: 500px;";
    } else if (_wcsicmp(selector, L".modal-dialog") == 0) {
        ReplaceFirstNoCase(text, L"margin-top: 50px", L"margin-top: 0px");
        ReplaceFirstNoCase(text, L"margin-bottom: 50px", L"margin-bottom: 0px");
        ReplaceFirstNoCase(text, L"width: auto", L"width: 500px");
        ReplaceFirstNoCase(text, L"height: auto", L"");
    }
    return _bstr_t(text.c_str());
}

_bstr_t FitModalDialogRule(const wchar_t *style, UINT width, UINT height)
{
    std::wstring text = style ? style : L"";
    ReplaceFirstNoCase(text, L"width: 500",
                       L"width: " + std::to_wstring(width) + L"px; height: " + std::to_wstring(height));
    return _bstr_t(text.c_str());
}

RECT PageWindowRect(long containerWidth, long containerHeight, long footerHeight, float scale, int screenWidth,
                    int screenHeight, bool captcha)
{
    long width = containerWidth, height = containerHeight + (footerHeight > 0 ? footerHeight : 0);
    UINT w = (UINT)((float)(width > 0 ? width : 0) * scale);
    UINT h = (UINT)((float)(height > 0 ? height : 0) * scale);
    int x = screenWidth / 2 - (int)(w / 2), y = screenHeight / 2 - (int)(h / 2);
    // A captcha needs more room: the window grows to the right and down.
    if (captcha) {
        w += (UINT)(scale * 100);
        h += (UINT)(scale * 400);
    }
    RECT r = {x, y, x + (int)w, y + (int)h};
    return r;
}

void CWebBrowserHost::InjectPageStyle()
{
    float scale = GetDpiScale();
    bool bodyDone = false;
    ForEachRule(m_browser, [&](const wchar_t *selector, IHTMLRuleStyle *style, bool newSheet) {
        if (newSheet) bodyDone = false;
        bool body = _wcsicmp(selector, L"body") == 0;
        // Only the last body rule of each sheet is extended.
        if (body && bodyDone) return;
        if (body || _wcsicmp(selector, L".page-container") == 0 || _wcsicmp(selector, L".modal-dialog") == 0) {
            style->put_cssText(RestyleRule(selector, StyleText(style), scale));
            if (body) bodyDone = true;
        }
    });
}

void CWebBrowserHost::HasCaptcha()
{
    if (ElementById(m_browser, L"loginRecaptchaContainer")) m_captcha = true;
}

void CWebBrowserHost::FitWindowToPage()
{
    if (m_fitted && m_captcha) return;
    CComPtr<IHTMLElement> container = ElementById(m_browser, L"pageContainer");
    long width = 500, height = 600, footerHeight = -1;
    if (container) {
        container->get_offsetWidth(&width);
        container->get_offsetHeight(&height);
        CComPtr<IHTMLElement> footer = ElementById(m_browser, L"dialogFooter");
        if (footer) footer->get_offsetHeight(&footerHeight);
    } else if (m_fitted) {
        // A page of another kind (an error page, say) keeps the window as
        // it is; the first one shows it at a size of its own.
        return;
    }
    RECT r = PageWindowRect(width, height, footerHeight, GetDpiScale(), GetSystemMetrics(SM_CXSCREEN),
                            GetSystemMetrics(SM_CYSCREEN), m_captcha);
    m_pageWidth = (UINT)(r.right - r.left);
    m_pageHeight = (UINT)(r.bottom - r.top);
    ShowWindow(SW_SHOW);
    SetWindowPos(nullptr, r.left, r.top, (int)m_pageWidth, (int)m_pageHeight, SWP_NOZORDER);
    HWND browser = ::GetWindow(m_hWnd, GW_CHILD);
    if (browser) ::MoveWindow(browser, 0, 0, (int)m_pageWidth, (int)m_pageHeight, TRUE);
    m_fitted = true;
}

void CWebBrowserHost::FitModalDialog()
{
    if (!m_captcha) return;
    ForEachRule(m_browser, [&](const wchar_t *selector, IHTMLRuleStyle *style, bool) {
        if (_wcsicmp(selector, L".modal-dialog") == 0)
            style->put_cssText(FitModalDialogRule(StyleText(style), m_pageWidth, m_pageHeight));
    });
}
