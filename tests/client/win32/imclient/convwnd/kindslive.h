// What the live tests of the chat-room and broadcast kinds share beside
// convwnd/convlive.h: a window's caption.
#ifndef KINDSLIVE_H
#define KINDSLIVE_H

#include "convwnd/convlive.h"

namespace kindslive {

inline std::wstring Caption(HWND window)
{
    wchar_t text[256] = L"";
    GetWindowTextW(window, text, 256);
    return text;
}

} // namespace kindslive

#endif
