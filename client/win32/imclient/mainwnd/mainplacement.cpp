// The main window's placement (see mainplacement.h).
#include "mainplacement.h"

#include <wchar.h>

#include <string>

namespace {

// Works out where the main window opens and keeps its last rectangle in the registry. At start the
// caller gathers the screen bounds and, depending on the multi switch, either the stored values or
// the other main windows' rectangles, and passes them to ComputeMainPlacement, which itself reads
// no system state. SaveMainPlacement writes decimal texts that ReadStoredPlacement parses at the
// next start, so the value names and the text format must stay the same on both sides.
const wchar_t kParentKey[] = L"SOFTWARE\\Ostrel";
const wchar_t kKey[] = L"SOFTWARE\\Ostrel\\Quillet";

// Rectangles that only share an edge do not intersect, so windows may sit side by side.
bool Intersects(const RECT &a, const RECT &b)
{
    RECT common;
    return IntersectRect(&common, &a, &b) != FALSE;
}

// A decimal text value; false when absent, not text or not a whole number.
bool ReadNumber(HKEY key, const wchar_t *name, long *value)
{
    wchar_t text[32] = {};
    // One character is held back for the terminator added below, as registry text may come without
    // one. A text over 31 characters fails the query and counts as absent.
    DWORD type = 0, size = sizeof text - sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, (BYTE *)text, &size) != ERROR_SUCCESS || type != REG_SZ)
        return false;
    text[size / sizeof(wchar_t)] = 0;
    wchar_t *end = nullptr;
    long number = wcstol(text, &end, 10);
    // Rejects an empty text and trailing characters: "12px" stops at "p" and fails, leaving *value
    // untouched.
    if (end == text || *end)
        return false;
    *value = number;
    return true;
}

void WriteNumber(HKEY key, const wchar_t *name, long value)
{
    std::wstring text = std::to_wstring(value);
    RegSetValueExW(key, name, 0, REG_SZ, (const BYTE *)text.c_str(), (DWORD)((text.size() + 1) * sizeof(wchar_t)));
}

RECT FreePlace(const RECT &desktop, const RECT &fallback, const std::vector<RECT> &others)
{
    const int width = fallback.right - fallback.left, height = fallback.bottom - fallback.top;
    for (int y = desktop.top;; y += kMainMultiStep) {
        for (int x = 0;; x += kMainMultiStep) {
            RECT place = {x, y, x + width, y + height};
            // This ends the outer loop: with a desktop 1080 high and a height of 384, the row at
            // 650 ends at 1034 and is tried, while 700 would end at 1084 and gives the fallback.
            if (place.bottom > desktop.bottom)
                return fallback;
            bool free = true;
            for (const RECT &other : others)
                free = free && !Intersects(place, other);
            if (free)
                return place;
            // With a right edge of 1920 and a width of 244 the limit is 1676, so 1650 is the last
            // column.
            if (x + kMainMultiStep > desktop.right - width)
                break;
        }
    }
}

} // namespace

RECT ComputeMainPlacement(const PlacementScreen &screen, bool multi, const StoredPlacement &stored,
                          const std::vector<RECT> &others)
{
    const RECT &desktop = screen.desktop;
    RECT rect;
    if (multi) {
        rect = {desktop.left, desktop.top, desktop.left + kMainDefaultWidth, desktop.top + kMainMultiHeight};
        rect = FreePlace(desktop, rect, others);
    } else {
        // On a desktop 1920 wide this is 1920 - 244 - 10 = 1666. It uses the default width even
        // when a stored width applies.
        const long left = desktop.right - kMainDefaultWidth - 10;
        long x = left, y = desktop.top + 10, width = kMainDefaultWidth, height = kMainDefaultHeight;
        if (stored.hasX && stored.x >= 0)
            x = stored.x;
        if (stored.hasY && stored.y >= 0)
            y = stored.y;
        if (stored.hasWidth && stored.width > 40)
            width = stored.width;
        if (stored.hasHeight && stored.height > 30)
            height = stored.height;
        rect = {x, y, x + width, y + height};
    }
    const RECT &vs = screen.virtualScreen;
    // The size is taken before the corner moves, because right and bottom are rebuilt from it
    // afterwards.
    const long width = rect.right - rect.left, height = rect.bottom - rect.top;
    // Only the corner is tested: on a screen from 0 to 1920, a left of 2500 becomes 1676, but 1800
    // stays and the window hangs over the edge.
    if (rect.left < vs.left)
        rect.left = vs.left;
    else if (rect.left > vs.right)
        rect.left = vs.right - width;
    if (rect.top < vs.top)
        rect.top = vs.top;
    else if (rect.top > vs.bottom)
        rect.top = vs.bottom - height;
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    return rect;
}

PlacementScreen CurrentPlacementScreen()
{
    PlacementScreen screen;
    GetClientRect(GetDesktopWindow(), &screen.desktop);
    if (GetSystemMetrics(SM_CMONITORS) == 0) {
        screen.virtualScreen = screen.desktop;
    } else {
        // The origin is negative when a monitor lies left of or above the primary one.
        const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
        screen.virtualScreen = {x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                                y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    }
    return screen;
}

std::vector<RECT> OtherMainWindows(HWND self)
{
    std::vector<RECT> rects;
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, L"TQMain", nullptr)) != nullptr) {
        RECT r;
        if (window != self && GetWindowRect(window, &r))
            rects.push_back(r);
    }
    return rects;
}

bool CommandLineHasMulti(const wchar_t *commandLine)
{
    if (!commandLine)
        return false;
    std::wstring upper(commandLine);
    // CharUpperW takes a single character in place of a pointer when the high part is zero, and
    // returns it the same way.
    for (wchar_t &c : upper)
        c = (wchar_t)(UINT_PTR)CharUpperW((LPWSTR)(UINT_PTR)c);
    return upper.find(L"/MULTI") != std::wstring::npos;
}

StoredPlacement ReadStoredPlacement()
{
    StoredPlacement stored;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return stored;
    stored.hasX = ReadNumber(key, L"X", &stored.x);
    stored.hasY = ReadNumber(key, L"Y", &stored.y);
    stored.hasWidth = ReadNumber(key, L"Width", &stored.width);
    stored.hasHeight = ReadNumber(key, L"Height", &stored.height);
    RegCloseKey(key);
    return stored;
}

void SaveMainPlacement(HWND window)
{
    RECT r;
    // A minimized window reports an off-screen parking position, which must not replace the real
    // one.
    if (!window || IsIconic(window) || !GetWindowRect(window, &r))
        return;
    HKEY parent = nullptr, key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kParentKey, 0, nullptr, 0, KEY_CREATE_SUB_KEY, nullptr, &parent,
                        nullptr) != ERROR_SUCCESS)
        return;
    if (RegCreateKeyExW(parent, L"Quillet", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        // ComputeMainPlacement ignores negative stored positions, so 0 keeps the window at the
        // edge instead of sending it back to the default.
        WriteNumber(key, L"X", r.left < 0 ? 0 : r.left);
        WriteNumber(key, L"Y", r.top < 0 ? 0 : r.top);
        WriteNumber(key, L"Width", r.right - r.left);
        WriteNumber(key, L"Height", r.bottom - r.top);
        RegCloseKey(key);
    }
    RegCloseKey(parent);
}
