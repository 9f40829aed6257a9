// The update check on the real stack: the broker and the provider
// registered by their fixtures, the test server serving the versions each
// case chooses ("ausettings"), a sign-in for each case; the dialog shown is
// told apart by its controls and answered as the case says. Then the
// updater started from the program's folder: the stand-in tqau.exe in bin/
// records how it was started and ends with the code the test chooses.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/tqclres.h"
#include "core/clientseams.h"
#include "provcalls.h"
#include "support/dialogshot.h"
#include "support/provtest.h"
#include "support/livesignin.h"
#include "support/srvcontrol.h"
#include "update/updatecheck.h"
#include "update/updatedlgs.h"
#include "update/updater.h"

namespace {

// Runs the client's update check from the server's offer to the dialog, its answer and the stored
// grace count, then starts the updater and waits for it. Two fixtures share one pattern: a dialog
// handler records what came up in `shown` and returns `answer`, so both must be set before
// CheckClientUpdate runs. One fixture signs in to a test server, the other scripts the provider
// for failures and rejections. The grace count lives in the registry and carries over from check
// to check, which makes the order of calls within a test matter.
std::wstring Text(UINT id)
{
    _bstr_t text = LoadResString(id);
    // An empty _bstr_t can convert to a null pointer, from which a std::wstring must not be built.
    return text.length() ? (const wchar_t *)text : L"";
}

// Goes on connecting and trusts the test server's certificate.
class TrustingSink : public CCountedEvents {
public:
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *result, EXCEPINFO *, UINT *) override
    {
        // A caller that wants no return value passes a null result, so the pointer is tested
        // before it is written; other events succeed without an answer.
        if ((id == 15 || id == 32) && result) {
            V_VT(result) = VT_I4;
            V_I4(result) = 1;
        }
        return S_OK;
    }
};

CCountedEvents *MakeTrustingSink(HWND) { return new TrustingSink; }

// Which of the six dialogs came up, from the controls it shows.
UINT TemplateOf(HWND dialog)
{
    const bool grace = GetDlgItem(dialog, IDC_UPDATE_GRACE_TEXT) != nullptr;
    // Presence is not enough for this control, its visibility decides. If it is missing, the style
    // of a null window reads as 0 and the dialog counts as not required.
    const bool required = (GetWindowLongW(GetDlgItem(dialog, IDC_UPDATE_REQUIRED), GWL_STYLE) & WS_VISIBLE) != 0;
    const bool described = GetDlgItem(dialog, IDC_UPDATE_DESCRIPTION) != nullptr;
    UINT id = grace ? IDD_UPDATE_GRACE : required ? IDD_UPDATE_FORCED : IDD_UPDATE_OPTIONAL;
    // Relies on each template with a description having the number right after its plain one:
    // IDD_UPDATE_GRACE + 1 must be IDD_UPDATE_GRACE_DESC. Renumbering the resources breaks this.
    return id + (described ? 1 : 0);
}

// Gives an empty text when the dialog lacks the control, and cuts a text off after 1023
// characters.
std::wstring ItemText(HWND dialog, int id)
{
    wchar_t text[1024] = L"";
    GetDlgItemTextW(dialog, id, text, 1024);
    return text;
}

struct Shown {
    UINT dialog = 0;
    std::wstring text;        // the prompt, or the grace line
    std::wstring description; // the description's box
};

