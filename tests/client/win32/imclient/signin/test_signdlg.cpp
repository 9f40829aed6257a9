// The sign-in dialog and the connect step on the real stack: the broker and
// the provider registered by their fixtures, the test server over TLS with
// the broker's demo users. The dialog is typed into as a user would; the
// connect step signs in through the provider holder on its worker while a
// stand-in of the main window answers the certificate question with the
// trust dialog, as the real one does.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signin/certquestion.h"
#include "signin/logindlg.h"
#include "core/msgevents.h"
#include "provcalls.h"
#include "core/provrecord.h"
#include "support/provtest.h"
#include "signdlgbench.h"
#include "signin/signinworker.h"
#include "support/livesignin.h"
#include "util/postpayload.h"
#include "support/srvcontrol.h"

namespace {

// The main window as far as signing in needs it: it takes the provider's
// posted events and answers the certificate question as the main window
// does, for the server of the connect that runs.
class MainStandIn {
public:
    MainStandIn()
    {
        host.onMessage = [this](UINT message, WPARAM, LPARAM lParam, LRESULT *result) {
            if (message < WM_PROV_AUTOREPLY || message > WM_PROV_FILEPROGRESS) return false;
            if (message == WM_PROV_VERIFYCERTIFICATE) {
                // Sent with the certificate, which stays the sink's.
                hosts.push_back(GetSignInServerAddress());
                *result = AnswerServerCertificate(host.hwnd(), GetSignInServerAddress(),
                                                  static_cast<ITQSSLCertificate *>(const_cast<void *>(
                                                      BorrowPayload(PostedCertificate, lParam))),
                                                  session);
                return true;
            }
            TakeProviderEventRecord(lParam);
            *result = 0;
            return true;
        };
    }
    HWND hwnd() const { return host.hwnd(); }

    wb::Host host{480, 360, L"Quillet"};
    SessionCertificate session;
    std::vector<std::wstring> hosts; // the server address of each certificate question
};

// A port on this machine where nothing listens.
int ClosedPort()
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof at;
    bind(s, reinterpret_cast<sockaddr *>(&at), sizeof at);
    getsockname(s, reinterpret_cast<sockaddr *>(&at), &size);
    closesocket(s);
    return ntohs(at.sin_port);
}

class SignInDialogLive : public ::testing::Test, protected LiveServer, protected HolderSignIn {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_TEST_SERVER();
        ASSERT_TRUE(hive.ok);
        ASSERT_TRUE(control.Connect(controlPort));
        control.Send("clear");
        ASSERT_TRUE(AttachHolder(main.hwnd()));
        SetConnectCancel(false);
        wb::AnswerBoxes(IDOK);
        wb::ClearBoxes();
        bench.Install();
    }
    void TearDown() override
    {
        bench.Uninstall();
        EXPECT_TRUE(WaitForSignInWorkers(30000)) << "a sign-in worker is still running";
        SetConnectCancel(false);
        DetachHolder();
        control.Send("clear");
    }

    Typed Alice(const wchar_t *password = L"alice-pw") { return {L"alice", password, L"localhost", tls}; }

    wb::UserHive hive{L"TqSignInDialog"};
    MainStandIn main;
    SignInBench bench;
    std::vector<Typed> &typed = bench.typed;
    std::vector<HWND> &dialogs = bench.dialogs;
    int &trustAnswer = bench.trustAnswer;
    int &trustQuestions = bench.trustQuestions;
    std::function<void(HWND)> &onConnecting = bench.onConnecting;
};

