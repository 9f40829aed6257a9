/*
 * Wraps a rich edit control: text and selection, clipboard, find, pictures, drop target, streaming
 * and the question before a web link opens. Most methods send a message to the control and keep no
 * copy of its text. State lasts between calls only for the find range, the OLE interface and the
 * drop target. GetOleInterface must come before InsertEmoticon, and ReleaseOleInterface and
 * RevokeDropTarget give back what was taken. Paste reads the clipboard itself, so that it can
 * clean rich text and keep to the control's text limit.
 */
#include "myrichedit.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bitmapimage.h"
#include "core/clientseams.h"
#include "controlhost.h"
#include "droptarget.h"
#include "richlink.h"
#include "rtfpaste.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"

// The find range starts as 0 to 0, which is empty; ResetFindPosition opens it to the end of the
// text.
CMyRichEdit::CMyRichEdit(CMessageMap *object, DWORD msgMapId)
    : CContainedWindowT<CWindow>(object, msgMapId), m_lineBreak(L"\r\n"), m_dropTarget(nullptr), m_findStart(0),
      m_findEnd(0), m_ole(nullptr)
{
}

CMyRichEdit::CMyRichEdit()
    : CContainedWindowT<CWindow>(), m_lineBreak(L"\r\n"), m_dropTarget(nullptr), m_findStart(0), m_findEnd(0),
      m_ole(nullptr)
{
}

// The owner revokes the drop target and releases the OLE interface when its
// window is destroyed; what is left of the drop target is only released.
CMyRichEdit::~CMyRichEdit()
{
    if (m_dropTarget)
        m_dropTarget->Release();
}

// ---- text and selection ---------------------------------------------------

long CMyRichEdit::GetTextLength()
{
    // Counts UTF-16 characters with a paragraph end as one, which matches the control's character
    // positions. GetWindowTextLengthW counts a paragraph end as two.
    GETTEXTLENGTHEX length = {GTL_NUMCHARS, 1200};
    return (long)Send(EM_GETTEXTLENGTHEX, (WPARAM)&length, 0);
}

void CMyRichEdit::GetTextRange(_bstr_t &text, long first, long last)
{
    text = L"";
    if (first < 0 || (last != -1 && last < first))
        return;
    // The end position is exclusive, so 3 to 8 yields 5 characters; the buffer gets 7, which
    // leaves room for the terminator. An end of -1 means the end of the text, and the buffer is
    // then sized for the whole text. A negative start or a reversed range has already returned an
    // empty string.
    long size = last == -1 ? GetTextLength() + 1 : last - first + 1;
    std::vector<wchar_t> buffer((size_t)size + 1, 0);
    TEXTRANGEW range = {{first, last}, buffer.data()};
    if (Send(EM_GETTEXTRANGE, 0, (LPARAM)&range) > 0)
        text = buffer.data();
}

void CMyRichEdit::GetText(_bstr_t &text) { GetTextRange(text, 0, -1); }

bool CMyRichEdit::HasSelection()
{
    CHARRANGE range = {0, 0};
    Send(EM_EXGETSEL, 0, (LPARAM)&range);
    return range.cpMin != range.cpMax;
}

void CMyRichEdit::SelectAll()
{
    // This length can exceed the last character position, since it counts paragraph ends as two;
    // the control cuts the selection at the end of its text.
    CHARRANGE range = {0, ::GetWindowTextLengthW(m_hWnd)};
    Send(EM_EXSETSEL, 0, (LPARAM)&range);
}

void CMyRichEdit::SetCaretPos(long position) { Send(EM_SETSEL, (WPARAM)position, position); }

long CMyRichEdit::MoveCaretToEnd()
{
    long n = GetTextLength();
    Send(EM_SETSEL, (WPARAM)n, n);
    return n;
}

void CMyRichEdit::ScrollToTop()
{
    Send(EM_SETSEL, 0, 0);
    Send(EM_SCROLLCARET);
}

void CMyRichEdit::ScrollCaret() { Send(EM_SCROLLCARET); }

void CMyRichEdit::GetCaretScreenPos(POINT *point)
{
    CHARRANGE range = {0, 0};
    Send(EM_EXGETSEL, 0, (LPARAM)&range);
    LRESULT at = Send(EM_POSFROMCHAR, (WPARAM)range.cpMax, 0);
    // The position comes packed in two 16-bit halves. The casts to short keep the sign for a caret
    // scrolled out of view: 0xFFF0 becomes -16, not 65520.
    point->x = (short)LOWORD(at);
    point->y = (short)HIWORD(at);
    ::ClientToScreen(m_hWnd, point);
}

