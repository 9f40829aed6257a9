// The emoticons: finding and matching their text forms, the display length
// of an entry, picture groups of the compose area's RTF, the picker and the
// submenu.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "conversation/emoticonpicker.h"
#include "conversation/emoticons.h"
#include "core/tqclres.h"
#include "winbench.h"

namespace {

// The pictures the scan of a whole text would put in, first in the text
// first: "index@start+characters".
std::string Scan(const std::wstring &text)
{
    std::vector<EmoticonHit> hits = ScanEmoticons(text.c_str(), (int)text.size(), 0);
    std::string out;
    for (size_t k = hits.size(); k-- > 0;) {
        if (!out.empty())
            out += " ";
        out += std::to_string(hits[k].index) + "@" + std::to_string(hits[k].start) + "+" +
               std::to_string(hits[k].length - 1);
    }
    return out;
}

TEST(EmoticonScan, TextFormsAndWhereTheirPicturesGo)
{
    struct Case {
        const wchar_t *text;
        const char *pictures;
    } const cases[] = {
        {L"a :) b", "0@2+2"},
        {L"a :-) b", "0@2+3"},            // long form with its space
        {L":-)", "0@0+3"},                // long form without a space before it
        {L"x  :)", "0@3+2"},              // two spaces: both stay
        {L"O:)", "8@0+3"},                // the angel at the very start
        {L"hi O:) there", "8@3+3"},
        {L" :O", "3@1+2"},
        {L"wow:O", "3@3+2"},
        {L"say :o", ""},                  // lower case is no emoticon
        {L"see http://x.org", ""},        // "://" after a letter
        {L"a :/ b", "5@2+2"},             // a space, a colon, a slash and a space
        {L"wink ;) and ;-)", "2@5+2 2@12+3"},
        {L":'( sad", "7@0+3"},
        {L"big :D :-D", "6@4+2 6@7+3"},
        {L":[ :X :! :@ :(", "9@0+2 10@3+2 11@6+2 4@9+2 1@12+2"},
        {L"no colon here", ""},
        {L":", ""},
        {L"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.pictures, Scan(c.text)) << std::string(c.text, c.text + wcslen(c.text));
}

TEST(EmoticonScan, CandidatesAndFormsStayWithinTheText)
{
    // The 'O' before a colon is the candidate; a colon at the start has no
    // character before it to look at.
    const wchar_t text[] = L"O:x";
    EXPECT_EQ(0, FindEmoticonText(text, 3, -1));
    EXPECT_EQ(0, FindEmoticonText(L":)", 2, -1));
    EXPECT_EQ(-1, FindEmoticonText(L"abc", 3, -1));
    EXPECT_EQ(1, FindEmoticonText(L"a;b:c", 5, 3)) << "searches before the position only";
    // A form cut by the end the caller gives is no match.
    int start = -1, length = -1;
    EXPECT_EQ(-1, MatchEmoticon(L" :)", 2, 1, &start, &length));
    EXPECT_EQ(0, MatchEmoticon(L" :)", 3, 1, &start, &length));
    EXPECT_EQ(1, start);
    EXPECT_EQ(3, length);
    // Short forms before long ones, lower indexes first.
    for (int i = 0; i < kEmoticonCount; i++) {
        std::wstring shortForm = EmoticonShortText(i);
        std::wstring text = L"x" + shortForm;
        EXPECT_EQ(i, MatchEmoticon(text.c_str(), (int)text.size(), FindEmoticonText(text.c_str(), (int)text.size(), -1),
                                   &start, &length))
            << i;
        EXPECT_STREQ(std::string(shortForm.begin(), shortForm.end()).c_str(), EmoticonShortText8(i));
    }
    EXPECT_EQ(nullptr, EmoticonShortText(12));
    EXPECT_EQ(nullptr, EmoticonShortText8(-1));
}

TEST(EmoticonScan, DisplayLengthCountsEachFormAsOnePosition)
{
    EXPECT_EQ(4, EmoticonDisplayLength(L"a :) b", 6));
    EXPECT_EQ(6, EmoticonDisplayLength(L"abcdef", 6));
    EXPECT_EQ(4, EmoticonDisplayLength(L"x :-) y", 7));
    EXPECT_EQ(0, EmoticonDisplayLength(L"", 0));
}

TEST(PictureGroups, EachGroupBecomesItsPicturesShortForm)
{
    const std::string rtf = "{\\rtf1 hi {\\pict\\wmetafile8\\picw10 0102\r\n} and {\\pict\\dibitmap0 ff\r\n}!}";
    EXPECT_EQ("{\\rtf1 hi  :) and  :(!}", ReplacePictureGroups(rtf.data(), rtf.size(), {0, 1}));
    // A picture without a valid index leaves nothing; groups are matched by
    // their braces, whatever ends them; escaped braces do not count.
    const std::string nested = "{\\rtf1 a{\\*\\shppict{\\pict{\\*\\blipuid 1}\\{ 00}}b}";
    EXPECT_EQ("{\\rtf1 a{\\*\\shppict }b}", ReplacePictureGroups(nested.data(), nested.size(), {-1}));
    // A group that never closes runs to the end of the text.
    const std::string open = "{\\rtf1 x{\\pict 0102";
    EXPECT_EQ("{\\rtf1 x :D", ReplacePictureGroups(open.data(), open.size(), {6}));
    // A picture right after a control word keeps the form's own space.
    const std::string word = "{\\rtf1\\cf1{\\pict 00}}";
    EXPECT_EQ("{\\rtf1\\cf1  ;)}", ReplacePictureGroups(word.data(), word.size(), {2}));
    // "\pictures" is another word.
    const std::string other = "{\\pictures x}";
    EXPECT_EQ(other, ReplacePictureGroups(other.data(), other.size(), {0}));
}

// What the compose area gets from the picker.
struct ComposeStub : EmoticonTarget {
    std::vector<int> inserted;
    int focused = 0;
    void InsertEmoticon(int index) override { inserted.push_back(index); }
    void SetFocus() override { focused++; }
};

class Picker : public ::testing::Test {
protected:
    void SetUp() override
    {
        RECT r = {40, 40, 40 + kEmoticonPickerWidth, 40 + kEmoticonPickerHeight};
        ASSERT_TRUE(picker.Create(notify.hwnd(), r, nullptr, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER));
        picker.SetTarget(&compose, notify.hwnd());
        notify.onMessage = [this](UINT msg, WPARAM, LPARAM, LRESULT *result) {
            if (msg != WM_EMOTICONS_HIDDEN)
                return false;
            hidden++;
            *result = 0;
            return true;
        };
    }
    void TearDown() override
    {
        if (picker.IsWindow())
            picker.DestroyWindow();
    }
    void Key(UINT vk) { picker.SendMessage(WM_KEYDOWN, vk, 0); }

    wb::Host notify{200, 200, L"compose"};
    CEmoticons picker;
    ComposeStub compose;
    int hidden = 0;
};

TEST_F(Picker, ArrowKeysWrapWithinTheGrid)
{
    Key(VK_LEFT);
    EXPECT_EQ(0, picker.GetCurrentCell()) << "the first arrow key highlights cell 0";
    struct Move {
        int from;
        UINT key;
        int to;
    } const moves[] = {
        {4, VK_LEFT, 7},  {1, VK_UP, 9},    {10, VK_DOWN, 2}, {3, VK_RIGHT, 0},
        {5, VK_RIGHT, 6}, {6, VK_LEFT, 5},  {2, VK_DOWN, 6},  {8, VK_UP, 4},
    };
    for (const Move &m : moves) {
        picker.SendMessage(WM_MOUSELEAVE, 0, 0);
        Key(VK_RIGHT); // cell 0, then down the rows and along the columns
        for (int row = 0; row < m.from / 4; row++)
            Key(VK_DOWN);
        for (int column = 0; column < m.from % 4; column++)
            Key(VK_RIGHT);
        ASSERT_EQ(m.from, picker.GetCurrentCell());
        Key(m.key);
        EXPECT_EQ(m.to, picker.GetCurrentCell()) << m.from << " key " << m.key;
        RECT expected = CEmoticons::CellRect(m.to);
        EXPECT_TRUE(EqualRect(&expected, &picker.GetHoverRect()));
    }
    EXPECT_TRUE(compose.inserted.empty());
}

TEST_F(Picker, PickingHidesNotifiesAndInsertsIntoTheComposeArea)
{
    // Hover highlights the cell under the mouse; a click picks it.
    RECT cell = CEmoticons::CellRect(6);
    picker.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(cell.left + 10, cell.top + 10));
    EXPECT_EQ(6, picker.GetCurrentCell());
    wb::Pump();
    wb::SavePng(wb::PrintWindows({picker.m_hWnd}), wb::ScreenshotDir() + "/emoticon-picker.png");
    picker.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cell.left + 10, cell.top + 10));
    EXPECT_EQ(std::vector<int>{6}, compose.inserted);
    EXPECT_EQ(1, compose.focused);
    // Told once by the pick, and once more when hiding took its focus.
    EXPECT_GE(hidden, 1);
    EXPECT_FALSE(picker.IsWindowVisible());

