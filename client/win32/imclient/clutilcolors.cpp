/*
 * Keeps the frame and contact-list colours as globals, set either to fixed defaults or from the
 * utility host's settings, and lightens a colour channel by channel.
 */
#include "clutilcolors.h"

#include "clutilhost.h"

COLORREF CurrentFrameColor = DefaultFrameColor;
COLORREF CurrentFrameTextColor = 0xFFFFFF;
COLORREF CurrentContactsBkColor = 0xFFFFFF;
int CustomFrameColorSet = 0;
int UseContactsBackgroundImage = 1;

void InitDefaultColors()
{
    CurrentFrameColor = DefaultFrameColor;
    CustomFrameColorSet = 0;
    CurrentFrameTextColor = 0xFFFFFF;
    CurrentContactsBkColor = 0xFFFFFF;
    GetUtilityHost().LoadBackgroundImage();
    UseContactsBackgroundImage = 1;
}

void LoadColorSettings()
{
    UtilityHost &host = GetUtilityHost();
    CurrentFrameColor = host.FrameColor();
    CurrentFrameTextColor = host.FrameTextColor();
    CurrentContactsBkColor = host.ContactsBkColor();
    // Derived, not stored: a saved colour equal to the default counts as not custom.
    CustomFrameColorSet = CurrentFrameColor != DefaultFrameColor;
    UseContactsBackgroundImage = host.UseBackgroundImage();
    if (UseContactsBackgroundImage)
        host.LoadBackgroundImage();
}

COLORREF LightenColor(COLORREF color)
{
    // The sum is an int, so it can be capped before narrowing: 100 becomes 170, and 200 becomes
    // 255 instead of wrapping to 14.
    auto up = [](BYTE c) { return (BYTE)(c + 70 > 255 ? 255 : c + 70); };
    return RGB(up(GetRValue(color)), up(GetGValue(color)), up(GetBValue(color)));
}
