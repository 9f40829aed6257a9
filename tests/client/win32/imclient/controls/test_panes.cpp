// The collapsible pane and the base drop target.
#include <gtest/gtest.h>

#include <memory>

#include "util/clutilcolors.h"
#include "controltest.h"
#include "controls/dropdownctl.h"
#include "controls/droptarget.h"

namespace {

// Distinct from the white used for the content and the inactive header, and never mistaken for the
// arrow: ArrowLeft wants blue more than 80 above red, while here blue is 20 below it.
const COLORREF kHeader = RGB(220, 220, 200);

// A pane as the conversation window's side panes set one up.
class TestPane : public CDropDownCtl {
public:
    // Writes the pane's inherited fields directly and before Create, so the layout that
    // HeaderClicksToggleTheContentAndTellTheOwner measures right after creation already uses a
    // 24-pixel header and 60 pixels of content.
    TestPane(HWND owner, bool ownerDrawn)
    {
        m_owner = owner;
        m_ownerDrawn = ownerDrawn;
        m_headerHeight = 24;
        m_contentHeight = 60;
        SetHeaderColors(kHeader, RGB(255, 255, 255));
    }
    // Changes just the flag. Nothing is laid out or repainted until the test calls Layout or
    // Invalidate.
    void SetActive(bool on) { m_active = on; }
    void SetFill(bool on) { m_fill = on; }
    void SetTopLine(bool on) { m_topLine = on; }
    bool Expanded() const { return m_expanded != FALSE; }
    // Filled when the header is owner-drawn; with a plain button the text lives in the button
    // window and this stays empty.
    const _bstr_t &StoredText() const { return m_headerText; }
    HWND Header() const { return m_header.m_hWnd; }
    HWND Content() const { return m_content.m_hWnd; }
};

// Holds one pane at a time inside a host window that plays the owner. Make builds the pane,
// ClickHeader toggles it and lays it out, Place measures its children, and toggles counts what the
// host was told.
class PaneTest : public ct::ControlTest {
protected:
    void SetUp() override
    {
        ct::ControlTest::SetUp();
        // Counts the notifications and does nothing else; the new layout that a real owner would
        // do in reply is done by ClickHeader.
        host.onMessage = [this](UINT msg, WPARAM, LPARAM, LRESULT *) {
            if (msg == CDropDownCtl::WM_PANE_TOGGLED)
                toggles++;
            return false;
        };
    }
    RECT Place(HWND child)
    {
        RECT r;
        GetWindowRect(child, &r);
        // GetWindowRect answers in screen coordinates. The RECT is passed as two points, so both
        // corners move into the pane's client coordinates and can be compared with header and
        // content heights.
        MapWindowPoints(nullptr, pane->m_hWnd, (POINT *)&r, 2);
        return r;
    }
    void Make(bool ownerDrawn, int width = 240, int height = 150)
    {
        // A test may call Make twice. The old window has to go before reset deletes its object,
        // because the window procedure still refers to that object.
        if (pane && pane->IsWindow())
            pane->DestroyWindow();
        pane.reset(new TestPane(host.hwnd(), ownerDrawn));
        RECT r = {10, 10, 10 + width, 10 + height};
        ASSERT_TRUE(pane->Create(host.hwnd(), r, nullptr, WS_CHILD | WS_VISIBLE));
    }
    // The owner's answer to a toggle: lay the pane out again.
    void ClickHeader()
    {
        // The point (5, 5) is inside the 24-pixel header button. Without the Layout that follows,
        // the content would keep the height it had before the click.
        wb::Click(pane->Header(), 5, 5);
        pane->Layout();
    }

