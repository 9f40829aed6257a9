// Many entries at once (a loaded history): runs of entries go in as one RTF
// stream each, with the formats the line builders give them. Inserting a
// line costs the control about as much as streaming a few hundred: this
// keeps a long history from costing a dozen control calls an entry.
#include "fulltextwnd.h"

#include <stdio.h>

#include <string>

#include "emoticons.h"
#include "rtfreceived.h"
#include "settings/prefsstore.h"
#include "util/clutilfonts.h"
#include "util/bstrtext.h"

namespace {

// Entries of one stream: longer streams cost the control more than their
// length under some rich-edit versions, shorter ones more calls.
const size_t kRunEntries = 100;

// Characters a stream carries as the line builders would insert them: no
// control characters other than line ends and tabs, no surrogates (kept on
// the line-by-line road, which takes anything).
bool Streamable(const wchar_t *text)
{
    for (const wchar_t *p = text; *p; p++) {
        if (*p < 0x20 && *p != L'\r' && *p != L'\n' && *p != L'\t')
            return false;
        if (*p >= 0xD800 && *p <= 0xDFFF)
            return false;
    }
    return true;
}

void AppendColor(std::string &rtf, COLORREF color)
{
    char entry[48];
    snprintf(entry, sizeof entry, "\\red%u\\green%u\\blue%u;", (unsigned)GetRValue(color), (unsigned)GetGValue(color),
             (unsigned)GetBValue(color));
    rtf += entry;
}

void AppendNumber(std::string &rtf, const char *word, long n)
{
    rtf += word;
    rtf += std::to_string(n);
}

} // namespace

