// The settings store over the fake provider and a HKEY_CURRENT_USER of the
// test's own: the defaults, the rules for reading local values, server-kept
// values with their local fallback and the result of writing them signed
// out, the sound events, the fonts, the folders and keys, and the saved
// custom states and privacy lists.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <knownfolders.h>

#include <functional>
#include <string>

#include "core/appcontrollerlink.h"
#include "util/clutilcolors.h"
#include "util/clutilfiles.h"
#include "util/clutilfonts.h"
#include "settings/prefsstore.h"
#include "settings/privacylist.h"
#include "support/provtest.h"
#include "core/tqclres.h"

namespace {

// The path is relative to HKEY_CURRENT_USER. SetLocal and Local both use it, so a test plants and
// inspects values in the same key the store reads.
const wchar_t kProduct[] = L"SOFTWARE\\Ostrel\\Quillet";
// The fake ITQUserSettings is made under this tag. Scripted replies and recorded calls for the
// settings object are looked up by it, apart from those filed under kUserTag.
const wchar_t kSettingsTag[] = L"settings";

using provtest::Str;

// RegSetKeyValueW creates a missing key on the way, so a test needs no set-up for it. A null name
// writes the key's default value, which the sound scheme test relies on.
void SetText(const wchar_t *key, const wchar_t *name, const std::wstring &text)
{
    // The size is in bytes and counts the terminator: L"0" is stored as (1 + 1) * 2 = 4 bytes. The
    // limit on long texts, checked further down, depends on this count.
    RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void SetLocal(const wchar_t *name, const std::wstring &text)
{
    SetText(kProduct, name, text);
}

// The value as text with its type; "(missing)" when there is none.
std::wstring Value(const wchar_t *key, const wchar_t *name, DWORD *type = nullptr)
{
    // The buffer starts zeroed and the size passed is one character short of it, so the last
    // character stays zero and the result is terminated whatever the value holds. A value longer
    // than that makes the read fail and shows as "(missing)".
    wchar_t data[1200] = {};
    DWORD size = sizeof data - sizeof(wchar_t), kind = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &kind, data, &size) != ERROR_SUCCESS)
        return L"(missing)";
    // Written only after a successful read; for a missing value the caller's variable keeps what
    // it had.
    if (type)
        *type = kind;
    return data;
}

std::wstring Local(const wchar_t *name, DWORD *type = nullptr)
{
    return Value(kProduct, name, type);
}

// The controller's restarts of the idle detector.
class IdleController : public AppControllerLink {
public:
    // The three history callbacks do nothing here; RestartIdleDetector is the one member that
    // records.
    void OnHistoryAddString(ITQHistoryFile *) override {}
    long OnHistoryWriteFile(ITQHistoryFile *) override { return 0; }
    void OnHistoryLoadFile(ITQHistoryFile *) override {}
    void RestartIdleDetector(bool restart) override { restarts.push_back(restart); }
    // Kept in call order, so a test can check both how many restarts there were and which value
    // each one carried.
    std::vector<bool> restarts;
};

// Base fixture: it wires the fake settings object and the recording controller to the one global
// store, and undoes on destruction what would otherwise leak into the next test. The store itself
// is not rebuilt between tests.
class Prefs : public ::testing::Test {
protected:
    explicit Prefs(bool signIn = false) : hive(L"TqPrefs"), world(signIn)
    {
        // An EXPECT, since gtest's ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(hive.ok);
        settings = world.script.Make<ITQUserSettings>(kSettingsTag);
        // Answers each GetUserSettings call with the same object, so the replies scripted under
        // kSettingsTag apply however often the store asks for it.
        world.script.Always(kUserTag, "GetUserSettings", FakeReply().Out(0, ObjectValue(settings)));
        g_appControllerLink = &controller;
    }
    // The body runs before the members are destroyed, so the global link is cleared while the
    // controller it points to still exists. It also runs after a failed ASSERT, so the globals a
    // test changed are put back on that path too.
    ~Prefs() override
    {
        g_appControllerLink = nullptr;
        world.script.Forget(kUserTag, "GetUserSettings");
        // The font test sets this to 1 and the rights test sets the flag below; left on, they
        // would change the colours and the password setting the next test reads.
        WindowsColorsMode = 0;
        g_noRememberPassword = false;
        PrefsStore &p = g_prefsStore;
        // Both fonts are cached in the global store, and a record read from this test's registry
        // would otherwise be served to the next one.
        p.InvalidateComposeFont();
        p.InvalidateContactsFont();
        UseTexts();
    }
    // What the server answers for every client setting.
    void ServerHolds(const wchar_t *text)
    {
        // The reply is not tied to a setting name: until it is scripted again, each
        // GetClientSetting gets this text in its second parameter. An empty text stands for a
        // setting the server does not have.
        world.script.Always(kSettingsTag, "GetClientSetting", FakeReply().Out(1, text));
    }
    // The client settings written to the server: name and value.
    std::vector<std::pair<std::wstring, std::wstring>> Written()
    {
        // The call log also holds reads and other calls on the settings object, so writes are
        // picked out by member name. Their order is kept, and tests compare it.
        std::vector<std::pair<std::wstring, std::wstring>> out;
        for (const FakeCallRecord &c : world.script.Calls(kSettingsTag))
            if (c.member == "SetClientSetting")
                out.emplace_back(c.args[0].text, c.args[1].text);
        return out;
    }

