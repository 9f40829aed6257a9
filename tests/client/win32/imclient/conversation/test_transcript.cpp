// The transcript renderer on the real rich-edit control: message entries,
// notices and file offers as the Parts draw them, emoticon pictures and
// their text forms, received RTF, the links a click may follow, time
// stamps and the history worker.
#include <gtest/gtest.h>

#include <richole.h>

#include <algorithm>
#include <string>
#include <vector>

#include "conversation/convmodel.h"
#include "conversation/emoticonpicker.h"
#include "conversation/historyjob.h"
#include "conversation/imagedataobject.h"
#include "conversation/richpictures.h"
#include "conversation/rtfshown.h"
#include "rtfreceived.h"
#include "convtest.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "settings/prefsstore.h"
#include "util/clutilfonts.h"
#include "util/postpayload.h"
#include "support/provtest.h"

namespace {

using conv::kNoon;
using conv::Str;

const COLORREF kGrey = 0x969696;

CFullTextWndMessage Entry(long kind, const wchar_t *sender, const wchar_t *text, const wchar_t *time = L"(12:00:00)")
{
    return CFullTextWndMessage(sender, time, text, kind, L"", L"", L"", L"");
}

class Transcript : public conv::TranscriptTest {
protected:
    // Every character: itself, its format, its paragraph's and where it is.
    std::vector<std::wstring> Look()
    {
        view().ScrollToTop();
        std::vector<std::wstring> out;
        const std::wstring text = Text();
        for (long i = 0; i < (long)text.size(); i++) {
            CHARFORMAT2W f = FormatAt(i);
            PARAFORMAT2 p = ParagraphAt(i);
            POINTL at = {};
            view().SendMessage(EM_POSFROMCHAR, (WPARAM)&at, i);
            // One and a half lines reach a stream as RTF's multiple, which
            // controls read back in forms of their own: whether a line is
            // spaced is compared here, the layout by the positions.
            wchar_t line[400];
            swprintf(line, 400, L"%ld '%lc' %ls %ld %08lx %06lx %d | %ld %ld %ld %ld %ls %d | %ld,%ld", i,
                     text[(size_t)i], f.szFaceName, f.yHeight,
                     f.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_LINK | CFE_HIDDEN | CFE_PROTECTED),
                     f.crTextColor, f.bCharSet, p.dxStartIndent, p.dxOffset, p.dxRightIndent, p.dySpaceBefore,
                     p.bLineSpacingRule ? L"spaced" : L"single", p.wAlignment, at.x, at.y);
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(Transcript, AFormattedMessageWithAnEmoticonAndALink)
{
    // As the conversation window shows a received message: the sender's
    // line with the time, the RTF, then its emoticons as pictures.
    view().AddNoticeLine(ConvTime::Valid(kNoon), L"Bob Demo", true, 1, 0);
    const long start = view().GetTextLength();
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red200\\green0\\blue0;}"
                      "\\f0\\fs20 Hi \\b bold\\b0  \\i it\\i0  \\cf1 red\\cf0  :) see www.example.com now\\par}";
    ASSERT_TRUE(view().AddRtfMessage(rtf));
    view().ReplaceEmoticons(start, 0);

    const std::wstring text = Text();
    EXPECT_EQ(0u, text.find(L"Bob Demo (")) << text;
    EXPECT_NE(std::wstring::npos, text.find(L"Hi bold it red ")) << text;
    EXPECT_EQ(std::wstring::npos, text.find(L":)")) << "the form became a picture";
    EXPECT_EQ(std::vector<DWORD>{0}, PictureUsers());

    // Header: the name in participant colour 1, the time in grey.
    EXPECT_EQ(0x297321u, FormatAt(0).crTextColor);
    EXPECT_EQ(kGrey, FormatAt(Find(L"(") + 1).crTextColor);
    EXPECT_EQ(1, ParagraphAt(0).bLineSpacingRule);
    // Body: the sender's formats.
    EXPECT_TRUE(FormatAt(Find(L"bold")).dwEffects & CFE_BOLD);
    EXPECT_FALSE(FormatAt(Find(L"Hi")).dwEffects & CFE_BOLD);
    EXPECT_TRUE(FormatAt(Find(L"it ")).dwEffects & CFE_ITALIC);
    EXPECT_EQ(RGB(200, 0, 0), FormatAt(Find(L"red")).crTextColor);
    EXPECT_EQ(100, ParagraphAt(start).dxStartIndent);

    // The address is a link that opens as http.
    const long at = Find(L"www.example.com");
    ASSERT_GT(at, 0);
    EXPECT_TRUE(FormatAt(at).dwEffects & CFE_LINK);
    TranscriptLink link = view().ResolveLink({at, at + 15});
    EXPECT_EQ(TranscriptLink::kWeb, link.kind);
    EXPECT_EQ(L"http://www.example.com", Str(link.target));
    wb::Pump();
}

TEST_F(Transcript, EntriesByTypeWithHeaderAndSystemLines)
{
    const std::wstring autoReply = L"Ann" + Str(LoadResString(IDS_AUTO_REPLY_LABEL)) + L"Ann (12:00:00)\raway\r";
    struct Case {
        long kind;
        const wchar_t *text;
        std::wstring shown; // what the entry adds
        bool header;
    } const cases[] = {
        {0, L"hello", L"Ann (12:00:00)\rhello\r", true},
        {1, L"away", autoReply, true},
        {3, L"", L"Ann joined the conversation (12:00:00)\r", false},
        {4, L"", L"Ann left the conversation (12:00:00)\r", false},
        {8, L"from history", L"from history\r", false},
        {2, L"lost", L"\r", false},
    };
    for (const Case &c : cases) {
        view().ClearText();
        view().AddMessage(Entry(c.kind, L"Ann", c.text));
        const std::wstring shown = Text();
        EXPECT_EQ(c.shown, shown) << "type " << c.kind;
        EXPECT_EQ(c.header, CFullTextWnd::HasEntryHeader(Entry(c.kind, L"", L"")));
        // A header line and system lines are grey; a message body takes the
        // compose colour.
        const long last = (long)shown.size() - 2;
        if (c.header) {
            EXPECT_EQ(kGrey, FormatAt(0).crTextColor);
            EXPECT_NE(kGrey, FormatAt(last).crTextColor);
            EXPECT_EQ(0, ParagraphAt(last).dySpaceBefore);
        } else if (last >= 0) {
            EXPECT_EQ(kGrey, FormatAt(last).crTextColor);
            EXPECT_EQ(100, ParagraphAt(last).dySpaceBefore);
        }
    }
    // Presence lines take their formats from the language library: name
    // first, time second.
    view().ClearText();
    view().AddMessage(Entry(6, L"Ann", L""));
    EXPECT_EQ(L"Ann went offline (12:00:00)\r", Text());
    view().ClearText();
    view().AddMessage(Entry(5, L"Ann", L""));
    EXPECT_EQ(L"Ann is online again (12:00:00)\r", Text());
}

TEST_F(Transcript, FileOfferIsALinkToAGenuineOfferOfThisTranscript)
{
    CFullTextWndMessage offer(L"Bob", L" (12:00:00)", L"", 9, L"C:\\docs\\Q3 Report.PDF", L"fid-7", L"2048", L"hash-7");
    view().AddMessage(offer);
    const std::wstring text = Text();
    // Key, space, picture, space, the name made safe and its size.
    const long key = Find(L"[0]");
    ASSERT_GT(key, 0) << text;
    EXPECT_EQ((size_t)key, text.find(L"[0] ")) << text;
    EXPECT_EQ((size_t)key + 6, text.find(L"Q3 Report.PDF (3KB)\r")) << text;
    EXPECT_EQ(std::wstring::npos, text.find(L"fid-7")) << "no offer data in the text";
    EXPECT_EQ(std::vector<DWORD>{CFullTextWnd::kNotAnEmoticon}, PictureUsers());
    EXPECT_EQ(IDB_FILE_PDF, CFullTextWnd::GetFileIconId(L"Q3 Report.PDF"));

    // The key and its space are hidden; all of it is one protected link.
    const long end = Find(L"(3KB)") + 5;
    for (long i = key; i < end; i++) {
        CHARFORMAT2W f = FormatAt(i);
        EXPECT_TRUE(f.dwEffects & CFE_LINK) << i;
        EXPECT_EQ(i <= key + 3, (f.dwEffects & CFE_HIDDEN) != 0) << i;
    }
    TranscriptLink link = view().ResolveLink({key, end});
    ASSERT_EQ(TranscriptLink::kFileOffer, link.kind);
    EXPECT_EQ(L"fid-7", Str(link.offer->fileId));
    EXPECT_EQ(L"2048", Str(link.offer->fileSize));
    EXPECT_EQ(L"hash-7", Str(link.offer->fileHash));
    EXPECT_EQ(L"Q3 Report.PDF", Str(link.offer->fileName));

    // A peer's text that looks like an offer link opens nothing: its key is
    // no hidden text, its number names no offer or not this one.
    std::string forged = "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"[0] x\"}{\\fldrslt [0] evil.exe (1B)}}"
                         " and [5] other.exe\\par}";
    view().AddRtfMessage(forged);
    const long fake = Find(L"[0] evil.exe");
    ASSERT_GT(fake, 0) << Text();
    EXPECT_FALSE(FormatAt(fake).dwEffects & CFE_LINK);
    EXPECT_EQ(TranscriptLink::kRefused, view().ResolveLink({fake, fake + 16}).kind);
    const long other = Find(L"[5] other");
    EXPECT_EQ(TranscriptLink::kRefused, view().ResolveLink({other, other + 13}).kind);
    EXPECT_EQ(1u, view().Offers().GetCount());
    wb::SavePng(wb::PrintWindows({bench.hwnd()}), wb::ScreenshotDir() + "/transcript-file-offer.png");
}

TEST(FileOffers, NamesAreMadeSafeAndKeysRead)
{
    struct Case {
        const wchar_t *offered, *safe;
    } const cases[] = {
        {L"report.txt", L"report.txt"},
        {L"..\\..\\windows\\system32\\evil.dll", L"evil.dll"},
        {L"/etc/passwd", L"passwd"},
        {L"C:autoexec.bat", L"Cautoexec.bat"},
        {L"a*b?c\"d<e>f|g.txt", L"abcdefg.txt"},
        {L"tab\there\x01.txt", L"tabhere.txt"},
        {L"CON", L"file"},
        {L"nul.txt", L"file"},
        {L"com1 .log", L"file"},
        {L"LPT9", L"file"},
        {L"COM10", L"COM10"},
        {L"name. . ", L"name"},
        {L"..", L"file"},
        {L"", L"file"},
        {nullptr, L"file"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.safe, Str(SafeOfferFileName(c.offered)));

    int length = 0;
    EXPECT_EQ(12, CFileOffers::ParseKey(L"[12] x", &length));
    EXPECT_EQ(4, length);
    for (const wchar_t *bad : {L"[] x", L"[1 2]", L"[-1]", L"[1234567890]", L" [1]", L"[1", L"x[1]"})
        EXPECT_EQ(-1, CFileOffers::ParseKey(bad, &length)) << std::wstring(bad).c_str();
    CFileOffers offers;
    EXPECT_EQ(0, offers.Add(L"a", L"1", L"h", L"x"));
    EXPECT_EQ(1, offers.Add(L"b", L"2", L"h", L"y"));
    EXPECT_TRUE(offers.Get(1));
    EXPECT_FALSE(offers.Get(2));
    EXPECT_FALSE(offers.Get(-1));
}

TEST(FileOffers, SizesAndPicturesByExtension)
{
    struct Size {
        const wchar_t *size, *shown;
    } const sizes[] = {
        {L"", L""},           {L"0", L"0B"},           {L"1024", L"1024B"},
        {L"1025", L"2KB"},    {L"2048", L"3KB"},       {L"1048576", L"1025KB"},
        {L"1048577", L"2MB"}, {L"1073741824", L"1025MB"}, {L"1073741825", L"2GB"},
    };
    for (const Size &s : sizes)
        EXPECT_EQ(s.shown, Str(CFullTextWnd::FormatFileSize(s.size))) << std::wstring(s.size).c_str();
    struct Icon {
        const wchar_t *name;
        UINT bitmap;
    } const icons[] = {
        {L"movie.AVI", IDB_FILE_AVI},  {L"a.docx", IDB_FILE_DOC},  {L"page.HTM", IDB_FILE_HTML},
        {L"song.flac", IDB_FILE_AUDIO}, {L"x.tar.gz", IDB_FILE_ARCHIVE}, {L"x.7s", IDB_FILE_ARCHIVE},
        {L"x.7z", IDB_FILE_OTHER},     {L"noextension", IDB_FILE_OTHER}, {L"x.", IDB_FILE_OTHER},
        {L"notes.rtf", IDB_FILE_WORD}, {L"sheet.xlsx", IDB_FILE_XLS}, {L"d.vsdx", IDB_FILE_VSD},
    };
    for (const Icon &i : icons)
        EXPECT_EQ(i.bitmap, CFullTextWnd::GetFileIconId(i.name)) << std::wstring(i.name).c_str();
}

TEST_F(Transcript, EmoticonsOfTheRegionOnlyAndTheirTextForms)
{
    view().AddPlainLine(L"before :) stays", false);
    const long start = view().GetTextLength();
    view().AddPlainLine(L"now :( and O:) and ;-) end", false);
    EXPECT_EQ(1, view().ReplaceEmoticons(start, 0));
    EXPECT_EQ((std::vector<DWORD>{1, 8, 2}), PictureUsers());
    EXPECT_NE(std::wstring::npos, Text().find(L"before :) stays"));

    // A start beyond the text scans the last `count` characters.
    view().AddPlainLine(L"tail :D", false);
    view().ReplaceEmoticons(100000, 4);
    EXPECT_EQ((std::vector<DWORD>{1, 8, 2, 6}), PictureUsers());

    // The text taken out has the short forms where the pictures are; the
    // control keeps its pictures.
    _bstr_t forms;
    view().GetTextWithEmoticons(forms);
    EXPECT_NE(std::wstring::npos, Str(forms).find(L"now  :( and  O:) and  ;) end")) << Str(forms);
    EXPECT_NE(std::wstring::npos, Str(forms).find(L"tail  :D"));
    EXPECT_EQ(4, Objects());

    // Before RTF is taken out the pictures become their forms, last to
    // first, so the RTF carries them as text.
    IRichEditOle *ole = nullptr;
    view().SendMessage(EM_GETOLEINTERFACE, 0, (LPARAM)&ole);
    ASSERT_TRUE(ole);
    EXPECT_EQ(4, ReplacePicturesWithForms(view().m_hWnd, ole));
    ole->Release();
    EXPECT_EQ(0, Objects());
    std::string rtf = RtfOut();
    EXPECT_NE(std::string::npos, rtf.find("now  :( and  O:) and  ;) end")) << rtf;
    EXPECT_NE(std::wstring::npos, Text().find(L"tail  :D"));
}

TEST_F(Transcript, TheTranscriptsOwnPicturesHaveNoTextForm)
{
    view().AddPlainLine(L"x :)", false);
    view().ReplaceEmoticons(0, 0);
    view().InsertEventImage();
    _bstr_t forms;
    view().GetTextWithEmoticons(forms);
    EXPECT_EQ(L"x  :)\r\r", Str(forms));
    EXPECT_EQ((std::vector<DWORD>{0, CFullTextWnd::kNotAnEmoticon}), PictureUsers());
}

TEST_F(Transcript, TimestampsGoInAfterEachSenderAndComeOutAgain)
{
    CConvParts entries;
    CConversation conversation;
    conversation.AddEntry(kNoon, L"hello :) there", L"Ann", 0, nullptr);
    conversation.AddEntry(kNoon + 1.0 / 24, L"fine", L"Bob", 0, nullptr);
    for (int i = 0; i < 2; i++) {
        CConvElements *e = conversation.m_entries.GetAt(i);
        view().AddNoticeLine(e->m_time, Str(e->m_senderName).c_str(), false, i, 0);
        view().AddPlainLine(e->m_text, false);
    }
    const std::wstring plain = Text();
    EXPECT_TRUE(view().ShowTimestamps(conversation.m_entries, true, 0));
    const std::wstring on = Text();
    const std::wstring noon = Str(FormatConvTime(ConvTime::Valid(kNoon), true, true, true));
    EXPECT_EQ(0u, on.find(L"Ann" + noon)) << on;
    EXPECT_NE(std::wstring::npos, on.find(L"Bob" + Str(FormatConvTime(ConvTime::Valid(kNoon + 1.0 / 24), true, true, true))));
    EXPECT_EQ(kGrey, FormatAt(4).crTextColor);
    EXPECT_TRUE(view().ShowTimestamps(conversation.m_entries, false, 0));
    EXPECT_EQ(plain, Text());
    CConvParts none;
    view().ClearText();
    EXPECT_FALSE(view().ShowTimestamps(none, true, 0));
}

TEST_F(Transcript, NoticeLinesNamesAndPrintTexts)
{
    view().AddNoticeLine(ConvTime::Valid(kNoon), L" is typing", false, 12, IDS_PARTNER_LEFT);
    EXPECT_EQ(Str(LoadResString(IDS_PARTNER_LEFT)) + L" is typing\r", Text());
    EXPECT_EQ(0x2131A5u, FormatAt(0).crTextColor) << "colour 12 is colour 2";

    // Right to left: the mark ends the line before the time.
    view().ClearText();
    SetWindowLongPtrW(owner->m_hWnd, GWL_EXSTYLE, GetWindowLongPtrW(owner->m_hWnd, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
    view().AddNoticeLine(ConvTime::Valid(kNoon), L"Ann", true, 0, 0);
    SetWindowLongPtrW(owner->m_hWnd, GWL_EXSTYLE, GetWindowLongPtrW(owner->m_hWnd, GWL_EXSTYLE) & ~WS_EX_LAYOUTRTL);
    EXPECT_EQ(0u, Text().find(L"Ann\x200F (")) << Str(_bstr_t(Text().c_str()));

    view().ClearText();
    view().AddNameListLine(IDS_NOT_DELIVERED, {L"Ann", L"Bob"});
    EXPECT_EQ(Str(LoadResString(IDS_NOT_DELIVERED)) + L"Ann, Bob\r", Text());
    EXPECT_EQ(0x0000FFu, FormatAt(0).crTextColor);
    EXPECT_EQ(0, view().AddPlainLine(L"", false));

    const std::wstring printed = Str(CFullTextWnd::FormatTime(ConvTime::Valid(kNoon)));
    EXPECT_EQ(Str(LoadAppTitle()) + L" " + Str(LoadResString(IDS_PRINT_DOCUMENT)) + L":  " +
                  Str(FormatConvTime(ConvTime::Valid(kNoon), false)),
              printed);
}

TEST_F(Transcript, LongTranscriptLosesItsOldestPartWithOneNotice)
{
    wb::AnswerBoxes(IDOK);
    wb::ClearBoxes();
    std::wstring line(999, L'x');
    while (view().GetTextLength() <= 62000)
        view().AddPlainLine(line.c_str(), false);
    const long before = view().GetTextLength();
    std::string rtf = "{\\rtf1 one\\par}";
    // The notice waits until the message is whole in the transcript and
    // no batch is open: its box takes further messages in.
    view().BeginBatch();
    view().AddRtfMessage(rtf);
    EXPECT_LT(view().GetTextLength(), before - 10000);
    EXPECT_FALSE(view().IsWindowVisible()) << "the drop leaves the batch's drawing off";
    view().ShowTrimNotice();
    EXPECT_TRUE(wb::Boxes().empty()) << "not inside a batch";
    view().EndBatch();
    view().ShowTrimNotice();
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_EQ(Str(LoadResString(IDS_TRANSCRIPT_TRIMMED)), wb::Boxes()[0].text);
    EXPECT_TRUE(wb::Boxes()[0].flags & MB_ICONINFORMATION);
    while (view().GetTextLength() <= 62000)
        view().AddPlainLine(line.c_str(), false);
    view().AddRtfMessage(rtf);
    EXPECT_TRUE(view().IsWindowVisible()) << "outside a batch the control draws again after the drop";
    view().ShowTrimNotice();
    EXPECT_EQ(1u, wb::Boxes().size()) << "the notice shows once";
    EXPECT_NE(std::wstring::npos, Text().find(L"one\r"));
}

// A received message past the shown bounds (its length, its paragraphs, the
// length of one paragraph) shows its beginning and a grey line that counts
// the characters not shown; the whole text comes back for the record. A
// message within them shows whole and tells nothing.
TEST_F(Transcript, LongMessagesShowTheirBeginningAndKeepTheWholeText)
{
    const ShownRtfLimits &limits = kShownMessageLimits;
    std::string oneLine = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 ", paragraphs = oneLine, whole = oneLine;
    std::wstring oneLineText, paragraphsText;
    for (size_t i = 0; oneLineText.size() < limits.line + 40; i++) {
        oneLine += "word\\'e9 ";
        oneLineText += L"word\x00e9 ";
    }
    for (size_t i = 0; i < limits.paragraphs + 5; i++) {
        paragraphs += "{\\b p" + std::to_string(i) + "}\\par ";
        paragraphsText += L"p" + std::to_wstring(i) + L"\r";
    }
    whole += "short\\par}";
    oneLine += "\\par}";
    paragraphs += "}";
    struct Case {
        const char *what;
        std::string rtf;
        bool shortened;
        std::wstring text; // the whole text, trailing line ends dropped
    } cases[] = {
        {"one long line", oneLine, true, oneLineText},
        {"many paragraphs", paragraphs, true, paragraphsText.substr(0, paragraphsText.size() - 1)},
        {"a short message", whole, false, L"short"},
    };
    for (Case &c : cases) {
        TearDown();
        SetUp();
        std::string rtf = c.rtf;
        EXPECT_TRUE(view().AddRtfMessage(rtf)) << c.what;
        const std::wstring shown = Text();
        _bstr_t kept;
        EXPECT_EQ(c.shortened, view().TakeShortenedText(kept)) << c.what;
        EXPECT_FALSE(view().TakeShortenedText(kept)) << "once";
        const bool notice = shown.find(L"more characters are not shown") != std::wstring::npos;
        EXPECT_EQ(c.shortened, notice) << c.what;
        EXPECT_EQ(c.text, RtfVisibleText(c.rtf.data(), c.rtf.size())) << c.what;
        if (!c.shortened)
            continue;
        EXPECT_EQ(c.text, Str(kept)) << c.what;
        EXPECT_EQ(c.text.substr(0, 20), shown.substr(0, 20)) << c.what << ": the beginning shows";
        // The grey line follows the part shown, on a line of its own.
        const long at = Find(L"This message is shortened");
        ASSERT_GT(at, 0) << c.what;
        EXPECT_LT((size_t)at, c.text.size()) << c.what;
        EXPECT_EQ(L'\r', shown[(size_t)at - 1]) << c.what;
        EXPECT_EQ((COLORREF)CFullTextWnd::kNoticeGrey, FormatAt(at).crTextColor) << c.what;
    }
    // The bounds count what shows: a font table and a Unicode character's
    // fallback are no text, and a cut closes the groups it leaves open.
    const std::string small = "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\b \\u233?abc}}";
    const ShownRtf cut = BoundShownRtf(small.data(), small.size(), ShownRtfLimits{2, 10, 10});
    EXPECT_TRUE(cut.shortened);
    EXPECT_EQ(4u, cut.characters);
    EXPECT_EQ(2u, cut.hidden);
    EXPECT_EQ(L"\x00e9" L"a", RtfVisibleText(cut.rtf.data(), cut.rtf.size()));
    EXPECT_EQ("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\b \\u233?a{\\par}}}", cut.rtf);
}

// A batch draws nothing until its outermost end, then shows the end of the
// transcript, and adds what single appends add.
TEST_F(Transcript, BatchAddsWhatSingleAppendsAddAndDrawsOnceAtItsEnd)
{
    auto fill = [&]() {
        for (int i = 0; i < 60; i++) {
            view().AddNoticeLine(ConvTime::Valid(kNoon), L"Bob Demo", true, 1, 0);
            const long start = view().GetTextLength();
            std::string rtf = "{\\rtf1\\ansi\\f0 line " + std::to_string(i) + " :) \\b bold\\b0\\par}";
            view().AddRtfMessage(rtf);
            view().ReplaceEmoticons(start, 0);
        }
    };
    fill();
    const std::wstring single = Text();
    const std::vector<DWORD> singlePictures = PictureUsers();
    view().SetWindowText(L"");

    view().BeginBatch();
    view().BeginBatch();
    fill();
    view().EndBatch();
    EXPECT_FALSE(view().IsWindowVisible()) << "an inner end draws nothing";
    view().EndBatch();
    EXPECT_TRUE(view().IsWindowVisible());
    view().EndBatch(); // one too many changes nothing
    EXPECT_TRUE(view().IsWindowVisible());

    EXPECT_EQ(single, Text());
    EXPECT_EQ(singlePictures, PictureUsers());
    EXPECT_EQ(60u, singlePictures.size());
    CHARRANGE caret = {};
    view().SendMessage(EM_EXGETSEL, 0, (LPARAM)&caret);
    EXPECT_EQ(view().GetTextLength(), caret.cpMin);
    // The last line is in view.
    const long lastLine = (long)view().SendMessage(EM_GETLINECOUNT) - 1;
    EXPECT_GE(lastLine, (long)view().SendMessage(EM_GETFIRSTVISIBLELINE));
    EXPECT_GT((long)view().SendMessage(EM_GETFIRSTVISIBLELINE), 0);
    wb::Pump();
}

// Entries added many at once look exactly as when added one by one and
// their emoticon forms then made pictures: the same text, character and
// paragraph formats, links, pictures and line positions, whatever the text
// holds; file offers keep their links and pictures.
TEST_F(Transcript, ManyEntriesAtOnceLookAsOneByOne)
{
    g_prefsStore.SetEmoticons(1);
    std::vector<CFullTextWndMessage> entries = {
        Entry(kEntryMessage, L"Bob Demo", L"See http://example.com/plan and mail a@b.example"),
        Entry(kEntryAutoReply, L"Bob Demo", L"Away {now} \\ back at 5"),
        Entry(kEntryHistory, L"", L"------------------------------------", L""),
        Entry(kEntryMessage, L"Zo\u00EB \u00C5str\u00F6m", L"first line\r\nsecond\nthird\rfourth\ttabbed \u20AC \u4E2D"),
        Entry(kEntryMessage, L"Bob Demo", L""),
        Entry(kEntryJoined, L"Carol", L""),
        CFullTextWndMessage(L"Bob Demo", L"(12:01:00)", L"", kEntryFileOffer, L"plan.pdf", L"id-1", L"2048", L"ab"),
        Entry(kEntryMessage, L"Bob Demo", L"a bell \a and a pair \U0001F600 go line by line"),
        Entry(kEntryHistory, L"", L"To: Bo, Cy & Di", L""),
        Entry(kEntryMessage, L":) Ann", L":-) first, a wink ;) inside\r\nand :( at the end :)"),
        Entry(kEntryHistory, L"", L":) a line of its own", L""),
        Entry(kEntryMessage, L"Alice", L"last"),
    };
    // Bodies in the interface's face (as set up, the headers' too), then in
    // a face of their own: the first of these that the system has apart
    // from the interface's.
    _bstr_t interfaceFace;
    GetDefaultLogFont(interfaceFace);
    std::wstring other;
    for (const wchar_t *face : {L"Tahoma", L"Courier New", L"DejaVu Serif", L"Liberation Mono"}) {
        g_prefsStore.SetComposeFontName(face);
        g_prefsStore.InvalidateComposeFont();
        if (Str(g_prefsStore.GetComposeFontName()) != Str(interfaceFace)) {
            other = face;
            break;
        }
    }
    ASSERT_FALSE(other.empty()) << "no face apart from " << Str(interfaceFace).c_str();
    for (const std::wstring &face : {std::wstring(), other}) {
        SCOPED_TRACE(face.empty() ? "one face" : "the compose font's own face");
        TearDown();
        g_prefsStore.SetComposeFontName(face.c_str());
        g_prefsStore.InvalidateComposeFont();
        SetUp();
        view().BeginBatch();
        for (const CFullTextWndMessage &e : entries)
            view().AddMessage(e);
        view().ReplaceEmoticons(0, 0);
        view().EndBatch();
        const std::vector<std::wstring> single = Look();
        const std::vector<DWORD> singlePictures = PictureUsers();
        EXPECT_EQ(6, std::count_if(singlePictures.begin(), singlePictures.end(),
                                   [](DWORD user) { return user != CFullTextWnd::kNotAnEmoticon; }))
            << "the forms of the entries: in a sender's name, at a line's start, inside and at its end";

        TearDown();
        SetUp();
        std::vector<CFullTextWndMessage *> pointers;
        for (CFullTextWndMessage &e : entries)
            pointers.push_back(&e);
        view().BeginBatch();
        view().AddMessages(pointers.data(), pointers.size());
        view().EndBatch();
        const std::vector<std::wstring> many = Look();
        EXPECT_EQ(singlePictures, PictureUsers());
        ASSERT_EQ(single.size(), many.size()) << Str(_bstr_t(Text().c_str()));
        for (size_t i = 0; i < single.size(); i++)
            ASSERT_EQ(single[i], many[i]);
        EXPECT_EQ(1u, view().Offers().GetCount()) << "the offer in the transcript's table";
    }
    g_prefsStore.SetComposeFontName(L"");
    g_prefsStore.InvalidateComposeFont();
}

// A conversation's entry goes in as one stream with its header line, and
// looks exactly as the header line added by itself and then the message:
// text, formats, paragraphs, places and pictures, whatever the message's
// RTF holds (what a stream cannot carry goes in line by line), with and
// without the time, one entry after another.
TEST_F(Transcript, AnEntryInOneStreamLooksAsItsHeaderLineAndThenItsMessage)
{
    g_prefsStore.SetEmoticons(1);
    const std::string bodies[] = {
        // As this system's controls write a message.
        "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\\deflang1033\\deflangfe1033{\\fonttbl{\\f0\\fcharset0 System;}}\n"
        "{\\colortbl;}\n{\\*\\generator Wine Riched20 2.0;}\n\\pard\\sl-240\\slmult1 \\b\\lang1033\\fs18\\f0 pong :)\\par\n}",
        "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl{\\f0\\fcharset0 Tahoma;}}\n{\\colortbl;\\red0\\green0\\blue0;}\n"
        "\\pard\\sl-240\\slmult1\\fi100\\ri100 \\cf1\\lang1033\\fs22\\f0 ping\\par\n}",
        // Colours, italics and two paragraphs in a face of the message's own.
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Courier New;}}"
        "{\\colortbl ;\\red255\\green0\\blue0;}{\\*\\generator Riched20 10.0}\\viewkind4\\uc1 \\pard\\sa200\\sl276"
        "\\slmult1\\cf1\\f0\\fs22 red \\i\\cf0 then plain\\i0\\par second line\\par}",
        // No tables, no formats: the header's format goes on.
        PlainTextAsRtf(L"plain \u00E9 text at www.example.com"),
        "just text, no RTF",
        "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue200;}\\cf1 no paragraph words\\par\\qc "
        "centred\\par}",
        "{\\rtf1{\\fonttbl\\f0\\fswiss Arial;}{\\colortbl;\\red255\\green255\\blue255;}\\cf1 white on white\\par}",
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\qc\\f0 centred and no paragraph mark}",
        // Refused by the stream: a colour its table lacks.
        "{\\rtf1{\\colortbl;}\\cf3 a colour past the table\\par}",
        "{\\rtf1 last}",
    };
    std::vector<long> starts[2];
    std::vector<std::wstring> looks[2];
    std::vector<DWORD> pictures[2];
    for (int oneStream = 0; oneStream < 2; oneStream++) {
        TearDown();
        SetUp();
        // As in a conversation window: the control does not draw meanwhile.
        view().SendMessage(WM_SETREDRAW, FALSE, 0);
        for (size_t i = 0; i < sizeof bodies / sizeof bodies[0]; i++) {
            std::string rtf = bodies[i];
            const ConvTime time = ConvTime::Valid(kNoon + (double)i / 1440);
            const wchar_t *sender = i % 2 ? L"Zo\u00EB \u00C5str\u00F6m" : L"Hank Demo";
            const bool showTime = i % 3 != 1;
            long start = -1;
            if (oneStream) {
                ASSERT_TRUE(view().AddMessageEntry(time, sender, showTime, (int)i, rtf, &start)) << i;
            } else {
                view().AddNoticeLine(time, sender, showTime, (int)i, 0);
                start = view().GetTextLength();
                ASSERT_TRUE(view().AddRtfMessage(rtf)) << i;
            }
            view().ReplaceEmoticons(start, 0);
            starts[oneStream].push_back(start);
        }
        view().SendMessage(WM_SETREDRAW, TRUE, 0);
        FinishPictures();
        looks[oneStream] = Look();
        pictures[oneStream] = PictureUsers();
    }
    EXPECT_EQ(starts[0], starts[1]);
    EXPECT_EQ(pictures[0], pictures[1]);
    EXPECT_EQ(1u, pictures[1].size());
    ASSERT_EQ(looks[0].size(), looks[1].size()) << Str(_bstr_t(Text().c_str()));
    for (size_t i = 0; i < looks[0].size(); i++)
        ASSERT_EQ(looks[0][i], looks[1][i]);
}

// Inside a batch the forms become pictures at its end; a batch that drops
// the oldest part of a long transcript on the way keeps exactly what single
// appends keep, its pictures in their places (forms of two and three
// characters before and after each cut).
TEST_F(Transcript, LongBatchKeepsWhatSingleAppendsKeep)
{
    view().m_longTextNoticeOff = true;
    auto fill = [&]() {
        for (int i = 0; i < 100; i++) {
            view().AddNoticeLine(ConvTime::Valid(kNoon), L"Bob Demo", true, 1, 0);
            const long start = view().GetTextLength();
            std::string rtf = "{\\rtf1\\ansi\\f0 " + std::to_string(i);
            const std::string words = " wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww";
            for (int k = 0; k < 10; k++)
                rtf += words + (k % 2 ? " ;-)" : "w :)");
            view().AddRtfMessage(rtf += "\\par}");
            view().ReplaceEmoticons(start, 0);
            // Asked twice for the same region: no form twice.
            if (i % 10 == 0)
                view().ReplaceEmoticons(start, 0);
        }
    };
    fill();
    const std::wstring single = Text();
    const std::vector<DWORD> singlePictures = PictureUsers();
    _bstr_t singleForms;
    view().GetTextWithEmoticons(singleForms);
    ASSERT_LT(single.size(), 62000u + 2000u) << "the transcript was cut";
    view().SetWindowText(L"");

    view().BeginBatch();
    fill();
    EXPECT_EQ(0u, PictureUsers().size()) << "no picture before the batch ends";
    view().EndBatch();
    EXPECT_EQ(single, Text());
    EXPECT_EQ(singlePictures, PictureUsers());
    _bstr_t batchForms;
    view().GetTextWithEmoticons(batchForms);
    EXPECT_EQ(Str(singleForms), Str(batchForms));

    // A form whose text changes before the batch ends stays as it is, and
    // the text taken out inside a batch has its forms.
    view().SetWindowText(L"");
    view().BeginBatch();
    view().AddPlainLine(L"one :) two ;-)", false);
    view().ReplaceEmoticons(0, 0);
    CHARRANGE second = {11, 14};
    view().SendMessage(EM_EXSETSEL, 0, (LPARAM)&second);
    view().SendMessage(EM_REPLACESEL, FALSE, (LPARAM)L"xyz");
    _bstr_t inside;
    view().GetTextWithEmoticons(inside);
    EXPECT_NE(std::wstring::npos, Str(inside).find(L":) two xyz\r")) << Str(inside);
    view().EndBatch();
    EXPECT_EQ((std::vector<DWORD>{0}), PictureUsers());
}

// Long lines of forms become pictures in slices between messages: lines
// added and a selection made while they go in keep their places, and every
// picture lands on its own form, in text order.
TEST_F(Transcript, LongLinesOfFormsBecomePicturesInSlicesAroundNewText)
{
    const wchar_t *forms[3] = {L":)", L":(", L";-)"};
    const DWORD users[3] = {0, 1, 2};
    std::vector<std::wstring> shown;
    std::vector<DWORD> expected;
    view().BeginBatch();
    for (int line = 0; line < 4; line++) {
        std::wstring text = std::to_wstring(line), pictured = text;
        for (int i = 0; i < kMaxMessagePictures; i++) {
            text += std::wstring(L" ") + forms[i % 3];
            pictured += L"  ";
            expected.push_back(users[i % 3]);
        }
        const long start = view().GetTextLength();
        view().AddPlainLine(text.c_str(), false);
        view().ReplaceEmoticons(start, 0);
        shown.push_back(pictured + L"\r");
    }
    view().EndBatch();
    ASSERT_TRUE(view().PicturesPending()) << "256 pictures take more than one slice";

    // New lines with forms of their own while the rest waits, then a
    // selection on the first of them.
    int added = 0;
    for (; view().PicturesPending() && added < 3; added++) {
        const std::wstring line = L"between " + std::to_wstring(added) + L" :D";
        const long start = view().GetTextLength();
        view().AddPlainLine(line.c_str(), false);
        view().ReplaceEmoticons(start, 0);
        shown.push_back(L"between " + std::to_wstring(added) + L"  \r");
        expected.push_back(6);
        wb::Pump();
    }
    ASSERT_GT(added, 0);
    _bstr_t now;
    view().GetText(now); // as it stands, pictures still waiting
    const long first = (long)Str(now).find(L"between 0");
    ASSERT_GT(first, 0);
    CHARRANGE word = {first, first + 7};
    view().SendMessage(EM_EXSETSEL, 0, (LPARAM)&word);
    FinishPictures();

    // A picture reads as U+FFFC, or as a space under some controls.
    std::wstring text = Text();
    std::replace(text.begin(), text.end(), L'\xFFFC', L' ');
    size_t at = 0;
    for (const std::wstring &line : shown) {
        const size_t found = text.find(line, at);
        ASSERT_NE(std::wstring::npos, found) << "line " << &line - &shown[0] << " after position " << at;
        at = found + line.size();
    }
    EXPECT_EQ(expected, PictureUsers());
    CHARRANGE selection = {};
    view().SendMessage(EM_EXGETSEL, 0, (LPARAM)&selection);
    EXPECT_EQ(std::wstring(L"between"), text.substr((size_t)selection.cpMin, (size_t)(selection.cpMax - selection.cpMin)));
}

// A history worker of the test's own: records how it is started and
// stopped; its done flag is set when asked.
struct FakeJob : HistoryJob {
    static FakeJob *last;
    std::wstring file;
    int type = 0, first = 0, second = 0, mode = -1;
    bool stop = false, done = false;
    int result = 1;
    HWND target = nullptr;
    static int deleted;
    FakeJob() { last = this; }
    ~FakeJob() override { deleted++; }
    bool Start(HWND t, const wchar_t *f, int ty, int a, int b, int m) override
    {
        target = t;
        file = f;
        type = ty;
        first = a;
        second = b;
        mode = m;
        return true;
    }
    void RequestStop() override
    {
        stop = true;
        done = true;
    }
    bool IsStopRequested() override { return stop; }
    bool IsDone() override { return done; }
    int GetResult() override { return result; }
    int GetFirstValue() override { return first; }
    int GetHistoryType() override { return type; }
};
FakeJob *FakeJob::last = nullptr;
int FakeJob::deleted = 0;

TEST_F(Transcript, HistoryWorkerIsStartedFinishedAndCancelled)
{
    SetHistoryJobFactory([]() -> HistoryJob * { return new FakeJob; });
    FakeJob::deleted = 0;
    view().AddPlainLine(L"old", false);
    view().StartHistoryLoad(L"C:\\h\\bob.hst", 1);
    ASSERT_TRUE(FakeJob::last);
    EXPECT_EQ(L"", Text()) << "the text is cleared first";
    EXPECT_EQ(view().m_hWnd, FakeJob::last->target);
    EXPECT_EQ((std::vector<int>{1, 1, 1, 0}),
              (std::vector<int>{FakeJob::last->type, FakeJob::last->first, FakeJob::last->second, FakeJob::last->mode}));
    EXPECT_FALSE(view().IsReady());
    FakeJob *running = FakeJob::last;
    view().StartHistoryLoad(L"C:\\h\\other.hst", 1);
    EXPECT_EQ(running, view().GetHistoryWorker()) << "one load at a time";
    EXPECT_EQ(running, FakeJob::last);

    running->done = true;
    view().FinishHistoryLoad(true, true, 8);
    EXPECT_TRUE(view().IsReady());
    EXPECT_EQ(1, FakeJob::deleted);
    _bstr_t which = LoadResString(IDS_HISTORY_OF_BROADCASTS);
    EXPECT_NE(std::wstring::npos, Text().find(Str(which))) << "the sent-broadcasts notice";
    EXPECT_EQ(1, Objects()) << "the history picture";

    view().LoadHistoryAsync(L"C:\\h\\all.hst", 4, 0, 0);
    EXPECT_EQ(1, FakeJob::last->mode);
    EXPECT_EQ(4, FakeJob::last->type);
    view().OnHistoryLoaded();
    EXPECT_TRUE(view().IsReady());
    EXPECT_EQ(2, FakeJob::deleted);
    SetHistoryJobFactory(nullptr);
}

// A viewer answering the transcript protocol, as the history window's does.
TEST_F(Transcript, EmoticonsOfALoadedHistoryThroughTheViewersMessages)
{
    view().AddPlainLine(L"loaded :) and :-(", false);
    std::vector<std::string> seen;
    bench.onMessage = [&](UINT msg, WPARAM wp, LPARAM lp, LRESULT *result) {
        switch (msg) {
        case WM_TRANSCRIPT_GETTEXT: {
            _bstr_t text;
            view().GetText(text);
            *result = (LRESULT)text.copy();
            return true;
        }
        case WM_TRANSCRIPT_SELECT:
            view().SendMessage(EM_EXSETSEL, 0, (LPARAM)BorrowPayload(PostedSelection, lp));
            return true;
        case WM_TRANSCRIPT_EMOTICON:
            seen.push_back(std::to_string(wp) + "/" + std::to_string(lp));
            view().InsertEmoticon((int)wp);
            return true;
        case WM_TRANSCRIPT_LOADED:
            seen.push_back("loaded " + std::to_string(wp) + " " + std::to_string(LOWORD(lp)) + " " +
                           std::to_string(HIWORD(lp)));
            return true;
        }
        return false;
    };
    FakeJob job;
    job.result = 1;
    job.first = 1;
    job.type = 2;
    ReplaceEmoticonsInViewer(&job, bench.hwnd());
    wb::Pump();
    EXPECT_EQ((std::vector<std::string>{"1/17", "0/17", "loaded 1 1 2"}), seen);
    EXPECT_EQ((std::vector<DWORD>{0, 1}), PictureUsers());
    // A stopped worker changes nothing.
    job.stop = true;
    seen.clear();
    ReplaceEmoticonsInViewer(&job, bench.hwnd());
    wb::Pump();
    EXPECT_TRUE(seen.empty());
    bench.onMessage = nullptr;
}

// The settings the server keeps switch the sender's fonts and the
// emoticons off.
class TranscriptSettingsOff : public conv::TranscriptTest {
protected:
    TranscriptSettingsOff()
    {
        settings = world.script.Make<ITQUserSettings>(L"settings");
        world.script.Always(kUserTag, "GetUserSettings", FakeReply().Out(0, ObjectValue(settings)));
        world.script.Always(L"settings", "GetClientSetting", FakeReply().Out(1, L"0"));
    }
    ~TranscriptSettingsOff() override { world.script.Forget(kUserTag, "GetUserSettings"); }
    HolderWorld world;
    CComPtr<ITQUserSettings> settings;
};

TEST_F(TranscriptSettingsOff, PlainTextAndNoPictures)
{
    std::string rtf = "{\\rtf1{\\colortbl;\\red200\\green0\\blue0;}\\cf1\\b red bold :)\\par}";
    EXPECT_TRUE(view().AddRtfMessage(rtf));
    EXPECT_EQ(L"red bold :)\r", Text());
    EXPECT_FALSE(FormatAt(0).dwEffects & CFE_BOLD) << "plain text in the compose font";
    EXPECT_NE(RGB(200, 0, 0), FormatAt(0).crTextColor);
    view().ReplaceEmoticons(0, 0);
    EXPECT_EQ(0, Objects());
}

TEST(ImageDataObject, GetDataHandsOutCopiesAndKeepsItsOwn)
{
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 7, 5);
    ReleaseDC(nullptr, screen);
    FORMATETC format;
    IDataObject *data = CImageDataObject::NewWithBitmap(bitmap, &format);
    ASSERT_TRUE(data);
    EXPECT_EQ(CF_BITMAP, format.cfFormat);
    EXPECT_EQ((DWORD)TYMED_GDI, format.tymed);
    for (int round = 0; round < 3; round++) {
        STGMEDIUM medium = {};
        ASSERT_EQ(S_OK, data->GetData(&format, &medium));
        BITMAP info = {};
        ASSERT_TRUE(GetObjectW(medium.hBitmap, sizeof info, &info)) << "round " << round;
        EXPECT_EQ(7, info.bmWidth);
        EXPECT_NE(bitmap, medium.hBitmap);
        // The receiver frees what it got; the object's own stays.
        ReleaseStgMedium(&medium);
    }
    EXPECT_EQ(E_NOTIMPL, data->QueryGetData(&format));
    IUnknown *unknown = nullptr;
    EXPECT_EQ(S_OK, data->QueryInterface(IID_IUnknown, (void **)&unknown));
    unknown->Release();
    IDispatch *dispatch = nullptr;
    EXPECT_EQ(E_NOINTERFACE, data->QueryInterface(IID_IDispatch, (void **)&dispatch));
    EXPECT_EQ(0u, data->Release());
    BITMAP info = {};
    EXPECT_TRUE(GetObjectW(bitmap, sizeof info, &info)) << "the caller keeps its bitmap";
    DeleteObject(bitmap);
    EXPECT_EQ(0, CImageDataObject::LiveObjects());
    EXPECT_FALSE(CImageDataObject::NewWithBitmap(nullptr, &format));
}

TEST_F(Transcript, TheSameBitmapTwiceGivesTwoPicturesWithTheirUserValues)
{
    IRichEditOle *ole = nullptr;
    view().SendMessage(EM_GETOLEINTERFACE, 0, (LPARAM)&ole);
    ASSERT_TRUE(ole);
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 12, 12);
    ReleaseDC(nullptr, screen);
    EXPECT_TRUE(CImageDataObject::InsertBitmap(ole, bitmap, 5));
    EXPECT_TRUE(CImageDataObject::InsertBitmap(ole, bitmap, 9));
    DeleteObject(bitmap);
    EXPECT_EQ((std::vector<DWORD>{5, 9}), PictureUsers());
    EXPECT_EQ(0, CImageDataObject::LiveObjects()) << "the control keeps its static copies";
    EXPECT_FALSE(CImageDataObject::InsertBitmap(ole, nullptr, 1));
    EXPECT_FALSE(CImageDataObject::InsertBitmap(nullptr, bitmap, 1));
    ole->Release();
    wb::Pump();
}

} // namespace