TEST_F(SignInDialogLive, SignsInWithWhatIsTypedAndTrustsTheServerOnYes)
{
    typed = {Alice()};
    CLoginDlg dialog;
    CComPtr<ITQUser> user;
    user.Attach(dialog.Run(main.hwnd(), true, false, false));
    ASSERT_NE(nullptr, user.p) << "last error " << holder->GetLastError();
    EXPECT_EQ(user.p, holder->GetUser().p);
    EXPECT_EQ(L"Alice Demo", Str(ProvContactGetDisplayName(user)));
    EXPECT_EQ(1u, dialogs.size());
    EXPECT_TRUE(SignInBench::screenshotSaved);
    EXPECT_EQ(1, bench.connectingWindows);
    EXPECT_EQ(1, trustQuestions) << "the test server's certificate is unknown to the client";
    ASSERT_EQ(1u, main.hosts.size());
    EXPECT_EQ(L"localhost", main.hosts[0]) << "the question names the server being connected to";
    EXPECT_EQ(L"", std::wstring(GetSignInServerAddress()));
    EXPECT_EQ(nullptr, dialog.GetVisibleWindow());
    EXPECT_TRUE(SignInBench::Messages().empty());
    const LoginInfo &login = dialog.GetLogin();
    EXPECT_EQ(L"alice", Str(login.userId));
    EXPECT_EQ(L"localhost", Str(login.serverAddress));
    EXPECT_EQ(tls, login.serverPort);
    EXPECT_EQ(kPasswordTyped, dialog.GetPasswordSource());

    // Signed out and in again: the certificate accepted on Yes is
    // remembered for this server, and the dialog shows the remembered user
    // with an empty password.
    EXPECT_EQ(S_OK, ProvUserLogout(user));
    user.Release();
    holder->ReleaseUser();
    typed = {Alice()};
    dialogs.clear();
    trustAnswer = IDNO;
    std::wstring shownUser, shownPassword;
    onConnecting = nullptr;
    CLoginDlg again;
    wb::SetDialogHandler([&](HWND d) {
        if (GetDlgItem(d, IDC_USERID) && dialogs.empty()) {
            wchar_t text[130] = L"";
            GetDlgItemTextW(d, IDC_USERID, text, 130);
            shownUser = text;
            GetDlgItemTextW(d, IDC_PASSWORD, text, 130);
            shownPassword = text;
        }
        return bench.Answer(d);
    });
    user.Attach(again.Run(main.hwnd(), true, true, false));
    ASSERT_NE(nullptr, user.p) << "last error " << holder->GetLastError();
    EXPECT_EQ(1, trustQuestions) << "no second question for a remembered certificate";
    EXPECT_EQ(L"alice", shownUser);
    EXPECT_EQ(L"", shownPassword);
}

// Each failure shows the provider's message for it, then the dialog again,
// where the user gives up: the client closes.
TEST_F(SignInDialogLive, FailuresShowTheirMessageAndTheDialogAgain)
{
    struct Case {
        const char *name;
        Typed typed;
        UINT message;
    };
    const int closed = ClosedPort();
    const Case cases[] = {
        {"wrong password", Alice(L"wrong"), IDS_ERR_PASSWORD_INVALID},
        {"unknown user", {L"nobody", L"x", L"localhost", tls}, IDS_ERR_USER_NOT_FOUND},
        {"unreachable server", {L"alice", L"alice-pw", L"localhost", closed}, IDS_ERR_CONNECTION_REFUSED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        typed = {c.typed};
        dialogs.clear();
        wb::ClearBoxes();
        CLoginDlg dialog;
        CComPtr<ITQUser> user;
        user.Attach(dialog.Run(main.hwnd(), true, false, false));
        EXPECT_EQ(nullptr, user.p);
        EXPECT_EQ(nullptr, holder->GetUser().p);
        EXPECT_EQ(2u, dialogs.size()) << "the dialog again after the message";
        const std::vector<std::wstring> messages = SignInBench::Messages();
        ASSERT_EQ(1u, messages.size());
        EXPECT_EQ(Str(LoadResString(c.message)), messages[0]);
    }
}

TEST_F(SignInDialogLive, ACertificateRefusedOnNoSignsNobodyInAndIsAskedAgain)
{
    trustAnswer = IDNO;
    typed = {Alice()};
    CLoginDlg dialog;
    CComPtr<ITQUser> user;
    user.Attach(dialog.Run(main.hwnd(), true, false, false));
    EXPECT_EQ(nullptr, user.p);
    EXPECT_EQ(nullptr, holder->GetUser().p);
    EXPECT_EQ(1, trustQuestions);
    EXPECT_EQ(2u, dialogs.size());
    EXPECT_TRUE(SignInBench::Messages().empty()) << "the refusal was the user's own answer: no message on top";

    // Not remembered: the next sign-in asks again, and Yes signs in.
    trustAnswer = IDYES;
    typed = {Alice()};
    dialogs.clear();
    CLoginDlg again;
    user.Attach(again.Run(main.hwnd(), true, false, false));
    EXPECT_NE(nullptr, user.p);
    EXPECT_EQ(2, trustQuestions);
}

// A remembered login with its password remembered signs in without the
// dialog; when the server cannot be reached it stops with the message (not
// while quiet) and no user, so the client closes.
TEST_F(SignInDialogLive, ARememberedSignInStopsOnANetworkFailure)
{
    LoginInfo remembered;
    remembered.serverAddress = L"localhost";
    remembered.serverPort = ClosedPort();
    remembered.userId = L"alice";
    remembered.savePassword = 1;
    ASSERT_TRUE(holder->UpdateCachedLogin(remembered, L"alice-pw"));
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "not quiet");
        wb::ClearBoxes();
        dialogs.clear();
        CLoginDlg dialog;
        CComPtr<ITQUser> user;
        user.Attach(dialog.Run(main.hwnd(), true, false, quiet));
        EXPECT_EQ(nullptr, user.p);
        EXPECT_TRUE(dialogs.empty());
        EXPECT_EQ(kPasswordRemembered, dialog.GetPasswordSource());
        const std::vector<std::wstring> messages = SignInBench::Messages();
        if (quiet) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(1u, messages.size());
            EXPECT_EQ(Str(LoadResString(IDS_ERR_CONNECTION_REFUSED)), messages[0]);
        }
    }
}

