// The compose area (see compose.h).
#include "compose.h"

#include <richole.h>
#include <limits.h>
#include <stdlib.h>
#include <wchar.h>

#include "controls/deferpos.h"
#include "conversation/richpictures.h"
#include "core/clientseams.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "util/clutilsystem.h"
#include "util/clutilfonts.h"
#include "util/shellhelp.h"

// Runs the pane where a message is written: OnCreate builds the rich-edit control, routes its
// messages through the alternate message map, adds the toolbar and then applies the stored font,
// which needs both. Formatting flows two ways: toolbar handlers write to the control's selection,
// and SyncToolbar reads the format at the caret back into the toolbar. Key-ups start or prolong a
// typing burst, with m_typingTimer serving as timer id and as the mark that a burst is running.
// Enter is caught in the control's message filter and becomes a posted request, while the text
// leaves through GetRtfForSend or GetTextWithEmoticons.
void CComposeWnd::Setup()
{
    // Paired with ReleaseOleInterface in OnDestroy, which runs before the control is destroyed.
    GetOleInterface();
    // OnMsgFilter and OnLink depend on this mask: without ENM_KEYEVENTS the control sends no
    // EN_MSGFILTER for keys, and without ENM_LINK no EN_LINK.
    SendMessageW(EM_SETEVENTMASK, 0, ENM_LINK | ENM_DROPFILES | ENM_SELCHANGE | ENM_MOUSEEVENTS | ENM_KEYEVENTS);
    // This bounds what the user types; OfferText tests the same constant itself before a text from
    // outside gets to the control.
    SendMessageW(EM_LIMITTEXT, kComposeMaxText, 0);
    SendMessageW(EM_AUTOURLDETECT, TRUE, 0);
    // The last argument is the mask of styles to change, so these two are switched on and the
    // others stay as they are.
    SendMessageW(EM_SETEDITSTYLE, SES_BIDI | SES_USECRLF, SES_BIDI | SES_USECRLF);
    SetParagraphIndent();
}

CCompose::CCompose() {}

CCompose::~CCompose()
{
    // Destroying the window here lets OnDestroy run while the members it uses still exist.
    if (m_hWnd && IsWindow())
        DestroyWindow();
}

LRESULT CCompose::OnCreate(UINT, WPARAM, LPARAM, BOOL &)
{
    // The size is zero because the WM_SIZE that follows creation lays the control out. The class
    // exists once the rich-edit 2.0 library is loaded, so that must have happened before. The
    // control id is what the EN_MSGFILTER and EN_LINK map entries match.
    HWND edit = CreateWindowExW(0, L"RichEdit20W", L"",
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | ES_MULTILINE,
                                0, 0, 0, 0, m_hWnd, (HMENU)(INT_PTR)kComposeEditId, GetModuleHandleW(nullptr), nullptr);
    // A result of -1 from WM_CREATE makes the creation of the whole pane fail.
    if (!edit)
        return -1;
    // From here on the control's messages pass through ALT_MSG_MAP(1) of this class, as m_edit was
    // built with map id 1. Setup sends through the wrapper, so it has to come after.
    m_edit.SubclassWindow(edit);
    m_edit.Setup();
    m_edit.SetBackgroundColor(g_prefsStore.GetWindowsColors() != 0, RGB(255, 255, 255), true);
    if (!m_toolbar.Create(m_hWnd))
        return -1;
    // Comes after the toolbar is made, because the face is looked up in the toolbar's box before
    // it is set on the text.
    ApplyComposeFont(true);
    m_toolbar.ShowButton(ID_EMOTICONS, g_prefsStore.GetEmoticons() != 0);
    // The setup above must not be left to undo, or the user's first undo could take back the font
    // and not the typing.
    m_edit.EmptyUndoBuffer();
    return 0;
}

LRESULT CCompose::OnDestroy(UINT, WPARAM, LPARAM, BOOL &handled)
{
    // Ends a running burst without a stopped notice; StopTypingWorker is the way to end it with
    // one.
    if (m_typingTimer)
        g_clientSeams.killTimer(m_hWnd, kTypingTimer);
    m_typingTimer = 0;
    if (m_edit.IsWindow()) {
        m_edit.ReleaseOleInterface();
        m_edit.DestroyWindow();
    }
    m_toolbar.Destroy();
    // The picker is a popup with an owner of its own, not a child of this pane, so it does not go
    // away with the pane's children.
    if (m_picker.IsWindow())
        m_picker.DestroyWindow();
    handled = FALSE;
    return 0;
}

