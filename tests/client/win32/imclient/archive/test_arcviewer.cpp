// A session in the viewer on the real stack: every kind of event by its
// rule (some leave no trace), a peer's rich text with its hidden text shown
// and its field's result as plain text, without its field instruction and
// embedded object and with its picture refused, plain text when
// the sender's font is not wanted, the words highlighted, a session longer
// than the viewer holds, and the viewer's context menu.
#include "arclive.h"

#include <richedit.h>

#include "archive/arcdates.h"
#include "provcalls.h"
#include "settings/prefsstore.h"

namespace {

class ArchiveViewer : public ArchiveLive {
protected:
    CLogResults *OpenLunch()
    {
        SearchCriteria c;
        c.participants = {L"ann", L"bob"};
        c.start = Day(2023, 3, 1);
        c.end = Day(2023, 3, 31);
        return OpenResults(c);
    }
    // The times of the shown session's events, in the time-of-day format.
    std::vector<std::wstring> EventTimes()
    {
        std::vector<std::wstring> times;
        CComPtr<ITQArcSession> session;
        EXPECT_EQ(S_OK, ProvArcSessionSummaryGetSession(Row(0), &session.p));
        for (long i = 0; session && i < ProvArcSessionGetEventCount(session); i++) {
            CComPtr<ITQArcSessionEvent> e;
            ProvArcSessionGetEvent(session, i, &e.p);
            _bstr_t t = FormatTimeOfDay(ProvArcSessionEventGetTime(e));
            times.push_back(t.length() ? (const wchar_t *)t : L"");
        }
        return times;
    }
    DWORD EffectsAt(long at, COLORREF *back = nullptr)
    {
        HWND viewer = results()->GetViewer().m_hWnd;
        SendMessageW(viewer, EM_SETSEL, (WPARAM)at, at + 1);
        CHARFORMAT2W f = {};
        f.cbSize = sizeof f;
        SendMessageW(viewer, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&f);
        if (back)
            *back = f.crBackColor;
        return f.dwEffects;
    }
};

TEST_F(ArchiveViewer, RendersEachKindOfEventByItsRule)
{
    CLogResults *r = OpenLunch();
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(1, RowCount());
    const std::vector<std::wstring> t = EventTimes();
    ASSERT_EQ(12u, t.size());
    const std::wstring text = ViewerText();
    // In this order; the status, time-out and undeliverable events (5 to 7)
    // leave no trace. A membership line has the event picture at its start
    // and at its end (each reads as a blank here).
    const std::wstring pic = L" ";
    const std::wstring expected[] = {
        pic + L" (" + t[0] + L") " + ResFormat(IDS_ARC_JOINED, "s", L"Bob Brown") + pic,
        L"Ann Example (" + t[1] + L")",
        L"Hello lunch todayHIDDEN-SECRETclick-here",
        L"Bob Brown (" + t[2] + L")",
        L"Sure, at noon",
        pic + L" (" + t[3] + L") " + ResFormat(IDS_ARC_INVITED, "ss", L"Ann Example", L"Cy Cole") + pic,
        pic + L" (" + t[4] + L") " + ResFormat(IDS_ARC_REJECTED, "s", L"Cy Cole") + pic,
        L"Bob Brown (" + t[8] + L")",
        L"report.pdf",
        Res(IDS_AUTO_REPLY_LABEL) + L"Ann Example (" + t[9] + L")",
        L"I am away",
        L"Ann Example (" + t[10] + L")",
        L"minutes.txt",
        pic + L" (" + t[11] + L") " + ResFormat(IDS_ARC_LEFT, "s", L"Bob Brown") + pic,
    };
    std::wstring lines;
    for (const std::wstring &line : expected)
        lines += line + L"\r";
    EXPECT_EQ(lines, text);
    for (const wchar_t *gone : {L"evil.example", L"EMBEDDED"})
        EXPECT_EQ(std::wstring::npos, text.find(gone)) << gone;
    // The event pictures of the four membership lines; the peer's picture
    // did not come through.
    EXPECT_EQ(8, r->GetViewer().CountObjects());
    EXPECT_EQ(Row(0), r->GetViewer().GetShownSession());
    EXPECT_TRUE((EffectsAt((long)text.find(L"lunch")) & CFE_BOLD) != 0) << "the sender's format";
    wb::PrintWindowsPng({r->m_hWnd}, wb::ScreenshotDir() + "/archive-session.png");

    // Without the sender's font the message is plain text in the default
    // format.
    ASSERT_EQ(S_OK, g_prefsStore.SetUseSenderFont(0));
    SelectRow(0);
    const std::wstring plain = ViewerText();
    EXPECT_EQ(lines, plain);
    EXPECT_EQ(0u, EffectsAt((long)plain.find(L"lunch")) & CFE_BOLD);
    EXPECT_EQ(8, r->GetViewer().CountObjects());
    g_prefsStore.SetUseSenderFont(1);
    EXPECT_TRUE(MessageBoxes().empty());
}

// "ab" in a text that holds AB and the word xabx: both places highlighted,
// the caret at the first.
TEST_F(ArchiveViewer, HighlightsEveryPlaceOfTheWords)
{
    CLogResults *r = OpenResults(Words(L"ab"));
    ASSERT_NE(nullptr, r);
    ASSERT_EQ((std::vector<std::wstring>{L"alphabet soup"}), RowTexts());
    const std::wstring text = ViewerText();
    const long first = (long)text.find(L"AB"), second = (long)text.find(L"xabx") + 1;
    ASSERT_GT(first, 0);
    CHARRANGE caret = {};
    SendMessageW(r->GetViewer().m_hWnd, EM_EXGETSEL, 0, (LPARAM)&caret);
    EXPECT_EQ(first, caret.cpMin);
    EXPECT_EQ(first, caret.cpMax);
    for (long at : {first, first + 1, second, second + 1}) {
        COLORREF back = 0;
        EffectsAt(at, &back);
        EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), back) << at;
    }
    COLORREF back = 0;
    EffectsAt(second + 2, &back);
    EXPECT_NE(GetSysColor(COLOR_HIGHLIGHT), back);
}