    // Declared first, so the test's own registry is in place before the world is built and goes
    // away only after the other members.
    wb::UserHive hive;
    HolderWorld world;
    CComPtr<ITQUserSettings> settings;
    IdleController controller;
    // A reference to the global, not a store of the test's own; this is why the destructor has
    // caches to invalidate.
    PrefsStore &store = g_prefsStore;
};

// Takes the same set-up with a user signed in from the start. Tests that need both situations use
// Prefs and call world.SignIn() midway.
class SignedInPrefs : public Prefs {
protected:
    SignedInPrefs() : Prefs(true) {}
};

TEST_F(Prefs, NothingStoredGivesTheTablesDefaults)
{
    // Each row pairs a getter with the value it gives on an empty registry. The name is there only
    // for the failure message, since the lambdas cannot tell which row failed.
    const struct {
        const char *what;
        std::function<int()> get;
        int want;
    } cases[] = {
        {"FrameColor", [&] { return store.GetFrameColor(); }, 0xEF7800},
        {"FrameTextColor", [&] { return store.GetFrameTextColor(); }, 0xFFFFFF},
        {"ContactsBkColor", [&] { return store.GetContactsBkColor(); }, 0xFFFFFF},
        {"UseBackgroundImage", [&] { return store.GetUseBackgroundImage(); }, 1},
        {"Minimized", [&] { return store.GetMinimized(); }, 0},
        {"WindowsColors", [&] { return store.GetWindowsColors(); }, 0},
        {"ShowActions", [&] { return store.GetShowActions(); }, 1},
        {"ShowCloseMessage", [&] { return store.GetShowCloseMessage(); }, 1},
        {"MsgShowToolbar", [&] { return store.GetMsgShowToolbar(); }, 1},
        {"MsgZoom", [&] { return store.GetMsgZoom(5); }, 5},
        {"BroadcastZoom", [&] { return store.GetBroadcastZoom(3); }, 3},
        {"ShowRememberPassword", [&] { return store.GetShowRememberPassword(); }, 1},
        {"MsgForceNoSave", [&] { return store.GetMsgForceNoSave(); }, 0},
        {"DisplayHistory", [&] { return store.GetDisplayHistory(); }, 1},
        {"HistoryDaysToKeep", [&] { return store.GetHistoryDaysToKeep(); }, 30},
        {"HistoryMaxDisplay", [&] { return store.GetHistoryMaxDisplay(); }, 100},
        {"StoreHistoryLocally", [&] { return store.GetStoreHistoryLocally(); }, 1},
        {"DownloadToPath", [&] { return store.GetDownloadToPath(); }, 1},
        {"ChatRoomsNameColWidth", [&] { return store.GetChatRoomsNameColWidth(); }, 0},
        // Server-kept, read while nobody is signed in.
        {"AwayMinutes", [&] { return store.GetAwayMinutes(); }, 10},
        {"SetAway", [&] { return store.GetSetAway(); }, 1},
        {"AskToSave", [&] { return store.GetAskToSave(); }, 1},
        {"AlwaysAccept", [&] { return store.GetAlwaysAccept(); }, 0},
        {"Sort", [&] { return store.GetSort(); }, 1},
        {"PromptWhenOffline", [&] { return store.GetPromptWhenOffline(); }, 1},
        {"MsgConnectToInternet", [&] { return store.GetMsgConnectToInternet(); }, 1},
        {"SortArrangeKey", [&] { return store.GetSortArrangeKey(); }, 1},
        {"StartWithWindows", [&] { return store.GetStartWithWindows(); }, 0},
    };
    // An EXPECT in the loop lets the remaining rows run, so one changed default does not hide
    // another.
    for (const auto &c : cases)
        EXPECT_EQ(c.want, c.get()) << c.what;
    EXPECT_EQ(L"", Str(store.GetLanguage()));
    EXPECT_EQ(L"", Str(store.GetRecentChatRooms()));
    EXPECT_EQ(L"", Str(store.GetSearchColumnOrder()));
    EXPECT_EQ(L"(missing)", Local(L"FrameColor")) << "a read writes nothing";
    // The server-kept getters in the table ran too, so this shows that they take their default
    // without asking for the settings object.
    EXPECT_EQ(0u, world.script.CountCalls(kUserTag, "GetUserSettings")) << "nobody is signed in";
}

