// Received RTF: what the cleaner leaves of hostile RTF, pasted rich text,
// the colour rule on ordinary and hostile colour tables, a header line put
// in front of a message, and hostile messages on the real control, which
// show as plain text and plant nothing.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "rtflead.h"
#include "rtfpaste.h"
#include "rtfreceived.h"
#include "convtest.h"

namespace {

using conv::Str;

std::string Clean(const std::string &rtf) { return CleanReceivedRtf(rtf.data(), rtf.size()); }

TEST(ReceivedRtf, CleanerDropsObjectsPicturesFieldsHiddenSwitchesAndBinaryData)
{
    struct Case {
        const char *rtf, *clean;
    } const cases[] = {
        {"{\\rtf1 plain \\b bold\\b0}", "{\\rtf1 plain \\b bold\\b0}"},
        {"{\\rtf1 a{\\object\\objemb{\\*\\objclass Paint}{\\*\\objdata 0105}{\\result r}}b}", "{\\rtf1 ab}"},
        {"{\\rtf1 a{\\*\\objdata 0105}b}", "{\\rtf1 ab}"},
        {"{\\rtf1 a{\\pict\\wmetafile8 0100090000}b}", "{\\rtf1 ab}"},
        {"{\\rtf1 a{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt click}}b}", "{\\rtf1 a{{click}}b}"},
        {"{\\rtf1 a{\\v hidden}b\\v more\\v0 c}", "{\\rtf1 a{hidden}bmorec}"},
        {"{\\rtf1 a\\bin4 {}\\}b}", "{\\rtf1 ab}"},
        {"{\\rtf1 a{\\b x\\object y}z}", "{\\rtf1 a{\\b x}z}"},
        {"{\\rtf1 a\\objattph b}", "{\\rtf1 ab}"},
        // Tokens around what was left out never join into another word.
        {"{\\rtf1\\o{\\pict 00}bject x}", "{\\rtf1\\o bject x}"},
        {"{\\rtf1\\b\\v x}", "{\\rtf1\\b x}"},
        {"{\\rtf1\\b{\\*\\objdata 00}in4 {}}", "{\\rtf1\\b in4 {}}"},
        // Escapes stay what they are.
        {"{\\rtf1 \\\\object \\{\\v\\} \\'41}", "{\\rtf1 \\\\object \\{\\} \\'41}"},
        // Broken RTF ends where it ends.
        {"{\\rtf1 a{\\object", "{\\rtf1 a}"},
        // Groups past 16 lose their braces and keep their text (an ignorable
        // destination there goes whole); stray closing braces go; open
        // groups close.
        {"{\\rtf1 a{{{{{{{{{{{{{{{{x}}}}}}}}}}}}}}}}b}}}", "{\\rtf1 a{{{{{{{{{{{{{{{x}}}}}}}}}}}}}}}b}"},
        {"}{\\rtf1 {\\b x", "{\\rtf1 {\\b x}}"},
        {"\\", ""},
        {"{\\rtf1 x\\", "{\\rtf1 x}"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.clean, Clean(c.rtf)) << c.rtf;
    const std::string open15 = "{\\rtf1" + std::string(15, '{');
    EXPECT_EQ(open15 + "\\b \\i xyz" + std::string(16, '}'),
              Clean(open15 + "\\b{\\i x{\\*\\gen g}{y}}z" + std::string(16, '}')));
}

// Rich text from the clipboard: read up to its first NUL, cleaned, and the
// characters it shows counted without tables, destinations or fallbacks.
TEST(ReceivedRtf, PastedRichTextIsCleanedAndWhatItShowsCounted)
{
    struct Case {
        std::string bytes;
        const char *rtf;
        size_t shown;
    } const cases[] = {
        {"{\\rtf1 plain}", "{\\rtf1 plain}", 5},
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}{\\stylesheet{s}}{\\info{\\title t}}"
         "{\\*\\generator g;}x}",
         nullptr, 1},
        {"{\\rtf1\\uc1 a\\u8364?b{\\uc0\\u8364 c}\\'e9\\par\n\\tab x\\~\\-}", nullptr, 10},
        {"{\\rtf1 a{\\pict 0011}b}", "{\\rtf1 ab}", 2},
        {std::string("{\\rtf1 ab}\0{\\object}", 20), "{\\rtf1 ab}", 2},
        {"plain text", "", 0},
    };
    for (const Case &c : cases) {
        PastedRtf pasted = ReadPastedRtf(c.bytes.data(), c.bytes.size());
        if (c.rtf) {
            EXPECT_EQ(c.rtf, pasted.rtf) << c.bytes;
        }
        EXPECT_EQ(c.shown, pasted.shown) << c.bytes;
    }
}