// Fixture for the checks against the test server. A test calls Offer, then Check, then reads the
// result, `shown` and Counter; the offer stays in force over several checks until the next Offer.
class UpdateLive : public ::testing::Test, protected LiveServer {
protected:
    void SetUp() override
    {
        // A skipped test still goes through TearDown, so the clean-up there has to cope with a
        // server that was never contacted and a holder that was never made.
        SKIP_WITHOUT_TEST_SERVER();
        ASSERT_TRUE(hive.ok);
        ASSERT_TRUE(server.Connect(controlPort));
        // The client's own maker is kept before it is replaced, since TearDown puts it back from
        // here.
        clientSink = g_providerSinkMaker;
        g_providerSinkMaker = &MakeTrustingSink;
        ASSERT_EQ(S_OK, session.CoCreateInstance(CLSID_TQSession, nullptr, CLSCTX_INPROC_SERVER));
        wb::AnswerBoxes(IDOK);
        // Tests count the boxes from zero, so records left by an earlier test are dropped.
        wb::ClearBoxes();
        // The dialogs' timers are recorded, not started.
        g_clientSeams.setTimer = [](HWND, UINT_PTR id, UINT ms, TIMERPROC) WINAPI -> UINT_PTR {
            // The lambda has to convert to a plain function pointer and so captures nothing; that
            // is why `timers` is a static member.
            timers.push_back(ms);
            return id;
        };
        g_clientSeams.killTimer = [](HWND, UINT_PTR) WINAPI -> BOOL { return TRUE; };
        timers.clear();
        // Called for each dialog that comes up; the value returned is the answer given to it. The
        // template is worked out first because it tells which control holds the prompt.
        wb::SetDialogHandler([this](HWND dialog) {
            Shown s;
            s.dialog = TemplateOf(dialog);
            s.text = ItemText(dialog, s.dialog == IDD_UPDATE_GRACE || s.dialog == IDD_UPDATE_GRACE_DESC
                                          ? IDC_UPDATE_GRACE_TEXT
                                          : IDC_PROMPT);
            s.description = ItemText(dialog, IDC_UPDATE_DESCRIPTION);
            shown.push_back(s);
            if (shots) {
                EXPECT_TRUE(ShotDialog(dialog, "update-" + std::to_string(s.dialog)));
            }
            // The timer message is posted, not sent, so it is handled after this handler has
            // returned 0 and left the dialog open. The timer id is the grace dialog's, the one
            // kind the tests leave unanswered.
            if (answer == kLeaveUnanswered) {
                // The dialog's own timer ends it.
                PostMessageW(dialog, WM_TIMER, CUpdateDialog<IDD_UPDATE_GRACE>::kTimer, 0);
                return 0;
            }
            return answer;
        });
    }
    void TearDown() override
    {
        // Signing out comes first, while the session the holder was attached to is still held.
        SignOut();
        if (controlPort)
            server.Send("ausettings uma null");
        wb::SetDialogHandler(nullptr);
        wb::StopAnsweringBoxes();
        ResetClientSeams();
        session.Release();
        g_providerSinkMaker = clientSink;
    }

    // The versions the server offers from the next sign-in on.
    void Offer(const std::string &settings)
    {
        // Looks for the server's confirmation, so a refused command fails here and not later as a
        // puzzling wrong dialog.
        ASSERT_NE(std::string::npos, server.Send("ausettings uma " + settings).find("\"ok\":true"));
    }
    // Drops the previous sign-in first, because a new offer takes effect only with the next one.
    // The holder is published in g_providerHolder before it attaches and logs in.
    void SignIn()
    {
        SignOut();
        holder = new ProviderHolder;
        g_providerHolder = holder;
        ASSERT_EQ(1, holder->Attach(session));
        ASSERT_TRUE(AdviseProviderEvents(nullptr));
        LoginInfo login;
        login.serverAddress = L"localhost";
        login.serverPort = tls;
        login.userId = L"uma";
        CComPtr<ITQUser> user;
        ASSERT_EQ(S_OK, holder->Login(login, L"uma-pw", &user));
    }
    // Does nothing without a holder, so SignIn and TearDown can both call it at any time. The
    // global pointer is cleared before the holder is deleted and so never points at a deleted
    // object.
    void SignOut()
    {
        if (!holder)
            return;
        if (CComPtr<ITQUser> user = holder->GetUser())
            ProvUserLogout(user);
        g_providerHolder = nullptr;
        delete holder;
        holder = nullptr;
    }
    // Signs in and runs the check; what it showed is in `shown`.
    UpdateCheckResult Check(int reply, bool manual = false)
    {
        SignIn();
        shown.clear();
        // The handler reads this while the check is running, so it must be set before the call.
        answer = reply;
        return CheckClientUpdate(manual, host.hwnd(), nullptr);
    }
    // The grace counter as the registry holds it; "-" when absent.
    std::wstring Counter()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kUpdateSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return L"-";
        wchar_t text[32] = L"";
        // Offers the registry one character less than the buffer holds, 62 of 64 bytes. The last
        // character stays zero and ends the text even if the stored value has no terminator.
        DWORD size = sizeof text - sizeof(wchar_t), type = 0;
        LONG r = RegQueryValueExW(key, kUpdateSettingsValue, nullptr, &type, (BYTE *)text, &size);
        RegCloseKey(key);
        // A key without the value reads the same as no key at all: "-".
        return r == ERROR_SUCCESS ? std::wstring(text) : L"-";
    }
    // The check stores its count only under a key that already exists, so a test that expects a
    // count has to make the key first.
    void MakeLoginKey()
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kUpdateSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
        RegCloseKey(key);
    }

    // Negative so that it cannot be mistaken for a button's id such as IDOK or IDCANCEL.
    static const int kLeaveUnanswered = -100;
    static inline std::vector<UINT> timers;
    TestServerControl &server = control;
    wb::UserHive hive{L"TqUpdateLive"};
    CComPtr<ITQSession> session;
    ProviderHolder *holder = nullptr;
    ProviderSinkMaker clientSink = nullptr;
    wb::Host host{100, 60, L"update owner"};
    std::vector<Shown> shown;
    int answer = IDOK;
    bool shots = false;
};