TEST_F(Prefs, LocalValuesAreReadByTheirRules)
{
    // Booleans: only a leading digit zero is false; five characters or more
    // read as the caller's default.
    const struct {
        // A null pointer means no value at all, which is not the same as an empty one: missing
        // gives the default 7, empty gives 1.
        const wchar_t *stored;
        int want;  // with default 7
    } booleans[] = {
        {L"", 1},     {L"0", 0},     {L"1", 1},     {L"0abc", 0}, {L"00", 0},
        {L"abcd", 1}, {L"2", 1},     {L"abcde", 7}, {L"00000", 7}, {nullptr, 7},
    };
    for (const auto &c : booleans) {
        // Deleted before each row, or the null row would read the text the row before it left
        // behind.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kProduct, L"Flag");
        if (c.stored)
            SetLocal(L"Flag", c.stored);
        // The default is 7 because no conversion to a boolean yields it: a 7 proves that the
        // default was handed back untouched. So "00" gives 0 by its leading digit, while "00000"
        // has five characters and gives 7.
        EXPECT_EQ(c.want, store.ReadLocalBool(L"Flag", 7)) << (c.stored ? c.stored : L"(missing)");
    }
    // A number, as a policy may push it, by its value.
    for (DWORD number : {0u, 1u, 0x100u}) {
        // 0x100 is stored as the bytes 00 01 00 00, so a reader looking at the first byte alone
        // would take it for zero. The whole number has to be tested.
        RegSetKeyValueW(HKEY_CURRENT_USER, kProduct, L"Flag", REG_DWORD, &number, sizeof number);
        EXPECT_EQ(number ? 1 : 0, store.ReadLocalBool(L"Flag", 7)) << number;
    }
    ULONGLONG wide = 0;
    // An eight-byte number is accepted as well; were it turned down, the answer would be the
    // default 7 instead of 0.
    RegSetKeyValueW(HKEY_CURRENT_USER, kProduct, L"Flag", REG_QWORD, &wide, sizeof wide);
    EXPECT_EQ(0, store.ReadLocalBool(L"Flag", 7));

    // Numbers: the leading digits, 0 without digits, the default for empty.
    const struct {
        const wchar_t *stored;
        // "4294967295" is 2^32 - 1, which comes back as -1 in a 32-bit int: large values wrap and
        // are not clamped. Empty gives the default 9, but "abc" is a stored text without digits
        // and gives 0.
        int want;  // with default 9
    } numbers[] = {{L"12abc", 12}, {L"abc", 0}, {L"", 9}, {L"-7", -7}, {L"  +42", 42}, {L"4294967295", -1}};
    for (const auto &c : numbers) {
        SetLocal(L"Number", c.stored);
        EXPECT_EQ(c.want, store.ReadLocalInt(L"Number", 9)) << c.stored;
    }
    // Texts up to 1000 bytes; a longer one reads as the default.
    SetLocal(L"Text", std::wstring(499, L'x'));
    // 499 characters and the terminator make 500 * 2 = 1000 bytes, just within the limit.
    EXPECT_EQ(std::wstring(499, L'x'), Str(store.ReadLocalString(L"Text", L"def")));
    SetLocal(L"Text", std::wstring(500, L'x'));
    // One character more makes 1002 bytes. The text is not cut short; the whole value is given up
    // for the default.
    EXPECT_EQ(L"def", Str(store.ReadLocalString(L"Text", L"def")));

    // The language code: at most four letters.
    for (const auto &c : {std::make_pair(L"ENGB", L"ENGB"), std::make_pair(L"ENGBX", L"ENGB"),
                          std::make_pair(L"EN", L"EN")}) {
        // Here a text that is too long is cut, not refused: "ENGBX" reads as "ENGB".
        SetLocal(L"Language", c.first);
        EXPECT_EQ(c.second, Str(store.GetLanguage()));
    }
    SetLocal(L"MsgZoom", L"2");
    // The caller's 5 counts only while nothing is stored.
    EXPECT_EQ(2, store.GetMsgZoom(5));
}

TEST_F(Prefs, LocalSettersWriteRegSzTexts)
{
    store.SetWindowsColors(1);
    // Zero is not REG_SZ, so the type check below cannot pass unless Value really filled it in.
    DWORD type = 0;
    EXPECT_EQ(L"1", Local(L"Windows Colors", &type)) << "a value name with a blank";
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    // Any non-zero flag is stored as "1", so the 7 does not reach the registry.
    store.SetMinimized(7);
    EXPECT_EQ(L"1", Local(L"Minimized"));
    store.SetOnTop(0);
    EXPECT_EQ(L"0", Local(L"OnTop"));
    // Numbers are stored as signed decimal text, not as REG_DWORD, so a negative one survives the
    // round trip.
    store.SetFrameColor(-2);
    EXPECT_EQ(L"-2", Local(L"FrameColor", &type));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(-2, store.GetFrameColor());
    store.SetSearchColumnOrder(L"2,0,1");
    EXPECT_EQ(L"2,0,1", Str(store.GetSearchColumnOrder()));
    // An empty order is written as an empty value; the value is not deleted. The log folder below
    // behaves differently.
    store.SetSearchColumnOrder(L"");
    EXPECT_EQ(L"", Local(L"SearchColumnOrder"));

    // The log folder ignores an empty text.
    store.SetMsgLocalLogPath(L"C:\\logs");
    store.SetMsgLocalLogPath(L"");
    EXPECT_EQ(L"C:\\logs", Str(store.GetMsgLocalLogPath()));
    // The fonts' settings are plain local values too.
    store.SetComposeFontBold(1);
    store.SetContactsFontHeight(-15);
    EXPECT_EQ(L"1", Local(L"ComposeFontBold"));
    EXPECT_EQ(L"-15", Local(L"ContactsFontHeight"));
}

TEST_F(Prefs, ServerKeptSettingsWrittenSignedOutSayTheyWereNotSaved)
{
    // Both planted values differ from the defaults (1 against 0, 3 against 10), so the results
    // below show which source was used.
    SetLocal(L"AlwaysAccept", L"1");
    SetLocal(L"AwayMinutes", L"3");
    EXPECT_EQ(0, store.GetAlwaysAccept()) << "the local copy is not read signed out";
    EXPECT_EQ(10, store.GetAwayMinutes());

    // Signed out, the setter answers with an error code and does not throw; a caller that ignores
    // the result loses the new value.
    EXPECT_EQ(PREFS_E_NOT_SIGNED_IN, store.SetAwayMinutes(5));
    EXPECT_EQ(PREFS_E_NOT_SIGNED_IN, store.SetSetAway(0));
    EXPECT_EQ(PREFS_E_NOT_SIGNED_IN, store.SetRecentChatRooms(L"lobby"));
    EXPECT_EQ(PREFS_E_NOT_SIGNED_IN, store.SetMessageInSound(L""));
    // Kept nowhere, not even locally; the idle detector restarts all the same.
    EXPECT_EQ(L"3", Local(L"AwayMinutes"));
    EXPECT_EQ(L"(missing)", Local(L"SetAway"));
    EXPECT_EQ(L"(missing)", Local(L"RecentChatRooms"));
    // Five minutes restarts the detector with true, SetSetAway(0) with false. The chat room and
    // sound setters add no entry.
    EXPECT_EQ((std::vector<bool>{true, false}), controller.restarts);
}

