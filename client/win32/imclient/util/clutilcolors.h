// The client's colour scheme: the main window's frame and its text, the
// contact list's background colour and picture, and whether it shows the
// picture. Plain globals of the GUI thread, read by the windows that paint.
#ifndef CLUTILCOLORS_H
#define CLUTILCOLORS_H

#include <windows.h>

class BitmapImage;

const COLORREF DefaultFrameColor = 0xEF7800;

extern COLORREF CurrentFrameColor;
extern COLORREF CurrentFrameTextColor;
extern COLORREF CurrentContactsBkColor;
// The frame colour differs from the default.
extern int CustomFrameColorSet;
extern int UseContactsBackgroundImage;
// The main window draws in the system's colours (its "Windows Colors"
// setting, taken whenever it applies its colours).
extern int WindowsColorsMode;
// Bitmap 3056, the branding library's before the language library's.
BitmapImage &ContactsBackgroundImage();

// The defaults, with the background picture loaded.
void InitDefaultColors();
// The colours and the picture choice from the settings; the picture is
// loaded when it is in use.
void LoadColorSettings();
// 70 more of red, green and blue, each at most 255.
COLORREF LightenColor(COLORREF color);

#endif
