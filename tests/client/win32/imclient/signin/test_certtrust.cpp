// Server-certificate trust under Wine: host names against certificates
// made for each case, and the decisions with the user's answers given
// through the bench's dialog and message-box hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signin/certquestion.h"
#include "signin/certtrust.h"
#include "testcerts.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "signin/trustcertdlg.h"
#include "util/postpayload.h"
#include "wbclient.h"
#include "winbench.h"

namespace {

// ---- host names ---------------------------------------------------------------------

struct NameCase {
    const char *what;
    tc::CertFields cert;
    std::wstring host;
    bool match;
};

// The lists go in by position: alternative DNS names, common names, domain components. An empty
// first list, as in Names({}, {L"*.b.c"}), leaves the certificate without an alternative DNS name,
// so that its common name is put to the test. Fields not set here keep the defaults of CertFields.
tc::CertFields Names(std::vector<std::wstring> dns, std::vector<std::wstring> cn = {},
                   std::vector<std::wstring> dc = {})
{
    tc::CertFields s;
    s.dnsNames = dns;
    s.commonNames = cn;
    s.domainComponents = dc;
    return s;
}

// Each row becomes an encoded certificate before MatchHostName sees it, so the names are read back
// out of real bytes. The rows fix the wildcard rule: in "*.b.c" the star takes exactly one label,
// so "a.b.c" matches while "b.c", ".b.c" and "x.a.b.c" do not. A DNS name in the alternative list
// also shuts out the common name, even when that one would match.
TEST(CertHostName, MatchesTheServerNamesOfEachCertificate)
{
    // Has an alternative name, but one that is an address and not a DNS name. Its row shows that
    // such an entry does not shut out the common name.
    tc::CertFields ipOnly = Names({}, {L"127.0.0.1"});
    ipOnly.ipAddress = {127, 0, 0, 1};
    // The length is passed because the constructor would otherwise stop at the zero: 11
    // characters, the zero, then 10 more make 22. Read as a C string this name would equal
    // "server.test", which is why the row expects no match.
    const std::wstring nul(L"server.test\0.evil.test", 22);
    // Here 11 characters and two zeros make 13. With nothing after the zeros they count as
    // padding, and the name still matches.
    const std::wstring padded(L"server.test\0\0", 13);
    // 2100 letters and ".test" make 2105 characters. The row uses the same string as certificate
    // name and host, so a plain comparison would match and the length alone decides the refusal.
    const std::wstring longName = std::wstring(2100, L'a') + L".test";
    const NameCase cases[] = {
        {"alternative name", Names({L"a.b.c"}), L"a.b.c", true},
        {"second alternative name", Names({L"x.test", L"a.b.c"}), L"a.b.c", true},
        {"letter case", Names({L"Server.Example.TEST"}), L"server.EXAMPLE.test", true},
        {"case folding is ASCII only", Names({L"b\u00fccher.test"}), L"B\u00dcCHER.test", false},
        {"final dot of the host", Names({L"server.test"}), L"server.test.", true},
        {"empty host", Names({L"server.test"}), L"", false},
        {"wildcard stands for one label", Names({L"*.b.c"}), L"a.b.c", true},
        {"wildcard is not two labels", Names({L"*.b.c"}), L"x.a.b.c", false},
        {"wildcard is not no label", Names({L"*.b.c"}), L"b.c", false},
        {"wildcard is not an empty label", Names({L"*.b.c"}), L".b.c", false},
        {"alternative names hide the common name", Names({L"other.test"}, {L"server.test"}), L"server.test", false},
        {"alternative names without DNS names leave the common name", ipOnly, L"127.0.0.1", true},
        {"common name", Names({}, {L"server.test"}), L"server.test", true},
        {"common name in letter case", Names({}, {L"SERVER.test"}), L"Server.Test", true},
        {"second common name", Names({}, {L"x.test", L"server.test"}), L"server.test", true},
        {"wildcard common name", Names({}, {L"*.b.c"}), L"a.b.c", true},
        {"wildcard common name, fewer labels", Names({}, {L"*.b.c"}), L"b.c", false},
        {"wildcard common name, more labels", Names({}, {L"*.b.c"}), L"x.a.b.c", false},
        {"partial wildcard", Names({}, {L"web*.b.c"}), L"web01.b.c", false},
        {"wildcard inside a label", Names({}, {L"w*b.b.c"}), L"wxb.b.c", false},
        {"two wildcards", Names({}, {L"*.*.c"}), L"a.b.c", false},
        {"wildcard not on the left", Names({L"a.*.c"}), L"a.b.c", false},
        {"wildcard over a top-level name", Names({L"*.test"}), L"server.test", false},
        {"wildcard never stands for part of an address", Names({L"*.0.0.1"}), L"127.0.0.1", false},
        {"domain components are not server names", Names({}, {}, {L"c", L"b", L"a"}), L"a.b.c", false},
        {"domain components in any order neither", Names({}, {}, {L"c", L"b", L"a"}), L"c.b.a", false},
        {"padding zeros of a common name", Names({}, {padded}), L"server.test", true},
        {"zero inside a common name", Names({}, {nul}), L"server.test", false},
        {"name past the working length", Names({longName}), longName, false},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> der = tc::Make(c.cert);
        PCCERT_CONTEXT cert = tc::Context(der);
        // A failed assertion leaves the whole test, as no row can be checked without a context.
        // The match below is an EXPECT instead, so that the context is still freed and the later
        // rows still run.
        ASSERT_NE(nullptr, cert);
        EXPECT_EQ(c.match, CertTrust::MatchHostName(cert, c.host.c_str()));
        CertFreeCertificateContext(cert);
    }
}

// ---- decisions ----------------------------------------------------------------------

// The provider's certificate object as the main window receives it.
class FakeCertificate : public ITQSSLCertificate {
public:
    // The record points into m_bytes, the object's own copy, so the caller's vector may go away
    // after construction. A copied FakeCertificate would still point at the first one's bytes, so
    // pass it by address. Empty input gives a null pointer with size 0, the certificate without
    // bytes that a test below needs.
    explicit FakeCertificate(const std::vector<BYTE> &der) : m_bytes(der)
    {
        m_record.pbCertificate = m_bytes.empty() ? nullptr : m_bytes.data();
        m_record.dwCertificateSize = (DWORD)m_bytes.size();
    }
    STDMETHODIMP QueryInterface(REFIID iid, void **ppv) override
    {
        *ppv = (iid == IID_IUnknown || iid == __uuidof(ITQSSLCertificate)) ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    // The tests keep these objects on the stack, so the counts are fixed numbers and a Release by
    // the code under test cannot destroy one. QueryInterface can hand out the pointer without
    // counting for the same reason.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Lends the object's own record. The pointer holds as long as the fake lives, and the caller
    // must not free it.
    STDMETHODIMP GetCertificate(TQSSLCertificate **out) override
    {
        *out = &m_record;
        return S_OK;
    }
    STDMETHODIMP GetSize(LONG *size) override
    {
        *size = (LONG)m_record.dwCertificateSize;
        return S_OK;
    }
    STDMETHODIMP SetCertificate(TQSSLCertificate *) override { return E_NOTIMPL; }

private:
    std::vector<BYTE> m_bytes;
    TQSSLCertificate m_record;
};

const wchar_t kServer[] = L"server.test";
// Both marks are negative so that they cannot be taken for a button's id such as IDYES or IDNO.
const int kCloseBox = -2;  // the handler closes the dialog instead of answering
const int kNoDialog = -3;  // the dialog's template is missing

// The validity limits are days counted from now, negative for the past: the defaults give a
// certificate valid since 30 days and for 365 more, while -30 and -1 give one that ran out
// yesterday. The name goes in both as alternative and as common name.
tc::CertFields Leaf(const wchar_t *name, bool fromRoot, int fromDays = -30, int toDays = 365)
{
    tc::CertFields s;
    s.dnsNames = {name};
    s.commonNames = {name};
    s.fromTestRoot = fromRoot;
    s.validFromDays = fromDays;
    s.validToDays = toDays;
    return s;
}

// A test sets dialogAnswer and calls Check; when the trust dialog opens, the bench calls OnDialog,
// which notes the text and gives that answer. Message boxes do not pass through OnDialog: they get
// the answer set with AnswerBoxes.
class CertDecisions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The user hive lasts for the whole run, so a certificate remembered by one test would
        // otherwise spare the next one its question.
        tc::ClearStore(L"TQTRUST");
        wb::ClearBoxes();
        wb::AnswerBoxes(IDOK);
        wb::SetDialogHandler([this](HWND dialog) { return OnDialog(dialog); });
    }
    void TearDown() override
    {
        // The handler holds this fixture's address and must be gone before the fixture is.
        wb::SetDialogHandler(nullptr);
        wb::StopAnsweringBoxes();
        tc::ClearStore(L"TQTRUST");
    }