// The client is 2.1.0 of 1 May 2026, 12:00.
const char kNothingNewer[] = R"({"version":"2.0.0","date":"1/1/2026","available_version":"2.1.0",)"
                             R"("available_date":"1/5/2026 12:00:00","grace":3,"mode":2})";

// The available version stays at 2.2.0, newer than the client, so the arguments pick the dialog:
// required 2.0.0 is optional, 2.2.0 with grace 3 allows more sign-ins, 2.2.0 with grace 0 is
// forced. The description goes into the JSON as it is, so a line break must be written as \\n in
// the source.
std::string Offered(const char *required, const char *description, int grace)
{
    return std::string("{\"version\":\"") + required + "\",\"date\":\"1/6/2026\",\"available_version\":\"2.2.0\"," +
           "\"available_date\":\"1/6/2026\",\"description\":\"" + description + "\",\"grace\":" +
           std::to_string(grace) + ",\"mode\":2}";
}

TEST_F(UpdateLive, EachOfTheSixDialogsAndWhatItsAnswersMean)
{
    MakeLoginKey();
    shots = true;
    // The rows share one stored count and depend on their order. Later lowers 3 to 2, Exit in the
    // following row leaves that 2 alone, and accepting the update removes the value, which is why
    // the forced rows find "-".
    const struct {
        const char *what;
        std::string offer;
        int reply;
        UINT dialog; // 0: none
        bool available, runUpdater, mustExit;
        const wchar_t *counter;
    } cases[] = {
        {"nothing newer", kNothingNewer, IDOK, 0, false, false, false, L"-"},
        {"optional, accepted", Offered("2.0.0", "", 3), IDOK, IDD_UPDATE_OPTIONAL, true, true, true, L"-"},
        {"optional with a description, not now", Offered("2.0.0", "Faster.\\nFewer faults.", 3), IDCANCEL,
         IDD_UPDATE_OPTIONAL_DESC, true, false, false, L"-"},
        {"required with sign-ins left, later", Offered("2.2.0", "", 3), IDNO, IDD_UPDATE_GRACE, true, false, false,
         L"2"},
        {"required with a description and sign-ins left, exit", Offered("2.2.0", "Needed.", 3), IDCANCEL,
         IDD_UPDATE_GRACE_DESC, true, false, true, L"2"},
        {"required with sign-ins left, accepted", Offered("2.2.0", "", 3), IDOK, IDD_UPDATE_GRACE, true, true, true,
         L"-"},
        {"required now, exit", Offered("2.2.0", "", 0), IDCANCEL, IDD_UPDATE_FORCED, true, false, true, L"-"},
        {"required now with a description, accepted", Offered("2.2.0", "Now.", 0), IDOK, IDD_UPDATE_FORCED_DESC,
         true, true, true, L"-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Offer(c.offer);
        UpdateCheckResult r = Check(c.reply);
        EXPECT_TRUE(r.answered);
        // Must be fatal, since the next lines index shown[0].
        ASSERT_EQ(c.dialog ? 1u : 0u, shown.size());
        if (c.dialog) {
            EXPECT_EQ(c.dialog, shown[0].dialog);
        }
        EXPECT_EQ(c.available, r.updateAvailable);
        EXPECT_EQ(c.runUpdater, r.runUpdater);
        EXPECT_EQ(c.mustExit, r.mustExit);
        EXPECT_EQ(std::wstring(c.counter), Counter());
    }
    // The texts: the description with CR LF line ends, the prompts with the
    // application title and the sign-ins left.
    Offer(Offered("2.0.0", "Faster.\\nFewer faults.", 3));
    Check(IDCANCEL);
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(L"Faster.\r\nFewer faults.", shown[0].description);
    const std::wstring title = Text(IDS_APP_TITLE);
    EXPECT_NE(std::wstring::npos, shown[0].text.find(title)) << shown[0].text;
    // A leftover placeholder would mean that the title was never put into the prompt.
    EXPECT_EQ(std::wstring::npos, shown[0].text.find(L"%s"));
    Offer(Offered("2.2.0", "", 3));
    Check(IDNO);
    ASSERT_EQ(1u, shown.size());
    EXPECT_NE(std::wstring::npos, shown[0].text.find(title + L" must be updated")) << shown[0].text;
    // The rows above ended without a stored count, so the server's full 3 is shown; Later then
    // stores 2.
    EXPECT_NE(std::wstring::npos, shown[0].text.find(L" 3 more")) << shown[0].text;
    EXPECT_EQ(L"2", Counter());
}

TEST_F(UpdateLive, GraceSignInsAreCountedDownThenTheUpdateIsForced)
{
    MakeLoginKey();
    Offer(Offered("2.2.0", "", 3));
    // The count after each Later, from an offer of 3: 3 becomes 2, then 1, then 0.
    const wchar_t *left[] = {L"2", L"1", L"0"};
    for (int i = 0; i < 3; i++) {
        UpdateCheckResult r = Check(IDNO);
        ASSERT_EQ(1u, shown.size());
        EXPECT_EQ((UINT)IDD_UPDATE_GRACE, shown[0].dialog);
        EXPECT_FALSE(r.mustExit);
        EXPECT_EQ(std::wstring(left[i]), Counter());
    }
    // The stored count is now 0, so the dialog is the forced one although the server still offers
    // 3.
    UpdateCheckResult r = Check(IDCANCEL);
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ((UINT)IDD_UPDATE_FORCED, shown[0].dialog);
    EXPECT_TRUE(r.mustExit);

    // The server lowers its count below the stored one: its count is shown
    // and lowered.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kUpdateSettingsKey, 0, KEY_ALL_ACCESS, &key));
    // Four bytes are the digit and its terminating zero, two bytes each.
    RegSetValueExW(key, kUpdateSettingsValue, 0, REG_SZ, (const BYTE *)L"9", 4);
    RegCloseKey(key);
    // The smaller of the two counts wins: 9 stored against 4 offered shows 4, and Later stores 3.
    Offer(Offered("2.2.0", "", 4));
    Check(IDNO);
    ASSERT_EQ(1u, shown.size());
    EXPECT_NE(std::wstring::npos, shown[0].text.find(L" 4 more")) << shown[0].text;
    EXPECT_EQ(L"3", Counter());

    // Asked for by the user, Later leaves the count as it was.
    Check(IDNO, true);
    // Same answer and same dialog as before, but with the manual flag set; a counted Later would
    // have left 2.
    EXPECT_EQ(L"3", Counter());
    // Left unanswered, a grace dialog ends like Exit, by its timer, whose
    // time comes from the server's keep-alive period.
    timers.clear();
    UpdateCheckResult unanswered = Check(kLeaveUnanswered);
    EXPECT_TRUE(unanswered.mustExit);
    EXPECT_FALSE(unanswered.runUpdater);
    ASSERT_EQ(1u, timers.size());
    // The user is still signed in, as Check leaves the session open. The expected period comes
    // from the same function the dialog uses, so this proves which keep-alive value goes in; the
    // figures themselves are tested in a table elsewhere.
    EXPECT_EQ(UpdateDialogTimeout(ProvUserGetServerKeepAlive(holder->GetUser())), timers[0]);
}

// What the stand-in recorded, line by line.
std::vector<std::string> Recorded(const std::wstring &file)
{
    // A file that cannot be opened gives no lines, which the caller's count of lines then reports.
    std::vector<std::string> lines;
    std::ifstream in(file.c_str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Utf8(const std::wstring &text)
{
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // and an empty text gives an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], n, nullptr, nullptr);
    return out;
}

TEST_F(UpdateLive, TheUpdaterStartsFromTheProgramsFolderWithTheServerAndReportsItsEnd)
{
    // The updater's address and port come from the signed-in user, so there has to be one.
    SignIn();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring record = std::wstring(temp) + L"tqau-record.txt";
    // A record from an earlier run could pass for this one if the updater failed to start.
    DeleteFileW(record.c_str());
    // The started process inherits these variables, which is how the test reaches it without
    // touching its command line.
    SetEnvironmentVariableW(L"TQAU_RECORD", record.c_str());
    SetEnvironmentVariableW(L"TQAU_EXIT", L"0");
    EXPECT_TRUE(RunUpdaterOrWarn());
    EXPECT_TRUE(wb::Boxes().empty());
    const std::vector<std::string> lines = Recorded(record);
    const std::vector<std::string> expected = {"program=" + Utf8(UpdaterPath()), "arg=-ipa", "arg=localhost",
                                               "arg=-ipp", "arg=" + std::to_string(tls)};
    // One line for the program, two that are not compared, and four arguments. Fatal, because the
    // comparison below starts at the fourth line.
    ASSERT_EQ(7u, lines.size());
    EXPECT_EQ(expected[0], lines[0]);
    EXPECT_EQ(std::vector<std::string>(expected.begin() + 1, expected.end()),
              std::vector<std::string>(lines.begin() + 3, lines.end()));

    // Exit code 1: a failed update, and the client says so.
    SetEnvironmentVariableW(L"TQAU_EXIT", L"1");
    EXPECT_FALSE(RunUpdaterOrWarn());
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_EQ(Text(IDS_UPDATER_FAILED), wb::Boxes()[0].text);
    // A null value removes the variable, so processes started by later tests do not inherit it.
    SetEnvironmentVariableW(L"TQAU_EXIT", nullptr);
    SetEnvironmentVariableW(L"TQAU_RECORD", nullptr);
    DeleteFileW(record.c_str());
}

// While the client waits for the updater its windows take no input, and
// every other message is served: a posted message stands for the
// provider's events and COM's calls, which arrive the same way. The
// updater here is a suspended process that the message's handler ends (a
// watchdog ends it after 20 s, should the message never come through).
TEST(UpdaterWait, ServesEverythingButInputWithTheWindowsDisabled)
{
    wb::Host host(100, 60, L"updater wait");
    wb::Host disabledBefore(100, 60, L"disabled before");
    // Disabled before the wait begins, to show that the wait enables again only the windows it
    // disabled itself.
    EnableWindow(disabledBefore.hwnd(), FALSE);
    // CreateProcessW may write into the command line, so it gets a buffer of its own; the quotes
    // keep a path with spaces in one piece.
    std::wstring line = L"\"" + UpdaterPath() + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION updater = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si,
                               &updater));
    const UINT kEvent = WM_APP + 7;
    std::vector<UINT> served;
    bool enabledMeanwhile = true;
    // Runs inside the wait, the one moment when the disabled state can be seen. Ending the process
    // with code 0 here also ends the wait.
    host.onMessage = [&](UINT msg, WPARAM, LPARAM, LRESULT *) {
        if (msg == kEvent) {
            enabledMeanwhile = IsWindowEnabled(host.hwnd()) != FALSE;
            TerminateProcess(updater.hProcess, 0);
        }
        if (msg == kEvent || msg == WM_KEYDOWN || msg == WM_CHAR || msg == WM_LBUTTONDOWN || msg == WM_NCLBUTTONDOWN) {
            served.push_back(msg);
            return true;
        }
        return false;
    };
    // Posted before the wait starts, so the input is already queued ahead of the event when the
    // pump begins.
    for (UINT input : {WM_KEYDOWN, WM_CHAR, WM_LBUTTONDOWN, WM_NCLBUTTONDOWN})
        PostMessageW(host.hwnd(), input, 0, 0);
    std::thread post([&] {
        PostMessageW(host.hwnd(), kEvent, 0, 0);
        if (WaitForSingleObject(updater.hProcess, 20000) == WAIT_TIMEOUT)
            TerminateProcess(updater.hProcess, 2);
    });
    EXPECT_TRUE(WaitForProcessPumping(updater.hProcess));
    // The thread still waits on the process handle, so it must finish before the handle is closed.
    post.join();
    // Code 0 comes from the message's handler and 2 from the watchdog, so the code tells whether
    // the message was served in time.
    DWORD code = 0;
    GetExitCodeProcess(updater.hProcess, &code);
    EXPECT_EQ(0u, code) << "ended by the message's handler, not by the watchdog";
    CloseHandle(updater.hProcess);
    CloseHandle(updater.hThread);
    EXPECT_NE(served.end(), std::find(served.begin(), served.end(), kEvent));
    for (UINT input : {WM_KEYDOWN, WM_CHAR, WM_LBUTTONDOWN, WM_NCLBUTTONDOWN})
        EXPECT_EQ(served.end(), std::find(served.begin(), served.end(), input)) << std::hex << input;
    EXPECT_FALSE(enabledMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(host.hwnd()));
    EXPECT_FALSE(IsWindowEnabled(disabledBefore.hwnd())) << "a window disabled before stays so";
}

// ---- over the fake provider: what the real stack does not do ----------------------------

class UpdateFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hive.ok);
        wb::SetDialogHandler([this](HWND dialog) {
            Shown s;
            s.dialog = TemplateOf(dialog);
            s.text = ItemText(dialog, GetDlgItem(dialog, IDC_UPDATE_GRACE_TEXT) ? IDC_UPDATE_GRACE_TEXT : IDC_PROMPT);
            shown.push_back(s);
            return answer;
        });
    }
    void TearDown() override { wb::SetDialogHandler(nullptr); }
    // The server's answer to GetAutoUpdateSettings (a failure gives empty
    // texts), and the sign-in's result.
    void Serve(HRESULT hr, const wchar_t *required, const wchar_t *available, long grace, long signInResult)
    {
        // Both versions carry the same date, one month after the client's build, so the rows
        // differ by version alone.
        const wchar_t *date = FAILED(hr) ? L"" : L"1/6/2026";
        world.script.Always(kUserTag, "GetAutoUpdateSettings",
                            FakeReply(hr)
                                .Out(0, _bstr_t(FAILED(hr) ? L"" : required))
                                .Out(1, _bstr_t(date))
                                .Out(2, _bstr_t(FAILED(hr) ? L"" : available))
                                .Out(3, _bstr_t(date))
                                .Out(4, _bstr_t(L""))
                                .Out(5, FAILED(hr) ? 0L : grace));
        // The check learns from the provider's last error whether the sign-in was rejected for its
        // version, separately from the settings call's own result.
        world.script.SetLastError(signInResult);
    }

    wb::UserHive hive{L"TqUpdateFake"};
    HolderWorld world;
    wb::Host host{100, 60, L"update owner"};
    std::vector<Shown> shown;
    int answer = IDNO;
};

