// What the client knows of the system it runs on: the version, its
// description for reports, and the layout (mirroring) of device contexts.
#ifndef CLUTILSYSTEM_H
#define CLUTILSYSTEM_H

#include <windows.h>
#include <comdef.h>

// Major × 100 + minor (501 is Windows XP), read once.
int GetOSVersionNumber();
bool IsWindows9x();
bool IsOldWindowsNT();
bool IsWindowsXP();
// For example "Windows XP Professional 5.1 Service Pack 2 Build 2600";
// empty when the version cannot be read.
_bstr_t GetOSDescription();
// The description of a version record: `extended` tells whether its
// extended members (the product type) were filled; `productType` is the
// registry's "ProductType" text, used only without them.
_bstr_t DescribeOSVersion(const OSVERSIONINFOEXW &info, bool extended, const wchar_t *productType);

// GDI's layout of a device context (LAYOUT_RTL when mirrored); 0 where GDI
// lacks the function.
DWORD GetDCLayout(HDC dc);
// Whether the window's device context lays out right to left (mirrored).
bool DrawsRightToLeft(HWND window);
// Sets it; false where GDI lacks the function or refuses.
bool SetDCLayout(HDC dc, DWORD layout);

#endif
