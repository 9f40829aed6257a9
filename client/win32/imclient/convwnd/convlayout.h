// The geometry of a conversation window, apart from the window itself so
// that each rule can be checked on its own: where the children go for a
// client size, the two splitters' drags, the smallest size while the user
// sizes the window, and the stored size and position (REG_DWORD values
// "MsgX", "MsgY", "MsgHeight", "MsgWidth", "MsgSideWndWidth" and
// "MsgComposeHeight" under the user's SOFTWARE\Ostrel\Quillet key).
#ifndef CONVLAYOUT_H
#define CONVLAYOUT_H

#include <windows.h>

enum {
    kConvHeaderHeight = 30,
    kConvSplitterSize = 4,
    kConvDefaultSideWidth = 150,
    kConvDefaultComposeHeight = 80,
    kConvComposeMinTop = 64,
    kConvMinSideContainer = 128,
    kConvMinMainArea = 256,
    kConvMinTranscript = 30,
    kConvMinWidth = 260,
    kConvMinHeight = 250,
    kConvDefaultWidth = 525,
    kConvDefaultHeight = 500,
};

struct ConvLayoutInput {
    int width = 0;  // client width
    int height = 0; // client height above the status line
    bool side = false;
    int sideWidth = kConvDefaultSideWidth;
    int composeHeight = 0; // the stored value, 0 until set
    int infoHeight = 0;    // what the information pane asks for
};

struct ConvLayoutRects {
    RECT header, viewer, info, composeSplitter, compose, sideSplitter, side;
    int mainWidth;
};

// Without the side panel the main area is the whole width; with it, the
// side container (S + 4 wide) takes the right edge and the side splitter
// the last 4 pixels of the main area. The header is 30 pixels high; the
// compose area sits at the bottom (its stored height when above 29, else
// 80, its top never above y 64) under a 4-pixel splitter; the transcript
// fills the rest, the information pane under it taking at most half.
ConvLayoutRects ComputeConvLayout(const ConvLayoutInput &in);
// The compose height stored values give: above 29 as stored, else 80.
int EffectiveComposeHeight(int stored);

// The side container split between the participant pane above and the
// tasks pane (`tasksHeight`: its header, plus its buttons while expanded)
// at the bottom. With the participant pane collapsed only its header stays
// at the top, the tasks follow right below, and the rest is the
// container's own background.
struct ConvSideRects {
    RECT partic, tasks, rest;
};
ConvSideRects SplitConvSidePanel(const RECT &side, bool particExpanded, int particHeader, int tasksHeight);

// A compose-splitter drag by `dy` (negative: the splitter moves up and the
// compose area grows) in the layout `now`. The new compose height, or -1
// when the compose area would be lower than 30 pixels or its top above
// y 64, or the transcript would shrink below 30 pixels.
int DragComposeSplitter(const ConvLayoutInput &in, int dy, const ConvLayoutRects &now);
// A side-splitter drag by `dx` (negative: to the left, the side panel
// widens). The new side width, or -1 when the container would be narrower
// than 128 pixels or the main area narrower than 256.
int DragSideSplitter(const ConvLayoutInput &in, int dx);

// WM_SIZING: holds the dragged edge back so that the window is at least
// 260 (plus the side width with the side panel) by 250 pixels.
void ClampConvSizing(RECT &rect, WPARAM edge, bool side, int sideWidth);

struct ConvStoredPlacement {
    RECT rect = {0, 0, 0, 0};
    int sideWidth = kConvDefaultSideWidth;
    int composeHeight = 0;
    bool valid = false;
};

// The stored values as read (`count` of them, in the order x, y, height,
// width, side width, compose height; reading stops at the first missing
// value) judged against the full-screen size: valid when the first five
// were read, left and top are not negative and the size lies within the
// screen. A zero compose height is ignored; with the side panel shown an
// unusable side width (above the window's width, below 128, or leaving
// less than 128) becomes 150.
ConvStoredPlacement JudgeConvPlacement(const LONG *values, int count, SIZE screen, bool side);
ConvStoredPlacement ReadConvPlacement(bool side);
// Writes the window's rectangle, side width and compose height while the
// window is neither minimised nor maximised; otherwise the stored values
// stay. False when nothing was written.
bool WriteConvPlacement(HWND window, int sideWidth, int composeHeight);

#endif