LRESULT CCompose::OnSize(UINT, WPARAM, LPARAM, BOOL &)
{
    Layout();
    return 0;
}

// Gives the toolbar the top strip and the editing area the rest, moved as one batch. In a client
// area 400 wide and 150 high with a 26-pixel bar, the editor stands at y = 26 and is 124 high;
// with the toolbar hidden the bar counts as 0 and the editor gets all 150.
void CCompose::Layout()
{
    RECT client;
    GetClientRect(&client);
    const int bar = m_toolbarShown ? m_toolbar.GetHeight() : 0;
    DeferPos dwp = DeferPos::Begin(2);
    if (m_toolbar.GetHandle())
        dwp.Defer(m_toolbar.GetHandle(), nullptr, 0, 0, client.right, bar,
                  SWP_NOZORDER | SWP_NOACTIVATE | (m_toolbarShown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    if (m_edit.IsWindow())
        dwp.Defer(m_edit.m_hWnd, nullptr, 0, bar, client.right, client.bottom - bar, SWP_NOZORDER | SWP_NOACTIVATE);
    if (dwp.m_hdwp)
        dwp.End();
    // The overflow button is a child of this pane, not of the band, so hiding the band does not
    // hide it. For a hidden toolbar the huge right edge makes the band look wide enough, and
    // PlaceOverflowButton then hides the button.
    RECT band = {0, 0, m_toolbarShown ? client.right : INT_MAX / 2, bar};
    m_toolbar.PlaceOverflowButton(band);
}

void CCompose::SetToolbarShown(bool shown)
{
    // May be set before the window exists; the first WM_SIZE then applies it.
    m_toolbarShown = shown;
    if (m_hWnd)
        Layout();
}

// ---- typing notices ------------------------------------------------------------

bool CCompose::StartTypingWorker(bool off)
{
    // With notices off no thread is created: OnEditKeyUp stops at m_noticesOff, and
    // IsTypingWorkerIdle is true because m_workerStarted stays false.
    if (off) {
        m_noticesOff = true;
        return true;
    }
    m_workerStarted = m_worker.Create();
    return m_workerStarted;
}

void CCompose::StopTypingWorker()
{
    // Has to come before the stop, so that the last notice is posted while the worker is still
    // there to take it.
    SendTypingStopped();
    m_worker.Stop();
    // Gives up the rest of the time slice so that another ready thread can run.
    Sleep(0);
}

void CCompose::SendTypingStopped()
{
    // No timer means no burst, so calling this twice posts one notice.
    if (!m_typingTimer)
        return;
    g_clientSeams.killTimer(m_hWnd, kTypingTimer);
    m_typingTimer = 0;
    // If the conference was taken away during the burst, the burst ends without a notice.
    if (m_conference)
        m_worker.Post(m_conference, 0);
}

LRESULT CCompose::OnTimer(UINT, WPARAM id, LPARAM, BOOL &handled)
{
    if (id != kTypingTimer) {
        handled = FALSE;
        return 0;
    }
    // A window timer repeats until it is killed; SendTypingStopped kills it, so one pause gives
    // one notice.
    SendTypingStopped();
    return 0;
}

LRESULT CCompose::OnEditKeyDown(UINT, WPARAM key, LPARAM, BOOL &handled)
{
    // The modifiers have to match exactly: Ctrl+Shift+Insert, for one, goes on to the control. For
    // the three keys taken here `handled` stays true, so the control does not copy or paste a
    // second time.
    const bool ctrl = ::GetKeyState(VK_CONTROL) < 0, shift = ::GetKeyState(VK_SHIFT) < 0;
    if (key == VK_INSERT && ctrl && !shift)
        CopySelection(false);
    else if (key == VK_DELETE && shift && !ctrl)
        CopySelection(true);
    else if (key == VK_INSERT && shift && !ctrl)
        m_edit.Paste();
    else
        handled = FALSE;
    return 0;
}

LRESULT CCompose::OnEditKeyUp(UINT, WPARAM key, LPARAM, BOOL &handled)
{
    handled = FALSE;
    // The range runs from End over Home and the four arrows, keys that move the caret and so may
    // change the format under it. Page Up and Page Down lie just below it.
    if (key >= VK_END && key <= VK_DOWN) {
        SyncToolbar();
        return 0;
    }
    // These are virtual key codes: digits and letters count as typing, while space, Enter,
    // Backspace, punctuation and the numeric pad lie outside the range.
    if (!m_conference || key < '0' || key > 'Z' || m_noticesOff)
        return 0;
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user)
        return 0;
    const long presence = ProvContactGetAvailability(user);
    // Someone who is offline, or whose presence reads as 0, starts no burst.
    if (presence == TQPrsOffline || presence == 0)
        return 0;
    // The start notice goes out when no burst is running, and each later key sets the same timer
    // anew. With keys at 0, 2 and 4 seconds, 1 is posted at the first and 0 at second 9, five
    // seconds after the last.
    if (!m_typingTimer)
        m_worker.Post(m_conference, 1);
    m_typingTimer = g_clientSeams.setTimer(m_hWnd, kTypingTimer, kTypingStopMs, nullptr);
    return 0;
}

// The caret goes to the click point before the toolbar reads the format
// there (a click without a drag selects nothing); the click then reaches
// the control as usual.
LRESULT CCompose::OnEditButtonUp(UINT, WPARAM, LPARAM lp, BOOL &handled)
{
    handled = FALSE;
    if (!m_edit.HasSelection()) {
        // The casts keep the sign: a button released left of or above the control while it holds
        // the mouse gives negative coordinates.
        POINTL at = {(short)LOWORD(lp), (short)HIWORD(lp)};
        const LONG cp = (LONG)m_edit.SendMessageW(EM_CHARFROMPOS, 0, (LPARAM)&at);
        CHARRANGE caret = {cp, cp};
        m_edit.SendMessageW(EM_EXSETSEL, 0, (LPARAM)&caret);
    }
    SyncToolbar();
    return 0;
}

// ---- Enter ------------------------------------------------------------------

void CCompose::PostSend() { ::PostMessageW(GetParent(), WM_CONV_SEND, 0, 0); }

// The key is taken before the control sees it, on its key-down (where the
// control inserts its paragraph break) and on its character alike, so that
// no break is inserted and nothing else of the text is touched.
LRESULT CCompose::OnMsgFilter(int, LPNMHDR header, BOOL &)
{
    const MSGFILTER *filter = reinterpret_cast<const MSGFILTER *>(header);
    const bool down = filter->msg == WM_KEYDOWN && filter->wParam == VK_RETURN;
    const bool character = filter->msg == WM_CHAR && filter->wParam == '\r';
    // The setting is read once a key press: the character follows its
    // key-down, with no other key between.
    const bool sends = character && m_enterSends;
    // Any key-down or Enter character clears the flag, so it lives from Enter's key-down to the
    // character that follows and cannot affect a later key.
    if (filter->msg == WM_KEYDOWN || character)
        m_enterSends = false;
    if (!down && !character)
        return 0;
    // Shift+Enter, or the new-line setting, leaves the key to the control, which inserts the break
    // itself. A character whose key-down already asked to send skips this test and is swallowed
    // below.
    if (!sends && ((GetKeyState(VK_SHIFT) & 0x8000) || g_prefsStore.GetEnterKeyNewLine()))
        return 0;
    // The request is posted on the key-down alone, so a key-down and its character together give
    // one send.
    if (down) {
        m_enterSends = true;
        PostSend();
    }
    // A nonzero result makes the control ignore the message.
    return 1;
}

void CCompose::HandleReturnKey()
{
    // Enter pressed while the focus is elsewhere, in a toolbar box for instance, neither sends nor
    // breaks the line.
    if (::GetFocus() != m_edit.m_hWnd)
        return;
    if (g_prefsStore.GetEnterKeyNewLine())
        InsertLineBreak();
    else
        PostSend();
}

void CCompose::InsertLineBreak()
{
    BOOL bold = FALSE, italic = FALSE, underline = FALSE;
    _bstr_t face;
    LONG height = 0;
    BYTE pitch = 0, charSet = 0;
    // Read before the break goes in, since afterwards the caret stands in a new paragraph whose
    // format may differ.
    m_edit.GetSelectionFormat(&bold, &italic, &underline, &face, &height, &pitch, &charSet);
    COLORREF color = m_edit.GetTextColor();
    m_edit.SendMessageW(EM_REPLACESEL, TRUE, (LPARAM)L"\r\n");
    if (face.length())
        m_edit.SetFont(face, pitch, charSet, false);
    // The height is in twips, twenty to a point: 240 gives 12. A height of 0 or an empty face name
    // leaves that part of the format alone.
    if (height > 0)
        m_edit.SetFontSize((short)(height / 20), false);
    m_edit.SetBold(bold != FALSE, false);
    m_edit.SetItalic(italic != FALSE, false);
    m_edit.SetUnderline(underline != FALSE, false);
    m_edit.SetTextColor(color, 1);
    m_edit.SetParagraphIndent();
}

// ---- text ----------------------------------------------------------------------

void CCompose::GetTextWithEmoticons(_bstr_t &text)
{
    IRichEditOle *ole = nullptr;
    m_edit.SendMessageW(EM_GETOLEINTERFACE, 0, (LPARAM)&ole);
    // Without the OLE interface the pictures cannot be listed, so the plain text has to do.
    if (!ole) {
        m_edit.GetText(text);
        return;
    }
    GetTextWithPictureForms(m_edit.m_hWnd, ole, text);
    // EM_GETOLEINTERFACE hands out a counted reference, which is given back here.
    ole->Release();
}

bool CCompose::GetRtfForSend(std::string &rtf)
{
    CHARRANGE selection = {0, 0};
    std::vector<RichPicture> pictures;
    IRichEditOle *ole = nullptr;
    m_edit.SendMessageW(EM_GETOLEINTERFACE, 0, (LPARAM)&ole);
    if (ole) {
        pictures = ListRichPictures(ole);
        // Without pictures the text and the selection stay untouched.
        if (!pictures.empty()) {
            // A picture takes one character, so its text form shifts what follows: with a
            // two-character form before it, a caret at 5 moves to 6. The positions saved here fit
            // again once the pictures are back.
            m_edit.SendMessageW(EM_EXGETSEL, 0, (LPARAM)&selection);
            ReplacePicturesWithForms(m_edit.m_hWnd, ole);
        }
        ole->Release();
    }
    // The callback fills this buffer; it belongs to this method and is freed on both ways out.
    RichStreamOut out = {nullptr, 0};
    EDITSTREAM stream = {(DWORD_PTR)&out, 0, CMyRichEdit::StreamOutCallback};
    m_edit.SendMessageW(EM_STREAMOUT, SF_RTF | SF_UNICODE, (LPARAM)&stream);
    // The text stays as written (a send that fails leaves it to try again).
    if (!pictures.empty()) {
        // Done before the result is examined, so a failed stream-out gets its pictures back too.
        RestorePictures(m_edit, pictures);
        m_edit.SendMessageW(EM_EXSETSEL, 0, (LPARAM)&selection);
    }
    if (!out.data || stream.dwError) {
        free(out.data);
        return false;
    }
    rtf.assign((const char *)out.data, out.length);
    free(out.data);
    // An empty result counts as a failure.
    return !rtf.empty();
}

void CCompose::SetText(const wchar_t *text)
{
    m_edit.SendMessageW(EM_SETSEL, 0, -1);
    // A null text empties the area.
    m_edit.SendMessageW(EM_REPLACESEL, FALSE, (LPARAM)(text ? text : L""));
}

bool CCompose::OfferText(const wchar_t *text, bool keepDraft)
{
    if (!text || !*text)
        return false;
    // A text of 1024 characters is taken and one of 1025 refused. The test stands before the one
    // for a draft, so an overlong text brings the message box even where the draft would have
    // stayed.
    if (wcslen(text) > (size_t)kComposeMaxText) {
        ShowMessageBox(LoadResString(IDS_MESSAGE_TOO_LONG), MB_OK | MB_ICONERROR);
        return false;
    }
    if (keepDraft && GetTextLength() > 0)
        return false;
    SetText(text);
    return true;
}

void CCompose::InsertEmoticon(int index) { m_edit.InsertEmoticon(index); }

void CCompose::SetFocus()
{
    if (m_edit.IsWindow())
        ::SetFocus(m_edit.m_hWnd);
}

// ---- format ----------------------------------------------------------------------

void CCompose::ApplyComposeFont(bool wholeText)
{
    // Puts the stored font on the control and keeps face, pitch, charset and size in the members
    // that ResetFontAfterSend uses. An empty name or a size of 0 leaves the earlier member values
    // in place.
    _bstr_t face = g_prefsStore.GetComposeFontName();
    if (face.length()) {
        m_face = face;
        m_pitchAndFamily = (BYTE)g_prefsStore.GetComposeFontPitchAndFamily();
        m_charSet = (BYTE)g_prefsStore.GetComposeFontCharset();
        // The box's entry, when the face is installed, brings its own pitch
        // and charset.
        m_toolbar.SelectFace(m_face);
        // A face that is not installed leaves the box with no selection; GetSelectedFont then
        // returns false and the stored pitch and charset stand.
        _bstr_t listed;
        if (m_toolbar.GetSelectedFont(listed, m_pitchAndFamily, m_charSet))
            m_face = listed;
        m_edit.SetFont(m_face, m_pitchAndFamily, m_charSet, wholeText);
    }
    const int points = PixelsToPoints(g_prefsStore.GetComposeFontHeight());
    if (points > 0) {
        m_points = (short)points;
        m_edit.SetFontSize(m_points, wholeText);
    }
    m_edit.SetBold(g_prefsStore.GetComposeFontBold() != 0, wholeText);
    m_edit.SetItalic(g_prefsStore.GetComposeFontItalic() != 0, wholeText);
    m_edit.SetUnderline(g_prefsStore.GetComposeFontUnderline() != 0, wholeText);
    const COLORREF color = g_prefsStore.GetComposeFontColor();
    m_edit.SetTextColor(color, 1);
    // A colour outside the palette is marked as the first command, black, though the text itself
    // has the stored colour.
    m_toolbar.m_currentColor = ComposeColorCommand(color);
    SyncToolbar();
}

// Sets face and size for what is typed next; bold, italic, underline and colour are not touched.
void CCompose::ResetFontAfterSend()
{
    if (m_face.length())
        m_edit.SetFont(m_face, m_pitchAndFamily, m_charSet, false);
    m_edit.SetFontSize(m_points, false);
}

void CCompose::SyncToolbar()
{
    BOOL bold = FALSE, italic = FALSE, underline = FALSE;
    _bstr_t face;
    LONG height = 0;
    BYTE pitch = 0, charSet = 0;
    m_edit.GetSelectionFormat(&bold, &italic, &underline, &face, &height, &pitch, &charSet);
    m_toolbar.SetChecked(ID_BOLD, bold != FALSE);
    m_toolbar.SetChecked(ID_ITALIC, italic != FALSE);
    m_toolbar.SetChecked(ID_UNDERLINE, underline != FALSE);
    // The face goes first because SelectFace may rebuild the size list, and the size has to be
    // chosen from the list of the new face. An empty face or a height of 0 leaves its box as it
    // is.
    if (face.length())
        m_toolbar.SelectFace(face);
    if (height > 0)
        m_toolbar.SelectSize(height);
    m_toolbar.m_currentColor = ComposeColorCommand(m_edit.GetTextColor());
}

// The new state comes from the text at the selection, not from the button, and the button is then
// set to match; this keeps them in step whether a click, which flips the button itself, or another
// command led here. The focus goes back to the text so that typing can go on.
void CCompose::ToggleBold()
{
    BOOL bold = FALSE, italic, underline;
    m_edit.GetSelectionFormat(&bold, &italic, &underline, nullptr, nullptr, nullptr, nullptr);
    m_edit.SetBold(!bold, false);
    m_toolbar.SetChecked(ID_BOLD, !bold);
    SetFocus();
}

void CCompose::ToggleItalic()
{
    BOOL bold, italic = FALSE, underline;
    m_edit.GetSelectionFormat(&bold, &italic, &underline, nullptr, nullptr, nullptr, nullptr);
    m_edit.SetItalic(!italic, false);
    m_toolbar.SetChecked(ID_ITALIC, !italic);
    SetFocus();
}

void CCompose::ToggleUnderline()
{
    BOOL bold, italic, underline = FALSE;
    m_edit.GetSelectionFormat(&bold, &italic, &underline, nullptr, nullptr, nullptr, nullptr);
    m_edit.SetUnderline(!underline, false);
    m_toolbar.SetChecked(ID_UNDERLINE, !underline);
    SetFocus();
}

LRESULT CCompose::OnBold(WORD, WORD, HWND, BOOL &)
{
    ToggleBold();
    return 0;
}

LRESULT CCompose::OnItalic(WORD, WORD, HWND, BOOL &)
{
    ToggleItalic();
    return 0;
}

LRESULT CCompose::OnUnderline(WORD, WORD, HWND, BOOL &)
{
    ToggleUnderline();
    return 0;
}

LRESULT CCompose::OnColor(WORD, WORD id, HWND, BOOL &)
{
    m_edit.SetTextColor(ComposeColorOf(id), 1);
    m_toolbar.m_currentColor = id;
    SetFocus();
    return 0;
}

LRESULT CCompose::OnOverflow(WORD, WORD, HWND, BOOL &)
{
    // The colour submenu takes its radio mark from this member, so it is brought up to date before
    // the menu is built.
    m_toolbar.m_currentColor = ComposeColorCommand(m_edit.GetTextColor());
    m_toolbar.ShowOverflowMenu(m_hWnd);
    return 0;
}

// A face chosen in the box becomes the face of new text and of the
// selection; its sizes are listed with the chosen size kept.
LRESULT CCompose::OnFaceChosen(WORD, WORD, HWND, BOOL &)
{
    // Rebuilds the size list for the new face, keeping the size if that face offers it.
    m_toolbar.OnFaceChanged();
    _bstr_t face;
    if (m_toolbar.GetSelectedFont(face, m_pitchAndFamily, m_charSet)) {
        m_face = face;
        m_edit.SetFont(m_face, m_pitchAndFamily, m_charSet, false);
    }
    return 0;
}

LRESULT CCompose::OnSizeChosen(WORD, WORD, HWND, BOOL &)
{
    const int points = m_toolbar.GetSelectedSize();
    if (points > 0) {
        m_points = (short)points;
        m_edit.SetFontSize(m_points, false);
    }
    return 0;
}

LRESULT CCompose::OnBoxClosed(WORD, WORD, HWND, BOOL &)
{
    SetFocus();
    return 0;
}

LRESULT CCompose::OnBoxDropped(WORD, WORD, HWND box, BOOL &)
{
    if (box)
        ::SetFocus(box);
    return 0;
}

LRESULT CCompose::OnLink(int, LPNMHDR header, BOOL &)
{
    const ENLINK *link = reinterpret_cast<const ENLINK *>(header);
    // The control reports several mouse messages over a link; the release of the left button
    // counts as the click.
    if (link->msg != WM_LBUTTONUP)
        return 0;
    _bstr_t text, open;
    m_edit.GetTextRange(text, link->chrg.cpMin, link->chrg.cpMax);
    // What gets opened is the address ConfirmConnectToInternet hands back, not the text as
    // written; an empty one opens nothing.
    if (text.length() && m_edit.ConfirmConnectToInternet(text, &open) && open.length())
        CShell().Open(m_hWnd, open);
    return 0;
}

LRESULT CCompose::OnDrawItem(UINT, WPARAM, LPARAM lp, BOOL &handled)
{
    // Items the toolbar does not draw go on to the default handling.
    if (!m_toolbar.OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT *>(lp)))
        handled = FALSE;
    return TRUE;
}

