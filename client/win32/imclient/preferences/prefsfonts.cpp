// The Message and Appearance pages of the preferences dialog (see
// prefsfonts.h).
#include "prefsfonts.h"

#include "core/clientseams.h"
#include "prefslinks.h"
#include "util/clutilcolors.h"
#include "util/clutilfonts.h"
#include "util/waitcursor.h"
#include "util/bstrtext.h"

namespace {

// The font dialog's strikeout box and font-style list.
const int kStrikeoutBox = 1040;
const int kStyleList = 1137;

LOGFONTW MakeLogFont(const PrefsFont &font, bool effects)
{
    // Zeroed first, so without effects the weight stays at "don't care" and italic and underline
    // stay off. Face names are cut to 31 characters plus the null.
    LOGFONTW lf = {};
    lf.lfHeight = font.height;
    if (effects) {
        lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = font.italic ? TRUE : FALSE;
        lf.lfUnderline = font.underline ? TRUE : FALSE;
    }
    lf.lfCharSet = (BYTE)font.charset;
    lf.lfPitchAndFamily = (BYTE)font.pitchAndFamily;
    lstrcpynW(lf.lfFaceName, font.face.c_str(), LF_FACESIZE);
    return lf;
}

// Paints the face name in the font on the button face.
void PaintSample(HWND window, HDC dc, const PrefsFont &font, bool effects, COLORREF color)
{
    LOGFONTW lf = MakeLogFont(font, effects);
    HFONT made = ::CreateFontIndirectW(&lf);
    // The previous font is put back before the made one is deleted, because GDI does not delete a
    // font properly while it is selected into a device context.
    HGDIOBJ old = ::SelectObject(dc, made);
    RECT r;
    ::GetClientRect(window, &r);
    ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_BTNFACE));
    r.left += 4;
    r.right -= 1;
    r.top += 1;
    r.bottom -= 1;
    ::SetBkMode(dc, OPAQUE);
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    ::SetTextColor(dc, color);
    ::DrawTextW(dc, font.face.c_str(), -1, &r, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    ::SelectObject(dc, old);
    ::DeleteObject(made);
}

UINT_PTR CALLBACK MessageFontHook(HWND dialog, UINT msg, WPARAM, LPARAM)
{
    // OnChooseFont does not read strikeout back, so a choice in that box would be lost; it is
    // disabled instead. Returning 0 leaves the message to the font dialog.
    if (msg == WM_INITDIALOG)
        ::EnableWindow(::GetDlgItem(dialog, kStrikeoutBox), FALSE);
    return 0;
}

UINT_PTR CALLBACK AppearanceFontHook(HWND dialog, UINT msg, WPARAM, LPARAM)
{
    // The Appearance page stores neither weight nor italic, so a style picked in the list would
    // have no effect.
    if (msg == WM_INITDIALOG)
        ::EnableWindow(::GetDlgItem(dialog, kStyleList), FALSE);
    return 0;
}

// A click on a check box or radio button (not a push button).
bool IsToggleClick(HWND control, WORD code)
{
    // Menu and accelerator commands come without a control. The class test below is needed too,
    // because a static control's click notice has the same code as BN_CLICKED and its style bits
    // mean something else.
    if (code != BN_CLICKED || !control)
        return false;
    LONG type = ::GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
    wchar_t cls[16] = {};
    ::GetClassNameW(control, cls, 16);
    return !lstrcmpiW(cls, L"Button") && type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON;
}

} // namespace

// ---- Both pages ----

LRESULT CPrefsFontPage::OnDestroy(UINT, WPARAM, LPARAM, BOOL &handled)
{
    // The preview paints through a pointer to this page, so it must not outlive it. The message
    // then goes on to the default handling.
    m_preview.Destroy();
    handled = FALSE;
    return 0;
}

LRESULT CPrefsFontPage::OnChooseFont(WORD, WORD, HWND, BOOL &)
{
    // This flag decides whether colour, weight, italic and underline go into the dialog and come
    // back; without it those parts of m_font keep their values.
    const bool effects = FontEffects();
    LOGFONTW lf = MakeLogFont(m_font, effects);
    CHOOSEFONTW choice = {};
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = FontDialogOwner();
    choice.lpLogFont = &lf;
    if (effects)
        choice.rgbColors = m_font.color;
    choice.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_ENABLEHOOK | FontDialogFlags();
    choice.lpfnHook = FontDialogHook();
    // The dialog edits the local copy, so after a cancel m_font is untouched and nothing has to be
    // undone.
    if (!g_clientSeams.chooseFont(&choice))
        return 0;
    m_fontChosen = true;
    SetChanged();
    m_font.face = lf.lfFaceName;
    m_font.height = lf.lfHeight;
    if (effects) {
        m_font.color = choice.rgbColors;
        // Bold starts at 700. A semi-bold choice of 600 is kept as not bold, and MakeLogFont later
        // turns it into the normal weight.
        m_font.bold = lf.lfWeight > 699;
        m_font.italic = lf.lfItalic != 0;
        m_font.underline = lf.lfUnderline != 0;
    }
    m_font.charset = lf.lfCharSet;
    m_font.pitchAndFamily = lf.lfPitchAndFamily;
    UpdatePreview();
    return 0;
}

