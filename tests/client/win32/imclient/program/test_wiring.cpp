// The program's start-up wires every hook, link and host through which a
// lower room reaches the windows above it, and takes each back at the end.
// (hookswired.py checks the other way round: that no hook a test fills in
// is left empty by the client.)
#include <gtest/gtest.h>

#include "chatrooms/roomswindow.h"
#include "contacts/contactlinks.h"
#include "controls/notification.h"
#include "core/apieventslink.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "dialogs/contactdlgs.h"
#include "mainwnd/mainwnd.h"
#include "program/clientwiring.h"
#include "signin/logindlg.h"

namespace {

// Runs the client's wiring and unwiring and checks after each step which global hooks are null.
// Hooks() turns the globals into rows of a label and a flag; the test walks these rows twice,
// expecting every flag true after WireClient and false after UnwireClient.
struct Hook {
    const char *name;
    // Result of the null comparison at the moment Hooks() ran; it does not follow later changes to
    // the pointer.
    bool set;
};

// Only hooks with a row here are tested, so a new hook needs its own row.
std::vector<Hook> Hooks()
{
    const OrganizeActions &o = g_organizeActions;
    const RoomWindowLinks &r = g_roomWindowLinks;
    // Each row compares with null only; it does not tell which function or object a hook points
    // to.
    return {
        {"organize add", o.addContact != nullptr},
        {"organize new folder", o.createFolder != nullptr},
        {"organize properties", o.showProperties != nullptr},
        {"organize rename", o.renameSelected != nullptr},
        {"organize remove", o.deleteSelected != nullptr},
        {"organize move", o.moveDialog != nullptr},
        {"organize up/down", o.moveSelected != nullptr},
        {"contact menu plug-ins", g_contactMenuPlugins != nullptr},
        {"sort/arrange question", g_sortArrangeQuestion != nullptr},
        {"message box owner", g_messageBoxLinks.mainHwnd != nullptr},
        {"room window find", r.findRoomWindow != nullptr},
        {"room window activate", r.activateRoomWindow != nullptr},
        {"room window open", r.openRoomWindow != nullptr},
        {"recent rooms", r.addRecentRoom != nullptr},
        {"pop-up preferences", g_notifyShowPreferences != nullptr},
        {"pop-up conversation", g_notifyFindConferenceWindow != nullptr},
        {"pop-up broadcasts", g_notifyShowBroadcasts != nullptr},
        {"automation events", g_clientApiEventsLink != nullptr},
        {"URL commands", g_urlCommandRunner != nullptr},
        {"sign-in starter", g_signInStarter != nullptr},
        {"sign-in update check", g_loginLinks.checkClientUpdate != nullptr},
        {"sign-in password change", g_loginLinks.changePasswordDialog != nullptr},
        {"sign-in updater", g_loginLinks.runUpdaterOrWarn != nullptr},
        {"sign-in exit", g_loginLinks.exitClient != nullptr},
        {"web meeting credentials", g_webMeetingCredentialsPrompt != nullptr},
    };
}

} // namespace

TEST(ClientWiring, TheStartUpSetsEveryHookAndTheEndTakesEachBack)
{
    WireClient();
    // EXPECT rather than ASSERT lets one run name every unwired hook and still reach UnwireClient,
    // so a failure does not skip the unwiring.
    for (const Hook &hook : Hooks())
        EXPECT_TRUE(hook.set) << hook.name << " is not wired";
    UnwireClient();
    // Hooks() must be called again, because the flags of the first table were fixed before
    // UnwireClient ran.
    for (const Hook &hook : Hooks())
        EXPECT_FALSE(hook.set) << hook.name << " is still wired";
}
