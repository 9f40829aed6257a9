/*
 * Reads a window's text into a buffer sized from the length the window reports.
 */
#include "dlgcommon.h"

#include <string>

#include "tqatlwin.h"
#include "core/tqclres.h"

_bstr_t DialogItemText(HWND window)
{
    if (!window)
        return _bstr_t(L"");
    int length = ::GetWindowTextLengthW(window);
    std::wstring text((size_t)(length > 0 ? length : 0) + 1, L'\0');
    ::GetWindowTextW(window, &text[0], length + 1);
    // That length may exceed what was copied, so the terminator decides where the text ends.
    text.resize(wcslen(text.c_str()));
    return _bstr_t(text.c_str());
}
