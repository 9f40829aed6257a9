// CFullTextWnd: a transcript rendered into a rich-edit control: message
// entries under a grey header line, notices in the participants' colours,
// file offers as links with a file-type picture, join and leave lines,
// received RTF messages, emoticon pictures in place of their text forms,
// and the pictures and notice lines around a loaded history. The viewers
// of the conversation, history, broadcast and archive windows embed it and
// call the operations below.
//
// Lines are built by setting the format at the insertion point at the end
// of the text and inserting there (EM_REPLACESEL); a message's RTF is
// streamed in, in a conversation with its header line in front of it in the
// same stream (each call costs the control about as much as the stream). Every line ends with the wrapper's "\r\n". An
// append never walks the text: the caret goes to the end without a
// character position (rich-edit controls may take time in proportion to
// the text to find one), so a long transcript appends as fast as a short
// one.
//
// What reaches the control from outside is cleaned first: received RTF
// loses objects, pictures, fields and hidden text (rtfreceived.h); a
// file-offer link carries only the number of a genuine offer of this
// transcript (fileoffers.h); a clicked link resolves to an offer of that
// table, a web or mail address, or nothing (ResolveLink).
//
// Bitmaps and strings named by id come from the language library. GUI
// thread only, apart from the history worker (historyjob.h).
#ifndef FULLTEXTWND_H
#define FULLTEXTWND_H

#include <windows.h>
#include <comdef.h>

#include <string>
#include <vector>

#include "controls/myrichedit.h"
#include "convmodel.h"
#include "convtime.h"
#include "emoticons.h"
#include "fileoffers.h"
#include "rtfshown.h"
#include "transcriptentry.h"

class CParticipants;
class HistoryJob;

// The transcript protocol of the viewers (their control's message map).
// Entries, names and ranges travel by the ids of posted or lent payloads
// (util/postpayload.h).
enum TranscriptMessage : UINT {
    WM_TRANSCRIPT_ADDENTRY = WM_USER + 1000,      // 2024: one CFullTextWndMessage
    WM_TRANSCRIPT_EMOTICON = WM_USER + 1001,      // 2025: emoticon wParam at the selection (lParam 17)
    WM_TRANSCRIPT_GETTEXT = WM_USER + 1002,       // 2026: a new BSTR of the whole text
    WM_TRANSCRIPT_SELECT = WM_USER + 1003,        // 2027: lParam a CHARRANGE to select
    WM_TRANSCRIPT_LOADED = WM_USER + 1004,        // 2028: the history load finished
    WM_TRANSCRIPT_BADHISTORY = WM_USER + 1005,    // 2029: an unreadable history file
    WM_TRANSCRIPT_ADDENTRIES = WM_USER + 1006,    // 2030: an array of entries and its count
};

// What a clicked link in a transcript stands for.
struct TranscriptLink {
    enum Kind { kRefused, kWeb, kMail, kFileOffer };
    Kind kind = kRefused;
    // kWeb and kMail: exactly the address to open ("http://" before a
    // "www." address); empty otherwise.
    _bstr_t target;
    // kFileOffer: the offer of this transcript's table.
    const FileOffer *offer = nullptr;
};

class CFullTextWnd : public CMyRichEdit {
public:
    // The user value of the file-type, event and history pictures.
    static const DWORD kNotAnEmoticon = 0xFFFFFFFF;
    // The colour of notice lines and system entries.
    static const COLORREF kNoticeGrey = 0x969696;

    // The control as a contained window of `owner`, its messages under
    // `msgMapId`.
    CFullTextWnd(CMessageMap *owner, DWORD msgMapId);
    CFullTextWnd();
    virtual ~CFullTextWnd();

    // After the window was created: the OLE interface, link and
    // protected-text notifications, automatic URL detection, the default
    // text limit and the paragraph indent. The control's default character
    // format becomes the transcript's default format: received RTF that
    // leaves a format out starts from it (some controls default to a bold
    // system font).
    void Reset();