LRESULT CPrefsFontPage::OnCommand(UINT, WPARAM wp, LPARAM lp, BOOL &handled)
{
    // What counts as a change is up to each page's IsPageChange; control notices raised while the
    // page fills itself are ignored.
    if (!m_initialising && IsPageChange((HWND)lp, HIWORD(wp)))
        SetChanged();
    handled = FALSE;
    return 0;
}

// ---- Message page ----

void CPrefsMessageDlg::LoadSettings()
{
    WaitCursor wait;
    PrefsStore &store = g_prefsStore;
    m_enterNewLine = store.GetEnterKeyNewLine() != 0;
    m_useSenderFont = store.GetUseSenderFont() != 0;
    m_emailWhenOffline = store.GetEmailWhenOffline() != 0;
    m_promptWhenOffline = store.GetPromptWhenOffline() != 0;
    m_font.face = TextString(store.GetComposeFontName());
    m_font.height = store.GetComposeFontHeight();
    m_font.color = store.GetComposeFontColor();
    m_font.bold = store.GetComposeFontBold() != 0;
    m_font.italic = store.GetComposeFontItalic() != 0;
    m_font.underline = store.GetComposeFontUnderline() != 0;
    m_font.charset = store.GetComposeFontCharset();
    m_font.pitchAndFamily = store.GetComposeFontPitchAndFamily();
}

LRESULT CPrefsMessageDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_uiFont.Apply(m_hWnd);
    LoadSettings();
    m_initialising = true;
    m_fontChosen = false;
    // If the preview window cannot be made, its handle stays null and UpdatePreview skips the
    // repaint, while the rest of the page still works.
    if (m_preview.CreateOverItem(m_hWnd, IDC_COMPOSE_PREVIEW))
        m_preview.SetPaint(PaintPreview, this);
    CheckItem(m_hWnd, IDC_ENTER_NEW_LINE, m_enterNewLine);
    CheckItem(m_hWnd, IDC_EMAIL_WHEN_OFFLINE, m_emailWhenOffline);
    CheckItem(m_hWnd, IDC_PROMPT_WHEN_OFFLINE, m_promptWhenOffline);
    UpdatePreview();
    ::CheckRadioButton(m_hWnd, IDC_USE_SENDER_FONT, IDC_USE_OWN_FONT, m_useSenderFont ? IDC_USE_SENDER_FONT : IDC_USE_OWN_FONT);
    m_initialising = false;
    return TRUE;
}

void CPrefsMessageDlg::UpdatePreview()
{
    // The replacement for a zero height stays in m_font, so the font dialog starts from it, and
    // Apply stores it if a font is chosen.
    if (!m_font.height)
        m_font.height = FontHeightOrDefault(0);
    if (m_preview.m_hWnd)
        ::InvalidateRect(m_preview.m_hWnd, nullptr, TRUE);
}

void CPrefsMessageDlg::PaintPreview(HWND window, HDC dc, void *context)
{
    // The callback is static, so the page arrives as the context that was given to SetPaint.
    const CPrefsMessageDlg *page = (const CPrefsMessageDlg *)context;
    PaintSample(window, dc, page->m_font, true, page->m_font.color);
}

DWORD CPrefsMessageDlg::FontDialogFlags() const { return CF_EFFECTS | CF_NOSCRIPTSEL; }

LPCFHOOKPROC CPrefsMessageDlg::FontDialogHook() const { return MessageFontHook; }

bool CPrefsMessageDlg::IsPageChange(HWND control, WORD code) { return IsToggleClick(control, code); }