// The client quits while the worker is inside the provider's sign-in (the
// server holds its answer): the wait ends at once without a user, the quit
// is posted again for the main loop, and the worker, which outlives the
// dialog, signs out the user it gets afterwards and ends; shut-down waits
// for it within its bound.
// The sign-in requests in the server's log.
size_t LoginRequests(TestServerControl &control)
{
    const std::string log = control.Send("log"), key = "\"command\":\"login\"";
    size_t count = 0;
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
        ++count;
    return count;
}

// Quits once a new sign-in request has reached the server.
TestServerControl *g_quitWatch;
size_t g_loginsBefore;
void CALLBACK QuitOnceTheLoginArrived(HWND, UINT, UINT_PTR id, DWORD)
{
    if (LoginRequests(*g_quitWatch) <= g_loginsBefore) return;
    KillTimer(nullptr, id);
    PostQuitMessage(0);
}

// Whether session `id` sent a sign-out.
bool SignedOut(TestServerControl &control, int id)
{
    const std::string log = control.Send("log"), key = "\"command\":\"logout\"";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
        const size_t session = log.find("\"session\":", at);
        if (session != std::string::npos && atoi(log.c_str() + session + 10) == id) return true;
    }
    return false;
}

// Whether the server closed session `id`.
bool SessionClosed(TestServerControl &control, int id)
{
    const std::string s = control.Send("sessions"), key = "\"id\":" + std::to_string(id) + ",";
    const size_t at = s.find(key);
    if (at == std::string::npos) return false;
    const size_t begin = s.rfind('{', at), end = s.find('}', at);
    return s.substr(begin, end - begin).find("\"closed\":true") != std::string::npos;
}

TEST_F(SignInDialogLive, AQuitWhileTheWorkerRunsLeavesItToEndByItself)
{
    control.Send(R"(set {"command":"login","hold":true,"times":1})");
    typed = {Alice()};
    g_quitWatch = &control;
    g_loginsBefore = LoginRequests(control);
    onConnecting = [](HWND) { SetTimer(nullptr, 0, 20, QuitOnceTheLoginArrived); };
    auto *dialog = new CLoginDlg;
    CComPtr<ITQUser> user;
    user.Attach(dialog->Run(main.hwnd(), true, false, false));
    delete dialog;
    EXPECT_EQ(nullptr, user.p);
    EXPECT_TRUE(SignInBench::Messages().empty());
    MSG quit;
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit is posted again";
    EXPECT_EQ(1, RunningSignInWorkers());

    // The server answers now: the worker gets a user nobody waits for, signs
    // it out and lets it go.
    const int held = control.NewestSession();
    ASSERT_NE(0, held);
    EXPECT_FALSE(WaitForSignInWorkers(100)) << "shut-down's wait ends at its bound";
    control.Send("release " + std::to_string(held));
    EXPECT_TRUE(WaitForSignInWorkers(30000));
    EXPECT_EQ(0, RunningSignInWorkers());
    EXPECT_EQ(nullptr, holder->GetUser().p);
    EXPECT_TRUE(SignedOut(control, held)) << "the late user was signed out";
    EXPECT_TRUE(wb::PumpUntil([&] { return SessionClosed(control, held); }, 30000));
}

// The connecting window's Cancel asks the engine to stop: the pass ends
// and the dialog comes back.
TEST_F(SignInDialogLive, CancelInTheConnectingWindowShowsTheDialogAgain)
{
    control.Send(R"(set {"command":"login","delay_ms":1000,"times":1})");
    typed = {Alice()};
    onConnecting = [](HWND window) {
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    };
    CLoginDlg dialog;
    CComPtr<ITQUser> user;
    user.Attach(dialog.Run(main.hwnd(), true, false, false));
    EXPECT_EQ(nullptr, user.p);
    EXPECT_EQ(nullptr, holder->GetUser().p);
    EXPECT_EQ(2u, dialogs.size());
    EXPECT_TRUE(SignInBench::Messages().empty());
}

} // namespace