    // Destroyed after the host window that holds its window.
    std::unique_ptr<TestPane> pane;
    // Members are destroyed in reverse order of declaration, so standing after pane makes the host
    // go first.
    wb::Host host{300, 200};
    int toggles = 0;
};

// Follows one pane through collapsed, expanded, filled, collapsed again and inactive. The steps
// build on each other: fill stays on from the middle of the test, and the toggle count runs
// through.
TEST_F(PaneTest, HeaderClicksToggleTheContentAndTellTheOwner)
{
    Make(false);
    ASSERT_TRUE(pane->Header());
    ASSERT_TRUE(pane->Content());
    EXPECT_EQ(GetDlgCtrlID(pane->Header()), CDropDownCtl::IDC_PANE_HEADER);
    EXPECT_EQ(GetDlgCtrlID(pane->Content()), CDropDownCtl::IDC_PANE_CONTENT);
    EXPECT_TRUE(pane->GetStyle() & WS_CLIPCHILDREN);

    RECT header = Place(pane->Header()), content = Place(pane->Content());
    EXPECT_EQ(0, header.top);
    EXPECT_EQ(24, header.bottom);
    EXPECT_EQ(240, header.right - header.left);
    // A collapsed pane keeps its content window, placed right under the header with no height.
    EXPECT_EQ(24, content.top);
    EXPECT_EQ(0, content.bottom - content.top) << "collapsed";

    ClickHeader();
    EXPECT_TRUE(pane->Expanded());
    EXPECT_EQ(1, toggles);
    content = Place(pane->Content());
    EXPECT_EQ(60, content.bottom - content.top);

    // Fill replaces the fixed content height with what the header leaves: 150 - 24 = 126 instead
    // of 60.
    pane->SetFill(true);
    pane->Layout();
    content = Place(pane->Content());
    EXPECT_EQ(150 - 24, content.bottom - content.top) << "fill reaches the bottom whatever the content height";

    ClickHeader();
    EXPECT_FALSE(pane->Expanded());
    EXPECT_EQ(2, toggles);
    // Collapsing wins over fill, which is still set here.
    EXPECT_EQ(0, Place(pane->Content()).bottom - Place(pane->Content()).top);

    pane->SetActive(false);
    ClickHeader();
    EXPECT_FALSE(pane->Expanded()) << "an inactive header changes nothing";
    EXPECT_EQ(2, toggles) << "and tells nobody";
}

TEST_F(PaneTest, HeaderTextGoesToTheButtonUnlessTheHeaderIsOwnerDrawn)
{
    Make(false);
    pane->SetHeaderText(L"Tasks");
    wchar_t text[32] = L"";
    GetWindowTextW(pane->Header(), text, 32);
    EXPECT_STREQ(L"Tasks", text);
    EXPECT_EQ(0u, pane->StoredText().length());

    // A second pane, this time owner-drawn, whose button must stay without text or the caption
    // would exist twice.
    Make(true);
    pane->SetHeaderText(L"Participants");
    EXPECT_STREQ(L"Participants", (const wchar_t *)pane->StoredText());
    GetWindowTextW(pane->Header(), text, 32);
    EXPECT_STREQ(L"", text);
}

// The arrow's leftmost column in the header row: its frames are blue.
int ArrowLeft(const wb::Image &image, int top, int bottom)
{
    // Columns are the outer loop, so the first hit is the leftmost one. The result is -1 when no
    // pixel in the rows from top up to, but not including, bottom is blue enough.
    for (int x = 0; x < image.width; x++)
        for (int y = top; y < bottom; y++) {
            COLORREF c = image.At(x, y);
            // White gives 255 against 335 and the header colour 200 against 300, so neither counts
            // as arrow.
            if (GetBValue(c) > GetRValue(c) + 80)
                return x;
        }
    return -1;
}

TEST_F(PaneTest, OwnerDrawnHeaderShowsStateColoursAndTheArrow)
{
    Make(true);
    pane->SetHeaderText(L"Tasks");
    pane->SetTopLine(true);
    pane->Invalidate();
    wb::Image active = wb::PrintWindows({pane->m_hWnd});
    // Window rectangle of the pane starts at (0, 0) of the picture.
    EXPECT_EQ(CurrentFrameColor, active.At(100, 0)) << "top line";
    EXPECT_EQ(kHeader, active.At(2, 10));
    // The header covers rows 0 to 23; in the collapsed state row 23 is the line that separates it
    // from what follows.
    EXPECT_EQ(RGB(255, 255, 255), active.At(2, 23)) << "a collapsed header's last row is the content colour";
    // Rows 1 to 22 leave out the top line in row 0 and the separating row 23, whose colours do not
    // belong to the arrow.
    int arrow = ArrowLeft(active, 1, 23);
    // The middle of the 240-pixel pane is 120.
    EXPECT_GT(arrow, 120) << "right of the centred text";
    EXPECT_LT(arrow, 200);
    ct::Screenshot({host.hwnd()}, "pane-collapsed.png");

    ClickHeader();
    wb::Image expanded = wb::PrintWindows({pane->m_hWnd});
    EXPECT_EQ(kHeader, expanded.At(2, 23));
    ct::Screenshot({host.hwnd()}, "pane-expanded.png");

    pane->SetActive(false);
    // SetActive only sets the flag, so the header must be invalidated to be drawn in its inactive
    // colour.
    pane->Invalidate();
    wb::Image inactive = wb::PrintWindows({pane->m_hWnd});
    EXPECT_EQ(RGB(255, 255, 255), inactive.At(2, 10)) << "inactive colour";
    EXPECT_EQ(-1, ArrowLeft(inactive, 1, 23)) << "no arrow";

    // Too narrow for the arrow beside the text: it sits at the right edge
    // with a pixel to spare (frames are 12 wide).
    Make(true, 70);
    pane->SetHeaderText(L"Participants of the talk");
    pane->Invalidate();
    wb::Image narrow = wb::PrintWindows({pane->m_hWnd});
    int left = ArrowLeft(narrow, 1, 23);
    // For a width of 70 the leftmost blue column may be anywhere from 57 to 69.
    EXPECT_GE(left, 70 - 12 - 1);
    EXPECT_LE(left, 70 - 1);
}

// ---- the drop target --------------------------------------------------------

TEST(DropTarget, AnswersOnlyItsInterfacesAndCopying)
{
    CDropTarget *target = new CDropTarget;
    // A new target starts with no references. This one is the test's own; each successful
    // QueryInterface below adds one that is released at once, so the last Release returns 0 and
    // ends the object.
    target->AddRef();
    struct {
        const IID *iid;
        HRESULT hr;
    } const cases[] = {{&IID_IUnknown, S_OK}, {&IID_IDropTarget, S_OK}, {&IID_IDataObject, E_NOINTERFACE},
                       {&IID_IDispatch, E_NOINTERFACE}};
    for (const auto &c : cases) {
        // Starts as a non-null value so that the refusals show whether the pointer was really set
        // to null.
        void *out = (void *)1;
        EXPECT_EQ(c.hr, target->QueryInterface(*c.iid, &out));
        if (c.hr == S_OK) {
            EXPECT_EQ(static_cast<IDropTarget *>(target), out);
            ((IUnknown *)out)->Release();
        } else {
            EXPECT_EQ(nullptr, out);
        }
    }
    POINTL pt = {0, 0};
    // Copy is picked out of the three effects offered. When the source offers only a move, as in
    // DragOver below, the answer is no effect at all.
    DWORD effect = DROPEFFECT_MOVE | DROPEFFECT_COPY | DROPEFFECT_LINK;
    EXPECT_EQ(S_OK, target->DragEnter(nullptr, 0, pt, &effect));
    EXPECT_EQ((DWORD)DROPEFFECT_COPY, effect);
    effect = DROPEFFECT_MOVE;
    EXPECT_EQ(S_OK, target->DragOver(0, pt, &effect));
    EXPECT_EQ((DWORD)DROPEFFECT_NONE, effect);
    EXPECT_EQ(S_OK, target->Drop(nullptr, 0, pt, &effect));
    EXPECT_EQ(0u, target->Release());
}

TEST(DropTarget, RegistrationKeepsItAliveAndReplacesAnEarlierOne)
{
    wb::Host host(100, 100);
    ct::CountedTarget::alive = 0;
    ct::CountedTarget *first = new ct::CountedTarget, *second = new ct::CountedTarget;
    ASSERT_TRUE(first->Register(host.hwnd()));
    // The exact count depends on what OLE holds for a registration and its lock, so the test
    // compares counts instead of expecting a number.
    ULONG registered = first->RefCount();
    EXPECT_GT(registered, 0u);

    // OLE refuses a second target for a window that already has one, so this succeeds only if the
    // earlier registration is revoked first.
    ASSERT_TRUE(second->Register(host.hwnd())) << "the window already had a target";
    EXPECT_LT(first->RefCount(), registered) << "the first registration was revoked";
    EXPECT_GT(first->RefCount(), 0u) << "its lock stays until it is revoked";

    // The test holds no reference of its own, so this call deletes second and the pointer must not
    // be used again. The same goes for first after its Revoke, which here has just the lock left
    // to give back.
    second->Revoke();
    EXPECT_EQ(1, ct::CountedTarget::alive) << "the unlock released the second";
    first->Revoke();
    EXPECT_EQ(0, ct::CountedTarget::alive);
}

} // namespace
