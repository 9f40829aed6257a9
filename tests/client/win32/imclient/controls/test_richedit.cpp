// The rich-edit wrapper: RTF in and out, links and the rule for opening
// them, formats, find, editing and the pictures and drop target it hands
// to the conversation windows.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>

#include "controltest.h"
#include "controls/myrichedit.h"
#include "controls/richlink.h"
#include "util/shellhelp.h"
#include "wbclient.h"

namespace {

// kBlack is RGB(0, 0, 0) written as a plain zero.
const COLORREF kRed = RGB(200, 0, 0), kWhite = RGB(255, 255, 255), kBlack = 0;

// A window that owns a rich-text view as the conversation views do: the
// view's messages come to map 1, a click on a link opens it when the
// wrapper agrees.
class RichOwner : public CWindowImpl<RichOwner> {
public:
    DECLARE_WND_CLASS(L"TQTestRichOwner")

    CMyRichEdit edit{this, 1};
    // Counts WM_CHAR alone, the one message that map 1 handles.
    int viewMessages = 0;

    // The main map receives what the control tells its parent, here EN_LINK; map 1 receives the
    // messages of the control itself once it is subclassed.
    BEGIN_MSG_MAP(RichOwner)
    NOTIFY_CODE_HANDLER(EN_LINK, OnLink)
    ALT_MSG_MAP(1)
    MESSAGE_HANDLER(WM_CHAR, OnViewChar)
    END_MSG_MAP()

    LRESULT OnViewChar(UINT, WPARAM, LPARAM, BOOL &bHandled)
    {
        viewMessages++;
        // Leaves the message unhandled so that the control still gets the character and inserts
        // it.
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnLink(int, LPNMHDR header, BOOL &)
    {
        const ENLINK *link = (const ENLINK *)header;
        // The control sends EN_LINK for several mouse messages over a link. Acting on the release
        // alone opens the link once per click.
        if (link->msg != WM_LBUTTONUP)
            return 0;
        _bstr_t text, target;
        edit.GetTextRange(text, link->chrg.cpMin, link->chrg.cpMax);
        if (text.length() && edit.ConfirmConnectToInternet(text, &target))
            CShell().Open(m_hWnd, target);
        return 0;
    }
};

void StreamIn(CMyRichEdit &edit, const char *rtf, UINT flags)
{
    const char *cursor = rtf;
    // The cookie is the address of the cursor, not the cursor itself, so the callback can move it
    // forward between the chunks the control asks for.
    EDITSTREAM stream = {(DWORD_PTR)&cursor, 0, CMyRichEdit::StreamInCallback};
    edit.SendMessage(EM_STREAMIN, flags, (LPARAM)&stream);
    EXPECT_EQ(0u, stream.dwError);
}

std::string StreamOut(CMyRichEdit &edit, UINT flags)
{
    // Starts empty; the callback allocates and enlarges the buffer as chunks arrive, and the
    // caller has to free it.
    RichStreamOut out = {nullptr, 0};
    EDITSTREAM stream = {(DWORD_PTR)&out, 0, CMyRichEdit::StreamOutCallback};
    edit.SendMessage(EM_STREAMOUT, flags, (LPARAM)&stream);
    // Copied up to the terminating NUL before the buffer is freed. The null check covers a stream
    // that never produced a buffer.
    std::string text = out.data ? std::string((const char *)out.data) : std::string();
    EXPECT_TRUE(out.data && out.data[out.length] == 0) << "one NUL-terminated buffer";
    free(out.data);
    return text;
}

std::wstring Text(CMyRichEdit &edit)
{
    _bstr_t text;
    edit.GetText(text);
    // An empty _bstr_t may convert to a null pointer, from which a wstring must not be built.
    return text.length() ? (const wchar_t *)text : L"";
}

// Puts a rich-edit control inside an owner window inside a host and attaches the wrapper to it, so
// messages take the same way as in a conversation: the control notifies its parent, and the
// wrapper passes the control's own messages to the parent's map 1.
class RichEditTest : public ct::ControlTest {
protected:
    void SetUp() override
    {
        ct::ControlTest::SetUp();
        owner.reset(new RichOwner);
        RECT r = {0, 0, 360, 180};
        ASSERT_TRUE(owner->Create(host.hwnd(), r, nullptr, WS_CHILD | WS_VISIBLE));
        HWND view = CreateWindowExW(0, L"RichEdit20W", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 360, 180,
                                    owner->m_hWnd, (HMENU)1335, nullptr, nullptr);
        ASSERT_TRUE(view);
        // From here on the control's messages run through the wrapper and the owner's map; a
        // control that was only created would bypass both.
        ASSERT_TRUE(edit().SubclassWindow(view));
        // Both settings are needed for clicks on links: detection marks addresses in text that
        // arrives later, and the event mask makes the control report the mouse over them. They are
        // set before any text is loaded.
        edit().SendMessage(EM_AUTOURLDETECT, TRUE, 0);
        edit().SendMessage(EM_SETEVENTMASK, 0, ENM_LINK);
    }
    CMyRichEdit &edit() { return owner->edit; }
    void SetText(const wchar_t *text)
    {
        // Replaces the whole content through the selection, which leaves the control's settings
        // and event mask alone.
        edit().SelectAll();
        edit().ReplaceSelection(text);
    }
    void ClickChar(long index)
    {
        // The answer is the upper left corner of the character in client coordinates. Moving 2
        // right and 4 down puts the click inside the character instead of on its border.
        LRESULT at = edit().SendMessage(EM_POSFROMCHAR, (WPARAM)index, 0);
        LPARAM point = MAKELPARAM(LOWORD(at) + 2, HIWORD(at) + 4);
        // Down and up are both sent, as for a real click; OnLink acts on the second.
        edit().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, point);
        edit().SendMessage(WM_LBUTTONUP, 0, point);
    }

