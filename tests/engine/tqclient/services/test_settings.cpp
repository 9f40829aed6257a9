// Client settings, update arrays, auto-update settings, passwords and saved
// custom states through the exports, over TLS on loopback against the test
// server with the users of settings-users.json; the change notice that a
// second session of the user receives.
#include <string.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/tqos.h"
#include "settingstest.h"

namespace {

// Shared base for the tests below: the fixture supplies the user_ and other_ sessions, the event
// sink and the helpers that steer and inspect the test server. Expected codes are spelled in
// hexadecimal where an export is called directly and in decimal where they pass through setting(),
// so 0xD10E there reads as "<53518>".
class Settings : public SettingsTest {
protected:
    // Gives the value on success and the return code in angle brackets on failure, so one string
    // comparison checks both the code and the text. A caller that needs the bare number passes r.
    std::string setting(const char *name, int *r = nullptr)
    {
        char b[64];
        int rc = TQGetUserClientSetting(user_, name, b, sizeof b);
        if (r) *r = rc;
        return rc ? "<" + std::to_string(rc) + ">" : std::string(b);
    }
};

// ---------------------------------------------------------------- client settings

TEST_F(Settings, SettingsAreReadWithoutCase)
{
    ASSERT_EQ(0, login("sam", &user_));
    EXPECT_EQ("dark", setting("tHEME"));
    // A record without a value, and a name nobody has.
    EXPECT_EQ("<53518>", setting("NoValue"));
    EXPECT_EQ("<53518>", setting("Nobody"));
    uint32_t count = 0;
    EXPECT_EQ(0, TQGetClientSettingCount(user_, &count));
    EXPECT_EQ(3u, count);
    char name[16], value[16];
    // The index counts the record without a value too, and reading it this way succeeds with an
    // empty text, whereas the lookup by name above answered 0xD10E for the same record.
    EXPECT_EQ(0, TQGetIndexedClientSetting(user_, 2, name, sizeof name, value, sizeof value));
    EXPECT_STREQ("NoValue", name);
    EXPECT_STREQ("", value);
    // Indexes run from 0 to count - 1, so with three records 3 is the first one past the end.
    EXPECT_EQ(0xD116, TQGetIndexedClientSetting(user_, 3, name, sizeof name, value, sizeof value));
    // Five units are too few for the first record's name. The buffer still holds "NoValue" from
    // the earlier read, so the empty string found afterwards shows that the failing call cleared
    // it.
    EXPECT_EQ(0xD11D, TQGetIndexedClientSetting(user_, 0, name, 5, value, sizeof value));
    EXPECT_STREQ("", name);

    // Sizes with the terminator, in both encodings.
    uint32_t size = 0;
    EXPECT_EQ(0, TQGetUserClientSettingSize(user_, "size", &size));
    // Three characters plus the terminator.
    EXPECT_EQ(4u, size);
    // The encoding is set without a session handle and governs how the text arguments of later
    // calls are read. It has to go back to 0 before the narrow strings further down are passed.
    TQSetTextEncoding(1);
    const TQWCHAR wname[] = {'S', 'I', 'Z', 'E', 0};
    EXPECT_EQ(0, TQGetUserClientSettingSize(user_, wname, &size));
    EXPECT_EQ(4u, size);
    TQWCHAR wvalue[4];
    // Sizes count 16-bit units, not bytes: four hold the three characters and the terminator,
    // three are one short. The failing call clears the first unit, although the buffer held a
    // complete value just before.
    EXPECT_EQ(0, TQGetUserClientSetting(user_, wname, wvalue, 4));
    EXPECT_EQ('c', wvalue[2]);
    EXPECT_EQ(0xD11D, TQGetUserClientSetting(user_, wname, wvalue, 3));
    EXPECT_EQ(0, wvalue[0]);
    TQSetTextEncoding(0);

    // Bad arguments.
    char b[8];
    EXPECT_EQ(0xD101, TQGetUserClientSetting(0, "Theme", b, sizeof b));
    EXPECT_EQ(0xD101, TQGetUserClientSetting(user_, "", b, sizeof b));
    EXPECT_EQ(0xD101, TQGetUserClientSetting(user_, "Theme", b, 0));
    EXPECT_EQ(0xD101, TQGetUserClientSettingSize(user_, "Theme", nullptr));
    EXPECT_EQ(0xD101, TQSetUserClientSetting(user_, "", "x"));

    // A user whose login reply had no settings.
    ASSERT_EQ(0, login("pat", &other_));
    EXPECT_EQ(0xD10E, TQGetUserClientSetting(other_, "Theme", b, sizeof b));
    // Counting treats a user without settings as having zero of them and succeeds, while the
    // lookup by name reports 0xD10E.
    EXPECT_EQ(0, TQGetClientSettingCount(other_, &count));
    EXPECT_EQ(0u, count);
}

// A new name is added to the local list only after an accepting reply. This differs from changing
// an existing name, where the local value is replaced even if the server refuses, so the two paths
// must not be merged without keeping that distinction.
TEST_F(Settings, ANewSettingIsStoredOnlyOnceTheServerAccepts)
{
    ASSERT_EQ(0, login("sam", &user_));
    // The refusal applies to a single request: the same call is accepted further down. The
    // server's code comes back to the caller unchanged.
    refuseNext("updateattribs", 0xD1E0);
    EXPECT_EQ(0xD1E0, TQSetUserClientSetting(user_, "Color", "red"));
    EXPECT_EQ("<53518>", setting("Color"));
    auto sent = requests("updateattribs");
    ASSERT_EQ(1u, sent.size());
    // In this command, entries under 5 carry what is to be added and entries under 2 what is to be
    // deleted. A name that did not exist before has nothing to delete, so only the first kind may
    // appear.
    EXPECT_EQ(1, sent[0].count(settList(5, 6024)));
    EXPECT_EQ(0, sent[0].count(settList(2, 6024)));
    EXPECT_TRUE(sent[0].has(settText(5, 6022, "Color")));
    EXPECT_TRUE(sent[0].has(settText(5, 6023, "red")));

    EXPECT_EQ(0, TQSetUserClientSetting(user_, "Color", "red"));
    EXPECT_EQ("red", setting("COLOR"));
    // The user lock was not held while the reply was awaited.
    EXPECT_EQ(0u, tqTcpWaitsUnderLock.load());
}

// An existing setting is sent as a pair, the old value under 2 and the new one under 5. The local
// list takes the new value whatever the server answers.
TEST_F(Settings, AChangeSendsOldAndNewAndStaysWhenRefused)
{
    ASSERT_EQ(0, login("sam", &user_));
    refuseNext("updateattribs", 0xD1E0);
    EXPECT_EQ(0xD1E0, TQSetUserClientSetting(user_, "theme", "light"));
    // The refused value is what the client now holds. It is also what the removal below sends as
    // the old value: "light", not the "dark" that came with the login.
    EXPECT_EQ("light", setting("Theme"));
    auto sent = requests("updateattribs");
    ASSERT_EQ(1u, sent.size());
    EXPECT_TRUE(sent[0].has(settText(2, 6023, "dark")));
    EXPECT_TRUE(sent[0].has(settText(5, 6023, "light")));
    EXPECT_EQ(1, sent[0].count(settList(2, 6024)));
    EXPECT_EQ(1, sent[0].count(settList(5, 6024)));

    // Removing: the old entry goes, the stored record with it.
    mark();
    // A null value removes the setting. Since mark() the request list starts afresh, so the single
    // request expected next is the removal alone, without the earlier refused change.
    EXPECT_EQ(0, TQSetUserClientSetting(user_, "Theme", nullptr));
    EXPECT_EQ("<53518>", setting("Theme"));
    sent = requests("updateattribs");
    ASSERT_EQ(1u, sent.size());
    EXPECT_TRUE(sent[0].has(settText(2, 6023, "light")));
    EXPECT_EQ(0, sent[0].count(settList(5, 6024)));
    uint32_t count = 0;
    TQGetClientSettingCount(user_, &count);
    // The login gave three records. The removal takes the whole record out instead of leaving one
    // with an empty value, which would still be counted.
    EXPECT_EQ(2u, count);
    // Removing a name that is not there sends nothing.
    mark();
    // An empty text asks for removal just as null does. With no such record there is nothing to
    // delete, so the call succeeds without contacting the server.
    EXPECT_EQ(0, TQSetUserClientSetting(user_, "Nobody", ""));
    EXPECT_EQ(0u, requests("updateattribs").size());
}

TEST_F(Settings, UpdateArraysApplyAndSendTheirChanges)
{
    ASSERT_EQ(0, login("sam", &user_));
    RKMM_HANDLE array = 0;
    ASSERT_EQ(0, TQCreateClientSettingsArray(user_, &array));
    // An array to which nothing has been added cannot be committed.
    EXPECT_EQ(0xD101, TQCommitClientSettingsArray(array));
    // The four additions cover each outcome. THEME replaces a value (one old and one new entry),
    // Size is removed (one old), Font is added (one new) and Absent removes nothing (no entry).
    // That makes two old and two new entries in all.
    EXPECT_EQ(0, TQAddClientSettingToUpdateArray(array, "THEME", "blue"));
    EXPECT_EQ(0, TQAddClientSettingToUpdateArray(array, "Size", nullptr));
    EXPECT_EQ(0, TQAddClientSettingToUpdateArray(array, "Font", "Serif"));
    EXPECT_EQ(0, TQAddClientSettingToUpdateArray(array, "Absent", ""));
    // The additions only collect. The commit applies them to the local list and sends them
    // together, which is why a single request is found below.
    EXPECT_EQ(0, TQCommitClientSettingsArray(array));
    EXPECT_EQ("blue", setting("Theme"));
    EXPECT_EQ("<53518>", setting("Size"));
    EXPECT_EQ("Serif", setting("Font"));
    auto sent = requests("updatesettings");
    ASSERT_EQ(1u, sent.size());
    // Array commits use a command of their own, in which new values stand under 6 and not under 5
    // as in a single change. Old values stay under 2.
    EXPECT_EQ(2, sent[0].count(settList(6, 6024)));
    EXPECT_EQ(2, sent[0].count(settList(2, 6024)));
    EXPECT_TRUE(sent[0].has(settText(6, 6023, "blue")));
    EXPECT_TRUE(sent[0].has(settText(2, 6022, "Size")));

    // Other handles are refused, the user's first of all.
    EXPECT_EQ(0xD120, TQAddClientSettingToUpdateArray(user_, "a", "b"));
    EXPECT_EQ(0xD120, TQCommitClientSettingsArray(user_));
    // Release takes the address of the handle and sets it to zero on success. The copy keeps user_
    // intact for the rest of the test and lets the next check show that a refused release leaves
    // the handle alone.
    RKMM_HANDLE notArray = user_;
    EXPECT_EQ(0xD120, TQReleaseClientSettingsArray(&notArray));
    EXPECT_EQ(user_, notArray);
    EXPECT_EQ(0, TQReleaseClientSettingsArray(&array));
    EXPECT_EQ(0u, array);
    // The handle is zero after the first release, and a zero handle gives 0xD101, while a live
    // handle of another kind gives 0xD120.
    EXPECT_EQ(0xD101, TQReleaseClientSettingsArray(&array));
}

TEST_F(Settings, RefreshesReplaceOnlyTheirOwnFields)
{
    ASSERT_EQ(0, login("sam", &user_));
    // Taken straight after login as the reference. If a refresh appended its reply instead of
    // replacing the earlier fields, fifty rounds of three refreshes would make the number grow.
    uint32_t before = storedCount();
    for (int i = 0; i < 50; i++) {
        ASSERT_EQ(0, TQRefreshClientSettings(user_));
        ASSERT_EQ(0, TQRefreshCustomStatus(user_));
        ASSERT_EQ(0, TQRefreshPrivacyList(user_));
    }
    EXPECT_EQ(before, storedCount());

    // A reply in text form is expanded; other fields of a reply stay out.
    control("set {\"command\":\"getclientsettings\",\"times\":1,\"fields\":"
            "[{\"tag\":69,\"type\":10,\"text\":\"Font:Sans:Bold\"},{\"tag\":88,\"type\":10,\"text\":\"0\"}]}");
    ASSERT_EQ(0, TQRefreshClientSettings(user_));
    // The text is split at its first colon only: "Font:Sans:Bold" becomes the name Font and the
    // value "Sans:Bold". Theme is gone afterwards because the reply replaces the whole settings
    // list.
    EXPECT_EQ("Sans:Bold", setting("font"));
    EXPECT_EQ("<53518>", setting("Theme"));
    uint32_t can = 0;
    // The reply also carried tag 88 with the text "0". The permission still reads 1, so a settings
    // refresh takes only the settings out of a reply.
    EXPECT_EQ(0, TQCanModifyPassword(user_, &can));
    EXPECT_EQ(1u, can);
    EXPECT_EQ(before, storedCount());
    control("set {\"command\":\"getcustomstatus\",\"times\":1,\"fields\":"
            "[{\"tag\":92,\"type\":10,\"text\":\"2;\\\"A;B\\\";msg\"}]}");
    ASSERT_EQ(0, TQRefreshCustomStatus(user_));
    char name[16], message[16];
    uint16_t presence = 0;
    // The quotes protect the semicolon inside the name: 2;"A;B";msg gives the presence 2, the name
    // A;B and the message msg, with the quotes themselves removed.
    EXPECT_EQ(0, TQGetSavedStatus(user_, 0, &presence, name, sizeof name, message, sizeof message));
    EXPECT_EQ(2, presence);
    EXPECT_STREQ("A;B", name);
    EXPECT_STREQ("msg", message);

    // A refused refresh changes nothing.
    refuseNext("getclientsettings", 0xD1E0);
    EXPECT_EQ(0xD1E0, TQRefreshClientSettings(user_));
    EXPECT_EQ("Sans:Bold", setting("font"));
}

TEST_F(Settings, NoUserLockIsHeldWhileASettingAwaitsItsReply)
{
    ASSERT_EQ(0, login("sam", &user_));
    events_.readUser = user_;
    // The reply waits at the server until the checks below are done.
    control("set {\"command\":\"updateattribs\",\"times\":1,\"hold\":true}");
    // Written by the setter thread and read by this one, hence atomic. It turns 1 only when the
    // setting call has returned.
    std::atomic<int> done{0};
    // The call blocks until its reply arrives, so it needs a thread of its own while this one
    // inspects the session and later releases the reply.
    std::thread setter([&] {
        EXPECT_EQ(0, TQSetUserClientSetting(user_, "Late", "yes"));
        done = 1;
    });
    // Once the request is at the server, the stored list is free to read,
    // on this thread and from an event's callback on the listener.
    for (int i = 0; i < 1000 && requests("updateattribs").empty(); i++) tqOsSleep(10);
    // The loop above waits up to 1000 times 10 ms, about ten seconds, for the request to show up.
    // The session number in the captured request is needed for the push and for the release.
    auto sent = requests("updateattribs");
    ASSERT_EQ(1u, sent.size());
    // If the setter held the user lock while waiting, this read would block, because the reply is
    // released only further down.
    EXPECT_EQ("dark", setting("Theme"));
    control("push " + std::to_string(sent[0].session) +
            " [{\"tag\":6012,\"type\":8,\"value\":137},{\"tag\":6021,\"type\":10,\"text\":\"cn=sam,o=quillet\"}]");
    EXPECT_TRUE(events_.waitFor(137));
    // Still 0 after the event has been handled, which proves that both reads took place while the
    // request was outstanding and not after it.
    EXPECT_EQ(0, done.load());
    control("release " + std::to_string(sent[0].session));
    // The new value is stored once the reply is in, so the setter must have finished before "Late"
    // is read.
    setter.join();
    EXPECT_EQ("yes", setting("Late"));
    // The listener thread fills the list of results, so it is read under the sink's lock. One
    // entry of 0 means that the callback read once and succeeded.
    std::lock_guard<std::mutex> g(events_.lock);
    EXPECT_EQ((std::vector<int>{0}), events_.reads);
}

// A change made in one session reaches the user's other sessions as
// event 137 with what changed.
TEST_F(Settings, OtherSessionsHearOfChanges)
{
    SettEvents second;
    ASSERT_EQ(0, login("sam", &user_));
    // The same user logs in a second time with a separate event sink, so that notices to each
    // session can be told apart.
    ASSERT_EQ(0, login("sam", &other_, &second));
    EXPECT_EQ(0, TQSetUserClientSetting(user_, "Pushed", "1"));
    // Waiting here before the next change fixes the order in which the two notices are recorded,
    // on which the comparison of flags relies.
    ASSERT_TRUE(second.waitFor(137));
    EXPECT_EQ(0, TQCreateSavedStatus(user_, 2, "Pushed", nullptr));
    ASSERT_TRUE(second.waitFor(137, 2));
    std::lock_guard<std::mutex> g(second.lock);
    // The first notice belongs to the changed client setting and carries 3, the second to the new
    // saved state and carries 4. The session that made the changes receives neither.
    EXPECT_EQ((std::vector<uint32_t>{3, 4}), second.flags);
    EXPECT_EQ(0, events_.count(137));
}

// ---------------------------------------------------------------- auto-update settings

struct AutoUpdate {
    char clientVersion[16], clientDate[16], availableVersion[16], availableDate[16], description[32];
    uint16_t grace = 9;
    int read(RKMM_HANDLE user, uint32_t descriptionSize = 32)
    {
        // Overwrites all outputs, grace included, so that values left from an earlier read cannot
        // pass for fresh ones. This works because the struct holds only plain arrays and a number;
        // a member such as std::string would be destroyed by it.
        memset(this, 'x', sizeof *this);
        return TQGetAutoUpdateSettings(user, clientVersion, 16, clientDate, 16, availableVersion, 16, availableDate,
                                       16, description, descriptionSize, &grace);
    }
    // Joins the five texts and the grace value with bars. A result with all outputs emptied
    // therefore reads "|||||0".
    std::string all() const
    {
        return std::string(clientVersion) + "|" + clientDate + "|" + availableVersion + "|" + availableDate + "|" +
               description + "|" + std::to_string(grace);
    }
};

TEST_F(Settings, AutoUpdateSettings)
{
    const std::string full = "4.2|2026-01-05|4.3|2026-03-01|Fixes and speed|3";
    AutoUpdate au;
    // Neither 0 nor 1, so the first check also shows that the export wrote its output.
    uint32_t enabled = 7;
    // From the login reply, mode 2.
    ASSERT_EQ(0, login("sam", &user_));
    EXPECT_EQ(0, au.read(user_));
    EXPECT_EQ(full, au.all());
    EXPECT_EQ(0, TQIsAutoUpdateEnabled(user_, &enabled));
    EXPECT_EQ(1u, enabled);
    // "Fixes and speed" needs 16 units with its terminator and gets 8. One buffer that is too
    // small empties all the outputs, including those that had room.
    EXPECT_EQ(0xD11D, au.read(user_, 8));
    EXPECT_EQ("|||||0", au.all());
    EXPECT_EQ(0u, requests("getausettings").size());
    EXPECT_EQ(0, TQReleaseUser(&user_));

    // Fetched on first use, once.
    ASSERT_EQ(0, login("tim", &user_));
    EXPECT_EQ(0, au.read(user_));
    EXPECT_EQ(full, au.all());
    EXPECT_EQ(0, au.read(user_));
    EXPECT_EQ(0, TQIsAutoUpdateEnabled(user_, &enabled));
    // Two reads and the query for the enabled state share one fetch. The count covers the whole
    // test so far, so it also confirms that the first user caused none.
    EXPECT_EQ(1u, requests("getausettings").size());

    // Mode 1: not to update, all outputs empty.
    ASSERT_EQ(0, login("vic", &other_));
    EXPECT_EQ(0xD10A, au.read(other_));
    EXPECT_EQ("|||||0", au.all());
    EXPECT_EQ(0, TQIsAutoUpdateEnabled(other_, &enabled));
    EXPECT_EQ(0u, enabled);
    EXPECT_EQ(0, TQReleaseUser(&other_));

    // None from the server: nothing to report, not enabled.
    ASSERT_EQ(0, login("pat", &other_));
    // Having no settings is a success with empty outputs, unlike mode 1, which empties them too
    // but returns 0xD10A.
    EXPECT_EQ(0, au.read(other_));
    EXPECT_EQ("|||||0", au.all());
    EXPECT_EQ(0, TQIsAutoUpdateEnabled(other_, &enabled));
    EXPECT_EQ(0u, enabled);
    EXPECT_EQ(0xD101, TQIsAutoUpdateEnabled(other_, nullptr));
    EXPECT_EQ(0, TQReleaseUser(&other_));

    // The control channel serves others in place of the fixture's, and
    // puts the fixture's back.
    control(R"(ausettings pat {"version":"5.0","date":"1/2/2027","available_version":"5.1",)"
            R"("available_date":"3/4/2027","description":"New","grace":2,"mode":2})");
    ASSERT_EQ(0, login("pat", &other_));
    EXPECT_EQ(0, au.read(other_));
    // The dates come through as the server wrote them, here with slashes and earlier with dashes,
    // so they are handled as plain text.
    EXPECT_EQ("5.0|1/2/2027|5.1|3/4/2027|New|2", au.all());
    EXPECT_EQ(0, TQReleaseUser(&other_));
    control("ausettings pat null");
    ASSERT_EQ(0, login("pat", &other_));
    EXPECT_EQ(0, au.read(other_));
    EXPECT_EQ("|||||0", au.all());
}

// ---------------------------------------------------------------- passwords

TEST_F(Settings, PasswordsAreCheckedAndChanged)
{
    ASSERT_EQ(0, login("pat", &user_));
    EXPECT_EQ(0, TQValidatePassword(user_, "pat"));
    EXPECT_EQ(0xD10C, TQValidatePassword(user_, "wrong"));
    auto sent = requests("updateparams");
    // Both checks reached the server, so a wrong password is found out there and not on the
    // client.
    ASSERT_EQ(2u, sent.size());
    // Protected, never in the clear.
    EXPECT_TRUE(sent[0].has("\"tag\":218,") && sent[0].has("\"tag\":219,"));
    EXPECT_FALSE(sent[0].has("\"tag\":220,"));
    EXPECT_FALSE(sent[0].has("\"text\":\"pat\""));

    EXPECT_EQ(0, TQChangePassword(user_, "pat", "pat-2"));
    EXPECT_EQ(0, TQReleaseUser(&user_));
    // The old password no longer opens a session, which is why the next login names the new one
    // explicitly.
    EXPECT_EQ(0xD10C, login("pat", &user_));
    ASSERT_EQ(0, login("pat", &user_, nullptr, "pat-2"));
    EXPECT_EQ(0xD10C, TQChangePassword(user_, "pat", "pat-3"));
    // Back to the fixture's password for later runs.
    EXPECT_EQ(0, TQChangePassword(user_, "pat-2", "pat"));

    // Refused before anything is sent.
    mark();
    // The limit lies between these two: 255 characters are sent and come back as a wrong password
    // (0xD10C), 256 are turned down on the client with 0xD11D.
    std::string longest(255, 'p'), tooLong(256, 'p');
    EXPECT_EQ(0xD11D, TQChangePassword(user_, "pat", tooLong.c_str()));
    EXPECT_EQ(0xD11D, TQValidatePassword(user_, tooLong.c_str()));
    EXPECT_EQ(0xD10C, TQValidatePassword(user_, longest.c_str()));
    EXPECT_EQ(0xD101, TQChangePassword(user_, "", "x"));
    EXPECT_EQ(0xD101, TQValidatePassword(user_, nullptr));
    ASSERT_EQ(0, login("tim", &other_));
    EXPECT_EQ(0xD11C, TQChangePassword(other_, "tim", "tim-2"));
    EXPECT_EQ(0xD11C, TQValidatePassword(other_, "tim"));
    // Of the calls since mark(), only the check with 255 characters was sent. The two for the
    // second user, answered with 0xD11C, were decided on the client as well.
    EXPECT_EQ(1u, requests("updateparams").size());
}

// ---------------------------------------------------------------- saved custom states

struct Saved {
    uint16_t presence = 9;
    char name[16], message[16];
    int read(RKMM_HANDLE user, uint32_t index, uint32_t nameSize = 16)
    {
        // Both texts are refilled before each read, but presence keeps its last value. After the 4
        // read from index 1, the 0 seen for index 2 must therefore have been written by the
        // failing call.
        memset(name, 'x', sizeof name);
        memset(message, 'x', sizeof message);
        return TQGetSavedStatus(user, index, &presence, name, nameSize, message, sizeof message);
    }
    std::string all() const { return std::to_string(presence) + "|" + name + "|" + message; }
};

TEST_F(Settings, SavedStatesAreRead)
{
    ASSERT_EQ(0, login("sam", &user_));
    int count = 0;
    EXPECT_EQ(0, TQGetSavedStatusCount(user_, &count));
    EXPECT_EQ(2, count);
    Saved s;
    EXPECT_EQ(0, s.read(user_, 0));
    EXPECT_EQ("3|Busy|Later", s.all());
    EXPECT_EQ(0, s.read(user_, 1));
    EXPECT_EQ("4|Lunch|", s.all());
    EXPECT_EQ(0xD116, s.read(user_, 2));
    EXPECT_EQ("0||", s.all());
    // The name one unit short: the message is not read.
    EXPECT_EQ(0xD11D, s.read(user_, 0, 4));
    EXPECT_EQ("3||", s.all());
    int allowed = 0;
    EXPECT_EQ(0, TQCanModifySavedStatusList(user_, &allowed));
    EXPECT_EQ(1, allowed);

    // A user without saved states.
    ASSERT_EQ(0, login("vic", &other_));
    EXPECT_EQ(0, TQGetSavedStatusCount(other_, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(0xD116, s.read(other_, 0));
    EXPECT_EQ(0xD116, TQSetSavedStatus(other_, 0, 2, "x", nullptr));
    // Removing from a user who has no list gives 0xAB08, whereas reading and setting give 0xD116.
    // With a list present, removing past its end gives 0xD116 as well.
    EXPECT_EQ(0xAB08, TQRemoveSavedStatus(other_, 0));
    EXPECT_EQ(0, TQCanModifySavedStatusList(other_, &allowed));
    EXPECT_EQ(0, allowed);
    EXPECT_EQ(0, TQReleaseUser(&other_));

    // Entries the server sent in a form of their own read as empty and
    // are not changed.
    ASSERT_EQ(0, login("odd", &other_));
    EXPECT_EQ(0, s.read(other_, 0));
    EXPECT_EQ("0||", s.all());
    // The entry exists, so this is not the out-of-range code 0xD116. It cannot be taken apart, and
    // the change is refused before a request is made.
    EXPECT_EQ(0xD10E, TQSetSavedStatus(other_, 0, 2, "x", nullptr));
    char value[8];
    EXPECT_EQ(0xD10E, TQGetUserClientSetting(other_, "Theme", value, sizeof value));
    EXPECT_EQ(0, TQSetUserClientSetting(other_, "Theme", "light"));
    EXPECT_EQ(0, TQGetUserClientSetting(other_, "Theme", value, sizeof value));
    EXPECT_STREQ("light", value);
    // The one request is the new Theme setting. None of the refused changes to saved states before
    // it reached the server.
    EXPECT_EQ(1u, requests("updateattribs").size());
}

TEST_F(Settings, SavedStatesAreCreatedChangedAndRemoved)
{
    ASSERT_EQ(0, login("sam", &user_));
    // Names are compared without case, so "bUSY" collides with the existing "Busy" and nothing is
    // sent.
    EXPECT_EQ(0xD11E, TQCreateSavedStatus(user_, 2, "bUSY", nullptr));
    EXPECT_EQ(0u, requests("updateattribs").size());
    EXPECT_EQ(0, TQCreateSavedStatus(user_, 5, "Gym", "Back soon"));
    auto sent = requests("updateattribs");
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(1, sent[0].count(settList(5, 140)));
    EXPECT_TRUE(sent[0].has(settText(0, 154, "Gym")));
    Saved s;
    // A new state goes to the end of the list, here to index 2 behind the two from the login.
    EXPECT_EQ(0, s.read(user_, 2));
    EXPECT_EQ("5|Gym|Back soon", s.all());

    // Change: the old entry for deletion, the new one (without its emptied
    // message) for addition.
    mark();
    // An entry does not collide with itself, so changing only the case of its own name is allowed.
    // The empty message removes "Later".
    EXPECT_EQ(0, TQSetSavedStatus(user_, 0, 2, "BUSY", ""));
    sent = requests("updateattribs");
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(1, sent[0].count(settList(2, 140)));
    EXPECT_EQ(1, sent[0].count(settList(5, 140)));
    // The old entry still carries its message field and the new one has none, which leaves one in
    // the whole request. A message sent empty would make it two.
    EXPECT_EQ(1, sent[0].count("\"tag\":156,"));
    EXPECT_TRUE(sent[0].has("\"text\":\"BUSY\""));
    EXPECT_EQ(0, s.read(user_, 0));
    EXPECT_EQ("2|BUSY|", s.all());
    // Here the name belongs to a different entry, "Lunch" at index 1, and is refused as a
    // duplicate despite the case.
    EXPECT_EQ(0xD11E, TQSetSavedStatus(user_, 0, 2, "lunch", nullptr));
    EXPECT_EQ(0xD116, TQSetSavedStatus(user_, 3, 2, "x", nullptr));
    // Kept when the server refuses.
    refuseNext("updateattribs", 0xD1E0);
    // As with client settings, a change to an existing entry stays in the local list although the
    // server's refusal is returned to the caller.
    EXPECT_EQ(0xD1E0, TQSetSavedStatus(user_, 1, 3, "Lunch", "Soon"));
    EXPECT_EQ(0, s.read(user_, 1));
    EXPECT_EQ("3|Lunch|Soon", s.all());

    mark();
    // Later entries move down: "Gym" goes from index 2 to 1, so an index kept from before a
    // removal may name another entry or none.
    EXPECT_EQ(0, TQRemoveSavedStatus(user_, 1));
    sent = requests("updateattribs");
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(1, sent[0].count(settList(2, 140)));
    EXPECT_TRUE(sent[0].has("\"text\":\"Lunch\""));
    int count = 0;
    EXPECT_EQ(0, TQGetSavedStatusCount(user_, &count));
    EXPECT_EQ(2, count);
    EXPECT_EQ(0, s.read(user_, 1));
    EXPECT_EQ("5|Gym|Back soon", s.all());
    EXPECT_EQ(0xD116, TQRemoveSavedStatus(user_, 2));
    EXPECT_EQ(0xD101, TQCreateSavedStatus(user_, 2, "", nullptr));
}

} // namespace
