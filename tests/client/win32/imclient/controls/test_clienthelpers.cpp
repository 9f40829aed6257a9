// The client's dialog, picture and font helpers under Wine: real windows
// and dialogs from a test resource library loaded as data in place of the
// language library.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "controls/accelhook.h"
#include "controls/bitmapimage.h"
#include "controls/deferpos.h"
#include "controls/dialogfont.h"
#include "controls/dlgheader.h"
#include "controls/dlgmsghook.h"
#include "controls/imagestrip.h"
#include "controls/presenceimage.h"
#include "core/tqlanglib.h"
#include "tqcltestres.h"
#include "wbclient.h"
#include "winbench.h"

namespace {

// The colours of make-test-bitmaps.py.
const COLORREF kTitle = RGB(200, 0, 0), kOtherTitle = RGB(0, 160, 0), kMiddle = RGB(150, 200, 255),
               kRight = RGB(0, 0, 160), kPlain = RGB(255, 128, 0), kAlphaOnly = RGB(128, 0, 255),
               kBothPlain = RGB(255, 0, 0), kBothAlpha = RGB(0, 0, 255);
// Entry i is the colour in the middle of frame i of the strip, so a wrong frame offset shows up as
// a neighbour's colour.
const COLORREF kStrip[6] = {RGB(255, 0, 0), RGB(0, 255, 0),   RGB(0, 0, 255),
                            RGB(255, 255, 0), RGB(0, 255, 255), RGB(128, 0, 128)};
// The ground of a fresh Canvas. Reading it back means that nothing was drawn at that pixel.
const COLORREF kWhite = RGB(255, 255, 255);

// The result ends in a separator, so a file name can be appended directly. Should the path have
// none, find_last_of gives npos, npos + 1 wraps to 0 and the result is empty.
std::wstring ProgramFolder()
{
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring s(buf, n);
    return s.substr(0, s.find_last_of(L"\\/") + 1);
}

// Runs once around all tests of the program and holds what they share: the resource library, the
// answers to message boxes and the client seams. TearDown takes the seams out before it drops the
// library, the reverse of the order in which they were put in.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        wb::Prepare();
        // Message boxes are answered with OK, so that one which turns up cannot hold the run.
        wb::AnswerBoxes(IDOK);
        // Modeless dialogs stay up; tests end them.
        wb::SetDialogHandler([](HWND) { return 0; });
        // If the library does not load, the assertion leaves SetUp here and the seams are not
        // installed.
        ASSERT_NE(nullptr, wb::UseResourceLibrary(L"tqcltest.dll"));
        wb::InstallClientSeams();
    }
    void TearDown() override
    {
        wb::RestoreClientSeams();
        wb::DropResourceLibrary();
        wb::SetDialogHandler(nullptr);
        wb::StopAnsweringBoxes();
    }
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