    // ---- formats of the insertion point
    // The interface face, no bold, italic or underline, the compose size
    // less 3 points (at least 8).
    void ApplyDefaultFormat();
    // The default format in grey.
    void ApplyNoticeFormat();
    // The default format in participant colour `index` (modulo 10), or in
    // the window-text colour.
    void ApplyParticipantColor(int index, bool useSystemColor);
    // The compose face and effects; its size (3 points less on a system
    // line), at least 8.
    void ApplyComposeFont(bool systemLine);
    // Grey on a system line, else the compose colour.
    void ApplySenderColor(bool systemLine);

    // ---- lines, added at the end
    // Header line (types 0, 1 and 9) then the body.
    void AddMessage(const CFullTextWndMessage &entry);
    void AddMessageHeader(const CFullTextWndMessage &entry);
    void AddMessageText(const CFullTextWndMessage &entry);
    // The entries in order, each as AddMessage adds it: runs of entries go
    // in as one RTF stream each; an entry with a file offer, or with text a
    // stream would not carry alike, line by line. The caller stops drawing
    // around it as around the single appends.
    void AddMessages(CFullTextWndMessage *const *entries, size_t count);
    // String `stringId` (when not 0) and the text in participant colour
    // `colorIndex`, then the time (time only, in brackets) when asked.
    void AddNoticeLine(const ConvTime &time, const wchar_t *text, bool showTime, int colorIndex, UINT stringId);
    // 0 (and nothing added) for an empty text, else 1.
    int AddPlainLine(const wchar_t *text, bool systemLine);
    // A received message (8-bit RTF; replaced by what was shown of it when
    // the sender's colours were adjusted; a text that is not RTF shows as
    // a plain line). Over 62,000 characters the transcript first loses its
    // oldest 10,240 (telling the user once). A long message shows its
    // beginning and a grey line that tells how much is not shown
    // (rtfshown.h).
    bool AddRtfMessage(std::string &rtf);
    // A conversation's message entry: the header line as AddNoticeLine adds
    // it (no string) and the message as AddRtfMessage adds it, in one
    // stream where the message's RTF allows (rtflead.h), else line by
    // line. `bodyStart` gets the position of the message's first character.
    bool AddMessageEntry(const ConvTime &time, const wchar_t *sender, bool showTime, int colorIndex,
                         std::string &rtf, long *bodyStart);
    // After AddRtfMessage: true when the message was shortened, with its
    // whole text (as the control would show it) in `text`; once.
    bool TakeShortenedText(_bstr_t &text);
    // String `stringId` and the names joined by ", ", in red.
    void AddNameListLine(UINT stringId, const std::vector<_bstr_t> &names);
    // Bitmap 3114 and a line end; bitmap 3148 alone.
    void InsertEventImage() { InsertBitmap(3114, true); }
    void InsertBitmapOnly() { InsertBitmap(3148, false); }
    // A bitmap of the language library as a picture at the end; false when
    // it cannot be loaded or inserted. The transcript's own pictures carry
    // kNotAnEmoticon as their user value, so that their text is no
    // emoticon's.
    bool InsertBitmap(UINT id, bool lineEnd);
    // Frame `frameIndex` of a strip of `frameCount` frames, drawn on the
    // window colour, between two spaces.
    bool InsertFileImage(UINT id, int frameCount, int frameIndex);