    // Destroyed after the host window that holds its window.
    std::unique_ptr<RichOwner> owner;
    // Declared after owner and therefore destroyed before it, so the child windows are gone while
    // their C++ objects still exist.
    wb::Host host{380, 200};
};

// Has one bold word, one red word and three addresses, two of which may be opened. The colour is
// the same as kRed.
const char kRtf[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red200\\green0\\blue0;}"
                    "\\f0\\fs20 Hello \\b bold\\b0  \\cf1 red\\cf0\\par "
                    "see http://example.com/a or www.example.org or file:///c:/windows/notepad.exe\\par}";
// The paragraph break reads back as a single carriage return. The closing paragraph may add
// another at the end, which is why the text is compared as a prefix.
const wchar_t kPlain[] =
    L"Hello bold red\rsee http://example.com/a or www.example.org or file:///c:/windows/notepad.exe";

TEST_F(RichEditTest, RtfComesInAndGoesOutWithItsFormats)
{
    StreamIn(edit(), kRtf, SF_RTF);
    std::wstring text = Text(edit());
    EXPECT_EQ(0u, text.find(kPlain)) << text.c_str();

    std::string rtf = StreamOut(edit(), SF_RTF);
    // RTF written by the control is not byte for byte what it read, so the test looks for the
    // parts that matter: the header, bold, the colour and the link text.
    EXPECT_EQ(0u, rtf.find("{\\rtf"));
    EXPECT_NE(std::string::npos, rtf.find("\\b")) << rtf;
    EXPECT_NE(std::string::npos, rtf.find("\\red200\\green0\\blue0")) << rtf;
    EXPECT_NE(std::string::npos, rtf.find("http://example.com/a")) << rtf;

    // What went out comes back in the same, here into the selection.
    edit().ClearText();
    // With SFF_SELECTION the stream replaces the selection instead of the whole document; after
    // ClearText both give the same text.
    StreamIn(edit(), rtf.c_str(), SF_RTF | SFF_SELECTION);
    EXPECT_EQ(0u, Text(edit()).find(text));
    // "Hello " takes positions 0 to 5 and "bold" 6 to 9, so 7 is inside the bold word.
    edit().SetCaretPos(7);
    BOOL bold = FALSE;
    // Null is passed for the attributes that are not wanted.
    edit().GetSelectionFormat(&bold, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(bold);
    ct::Screenshot({host.hwnd()}, "richedit.png");
}

TEST_F(RichEditTest, ClickedLinksOpenOnlyAsWebOrMailAddresses)
{
    StreamIn(edit(), kRtf, SF_RTF);
    std::wstring text = Text(edit());
    // The click lands in the middle of the address, yet the whole link is opened, because the
    // range in the notification covers all of it.
    ClickChar((long)text.find(L"example.com") + 2);
    ClickChar((long)text.find(L"example.org") + 2);
    ClickChar((long)text.find(L"notepad") + 2);
    ClickChar(2); // not a link
    const auto &launches = wb::ShellLaunches();
    // Four clicks, two launches: the file link is refused and the plain text is no link. The
    // assertion stops the test before the list is indexed if one is missing.
    ASSERT_EQ(2u, launches.size());
    EXPECT_EQ(L"http://example.com/a", launches[0].file);
    EXPECT_EQ(L"http://www.example.org", launches[1].file) << "www. opens as http";
}

TEST(RichLink, KindsAndTargets)
{
    struct {
        const wchar_t *link;
        RichLinkKind kind;
        const wchar_t *target;
    } const cases[] = {
        {L"http://example.com", RICH_LINK_WEB, L"http://example.com"},
        {L"HTTPS://example.com/a?b=1&c", RICH_LINK_WEB, L"HTTPS://example.com/a?b=1&c"},
        {L"www.example.org", RICH_LINK_WEB, L"http://www.example.org"},
        {L"WWW.EXAMPLE.ORG", RICH_LINK_WEB, L"http://WWW.EXAMPLE.ORG"},
        {L"mailto:jo@example.com", RICH_LINK_MAIL, L"mailto:jo@example.com"},
        {L"MailTo:jo@example.com", RICH_LINK_MAIL, L"MailTo:jo@example.com"},
        {L"file:///c:/windows/notepad.exe", RICH_LINK_REFUSED, L""},
        {L"C:\\Windows\\notepad.exe", RICH_LINK_REFUSED, L""},
        {L"\\\\server\\share\\run.bat", RICH_LINK_REFUSED, L""},
        {L"httpx://example.com", RICH_LINK_REFUSED, L""},
        {L"http:example.com", RICH_LINK_REFUSED, L""},
        {L"http://", RICH_LINK_REFUSED, L""},
        {L"www.", RICH_LINK_REFUSED, L""},
        {L"wwwexample.org", RICH_LINK_REFUSED, L""},
        {L"ftp://example.com", RICH_LINK_REFUSED, L""},
        {L"javascript:alert(1)", RICH_LINK_REFUSED, L""},
        {L"tqim:chat?id=1", RICH_LINK_REFUSED, L""},
        {L"http://exa\nmple.com", RICH_LINK_REFUSED, L""},
        {L"", RICH_LINK_REFUSED, L""},
        {nullptr, RICH_LINK_REFUSED, L""},
    };
    for (const auto &c : cases) {
        // Preset so that a refusal must be seen to empty the target; a caller that ignores the
        // result then has no address left over.
        _bstr_t target = L"unchanged";
        EXPECT_EQ(c.kind, ClassifyRichLink(c.link, &target)) << (c.link ? c.link : L"null");
        EXPECT_STREQ(c.target, target.length() ? (const wchar_t *)target : L"");
    }
}

// Each row sets the stored options and the user's reply, then checks the result, how often the
// user was asked and what was stored. In the third row asking is on, the reply is yes and "ask
// again" is off: the link opens and "ask=0" and "connect=1" are written, in that order.
TEST_F(RichEditTest, WebLinksFollowTheStoredChoiceOrTheQuestion)
{
    struct {
        const wchar_t *link;
        // The stored options: whether to ask before connecting, and what to do when not asking.
        // With ask off, connect alone decides for a web link.
        bool ask, connect;
        int answer;
        bool askAgain;
        bool opens;
        int questions;
        std::vector<std::string> writes;
    } const cases[] = {
        {L"http://example.com", false, true, IDYES, true, true, 0, {}},
        {L"http://example.com", false, false, IDYES, true, false, 0, {}},
        {L"WWW.EXAMPLE.COM", true, true, IDYES, false, true, 1, {"ask=0", "connect=1"}},
        {L"https://example.com", true, true, IDNO, true, false, 1, {"ask=1", "connect=0"}},
        // A question closed without an answer, or one that failed, opens
        // nothing and stores nothing.
        {L"http://example.com", true, true, IDCANCEL, true, false, 1, {}},
        {L"http://example.com", true, true, -1, true, false, 1, {}},
        // Mail links never ask; anything else is refused without asking.
        {L"mailto:jo@example.com", true, false, IDNO, true, true, 0, {}},
        {L"C:\\Windows\\notepad.exe", false, true, IDYES, true, false, 0, {}},
        {L"file:///c:/x.exe", true, true, IDYES, true, false, 0, {}},
    };
    for (const auto &c : cases) {
        ct::FakeHost &h = ct::Host();
        // Clears the counts and writes of the previous row, so each row is judged by its own.
        h.Reset();
        h.ask = c.ask;
        h.connect = c.connect;
        h.answer = c.answer;
        h.answerAskAgain = c.askAgain;
        const wchar_t *name = c.link;
        // The target is optional; here only the decision is of interest.
        EXPECT_EQ(c.opens, edit().ConfirmConnectToInternet(c.link)) << name;
        EXPECT_EQ(c.questions, h.questions) << name;
        EXPECT_EQ(c.writes, h.writes) << name;
    }
}

// Formats the text, clears it, types one character and checks that it is still bold and red.
// Clearing by itself could let the control fall back to its default format.
TEST_F(RichEditTest, ClearTextKeepsTheTypingFormat)
{
    SetText(L"hello");
    edit().SelectAll();
    edit().SetBold(true, false);
    edit().SetTextColor(kRed, SCF_SELECTION);
    // Drops the selection first, so ClearText has to work from a plain caret position.
    edit().MoveCaretToEnd();
    edit().ClearText();
    EXPECT_EQ(0, edit().GetTextLength());
    // Sent straight to the control, so it passes through map 1 of the owner before the character
    // is inserted.
    edit().SendMessage(WM_CHAR, L'x', 0);
    EXPECT_EQ(1, owner->viewMessages) << "the view's messages reach the owner's map";
    EXPECT_EQ(L"x", Text(edit()));
    edit().SelectAll();
    BOOL bold = FALSE;
    edit().GetSelectionFormat(&bold, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(bold);
    EXPECT_EQ(kRed, edit().GetTextColor());
}

TEST_F(RichEditTest, ColoursStayVisibleAgainstTheBackground)
{
    SetText(L"abc");
    edit().SelectAll();
    // The background is still the white it started with, so this colour would make the text
    // invisible.
    edit().SetTextColor(kWhite, SCF_SELECTION);
    EXPECT_EQ(kBlack, edit().GetTextColor()) << "white on white turns black";
    // A dark colour that is not black passes unchanged, so only a clash with the background is
    // corrected.
    edit().SetTextColor(RGB(10, 20, 30), SCF_SELECTION);
    EXPECT_EQ(RGB(10, 20, 30), edit().GetTextColor());

    // Black text on a new black background turns white.
    edit().SetTextColor(kBlack, SCF_SELECTION);
    // The same rule from the other side: a new background changes text that is already there when
    // the two would be equal.
    edit().SetBackgroundColor(false, kBlack, true);
    EXPECT_EQ(kWhite, edit().GetTextColor());

    // Without a selection a font goes to the word at the caret.
    SetText(L"one two three");
    // In "one two three" the word "two" covers positions 4 to 6, so the caret at 5 is inside it.
    edit().SetCaretPos(5);
    edit().SetFont(L"Courier New", FIXED_PITCH | FF_MODERN, ANSI_CHARSET, false);
    _bstr_t face;
    edit().SendMessage(EM_SETSEL, 4, 7);
    edit().GetSelectionFormat(nullptr, nullptr, nullptr, &face, nullptr, nullptr, nullptr);
    EXPECT_STREQ(L"Courier New", (const wchar_t *)face);
    // The neighbouring word is checked too, since a font applied to the whole text would pass the
    // first check.
    edit().SendMessage(EM_SETSEL, 0, 3);
    edit().GetSelectionFormat(nullptr, nullptr, nullptr, &face, nullptr, nullptr, nullptr);
    EXPECT_STRNE(L"Courier New", (const wchar_t *)face);
}

TEST_F(RichEditTest, FindMovesPastEachMatchAndSaysWhenThereIsNone)
{
    SetText(L"abc xyz abc");
    // Makes the search start at the beginning, wherever SetText left the caret.
    edit().ResetFindPosition();
    // 0 is a valid match, so failure has to be a negative result and callers must not test for
    // zero.
    EXPECT_EQ(0, edit().FindNext(false, true, L"abc")) << "a match at position 0";
    // The search goes on behind the first match and ignores case here, so the capitals find the
    // second "abc" at 8.
    EXPECT_EQ(8, edit().FindNext(false, true, L"ABC"));
    EXPECT_TRUE(wb::Boxes().empty());
    // Nothing follows position 8, and the search does not start over at the top; it reports the
    // failure in a message box.
    EXPECT_LT(edit().FindNext(true, true, L"abc"), 0);
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_EQ(L"Cannot find \u201Cabc\u201D.", wb::Boxes()[0].text);
    EXPECT_LT(edit().FindNext(true, true, L"abc"), 0) << "the position stayed";
    EXPECT_LT(edit().FindNext(true, true, L"ABC"), 0) << "match case";
    CHARRANGE selection;
    edit().SendMessage(EM_EXGETSEL, 0, (LPARAM)&selection);
    // A failed search leaves the last match selected, characters 8 to 10, with 11 as the end
    // behind them.
    EXPECT_EQ(8, selection.cpMin);
    EXPECT_EQ(11, selection.cpMax);
}

TEST_F(RichEditTest, EditingAtTheEdges)
{
    SetText(L"abc xyz");
    _bstr_t range;
    // The end is not included: 4 to 7 takes the characters at 4, 5 and 6.
    edit().GetTextRange(range, 4, 7);
    EXPECT_STREQ(L"xyz", (const wchar_t *)range);
    // The same string is passed again while it still holds "xyz", so the result also shows that
    // the old value is cleared.
    edit().GetTextRange(range, 5, 2);
    EXPECT_EQ(0u, range.length()) << "a reversed range is empty";

    edit().MoveCaretToEnd();
    // There is nothing behind the caret to delete, so the text stays and a beep is played instead.
    edit().DeleteForward();
    EXPECT_EQ(L"abc xyz", Text(edit()));
    ASSERT_EQ(1u, wb::Sounds().size());
    EXPECT_TRUE(wb::Sounds()[0].beep);
    edit().SetCaretPos(0);
    edit().DeleteForward();
    EXPECT_EQ(L"bc xyz", Text(edit()));
    EXPECT_TRUE(edit().CanUndo());

    edit().RemoveLeadingText();
    EXPECT_EQ(0, edit().GetTextLength()) << "shorter than the chunk: all of it";

    // Text from the clipboard arrives as plain text.
    ASSERT_TRUE(OpenClipboard(host.hwnd()));
    // Empties the clipboard and makes the window that opened it the owner, which has to happen
    // before data is set.
    EmptyClipboard();
    const wchar_t pasted[] = L"pasted";
    // The clipboard requires movable memory, and sizeof counts the terminating null that
    // CF_UNICODETEXT needs.
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, sizeof pasted);
    memcpy(GlobalLock(data), pasted, sizeof pasted);
    GlobalUnlock(data);
    // After this the system owns the memory, so it is not freed here.
    SetClipboardData(CF_UNICODETEXT, data);
    // Must come before Paste, because the control opens the clipboard itself.
    CloseClipboard();
    edit().Paste();
    EXPECT_EQ(L"pasted", Text(edit()));
}

TEST(RichStream, CallbacksMoveEveryByteInOrder)
{
    const char *source = "hello";
    const char *cursor = source;
    BYTE buffer[8];
    // Starts at -1 so that a callback which forgets to set the count is noticed.
    LONG count = -1;
    std::string read;
    // Five calls for two bytes each read "hello" as 2, 2, 1, 0 and 0 bytes. The extra call shows
    // that reading at the end stays at the end.
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(0u, CMyRichEdit::StreamInCallback((DWORD_PTR)&cursor, buffer, 2, &count));
        read.append((const char *)buffer, (size_t)count);
    }
    EXPECT_EQ("hello", read);
    EXPECT_EQ(0, count) << "the end reads as 0 bytes";

    RichStreamOut out = {nullptr, 0};
    // The empty piece in the middle must neither end the stream nor disturb the buffer: 2 + 0 + 3
    // + 1 = 6 bytes.
    const char *parts[] = {"ab", "", "cde", "f"};
    for (const char *part : parts) {
        EXPECT_EQ(0u, CMyRichEdit::StreamOutCallback((DWORD_PTR)&out, (LPBYTE)part, (LONG)strlen(part), &count));
        EXPECT_EQ((LONG)strlen(part), count);
    }
    ASSERT_NE(nullptr, out.data);
    EXPECT_EQ(6, out.length);
    // The terminating NUL is kept behind the data and is not part of the length.
    EXPECT_STREQ("abcdef", (const char *)out.data);
    free(out.data);
}

TEST_F(RichEditTest, EmoticonPicturesAndTheDropTarget)
{
    EXPECT_FALSE(edit().InsertEmoticon(3)) << "without the OLE interface";
    // Inserting a picture needs this interface, so it has to be fetched first and given back with
    // ReleaseOleInterface afterwards.
    ASSERT_TRUE(edit().GetOleInterface());
    EXPECT_TRUE(edit().InsertEmoticon(3));
    ASSERT_EQ(1u, ct::Host().pictures.size());
    // Each recorded picture is a pair of its size and the index of the emoticon asked for.
    SIZE size = ct::Host().pictures[0].first;
    EXPECT_EQ(size.cx, size.cy) << "one square frame of the strip";
    EXPECT_GT(size.cx, 0);
    EXPECT_EQ(3u, ct::Host().pictures[0].second);
    edit().ReleaseOleInterface();

    EXPECT_FALSE(edit().RegisterDropTarget()) << "no conversation target to make";
    ct::CountedTarget::alive = 0;
    // Static, so the lambda can store the window without capturing anything.
    static HWND s_owner;
    ct::Host().makeTarget = [](HWND owner) -> CDropTarget * {
        s_owner = owner;
        // The test keeps no pointer to the target. Its registration alone holds it, which is why
        // the count of living targets drops from 1 to 0 with the revoke.
        return new ct::CountedTarget;
    };
    EXPECT_TRUE(edit().RegisterDropTarget());
    EXPECT_EQ(owner->m_hWnd, s_owner) << "drops go to the view's parent";
    EXPECT_EQ(1, ct::CountedTarget::alive);
    edit().RevokeDropTarget();
    EXPECT_EQ(0, ct::CountedTarget::alive);
}

TEST_F(RichEditTest, PrintingStopsWhenThePrintDialogIsCancelled)
{
    SetText(L"Nothing to print");
    // Answers the print dialog with Cancel, so no printer is needed and Print has to return 0.
    wb::SetDialogHandler([](HWND) { return IDCANCEL; });
    EXPECT_EQ(0, edit().Print(L"Conversation", L"with Jo"));
    // Removes the handler so that it does not answer dialogs in later tests.
    wb::SetDialogHandler(nullptr);
}

} // namespace
