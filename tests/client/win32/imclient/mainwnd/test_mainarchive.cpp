// The main window's archive sign-in on the real stack: the connection
// window naming the archive server while the worker signs in, the archive
// user handed out, a refused sign-in and a user without an archive, a quit
// message during the wait (passed on, and the late archive session signed
// out after the window object is gone), and Cancel. The test server holds
// the archive's sign-in reply until a timer procedure, run by the
// sign-in's own pumping, has seen the window; nothing here sleeps.
#include "mainlive.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "archive/arcconndlg.h"
#include "core/msgevents.h"
#include "provcalls.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "signin/signinworker.h"
#include "support/texttest.h"

namespace {

// The archive service's port from the server's ready line; 0 without one.
int ArchivePort()
{
    const char *file = getenv("TQ_TESTSRV_READY");
    FILE *f = file ? fopen(file, "r") : nullptr;
    if (!f)
        return 0;
    char line[256] = "";
    fgets(line, sizeof line, f);
    fclose(f);
    const char *at = strstr(line, "archive=");
    return at ? atoi(at + 8) : 0;
}

// The archive service's open session that sent a request, in the answer
// to "archive sessions"; 0 when none.
int HeldArchiveSessionIn(const std::string &s)
{
    for (size_t at = s.find("\"id\":"); at != std::string::npos; at = s.find("\"id\":", at + 1)) {
        const size_t begin = s.rfind('{', at), end = s.find('}', at);
        const std::string one = s.substr(begin, end - begin);
        if (one.find("\"closed\":false") != std::string::npos && one.find("\"requests\":0") == std::string::npos)
            return atoi(s.c_str() + at + 5);
    }
    return 0;
}

int HeldArchiveSession(TestServerControl &server)
{
    return HeldArchiveSessionIn(server.Send("archive sessions"));
}

bool ReleaseHeldReply(TestServerControl &server)
{
    const int session = HeldArchiveSession(server);
    return session && server.Send("archive release " + std::to_string(session)).find("\"ok\":true") !=
                          std::string::npos;
}

// What happens while the sign-in waits, and what was seen. A timer
// procedure, run by the sign-in's own pumping, watches the connection
// window; a thread of the test's with a control connection of its own
// watches the archive's held reply, so that the GUI thread never waits for
// the server while the worker may need it (the certificate question).
struct ArchiveScript {
    enum Action {
        kWatch,   // look only
        kRelease, // release the held reply once the window showed
        kCancel,  // Cancel, then release
        kQuit     // post a quit message once the reply is held
    } action = kWatch;
    std::atomic<int> stage{0}; // 0 waiting for the window, 1 it showed, 2 done
    std::atomic<bool> held{false};
    HWND window = nullptr;
    std::wstring status;
    // After Cancel.
    bool flagAfterFirst = false, flagAfterSecond = true, cancelEnabled = true, openAfterCancel = false;
    std::wstring cancellingText;
    // What the watcher thread saw, for a failure's message (written by the
    // watcher alone, read after it has ended).
    std::string watcherNote;
};
ArchiveScript *g_archiveScript = nullptr;

void CALLBACK DriveArchive(HWND, UINT, UINT_PTR, DWORD)
{
    ArchiveScript &s = *g_archiveScript;
    if (s.stage == 0) {
        HWND window = VisibleDialogWith(IDC_CONNECT_STATUS);
        if (!window)
            return;
        s.window = window;
        s.status = DialogItemText(window, IDC_CONNECT_STATUS);
        wb::SaveWindowPng(window, wb::ScreenshotDir() + "/main-archive-connecting.png");
        if (s.action == ArchiveScript::kCancel) {
            SendDlgItemMessageW(window, IDCANCEL, BM_CLICK, 0, 0);
            s.flagAfterFirst = IsConnectCancelled();
            s.cancelEnabled = IsWindowEnabled(GetDlgItem(window, IDCANCEL)) != FALSE;
            s.cancellingText = DialogItemText(window, IDC_CONNECT_STATUS);
            // A second Cancel (Esc) sets nothing: the flag, cleared here to
            // see it, stays clear.
            SetConnectCancel(false);
            SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
            s.flagAfterSecond = IsConnectCancelled();
            SetConnectCancel(true);
            s.openAfterCancel = IsWindowVisible(window) != FALSE;
        }
        s.stage = 1;
    }
    if (s.stage == 1 && s.action == ArchiveScript::kQuit && s.held) {
        // The worker waits inside the provider for the archive's reply.
        PostQuitMessage(7);
        s.stage = 2;
    }
}

void WatchHeldReply(ArchiveScript &s, int controlPort, HANDLE stop)
{
    TestServerControl control;
    if (!control.Connect(controlPort)) {
        s.watcherNote = "the watcher's control connection failed: " + std::to_string(WSAGetLastError());
        return;
    }
    std::string sessions;
    int polls = 0;
    while (WaitForSingleObject(stop, 10) == WAIT_TIMEOUT) {
        sessions = control.Send("archive sessions");
        ++polls;
        const int session = HeldArchiveSessionIn(sessions);
        if (!session)
            continue;
        if (s.action == ArchiveScript::kQuit) {
            s.held = true;
            return;
        }
        if (s.stage == 1) {
            s.watcherNote = "released " + std::to_string(session) + ": " +
                            control.Send("archive release " + std::to_string(session));
            s.stage = 2;
            return;
        }
    }
    s.watcherNote = "stopped after " + std::to_string(polls) + " looks at stage " + std::to_string(s.stage.load()) +
                    "; the archive's sessions last seen: " + sessions;
}

class MainArchive : public MainLive {
protected:
    void SetUp() override
    {
        MainLive::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        archivePort = ArchivePort();
        ASSERT_NE(0, archivePort) << "the test server runs no archive service";
        server.Send("archive clear");
        logFrom = NextLogSequence();
        SetConnectCancel(false);
        // Only the certificate question is answered; the connection window
        // stays for the script.
        wb::SetDialogHandler([](HWND dialog) { return GetDlgItem(dialog, IDC_CERT_DESCRIPTION) ? IDYES : 0; });
        wb::ClearBoxes();
    }
    void TearDown() override
    {
        if (controlPort)
            server.Send("archive clear");
        SetConnectCancel(false);
        MainLive::TearDown();
    }

