// The conversation window's geometry (see convlayout.h).
#include "convlayout.h"

#include <algorithm>

namespace {

// Turns a client size and the stored sizes into child rectangles, and checks splitter drags and
// window sizing against the minimum sizes. The geometry functions work on their arguments alone;
// ReadConvPlacement and WriteConvPlacement reach the registry and the screen or window, sharing
// the key and name table below. The drag functions return a new size or -1 and store nothing, so
// the caller keeps the result and computes the layout again.
const wchar_t kPlacementKey[] = L"SOFTWARE\\Ostrel\\Quillet";
// The stored values in the order they are read.
const wchar_t *const kPlacementNames[] = {L"MsgX",           L"MsgY",           L"MsgHeight",
                                          L"MsgWidth",       L"MsgSideWndWidth", L"MsgComposeHeight"};
const int kPlacementCount = 6;

const int kMinComposeHeight = 30;

// A right or bottom edge short of its left or top is raised to it, so a client area too small for
// its parts gives empty rectangles, not inverted ones.
RECT Rect(int left, int top, int right, int bottom)
{
    RECT r = {left, top, std::max(left, right), std::max(top, bottom)};
    return r;
}

} // namespace

int EffectiveComposeHeight(int stored) { return stored > 29 ? stored : kConvDefaultComposeHeight; }

ConvLayoutRects ComputeConvLayout(const ConvLayoutInput &in)
{
    ConvLayoutRects out = {};
    const int W = std::max(0, in.width), H = std::max(0, in.height);
    const int S = in.sideWidth;
    // With W 525 and S 150 the main area is 371 wide and the transcript 367; the side splitter
    // then runs from 367 to 371 and the side container from 371 to 525.
    const int main = in.side ? std::max(0, W - (S + kConvSplitterSize)) : W;
    const int viewerWidth = in.side ? std::max(0, main - kConvSplitterSize) : main;
    out.mainWidth = main;
    out.header = Rect(0, 0, in.side ? W - (S + 8) : W, kConvHeaderHeight);

    const int composeTop = std::max(H - EffectiveComposeHeight(in.composeHeight), (int)kConvComposeMinTop);
    out.compose = Rect(0, composeTop, viewerWidth, std::max(H, composeTop));
    out.composeSplitter = Rect(0, composeTop - kConvSplitterSize, viewerWidth, composeTop);

    const int viewerBottom = std::max((int)kConvHeaderHeight, composeTop - kConvSplitterSize);
    // For H 480 and a compose height of 80 the transcript and the information pane share y 30 to
    // 396, so the pane gets at most 183.
    const int info = std::min(std::max(0, in.infoHeight), (viewerBottom - kConvHeaderHeight) / 2);
    out.viewer = Rect(0, kConvHeaderHeight, viewerWidth, viewerBottom - info);
    out.info = Rect(0, viewerBottom - info, viewerWidth, viewerBottom);

    if (in.side) {
        out.sideSplitter = Rect(main - kConvSplitterSize, 0, main, H);
        out.side = Rect(main, 0, W, H);
    }
    return out;
}

ConvSideRects SplitConvSidePanel(const RECT &side, bool particExpanded, int particHeader, int tasksHeight)
{
    // All three start as the whole container, so only tops and bottoms change below. In a
    // container 400 high with a tasks height of 100, the expanded split is 0-300 and 300-400;
    // collapsed, with a header of 20, it is 0-20, 20-120 and 120-400.
    ConvSideRects out = {side, side, side};
    const int height = std::max(0L, side.bottom - side.top);
    const int tasks = std::max(0, std::min(tasksHeight, height));
    if (particExpanded) {
        out.partic.bottom = out.tasks.top = side.bottom - tasks;
        out.rest.top = side.bottom;
    } else {
        out.partic.bottom = out.tasks.top = side.top + std::max(0, std::min(particHeader, height));
        out.tasks.bottom = out.rest.top = std::min(out.tasks.top + tasks, side.bottom);
    }
    return out;
}

int DragComposeSplitter(const ConvLayoutInput &in, int dy, const ConvLayoutRects &now)
{
    // Starts from the effective height, so a stored 0 counts as 80: a dy of -20 gives 100, and a
    // dy of 51 gives 29, which is refused.
    const int height = EffectiveComposeHeight(in.composeHeight) - dy;
    if (height < kMinComposeHeight || in.height - height < kConvComposeMinTop)
        return -1;
    // The transcript gives up what the compose area gains.
    if (dy < 0 && (now.viewer.bottom - now.viewer.top) + dy < kConvMinTranscript)
        return -1;
    return height;
}