namespace {

// The picture kept of a transcript: formatted messages of two senders with
// emoticons and their time stamps, a join line and a file offer.
TEST_F(Transcript, Screenshot)
{
    struct Message {
        const wchar_t *sender;
        int color;
        const char *rtf;
    } const messages[] = {
        {L"Bob Demo", 1,
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue200;}\\f0\\fs20 Morning! The "
         "\\b draft\\b0  is \\cf1\\i ready\\i0\\cf0  :) have a look at www.example.com\\par}"},
        {L"Alice Demo", 0,
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Georgia;}}\\f0\\fs24 Thanks ;-) I will read it \\ul today\\ulnone .\\par}"},
        {L"Bob Demo", 1,
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red200\\green0\\blue0;}\\f0\\fs20 \\cf1 One "
         "question\\cf0  :O who signs it? O:)\\par}"},
    };
    DATE when = kNoon;
    for (const Message &m : messages) {
        view().AddNoticeLine(ConvTime::Valid(when), m.sender, true, m.color, 0);
        const long start = view().GetTextLength();
        std::string rtf = m.rtf;
        view().AddRtfMessage(rtf);
        view().ReplaceEmoticons(start, 0);
        when += 47.0 / 86400;
    }
    view().AddMessage(CFullTextWndMessage(L"Carol Demo", FormatConvTime(ConvTime::Valid(when), true, true, true), L"",
                                          kEntryJoined, L"", L"", L"", L""));
    view().AddMessage(CFullTextWndMessage(L"Carol Demo", FormatConvTime(ConvTime::Valid(when), true, true, true), L"",
                                          kEntryFileOffer, L"minutes.pdf", L"f1", L"52000", L"h1"));
    EXPECT_EQ(5u, PictureUsers().size()) << "four emoticons and the file picture";
    wb::Pump();
    const wb::Image image = wb::PrintWindows({bench.hwnd()});
    EXPECT_GT(image.PaintedShare(), 0.02);
    wb::SavePng(image, wb::ScreenshotDir() + "/transcript.png");
}

} // namespace