TEST_F(SignedInPrefs, ServerKeptSettingsTravelThroughTheProviderWithTheLocalFallback)
{
    // Unset on the server: the local copy; a number as it stands.
    ServerHolds(L"");
    SetLocal(L"AskToSave", L"0");
    EXPECT_EQ(0, store.GetAskToSave());
    // The fallback is parsed as a number, so "x" gives 0. ReadLocalBool would give 1 for the same
    // text, since it does not begin with a zero.
    SetLocal(L"AskToSave", L"x");
    EXPECT_EQ(0, store.GetAskToSave()) << "a fallback copy without digits reads as false";
    // With neither a server value nor a local copy, the table's default of 1 is what remains.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kProduct, L"AskToSave");
    EXPECT_EQ(1, store.GetAskToSave());
    ServerHolds(L"5");
    // The server's 5 comes back as 5 even for a yes/no setting; callers must test for non-zero and
    // not compare with 1.
    EXPECT_EQ(5, store.GetAskToSave());
    EXPECT_EQ(5, store.GetAwayMinutes());
    ServerHolds(L"Lobby;Sales");
    EXPECT_EQ(L"Lobby;Sales", Str(store.GetRecentChatRooms()));
    std::vector<FakeCallRecord> reads = world.script.Calls(kSettingsTag);
    // Stops the test here, because back() on an empty vector is undefined.
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(L"Ostrel.RecentChatRooms", reads.back().args[0].text);

    // A write reaches the server under the prefixed name and drops the
    // local copy; the idle detector is restarted with the new value.
    world.script.ClearCalls();
    world.script.Always(kSettingsTag, "SetClientSetting", FakeReply());
    // Local copies are planted so that their removal after a successful write can be seen. A copy
    // left behind could come back as an outdated fallback.
    SetLocal(L"AskToSave", L"0");
    SetLocal(L"SetAway", L"1");
    EXPECT_EQ(S_OK, store.SetAskToSave(1));
    // The minutes go to the server as given, sign included, and the detector is still restarted
    // with true.
    EXPECT_EQ(S_OK, store.SetAwayMinutes(-15));
    EXPECT_EQ(S_OK, store.SetSetAway(0));
    using P = std::pair<std::wstring, std::wstring>;
    EXPECT_EQ((std::vector<P>{P(L"Ostrel.AskToSave", L"1"), P(L"Ostrel.AwayMinutes", L"-15"),
                              P(L"Ostrel.SetAway", L"0")}),
              Written());
    EXPECT_EQ(L"(missing)", Local(L"AskToSave"));
    EXPECT_EQ(L"(missing)", Local(L"SetAway"));
    // Two restarts for three writes: AskToSave does not touch the detector.
    EXPECT_EQ((std::vector<bool>{true, false}), controller.restarts);
    // Counted before the refused write, so the single box expected below belongs to that refusal.
    EXPECT_EQ(0u, BoxCount());

    // A refused write says so, is shown, and keeps the local copy.
    world.script.Always(kSettingsTag, "SetClientSetting", FakeReply(E_FAIL));
    SetLocal(L"Emoticons", L"0");
    // The provider's own error code is passed on. The local copy survives because it is dropped
    // only once the server has accepted the new value.
    EXPECT_EQ(E_FAIL, store.SetEmoticons(1));
    EXPECT_EQ(L"0", Local(L"Emoticons"));
    EXPECT_EQ(1u, BoxCount());
}

TEST_F(Prefs, SoundEventsFollowTheirPlayFlagsAndTheSoundScheme)
{
    // The event's key in the user's sound scheme; the file path is its default value, hence the
    // null names passed to SetText and Value.
    const wchar_t kCurrent[] = L"AppEvents\\Schemes\\Apps\\Tarnwick Quillet\\TQ_MessageIn\\.current";
    _bstr_t beside;
    // The expected path is built by the program's own helper, so the test holds wherever the
    // executable lies.
    MakeProgramFilePath(L"imrcv.wav", beside);
    EXPECT_EQ(Str(beside), Str(store.GetDefaultMessageInSound()));
    // No key: the default file.
    EXPECT_EQ(Str(beside), Str(store.GetMessageInSound()));
    // An emptied ".current" value is off; a named one plays that file.
    SetText(kCurrent, nullptr, L"");
    // While signed out the registry alone decides, and an empty value is not a missing one: no key
    // plays the default file, an empty value plays nothing.
    EXPECT_EQ(L"", Str(store.GetMessageInSound()));
    SetText(kCurrent, nullptr, L"C:\\sounds\\in.wav");
    EXPECT_EQ(L"C:\\sounds\\in.wav", Str(store.GetMessageInSound()));

    // Signed in, the server's play flag decides.
    ASSERT_EQ(S_OK, world.SignIn());
    world.script.Always(kSettingsTag, "GetClientSetting", FakeReply().Out(1, L"0"));
    // The scheme still names in.wav at this point, yet a server flag of "0" silences the event.
    EXPECT_EQ(L"", Str(store.GetMessageInSound()));
    world.script.Always(kSettingsTag, "GetClientSetting", FakeReply().Out(1, L"1"));
    SetText(kCurrent, nullptr, L"");
    // The same empty value meant silence while signed out. With the server's flag on, it means
    // that no file was chosen and the default plays.
    EXPECT_EQ(Str(beside), Str(store.GetMessageInSound())) << "on, with no file of its own";

    // Setting a file turns its flag on; an empty path turns it off and keeps
    // the file.
    world.script.Always(kSettingsTag, "SetClientSetting", FakeReply());
    // Two stores are involved: the path goes into the scheme's registry key, and only the play
    // flag goes to the server.
    EXPECT_EQ(S_OK, store.SetMessageInSound(L"D:\\ding.wav"));
    EXPECT_EQ(L"D:\\ding.wav", Value(kCurrent, nullptr));
    EXPECT_EQ(S_OK, store.SetMessageInSound(L""));
    // The file outlives switching the sound off, so the user's choice is still there when the flag
    // is turned on again.
    EXPECT_EQ(L"D:\\ding.wav", Value(kCurrent, nullptr));
    using P = std::pair<std::wstring, std::wstring>;
    EXPECT_EQ((std::vector<P>{P(L"Ostrel.PlayMessageInSound", L"1"), P(L"Ostrel.PlayMessageInSound", L"0")}),
              Written());
}