    // Runs while the dialog is opening. A button id returned from here answers the dialog; 0
    // leaves it open for messages posted to it.
    int OnDialog(HWND dialog)
    {
        wchar_t text[1024] = L"";
        GetDlgItemTextW(dialog, IDC_CERT_DESCRIPTION, text, 1024);
        descriptions.push_back(text);
        if (!screenshot.empty()) {
            // The modal loop shows the dialog once its queue is empty.
            ShowWindow(dialog, SW_SHOWNA);
            wb::Image shot = wb::PrintWindows({dialog});
            EXPECT_GT(shot.PaintedShare(), 0.02);
            wb::SavePng(shot, wb::ScreenshotDir() + "\\" + screenshot);
            // One picture for each request: a second dialog in the same test does not overwrite
            // the file.
            screenshot.clear();
        }
        if (dialogAnswer == kCloseBox) {
            // Posted, so that the dialog's own loop closes it after this handler has returned, as
            // with a click on the close box.
            PostMessageW(dialog, WM_CLOSE, 0, 0);
            return 0;
        }
        return dialogAnswer;
    }

    // Asks through a new CertTrust each time, so an answer that carries over from one call to the
    // next does not come from the object but from the store or from the certificate given as kept.
    long Check(const std::vector<BYTE> &der, const wchar_t *host, BOOL *session = nullptr,
               const SessionCertificate *kept = nullptr, HWND owner = nullptr)
    {
        TQSSLCertificate record = {der.empty() ? nullptr : (BYTE *)der.data(), (DWORD)der.size()};
        // Without the resource library the dialog has no template and cannot be made. The library
        // must come back right after the call, since later cases load their dialog and texts from
        // it.
        if (dialogAnswer == kNoDialog) wb::DropResourceLibrary();
        long result = CertTrust(owner).CheckServerCertificate(host, &record, kept, session);
        if (dialogAnswer == kNoDialog) wb::UseResourceLibrary(L"..\\TQCLEN.DLL");
        return result;
    }