    // Runs the archive sign-in with the script's timer procedure serving
    // the connection window from inside the sign-in's own wait, and its
    // watcher thread the held reply.
    ITQUser *OpenArchive(CArcConnDlg &dialog, ArchiveScript &script)
    {
        g_archiveScript = &script;
        const UINT_PTR driver = SetTimer(nullptr, 0, 20, DriveArchive);
        HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread watcher;
        if (script.action != ArchiveScript::kWatch)
            watcher = std::thread([&] { WatchHeldReply(script, controlPort, stop); });
        ITQUser *archive = main.OpenArchiveSearch(dialog);
        SetEvent(stop);
        if (watcher.joinable())
            watcher.join();
        CloseHandle(stop);
        KillTimer(nullptr, driver);
        g_archiveScript = nullptr;
        return archive;
    }
    // The sequence number the archive's next logged request gets.
    unsigned long NextLogSequence()
    {
        const std::string log = server.Send("archive log");
        unsigned long next = 0;
        for (size_t at = log.find("\"seq\":"); at != std::string::npos; at = log.find("\"seq\":", at + 1))
            next = std::max(next, strtoul(log.c_str() + at + 6, nullptr, 10) + 1);
        return next;
    }
    // Whether the archive service has seen a sign-out since the test began.
    bool ArchiveSignedOut()
    {
        return server.Send("archive log " + std::to_string(logFrom)).find("logout") != std::string::npos;
    }