LRESULT CCompose::OnMeasureItem(UINT, WPARAM, LPARAM lp, BOOL &handled)
{
    if (!m_toolbar.OnMeasureItem(reinterpret_cast<MEASUREITEMSTRUCT *>(lp)))
        handled = FALSE;
    return TRUE;
}

LRESULT CCompose::OnColorMenu(WORD, WORD, HWND, BOOL &)
{
    m_toolbar.m_currentColor = ComposeColorCommand(m_edit.GetTextColor());
    m_toolbar.ShowColorMenu(m_hWnd);
    return 0;
}

LRESULT CCompose::OnColorDropDown(int, LPNMHDR header, BOOL &handled)
{
    // The map entry matches the toolbar's id, so the button has to be told by its command here.
    if (reinterpret_cast<NMTOOLBARW *>(header)->iItem != ID_TEXT_COLOR) {
        handled = FALSE;
        return TBDDRET_NODEFAULT;
    }
    BOOL unused = TRUE;
    OnColorMenu(0, ID_TEXT_COLOR, nullptr, unused);
    return TBDDRET_DEFAULT;
}

LRESULT CCompose::OnSend(WORD, WORD, HWND, BOOL &)
{
    PostSend();
    return 0;
}

// ---- picker --------------------------------------------------------------------