// A memory DC with a white bitmap of its own, for drawing and reading back.
class Canvas {
public:
    Canvas(int w, int h) : width(w), height(h)
    {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        // The bitmap is made to match the screen DC and not the new memory DC. A fresh memory DC
        // holds a monochrome bitmap, and one compatible with it would be black and white only.
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        RECT r = {0, 0, w, h};
        FillRect(dc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
    }
    ~Canvas()
    {
        // A bitmap cannot be deleted while it is selected into a DC, so the original one goes back
        // in first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    int width, height;
};

// A bitmap can be selected into only one DC at a time, so the caller must not have it selected
// elsewhere. Coordinates outside the bitmap give CLR_INVALID.
COLORREF PixelOf(HBITMAP bitmap, int x, int y)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

// The helpers' dialog of the test library, modeless.
class CHelpersDialog : public CDialogImpl<CHelpersDialog> {
public:
    // CDialogImpl takes the dialog template from this name, so it cannot be renamed.
    enum { IDD = IDD_HELPERS };
    // Button commands in order of arrival. The dialog only records them and does not close on
    // IDCANCEL, so a test can press Esc several times.
    std::vector<WORD> commands;
    // Must be set before Create, which runs WM_INITDIALOG before it returns.
    bool registerOnInit = false;
    BEGIN_MSG_MAP(CHelpersDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    END_MSG_MAP()
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
    {
        if (registerOnInit)
            RegisterModelessDialog(m_hWnd);
        return TRUE;
    }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled)
    {
        if (registerOnInit)
            UnregisterModelessDialog(m_hWnd);
        // Leaves WM_DESTROY to the default handling as well.
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnCommand(UINT, WPARAM wp, LPARAM, BOOL &)
    {
        // BN_CLICKED is 0, which is also the high word of the IDCANCEL command a dialog gets for
        // Esc, so that one is recorded too.
        if (HIWORD(wp) == BN_CLICKED) // not the edit controls' notifications
            commands.push_back(LOWORD(wp));
        return 0;
    }
};

// ---- BitmapImage ------------------------------------------------------------------

TEST(BitmapImage, LoadPrefersTheAlphaFormAndFallsBackToTheOtherForm)
{
    // A colour key of 0 goes with the alpha form and magenta with the plain one. When neither form
    // exists the load fails and the image stays in its plain, empty state with the magenta key.
    struct Case {
        UINT id;
        int alphaAvailable;
        bool held;
        bool alpha;
        COLORREF key;
        COLORREF colour;
    } cases[] = {
        {IDB_PLAIN_ONLY, 1, true, false, 0xFF00FF, kPlain},  // the alpha form is missing
        {IDB_ALPHA_ONLY, 0, true, true, 0, kAlphaOnly},      // the plain form is missing
        {IDB_BOTH, 1, true, true, 0, kBothAlpha},
        {IDB_BOTH, 0, true, false, 0xFF00FF, kBothPlain},
        {IDB_MISSING, 1, false, false, 0xFF00FF, CLR_INVALID},
    };
    for (const Case &c : cases) {
        // Forces the answer to whether alpha blending is there. It has to come before the load,
        // which picks the form by it.
        SetAlphaBlendAvailability(c.alphaAvailable);
        BitmapImage image;
        EXPECT_EQ(c.held, image.LoadFromResources(c.id, false)) << c.id;
        EXPECT_EQ(c.alpha, image.IsAlpha()) << c.id;
        EXPECT_EQ(c.key, image.GetColorKey()) << c.id;
        if (c.held) {
            EXPECT_EQ(c.colour, PixelOf(image.GetBitmap(), 5, 5)) << c.id;
            EXPECT_EQ(10, image.GetWidth());
        }
    }
    // Ends the forcing, so the check below and later tests get the system's real answer and not
    // the last row's value.
    SetAlphaBlendAvailability(-1);
    EXPECT_TRUE(IsAlphaBlendAvailable()); // MSIMG32 of the system folder
}

TEST(BitmapImage, SameIdIsKeptFreeResetsAndAttachedBitmapsStayWithTheirOwner)
{
    BitmapImage image;
    ASSERT_TRUE(image.LoadFromResources(IDB_PLAIN_ONLY, false));
    HBITMAP first = image.GetBitmap();
    EXPECT_TRUE(image.LoadFromResources(IDB_PLAIN_ONLY, false));
    // Loading the id already held succeeds without making a new bitmap, so handles taken earlier
    // stay valid. Loading another id, as below, deletes the old bitmap and with it such handles.
    EXPECT_EQ(first, image.GetBitmap());
    EXPECT_TRUE(image.LoadFromResources(IDB_BOTH, false));
    // GetObjectType gives 0 for a handle that no longer names an object; this is how deletion is
    // checked throughout.
    EXPECT_EQ(0, GetObjectType(first)); // the old one was deleted
    image.Free();
    EXPECT_EQ(nullptr, image.GetBitmap());
    EXPECT_EQ(0u, image.GetLoadedId());
    EXPECT_EQ((COLORREF)0xFF00FF, image.GetColorKey());
    // Started at -1 so that a zero written by the failing call can be told from a variable left
    // alone.
    int w = -1, h = -1;
    EXPECT_FALSE(image.GetSize(&w, &h));
    EXPECT_EQ(0, w);

    HBITMAP mine = CreateBitmap(4, 4, 1, 32, nullptr);
    // The second argument hands over ownership. With false, Free only lets go and the bitmap lives
    // on; with true, it deletes the bitmap.
    image.Attach(mine, false);
    image.Free();
    EXPECT_EQ(OBJ_BITMAP, (int)GetObjectType(mine));
    image.Attach(mine, true);
    image.Free();
    EXPECT_EQ(0, GetObjectType(mine));

    // The branding library's picture wins over the language library's;
    // what it lacks comes from the language library.
    g_brandingLibrary = LoadLibraryExW((ProgramFolder() + L"imageprobe.dll").c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(nullptr, g_brandingLibrary);
    // Both libraries hold this id. The green pixel can only come from the branding library, as the
    // other one's pictures are red and blue.
    EXPECT_TRUE(image.LoadWithOverride(IDB_BOTH, false));
    EXPECT_EQ(kOtherTitle, PixelOf(image.GetBitmap(), 1, 1));
    // The branding library has no strip, so the 96 pixels of width show that the language library
    // was asked next.
    EXPECT_TRUE(image.LoadWithOverride(IDB_STRIP, false));
    EXPECT_EQ(96, image.GetWidth());
    FreeLibrary(g_brandingLibrary);
    // Cleared after the library is freed, so that later loads do not look into a module that is
    // gone.
    g_brandingLibrary = nullptr;
}

TEST(BitmapImage, StripFramesDrawFromTheirOffsetsWithMagentaTransparent)
{
    BitmapImage strip;
    ASSERT_TRUE(strip.LoadFromResources(IDB_STRIP, true));
    // The strip is 96 pixels wide, so frames of 16 make 96 / 16 = 6 images.
    EXPECT_EQ(16, strip.GetFrameWidth());
    EXPECT_EQ(6, ImageList_GetImageCount(strip.GetImageList()));
    for (int i = 0; i < 6; i++) {
        Canvas canvas(16, 16);
        strip.DrawFrame(canvas.dc, i, 0, 0);
        // The middle of a frame carries its colour, while the corner is magenta in the bitmap. On
        // the canvas that corner must still show the white ground.
        EXPECT_EQ(kStrip[i], canvas.At(8, 8)) << "frame " << i;
        EXPECT_EQ(kWhite, canvas.At(1, 1)) << "frame " << i;
    }
    // The image list masks a copy: the held strip keeps its key colour for
    // plain copies of it (a blackened key would show as a black box).
    EXPECT_EQ(RGB(255, 0, 255), PixelOf(strip.GetBitmap(), 1, 1));
    // Makes a separate bitmap of frame 2 with the magenta replaced by the given yellow. The caller
    // owns it and deletes it below.
    HBITMAP copy = strip.CreateFrameBitmap(RGB(255, 255, 0), 2, 0);
    EXPECT_EQ(kStrip[2], PixelOf(copy, 8, 8));
    EXPECT_EQ(RGB(255, 255, 0), PixelOf(copy, 1, 1));
    BITMAP bm;
    GetObjectW(copy, sizeof bm, &bm);
    EXPECT_EQ(16, bm.bmWidth);
    DeleteObject(copy);

    // A frame width of the whole bitmap or more is one frame.
    for (int width : {96, 200}) {
        ImageStrip one;
        one.Load(IDB_STRIP, width);
        EXPECT_EQ(1, ImageList_GetImageCount(one.GetImageList())) << width;
    }
}

TEST(BitmapImage, ImageListsMirrorOnlyInRightToLeftLayouts)
{
    typedef UINT(WINAPI * GetFlagsFn)(HIMAGELIST);
    // Looked up at run time, because not every comctl32 exports the function by name. Without it
    // the flags cannot be read and the test is skipped.
    GetFlagsFn getFlags = (GetFlagsFn)(void *)GetProcAddress(GetModuleHandleW(L"comctl32.dll"), "ImageList_GetFlags");
    if (!getFlags)
        GTEST_SKIP() << "comctl32 does not name ImageList_GetFlags";
    // Mirroring needs both the image's own setting and a right-to-left layout. A strip of several
    // frames also needs per-item mirroring, so that each frame is turned in its place and the
    // order of the frames is kept.
    struct Case {
        bool mirrored, rightToLeft;
        int frameWidth; // 16: six frames; 0: one
        UINT mirror;
    } cases[] = {
        {true, true, 16, ILC_MIRROR | ILC_PERITEMMIRROR},
        {true, true, 0, ILC_MIRROR},
        {true, false, 16, 0},
        {false, true, 16, 0},
    };
    for (const Case &c : cases) {
        // Set, like the frame width and the mirror setting, before the image list is asked for,
        // because a list's flags are fixed when it is created.
        g_rightToLeft = c.rightToLeft;
        BitmapImage strip;
        strip.LoadFromResources(IDB_STRIP, false);
        strip.SetFrameWidth(c.frameWidth);
        if (c.mirrored)
            strip.SetMirrored();
        UINT flags = getFlags(strip.GetImageList());
        EXPECT_EQ(c.mirror, flags & (ILC_MIRROR | ILC_PERITEMMIRROR)) << c.mirrored << c.rightToLeft << c.frameWidth;
        // The low byte holds the colour depth and the mask bit; both mirror flags lie above it, so
        // each check sees only its own part.
        EXPECT_EQ((UINT)(ILC_COLOR24 | ILC_MASK), flags & 0xFF);
    }
    // A global, put back so that later tests draw left to right.
    g_rightToLeft = FALSE;
}

TEST(BitmapImage, CenterInRectCutsTheRightAndCentresOnlyInTallerRects)
{
    BitmapImage image; // 10 x 10
    ASSERT_TRUE(image.LoadFromResources(IDB_PLAIN_ONLY, false));
    // In the first row the height of 30 puts the top at 30 / 2 - 10 / 2 = 10 and the bottom at 20,
    // while the width stays cut to 5. In the third row the top moves from 4 to 9, and the right
    // edge becomes 3 + 10 = 13. The left edge never moves.
    struct Case {
        RECT in, out;
    } cases[] = {
        {{0, 0, 5, 30}, {0, 10, 5, 20}},   // narrower: the right edge is cut
        {{0, 0, 20, 5}, {0, 0, 10, 5}},    // lower than the picture: the top stays
        {{3, 4, 50, 25}, {3, 9, 13, 19}},  // taller: centred (21 / 2 - 10 / 2 = 5)
        {{0, 0, 10, 10}, {0, 0, 10, 10}},
    };
    for (const Case &c : cases) {
        RECT r = c.in;
        image.CenterInRect(r);
        EXPECT_TRUE(EqualRect(&r, &c.out)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST(BitmapImage, LoadFileReadsFilesAndLibraryPicturesAsDataOnly)
{
    std::wstring folder = ProgramFolder();
    // Cleared first, so that a value left in the environment cannot look as if the library had run
    // its code.
    SetEnvironmentVariableW(L"TQ_IMAGEPROBE_RAN", nullptr);
    // A source is either a file path or a library and a resource number parted by a bar. A missing
    // library, a number that does not parse and an absent resource or file all fail the same way:
    // LoadFile returns false.
    struct Case {
        std::wstring source;
        COLORREF colour; // CLR_INVALID: nothing loads
    } cases[] = {
        {folder + L"tqcltest-600.bmp", kPlain},
        {L"tqcltest.dll|600", kPlain},
        {L"imageprobe.dll|900", kOtherTitle},
        {folder + L"imageprobe.dll|900", kOtherTitle},
        {L"sub\\imageprobe.dll|900", kOtherTitle}, // only the name counts beside the program
        {L"missing.dll|600", CLR_INVALID},
        {L"tqcltest.dll|notanumber", CLR_INVALID},
        {L"tqcltest.dll|999", CLR_INVALID},
        {folder + L"no-such.bmp", CLR_INVALID},
    };
    for (const Case &c : cases) {
        BitmapImage image;
        bool held = c.colour != CLR_INVALID;
        EXPECT_EQ(held, image.LoadFile(c.source.c_str(), false)) << std::string(c.source.begin(), c.source.end());
        if (held) {
            EXPECT_EQ(c.colour, PixelOf(image.GetBitmap(), 2, 2));
        }
    }
    wchar_t mark[4];
    // A length of 0 means the variable is still unset after all the loads, including three from
    // the probe library.
    EXPECT_EQ(0u, GetEnvironmentVariableW(L"TQ_IMAGEPROBE_RAN", mark, 4)) << "the library's code ran";
    BitmapImage frames;
    ASSERT_TRUE(frames.LoadFile((folder + L"tqcltest-500.bmp").c_str(), true));
    EXPECT_EQ(16, frames.GetFrameWidth());
    // A picture from a file has no resource id, so the loaded id stays 0 although a bitmap is
    // held.
    EXPECT_EQ(0u, frames.GetLoadedId());
}

TEST(BitmapImage, PackedDibHoldsHeaderColourTableAndRowsExactly)
{
    // A screen bitmap: no colour table.
    BitmapImage plain;
    ASSERT_TRUE(plain.LoadFromResources(IDB_PLAIN_ONLY, false));
    HGLOBAL block = plain.CreatePackedDib();
    ASSERT_NE(nullptr, block);
    // The block must be locked to be read and unlocked before it is freed. It belongs to the
    // caller once it is returned.
    const BITMAPINFOHEADER *bi = (const BITMAPINFOHEADER *)GlobalLock(block);
    EXPECT_EQ(10, bi->biWidth);
    EXPECT_EQ(10, bi->biHeight);
    // Header, colour table and rows lie in one block with nothing between or after them. The
    // table's entries take 4 bytes each, and the plain bitmap should have none.
    EXPECT_EQ(sizeof(BITMAPINFOHEADER) + bi->biClrUsed * 4 + bi->biSizeImage, GlobalSize(block));
    GlobalUnlock(block);
    GlobalFree(block);

    // An 8-bit picture carries its 256 colours; pixel (x, y) has index
    // x + 7y and colour (i, 255 - i, 3i).
    BitmapImage eight;
    // LR_CREATEDIBSECTION keeps the 8-bit format and its colours. Without it the bitmap would be
    // converted to the screen's format and have no colour table to test.
    eight.Attach((HBITMAP)LoadImageW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDB_EIGHT_BIT), IMAGE_BITMAP, 0,
                                     0, LR_CREATEDIBSECTION),
                 true);
    ASSERT_NE(nullptr, eight.GetBitmap());
    block = eight.CreatePackedDib();
    ASSERT_NE(nullptr, block);
    const BYTE *p = (const BYTE *)GlobalLock(block);
    bi = (const BITMAPINFOHEADER *)p;
    EXPECT_EQ(8, bi->biBitCount);
    // A biClrUsed of 0 stands for the full table of the bit depth, here 2 to the power of 8.
    DWORD colours = bi->biClrUsed ? bi->biClrUsed : 256;
    EXPECT_EQ(256u, colours);
    const DWORD stride = 8; // 7 pixels padded to 4 bytes
    EXPECT_EQ(stride * 5, bi->biSizeImage);
    // In numbers: 40 + 256 * 4 + 8 * 5 = 1104 bytes.
    EXPECT_EQ(sizeof(BITMAPINFOHEADER) + colours * 4 + stride * 5, GlobalSize(block));
    const RGBQUAD *table = (const RGBQUAD *)(p + sizeof(BITMAPINFOHEADER));
    // The rows start only after the whole table and are stored bottom up, as the positive height
    // says. Pixel (3, 1) of the five rows is therefore at (5 - 1 - 1) * 8 + 3 = 27.
    const BYTE *rows = p + sizeof(BITMAPINFOHEADER) + colours * 4;
    // Pixel (3, 1): index 10, stored in the fourth row from the bottom.
    BYTE index = rows[(5 - 1 - 1) * stride + 3];
    EXPECT_EQ(10, index);
    // Index 10 gives the colour (10, 255 - 10, 3 * 10) = (10, 245, 30).
    EXPECT_EQ(10, table[index].rgbRed);
    EXPECT_EQ(245, table[index].rgbGreen);
    EXPECT_EQ(30, table[index].rgbBlue);
    GlobalUnlock(block);
    GlobalFree(block);

    BitmapImage empty;
    EXPECT_EQ(nullptr, empty.CreatePackedDib());
}

// ---- presence images ----------------------------------------------------------------

TEST(PresenceImage, EachStateDrawsItsImageCentredAtTheLeft)
{
    // Blocked shares the offline picture and idle the away one. The values 3 and 128 get the same
    // picture as the unknown state, so an unexpected number still draws something.
    struct Case {
        int state;
        UINT id;
        COLORREF colour;
    } cases[] = {
        {TQPrsInvalid, 3168, RGB(90, 40, 0)},    {TQPrsOffline, 3164, RGB(128, 128, 128)},
        {TQPrsBlocked, 3164, RGB(128, 128, 128)}, {TQPrsBusy, 3162, RGB(220, 0, 0)},
        {TQPrsAway, 3160, RGB(255, 200, 0)},      {TQPrsIdle, 3160, RGB(255, 200, 0)},
        {TQPrsAvailable, 3158, RGB(0, 200, 0)},   {TQPrsUnknown, 3166, RGB(0, 200, 200)},
        {3, 3166, RGB(0, 200, 200)},              {128, 3166, RGB(0, 200, 200)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.id, GetPresenceBitmapId((TQPresenceState)c.state)) << c.state;
        Canvas canvas(40, 40);
        // The picture is 16 x 16. In a rectangle 40 high its top is 20 - 8 = 12, so it covers x
        // from 4 to 19 and y from 12 to 27. The pixels read are its two opposite corners, and one
        // just left of it and one just above, which must stay white.
        RECT r = {4, 0, 40, 40};
        DrawPresenceImage((TQPresenceState)c.state, canvas.dc, r);
        EXPECT_EQ(c.colour, canvas.At(4, 12)) << c.state;  // 40 / 2 - 16 / 2
        EXPECT_EQ(c.colour, canvas.At(19, 27)) << c.state;
        EXPECT_EQ(kWhite, canvas.At(3, 20)) << c.state;
        EXPECT_EQ(kWhite, canvas.At(10, 11)) << c.state;
    }
}

// ---- deferred positioning -----------------------------------------------------------

TEST(DeferPos, MovesTogetherAndAFailedStepFailsTheRest)
{
    wb::Host host;
    HWND a = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, host.hwnd(), nullptr, nullptr,
                             nullptr);
    HWND b = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, host.hwnd(), nullptr, nullptr,
                             nullptr);
    DeferPos pos = DeferPos::Begin(2);
    EXPECT_TRUE(pos.Move(a, 5, 6, 30, 20, TRUE));
    // MoveToRect takes edges and not sizes: this window becomes 50 wide and 20 high.
    RECT target = {40, 50, 90, 70};
    EXPECT_TRUE(pos.MoveToRect(b, target, FALSE));
    EXPECT_TRUE(pos.End());
    RECT r;
    GetWindowRect(b, &r);
    // GetWindowRect answers in screen coordinates. Both corners are mapped back to the host's
    // client area, in which the target was given.
    MapWindowPoints(nullptr, host.hwnd(), (POINT *)&r, 2);
    EXPECT_TRUE(EqualRect(&r, &target));
    GetClientRect(a, &r);
    EXPECT_EQ(30, r.right);

    pos = DeferPos::Begin(2);
    // The handle names no window, so the step fails and the position handle becomes null. That
    // null is what makes the following steps and End fail without moving anything.
    EXPECT_FALSE(pos.Move((HWND)(INT_PTR)0x7FFFFF0, 0, 0, 1, 1, TRUE));
    EXPECT_EQ(nullptr, pos.m_hdwp);
    EXPECT_FALSE(pos.Move(a, 70, 70, 5, 5, TRUE));
    EXPECT_FALSE(pos.End());
    GetClientRect(a, &r);
    EXPECT_EQ(30, r.right); // a was not touched
}

// ---- the accelerator hook -------------------------------------------------------------

// A child that records the keys it is given.
class CKeyRecorder : public CWindowImpl<CKeyRecorder> {
public:
    // Holds only the keys that reached the child's window procedure; one that became a command is
    // missing here.
    std::vector<WPARAM> keys;
    BEGIN_MSG_MAP(CKeyRecorder)
    MESSAGE_HANDLER(WM_KEYDOWN, OnKey)
    END_MSG_MAP()
    LRESULT OnKey(UINT, WPARAM wp, LPARAM, BOOL &)
    {
        keys.push_back(wp);
        return 0;
    }
};

TEST(AccelHook, KeysOfTheHookedWindowTreeBecomeCommandsAndNeverReachTheChild)
{
    wb::Host host, other;
    std::vector<WORD> commands;
    // Claims only WM_COMMAND, after noting its id.
    host.onMessage = [&](UINT msg, WPARAM wp, LPARAM, LRESULT *) {
        if (msg == WM_COMMAND)
            commands.push_back(LOWORD(wp));
        return msg == WM_COMMAND;
    };
    CKeyRecorder child, stranger;
    RECT rc = {0, 0, 50, 20};
    ASSERT_NE(nullptr, child.Create(host.hwnd(), rc));
    ASSERT_NE(nullptr, stranger.Create(other.hwnd(), rc));
    auto press = [&](HWND to, UINT vk) {
        // Posted and not sent, because accelerators are translated as messages are taken from the
        // queue; a sent key would go straight to the window procedure.
        PostMessageW(to, WM_KEYDOWN, vk, 1);
        wb::Pump();
    };

    ASSERT_NE(0, InstallAccelHook(host.hwnd(), IDR_TESTACCEL));
    // F5 is in the accelerator table and becomes a command of the host. F6 is not and goes on to
    // the child, and the stranger's F5 stays a key because its window belongs to the other host.
    press(child.m_hWnd, VK_F5);
    press(child.m_hWnd, VK_F6);
    press(stranger.m_hWnd, VK_F5);
    EXPECT_EQ((std::vector<WORD>{ID_ACCEL_F5}), commands);
    EXPECT_EQ((std::vector<WPARAM>{VK_F6}), child.keys);
    EXPECT_EQ((std::vector<WPARAM>{VK_F5}), stranger.keys);

    // A second install replaces the first; removing it lets keys through.
    ASSERT_NE(0, InstallAccelHook(other.hwnd(), IDR_TESTACCEL));
    // The hook now serves the other host, so this F5 reaches the child as an ordinary key. After
    // the removal the stranger gets its F5 as well, and the number of commands stays at one.
    press(child.m_hWnd, VK_F5);
    RemoveAccelHook();
    press(stranger.m_hWnd, VK_F5);
    EXPECT_EQ((std::vector<WPARAM>{VK_F6, VK_F5}), child.keys);
    EXPECT_EQ((std::vector<WPARAM>{VK_F5, VK_F5}), stranger.keys);
    EXPECT_EQ(1u, commands.size());

    EXPECT_TRUE(IsWindowOrChild(child.m_hWnd, host.hwnd()));
    // A window counts as part of its own tree, so keys sent to the hooked window itself are
    // covered too.
    EXPECT_TRUE(IsWindowOrChild(host.hwnd(), host.hwnd()));
    EXPECT_FALSE(IsWindowOrChild(stranger.m_hWnd, host.hwnd()));
}

// ---- the modeless-dialog hook -----------------------------------------------------------

TEST(DlgMessageHook, RegisteredDialogsGetTheirKeysAndTheHookFollowsTheSet)
{
    // Dialogs and hooks are kept per thread, so the state is asked for by thread id.
    DWORD me = GetCurrentThreadId();
    CHelpersDialog dlg;
    HWND hwnd = dlg.Create(nullptr);
    ASSERT_NE(nullptr, hwnd);
    // The keys go to an edit control inside the dialog, where the focus would be, and not to the
    // dialog's own window.
    HWND edit = GetDlgItem(hwnd, IDC_FIRST);

    // Without the hook Esc is just a key for the edit control.
    PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 1);
    wb::Pump();
    EXPECT_TRUE(dlg.commands.empty());

    EXPECT_EQ(S_OK, RegisterModelessDialog(hwnd));
    // Registering the same dialog twice succeeds but adds it once, so the single unregistering
    // further down is enough to empty the set.
    EXPECT_EQ(S_OK, RegisterModelessDialog(hwnd));
    EXPECT_EQ(1u, CDlgMessageHook::CountDialogs(me));
    EXPECT_TRUE(CDlgMessageHook::IsHooked(me));
    PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 1);
    wb::Pump();
    // The loop in Pump is the same as before; only the registration turns Esc into IDCANCEL.
    EXPECT_EQ((std::vector<WORD>{IDCANCEL}), dlg.commands);

    EXPECT_EQ(S_OK, UnregisterModelessDialog(hwnd));
    // The hook goes with the last dialog of the thread. Unregistering one that is not in the set
    // gives E_INVALIDARG, and Esc is a plain key again.
    EXPECT_FALSE(CDlgMessageHook::IsHooked(me));
    EXPECT_EQ(E_INVALIDARG, UnregisterModelessDialog(hwnd));
    PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 1);
    wb::Pump();
    EXPECT_EQ(1u, dlg.commands.size());