    int archivePort = 0;
    unsigned long logFrom = 0;
};

TEST_F(MainArchive, SignsInWhileTheWindowNamesTheArchiveServer)
{
    ASSERT_EQ(S_OK, SignIn(L"ines", L"ines-pw"));
    server.Send(R"(archive set {"command":"login","hold":true,"times":1})");
    ArchiveScript script;
    script.action = ArchiveScript::kRelease;
    CArcConnDlg dialog;
    CComPtr<ITQUser> archive;
    archive.Attach(OpenArchive(dialog, script));

    ASSERT_TRUE(archive) << script.watcherNote;
    EXPECT_EQ(2, script.stage) << "the window showed while the sign-in waited for its reply; " << script.watcherNote
                               << "\nthe archive's log: " << server.Send("archive log " + std::to_string(logFrom));
    const std::wstring where = L"localhost:" + std::to_wstring(archivePort);
    ASSERT_GT(script.status.size(), where.size());
    EXPECT_EQ(where, script.status.substr(script.status.size() - where.size())) << script.status;
    EXPECT_FALSE(IsWindow(script.window)) << "the window is gone afterwards";
    EXPECT_EQ(nullptr, dialog.m_hWnd);
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(std::string::npos, server.Send("archive arcseen").find("\"password_ok\":false"));

    // The session is the archive's own: a search can be made on it, and
    // ending it leaves the main session as it was.
    CComPtr<ITQArchiveSearch> search;
    EXPECT_EQ(S_OK, ProvUserCreateArchiveSearch(archive, &search.p));
    search.Release();
    EXPECT_EQ(S_OK, ProvIMProviderArchiveLogout(holder->GetProvider(), archive));
    archive.Release();
    EXPECT_TRUE(PumpUntil([&] { return ArchiveSignedOut(); }));
    wb::Pump();
    EXPECT_TRUE(main.IsSignedIn());
}

// A refused archive sign-in answers null without a message of its own:
// the caller shows the provider's error. The archive signs in with the
// remembered password, here a wrong one.
TEST_F(MainArchive, ARefusedSignInAnswersNullAndLeavesTheErrorToTheCaller)
{
    ASSERT_EQ(S_OK, SignIn(L"ines", L"ines-pw"));
    holder->SetCachedPassword(L"wrong");
    ArchiveScript script;
    CArcConnDlg dialog;
    EXPECT_EQ(nullptr, OpenArchive(dialog, script));
    EXPECT_EQ(nullptr, dialog.m_hWnd);
    EXPECT_EQ(TQErrPasswordInvalid, holder->GetLastError());
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_TRUE(main.IsSignedIn());
}

// A user without an archive gets no window and nothing reaches the
// archive; the failed look-up is shown by its call wrapper.
TEST_F(MainArchive, AUserWithoutAnArchiveGetsNoWindow)
{
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    wb::ClearBoxes();
    ArchiveScript script;
    CArcConnDlg dialog;
    EXPECT_EQ(nullptr, OpenArchive(dialog, script));
    EXPECT_EQ(0, script.stage) << "no window";
    EXPECT_EQ(L"", Str(dialog.GetServer()));
    EXPECT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ(0, HeldArchiveSession(server));
    EXPECT_EQ(std::string::npos, server.Send("archive log " + std::to_string(logFrom)).find("login"));
}

// A quit message during the wait is passed on and answers null; the window
// object may go at once, and the archive session that arrives later is
// signed out by the worker. Shut-down counts the worker among those it
// waits for until it has ended.
TEST_F(MainArchive, AQuitDuringTheWaitIsPassedOnAndTheLateSessionSignedOut)
{
    ASSERT_EQ(S_OK, SignIn(L"ines", L"ines-pw"));
    server.Send(R"(archive set {"command":"login","hold":true,"times":1})");
    HWND window = nullptr;
    {
        ArchiveScript script;
        script.action = ArchiveScript::kQuit;
        CArcConnDlg dialog;
        EXPECT_EQ(nullptr, OpenArchive(dialog, script));
        window = script.window;
        EXPECT_NE(nullptr, window);
        MSG quit = {};
        ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit is posted again";
        EXPECT_EQ(7u, quit.wParam);
    }
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(1, RunningSignInWorkers()) << "the worker inside the provider is counted";
    ASSERT_TRUE(PumpUntil([&] { return ReleaseHeldReply(server); })) << "the worker still waits for its reply";
    EXPECT_TRUE(PumpUntil([&] { return ArchiveSignedOut(); })) << "the late archive session was signed out";
    EXPECT_TRUE(PumpUntil([&] { return RunningSignInWorkers() == 0; }));
    EXPECT_TRUE(PumpUntil([&] { return HeldArchiveSession(server) == 0; }));
    EXPECT_TRUE(main.IsSignedIn());
}

// Cancel sets the connect-cancelled flag once, says so and disables
// itself; the window stays until the worker ends. An archive session that
// arrives all the same is signed out, null is answered without a message,
// and the flag is left for the caller.
TEST_F(MainArchive, CancelKeepsTheWindowUntilTheWorkerEndsAndAnswersNull)
{
    ASSERT_EQ(S_OK, SignIn(L"ines", L"ines-pw"));
    server.Send(R"(archive set {"command":"login","hold":true,"times":1})");
    ArchiveScript script;
    script.action = ArchiveScript::kCancel;
    CArcConnDlg dialog;
    EXPECT_EQ(nullptr, OpenArchive(dialog, script));

    EXPECT_EQ(2, script.stage) << script.watcherNote
                               << "\nthe archive's log: " << server.Send("archive log " + std::to_string(logFrom));
    EXPECT_TRUE(script.flagAfterFirst);
    EXPECT_FALSE(script.flagAfterSecond);
    EXPECT_FALSE(script.cancelEnabled);
    EXPECT_EQ(Str(LoadResString(IDS_CANCELLING)), script.cancellingText);
    EXPECT_TRUE(script.openAfterCancel);
    EXPECT_FALSE(IsWindow(script.window));
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_TRUE(IsConnectCancelled());
    EXPECT_TRUE(PumpUntil([&] { return ArchiveSignedOut(); })) << "the session that came was signed out";
    EXPECT_TRUE(main.IsSignedIn());
}

} // namespace
