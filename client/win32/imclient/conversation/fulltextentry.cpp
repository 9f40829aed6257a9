// The transcript's entries: labels, body texts, the file-offer line with
// its link, what a clicked link stands for, and the texts of printing.
#include "fulltextwnd.h"

#include <wchar.h>

#include <string>

#include "controls/richlink.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "participants.h"
#include "provcalls.h"
#include "util/bstrtext.h"

namespace {

// The file-type pictures by extension (lower case).
struct FileIcon {
    const wchar_t *extension;
    UINT bitmap;
};
const FileIcon kFileIcons[] = {
    {L"avi", IDB_FILE_AVI},    {L"bmp", IDB_FILE_BMP},     {L"doc", IDB_FILE_DOC},     {L"docx", IDB_FILE_DOC},
    {L"flv", IDB_FILE_FLV},    {L"gif", IDB_FILE_GIF},     {L"htm", IDB_FILE_HTML},    {L"html", IDB_FILE_HTML},
    {L"jpg", IDB_FILE_JPEG},   {L"jpeg", IDB_FILE_JPEG},   {L"mov", IDB_FILE_MOVIE},   {L"mp4", IDB_FILE_MOVIE},
    {L"mpg", IDB_FILE_MPEG},   {L"mpeg", IDB_FILE_MPEG},   {L"mp3", IDB_FILE_MPEG},    {L"odp", IDB_FILE_ODP},
    {L"ods", IDB_FILE_ODS},    {L"odt", IDB_FILE_ODT},     {L"one", IDB_FILE_ONE},     {L"pdf", IDB_FILE_PDF},
    {L"png", IDB_FILE_PNG},    {L"ppt", IDB_FILE_PPT},     {L"pptx", IDB_FILE_PPT},    {L"txt", IDB_FILE_TXT},
    {L"vsd", IDB_FILE_VSD},    {L"vsdx", IDB_FILE_VSD},    {L"wav", IDB_FILE_AUDIO},   {L"aac", IDB_FILE_AUDIO},
    {L"flac", IDB_FILE_AUDIO}, {L"m4a", IDB_FILE_AUDIO},   {L"m4p", IDB_FILE_AUDIO},   {L"wmv", IDB_FILE_WMV},
    {L"rtf", IDB_FILE_WORD},   {L"xls", IDB_FILE_XLS},     {L"xlsx", IDB_FILE_XLS},    {L"zip", IDB_FILE_ARCHIVE},
    {L"zipx", IDB_FILE_ARCHIVE}, {L"rar", IDB_FILE_ARCHIVE}, {L"tar", IDB_FILE_ARCHIVE}, {L"tgz", IDB_FILE_ARCHIVE},
    {L"gz", IDB_FILE_ARCHIVE}, {L"7s", IDB_FILE_ARCHIVE},
};

// A format of the language library (or of the Part's own text) filled with
// the sender and the time text.
_bstr_t FormatWithSenderAndTime(const wchar_t *format, const CFullTextWndMessage &entry)
{
    std::wstring out(wcslen(format) + entry.m_sender.length() + entry.m_time.length() + 1, L'\0');
    FormatResText(&out[0], out.size(), format, "ss", Text(entry.m_sender), Text(entry.m_time));
    return _bstr_t(out.c_str());
}

} // namespace

bool CFullTextWnd::HasEntryHeader(const CFullTextWndMessage &entry) { return !IsSystemEntry(entry.m_kind); }

_bstr_t CFullTextWnd::FormatSenderLabel(const CFullTextWndMessage &entry)
{
    if (entry.m_kind == kEntryAutoReply)
        return entry.m_sender + LoadResString(IDS_AUTO_REPLY_LABEL) + entry.m_sender;
    return entry.m_sender;
}

_bstr_t FormatJoinLeaveLine(const CFullTextWndMessage &entry)
{
    return FormatWithSenderAndTime(
        entry.m_kind == kEntryJoined ? L"%s joined the conversation %s" : L"%s left the conversation %s", entry);
}

_bstr_t CFullTextWnd::GetEntryText(const CFullTextWndMessage &entry)
{
    switch (entry.m_kind) {
    case kEntryMessage:
    case kEntryAutoReply:
    case kEntryHistory:
        return entry.m_text;
    case kEntryJoined:
    case kEntryLeft:
        return FormatJoinLeaveLine(entry);
    case kEntryOnline:
        return FormatWithSenderAndTime(Text(LoadResString(IDS_PARTNER_ONLINE)), entry);
    case kEntryOffline:
        return FormatWithSenderAndTime(Text(LoadResString(IDS_PARTNER_OFFLINE)), entry);
    default:
        return _bstr_t(L"");
    }
}

UINT CFullTextWnd::GetFileIconId(const wchar_t *fileName)
{
    const wchar_t *dot = fileName ? wcsrchr(fileName, L'.') : nullptr;
    if (!dot)
        return IDB_FILE_OTHER;
    std::wstring extension(dot + 1);
    for (wchar_t &c : extension)
        c = (wchar_t)towlower(c);
    for (const FileIcon &icon : kFileIcons)
        if (extension == icon.extension)
            return icon.bitmap;
    return IDB_FILE_OTHER;
}