int CMyRichEdit::GetLineHeight()
{
    HDC dc = ::GetDC(m_hWnd);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    ::ReleaseDC(m_hWnd, dc);
    return metrics.tmHeight;
}

// The 1 makes the replacement undoable.
void CMyRichEdit::ReplaceSelection(const wchar_t *text) { Send(EM_REPLACESEL, 1, (LPARAM)text); }

void CMyRichEdit::DeleteForward()
{
    CHARRANGE range = {0, 0};
    Send(EM_EXGETSEL, 0, (LPARAM)&range);
    // Without a selection the character after the caret is selected and then deleted, as the
    // Delete key does; at the end of the text there is none, so it only beeps.
    if (range.cpMin == range.cpMax) {
        if (range.cpMin >= GetTextLength()) {
            g_clientSeams.messageBeep(MB_OK);
            return;
        }
        Send(EM_SETSEL, (WPARAM)range.cpMin, range.cpMax + 1);
    }
    ReplaceSelection(L"");
}

void CMyRichEdit::RemoveLeadingText()
{
    // Drops up to kLeadingChunk characters from the start. The 0 in EM_REPLACESEL keeps this
    // removal out of the undo buffer, and the caret ends up behind the remaining text.
    CHARRANGE range = {0, kLeadingChunk};
    Send(EM_EXSETSEL, 0, (LPARAM)&range);
    Send(EM_REPLACESEL, 0, (LPARAM)L"");
    MoveCaretToEnd();
}

// ---- undo and clipboard -----------------------------------------------------

BOOL CMyRichEdit::CanUndo() { return (BOOL)Send(EM_CANUNDO); }

void CMyRichEdit::Undo() { Send(EM_UNDO); }

void CMyRichEdit::EmptyUndoBuffer() { Send(EM_EMPTYUNDOBUFFER); }

void CMyRichEdit::Copy() { Send(WM_COPY); }

void CMyRichEdit::Cut() { Send(WM_CUT); }

bool CMyRichEdit::CopyText(const wchar_t *text)
{
    // The size is in bytes and includes the terminator, so "abc" takes 8. A null text is copied as
    // an empty one.
    const size_t bytes = (wcslen(text ? text : L"") + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void *chars = memory ? GlobalLock(memory) : nullptr;
    if (!chars) {
        if (memory)
            GlobalFree(memory);
        return false;
    }
    memcpy(chars, text ? text : L"", bytes);
    GlobalUnlock(memory);
    bool copied = false;
    if (OpenClipboard(m_hWnd)) {
        // Once SetClipboardData succeeds the memory belongs to the system and must not be freed
        // here; in every other case it is still this method's to free.
        copied = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory);
        CloseClipboard();
    }
    if (!copied)
        GlobalFree(memory);
    return copied;
}

namespace {

// The clipboard's plain text, read within its block; false when it has none.
bool ReadClipboardText(std::wstring &text)
{
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const wchar_t *chars = data ? (const wchar_t *)GlobalLock(data) : nullptr;
    if (!chars)
        return false;
    // The block comes from another program and may lack a terminator, so the search for the end
    // stops at the size of the block.
    text.assign(chars, wcsnlen(chars, GlobalSize(data) / sizeof(wchar_t)));
    GlobalUnlock(data);
    return true;
}

// The clipboard's rich text, cleaned (empty when what a rich-text format
// holds is no rich text); false when it offers no rich-text format.
bool ReadClipboardRtf(PastedRtf &pasted)
{
    bool offered = false;
    // The formats are tried in this order until one yields rich text. One that is offered but
    // cannot be read still counts as offered, which keeps Paste from falling back to the control's
    // own paste.
    for (const wchar_t *name : {L"Rich Text Format", L"Rich Text Format Without Objects", L"RTF As Text"}) {
        const UINT format = RegisterClipboardFormatW(name);
        if (!format || !IsClipboardFormatAvailable(format))
            continue;
        offered = true;
        HANDLE data = GetClipboardData(format);
        const char *bytes = data ? (const char *)GlobalLock(data) : nullptr;
        if (!bytes)
            continue;
        pasted = ReadPastedRtf(bytes, GlobalSize(data));
        GlobalUnlock(data);
        if (!pasted.rtf.empty())
            break;
    }
    return offered;
}

// The characters the control makes of a text: a CR LF pair is one.
LONG ControlLength(const std::wstring &text)
{
    LONG n = 0;
    // The extra step skips the LF of a pair, so "a", CR, LF, "b" counts as 3. A lone CR or LF
    // counts as one.
    for (size_t i = 0; i < text.size(); i++, n++)
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
            i++;
    return n;
}

} // namespace