TEST(ReceivedRtf, PlainTextIsToldApartAndMadeRtfOfItself)
{
    const struct {
        const char *text;
        bool rich;
    } texts[] = {
        {"{\\rtf1 x}", true}, {" \r\n\t{\\rtf1 x}", true}, {"{\\urtf1 x}", true}, {"{\\rtf", true},
        {"{\\RTF1 x}", false}, {"{\\rt", false}, {"rtf", false}, {"x {\\rtf1 x}", false}, {"", false},
    };
    for (const auto &t : texts) {
        EXPECT_EQ(t.rich, IsRichText(t.text, strlen(t.text))) << t.text;
        const std::wstring wide(t.text, t.text + strlen(t.text));
        EXPECT_EQ(t.rich, IsRichText(wide.c_str())) << t.text;
    }
    EXPECT_FALSE(IsRichText(nullptr, 0));
    EXPECT_FALSE(IsRichText((const wchar_t *)nullptr));
    // White space before the document goes, so that a control reads it.
    EXPECT_EQ("{\\rtf1 x}", Clean(" \r\n{\\rtf1 x}"));

    // Received 8-bit text as a control gets it: RTF cleaned, other text
    // escaped into a document of its own.
    const std::string plain = "a{b}\\c\r\nd\xE9";
    EXPECT_EQ("{\\rtf1\\ansi a\\{b\\}\\\\c\\par\nd\\'e9\\par}", ReadableReceivedRtf(plain.data(), plain.size()));
    const std::string rich = "{\\rtf1 a{\\pict 01}b}";
    EXPECT_EQ("{\\rtf1 ab}", ReadableReceivedRtf(rich.data(), rich.size()));
    // A wide plain text as the provider answers it in RTF.
    EXPECT_EQ("{\\rtf1\\ansi\\uc1 a\\{b\\}\\\\\\tab c\\par\nd\\u8364?\\u-10179?\\u-8704?\\par}",
              PlainTextAsRtf(L"a{b}\\\tc\r\nd\x20AC\xD83D\xDE00"));
}

TEST(ReceivedRtf, ColourRuleKeepsTextReadableOnWhiteAndBlack)
{
    const std::string white = "{\\rtf1{\\colortbl;\\red255\\green255\\blue255;\\red9\\green9\\blue9;}"
                              "\\cf1 w\\cf2 g\\cf12 x\\cf1}";
    // On white, white text goes to an appended black; \cf12 is no \cf1.
    EXPECT_EQ("{\\rtf1{\\colortbl;\\red255\\green255\\blue255;\\red9\\green9\\blue9;\\red0\\green0\\blue0;}"
              "\\cf3 w\\cf2 g\\cf12 x\\cf3}",
              AdjustRtfColors(white.data(), white.size(), 0xFFFFFF));
    // A table that has black already uses it.
    const std::string both = "{\\rtf1{\\colortbl;\\red0\\green0\\blue0;\\red255\\green255\\blue255;}\\cf2 w}";
    EXPECT_EQ("{\\rtf1{\\colortbl;\\red0\\green0\\blue0;\\red255\\green255\\blue255;}\\cf1 w}",
              AdjustRtfColors(both.data(), both.size(), 0xFFFFFF));
    // On black, black text goes to white.
    EXPECT_EQ("{\\rtf1{\\colortbl;\\red0\\green0\\blue0;\\red255\\green255\\blue255;}\\cf2 w}",
              AdjustRtfColors(both.data(), both.size(), 0));
    // Other backgrounds, no table, no such colour, a table never closed:
    // unchanged.
    for (const std::string &same :
         {both, std::string("{\\rtf1 \\cf1 w}"), std::string("{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}\\cf1 w}"),
          std::string("{\\rtf1{\\colortbl;\\red255\\green255\\blue255;\\cf1 w")}) {
        EXPECT_EQ(same, AdjustRtfColors(same.data(), same.size(), same == both ? 0x808080 : 0xFFFFFF)) << same;
    }
    // A last entry without ";" is counted and closed before the new one.
    const std::string open = "{\\rtf1{\\colortbl\\red255\\green255\\blue255}\\cf0 w}";
    EXPECT_EQ("{\\rtf1{\\colortbl\\red255\\green255\\blue255;\\red0\\green0\\blue0;}\\cf1 w}",
              AdjustRtfColors(open.data(), open.size(), 0xFFFFFF));
}

