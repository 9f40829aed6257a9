// A picture of a modal dialog for a person to look at, taken from a test's
// dialog handler: the dialog is not on show yet when its handler runs (the
// modal loop shows it once its queue is empty), so it is shown first.
#ifndef DIALOGSHOT_H
#define DIALOGSHOT_H

#include <windows.h>

#include <string>

#include "winbench.h"

inline bool ShotDialog(HWND dialog, const std::string &name)
{
    ShowWindow(dialog, SW_SHOWNA);
    UpdateWindow(dialog);
    return wb::PrintWindowsPng({dialog}, wb::ScreenshotDir() + "/" + name + ".png");
}

#endif
