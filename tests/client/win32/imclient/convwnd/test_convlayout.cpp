// The conversation window's geometry on its own: where the children go,
// the two splitter drags with their limits, the smallest size while sizing,
// the judgement of a stored placement, and the header's shortened title.
#include <gtest/gtest.h>

#include <string>

#include "convwnd/convlayout.h"
#include "convwnd/convpanes.h"

namespace {

struct Span {
    int left, top, right, bottom;
};

void ExpectRect(const Span &want, const RECT &got, const char *what)
{
    EXPECT_EQ(want.left, got.left) << what;
    EXPECT_EQ(want.top, got.top) << what;
    EXPECT_EQ(want.right, got.right) << what;
    EXPECT_EQ(want.bottom, got.bottom) << what;
}

TEST(ConvLayout, PlacesEveryChildForTheSidePanelAndTheComposeHeight)
{
    struct Case {
        const char *name;
        ConvLayoutInput in;
        Span header, viewer, info, composeSplitter, compose, sideSplitter, side;
    } cases[] = {
        // 500 x 400 above the status line, no side panel, nothing stored:
        // an 80-pixel compose area at the bottom, the transcript between.
        {"plain", {500, 400, false, 150, 0, 0},
         {0, 0, 500, 30}, {0, 30, 500, 316}, {0, 316, 500, 316}, {0, 316, 500, 320}, {0, 320, 500, 400},
         {0, 0, 0, 0}, {0, 0, 0, 0}},
        // The side panel: the container takes S + 4 at the right edge, the
        // splitter the last 4 pixels of the main area; the header is S + 8
        // short of the width.
        {"side", {500, 400, true, 150, 0, 0},
         {0, 0, 342, 30}, {0, 30, 342, 316}, {0, 316, 342, 316}, {0, 316, 342, 320}, {0, 320, 342, 400},
         {342, 0, 346, 400}, {346, 0, 500, 400}},
        // A stored height of 29 or less gives 80; 30 counts.
        {"compose 29", {500, 400, false, 150, 29, 0},
         {0, 0, 500, 30}, {0, 30, 500, 316}, {0, 316, 500, 316}, {0, 316, 500, 320}, {0, 320, 500, 400},
         {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"compose 30", {500, 400, false, 150, 30, 0},
         {0, 0, 500, 30}, {0, 30, 500, 366}, {0, 366, 500, 366}, {0, 366, 500, 370}, {0, 370, 500, 400},
         {0, 0, 0, 0}, {0, 0, 0, 0}},
        // In a short window the compose area's top stays at y 64.
        {"short", {500, 120, false, 150, 0, 0},
         {0, 0, 500, 30}, {0, 30, 500, 60}, {0, 60, 500, 60}, {0, 60, 500, 64}, {0, 64, 500, 120},
         {0, 0, 0, 0}, {0, 0, 0, 0}},
        // The information pane under the transcript, and never more than
        // half of the transcript's room.
        {"info", {500, 400, false, 150, 0, 40},
         {0, 0, 500, 30}, {0, 30, 500, 276}, {0, 276, 500, 316}, {0, 316, 500, 320}, {0, 320, 500, 400},
         {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"info capped", {500, 400, false, 150, 0, 1000},
         {0, 0, 500, 30}, {0, 30, 500, 173}, {0, 173, 500, 316}, {0, 316, 500, 320}, {0, 320, 500, 400},
         {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ConvLayoutRects r = ComputeConvLayout(c.in);
        ExpectRect(c.header, r.header, "header");
        ExpectRect(c.viewer, r.viewer, "viewer");
        ExpectRect(c.info, r.info, "info");
        ExpectRect(c.composeSplitter, r.composeSplitter, "compose splitter");
        ExpectRect(c.compose, r.compose, "compose");
        ExpectRect(c.sideSplitter, r.sideSplitter, "side splitter");
        ExpectRect(c.side, r.side, "side");
    }
}

TEST(ConvLayout, TheSidePanelFollowsTheParticipantPanesFold)
{
    const RECT side = {300, 0, 454, 400};
    struct Case {
        const char *name;
        bool expanded;
        int tasks;
        Span partic, taskPane, rest;
    } cases[] = {
        {"expanded", true, 142, {300, 0, 454, 258}, {300, 258, 454, 400}, {300, 400, 454, 400}},
        {"collapsed", false, 142, {300, 0, 454, 22}, {300, 22, 454, 164}, {300, 164, 454, 400}},
        {"collapsed, tasks folded", false, 22, {300, 0, 454, 22}, {300, 22, 454, 44}, {300, 44, 454, 400}},
        {"tasks higher than the panel", true, 500, {300, 0, 454, 0}, {300, 0, 454, 400}, {300, 400, 454, 400}},
        {"collapsed, tasks cut at the bottom", false, 500, {300, 0, 454, 22}, {300, 22, 454, 400},
         {300, 400, 454, 400}},
    };
    for (const Case &c : cases) {
        const ConvSideRects r = SplitConvSidePanel(side, c.expanded, 22, c.tasks);
        ExpectRect(c.partic, r.partic, c.name);
        ExpectRect(c.taskPane, r.tasks, c.name);
        ExpectRect(c.rest, r.rest, c.name);
    }
}

TEST(ConvLayout, SplitterDragsStopAtTheirLimits)
{
    ConvLayoutInput in;
    in.width = 600;
    in.height = 400;
    in.side = true;
    in.sideWidth = 150;
    // Side panel: the main area is 600 - (S + 4). To the left widens.
    EXPECT_EQ(200, DragSideSplitter(in, -50));
    EXPECT_EQ(340, DragSideSplitter(in, -190)) << "main area 256: allowed";
    EXPECT_EQ(-1, DragSideSplitter(in, -191)) << "main area 255: refused";
    EXPECT_EQ(124, DragSideSplitter(in, 26)) << "container 128: allowed";
    EXPECT_EQ(-1, DragSideSplitter(in, 27)) << "container 127: refused";
    // Compose splitter: up grows the compose area; it keeps 30 pixels and
    // its top at y 64 or below.
    const ConvLayoutRects now = ComputeConvLayout(in);
    EXPECT_EQ(100, DragComposeSplitter(in, -20, now));
    EXPECT_EQ(30, DragComposeSplitter(in, 50, now));
    EXPECT_EQ(-1, DragComposeSplitter(in, 51, now));
    EXPECT_EQ(336, DragComposeSplitter(in, -256, now));
    EXPECT_EQ(-1, DragComposeSplitter(in, -257, now));
    // With the information pane under the transcript the transcript keeps
    // its 30 pixels first; moving down is always allowed.
    in.infoHeight = 40;
    const ConvLayoutRects withInfo = ComputeConvLayout(in);
    const int transcript = withInfo.viewer.bottom - withInfo.viewer.top;
    EXPECT_EQ(80 + transcript - 30, DragComposeSplitter(in, -(transcript - 30), withInfo)) << "transcript 30: allowed";
    EXPECT_EQ(-1, DragComposeSplitter(in, -(transcript - 29), withInfo)) << "transcript 29: refused";
    EXPECT_EQ(30, DragComposeSplitter(in, 50, withInfo));
}

TEST(ConvLayout, SizingHoldsBackTheDraggedEdge)
{
    struct Case {
        WPARAM edge;
        bool side;
        RECT in;
        Span want;
    } cases[] = {
        {WMSZ_RIGHT, false, {100, 100, 200, 500}, {100, 100, 360, 500}},
        {WMSZ_LEFT, false, {100, 100, 200, 500}, {-60, 100, 200, 500}},
        {WMSZ_BOTTOMRIGHT, true, {100, 100, 200, 200}, {100, 100, 610, 350}},
        {WMSZ_TOPLEFT, false, {100, 100, 200, 200}, {-60, -50, 200, 200}},
        {WMSZ_BOTTOM, false, {0, 0, 600, 600}, {0, 0, 600, 600}},
    };
    for (const Case &c : cases) {
        RECT r = c.in;
        ClampConvSizing(r, c.edge, c.side, 250);
        ExpectRect(c.want, r, "sizing");
    }
}

TEST(ConvLayout, StoredPlacementIsJudgedBeforeItIsUsed)
{
    const SIZE screen = {1024, 740};
    struct Case {
        const char *name;
        LONG values[6];
        int count;
        bool side;
        bool valid;
        int sideWidth, composeHeight;
    } cases[] = {
        {"nothing stored", {}, 0, false, false, 150, 0},
        {"side width missing", {10, 20, 400, 500}, 4, false, false, 150, 0},
        {"all six", {10, 20, 400, 500, 200, 90}, 6, true, true, 200, 90},
        {"no compose height", {10, 20, 400, 500, 200}, 5, false, true, 200, 0},
        {"zero compose height ignored", {10, 20, 400, 500, 200, 0}, 6, false, true, 200, 0},
        {"negative left", {-5, 20, 400, 500, 200, 90}, 6, false, false, 150, 0},
        {"negative top", {5, -1, 400, 500, 200, 90}, 6, false, false, 150, 0},
        {"wider than the screen", {0, 0, 400, 1025, 200, 90}, 6, false, false, 150, 0},
        {"higher than the screen", {0, 0, 741, 500, 200, 90}, 6, false, false, 150, 0},
        {"the screen's size", {0, 0, 740, 1024, 200, 90}, 6, false, true, 200, 90},
        {"right edge past the coordinates", {0x7FFFFF00, 0, 400, 500, 200, 90}, 6, false, false, 150, 0},
        {"bottom edge past the coordinates", {0, 0x7FFFFF00, 400, 500, 200, 90}, 6, false, false, 150, 0},
        {"side 127 with the panel", {10, 20, 400, 500, 127, 90}, 6, true, true, 150, 90},
        {"side 127 without the panel", {10, 20, 400, 500, 127, 90}, 6, false, true, 127, 90},
        {"negative side without the panel", {10, 20, 400, 500, -3, 90}, 6, false, true, 150, 90},
        {"side past the screen without the panel", {10, 20, 400, 500, 1025, 90}, 6, false, true, 150, 90},
        {"side wider than the window", {10, 20, 400, 300, 301, 90}, 6, true, true, 150, 90},
        {"side leaving 127", {10, 20, 400, 300, 173, 90}, 6, true, true, 150, 90},
        {"side leaving 128", {10, 20, 400, 300, 172, 90}, 6, true, true, 172, 90},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ConvStoredPlacement p = JudgeConvPlacement(c.values, c.count, screen, c.side);
        EXPECT_EQ(c.valid, p.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(c.values[0], p.rect.left);
        EXPECT_EQ(c.values[1], p.rect.top);
        EXPECT_EQ(c.values[3], p.rect.right - p.rect.left) << "width";
        EXPECT_EQ(c.values[2], p.rect.bottom - p.rect.top) << "height";
        EXPECT_EQ(c.sideWidth, p.sideWidth);
        EXPECT_EQ(c.composeHeight, p.composeHeight);
    }
}

TEST(ConvHeader, ALongTitleIsCutToTheAreaWithDots)
{
    struct Case {
        const wchar_t *title;
        int titleWidth, areaWidth;
        const wchar_t *want;
    } cases[] = {
        // n = 19 * 100 / 200 - 2 = 7: six characters kept.
        {L"Bartholomew Example", 200, 100, L"Bartho..."},
        {L"Bartholomew Example", 200, 30, L"..."},  // n = 1: nothing kept
        {L"Bartholomew Example", 200, 0, L"..."},   // no room at all
        {L"Ann", 0, 10, L"..."},                    // nothing measured
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, CConvHeader::FitText(c.title, c.titleWidth, c.areaWidth)) << c.areaWidth;
}

} // namespace