void CFullTextWnd::AddMessages(CFullTextWndMessage *const *entries, size_t count)
{
    // The formats of AddMessageHeader and AddMessageText.
    _bstr_t defaultFace;
    GetDefaultLogFont(defaultFace);
    const _bstr_t composeFace = g_prefsStore.GetComposeFontName();
    const bool facesFit = Streamable(Text(defaultFace)) && Streamable(Text(composeFace)) &&
                          !wcschr(Text(defaultFace), L';') && !wcschr(Text(composeFace), L';');
    std::string head = "{\\rtf1\\ansi\\uc1{\\fonttbl{\\f0\\fnil\\fcharset0 ";
    AppendRtfText(head, Text(defaultFace));
    head += ";}{\\f1\\fnil\\fcharset0 ";
    AppendRtfText(head, Text(composeFace));
    head += ";}}{\\colortbl;";
    AppendColor(head, kNoticeGrey);
    AppendColor(head, g_prefsStore.GetComposeFontColor());
    head += "}\n";
    // With one face for headers and bodies (as set up), a stream names it
    // once: each font word in a stream costs some rich-edit versions time
    // in proportion to what the stream put in before it.
    const bool oneFace = !_wcsicmp(Text(defaultFace), Text(composeFace));
    if (oneFace)
        head += "\\f0";
    std::string effects;
    effects += g_prefsStore.GetComposeFontBold() ? "\\b" : "\\b0";
    effects += g_prefsStore.GetComposeFontItalic() ? "\\i" : "\\i0";
    effects += g_prefsStore.GetComposeFontUnderline() ? "\\ul" : "\\ulnone";

    const int headerPoints = DefaultPoints(), systemPoints = ComposePoints(true), bodyPoints = ComposePoints(false);
    // Emoticon forms become pictures as the text goes in, when the setting
    // is on: a picture put in at the end costs a fraction of one put in
    // deep in a long text later (where every line after it moves).
    const bool pictures = g_prefsStore.GetEmoticons() && m_ole;
    std::string rtf;
    bool open = false;
    size_t run = 0;
    bool previousHeader = false;
    // Whether the text already holds a line the next one follows (a form
    // may begin with the line end as its space).
    bool afterLine = GetTextLength() > 0;
    auto flush = [&] {
        if (!open)
            return;
        rtf += "}";
        CaretToEnd();
        const char *cursor = rtf.c_str();
        EDITSTREAM stream = {(DWORD_PTR)&cursor, 0, StreamInCallback};
        Send(EM_STREAMIN, SF_RTF | SFF_SELECTION, (LPARAM)&stream);
        rtf.clear();
        open = false;
        run = 0;
    };
    // One line in `formats` (paragraph and character words); its forms as
    // pictures in the format `applyFormat` gives the insertion point.
    auto addLine = [&](const _bstr_t &line, const std::string &formats, auto applyFormat) {
        // The line as the control keeps it: each line end one CR.
        std::wstring text;
        if (afterLine)
            text += L'\r';
        const size_t offset = text.size();
        for (const wchar_t *p = Text(line); *p; p++) {
            if (*p == L'\r' && p[1] == L'\n')
                continue;
            text += *p == L'\n' ? L'\r' : *p;
        }
        afterLine = true;
        if (!open) {
            rtf = head;
            open = true;
        }
        rtf += formats;
        std::vector<EmoticonHit> hits;
        if (pictures)
            hits = ScanMessageEmoticons(text.c_str(), (int)text.size(), (int)offset);
        size_t from = offset;
        for (size_t k = hits.size(); k-- > 0;) {
            const EmoticonHit &hit = hits[k];
            const size_t at = (size_t)hit.start, end = (size_t)(hit.start + hit.length - 1);
            if (at < from)
                continue;
            AppendRtfText(rtf, text.substr(from, at - from).c_str());
            flush();
            CaretToEnd();
            applyFormat();
            InsertEmoticonPicture(hit.index);
            from = end;
            rtf = head + formats;
            open = true;
        }
        AppendRtfText(rtf, text.substr(from).c_str());
    };
    std::string headerFormats = "\\pard\\li100\\ri100\\sb100\\sl360\\slmult1";
    if (!oneFace)
        headerFormats += "\\f0";
    AppendNumber(headerFormats, "\\fs", headerPoints * 2);
    headerFormats += "\\b0\\i0\\ulnone\\cf1 ";
    // The body formats of a message and of a system line.
    std::string bodyFormats[2] = {"\\pard\\li100\\ri100\\sb0", "\\pard\\li100\\ri100\\sb100"};
    for (int system = 0; system < 2; system++) {
        if (!oneFace)
            bodyFormats[system] += "\\f1";
        AppendNumber(bodyFormats[system], "\\fs", (system ? systemPoints : bodyPoints) * 2);
        bodyFormats[system] += effects;
        bodyFormats[system] += system ? "\\cf1 " : "\\cf2 ";
    }
    for (size_t i = 0; i < count; i++) {
        const CFullTextWndMessage &entry = *entries[i];
        const bool header = HasEntryHeader(entry);
        const _bstr_t headerLine = header ? FormatSenderLabel(entry) + L" " + entry.m_time : _bstr_t(L"");
        const _bstr_t body = entry.m_kind == kEntryFileOffer ? _bstr_t(L"") : GetEntryText(entry);
        if (!facesFit || entry.m_kind == kEntryFileOffer || !Streamable(Text(headerLine)) ||
            !Streamable(Text(body))) {
            flush();
            AddMessage(entry);
            afterLine = true;
            continue;
        }
        // A line without a header among entries with one (a session's
        // separator) starts a new stream: some rich-edit versions take time
        // in proportion to the whole text for every later stream otherwise.
        if (run && !header && previousHeader)
            flush();
        previousHeader = header;
        if (header) {
            // One and a half lines: RTF has no word for the line spacing
            // rule of that name, only this multiple, which looks the same.
            addLine(headerLine + m_lineBreak, headerFormats,
                    [this] { ApplyNoticeFormat(); });
        }
        const bool systemLine = IsSystemEntry(entry.m_kind);
        addLine(body + m_lineBreak, bodyFormats[systemLine ? 1 : 0], [this, systemLine] {
            ApplySenderColor(systemLine);
            ApplyComposeFont(systemLine);
        });
        if (++run == kRunEntries)
            flush();
    }
    flush();
}