    // ---- RTF and text
    // Streams RTF in at the selection of this control (or of `target`),
    // cleaned of what a peer must not plant (a text that is not RTF goes in
    // as its text); true when the control took it.
    bool InsertRtf(const char *rtf, HWND target = nullptr);
    // The RTF's text through a hidden rich-edit control, one trailing CR
    // dropped; empty when no control can be made.
    static _bstr_t RtfToPlainText(const char *rtf);
    // The colour rule of the transcript's background (rtfreceived.h).
    std::string AdjustRtfColors(const std::string &rtf);
    // Emoticon text forms of the region from `start` (or the last `count`
    // characters when `start` lies beyond the text) to the end, one
    // message, become pictures, while the setting "Emoticons" is on: the
    // first kMaxMessagePictures of them (emoticons.h). Returns 1. Inside a
    // batch the forms stay text until the batch ends, and only those still
    // in the transcript then become pictures: a picture costs far more than
    // a line, and a long batch drops most of its beginning (AddRtfMessage).
    // Until then positions inside the batch count a form's characters.
    // Outside a batch (and at its end) they go in slices of bounded time,
    // the first at once, the rest from a timer; until they are in, the
    // forms count as above.
    int ReplaceEmoticons(long start, long count);
    // The region ReplaceEmoticons(start, 0) reads holds emoticon forms
    // (whatever the setting, which costs more to read than the text).
    bool HasEmoticonForms(long start);
    // The whole text with each picture as its emoticon's short text form.
    void GetTextWithEmoticons(_bstr_t &text);
    // Puts (on) or takes away (off) the time after each entry's sender name,
    // walking the entries from position `start`.
    bool ShowTimestamps(CConvParts &entries, bool on, long start);
    // Scrolls a line up and down again (posted), to repaint the scroll
    // position.
    void NudgeScroll();
    // Many entries at once (a loaded history, an array of entries), or the
    // lines of one entry: the control stops drawing until the outermost
    // batch ends, then shows its end. A visible control redraws on every
    // insertion, which costs far more than the insertion itself.
    void BeginBatch();
    void EndBatch();
    bool InBatch() const { return m_batch > 0; }
    // Emoticon forms still wait to become pictures (ReplaceEmoticons and
    // the batch's end put them in slices); FlushEmoticons ends the wait.
    bool PicturesPending() const { return !m_pendingEmoticons.empty(); }
    // The notice that the transcript lost its oldest part, when a received
    // message has made it due: shown once, after that message is whole in
    // the transcript and outside a batch, since the box takes further
    // messages in while it is open.
    void ShowTrimNotice();

    // ---- links
    // What the link at `range` (from an EN_LINK notice) stands for: a file
    // offer of this transcript (its hidden key names one of the table), a
    // web or mail address, or nothing.
    TranscriptLink ResolveLink(const CHARRANGE &range);
    CFileOffers &Offers() { return m_offers; }

    // ---- entries
    static bool HasEntryHeader(const CFullTextWndMessage &entry);
    // Colour `index` of the participants' (modulo 10), or the window-text
    // colour.
    static COLORREF ParticipantColor(int index, bool useSystemColor);
    static bool IsSystemEntry(long type) { return type != 0 && type != 1 && type != 9; }
    static _bstr_t FormatSenderLabel(const CFullTextWndMessage &entry);
    // The body text by type (file offers excepted).
    static _bstr_t GetEntryText(const CFullTextWndMessage &entry);
    static UINT GetFileIconId(const wchar_t *fileName);
    // 1024 → "1024B", 1025 → "2KB" ...; empty for an empty size.
    static _bstr_t FormatFileSize(const wchar_t *size);

    // ---- print texts
    // The application title, string 167, ": " and the date and time.
    static _bstr_t FormatTime(const ConvTime &time);
    static _bstr_t FormatEntryTime() { return FormatTime(ConvTime::Valid(ConvTimeNow())); }
    // String 206 and the participants' display names joined by ", ".
    static _bstr_t BuildParticipantsLine(CParticipants &participants);

    // ---- history loading
    void LoadHistoryAsync(const wchar_t *file, int historyType, int first, int second);
    void StartHistoryLoad(const wchar_t *file, int historyType);
    bool IsReady() const { return m_historyWorker == nullptr; }
    // Cancels a running load and empties the text.
    void OnHistoryLoaded();
    // After the completion message: the notice or the caret at the end,
    // then the worker is waited for and deleted.
    void FinishHistoryLoad(bool show, bool withNotice, int historyType);
    void AddHistoryNotice(int historyType);
    HistoryJob *GetHistoryWorker() const { return m_historyWorker; }

