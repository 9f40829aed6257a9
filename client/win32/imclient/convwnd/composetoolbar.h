// CComposeToolbar: the compose area's formatting toolbar: a rebar band (id
// 1356, band 1360) carrying a flat toolbar (id 1359) with the font-name box
// (1357), the size box (1358), bold, italic, underline, text colour (a menu
// of the sixteen colours 1814-1829, drawn with their swatches), emoticons
// and send, and an overflow button "»" (1857) that shows, while the band is
// too narrow, the buttons cut off as a menu. The buttons and the boxes'
// choices reach the compose area as WM_COMMAND; the compose area applies
// them and keeps the toolbar in step with the caret.
#ifndef COMPOSETOOLBAR_H
#define COMPOSETOOLBAR_H

#include <windows.h>
#include <comdef.h>
#include <commctrl.h>

#include <vector>

#include "controls/bitmapimage.h"
#include "controls/imagestrip.h"
#include "core/tqclres.h"
#include "tqatlwin.h"

enum {
    kFirstColorCommand = ID_COLOR_FIRST,
    kLastColorCommand = ID_COLOR_LAST,
    kComposeToolbarId = 1356, // the band
    kComposeFaceBoxId = 1357,
    kComposeSizeBoxId = 1358,
    kComposeButtonsId = 1359,
    kComposeBandId = 1360,
};

// The colour of text-colour command `id` (1814-1829); black for any other.
COLORREF ComposeColorOf(UINT id);
// The command of a colour: its entry in the table, 1814 for a colour that
// is not there.
UINT ComposeColorCommand(COLORREF color);

class CComposeToolbar;

// One of the toolbar's two boxes, taken over so that the toolbar paints it:
// a click opens or closes its list, the left and right arrow keys jump to
// the other box, and gaining or losing the focus repaints it at once.
class CComposeBox : public CWindowImpl<CComposeBox> {
public:
    CComposeToolbar *m_bar = nullptr;

    BEGIN_MSG_MAP(CComposeBox)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
    MESSAGE_HANDLER(WM_SETFOCUS, OnFocus)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnFocus)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
    END_MSG_MAP()

private:
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPrintClient(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnFocus(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL &);
};

// The band, taken over so that the focus it is given goes on to the
// font-name box: moving the focus onto the toolbar lands where the keyboard
// can choose a face.
class CComposeBand : public CWindowImpl<CComposeBand> {
public:
    CComposeToolbar *m_bar = nullptr;

    BEGIN_MSG_MAP(CComposeBand)
    MESSAGE_HANDLER(WM_SETFOCUS, OnFocus)
    END_MSG_MAP()

private:
    LRESULT OnFocus(UINT, WPARAM, LPARAM, BOOL &);
};

class CComposeToolbar {
public:
    CComposeToolbar() {}
    ~CComposeToolbar();
    CComposeToolbar(const CComposeToolbar &) = delete;
    CComposeToolbar &operator=(const CComposeToolbar &) = delete;

    // The band as a child of `parent` (the compose area); false when the
    // band cannot be made.
    bool Create(HWND parent);
    void Destroy();
    // The band.
    HWND GetHandle() const { return m_band; }
    HWND Buttons() const { return m_hWnd; }
    HWND FaceBox() const { return m_faceBox; }
    HWND SizeBox() const { return m_sizeBox; }
    HWND OverflowButton() const { return m_more; }
    int GetHeight() const;
    void SetChecked(UINT id, bool checked);
    bool IsChecked(UINT id) const;
    void ShowButton(UINT id, bool shown);
    // The left edge of a button's item rectangle in the toolbar.
    int ButtonLeft(UINT id) const;
    // Opens the colour menu under the colour button; the choice comes back
    // to the compose area as its command.
    void ShowColorMenu(HWND owner);
    UINT m_currentColor = kFirstColorCommand;

    // ---- the boxes
    // Chooses the face (nothing for an empty name; a face not listed clears
    // the choice) and refills the sizes when the choice changed.
    void SelectFace(const wchar_t *face);
    // Chooses a size in twips or points: the listed entry, else the first.
    void SelectSize(long twips) { SelectSizePoints((int)(twips / 20)); }
    void SelectSizePoints(int points);
    // The chosen face with its pitch and family and charset; false (and
    // nothing written) without a choice.
    bool GetSelectedFont(_bstr_t &face, BYTE &pitchAndFamily, BYTE &charSet);
    // The chosen size in points; 0 without a choice.
    int GetSelectedSize();
    // Another face was chosen: the sizes are listed for it, the size kept.
    void OnFaceChanged();
    // The listed sizes, in order.
    const std::vector<int> &Sizes() const { return m_sizes; }
    // Either box takes its current choice and closes its list; false for
    // another window.
    bool CommitCombo(HWND window);

    // ---- the overflow button
    // The band's new rectangle: "»" shows while it is narrower than the
    // toolbar needs.
    void PlaceOverflowButton(const RECT &band);
    // The buttons cut off, in toolbar order, as a menu under "»"; the
    // choice comes back to `owner` as its command.
    void ShowOverflowMenu(HWND owner);
    int GetMinimumWidth() const { return m_minWidth; }

    // Owner-drawn menu items (the colour and overflow menus); false for
    // others.
    bool OnDrawItem(const DRAWITEMSTRUCT *item);
    bool OnMeasureItem(MEASUREITEMSTRUCT *item);
    // A button's tooltip: the string of its command id.
    bool OnGetTooltipText(NMHDR *header);

    // ---- colours and the boxes' painting
    // The workspace and text colours of the window: the band's colour in
    // the Windows-colours mode, the boxes' text colour there.
    void SetColors(COLORREF background, COLORREF text);
    COLORREF GetBandColor() const;
    // Draws `box` (either box) into `dc`: its choice and arrow on the band's
    // colour, or in the visual style where there is one; a focus frame
    // while it has the focus.
    void PaintBox(HWND box, HDC dc);
    // The other box of the two; null for another window.
    HWND OtherBox(HWND box) const;

private:
    struct FaceRecord {
        BYTE pitchAndFamily;
        BYTE charSet;
    };
    static int CALLBACK AddFace(const LOGFONTW *font, const TEXTMETRICW *, DWORD, LPARAM self);
    static int CALLBACK AddSize(const LOGFONTW *, const TEXTMETRICW *metric, DWORD type, LPARAM self);
    void FillFaces();
    void FreeFaceRecords();
    void FillSizes();
    HWND CreateBox(int id, int x, int width, DWORD style, CComposeBox &wrapper);
    void ApplyBandColor();
    bool PaintBoxThemed(HWND box, HDC dc, RECT client, const std::wstring &text);
    void PlaceBoxes();
    HMENU BuildColorMenu();

    HWND m_band = nullptr;
    HWND m_hWnd = nullptr; // the toolbar
    HWND m_faceBox = nullptr, m_sizeBox = nullptr, m_more = nullptr;
    HWND m_parent = nullptr;
    ImageStrip m_images; // the buttons' pictures, 16 pixels a frame
    CComposeBox m_faceWrapper, m_sizeWrapper;
    CComposeBand m_bandWrapper;
    COLORREF m_background = GetSysColor(COLOR_APPWORKSPACE);
    COLORREF m_textColor = RGB(255, 255, 255);
    HBRUSH m_bandBrush = nullptr;
    HFONT m_boxFont = nullptr;
    BitmapImage m_arrow;
    std::vector<int> m_sizes;
    int m_minWidth = 0;
};

#endif
