// Ids of the client helpers' test resource library (tqcltest.dll).
#ifndef TQCLTESTRES_H
#define TQCLTESTRES_H

#define IDD_HELPERS 100
#define IDC_BANNER 1000
#define IDC_FIRST 1001
#define IDC_SECOND 1002
#define IDR_TESTACCEL 1400
#define ID_ACCEL_F5 40002
#define ID_ACCEL_CTRLK 40001

// Pictures: the banner's three (3086, 3088, 3090) and another title
// (3092), the contact list's background (3056, the plain picture's
// copy), the presence images (3158 to 3168), a strip of six 16-pixel
// frames (500), a plain picture without an alpha form (600), an alpha form
// without a plain one (701 for 700), both forms (900, 901), an 8-bit
// picture (800).
#define IDB_OTHER_TITLE 3092
#define IDB_BACKGROUND_PICTURE 3056
#define IDB_STRIP 500
#define IDB_PLAIN_ONLY 600
#define IDB_ALPHA_ONLY 700
#define IDB_EIGHT_BIT 800
#define IDB_BOTH 900
#define IDB_MISSING 999

#endif