void CMyRichEdit::Paste()
{
    std::wstring text;
    PastedRtf rich;
    bool plain = false, formatted = false;
    // Plain text wins, and rich text is read only when there is none. Both are copied out and the
    // clipboard is closed before a message box or the control's own paste, which has to open it
    // again.
    if (OpenClipboard(m_hWnd)) {
        plain = ReadClipboardText(text);
        formatted = !plain && ReadClipboardRtf(rich);
        CloseClipboard();
    }
    if (!plain && !formatted) {
        // Neither text nor rich text: the control's own paste, past the
        // owner's message map, which sends its WM_PASTE here.
        DefWindowProc(WM_PASTE, 0, 0);
        return;
    }
    // A rich-text format that holds no rich text: nothing to paste (the
    // control would read it whole as text).
    if (formatted && rich.rtf.empty())
        return;
    CHARRANGE selection = {0, 0};
    Send(EM_EXGETSEL, 0, (LPARAM)&selection);
    const LONG limit = (LONG)Send(EM_GETLIMITTEXT);
    // The selection is replaced, so its length counts as free: with a limit of 1000, a text of 990
    // and 20 selected, there is room for 1000 - (990 - 20) = 30.
    const LONG room = limit - (GetTextLength() - (selection.cpMax - selection.cpMin));
    // The control would take more than its limit (and take long over it):
    // the paste is refused whole.
    if ((plain ? ControlLength(text) : (LONG)std::min<size_t>(rich.shown, LONG_MAX)) > room) {
        ShowMessageBox(_bstr_t(LoadResString(IDS_MESSAGE_TOO_LONG)), MB_OK | MB_ICONERROR);
        return;
    }
    if (plain) {
        ReplaceSelection(text.c_str());
        return;
    }
    const char *cursor = rich.rtf.c_str();
    // The cookie points to a local variable, which is fine because EM_STREAMIN returns only when
    // the callback has delivered everything. SFF_SELECTION replaces the selection rather than the
    // whole text.
    EDITSTREAM stream = {(DWORD_PTR)&cursor, 0, StreamInCallback};
    Send(EM_STREAMIN, SF_RTF | SFF_SELECTION, (LPARAM)&stream);
    // A reader that made more characters of it than counted: what passes
    // the limit goes from the end of the pasted text.
    const LONG over = GetTextLength() - limit;
    if (over > 0) {
        CHARRANGE end = {0, 0};
        Send(EM_EXGETSEL, 0, (LPARAM)&end);
        // If the text is 5 over the limit and the paste ends at 960, positions 955 to 960 are
        // removed. The lower bound is where the paste began, so text in front of it is never cut.
        CHARRANGE extra = {end.cpMax - over > selection.cpMin ? end.cpMax - over : selection.cpMin, end.cpMax};
        Send(EM_EXSETSEL, 0, (LPARAM)&extra);
        ReplaceSelection(L"");
    }
}

// ---- find -------------------------------------------------------------------------

void CMyRichEdit::ResetFindPosition()
{
    // An end of -1 stands for the end of the text.
    m_findStart = 0;
    m_findEnd = -1;
}

void CMyRichEdit::StepFindPosition(short direction)
{
    // Nonzero moves the start back and zero moves it forward, the reverse of the sense of
    // FindNext's down flag.
    if (direction)
        m_findStart--;
    else
        m_findStart++;
}

LONG CMyRichEdit::FindNext(bool matchCase, bool down, const wchar_t *text)
{
    FINDTEXTEXW find = {};
    find.chrg.cpMin = m_findStart;
    find.chrg.cpMax = m_findEnd;
    find.lpstrText = text;
    DWORD flags = (matchCase ? FR_MATCHCASE : 0) | (down ? FR_DOWN : 0);
    LONG found = (LONG)Send(EM_FINDTEXTEXW, flags, (LPARAM)&find);
    if (found >= 0) {
        Send(EM_EXSETSEL, 0, (LPARAM)&find.chrgText);
        // The next search goes on from the edge of this match: after one at 10 to 14 it starts at
        // 14 going down and at 10 going up. A failed search leaves the start where it was.
        m_findStart = down ? find.chrgText.cpMax : find.chrgText.cpMin;
    } else {
        wchar_t message[1024];
        FormatResText(message, 1024, LoadResString(IDS_FIND_NOT_FOUND), "s", text ? text : L"");
        ShowMessage(message);
    }
    return found;
}

// ---- pictures, OLE, drop target -------------------------------------------------------

bool CMyRichEdit::GetOleInterface() { return Send(EM_GETOLEINTERFACE, 0, (LPARAM)&m_ole) != 0; }

