// The client's one wrapper around a rich edit control ("RichEdit20W"):
// every text area of the client that shows or edits formatted text goes
// through it. The owning window creates the control and attaches the
// wrapper to it (SubclassWindow); the control's messages then go to the
// owner's message map under the map id given at construction. The wrapper
// offers text and selection access, character and paragraph formats,
// colours with a contrast rule, find, printing with a heading, the font
// dialog, plain-text paste, emoticon pictures, the conversation drop
// target, the callbacks that stream RTF in and out, and the rule that
// decides whether a clicked link may be opened.
//
// Character positions are UTF-16 code units as the control counts them.
#ifndef MYRICHEDIT_H
#define MYRICHEDIT_H

#include <windows.h>
#include <commdlg.h>
#include <comdef.h>
#include <richedit.h>
#include <richole.h>

#include "tqatlwin.h"

class CDropTarget;

// What StreamOutCallback collects: the bytes written so far, always ended
// by a NUL byte. The owner frees `data` with free().
struct RichStreamOut {
    BYTE *data;
    LONG length;
};

class CMyRichEdit : public CContainedWindowT<CWindow> {
public:
    // A control whose messages the containing object handles under
    // `msgMapId`.
    CMyRichEdit(CMessageMap *object, DWORD msgMapId);
    CMyRichEdit();
    virtual ~CMyRichEdit();

    // ---- text and selection
    long GetTextLength();
    // Characters first to last (-1: to the end); empty when the control
    // gives none or the range is reversed.
    void GetTextRange(_bstr_t &text, long first, long last);
    void GetText(_bstr_t &text);
    bool HasSelection();
    void SelectAll();
    void SetCaretPos(long position);
    // Returns the text length.
    long MoveCaretToEnd();
    void ScrollToTop();
    void ScrollCaret();
    void GetCaretScreenPos(POINT *point);
    int GetLineHeight();
    // Undoable.
    void ReplaceSelection(const wchar_t *text);
    // Empties the text; text typed afterwards keeps the format of the text
    // that was there.
    void ClearText();
    // The Delete key: the selection, or the character after the caret (a
    // beep at the end of the text).
    void DeleteForward();
    // The characters RemoveLeadingText drops from the start; transcripts
    // that drop their oldest part drop this many.
    static constexpr LONG kLeadingChunk = 10240;
    // The first kLeadingChunk characters go.
    void RemoveLeadingText();
    // The conversation view's answer to its query message.
    int AnswerQuery() { return 1; }

    // ---- undo and clipboard
    BOOL CanUndo();
    void Undo();
    void EmptyUndoBuffer();
    void Copy();
    void Cut();
    // Puts the text on the clipboard as plain text; false when the
    // clipboard cannot be had.
    bool CopyText(const wchar_t *text);
    // Text on the clipboard arrives as plain text in the current format;
    // without it, rich text arrives cleaned as a peer's (rtfpaste.h); only
    // without either does the control paste in its own formats. A paste
    // that would pass the control's text limit is refused with a message.
    void Paste();

    // ---- character formats; `wholeText` applies to all of the text instead
    // of the selection
    void GetSelectionFormat(BOOL *bold, BOOL *italic, BOOL *underline, _bstr_t *face, LONG *height,
                            BYTE *pitchAndFamily, BYTE *charSet);
    COLORREF GetTextColor();
    void SetBold(bool on, bool wholeText);
    void SetItalic(bool on, bool wholeText);
    void SetUnderline(bool on, bool wholeText);
    void SetFontSize(short points, bool wholeText);
    // Without a selection the word at the caret (or the typing format).
    void SetFont(const wchar_t *face, BYTE pitchAndFamily, BYTE charSet, bool wholeText);
    // The colour is first kept visible against the background.
    void SetTextColor(COLORREF color, DWORD flags);
    void HighlightSelection();

    // ---- paragraph formats
    // Start and right indent 100 twips, no space before.
    void SetParagraphIndent();

    // ---- colours
    COLORREF GetBackgroundColor();
    void SetBackgroundColor(bool useSystemColor, COLORREF color, bool keepContrast);
    // The selection's black or white text turns to the other when it has
    // the new background's colour.
    void EnsureTextContrast(bool useSystemColor, COLORREF *color);
    // Black or white text on a background of its own colour turns to the
    // other; returns the background colour.
    COLORREF AdjustColorToBackground(COLORREF *color);

    // ---- find, print, font dialog
    void ResetFindPosition();
    void StepFindPosition(short direction);
    // The match's position, or a negative value (with a message) when there
    // is none.
    LONG FindNext(bool matchCase, bool down, const wchar_t *text);
    // 1 when printed, 0 when the print dialog was cancelled.
    int Print(const wchar_t *heading, const wchar_t *subheading);
    bool ChooseFontDlg();

    // ---- pictures, OLE, drop target
    bool GetOleInterface();
    void ReleaseOleInterface();
    // Emoticon `index` of the strip as a picture at the selection; needs
    // the OLE interface.
    bool InsertEmoticon(int index);
    bool RegisterDropTarget();
    void RevokeDropTarget();

    // ---- streaming: EDITSTREAM callbacks
    // cookie: the address of a cursor into a NUL-terminated byte text.
    static DWORD CALLBACK StreamInCallback(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG *count);
    // cookie: the address of a RichStreamOut.
    static DWORD CALLBACK StreamOutCallback(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG *count);

    // ---- links
    // Whether the link may be opened: mail links may, web addresses after
    // the user's stored choice or question, anything else not. *target
    // (when given) gets what to open.
    bool ConfirmConnectToInternet(const wchar_t *link, _bstr_t *target = nullptr);

    // Appended by the views after each line they add.
    _bstr_t m_lineBreak;

protected:
    // The selection's format and colour, as the font dialog and ClearText
    // take them up.
    struct SelectionFormat {
        BOOL bold, italic, underline;
        _bstr_t face;
        LONG height;
        BYTE pitchAndFamily, charSet;
        COLORREF color;
    };
    SelectionFormat ReadSelectionFormat();
    LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return ::SendMessageW(m_hWnd, msg, wp, lp); }
    void SetCharFormat(DWORD mask, DWORD effects, bool wholeText);
    // Applies the colour as it stands.
    void ApplyTextColor(COLORREF color, DWORD flags);
    void SetParagraph(DWORD mask, BYTE lineSpacingRule, LONG spaceBefore);

    CDropTarget *m_dropTarget;
    LONG m_findStart;
    LONG m_findEnd;
    IRichEditOle *m_ole;
};

#endif
