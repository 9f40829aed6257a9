// A picture of a modal dialog for a person to look at, taken from a test's
// dialog handler: the dialog is not on show yet when its handler runs (the
// modal loop shows it once its queue is empty), so it is shown first. The
// picture is the window as the screen shows it, caption and frame included.
#ifndef DIALOGSHOT_H
#define DIALOGSHOT_H

#include <windows.h>

#include <string>

#include "winbench.h"

inline bool ShotDialog(HWND dialog, const std::string &name)
{
    ShowWindow(dialog, SW_SHOWNA);
    return wb::SaveWindowPng(dialog, wb::ScreenshotDir() + "/" + name + ".png");
}

#endif