bool CCompose::CreateEmoticonPicker(HWND owner)
{
    // The size does not matter yet: OnShowPicker places and sizes the popup each time it is shown.
    RECT empty = {0, 0, 0, 0};
    if (!m_picker.Create(owner, empty, nullptr, WS_POPUP | WS_CLIPCHILDREN | WS_BORDER))
        return false;
    m_picker.SetTarget(this, m_hWnd);
    return true;
}

LRESULT CCompose::OnShowPicker(WORD, WORD, HWND, BOOL &)
{
    if (!m_picker.IsWindow())
        return 0;
    RECT bar = {}, mine = {};
    ::GetWindowRect(m_toolbar.GetHandle(), &bar);
    GetWindowRect(&mine);
    const int left = m_toolbar.ButtonLeft(ID_EMOTICONS);
    int x = mine.left + left;
    // In a mirrored window the button's offset counts from the right edge. With the pane's right
    // edge at 500 and an offset of 80, the picker's right edge comes to 420.
    if (DrawsRightToLeft(m_hWnd))
        x = mine.right - left - kEmoticonPickerWidth;
    m_picker.SetWindowPos(HWND_TOP, x, bar.bottom, kEmoticonPickerWidth, kEmoticonPickerHeight, SWP_SHOWWINDOW);
    m_pickerShown = true;
    ::SetFocus(m_picker.m_hWnd);
    return 0;
}