TEST_F(UpdateFake, WithoutTheRememberedLoginsKeyNothingIsStoredAndTheFullCountShows)
{
    Serve(S_OK, L"2.2.0", L"2.2.0", 2, TQErrNone);
    // With a stored count the second round would say 1 more; the same 2 twice shows that nothing
    // was kept in between.
    for (int i = 0; i < 2; i++) {
        shown.clear();
        UpdateCheckResult r = CheckClientUpdate(false, host.hwnd(), nullptr);
        EXPECT_FALSE(r.mustExit);
        ASSERT_EQ(1u, shown.size());
        EXPECT_NE(std::wstring::npos, shown[0].text.find(L" 2 more")) << shown[0].text;
    }
    HKEY key = nullptr;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kUpdateSettingsKey, 0, KEY_READ, &key))
        << "the key is never made";
}

TEST_F(UpdateFake, AClientVersionTheServerRejectsIsNeverOfferedGraceSignIns)
{
    // The rows pair the settings call's result with the sign-in's. E_FAIL alone leaves the check
    // unanswered and the client running, while E_FAIL with a rejected version must close it with a
    // message.
    const struct {
        const char *what;
        HRESULT hr;
        const wchar_t *available;
        long signInResult;
        bool answered, mustExit;
        UINT dialog;
        bool boxes; // the rejection's message
    } cases[] = {
        {"rejected, nothing newer: the client closes with its message", S_OK, L"2.0.0", TQUnsupportedClientVersion,
         true, true, 0, true},
        {"rejected, a newer one: forced, not graced", S_OK, L"2.2.0", TQUnsupportedClientVersion, true, true,
         IDD_UPDATE_FORCED, false},
        {"rejected, and the versions not given: the client closes with its message", E_FAIL, L"2.2.0",
         TQUnsupportedClientVersion, true, true, 0, true},
        {"the versions not given otherwise: nothing happens", E_FAIL, L"2.2.0", TQErrNone, false, false, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Required 2.2.0 with 3 grace sign-ins would normally bring up the grace dialog, so a
        // forced one can come only from the rejection.
        Serve(c.hr, L"2.2.0", c.available, 3, c.signInResult);
        shown.clear();
        wb::ClearBoxes();
        answer = IDCANCEL;
        UpdateCheckResult r = CheckClientUpdate(false, host.hwnd(), nullptr);
        EXPECT_EQ(c.answered, r.answered);
        EXPECT_EQ(c.mustExit, r.mustExit);
        EXPECT_EQ(c.dialog ? 1u : 0u, shown.size());
        // The count above is not a fatal check, so an empty list has to be ruled out before
        // indexing.
        if (c.dialog && !shown.empty()) {
            EXPECT_EQ(c.dialog, shown[0].dialog);
        }
        std::vector<std::wstring> messages;
        for (const wb::BoxRecord &box : wb::Boxes())
            if (box.messageBox)
                messages.push_back(box.text);
        EXPECT_EQ(c.boxes ? std::vector<std::wstring>{Text(IDS_ERR_PROTOCOL)} : std::vector<std::wstring>{},
                  messages);
    }
}

TEST_F(UpdateFake, AServerAddressThatIsNoHostNameStartsNoUpdater)
{
    // The quote inside the address would close a quoted argument and let the rest be read as
    // further options. The address must therefore be refused before any command line is built.
    world.script.Always(kUserTag, "GetServer", FakeReply().Out(0, _bstr_t(L"x\" -run \"evil")).Out(1, 7421L));
    wb::ClearBoxes();
    EXPECT_FALSE(RunUpdaterOrWarn());
    // Two boxes in a fixed order: first the one naming the updater's path, then the general
    // failure message.
    ASSERT_EQ(2u, wb::Boxes().size());
    EXPECT_NE(std::wstring::npos, wb::Boxes()[0].text.find(UpdaterPath())) << "string 580 names the updater";
    EXPECT_EQ(Text(IDS_UPDATER_FAILED), wb::Boxes()[1].text);
    EXPECT_TRUE(wb::Boxes()[0].messageBox && wb::Boxes()[1].messageBox);
}

} // namespace