int DragSideSplitter(const ConvLayoutInput &in, int dx)
{
    const int side = in.sideWidth - dx;
    if (side + kConvSplitterSize < kConvMinSideContainer || in.width - (side + kConvSplitterSize) < kConvMinMainArea)
        return -1;
    return side;
}

void ClampConvSizing(RECT &rect, WPARAM edge, bool side, int sideWidth)
{
    const int minWidth = kConvMinWidth + (side ? sideWidth : 0);
    if (rect.right - rect.left < minWidth) {
        if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
            rect.left = rect.right - minWidth;
        else
            rect.right = rect.left + minWidth;
    }
    if (rect.bottom - rect.top < kConvMinHeight) {
        if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
            rect.top = rect.bottom - kConvMinHeight;
        else
            rect.bottom = rect.top + kConvMinHeight;
    }
}

ConvStoredPlacement JudgeConvPlacement(const LONG *values, int count, SIZE screen, bool side)
{
    ConvStoredPlacement p;
    if (count < 5)
        return p;
    const LONG x = values[0], y = values[1], height = values[2], width = values[3];
    if (x < 0 || y < 0 || width < 0 || width > screen.cx || height < 0 || height > screen.cy)
        return p;
    // Stored values are outside input: a right or bottom edge beyond what a
    // coordinate holds is no placement either.
    if ((long long)x + width > 0x7FFFFFFF || (long long)y + height > 0x7FFFFFFF)
        return p;
    p.rect = RECT{x, y, x + width, y + height};
    p.sideWidth = (int)values[4];
    // The order of the tests matters: past the first two the value lies between 128 and the width,
    // so the subtraction cannot overflow. A side width of 400 in a window 500 wide leaves 100 and
    // becomes 150.
    if (side && (p.sideWidth > width || p.sideWidth < kConvMinSideContainer || width - p.sideWidth < 128))
        p.sideWidth = kConvDefaultSideWidth;
    // Kept for a later showing of the side panel: a value no screen holds
    // is not kept.
    if (!side && (p.sideWidth < 0 || p.sideWidth > screen.cx))
        p.sideWidth = kConvDefaultSideWidth;
    if (count > 5 && values[5] > 0 && values[5] <= screen.cy)
        p.composeHeight = (int)values[5];
    p.valid = true;
    return p;
}

ConvStoredPlacement ReadConvPlacement(bool side)
{
    LONG values[kPlacementCount] = {};
    int count = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kPlacementKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        // The count ends as the length of the unbroken run of good values; with only the sixth
        // missing it is 5, still enough for a valid placement.
        for (; count < kPlacementCount; count++) {
            DWORD value = 0, size = sizeof value, type = 0;
            if (RegQueryValueExW(key, kPlacementNames[count], nullptr, &type, (BYTE *)&value, &size) !=
                    ERROR_SUCCESS ||
                type != REG_DWORD || size != sizeof value)
                break;
            values[count] = (LONG)value;
        }
        RegCloseKey(key);
    }
    const SIZE screen = {GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN)};
    return JudgeConvPlacement(values, count, screen, side);
}

bool WriteConvPlacement(HWND window, int sideWidth, int composeHeight)
{
    // A minimised window's rectangle lies off the screen, and a maximised one's is not the size to
    // go back to.
    if (!window || ::IsIconic(window) || ::IsZoomed(window))
        return false;
    RECT r = {};
    if (!::GetWindowRect(window, &r))
        return false;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kPlacementKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const DWORD values[kPlacementCount] = {(DWORD)r.left,    (DWORD)r.top,          (DWORD)(r.bottom - r.top),
                                           (DWORD)(r.right - r.left), (DWORD)sideWidth, (DWORD)composeHeight};
    bool ok = true;
    // The write stands before the && so that one failed value does not keep the later ones from
    // being written.
    for (int i = 0; i < kPlacementCount; i++)
        ok = RegSetValueExW(key, kPlacementNames[i], 0, REG_DWORD, (const BYTE *)&values[i], sizeof(DWORD)) ==
                 ERROR_SUCCESS &&
             ok;
    RegCloseKey(key);
    return ok;
}