// More text than the viewer holds: message 509 once, and the rest of the
// session is not shown.
TEST_F(ArchiveViewer, ASessionLongerThanTheViewerStopsWithOneMessage)
{
    CLogResults *r = OpenResults(Words(L"long talk"));
    ASSERT_NE(nullptr, r);
    std::vector<wb::BoxRecord> boxes = MessageBoxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(Res(IDS_VIEW_FULL), boxes[0].text);
    EXPECT_EQ((UINT)MB_ICONINFORMATION, boxes[0].flags & MB_ICONMASK);
    const long length = r->GetViewer().GetTextLength();
    EXPECT_GT(length, (long)CArcConvViewer::kFullLength);
    EXPECT_LT(length, (long)CArcConvViewer::kFullLength + 2100);
}

// Characters beyond the ANSI code page, sent as plain text or as RTF
// escapes, are shown with and without the sender's font and saved.
TEST_F(ArchiveViewer, KeepsCharactersBeyondTheAnsiCodePage)
{
    CLogResults *r = OpenResults(Words(L"plain greetings"));
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(1, RowCount());
    const std::wstring plain = L"Gr\u00fc\u00dfe aus \u6771\u4eac", escaped = L"\u6771\u4eac by RTF";
    for (BOOL senderFont : {1, 0}) {
        SCOPED_TRACE(senderFont);
        ASSERT_EQ(S_OK, g_prefsStore.SetUseSenderFont(senderFont));
        SelectRow(0);
        const std::wstring text = ViewerText();
        EXPECT_NE(std::wstring::npos, text.find(plain + L"\r")) << "the plain text whole";
        EXPECT_NE(std::wstring::npos, text.find(escaped + L"\r")) << "the RTF's escapes";
    }
    g_prefsStore.SetUseSenderFont(1);
    const std::wstring path = TempPath(L"greetings.txt");
    wb::AnswerFileDialog(path);
    Command(ID_SAVE_TEXT);
    const std::string bytes = ReadFile(path);
    EXPECT_NE(std::string::npos, bytes.find("\r\nGr\xC3\xBC\xC3\x9F" "e aus \xE6\x9D\xB1\xE4\xBA\xAC\r\n"));
    EXPECT_NE(std::string::npos, bytes.find("\r\n\xE6\x9D\xB1\xE4\xBA\xAC by RTF\r\n"));
    EXPECT_TRUE(MessageBoxes().empty());
}

// With "Emoticons" on, a message's emoticon forms show as their pictures;
// with it off they stay text.
TEST_F(ArchiveViewer, EmoticonFormsBecomePicturesWhenEmoticonsAreOn)
{
    CLogResults *r = OpenResults(Words(L"smiles and winks"));
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(1, RowCount());
    const struct {
        BOOL emoticons;
        long pictures;
        bool formsShown;
    } cases[] = {{1, 2, false}, {0, 0, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.emoticons);
        ASSERT_EQ(S_OK, g_prefsStore.SetEmoticons(c.emoticons));
        SelectRow(0);
        EXPECT_EQ(c.pictures, r->GetViewer().CountObjects());
        const std::wstring text = ViewerText();
        EXPECT_NE(std::wstring::npos, text.find(L"Good news"));
        EXPECT_EQ(c.formsShown, text.find(L":-)") != std::wstring::npos);
        if (c.emoticons)
            wb::SaveWindowPng(r->m_hWnd, wb::ScreenshotDir() + "/archive-emoticons.png");
    }
    g_prefsStore.SetEmoticons(1);
    EXPECT_TRUE(MessageBoxes().empty());
}

// The viewer's menu from the keyboard: at the caret, with select-all and
// copy following the text and the selection.
TEST_F(ArchiveViewer, ContextMenuFollowsTheTextAndTheSelection)
{
    CLogResults *r = OpenLunch();
    ASSERT_NE(nullptr, r);
    HWND viewer = r->GetViewer().m_hWnd;
    SetFocus(viewer);
    for (bool selected : {false, true}) {
        SendMessageW(viewer, EM_SETSEL, 0, selected ? 5 : 0);
        SendMessageW(r->m_hWnd, WM_COMMAND, ID_CONTEXT_MENU, 0);
        ASSERT_FALSE(wb::PopupMenus().empty());
        const wb::PopupRecord &menu = wb::PopupMenus().back();
        EXPECT_EQ(viewer, menu.owner);
        for (size_t i = 0; i < menu.ids.size(); i++) {
            if (menu.ids[i] == ID_VIEW_COPY) {
                EXPECT_EQ(selected, !(menu.states[i] & MFS_GRAYED)) << selected;
            }
            if (menu.ids[i] == ID_VIEW_SELECT_ALL) {
                EXPECT_FALSE(menu.states[i] & MFS_GRAYED);
            }
        }
    }
}

} // namespace
