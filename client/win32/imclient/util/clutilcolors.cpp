/*
 * Keeps the colours and the background picture of the client's windows in globals, set either to
 * fixed defaults or from the settings the utility host answers. Both loaders write the same
 * globals, so the later call wins.
 */
#include "clutilcolors.h"

#include "controls/bitmapimage.h"
#include "clutilhost.h"
#include "core/tqclres.h"

COLORREF CurrentFrameColor = DefaultFrameColor;
COLORREF CurrentFrameTextColor = 0xFFFFFF;
COLORREF CurrentContactsBkColor = 0xFFFFFF;
int CustomFrameColorSet = 0;
int UseContactsBackgroundImage = 1;
int WindowsColorsMode = 0;

BitmapImage &ContactsBackgroundImage()
{
    // Created on first use, so it does not depend on the order in which globals are initialized.
    static BitmapImage image;
    return image;
}

void InitDefaultColors()
{
    CurrentFrameColor = DefaultFrameColor;
    CustomFrameColorSet = 0;
    CurrentFrameTextColor = 0xFFFFFF;
    CurrentContactsBkColor = 0xFFFFFF;
    ContactsBackgroundImage().LoadWithOverride(IDB_BACKGROUND, false);
    UseContactsBackgroundImage = 1;
}

void LoadColorSettings()
{
    UtilityHost &host = GetUtilityHost();
    CurrentFrameColor = host.FrameColor();
    CurrentFrameTextColor = host.FrameTextColor();
    CurrentContactsBkColor = host.ContactsBkColor();
    CustomFrameColorSet = CurrentFrameColor != DefaultFrameColor;
    UseContactsBackgroundImage = host.UseBackgroundImage();
    if (UseContactsBackgroundImage)
        ContactsBackgroundImage().LoadWithOverride(IDB_BACKGROUND, false);
}

COLORREF LightenColor(COLORREF color)
{
    // The sum is an int, so the overflow is seen before narrowing: the default frame's 0, 120 and
    // 239 become 70, 190 and 255.
    auto up = [](BYTE c) { return (BYTE)(c + 70 > 255 ? 255 : c + 70); };
    return RGB(up(GetRValue(color)), up(GetGValue(color)), up(GetBValue(color)));
}