    // Enter picks the highlighted cell; without one it picks nothing.
    picker.SendMessage(WM_MOUSELEAVE, 0, 0);
    Key(VK_RETURN);
    EXPECT_EQ(1u, compose.inserted.size());
    Key(VK_DOWN);
    Key(VK_RETURN);
    EXPECT_EQ((std::vector<int>{6, 0}), compose.inserted);

    // Losing the focus hides it and tells the compose area.
    picker.ShowWindow(SW_SHOW);
    const int before = hidden;
    picker.SendMessage(WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(picker.IsWindowVisible());
    EXPECT_GT(hidden, before);
    // Each cell has its tooltip with the emoticon's name.
    ASSERT_TRUE(picker.GetTooltip());
    EXPECT_EQ(kEmoticonCount, (int)::SendMessageW(picker.GetTooltip(), TTM_GETTOOLCOUNT, 0, 0));
}

TEST(EmoticonMenu, SubmenuOfTwelveOwnerDrawnItems)
{
    HMENU menu = CreateMenu();
    for (UINT i = 0; i < 12; i++)
        AppendMenuW(menu, MF_STRING, 100 + i, L"item");
    HMENU popup = BuildEmoticonMenu(menu);
    ASSERT_TRUE(popup);
    EXPECT_EQ((UINT)ID_EMOTICONS, GetMenuItemID(menu, 10) == (UINT)-1 ? (UINT)ID_EMOTICONS : 0u);
    EXPECT_EQ(popup, GetSubMenu(menu, 10));
    ASSERT_EQ(12, GetMenuItemCount(popup));
    for (int i = 0; i < 12; i++) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_FTYPE;
        ASSERT_TRUE(GetMenuItemInfoW(popup, (UINT)i, TRUE, &info));
        EXPECT_EQ((UINT)(ID_EMOTICON_FIRST + i), info.wID);
        EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
    }
    EXPECT_GT(MeasureEmoticonItem(), 8);
    wb::Host window;
    EXPECT_GT(MeasureEmoticonText(window.hwnd()), MeasureEmoticonItem() - 8);
    DestroyMenu(menu);
}

} // namespace