    EXPECT_EQ(S_OK, RegisterModelessDialog(hwnd));
    EXPECT_TRUE(CDlgMessageHook::IsHooked(me));
    // This dialog does not unregister itself, as registerOnInit is false, so its handle stays in
    // the set after the window is gone.
    DestroyWindow(hwnd);
    // A dialog gone before it unregistered is still found.
    EXPECT_EQ(S_OK, UnregisterModelessDialog(hwnd));
    EXPECT_FALSE(CDlgMessageHook::IsHooked(me));
}

TEST(DlgMessageHook, EachThreadKeepsItsOwnDialogsAndHook)
{
    DWORD me = GetCurrentThreadId();
    CHelpersDialog mine;
    mine.registerOnInit = true;
    HWND mineHwnd = mine.Create(nullptr);
    ASSERT_NE(nullptr, mineHwnd);

    // Written by the worker and read by this thread while both run, hence atomic. The worker's
    // command list is not shared; only a count taken from it is.
    std::atomic<HWND> theirs(nullptr);
    std::atomic<DWORD> theirThread(0);
    std::atomic<int> theirCancels(0);
    std::thread worker([&] {
        CHelpersDialog dlg;
        dlg.registerOnInit = true;
        HWND h = dlg.Create(nullptr);
        theirThread = GetCurrentThreadId();
        // Stored after the thread id, because this thread waits for the window and then reads the
        // id. The other order could hand it an id of 0.
        theirs = h;
        MSG m;
        // A plain loop without any dialog handling of its own, so an IDCANCEL seen here is the
        // hook's work. It ends on WM_QUIT and on an error.
        while (GetMessageW(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
            int n = 0;
            for (WORD c : dlg.commands)
                n += c == IDCANCEL;
            theirCancels = n;
        }
        // A window can be destroyed only by the thread that made it, so the worker does this
        // itself before it ends.
        if (IsWindow(h))
            DestroyWindow(h);
    });
    // Keeps this thread's messages moving while it waits for the worker's dialog to be up.
    ASSERT_TRUE(wb::PumpUntil([&] { return theirs.load() != nullptr; }));
    DWORD other = theirThread;
    EXPECT_EQ(1u, CDlgMessageHook::CountDialogs(me));
    EXPECT_EQ(1u, CDlgMessageHook::CountDialogs(other));
    EXPECT_TRUE(CDlgMessageHook::IsHooked(other));

    // Each thread's own loop gives its dialog its keys.
    PostMessageW(GetDlgItem(theirs, IDC_FIRST), WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_TRUE(wb::PumpUntil([&] { return theirCancels.load() == 1; }));
    PostMessageW(GetDlgItem(mineHwnd, IDC_SECOND), WM_KEYDOWN, VK_ESCAPE, 1);
    wb::Pump();
    EXPECT_EQ((std::vector<WORD>{IDCANCEL}), mine.commands);

    // The other thread's dialog goes from its own set, wherever it is
    // unregistered; this thread keeps its hook.
    EXPECT_EQ(S_OK, UnregisterModelessDialog(theirs));
    EXPECT_FALSE(CDlgMessageHook::IsHooked(other));
    EXPECT_TRUE(CDlgMessageHook::IsHooked(me));
    // Ends the worker's loop. The join then makes sure its dialog is gone before the variables it
    // refers to go out of scope.
    PostThreadMessageW(other, WM_QUIT, 0, 0);
    worker.join();
    // The dialog unregisters itself in WM_DESTROY, which takes this thread's hook away without a
    // separate call.
    DestroyWindow(mineHwnd);
    EXPECT_FALSE(CDlgMessageHook::IsHooked(me));
}

// ---- the banner -----------------------------------------------------------------------------

TEST(DlgHeader, BannerTakesThePlaceholderAndDrawsImagesAndText)
{
    CHelpersDialog dlg;
    HWND hwnd = dlg.Create(nullptr);
    ASSERT_NE(nullptr, hwnd);
    HWND placeholder = GetDlgItem(hwnd, IDC_BANNER);
    RECT before;
    GetWindowRect(placeholder, &before);
    MapWindowPoints(nullptr, hwnd, (POINT *)&before, 2);

    CDlgHeader banner;
    banner.Create(hwnd, IDC_BANNER);
    // The banner takes over the placeholder's own window instead of making a second one, so the
    // control's handle and id stay valid for the dialog. Only its height changes.
    ASSERT_EQ(placeholder, banner.m_hWnd);
    RECT after;
    GetWindowRect(placeholder, &after);
    MapWindowPoints(nullptr, hwnd, (POINT *)&after, 2);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.top, after.top);
    EXPECT_EQ(before.right - before.left, after.right - after.left);
    EXPECT_EQ(32, after.bottom - after.top); // the right image's height
    // Only the first 22 characters, the length of the literal, are compared; the resource text may
    // go on after them.
    EXPECT_EQ(0, wcsncmp((const wchar_t *)banner.GetText(), L"Welcome: a banner text", 22));

    wb::Image shot = wb::PrintWindows({hwnd});
    RECT frame;
    GetWindowRect(hwnd, &frame);
    ASSERT_EQ(frame.right - frame.left, shot.width);
    ASSERT_EQ(frame.bottom - frame.top, shot.height);
    EXPECT_GT(shot.Colours(), 5u);
    // The picture covers the whole window with its frame, while the banner's place is known in
    // client coordinates. Going through the screen gives its offset from the window's corner.
    POINT origin = {after.left, after.top};
    ClientToScreen(hwnd, &origin);
    int ox = origin.x - frame.left, oy = origin.y - frame.top, w = after.right - after.left;
    EXPECT_EQ(kTitle, shot.At(ox + 2, oy + 16));
    EXPECT_EQ(kRight, shot.At(ox + w - 2, oy + 16));
    EXPECT_EQ(kMiddle, shot.At(ox + 44, oy + 1));
    // Black pixels stand for text. They are counted only between the side images, from 44 pixels
    // after the left edge to 42 before the right one.
    size_t black = 0;
    for (int y = oy; y < oy + 32; y++)
        for (int x = ox + 44; x < ox + w - 42; x++)
            black += shot.At(x, y) == RGB(0, 0, 0);
    EXPECT_GT(black, 20u) << "the banner text";
    EXPECT_TRUE(wb::SavePng(shot, wb::ScreenshotDir() + "\\dialog-banner.png"));

    // A new text is drawn, and is the window's text as well.
    EXPECT_TRUE(SetWindowTextW(placeholder, L"Short"));
    EXPECT_STREQ(L"Short", (const wchar_t *)banner.GetText());
    wchar_t text[32];
    GetWindowTextW(placeholder, text, 32);
    EXPECT_STREQ(L"Short", text);
    wb::Image changed = wb::PrintWindows({hwnd});
    size_t blackAfter = 0;
    for (int y = oy; y < oy + 32; y++)
        for (int x = ox + 44; x < ox + w - 42; x++)
            blackAfter += changed.At(x, y) == RGB(0, 0, 0);
    EXPECT_GT(blackAfter, 0u);
    // The shorter text must leave fewer black pixels than the first; if the old text were not
    // cleared the count would not fall.
    EXPECT_LT(blackAfter, black);
    DestroyWindow(hwnd);

    // Another title image; a missing placeholder leaves the banner unmade.
    CHelpersDialog dlg2;
    HWND hwnd2 = dlg2.Create(nullptr);
    CDlgHeader other;
    // Chosen before Create. The dialog comes from the same template, so the offsets measured for
    // the first one are used again below.
    other.SetTitleId(IDB_OTHER_TITLE);
    other.Create(hwnd2, IDC_BANNER);
    wb::Image otherShot = wb::PrintWindows({hwnd2});
    EXPECT_EQ(kOtherTitle, otherShot.At(ox + 2, oy + 16));
    CDlgHeader none;
    // The template has no control with this id, so there is no window to take over and the
    // banner's handle stays null.
    none.Create(hwnd2, 4321);
    EXPECT_EQ(nullptr, none.m_hWnd);
    DestroyWindow(hwnd2);
}

// ---- the dialog font ---------------------------------------------------------------------------

std::wstring FaceOf(HFONT font)
{
    LOGFONTW lf = {};
    GetObjectW(font, sizeof lf, &lf);
    return lf.lfFaceName;
}

TEST(DialogFont, AppliesTheLanguagesFaceToTheDialogAndItsChildrenOnly)
{
    CHelpersDialog dlg;
    HWND hwnd = dlg.Create(nullptr);
    ASSERT_NE(nullptr, hwnd);
    std::wstring face = wb::InstalledFace();
    ASSERT_FALSE(face.empty());
    // String 161 is replaced by the name of a face that is installed here; the language library
    // names the dialog font through it.
    ASSERT_NE(nullptr, wb::UseResourceLibrary(L"tqcltest.dll", {{161, face}}));
    // Declared outside the block, so that the handle can still be checked after the DialogFont has
    // gone.
    HFONT kept = nullptr;
    {
        DialogFont font;
        EXPECT_NE(FALSE, font.Apply(hwnd));
        HFONT first = font.GetFont();
        ASSERT_NE(nullptr, first);
        EXPECT_EQ(face, FaceOf(first));
        for (int id : {IDC_BANNER, IDC_FIRST, IDC_SECOND, IDOK, IDCANCEL})
            EXPECT_EQ(first, (HFONT)SendDlgItemMessageW(hwnd, id, WM_GETFONT, 0, 0)) << id;

        // Again: the first font is deleted, the second kept.
        EXPECT_NE(FALSE, font.Apply(hwnd));
        kept = font.GetFont();
        EXPECT_NE(first, kept);
        EXPECT_EQ(0, GetObjectType(first));
        EXPECT_EQ(OBJ_FONT, (int)GetObjectType(kept));
        EXPECT_EQ(kept, (HFONT)SendDlgItemMessageW(hwnd, IDC_FIRST, WM_GETFONT, 0, 0));

        // A child made afterwards keeps its own font.
        HWND late = CreateWindowExW(0, L"Edit", L"", WS_CHILD, 0, 0, 20, 20, hwnd, nullptr, nullptr, nullptr);
        EXPECT_NE(kept, (HFONT)SendMessageW(late, WM_GETFONT, 0, 0));

        // A face the system does not have, or none: nothing changes.
        for (const wchar_t *missing : {L"No Such Face Quillet", L""}) {
            // When the face cannot be had, no font is made and Apply gives FALSE. The font from
            // before stays alive and in use, as the checks after the loop show.
            ASSERT_NE(nullptr, wb::UseResourceLibrary(L"tqcltest.dll", {{161, missing}}));
            EXPECT_EQ(nullptr, CreateDialogFont(hwnd));
            EXPECT_EQ(FALSE, font.Apply(hwnd));
        }
        // Loads the library without the replaced string, so later tests do not see it.
        wb::UseResourceLibrary(L"tqcltest.dll");
        EXPECT_EQ(kept, font.GetFont());
        EXPECT_EQ(kept, (HFONT)SendDlgItemMessageW(hwnd, IDOK, WM_GETFONT, 0, 0));
        // Destroyed inside the block, while the font its controls use still exists.
        DestroyWindow(hwnd);
    }
    // The dialog object's font went with it.
    EXPECT_EQ(0, GetObjectType(kept));
}

} // namespace