void CMyRichEdit::ReleaseOleInterface()
{
    if (m_ole)
        m_ole->Release();
    // Cleared so that a second call releases nothing, and InsertEmoticon refuses until the
    // interface is fetched again.
    m_ole = nullptr;
}

bool CMyRichEdit::InsertEmoticon(int index)
{
    if (!m_ole)
        return false;
    BitmapImage strip;
    strip.LoadFromResources(IDB_EMOTICONS, true);
    // The frames are square, so the height serves as the width: a strip of 192 by 24 holds 8
    // pictures.
    strip.SetFrameWidth(strip.GetHeight());
    HBITMAP picture = strip.CreateFrameBitmap(GetSysColor(COLOR_WINDOW), index, 0);
    strip.Free();
    if (!picture)
        return false;
    bool inserted = GetControlHost().InsertPicture(m_ole, picture, (DWORD)index);
    // The bitmap remains this method's own and is deleted whether or not the insertion worked.
    DeleteObject(picture);
    return inserted;
}

bool CMyRichEdit::RegisterDropTarget()
{
    RevokeDropTarget();
    m_dropTarget = GetControlHost().NewConversationDropTarget(::GetParent(m_hWnd));
    if (!m_dropTarget)
        return false;
    // This reference belongs to the m_dropTarget pointer and is separate from those the
    // registration holds; RevokeDropTarget or the destructor gives it back.
    m_dropTarget->AddRef();
    return m_dropTarget->Register(m_hWnd);
}

void CMyRichEdit::RevokeDropTarget()
{
    if (!m_dropTarget)
        return;
    // The order matters: revoking drops the lock, and the reference held here keeps the object
    // alive until that call has returned.
    m_dropTarget->Revoke();
    m_dropTarget->Release();
    m_dropTarget = nullptr;
}

// ---- streaming ------------------------------------------------------------------------------

DWORD CALLBACK CMyRichEdit::StreamInCallback(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG *count)
{
    const char **cursor = (const char **)cookie;
    // The cursor belongs to the caller and moves on with each call, so the text goes out in
    // pieces: 10000 bytes asked for in blocks of 4096 give 4096, 4096, 1808 and then 0, which ends
    // the stream. The text must be terminated and cannot contain a zero byte.
    size_t remaining = strlen(*cursor);
    LONG n = remaining < (size_t)size ? (LONG)remaining : size;
    memcpy(buffer, *cursor, (size_t)n);
    *cursor += n;
    *count = n;
    return 0;
}

// Grows the collected data by the new bytes; running out of memory ends the
// stream with an error instead of losing bytes silently.
DWORD CALLBACK CMyRichEdit::StreamOutCallback(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG *count)
{
    RichStreamOut *out = (RichStreamOut *)cookie;
    *count = 0;
    // The total with its terminator has to fit a signed 32-bit length. Any nonzero answer stops
    // the stream.
    if (size < 0 || out->length < 0 || (size_t)out->length + (size_t)size + 1 > 0x7FFFFFFF)
        return 1;
    // The result is stored only after the check, because a failed realloc leaves the old block
    // valid and still owned by out. The extra byte holds a terminator that length does not count.
    BYTE *data = (BYTE *)realloc(out->data, (size_t)out->length + (size_t)size + 1);
    if (!data)
        return 1;
    memcpy(data + out->length, buffer, (size_t)size);
    out->data = data;
    out->length += size;
    out->data[out->length] = 0;
    *count = size;
    return 0;
}

// ---- links ---------------------------------------------------------------------------------

bool CMyRichEdit::ConfirmConnectToInternet(const wchar_t *link, _bstr_t *target)
{
    _bstr_t open;
    RichLinkKind kind = ClassifyRichLink(link, &open);
    // The target is filled in before any question, so the caller receives it even when the answer
    // is no; a refused link gives an empty string.
    if (target)
        *target = kind == RICH_LINK_REFUSED ? _bstr_t(L"") : open;
    // Mail links pass without a question, and whatever is neither web nor mail is turned down.
    if (kind != RICH_LINK_WEB)
        return kind == RICH_LINK_MAIL;
    ControlHost &host = GetControlHost();
    // When the user is no longer to be asked, the stored answer decides.
    if (!host.GetMsgAskToConnectToInternet())
        return host.GetMsgConnectToInternet();
    bool askAgain = true;
    int answer = host.AskConnectToInternet(m_hWnd, &askAgain);
    // Only a yes opens the link; a question left unanswered stores nothing.
    if (answer != IDYES && answer != IDNO)
        return false;
    host.SetMsgAskToConnectToInternet(askAgain);
    host.SetMsgConnectToInternet(answer == IDYES);
    return answer == IDYES;
}