TEST(ReceivedRtf, HostileColourTablesStayBounded)
{
    // Numbers that cannot be read, out of range or endless count as entries
    // that match nothing.
    const std::string odd = "{\\rtf1{\\colortbl;\\red99999999999999999999\\green255\\blue255;\\red256\\green0\\blue0;"
                            "\\red\\green\\blue;\\red255\\green255\\blue255;}\\cf4 w\\cf-4 x}";
    RtfColorTable table = ReadRtfColorTable(odd.data(), odd.size());
    EXPECT_TRUE(table.found);
    EXPECT_EQ(5u, table.count);
    EXPECT_EQ(4, FindRtfColor(odd.data(), odd.size(), table, 0xFFFFFF));
    EXPECT_EQ(-1, FindRtfColor(odd.data(), odd.size(), table, 0xFFFF));
    EXPECT_NE(std::string::npos, AdjustRtfColors(odd.data(), odd.size(), 0xFFFFFF).find("\\cf5 w\\cf-4 x"));

    // 100,000 entries: read once, the new colour gets the next index.
    std::string huge = "{\\rtf1{\\colortbl;";
    for (int i = 0; i < 100000; i++)
        huge += "\\red255\\green255\\blue255;";
    huge += "}\\cf7 w}";
    std::string adjusted = AdjustRtfColors(huge.data(), huge.size(), 0xFFFFFF);
    EXPECT_EQ(huge.size() + 19, adjusted.size()) << "one entry more, nothing else";
    EXPECT_NE(std::string::npos, adjusted.find("\\cf7 w")) << "only the first white moves";
    const std::string first = "{\\rtf1{\\colortbl;\\red255\\green255\\blue255;\\red255\\green255\\blue255;}\\cf1 a\\cf2 b}";
    EXPECT_NE(std::string::npos, AdjustRtfColors(first.data(), first.size(), 0xFFFFFF).find("\\cf3 a\\cf2 b"));
}

RtfLead Lead(const wchar_t *name = L"Bo \u00C5", const wchar_t *time = L" (12:00)")
{
    RtfLead lead;
    lead.paragraph = "\\sb100";
    lead.face = L"Tahoma";
    lead.halfPoints = 16;
    lead.runs = {{name, 0x112233}, {time, 0x969696}};
    return lead;
}

TEST(ReceivedRtf, ALeadLineGoesInFrontUnderNumbersNoWordUses)
{
    const std::string lead = "{\\sb100\\plain\\uc1\\f1\\fs16\\cf1 Bo \\u197?\\cf2  (12:00)\\par}";
    const std::string entries = "\\red51\\green34\\blue17;\\red150\\green150\\blue150;";
    struct Case {
        const char *why;
        std::string rtf, expected;
    } const cases[] = {
        {"a rich-edit control's own: entries appended, the lead after the head",
         "{\\rtf1\\ansi\\uc1\\deff0{\\fonttbl{\\f0\\fcharset0 System;}}\n{\\colortbl;}\n{\\*\\generator W;}\n"
         "\\pard\\b\\fs18 pong\\par\n}",
         "{\\rtf1\\ansi\\uc1\\deff0{\\fonttbl{\\f0\\fcharset0 System;}{\\f1\\fnil\\fcharset0 Tahoma;}}\n{\\colortbl;" +
             entries + "}\n{\\*\\generator W;}\n" + lead + "\\pard\\b\\fs18 pong\\par\n}"},
        {"no tables (a plain text made RTF): tables of its own, \\cf0 still automatic",
         "{\\rtf1\\ansi\\uc1 a \\cf0 b\\par}",
         "{\\rtf1\\ansi\\uc1 {\\fonttbl{\\f1\\fnil\\fcharset0 Tahoma;}}{\\colortbl;" + entries + "}" + lead +
             "a \\cf0 b\\par}"},
        {"entries without braces, a last colour without ';', fonts named up to 7",
         "{\\rtf1\\deff7{\\fonttbl\\f0\\fswiss Arial;}{\\colortbl\\red1\\green2\\blue3}\\f3\\cf0 x}",
         "{\\rtf1\\deff7{\\fonttbl\\f0\\fswiss Arial;\\f8\\fnil\\fcharset0 Tahoma;}{\\colortbl\\red1\\green2\\blue3;" +
             entries + "}{\\sb100\\plain\\uc1\\f8\\fs16\\cf1 Bo \\u197?\\cf2  (12:00)\\par}\\f3\\cf0 x}"},
    };
    for (const Case &c : cases) {
        const RtfLead l = Lead();
        EXPECT_EQ(c.expected, PrependRtfLead(c.rtf.data(), c.rtf.size(), l)) << c.why;
    }
    EXPECT_EQ(13u, RtfLeadLength(Lead())) << "the runs and the paragraph mark";

    // Refused: the caller puts the line in by itself.
    const std::string refused[] = {
        "plain text",
        "{\\rtf1 text before{\\fonttbl{\\f0 A;}}{\\colortbl;}x}",
        "{\\rtf1{\\fonttbl{\\f0 A;}}x{\\colortbl;}y}",
        "{\\rtf1{\\fonttbl{\\f0 A;}}{\\colortbl;\\red1\\green2\\blue3;}\\cf2 past the table}",
        "{\\rtf1\\cf1 a colour without a table}",
        "{\\rtf1\\highlight1 nor a highlight}",
        "{\\rtf1{\\fonttbl{\\f32767 A;}}x}",
        "{\\rtf1{\\fonttbl{\\f0 A;}}{\\fonttbl{\\f1 B;}}x}",
        "{\\rtf1\\ansi{\\fonttbl{\\f0 A;}",
        "{\\rtf1\\ansi",
    };
    for (const std::string &rtf : refused)
        EXPECT_EQ("", PrependRtfLead(rtf.data(), rtf.size(), Lead())) << rtf;
    const std::string fine = "{\\rtf1 x}";
    for (const RtfLead &l : {Lead(L"line\nbreak"), Lead(L"Bo", L"\xD83D\xDE00"), Lead(L"Bo", L"\ttab")})
        EXPECT_EQ("", PrependRtfLead(fine.data(), fine.size(), l)) << Str(_bstr_t(l.runs[0].text.c_str()));
    for (const wchar_t *face : {L"", L"A;B", L"A}B", L"A\\B"}) {
        RtfLead l = Lead();
        l.face = face;
        EXPECT_EQ("", PrependRtfLead(fine.data(), fine.size(), l)) << Str(_bstr_t(face));
    }
}

