// The information pane under a conversation's transcript: who lands in
// which line as presence changes, the lines' texts in each kind of window,
// the own state, renames, and the height the lines ask for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convwnd/infopane.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "support/texttest.h"
#include "tqcontract.h"

namespace {

using Names = std::vector<std::wstring>;

// A line's prefix as the library formats it.
std::wstring Prefix(UINT format, UINT argument)
{
    // The format's one string slot is filled with the text of a second resource, such as a
    // presence word. The names are not part of it, so callers append them to the result.
    wchar_t out[260];
    FormatResText(out, 260, Res(format).c_str(), "s", Res(argument).c_str());
    return out;
}

// One pane lives through the whole table, so each row's lists are the state after all rows up to
// it, not the effect of that row alone. Reordering or removing a row changes what the later ones
// must expect.
TEST(InfoPane, PresenceMovesANameBetweenTheLines)
{
    CInfoWnd pane;
    EXPECT_FALSE(pane.HasContent()) << "everyone Available, nobody invited";
    struct Step {
        const wchar_t *name;
        long presence;
        // The full contents of the four lists after the step, in the order the names were added.
        Names away, busy, idle, offline;
    } steps[] = {
        {L"Bob", TQPrsAway, {L"Bob"}, {}, {}, {}},
        {L"Bob", TQPrsBusy, {}, {L"Bob"}, {}, {}},
        {L"Carl", TQPrsIdle, {}, {L"Bob"}, {L"Carl"}, {}},
        {L"Bob", TQPrsUnknown, {}, {L"Bob"}, {L"Carl"}, {}},  // changes nothing
        {L"Bob", TQPrsBlocked, {}, {L"Bob"}, {L"Carl"}, {}},  // changes nothing
        {L"bob", TQPrsBusy, {}, {L"Bob", L"bob"}, {L"Carl"}, {}}, // letter case counts
        {L"Bob", TQPrsBusy, {}, {L"Bob", L"bob"}, {L"Carl"}, {}}, // never twice
        {L"Carl", TQPrsInvalid, {}, {L"Bob", L"bob"}, {}, {L"Carl"}},
        {L"Bob", TQPrsOffline, {}, {L"bob"}, {}, {L"Carl", L"Bob"}},
        {L"Bob", TQPrsAvailable, {}, {L"bob"}, {}, {L"Carl"}},
    };
    // All four lists are compared after each step, so a name that enters its new list without
    // leaving the old one is caught. Bob's step from Away to Busy, for instance, must also empty
    // the away list.
    for (const Step &s : steps) {
        pane.ApplyPresence(s.name, s.presence);
        SCOPED_TRACE(std::wstring(s.name) + L" " + std::to_wstring(s.presence));
        EXPECT_EQ(s.away, pane.GetList(CInfoWnd::kAway));
        EXPECT_EQ(s.busy, pane.GetList(CInfoWnd::kBusy));
        EXPECT_EQ(s.idle, pane.GetList(CInfoWnd::kIdle));
        EXPECT_EQ(s.offline, pane.GetList(CInfoWnd::kOffline));
    }
    // The last rows leave only "bob" busy and "Carl" offline. The offline line has a format of its
    // own, while busy shares the general state format.
    EXPECT_EQ(Prefix(IDS_INFO_STATE, IDS_PRESENCE_BUSY) + L"bob", pane.GetLine(CInfoWnd::kLineBusy));
    EXPECT_EQ(Prefix(IDS_INFO_OFFLINE, IDS_PRESENCE_OFFLINE) + L"Carl", pane.GetLine(CInfoWnd::kLineOffline));
    EXPECT_TRUE(pane.GetLine(CInfoWnd::kLineAway).empty()) << "an empty list gives no line";
    pane.ApplyPresence(L"bob", TQPrsAvailable);
    pane.ApplyPresence(L"Carl", TQPrsAvailable);
    EXPECT_FALSE(pane.HasContent());
}

// Each flag alters one thing: broadcast mode changes the format of the state lines, and system
// broadcast mode changes the word in the invited line. The rest stays as in a conversation.
TEST(InfoPane, TheLinesFollowTheWindowKindAndTheOwnState)
{
    struct Case {
        const char *name;
        bool broadcast, systemBroadcast;
        UINT stateFormat, invitedWord;
    } cases[] = {
        {"conversation", false, false, IDS_INFO_STATE, IDS_WORD_PARTICIPANTS},
        {"broadcast", true, false, IDS_INFO_BROADCAST_STATE, IDS_WORD_PARTICIPANTS},
        {"system broadcast", false, true, IDS_INFO_STATE, IDS_WORD_USERS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CInfoWnd pane;
        pane.SetBroadcastMode(c.broadcast);
        pane.SetSystemBroadcastMode(c.systemBroadcast);
        // Two names in one list show the ", " between them and that they keep the order of adding.
        // The other lists get one name, which must come without a separator.
        pane.MoveToAway(L"Ann");
        pane.MoveToAway(L"Ben");
        pane.MoveToIdle(L"Cy");
        pane.AddInvitee(L"Dee");
        EXPECT_EQ(Prefix(c.stateFormat, IDS_PRESENCE_AWAY) + L"Ann, Ben", pane.GetLine(CInfoWnd::kLineAway));
        EXPECT_EQ(Prefix(c.stateFormat, IDS_PRESENCE_IDLE) + L"Cy", pane.GetLine(CInfoWnd::kLineIdle));
        EXPECT_EQ(Prefix(IDS_INFO_INVITED, c.invitedWord) + L"Dee", pane.GetLine(CInfoWnd::kLineInvited));
    }

    // The same pane takes each own state in turn, so a new state has to replace the line of the
    // one before. Available comes right after Away to show that it clears a line already there.
    CInfoWnd pane;
    struct Own {
        long presence;
        UINT label; // 0: no line
    } own[] = {{TQPrsAway, IDS_PRESENCE_AWAY}, {TQPrsAvailable, 0}, {TQPrsBusy, IDS_PRESENCE_BUSY},
               {TQPrsIdle, IDS_PRESENCE_IDLE}, {TQPrsOffline, IDS_PRESENCE_SIGNED_OUT}};
    for (const Own &o : own) {
        pane.SetOwnPresence(o.presence);
        EXPECT_EQ(o.label ? Prefix(IDS_INFO_OWN_STATE, o.label) : std::wstring(), pane.GetLine(CInfoWnd::kLineOwn))
            << o.presence;
        // No names are ever added to this pane, so the own line alone decides whether there is
        // content.
        EXPECT_EQ(o.label != 0, pane.HasContent());
    }
}

// Dee is put in a state list and among the invitees at once, as the two are independent. One
// rename must reach both, while removal takes a separate call for each.
TEST(InfoPane, InviteesAndRenames)
{
    CInfoWnd pane;
    pane.AddInvitee(L"Dee");
    pane.MoveToAway(L"Dee");
    EXPECT_FALSE(pane.RemoveInvitee(L"Eve"));
    pane.RenameName(L"Dee", L"Deirdre");
    EXPECT_EQ(Names{L"Deirdre"}, pane.GetList(CInfoWnd::kAway));
    EXPECT_EQ(Names{L"Deirdre"}, pane.GetList(CInfoWnd::kInvited));
    EXPECT_TRUE(pane.RemoveInvitee(L"Deirdre"));
    EXPECT_TRUE(pane.GetList(CInfoWnd::kInvited).empty());
    pane.RemoveFromStateLists(L"Deirdre");
    EXPECT_FALSE(pane.HasContent());
}

TEST(InfoPane, LongListsWrapAndAskForMoreRows)
{
    struct Case {
        // The pane's width, the size of the text measured on a single row, and the height wanted
        // for the line.
        int width;
        SIZE measured;
        int want;
    } cases[] = {
        {300, {0, 13}, 0},     // an empty line takes no room
        {300, {100, 13}, 16},  // one row, but at least the picture's height
        {300, {279, 13}, 16},  // 279 fits beside a 16-pixel picture and 5 pixels
        {300, {280, 20}, 40},  // one pixel more: two rows
        {300, {1000, 20}, 80}, // four rows
        {10, {50, 12}, 600},   // no room beside the picture: a row per pixel
    };
    // The last two arguments are the picture's width and height. At width 300 the text has 300 -
    // 16 - 5 = 279 pixels, so 1000 pixels need four rows, and 4 * 20 = 80. At width 10 the room is
    // held at one pixel, giving 50 rows of 12, or 600.
    for (const Case &c : cases)
        EXPECT_EQ(c.want, CInfoWnd::LineHeight(c.width, c.measured, 16, 16)) << c.width << " " << c.measured.cx;

    CInfoWnd pane;
    // The numbers make thirty different names, so the line is long however repeated names are
    // treated.
    for (int i = 0; i < 30; i++)
        pane.MoveToAway((L"Participant number " + std::to_wstring(i)).c_str());
    EXPECT_GT(pane.GetHeight(200), pane.GetHeight(2000)) << "a narrow pane needs more rows";
    EXPECT_GT(pane.GetHeight(2000), 0);
}

} // namespace
