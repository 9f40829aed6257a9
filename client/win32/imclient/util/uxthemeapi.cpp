/*
 * Draws with the Windows visual styles through functions bound by name at each call instead of
 * linked at build time. The constructor loads the library, OpenThemeData stores one theme handle,
 * and the drawing calls use that handle until another open or the destructor closes it. A function
 * that cannot be bound makes the call fail without touching the stored theme.
 */
#include "uxthemeapi.h"

#include "syslib.h"

namespace {

// A function bound by name brings no type of its own, so these must match the library's signatures
// and calling convention exactly; the compiler cannot notice a difference.
typedef HTHEME(WINAPI *OpenThemeDataFn)(HWND, LPCWSTR);
typedef HRESULT(WINAPI *CloseThemeDataFn)(HTHEME);
typedef HRESULT(WINAPI *DrawThemeBackgroundFn)(HTHEME, HDC, int, int, const RECT *, const RECT *);
typedef HRESULT(WINAPI *DrawThemeTextFn)(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, DWORD, const RECT *);
typedef HRESULT(WINAPI *GetThemeBackgroundContentRectFn)(HTHEME, HDC, int, int, const RECT *, RECT *);
typedef HRESULT(WINAPI *SetWindowThemeFn)(HWND, LPCWSTR, LPCWSTR);

} // namespace

UxThemeApi::UxThemeApi() : m_theme(nullptr), m_library(LoadSystemLibrary(L"UXTHEME.DLL")) {}

UxThemeApi::~UxThemeApi()
{
    if (!m_library)
        return;
    // The theme goes first: CloseThemeData lives in the library that the next line releases.
    CloseTheme();
    FreeLibrary(m_library);
}

void UxThemeApi::CloseTheme()
{
    auto close = BindFunction<CloseThemeDataFn>(m_library, "CloseThemeData");
    if (m_theme && close)
        close(m_theme);
    m_theme = nullptr;
}

bool UxThemeApi::OpenThemeData(HWND window, LPCWSTR classList)
{
    auto open = BindFunction<OpenThemeDataFn>(m_library, "OpenThemeData");
    // This return comes before CloseTheme, so a theme opened earlier stays usable when the
    // function is absent.
    if (!open)
        return false;
    CloseTheme();
    m_theme = open(window, classList);
    // The former theme is already closed here; if the new open gave null, the drawing calls answer
    // E_FAIL.
    return m_theme != nullptr;
}

HRESULT UxThemeApi::DrawThemeBackground(HDC dc, int part, int state, const RECT *rect, const RECT *clip)
{
    auto draw = BindFunction<DrawThemeBackgroundFn>(m_library, "DrawThemeBackground");
    return m_theme && draw ? draw(m_theme, dc, part, state, rect, clip) : E_FAIL;
}

HRESULT UxThemeApi::DrawThemeText(HDC dc, int part, int state, LPCWSTR text, int count, DWORD flags, DWORD flags2,
                                  const RECT *rect)
{
    auto draw = BindFunction<DrawThemeTextFn>(m_library, "DrawThemeText");
    return m_theme && draw ? draw(m_theme, dc, part, state, text, count, flags, flags2, rect) : E_FAIL;
}

HRESULT UxThemeApi::GetThemeBackgroundContentRect(HDC dc, int part, int state, const RECT *bounds, RECT *content)
{
    auto get = BindFunction<GetThemeBackgroundContentRectFn>(m_library, "GetThemeBackgroundContentRect");
    return m_theme && get ? get(m_theme, dc, part, state, bounds, content) : E_FAIL;
}

HRESULT UxThemeApi::SetWindowTheme(HWND window, LPCWSTR appName, LPCWSTR idList)
{
    auto set = BindFunction<SetWindowThemeFn>(m_library, "SetWindowTheme");
    return set ? set(window, appName, idList) : E_FAIL;
}