    // Counts trust dialogs and message boxes together, since the last ClearBoxes.
    size_t Questions() const { return wb::Boxes().size(); }

    // Refusal is the default, so a test has to ask for a yes before one is given.
    int dialogAnswer = IDNO;
    std::string screenshot;
    std::vector<std::wstring> descriptions;
};

// The result, the number of questions and the store are checked together, because a right result
// may come about the wrong way: a trusted chain that names the server must pass with no question
// and leave nothing stored, although the answer waiting is IDNO.
TEST_F(CertDecisions, OnlyAnExplicitYesTrustsACertificateTheSystemDoesNotVouchFor)
{
    const struct {
        const char *what;
        tc::CertFields cert;
        int answer;
        long result;
        size_t questions;
        int stored;
    } cases[] = {
        {"yes trusts and remembers", Leaf(kServer, false), IDYES, CERT_CHECK_TRUSTED, 1, 1},
        {"no refuses", Leaf(kServer, false), IDNO, CERT_CHECK_REFUSED, 1, 0},
        {"closing the dialog refuses", Leaf(kServer, false), kCloseBox, CERT_CHECK_REFUSED, 1, 0},
        {"a dialog that cannot be made refuses", Leaf(kServer, false), kNoDialog, CERT_CHECK_REFUSED, 0, 0},
        {"a trusted chain naming the server asks nothing", Leaf(kServer, true), IDNO, CERT_CHECK_TRUSTED, 0, 0},
        {"a trusted chain naming another server asks", Leaf(L"other.test", true), IDNO, CERT_CHECK_REFUSED, 1, 0},
        {"yes to another server's name", Leaf(L"other.test", true), IDYES, CERT_CHECK_TRUSTED, 1, 1},
        {"an expired chain asks", Leaf(kServer, true, -30, -1), IDNO, CERT_CHECK_REFUSED, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Rows must not see each other's yes: a certificate left over from the first row would add
        // to the stored count of the second, which expects 0.
        tc::ClearStore(L"TQTRUST");
        wb::ClearBoxes();
        dialogAnswer = c.answer;
        std::vector<BYTE> der = tc::Make(c.cert);
        // Starts as TRUE so that the check below proves that the call itself clears the flag.
        BOOL session = TRUE;
        EXPECT_EQ(c.result, Check(der, kServer, &session));
        EXPECT_FALSE(session);
        EXPECT_EQ(c.questions, Questions());
        EXPECT_EQ(c.stored, tc::CountInStore(L"TQTRUST"));
    }
}

// The chain is trusted but names other.test, so the mismatch with the host is what opens the
// dialog. Its text must then give the host asked for, the name in the certificate and the issuer.
TEST_F(CertDecisions, TheTrustDialogNamesTheServerAndTheCertificate)
{
    dialogAnswer = IDYES;
    screenshot = "trust-dialog.png";
    ASSERT_EQ(CERT_CHECK_TRUSTED, Check(tc::Make(Leaf(L"other.test", true)), kServer));
    ASSERT_EQ(1u, wb::Boxes().size());
    // A false messageBox tells that the question came as the trust dialog and not as a plain
    // message box.
    EXPECT_FALSE(wb::Boxes()[0].messageBox);
    ASSERT_EQ(1u, descriptions.size());
    const std::wstring &text = descriptions[0];
    EXPECT_NE(std::wstring::npos, text.find(kServer)) << text;
    EXPECT_NE(std::wstring::npos, text.find(L"other.test")) << text;
    EXPECT_NE(std::wstring::npos, text.find(L"Quillet Test Root")) << text;
}

// The running count of questions shows which checks were answered from memory: 1 after the first
// yes, still 1 for the same server, 2 and 3 for the other server's no and yes, and still 3 once
// both are remembered.
TEST_F(CertDecisions, ARememberedCertificateIsTrustedForItsServerOnlyAndWhileValid)
{
    std::vector<BYTE> der = tc::Make(Leaf(kServer, false));
    dialogAnswer = IDYES;
    ASSERT_EQ(CERT_CHECK_TRUSTED, Check(der, kServer));
    // Again for the same server (in another letter case): no question.
    dialogAnswer = IDNO;
    EXPECT_EQ(CERT_CHECK_TRUSTED, Check(der, L"SERVER.test"));
    EXPECT_EQ(1u, Questions());
    // The same certificate from another server is asked about again.
    EXPECT_EQ(CERT_CHECK_REFUSED, Check(der, L"elsewhere.test"));
    // This no concerns the second server alone; the first one still passes further down.
    EXPECT_EQ(2u, Questions());
    dialogAnswer = IDYES;
    EXPECT_EQ(CERT_CHECK_TRUSTED, Check(der, L"elsewhere.test"));
    EXPECT_EQ(3u, Questions());
    // Both servers now pass without a question; the store holds it once.
    EXPECT_EQ(CERT_CHECK_TRUSTED, Check(der, L"elsewhere.test"));
    EXPECT_EQ(CERT_CHECK_TRUSTED, Check(der, kServer));
    EXPECT_EQ(3u, Questions());
    // Two servers were accepted with the same certificate, which adds a server to the remembered
    // certificate and not a second copy to the store.
    EXPECT_EQ(1, tc::CountInStore(L"TQTRUST"));

    // A certificate past its validity is asked about every time.
    std::vector<BYTE> expired = tc::Make(Leaf(kServer, false, -60, -1));
    // Sets the count back to 0; the answer is still IDYES from above. Two calls then give two
    // questions, so a yes to an expired certificate holds for that one check.
    wb::ClearBoxes();
    EXPECT_EQ(CERT_CHECK_TRUSTED, Check(expired, kServer));
    EXPECT_EQ(CERT_CHECK_TRUSTED, Check(expired, kServer));
    EXPECT_EQ(2u, Questions());
}

// Acceptance for the run comes back in two parts: the result stays CERT_CHECK_REFUSED and the
// session flag turns TRUE. A caller that looks at the result alone treats the certificate as
// refused, and keeping the bytes is left to the caller.
TEST_F(CertDecisions, BytesThatCannotBeCheckedAreAcceptedForTheRunOnlyWithOk)
{
    const std::vector<BYTE> garbage = {0x30, 0x03, 0x02, 0x01, 0x07};
    wb::Host main(200, 100, L"main");

    // OK accepts for the session: the result stays refused, the flag is set.
    BOOL session = FALSE;
    EXPECT_EQ(CERT_CHECK_REFUSED, Check(garbage, kServer, &session, nullptr, main.hwnd()));
    EXPECT_TRUE(session);
    ASSERT_EQ(1u, wb::Boxes().size());
    const wb::BoxRecord &box = wb::Boxes()[0];
    EXPECT_TRUE(box.messageBox);
    EXPECT_EQ((UINT)MB_OKCANCEL, box.flags);
    EXPECT_EQ(main.hwnd(), box.owner);
    EXPECT_EQ(std::wstring(LoadAppTitle()), box.caption);
    EXPECT_NE(std::wstring::npos, box.text.find(kServer)) << box.text;
    EXPECT_EQ(0, tc::CountInStore(L"TQTRUST"));

    // The kept bytes pass for that server without a question, not for another.
    SessionCertificate kept;
    // Does by hand what a caller does after the flag was set: the bytes are kept together with the
    // server they were accepted for.
    kept.Keep(garbage.data(), (DWORD)garbage.size(), kServer);
    EXPECT_EQ(CERT_CHECK_TRUSTED, Check(garbage, L"Server.Test", &session, &kept, main.hwnd()));
    // The flag reports a fresh OK. A pass thanks to the kept bytes clears it again, here from the
    // TRUE of the first check.
    EXPECT_FALSE(session);
    EXPECT_EQ(1u, Questions());
    EXPECT_EQ(CERT_CHECK_REFUSED, Check(garbage, L"elsewhere.test", &session, &kept, main.hwnd()));
    EXPECT_EQ(2u, Questions());

    // Cancel, and a box that cannot be shown, refuse.
    wb::AnswerBoxes(IDCANCEL);
    EXPECT_EQ(CERT_CHECK_REFUSED, Check(garbage, kServer, &session, nullptr, main.hwnd()));
    EXPECT_FALSE(session);
    // Back to OK, so that the refusal below can come only from the box that fails to open and not
    // from a Cancel.
    wb::AnswerBoxes(IDOK);
    // A handle that was valid once and whose window is gone: a message box with such an owner
    // cannot be shown, and the unchanged count confirms that none was.
    HWND gone = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    size_t before = Questions();
    EXPECT_EQ(CERT_CHECK_REFUSED, Check(garbage, kServer, &session, nullptr, gone));
    EXPECT_FALSE(session);
    EXPECT_EQ(before, Questions());
}

// Covers the ways of having no bytes: an empty record, a null record, a certificate object with an
// empty record and a null object. The session pointer may be null as well.
TEST_F(CertDecisions, ACertificateWithoutBytesIsRefusedWithoutAQuestion)
{
    BOOL session = TRUE;
    EXPECT_EQ(CERT_CHECK_REFUSED, Check({}, kServer, &session));
    EXPECT_FALSE(session);
    EXPECT_EQ(CERT_CHECK_REFUSED, CertTrust().CheckServerCertificate(kServer, nullptr, nullptr, nullptr));
    SessionCertificate empty;
    FakeCertificate none({});
    EXPECT_EQ(CERT_ANSWER_REFUSED, AnswerServerCertificate(nullptr, kServer, &none, empty));
    EXPECT_EQ(CERT_ANSWER_REFUSED, AnswerServerCertificate(nullptr, kServer, nullptr, empty));
    EXPECT_EQ(0u, Questions());
}

// The question between the event sink and the main window: only the
// window's explicit answer lets a certificate through.
TEST_F(CertDecisions, TheSinkHearsYesOnlyFromAWindowThatAnswersIt)
{
    // The message number is the test's own choice; the asking side and the window only have to
    // agree on it.
    const UINT kQuestion = WM_APP + 81;
    // Shared by all questions the window answers below, which is how bytes accepted once can pass
    // later.
    SessionCertificate session;
    wb::Host main(200, 100, L"main");
    main.onMessage = [&](UINT msg, WPARAM, LPARAM lp, LRESULT *result) {
        // Returning false leaves other messages to the window's normal handling.
        if (msg != kQuestion) return false;
        // The certificate is lent by the sink for the question.
        auto *certificate = static_cast<ITQSSLCertificate *>(const_cast<void *>(BorrowPayload(PostedCertificate, lp)));
        *result = AnswerServerCertificate(main.hwnd(), kServer, certificate, session);
        return true;
    };
    FakeCertificate cert(tc::Make(Leaf(kServer, false)));

    dialogAnswer = IDNO;
    EXPECT_EQ(0, AskWindowToTrustCertificate(main.hwnd(), kQuestion, &cert));
    dialogAnswer = IDYES;
    EXPECT_EQ(1, AskWindowToTrustCertificate(main.hwnd(), kQuestion, &cert));
    EXPECT_EQ(1, AskWindowToTrustCertificate(main.hwnd(), kQuestion, &cert));
    // Three asks but two questions: the no was not remembered and the yes was, so the third ask
    // passed from the store.
    EXPECT_EQ(2u, Questions());

    // A window that does not handle the question, and one that is gone.
    wb::Host other(100, 100, L"other");
    // An unhandled message yields 0, which the sink takes as no. That is why 1 has to be the
    // explicit yes.
    EXPECT_EQ(0, AskWindowToTrustCertificate(other.hwnd(), kQuestion, &cert));
    HWND gone = other.hwnd();
    DestroyWindow(gone);
    EXPECT_EQ(0, AskWindowToTrustCertificate(gone, kQuestion, &cert));
    EXPECT_EQ(0, AskWindowToTrustCertificate(main.hwnd(), kQuestion, nullptr));

    // Unreadable bytes accepted with OK become the window's session
    // certificate, and pass from then on.
    FakeCertificate garbage({0x30, 0x00});
    // The message box gets the OK from SetUp. AnswerServerCertificate turns that into a yes and
    // fills session, where CheckServerCertificate alone would report a refusal with the flag set.
    EXPECT_EQ(1, AskWindowToTrustCertificate(main.hwnd(), kQuestion, &garbage));
    EXPECT_EQ((std::vector<BYTE>{0x30, 0x00}), session.bytes);
    size_t before = Questions();
    EXPECT_EQ(1, AskWindowToTrustCertificate(main.hwnd(), kQuestion, &garbage));
    EXPECT_EQ(before, Questions());
}

} // namespace

