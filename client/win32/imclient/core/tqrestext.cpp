// Texts of the language library (see tqrestext.h).
#include "tqrestext.h"

#include <shlwapi.h>
#include <stdarg.h>
#include <wchar.h>

#include <vector>

#include "tqatlwinbase.h"
#include "tqclres.h"
#include "tqlanglib.h"

// Loads texts from the resource modules and fills in their placeholders. ResFormatFits walks a
// format with ConversionKind, and FormatResText calls the system formatter only when each
// placeholder matches its argument. The last two functions use this to put the application title
// into a window's text and the About item. LoadLanguageLibrary has to run first, since it sets the
// module the texts come from.
_bstr_t LoadResString(UINT id)
{
    wchar_t text[256] = L"";
    if (LoadStringW(tqatl::ResourceInstance(), id, text, 256) <= 0) text[0] = 0;
    return _bstr_t(text);
}

_bstr_t LoadAppTitle(void)
{
    wchar_t text[256] = L"";
    if (!g_brandingLibrary || LoadStringW(g_brandingLibrary, IDS_APP_TITLE, text, 256) <= 0) {
        text[0] = 0;
        if (LoadStringW(tqatl::ResourceInstance(), IDS_APP_TITLE, text, 256) <= 0) text[0] = 0;
    }
    return _bstr_t(text);
}

// The argument kind a wsprintf conversion reads, 0 for one we do not pass
// (narrow texts, 64-bit numbers, pointers, a width taken from the arguments).
static char ConversionKind(const wchar_t *&p)
{
    while (*p == L'-' || *p == L'#' || *p == L'0' || *p == L'+' || *p == L' ') p++;
    while (iswdigit(*p)) p++;
    if (*p == L'.') {
        p++;
        while (iswdigit(*p)) p++;
    }
    wchar_t size = 0;
    // The size letter matters for texts: "%hs" would read a narrow text and is refused, while
    // "%ls" is a wide one and passes. "%ld" still reads 32 bits on Windows.
    if (*p == L'l' || *p == L'h') size = *p++;
    wchar_t type = *p;
    if (type) p++;
    switch (type) {
    case L'd':
    case L'i':
    case L'u':
    case L'x':
    case L'X':
    case L'c':
        return 'd';
    case L's':
        return size == L'h' ? 0 : 's';
    default:
        return 0;
    }
}

bool ResFormatFits(const wchar_t *format, const char *kinds)
{
    if (!format) return false;
    size_t used = 0, given = strlen(kinds);
    for (const wchar_t *p = format; *p;) {
        if (*p++ != L'%') continue;
        if (*p == L'%') {
            p++;
            continue;
        }
        char kind = ConversionKind(p);
        // With kinds "sd", "%s %d" passes and "%d %s" fails at its first placeholder. A single %
        // at the end of the format has no type and fails too.
        if (!kind || used >= given || kinds[used] != kind) return false;
        used++;
    }
    return true;
}

void FormatResText(wchar_t *out, size_t size, const wchar_t *format, const char *kinds, ...)
{
    if (!out || size == 0) return;
    out[0] = 0;
    if (!format) return;
    if (!ResFormatFits(format, kinds)) {
        lstrcpynW(out, format, (int)(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
        return;
    }
    va_list args;
    va_start(args, kinds);
    wvnsprintfW(out, (int)(size > 0x7FFFFFFF ? 0x7FFFFFFF : size), format, args);
    va_end(args);
    out[size - 1] = 0;
}

void ApplyAppTitleToWindowText(HWND window)
{
    int length = GetWindowTextLengthW(window);
    if (length < 0) length = 0;
    std::vector<wchar_t> format((size_t)length + 2, 0);
    GetWindowTextW(window, format.data(), length + 2);
    _bstr_t title = LoadAppTitle();
    // Leaves room for the format and the whole title: "About %s" has 8 characters, so a title of 7
    // gives 17 places, and the result needs 14 with its terminator.
    std::vector<wchar_t> text((size_t)length + title.length() + 2, 0);
    FormatResText(text.data(), text.size(), format.data(), "s", (const wchar_t *)title);
    SetWindowTextW(window, text.data());
}

void SetAboutMenuText(HMENU menu)
{
    wchar_t text[400];
    if (GetMenuStringW(menu, ID_ABOUT, text, 400, MF_BYCOMMAND) <= 0) return;
    // The old item goes first, so that position 9 is counted in a menu without it.
    DeleteMenu(menu, ID_ABOUT, MF_BYCOMMAND);
    _bstr_t format = LoadResString(IDS_ABOUT_MENU), title = LoadAppTitle();
    FormatResText(text, 400, format, "s", (const wchar_t *)title);
    InsertMenuW(menu, 9, MF_BYPOSITION | MF_STRING, ID_ABOUT, text);
}
