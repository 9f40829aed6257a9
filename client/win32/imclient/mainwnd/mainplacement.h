// Where the main window opens and where it was last: the rectangle at
// start (the stored one, or with several instances the first free place
// among the other main windows), kept on the virtual screen, and the
// window's rectangle saved under HKEY_CURRENT_USER
// "SOFTWARE\Ostrel\Quillet" as the texts "X", "Y", "Width", "Height".
#ifndef MAINPLACEMENT_H
#define MAINPLACEMENT_H

#include <windows.h>

#include <vector>

// The stored values; a value that is absent or not a number is not set.
struct StoredPlacement {
    bool hasX = false, hasY = false, hasWidth = false, hasHeight = false;
    long x = 0, y = 0, width = 0, height = 0;
};

struct PlacementScreen {
    RECT desktop;       // the desktop window's rectangle
    RECT virtualScreen; // every monitor together
};

enum { kMainDefaultWidth = 244, kMainDefaultHeight = 436, kMainMultiHeight = 384, kMainMultiStep = 50 };

// The rectangle at start. With `multi` the first place of the default size
// that meets none of `others`, walking right and then down in steps of 50
// pixels (the default when none fits above the desktop's bottom); else the
// default at the desktop's top-right corner with the stored values that
// are valid (X and Y not negative, Width above 40, Height above 30). The
// top-left corner is then kept on the virtual screen.
RECT ComputeMainPlacement(const PlacementScreen &screen, bool multi, const StoredPlacement &stored,
                          const std::vector<RECT> &others);

// The system's desktop and virtual screen (the desktop when no monitor is
// counted).
PlacementScreen CurrentPlacementScreen();
// The rectangles of every top-level "TQMain" window but `self`.
std::vector<RECT> OtherMainWindows(HWND self);
// The upper-cased command line holds "/MULTI".
bool CommandLineHasMulti(const wchar_t *commandLine);

StoredPlacement ReadStoredPlacement();
// Writes the window's rectangle (left and top raised to 0); nothing while
// it is iconic.
void SaveMainPlacement(HWND window);

#endif