LRESULT CCompose::OnPickerHidden(UINT, WPARAM, LPARAM, BOOL &)
{
    m_pickerShown = false;
    return 0;
}

void CCompose::HidePicker()
{
    if (m_pickerShown && m_picker.IsWindow())
        m_picker.ShowWindow(SW_HIDE);
    m_pickerShown = false;
}

// ---- state -------------------------------------------------------------------

void CCompose::SetEnabled(bool enabled)
{
    // Read-only and not disabled, so the text can still be selected and copied. IsWritable reads
    // this state back from the control's style; no separate flag is kept.
    m_edit.SendMessageW(EM_SETREADONLY, enabled ? FALSE : TRUE, 0);
    m_edit.SetBackgroundColor(enabled, enabled ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE), true);
}

bool CCompose::IsWritable()
{
    return m_edit.IsWindow() && !(m_edit.GetStyle() & ES_READONLY);
}

// One read of the format at the caret, the text removed, and the format
// given back in two calls (all of the empty text, the typing format): the
// wrapper's setters would take a dozen calls, each a pass of the control
// over its text.
void CCompose::Clear()
{
    if (!m_edit.IsWindow())
        return;
    CHARFORMAT2W format = {};
    format.cbSize = sizeof format;
    format.dwMask = CFM_FACE | CFM_CHARSET | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR;
    m_edit.SendMessageW(EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
    // One call: a selection of everything first would be drawn.
    m_edit.SendMessageW(WM_SETTEXT, 0, (LPARAM)L"");
    // The colour as a colour of its own, kept visible; a face the control
    // did not name stays as it is.
    format.dwEffects &= CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE;
    m_edit.AdjustColorToBackground(&format.crTextColor);
    // This first call covers the whole, now empty, text and sets colour and, if it has a name, the
    // face; the second adds size and styles.
    format.dwMask = CFM_COLOR | (format.szFaceName[0] ? CFM_FACE | CFM_CHARSET : 0);
    m_edit.SendMessageW(EM_SETCHARFORMAT, SCF_ALL, (LPARAM)&format);
    format.dwMask = CFM_COLOR | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE |
                    (format.szFaceName[0] ? CFM_FACE | CFM_CHARSET : 0);
    // With no text selected this sets the format of the next character typed.
    m_edit.SendMessageW(EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
    ::InvalidateRect(m_edit.m_hWnd, nullptr, TRUE);
}