bool CPrefsMessageDlg::Apply()
{
    if (!m_changed)
        return true;
    WaitCursor wait;
    m_enterNewLine = IsItemChecked(m_hWnd, IDC_ENTER_NEW_LINE);
    m_useSenderFont = IsItemChecked(m_hWnd, IDC_USE_SENDER_FONT);
    m_emailWhenOffline = IsItemChecked(m_hWnd, IDC_EMAIL_WHEN_OFFLINE);
    m_promptWhenOffline = IsItemChecked(m_hWnd, IDC_PROMPT_WHEN_OFFLINE);
    // The four server writes form one chain that stops at the first one not kept: if the second
    // fails, the third and fourth are not sent.
    PrefsStore &store = g_prefsStore;
    // The fonts are local and stored whatever the server answers.
    bool kept = ServerWriteKept(store.SetEnterKeyNewLine(m_enterNewLine)) &&
                ServerWriteKept(store.SetUseSenderFont(m_useSenderFont)) &&
                ServerWriteKept(store.SetEmailWhenOffline(m_emailWhenOffline)) &&
                ServerWriteKept(store.SetPromptWhenOffline(m_promptWhenOffline));
    if (m_fontChosen) {
        store.SetComposeFontName(_bstr_t(m_font.face.c_str()));
        store.SetComposeFontHeight(m_font.height);
        store.SetComposeFontColor((int)m_font.color);
        store.SetComposeFontBold(m_font.bold);
        store.SetComposeFontItalic(m_font.italic);
        store.SetComposeFontUnderline(m_font.underline);
        store.SetComposeFontCharset(m_font.charset);
        store.SetComposeFontPitchAndFamily(m_font.pitchAndFamily);
        // By now all eight font values are in the store, so the callback below cannot find a mix
        // of old and new ones.
        store.InvalidateComposeFont();
        if (g_prefsLinks.applyComposeFont)
            g_prefsLinks.applyComposeFont();
        m_fontChosen = false;
    }
    // m_changed stays set after a server refusal, so the next Apply sends the four switches again.
    // The font is not written twice, since m_fontChosen is already cleared.
    if (!kept)
        return false;
    m_changed = false;
    return true;
}

// ---- Appearance page ----

LRESULT CPrefsAppearanceDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_uiFont.Apply(m_hWnd);
    {
        WaitCursor wait;
        PrefsStore &store = g_prefsStore;
        m_font.face = TextString(store.GetContactsFontName());
        m_font.height = store.GetContactsFontHeight();
        m_font.charset = store.GetContactsFontCharset();
        m_font.pitchAndFamily = store.GetContactsFontPitchAndFamily();
    }
    m_initialising = true;
    // A dialog template without the preview item is accepted; the page then runs without a sample.
    if (::GetDlgItem(m_hWnd, IDC_CONTACTS_PREVIEW) && m_preview.CreateOverItem(m_hWnd, IDC_CONTACTS_PREVIEW))
        m_preview.SetPaint(PaintPreview, this);
    UpdatePreview();
    m_initialising = false;
    return TRUE;
}

void CPrefsAppearanceDlg::UpdatePreview()
{
    // A negative height asks Windows for a character height, here 12 pixels, and not a cell
    // height.
    if (!m_font.height)
        m_font.height = -12;
    if (m_preview.m_hWnd) {
        ::SetWindowTextW(m_preview.m_hWnd, m_font.face.c_str());
        ::InvalidateRect(m_preview.m_hWnd, nullptr, TRUE);
    }
}

void CPrefsAppearanceDlg::PaintPreview(HWND window, HDC dc, void *context)
{
    const CPrefsAppearanceDlg *page = (const CPrefsAppearanceDlg *)context;
    // This page keeps no colour or effects, so the sample is drawn in plain black.
    PaintSample(window, dc, page->m_font, false, RGB(0, 0, 0));
}

LPCFHOOKPROC CPrefsAppearanceDlg::FontDialogHook() const { return AppearanceFontHook; }

bool CPrefsAppearanceDlg::IsPageChange(HWND control, WORD code)
{
    // Codes 5 and 9 count as changes whichever control sends them, because they are tested outside
    // IsToggleClick.
    return IsToggleClick(control, code) || code == 5 || code == 9;
}

bool CPrefsAppearanceDlg::Apply()
{
    if (!m_changed)
        return true;
    WaitCursor wait;
    PrefsStore &store = g_prefsStore;
    if (m_fontChosen) {
        store.SetContactsFontName(_bstr_t(m_font.face.c_str()));
        store.SetContactsFontHeight(m_font.height);
        store.SetContactsFontCharset(m_font.charset);
        store.SetContactsFontPitchAndFamily(m_font.pitchAndFamily);
        store.InvalidateContactsFont();
    }
    // The colours are reloaded and the appearance refreshed on every Apply that has changes, even
    // if no font was chosen. The refresh comes last so that it meets the stored font, the reloaded
    // colours and the reset mode.
    LoadColorSettings();
    WindowsColorsMode = 0;
    if (g_prefsLinks.refreshAppearance)
        g_prefsLinks.refreshAppearance();
    m_changed = false;
    m_fontChosen = false;
    return true;
}
