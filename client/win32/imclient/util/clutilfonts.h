// Fonts and screen units: point sizes against the screen's vertical
// resolution, and the face names the system actually gives.
#ifndef CLUTILFONTS_H
#define CLUTILFONTS_H

#include <windows.h>
#include <comdef.h>

// floor(x) + 1 when the fraction is above 0.4999, else floor(x).
int RoundToInt(double x);
// A LOGFONT height (either sign) in points on the screen.
int PixelsToPoints(int height);
// The LOGFONT height (negative) of a point size on the screen.
int PointsToFontHeight(int points);
// The same, with 11 points for 0.
int FontHeightOrDefault(int points);

// The face name of the client's interface font, made once per process: the
// language library's face (string 161) when the system has it, else the
// fallback face (string 459) or what the system chose for it. Any thread.
void GetDefaultLogFont(_bstr_t &face);
// A font of the client's interface face with a LOGFONT height and weight,
// DEFAULT_CHARSET; the caller deletes it.
HFONT CreateInterfaceFont(int height, int weight);
// Replaces `face` by the face the system chooses for it.
void ResolveFontFace(_bstr_t &face);
// Makes the font on the screen and reads the face the system chose for the
// request and, when asked, its metrics; false when the font could not be
// made (the face is then empty).
bool ProbeFont(const LOGFONTW &request, _bstr_t &face, TEXTMETRICW *metrics);

#endif