class HostileRtf : public conv::TranscriptTest {};

// Each message goes through the received-message road; what shows is its
// plain text, with no object, picture, link or hidden text and no offer.
TEST_F(HostileRtf, ShowsAsPlainTextAndPlantsNothing)
{
    struct Case {
        const char *name;
        std::string rtf;
        const wchar_t *shown;
    };
    std::string deep = "{\\rtf1 ok ";
    for (int i = 0; i < 3000; i++)
        deep += "{";
    deep += "deep";
    for (int i = 0; i < 3000; i++)
        deep += "}";
    deep += " end\\par}";
    std::string colours = "{\\rtf1{\\colortbl;";
    for (int i = 0; i < 20000; i++)
        colours += "\\red255\\green255\\blue255;";
    colours += "}\\cf1 white on white\\cf19999 too\\par}";
    const Case cases[] = {
        {"object", "{\\rtf1 a{\\object\\objemb{\\*\\objclass Package}{\\*\\objdata 01050000020000000800000050616"
                   "36b61676500}{\\result{\\pict\\wmetafile8 00}}}b\\par}",
         L"ab\r"},
        {"objdata", "{\\rtf1 a{\\*\\objdata 0105}b\\par}", L"ab\r"},
        {"picture", "{\\rtf1 a{\\pict\\wmetafile8\\picw10\\pich10 0100090000030000}b\\par}", L"ab\r"},
        {"field", "{\\rtf1 a{\\field{\\*\\fldinst HYPERLINK \"file:///c:/windows/notepad.exe\"}{\\fldrslt click}}b\\par}",
         L"aclickb\r"},
        {"hidden", "{\\rtf1 a{\\v [0] secret}b\\v [1]\\v0 c\\par}", L"a[0] secretb[1]c\r"},
        {"offer link", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt{\\v [0]} report.pdf (1B)}}\\par}",
         L"[0] report.pdf (1B)\r"},
        {"binary", "{\\rtf1 a\\bin6 {\\v x}b\\par}", L"ab\r"},
        {"deep", deep, L"ok deep end\r"},
        {"sixteen deep", "{\\rtf1" + std::string(16, '{') + "words" + std::string(16, '}') + "\\par}", L"words\r"},
        {"colours", colours, L"white on whitetoo\r"},
        {"plain text", "Lunch {at} noon \\ here", L"Lunch {at} noon \\ here\r"},
    };
    for (const Case &c : cases) {
        view().ClearText();
        view().Offers();
        std::string rtf = c.rtf;
        view().AddRtfMessage(rtf);
        view().ReplaceEmoticons(0, 0);
        const std::wstring text = Text();
        EXPECT_EQ(0u, text.find(c.shown)) << c.name << ": " << std::string(text.begin(), text.end());
        EXPECT_EQ(0, Objects()) << c.name;
        for (long i = 0; i < (long)text.size(); i++)
            EXPECT_FALSE(FormatAt(i).dwEffects & (CFE_LINK | CFE_HIDDEN)) << c.name << " at " << i;
        if (c.name == std::string("colours")) {
            EXPECT_EQ(0u, FormatAt(0).crTextColor) << "the table's white became black";
        }
        EXPECT_EQ(0u, view().Offers().GetCount()) << c.name;
    }
    wb::Pump();
}

} // namespace
