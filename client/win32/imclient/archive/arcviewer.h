// CArcConvViewer: the results window's read-only rich-text view of one
// archived session (the rich-edit child 1442, whose messages go to the
// results window's alternate map). The results window renders each event
// into it as transcript lines; message texts are RTF from other users,
// which is shown only after the shared cleaner (rtfreceived.h).
//
// The transcript operations (notice and plain lines, RTF in and out, the
// event picture, the formatted start time) are those of the conversation
// windows' transcript view, in the few forms this viewer needs.
// Every object that RTF would insert is refused by the control's OLE
// callback, whatever the filter let through.
#ifndef ARCVIEWER_H
#define ARCVIEWER_H

#include <windows.h>
#include <comdef.h>

#include <string>

#include "controls/myrichedit.h"
#include "tqcontract.h"

class ObjectRefusal;

class CArcConvViewer : public CMyRichEdit {
public:
    // The viewer holds at most this many characters; a message that finds
    // it fuller is not shown.
    enum { kFullLength = 62000 };

    CArcConvViewer(CMessageMap *owner, DWORD msgMapId);
    ~CArcConvViewer() override;
    CArcConvViewer(const CArcConvViewer &) = delete;
    CArcConvViewer &operator=(const CArcConvViewer &) = delete;

    // After the control was subclassed: its OLE interface, its default
    // text limit, and the callback that refuses objects.
    bool Init();
    // Before the control goes: the callback and the OLE interface are let
    // go, the hidden converter destroyed.
    void Shutdown();

    // The session shown, held without a reference (the results window's
    // list owns it); null when nothing is shown.
    ITQArcSessionSummary *GetShownSession() const { return m_shown; }
    void SetShownSession(ITQArcSessionSummary *summary) { m_shown = summary; }
    // Empties the text and forgets the shown session.
    void Reset();

    // A message's text (RTF, or plain text from clients that send it):
    // false, after message 509,
    // when the viewer already holds more than kFullLength characters.
    // With "UseSenderFont" on the RTF is shown as it is formatted,
    // otherwise as plain text.
    bool AddRtfText(const wchar_t *rtf);
    // The position after the last character.
    long EndPosition();
    // The emoticon forms of the text from `start` on become their pictures
    // (at most kMaxMessagePictures of them).
    void ReplaceEmoticons(long start);
    // Selects and highlights every place the words occur (case ignored,
    // parts of words too), then puts the caret at the first.
    void HighlightMatches(const wchar_t *words);

    // ---- transcript lines, appended at the end
    // The string `stringId` (0: none) and the text in the notice format of
    // participant colour `colour`, then, when asked, the time of day.
    void AddNoticeLine(DATE time, const wchar_t *text, bool showTime, int colour, UINT stringId);
    // A non-empty text; `senderFormat` chooses the compose font and colour
    // over the default format.
    void AddPlainLine(const wchar_t *text, bool senderFormat);
    // Streams the RTF in; false when the control refused it. A text that
    // is not RTF becomes a plain line in the default format.
    bool InsertRtf(const wchar_t *text);
    // The RTF's text as the control would show it, without a last line
    // break; a text that is not RTF as it is.
    _bstr_t RtfToPlainText(const wchar_t *text);
    // The event picture (bitmap 3114) as a picture object.
    // The event picture at the end of the text, or with `beforeLineEnd`
    // just before the line break that ends it, so that it closes the line.
    void InsertEventImage(bool beforeLineEnd = false);
    // " " string 167 ":  " and the date and time: the transcript's heading.
    static _bstr_t FormatTime(DATE date);

    // Objects in the control (for tests).
    long CountObjects();

private:
    // The caret at the end, after a line break when the text does not end
    // with one.
    void StartLine();
    void MoveToEnd();
    // A message of the rendering straight to the control's own procedure:
    // none of them is one the owner's map takes, and the lines of a long
    // session are many.
    LRESULT Render(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return DefWindowProc(msg, wp, lp); }
    void InsertText(const wchar_t *text, const CHARFORMAT2W &format);
    bool StreamRtf(HWND control, const std::string &rtf, DWORD flags);
    HWND Converter();

    ITQArcSessionSummary *m_shown = nullptr;
    // Whether the text ends in the middle of a line, as far as the viewer's
    // own insertions and the end of streamed RTF tell; otherwise the
    // control is asked.
    enum LineState { kLineDone, kLineOpen, kLineUnknown } m_line = kLineUnknown;
    // At least the text's length: exact after the viewer's own lines, the
    // RTF's size (never less than the text it makes) after streamed RTF.
    // The control is counted only when this passes the full length.
    long m_lengthBound = 0;
    ObjectRefusal *m_refusal = nullptr;
    HWND m_converter = nullptr;
};

#endif
