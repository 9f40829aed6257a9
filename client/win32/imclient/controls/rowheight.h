// The row height of an owner-drawn list: one line of text in the font of
// the window that answers the list's WM_MEASUREITEM.
#ifndef ROWHEIGHT_H
#define ROWHEIGHT_H

#include <windows.h>

// The height of a line of text in `window`'s font (the system font when it
// has none), at least `minimum` pixels.
UINT FontRowHeight(HWND window, UINT minimum);

#endif