_bstr_t CFullTextWnd::FormatFileSize(const wchar_t *size)
{
    if (!size || !*size)
        return _bstr_t(L"");
    unsigned long long n = 0;
    for (const wchar_t *p = size; *p >= L'0' && *p <= L'9' && n < 1000000000000000000ULL; p++)
        n = n * 10 + (unsigned)(*p - L'0');
    const unsigned long long kb = 1024, mb = kb * 1024, gb = mb * 1024;
    std::wstring text;
    if (n <= kb)
        text = std::to_wstring(n) + L"B";
    else if (n <= mb)
        text = std::to_wstring(n / kb + 1) + L"KB";
    else if (n <= gb)
        text = std::to_wstring(n / mb + 1) + L"MB";
    else
        text = std::to_wstring(n / gb + 1) + L"GB";
    return _bstr_t(text.c_str());
}

// The link covers the hidden key "[n]" with the space after it, the
// picture and its second space, the name and its size; the key names the
// offer in this transcript's table.
void CFullTextWnd::AddFileOfferLine(const CFullTextWndMessage &entry)
{
    const int number =
        m_offers.Add(Text(entry.m_fileId), Text(entry.m_fileSize), Text(entry.m_fileHash), Text(entry.m_fileName));
    const FileOffer *offer = m_offers.Get(number);
    const long start = CaretToEnd();
    _bstr_t key = CFileOffers::Key(number);
    Insert(key);
    const long keyEnd = start + (long)key.length();
    if (!InsertFileImage(GetFileIconId(Text(offer->fileName)), 1, 0)) {
        // Without the picture the two spaces still frame its place.
        Insert(L"  ");
    }
    Insert(offer->fileName + L" (" + FormatFileSize(Text(entry.m_fileSize)) + L")");
    CHARRANGE range = {0, 0};
    Send(EM_EXGETSEL, 0, (LPARAM)&range);
    const long end = range.cpMax;
    // The line is complete before it becomes a link: controls that detect
    // addresses check an edited paragraph again, and would take the link
    // off what is no address.
    Insert(m_lineBreak);

    CHARFORMAT2W format = {};
    format.cbSize = sizeof format;
    format.dwMask = CFM_LINK | CFM_LINKPROTECTED;
    format.dwEffects = CFE_LINK | CFE_LINKPROTECTED;
    range = {start, end};
    Send(EM_EXSETSEL, 0, (LPARAM)&range);
    Send(EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
    format.dwMask |= CFM_HIDDEN;
    format.dwEffects |= CFE_HIDDEN;
    range = {start, keyEnd + 1};
    Send(EM_EXSETSEL, 0, (LPARAM)&range);
    Send(EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
    Send(EM_SETSEL, (WPARAM)-1, 0);
    CaretToEnd();
    // What follows is no part of the link.
    ApplyFormat(CFM_LINK | CFM_HIDDEN | CFM_LINKPROTECTED, 0, nullptr, 0, 0);
}

TranscriptLink CFullTextWnd::ResolveLink(const CHARRANGE &range)
{
    TranscriptLink link;
    _bstr_t text;
    GetTextRange(text, range.cpMin, range.cpMax);
    int keyLength = 0;
    long number = CFileOffers::ParseKey(Text(text), &keyLength);
    if (number >= 0) {
        // Only the key the transcript wrote is hidden text; nothing a peer
        // sends can be.
        CHARRANGE before = {0, 0};
        Send(EM_EXGETSEL, 0, (LPARAM)&before);
        CHARRANGE key = {range.cpMin, range.cpMin + keyLength};
        Send(EM_EXSETSEL, 0, (LPARAM)&key);
        CHARFORMAT2W format = {};
        format.cbSize = sizeof format;
        format.dwMask = CFM_HIDDEN | CFM_LINK;
        Send(EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
        Send(EM_EXSETSEL, 0, (LPARAM)&before);
        const bool hidden = (format.dwMask & CFM_HIDDEN) && (format.dwEffects & CFE_HIDDEN);
        link.offer = hidden ? m_offers.Get(number) : nullptr;
        if (link.offer)
            link.kind = TranscriptLink::kFileOffer;
        return link;
    }
    switch (ClassifyRichLink(Text(text), &link.target)) {
    case RICH_LINK_WEB:
        link.kind = TranscriptLink::kWeb;
        break;
    case RICH_LINK_MAIL:
        link.kind = TranscriptLink::kMail;
        break;
    default:
        link.target = L"";
        break;
    }
    return link;
}

_bstr_t CFullTextWnd::FormatTime(const ConvTime &time)
{
    return LoadAppTitle() + L" " + LoadResString(IDS_PRINT_DOCUMENT) + L": " + FormatConvTime(time, false, true);
}

_bstr_t CFullTextWnd::BuildParticipantsLine(CParticipants &participants)
{
    _bstr_t line = LoadResString(IDS_PARTICIPANTS_PREFIX);
    for (int i = 0; i < participants.GetCount(); i++) {
        if (i)
            line += L", ";
        if (CParticipant *p = participants.GetAt(i))
            if (p->m_contact)
                line += ProvContactGetDisplayName(p->m_contact);
    }
    return line;
}