TEST_F(Prefs, FontsAreReadOnceAndResolvedToTheFaceGdiChose)
{
    // The default face and height depend on the machine, so the expected values come from the same
    // helpers and are not written out.
    _bstr_t interfaceFace;
    GetDefaultLogFont(interfaceFace);
    EXPECT_EQ(Str(interfaceFace), Str(store.GetComposeFontName()));
    EXPECT_EQ(FontHeightOrDefault(0), store.GetComposeFontHeight());
    EXPECT_EQ(0, store.GetComposeFontBold());
    EXPECT_EQ(Str(interfaceFace), Str(store.GetContactsFontName()));
    EXPECT_EQ(FontHeightOrDefault(0), store.GetContactsFontHeight());

    // Cached until invalidated.
    store.SetComposeFontName(L"No Such Face Qx");
    // The setters write to the registry only. The record read above stays in use, which is why the
    // old face is still returned until InvalidateComposeFont.
    store.SetComposeFontHeight(-20);
    store.SetComposeFontItalic(1);
    SetLocal(L"ComposeFontColor", L"255");
    EXPECT_EQ(Str(interfaceFace), Str(store.GetComposeFontName()));
    store.InvalidateComposeFont();
    // Which face GDI substitutes varies by machine, so the test asks only that there is one and
    // that it is not the made-up name.
    const std::wstring substituted = Str(store.GetComposeFontName());
    EXPECT_FALSE(substituted.empty());
    EXPECT_NE(L"No Such Face Qx", substituted) << "the face GDI put in its place";
    EXPECT_EQ(-20, store.GetComposeFontHeight());
    EXPECT_EQ(1, store.GetComposeFontItalic());
    EXPECT_EQ(255u, store.GetComposeFontColor());
    // Changed without invalidating the font: the mode is consulted at each read and wins over the
    // cached colour 255.
    WindowsColorsMode = 1;
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), store.GetComposeFontColor());
    // The contact-list font is a record of its own.
    EXPECT_EQ(Str(interfaceFace), Str(store.GetContactsFontName()));
    // An installed face must come through the resolution under its own name, the counterpart of
    // the made-up one above.
    const std::wstring installed = wb::InstalledFace();
    store.SetContactsFontName(installed.c_str());
    store.InvalidateContactsFont();
    EXPECT_EQ(installed, Str(store.GetContactsFontName()));
}