    bool m_longTextNoticeShown = false;
    bool m_longTextNoticeOff = false;
    bool m_longTextNoticeDue = false;
    BYTE m_textSizeLevel = 3;

protected:
    // Puts an empty selection at the end without a character position;
    // returns the text length.
    long CaretToEnd();
    // Inserts at the selection, no undo.
    void Insert(const wchar_t *text);
    // One character format at the insertion point (or as `scope` says).
    void ApplyFormat(DWORD mask, DWORD effects, const wchar_t *face, int points, COLORREF color,
                     WPARAM scope = SCF_SELECTION);
    int DefaultPoints();
    int ComposePoints(bool systemLine);
    void AddFileOfferLine(const CFullTextWndMessage &entry);
    // Streams the RTF in at the end, the message's first paragraph (`lead`
    // characters into the stream) indented.
    bool StreamAtEnd(const std::string &rtf, long lead = 0);
    // A notice line's text: string `stringId` (when not 0) and `text`, with
    // a right-to-left mark where the parent draws right to left.
    std::wstring NoticeLineText(const wchar_t *text, UINT stringId);
    // Drops the oldest part when the text, with `adding` characters more,
    // passes the bound of a transcript; once due, the user is told.
    void TrimForMessage(long adding);
    // What the control shows of a received message (rtfshown.h), the
    // shortened text kept; `rich` tells whether it is RTF at all.
    ShownRtf TakeShownRtf(const std::string &rtf, bool &rich);
    // The grey line under a shortened message.
    void AddShortenedNotice(size_t hidden);
    void DeleteWorker(bool stop);

    // The picture of emoticon `index` at the selection, from frames made
    // once per window colour (making a frame from the strip costs about as
    // much as inserting it).
    bool InsertEmoticonPicture(int index);
    void FreeEmoticonFrames();
    // The forms of the region ReplaceEmoticons(start, count) reads, with
    // the region's first position and its text.
    std::vector<EmoticonHit> FindRegionForms(long start, long count, long &base, std::wstring &text);
    // The waiting forms become pictures, last to first, all of them now; a
    // form whose text was changed in between is left alone.
    void FlushEmoticons();
    // Waiting forms become pictures for up to `budgetMs` (at least one);
    // true when none waits any more. The selection keeps its text.
    bool InsertPictureSlice(double budgetMs);
    // A slice now, then one on each tick of a timer until none waits, so
    // that the window answers input in between (a line of 64 pictures
    // takes the control a good part of a second).
    void InsertPictureSlices();
    void StopPictureTimer();
    static void CALLBACK PictureSliceTimer(HWND window, UINT, UINT_PTR id, DWORD);
    // How long one slice of pictures may hold the thread once it has put in
    // its first few (fulltextemoticons.cpp).
    static constexpr double kPictureSliceMs = 25;
    // The text length as it will be once the batch's forms are pictures.
    long PictureTextLength() { return GetTextLength() - m_pendingExtra; }
    // Drops the oldest `chunk` characters (counted with pictures), with the
    // forms waiting among them.
    void TrimLeadingText(long chunk);
    // Empties the text, with the forms waiting in it.
    void ClearTranscript();

    HistoryJob *m_historyWorker = nullptr;
    CFileOffers m_offers;
    int m_batch = 0;
    HBITMAP m_emoticonFrames[kEmoticonCount] = {};
    COLORREF m_framesColor = CLR_INVALID;
    // The emoticon forms waiting for the end of the batch, in text order:
    // the form's range and the emoticon.
    struct PendingEmoticon {
        CHARRANGE range;
        int index;
        std::wstring form;
    };
    std::vector<PendingEmoticon> m_pendingEmoticons;
    // The characters the waiting forms have beyond one a picture.
    long m_pendingExtra = 0;
    // The timer of the slices runs.
    bool m_pictureTimer = false;
    // The last received message was shortened; its whole text.
    bool m_shortened = false;
    std::wstring m_shortenedText;
};

// Turns the text forms of a viewer's transcript into pictures through the
// viewer's messages (2026, 2027, 2025) while the worker is not stopped,
// then posts the completion message (2028) with the worker's values.
void ReplaceEmoticonsInViewer(HistoryJob *worker, HWND viewer);

// A join or leave line: its format with the sender and the time text.
_bstr_t FormatJoinLeaveLine(const CFullTextWndMessage &entry);

#endif
