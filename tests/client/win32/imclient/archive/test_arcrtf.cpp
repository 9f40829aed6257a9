// The filter of received rich text: what goes (objects, their data,
// pictures, fields, hidden text) goes whole, with the group that holds it;
// braces and binary data inside a dropped group do not end it early;
// everything else passes byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "archive/arcrtf.h"

namespace {

TEST(ReceivedRtf, StripsObjectsFieldsAndHiddenTextAndKeepsTheRest)
{
    struct Case {
        const char *name, *in, *out;
    } cases[] = {
        {"plain text", "<b>lunch?</b> & more", "<b>lunch?</b> & more"},
        {"formatting", "{\\rtf1\\ansi {\\b bold}{\\*\\unknown u} x\\par}", "{\\rtf1\\ansi {\\b bold}{\\*\\unknown u} x\\par}"},
        {"picture", "{\\rtf1 a{\\pict\\wmetafile8\\picw10 0100}b}", "{\\rtf1 ab}"},
        {"words that only begin alike", "{\\rtf1 {\\vertalc a}\\objw10 \\fieldx b}", "{\\rtf1 {\\vertalc a}\\objw10 \\fieldx b}"},
        {"object", "{\\rtf1 x{\\object\\objemb{\\*\\objclass P}{\\*\\objdata 0105}{\\result r}}z}", "{\\rtf1 xz}"},
        {"object data alone", "{\\rtf1 x{\\*\\objdata 01}z}", "{\\rtf1 xz}"},
        {"field", "{\\rtf1 x{\\field{\\*\\fldinst HYPERLINK \"http://e\"}{\\fldrslt y}}z}", "{\\rtf1 xz}"},
        {"word later in its group", "{\\rtf1 x{\\b bold\\field{\\fldrslt y}}z}", "{\\rtf1 xz}"},
        {"escaped braces in a dropped group", "{\\rtf1 a{\\field \\{ no \\} \\\\}b}", "{\\rtf1 ab}"},
        {"binary data in a dropped group", "{\\rtf1 a{\\object\\bin3 }}}}b}", "{\\rtf1 ab}"},
        {"hidden group", "{\\rtf1 a{\\v secret}b}", "{\\rtf1 a{}b}"},
        {"hidden until switched off", "{\\rtf1 a\\v hidden\\v0 shown}", "{\\rtf1 ashown}"},
        {"hidden inherited, then restored", "{\\rtf1 {\\v a{\\b b}c}d}", "{\\rtf1 {{\\b }}d}"},
        {"hidden characters and data", "{\\rtf1 {\\v \\'e9\\u233?x\\bin2 xy}y}", "{\\rtf1 {}y}"},
        {"plain ends hidden", "{\\rtf1 \\v a\\plain b}", "{\\rtf1 \\plain b}"},
        {"a closing brace that closes nothing", "a}b", "ab"},
        {"a backslash at the end", "abc\\", "abc\\"},
        {"an unclosed dropped group", "{\\rtf1 a{\\object{{", "{\\rtf1 a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.out, StripReceivedRtf(c.in)) << c.name;
}

} // namespace