namespace {

// The view button shows the certificate in the system's viewer over the
// trust dialog, which stays open for the answer.
TEST_F(CertDecisions, TheViewButtonShowsTheCertificateAndTheQuestionStays)
{
    // Null until the first dialog opens, which lets the handler tell the trust dialog from the
    // viewer that follows. This handler replaces the fixture's, so dialogAnswer plays no part
    // here.
    HWND trust = nullptr;
    std::vector<std::wstring> captions;
    wb::SetDialogHandler([&](HWND dialog) {
        wchar_t caption[256] = L"";
        GetWindowTextW(dialog, caption, 256);
        captions.push_back(caption);
        if (!trust) {
            trust = dialog;
            // Presses the view button by message and returns 0, so the trust dialog stays open
            // under the viewer.
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_VIEW_CERT, BN_CLICKED), 0);
            return 0;
        }
        // The viewer: close it, then answer the question below it.
        PostMessageW(trust, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
        return (int)IDCANCEL;
    });
    EXPECT_EQ(CERT_CHECK_REFUSED, Check(tc::Make(Leaf(kServer, false)), kServer));
    // Exactly two dialogs: closing the viewer went back to the same trust dialog and did not open
    // a new one.
    ASSERT_EQ(2u, captions.size());
    EXPECT_NE(captions[0], captions[1]);
}

} // namespace
