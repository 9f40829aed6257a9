// The visual-styles library, bound at run time from the system folder: one
// theme for one drawing operation. Without the library or a theme the calls
// answer E_FAIL and the caller draws without styles.
#ifndef UXTHEMEAPI_H
#define UXTHEMEAPI_H

#include <windows.h>
#include <uxtheme.h>

class UxThemeApi {
public:
    UxThemeApi();
    ~UxThemeApi();
    UxThemeApi(const UxThemeApi &) = delete;
    UxThemeApi &operator=(const UxThemeApi &) = delete;

    // True when a theme was opened (closing one opened before).
    bool OpenThemeData(HWND window, LPCWSTR classList);
    HRESULT DrawThemeBackground(HDC dc, int part, int state, const RECT *rect, const RECT *clip);
    HRESULT DrawThemeText(HDC dc, int part, int state, LPCWSTR text, int count, DWORD flags, DWORD flags2,
                          const RECT *rect);
    HRESULT GetThemeBackgroundContentRect(HDC dc, int part, int state, const RECT *bounds, RECT *content);
    // Needs the library only, no theme.
    HRESULT SetWindowTheme(HWND window, LPCWSTR appName, LPCWSTR idList);

private:
    void CloseTheme();

    HTHEME m_theme;
    HMODULE m_library;
};

#endif