TEST_F(Prefs, FoldersAndKeysOfTheirOwn)
{
    // The history folder: made under the application-data folder and stored
    // on first use; later reads take the stored path as it is.
    _bstr_t appData;
    ASSERT_TRUE(GetAppDataFolder(appData));
    const std::wstring history = Str(appData) + L"\\history";
    // Programs of other tests in this prefix keep their histories there:
    // set aside while this runs, put back after.
    const std::wstring aside = history + L".aside";
    // False when there was no history folder to move; then there is nothing to put back either.
    const bool setAside = MoveFileW(history.c_str(), aside.c_str()) != FALSE;
    // Done in a destructor so that the folder returns even when an ASSERT further down leaves the
    // test early. Its references are to strings declared before it, which therefore outlive it.
    struct PutBack {
        const std::wstring &from, &to;
        bool on;
        ~PutBack()
        {
            if (on)
                MoveFileW(from.c_str(), to.c_str());
        }
    } putBack{aside, history, setAside};
    // The first read has side effects: it creates the folder and stores the path, as the next two
    // checks show.
    EXPECT_EQ(history, Str(store.GetHistoryPath()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(history.c_str()));
    EXPECT_EQ(history, Local(L"HistoryPath"));
    // Removing the folder shows that a later read does not create it again. It also clears the way
    // for PutBack, since MoveFileW fails when the target already exists.
    RemoveDirectoryW(history.c_str());
    EXPECT_EQ(history, Str(store.GetHistoryPath()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(history.c_str()));

    // The download folder: the user's Downloads folder until one is stored.
    PWSTR known = nullptr;
    ASSERT_EQ(S_OK, SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &known));
    EXPECT_EQ(std::wstring(known), Str(store.GetDownloadPath()));
    // The caller owns the string SHGetKnownFolderPath returns; the check above has already copied
    // it.
    CoTaskMemFree(known);
    store.SetDownloadPath(L"D:\\incoming");
    EXPECT_EQ(L"D:\\incoming", Str(store.GetDownloadPath()));

    // The sort/arrange question: off while the volatile subkey exists.
    store.SetSortArrangeKey(0);
    EXPECT_EQ(0, store.GetSortArrangeKey());
    store.SetSortArrangeKey(1);
    EXPECT_EQ(1, store.GetSortArrangeKey());

    // Start with Windows: the Run value names this program, quoted.
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    // An upper-case copy of the path, used to show that the comparison with the Run value ignores
    // case.
    std::wstring upper = program;
    CharUpperW(&upper[0]);
    const wchar_t kRun[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    // The quotes are required and arguments may follow them: "PROGRAM" /Back counts as on, while
    // the same path without quotes does not, nor does another program's path.
    const struct {
        std::wstring value;
        int want;
    } runs[] = {
        {L"\"" + upper + L"\" /Back", 1}, {L"\"" + std::wstring(program) + L"\"", 1},
        {std::wstring(program) + L" /Back", 0}, {L"\"C:\\other.exe\"", 0}, {L"", 0},
    };
    for (const auto &c : runs) {
        SetText(kRun, L"Tarnwick Quillet", c.value);
        EXPECT_EQ(c.want, store.GetStartWithWindows()) << c.value.c_str();
    }
    store.SetStartWithWindows(1);
    EXPECT_EQ(L"\"" + std::wstring(program) + L"\"", Value(kRun, L"Tarnwick Quillet"));
    EXPECT_EQ(1, store.GetStartWithWindows());
    // Turning it off deletes the value; it is not left behind empty.
    store.SetStartWithWindows(0);
    EXPECT_EQ(L"(missing)", Value(kRun, L"Tarnwick Quillet"));
}

TEST_F(SignedInPrefs, TheUsersRightsAndTheNoreSwitchOverrideTheirSettings)
{
    // The user's own setting permits saving, so the 1 expected next can only come from the missing
    // right.
    SetLocal(L"MsgForceNoSave", L"0");
    world.script.Always(kUserTag, "CanPrintSaveConversations", FakeReply().Out(0, 0L));
    EXPECT_EQ(1, store.GetMsgForceNoSave());
    world.script.Always(kUserTag, "CanPrintSaveConversations", FakeReply().Out(0, 1L));
    EXPECT_EQ(0, store.GetMsgForceNoSave());
    SetLocal(L"MsgForceNoSave", L"1");
    // The right and the setting combine: saving is blocked when either forbids it, so having the
    // right does not override the user's own choice.
    EXPECT_EQ(1, store.GetMsgForceNoSave());
    // A failed rights call counts as allowed.
    SetLocal(L"MsgForceNoSave", L"0");
    world.script.Always(kUserTag, "CanPrintSaveConversations", FakeReply(E_FAIL));
    EXPECT_EQ(0, store.GetMsgForceNoSave());

    store.SetShowRememberPassword(1);
    // The switch hides the setting without changing it; once it is off again, the stored 1
    // returns.
    g_noRememberPassword = true;
    EXPECT_EQ(0, store.GetShowRememberPassword());
    g_noRememberPassword = false;
    EXPECT_EQ(1, store.GetShowRememberPassword());
}

// The saved states as the store lists them.
std::vector<std::pair<TQPresenceState, std::wstring>> SavedStates(PrefsStore &store)
{
    std::vector<std::pair<TQPresenceState, std::wstring>> out;
    // The list is walked as a user of the store would, count first and then each index below it,
    // and each read is expected to answer 0.
    int n = store.GetSavedStatusCount();
    for (int i = 0; i < n; ++i) {
        TQPresenceState state;
        _bstr_t title, reply;
        EXPECT_EQ(0, store.GetSavedStatus(i, &state, &title, &reply));
        // The reply is added only when there is one, so "lunch / back at 2" and plain "Meeting"
        // can be told apart in the comparison.
        out.emplace_back(state, Str(title) + (reply.length() ? L" / " + Str(reply) : L""));
    }
    return out;
}

// Parameter 0 is left unfilled; state, title and reply go out through 1 to 3, the state as a long.
FakeReply SavedState(TQPresenceState state, const wchar_t *title, const wchar_t *reply)
{
    return FakeReply().Out(1, static_cast<long>(state)).Out(2, title).Out(3, reply);
}

TEST_F(SignedInPrefs, SavedStatesAreHeadedByTheFixedOnesAndSorted)
{
    UseTexts({{245, L"text 245"}});
    using S = std::pair<TQPresenceState, std::wstring>;
    // Never had custom states: the two defaults between the fixed entries.
    world.script.Always(kSettingsTag, "GetSavedStatusCount", FakeReply().Out(0, 0L));
    // A count of zero alone is ambiguous. GetCustomCreated tells a user who never had custom
    // states (0, defaults shown) from one who deleted them (1, no defaults).
    world.script.Always(kSettingsTag, "GetCustomCreated", FakeReply().Out(0, 0L));
    EXPECT_EQ((std::vector<S>{S(TQPrsAvailable, L"text 162"), S(TQPrsBusy, L"text 174"), S(TQPrsAway, L"text 173"),
                              S(TQPrsOffline, L"text 245")}),
              SavedStates(store));
    EXPECT_EQ(0u, world.script.CountCalls(kSettingsTag, "SetSavedStatus")) << "the defaults stay in the client";
    // Had them once and removed them all: the fixed entries alone.
    world.script.Always(kSettingsTag, "GetCustomCreated", FakeReply().Out(0, 1L));
    // The two are the fixed available and offline entries.
    EXPECT_EQ(2, store.GetSavedStatusCount());

    // The user's states by state, then by title ignoring case; one that
    // cannot be read is left out.
    world.script.Always(kSettingsTag, "GetSavedStatusCount", FakeReply().Out(0, 6L));
    // The single replies are used up in the order they were scripted, one per GetSavedStatus call,
    // so this sequence is the server's unsorted order.
    world.script.Once(kSettingsTag, "GetSavedStatus", SavedState(TQPrsAway, L"lunch", L"back at 2"));
    world.script.Once(kSettingsTag, "GetSavedStatus", SavedState(TQPrsBusy, L"Meeting", L""));
    world.script.Once(kSettingsTag, "GetSavedStatus", SavedState(TQPrsAvailable, L"zoo", L""));
    world.script.Once(kSettingsTag, "GetSavedStatus", FakeReply(E_FAIL));
    world.script.Once(kSettingsTag, "GetSavedStatus", SavedState(TQPrsAvailable, L"Apple", L""));
    world.script.Once(kSettingsTag, "GetSavedStatus", SavedState(TQPrsAway, L"Coffee", L""));
    // Six states less the unreadable one plus two fixed entries make seven. The fixed available
    // entry is sorted by title among the user's own, between "Apple" and "zoo"; the offline entry
    // stays last.
    EXPECT_EQ((std::vector<S>{S(TQPrsAvailable, L"Apple"), S(TQPrsAvailable, L"text 162"), S(TQPrsAvailable, L"zoo"),
                              S(TQPrsBusy, L"Meeting"), S(TQPrsAway, L"Coffee"), S(TQPrsAway, L"lunch / back at 2"),
                              S(TQPrsOffline, L"text 245")}),
              SavedStates(store));

    // Outside the list: nothing.
    TQPresenceState state = TQPrsAway;
    // Filled beforehand, so the checks below show that a failed read clears the state and title
    // and does not leave the old ones.
    _bstr_t title(L"x"), reply(L"y");
    // The seven entries have indexes 0 to 6, so 7 is the first one outside.
    EXPECT_EQ(-1, store.GetSavedStatus(7, &state, &title, &reply));
    EXPECT_EQ(TQPrsInvalid, state);
    EXPECT_EQ(L"", Str(title));

    // Signed out: none.
    world.holder->ReleaseUser();
    // The script still promises six states; without a user not even the fixed entries are listed.
    EXPECT_EQ(0, store.GetSavedStatusCount());
}

// The privacy lists as "name[flags]" texts, the marker as "*".
std::vector<std::wstring> Entries(PrivacyList &list)
{
    // Each mark has a fixed place in the text, so one string comparison checks the order, the
    // names and all the flags together.
    std::vector<std::wstring> out;
    for (int i = 0; i < list.GetCount(); ++i) {
        PrivacyEntry *e = list.At(i);
        std::wstring text = e->marker ? L"*" : Str(e->displayName);
        if (e->locked)
            text += L"[locked]";
        if (e->added)
            text += L"[added]";
        if (e->removed)
            text += L"[removed]";
        out.push_back(text);
    }
    return out;
}

FakeReply PrivacyEntryReply(IUnknown *contact, long locked)
{
    return FakeReply().Out(1, ObjectValue(contact)).Out(2, locked);
}

TEST_F(SignedInPrefs, PrivacyListsLoadWithTheMarkerOfTheDefaultRuleAndSaveThePagesMarks)
{
    CComPtr<ITQContact> ann = world.script.Make<ITQContact>(L"ann"), bob = world.script.Make<ITQContact>(L"bob"),
                        cy = world.script.Make<ITQContact>(L"cy");
    world.script.Always(L"ann", "GetDisplayName", FakeReply().Out(0, L"Ann"));
    world.script.Always(L"bob", "GetDisplayName", FakeReply().Out(0, L"Bob"));
    world.script.Always(L"cy", "GetDisplayName", FakeReply().Out(0, L"Cy"));
    world.script.Always(kSettingsTag, "GetPrivacyAllowedCount", FakeReply().Out(0, 3L));
    world.script.Once(kSettingsTag, "GetPrivacyAllowedEntry", PrivacyEntryReply(ann, 0));
    // The middle one of the three fails, which shows that loading goes on afterwards: Bob,
    // scripted third, is still read.
    world.script.Once(kSettingsTag, "GetPrivacyAllowedEntry", FakeReply(E_FAIL).Error(TQErrObjectNotFound));
    world.script.Once(kSettingsTag, "GetPrivacyAllowedEntry", PrivacyEntryReply(bob, 1));
    // Zero means that those not listed are allowed, so the "*" marker belongs to the allowed list
    // and the denied list stays empty.
    world.script.Always(kSettingsTag, "GetPrivacyDefaultDeny", FakeReply().Out(0, 0L));
    world.script.Always(kSettingsTag, "GetPrivacyDeniedCount", FakeReply().Out(0, 0L));

    PrivacyList allowed, denied;
    // The unreadable entry is skipped and its error answered.
    EXPECT_EQ(TQErrObjectNotFound, store.LoadPrivacyAllowedList(allowed));
    EXPECT_EQ((std::vector<std::wstring>{L"Ann", L"Bob[locked]", L"*"}), Entries(allowed));
    // Clears the error the unreadable entry left, so that the 0 expected from the denied list is
    // its own result.
    world.script.SetLastError(0);
    EXPECT_EQ(0, store.LoadPrivacyDeniedList(denied));
    EXPECT_TRUE(Entries(denied).empty()) << "everybody else is allowed";
    EXPECT_EQ(ann.p, allowed.At(0)->contact.p);

    // The page's marks: Cy added, Ann removed, Bob both (stays as he is),
    // and the marker moved to the denied list.
    world.script.Always(kSettingsTag, "CanModifyPrivacyList", FakeReply().Out(0, 1L));
    for (const char *m : {"CreatePrivacyAllowedEntry", "RemovePrivacyAllowedEntry", "SetPrivacyDefaultDeny",
                          "CreatePrivacyDeniedEntry"})
        world.script.Always(kSettingsTag, m, FakeReply());
    // Built as the settings page would build one: contact, name and the added mark. The test hands
    // it to the list with Append and does not delete it.
    PrivacyEntry *added = new PrivacyEntry;
    added->contact = cy;
    added->displayName = L"Cy";
    added->added = 1;
    allowed.Append(added);
    allowed.At(0)->removed = 1;
    // Added and then removed again cancel out; no provider call is expected for Bob and both marks
    // stay.
    allowed.At(1)->added = allowed.At(1)->removed = 1;
    allowed.At(2)->removed = 1;
    PrivacyEntry *marker = new PrivacyEntry;
    // The marker carries no contact. Its presence in the denied list is what turns the default
    // rule to deny.
    marker->marker = 1;
    denied.Append(marker);
    world.script.ClearCalls();
    EXPECT_EQ(0, store.SavePrivacyAllowedList(allowed));
    EXPECT_EQ(0, store.SavePrivacyDeniedList(denied));
    // From the last entry to the first.
    std::vector<std::string> calls;
    std::vector<const void *> whom;
    for (const FakeCallRecord &c : world.script.Calls(kSettingsTag)) {
        // The permission question is no change, so it is left out of the sequence compared below.
        if (c.member == "CanModifyPrivacyList")
            continue;
        calls.push_back(c.member);
        // SetPrivacyDefaultDeny takes a number where the others take a contact. Cast to a pointer,
        // its 1 fits into the same vector as cy and ann.
        whom.push_back(c.member == "SetPrivacyDefaultDeny" ? reinterpret_cast<const void *>(c.args[0].num)
                                                            : c.args[0].ptr);
    }
    // The allowed list held Ann, Bob, "*" and Cy at 0 to 3. Going backwards, Cy is created first
    // and Ann removed last, and going that way a removal does not shift the entries still to be
    // visited.
    EXPECT_EQ((std::vector<std::string>{"CreatePrivacyAllowedEntry", "RemovePrivacyAllowedEntry",
                                        "SetPrivacyDefaultDeny"}),
              calls);
    EXPECT_EQ((std::vector<const void *>{cy.p, ann.p, reinterpret_cast<const void *>(1)}), whom);
    // Carried-out changes leave no trace: Ann is gone from the list and Cy has lost the added
    // mark. Bob and the marker caused no change of their own and keep theirs.
    EXPECT_EQ((std::vector<std::wstring>{L"Bob[locked][added][removed]", L"*[removed]", L"Cy"}), Entries(allowed));

    // A refused change answers the provider's error; the entry stays with its mark.
    world.script.Always(kSettingsTag, "RemovePrivacyAllowedEntry", FakeReply(E_FAIL).Error(TQErrRights));
    // Index 2 is Cy by now, because Ann's entry has left the list.
    allowed.At(2)->removed = 1;
    EXPECT_EQ(TQErrRights, store.SavePrivacyAllowedList(allowed));
    EXPECT_EQ((std::vector<std::wstring>{L"Bob[locked][added][removed]", L"*[removed]", L"Cy[removed]"}),
              Entries(allowed));

    // A user who may not change them: nothing changes, every mark stays.
    world.script.Always(kSettingsTag, "CanModifyPrivacyList", FakeReply().Out(0, 0L));
    world.script.ClearCalls();
    // Leaves Bob with a plain removal, so there are two real changes waiting when permission is
    // refused.
    allowed.At(0)->added = 0;
    // Lacking permission is not reported as an error: the answer is 0, and only the marks still
    // standing show that nothing was saved.
    EXPECT_EQ(0, store.SavePrivacyAllowedList(allowed));
    EXPECT_EQ((std::vector<std::wstring>{L"Bob[locked][removed]", L"*[removed]", L"Cy[removed]"}),
              Entries(allowed));
    // The one call is the permission question itself; no change is attempted after it.
    EXPECT_EQ(1u, world.script.Calls(kSettingsTag).size());
}

TEST_F(Prefs, PrivacyListsNeedASignedInUserWithSettings)
{
    PrivacyList list;
    // Without a user, loading and saving answer 0 and leave the list empty, the same answer as a
    // success.
    EXPECT_EQ(0, store.LoadPrivacyAllowedList(list));
    EXPECT_EQ(0, store.SavePrivacyDeniedList(list));
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(0, store.GetSavedStatusCount());

    ASSERT_EQ(S_OK, world.SignIn());
    world.script.Always(kUserTag, "GetUserSettings", FakeReply(E_FAIL));
    // A signed-in user whose settings cannot be had is a different case: the privacy calls throw,
    // so their callers need a handler, while the saved-state count just answers 0.
    EXPECT_THROW(store.LoadPrivacyAllowedList(list), _com_error);
    EXPECT_THROW(store.SavePrivacyAllowedList(list), _com_error);
    EXPECT_EQ(0, store.GetSavedStatusCount());
}

} // namespace
