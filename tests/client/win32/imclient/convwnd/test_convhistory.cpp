// A closing conversation window's personal history on the real stack, when
// it cannot be written at the close: the user is asked, and the
// conversation is kept and written once the partner's file can be.
#include "convlive.h"

#include "history/historypending.h"
#include "history/historystore.h"
#include "history/historyxmlmgr.h"
#include "provcalls.h"

namespace {

using convlive::ConvLive;

// A folder of its own under the temporary folder for the history; what the
// test leaves there goes with the temporary folder.
std::wstring NewHistoryFolder(const wchar_t *what)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"tqhist-" + what + L"-" + std::to_wstring(GetCurrentProcessId()) +
                          L"-" + std::to_wstring(GetTickCount());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// The texts of every message of the file, a "|" after each session.
std::wstring SessionTexts(const std::wstring &path)
{
    CHistoryXmlMgr doc;
    if (!doc.LoadFile(path.c_str()))
        return L"(unreadable)";
    std::wstring out;
    for (long s = 0, sessions = doc.GetSessionCount(); s < sessions; s++) {
        for (long i = 0, n = doc.FindMessages(s); i < n; i++) {
            HistoryEntry e;
            if (doc.ReadEntry(i, true, e))
                out += Str(e.text) + L",";
        }
        out += L"|";
    }
    return out;
}

class ConvHistoryLive : public ConvLive {
protected:
    void TearDown() override
    {
        g_historyPending.Clear();
        ConvLive::TearDown();
    }
    // The file of the window's conversations with its partner, as the
    // personal history object names it.
    static std::wstring PartnerFile(CConversationWnd *window)
    {
        CParticipant *partner = window ? window->GetOtherParticipant() : nullptr;
        CComPtr<ITQHistoryFile> file;
        if (partner)
            file.Attach(OpenHistoryFileForContact(partner->m_contact, TQHistoryConversation));
        return file ? Str(ProvHistoryFileGetFileName(file)) : L"";
    }
    // Closes the window answering the history question Yes; whether it was
    // asked.
    bool CloseAskedAboutHistory(CConversationWnd *window)
    {
        const std::wstring format = Str(LoadResString(IDS_HISTORY_SAVE_FAILED));
        const std::wstring lead = format.substr(0, format.find(L'%'));
        wb::ClearBoxes();
        wb::AnswerBoxes(IDYES);
        SendMessageW(window->m_hWnd, WM_CLOSE, 0, 0);
        wb::AnswerBoxes(IDOK);
        bool asked = false;
        for (const wb::BoxRecord &box : wb::Boxes())
            asked = asked || (!lead.empty() && box.text.find(lead) == 0);
        PurgeConversationWindows();
        return asked;
    }
};

// A window closed while the connection is down: the user is asked, the
// window closes, and the conversation reaches the partner's file when the
// user is signed in again.
TEST_F(ConvHistoryLive, AWindowClosedWhileLoggedOffIsWrittenAfterTheSignIn)
{
    Peer &luke = SignInPeer(L"luke", L"luke-pw");
    wb::InstallClientSeams();
    g_prefsStore.SetHistoryPath(_bstr_t(NewHistoryFolder(L"offline").c_str()));
    g_prefsStore.SetStoreHistoryLocally(1);
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    const int session = server.NewestSession();
    CComPtr<ITQConference> conference;
    CConversationWnd *window = WindowOpenedBy(luke, L"Keep this", conference);
    ASSERT_TRUE(window);
    const std::wstring path = PartnerFile(window);
    ASSERT_FALSE(path.empty());
    server.Send("drop " + std::to_string(session));
    ASSERT_TRUE(PumpUntil([&] { return main.IsReconnectPending() && window->IsOffline(); }));
    EXPECT_TRUE(CloseAskedAboutHistory(window));
    EXPECT_EQ(0, CountConversationWindows()) << "closed as the user agreed";
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));

    EXPECT_EQ(1u, g_historyPending.Count()) << "kept for the sign-in";
    ASSERT_TRUE(wb::FireTimer(main.m_hWnd, CMainWindow::kReconnectTimer));
    ASSERT_TRUE(PumpUntil([&] { return main.IsSignedIn(); })) << "reconnected";
    ASSERT_TRUE(PumpUntil([&] { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }));
    EXPECT_EQ(L"Keep this,|", SessionTexts(path));
    EXPECT_EQ(0u, g_historyPending.Count());
    wb::RestoreClientSeams();
}

// A window whose partner's file another program holds open: the user is
// asked, and the conversation is written before the next one with that
// partner once the file is free.
TEST_F(ConvHistoryLive, AWindowWhoseHistoryFileIsHeldKeepsItsConversation)
{
    Peer &nora = SignInPeer(L"nora", L"nora-pw");
    g_prefsStore.SetHistoryPath(_bstr_t(NewHistoryFolder(L"held").c_str()));
    g_prefsStore.SetStoreHistoryLocally(1);
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    CComPtr<ITQConference> conference;
    CConversationWnd *window = WindowOpenedBy(nora, L"First talk", conference);
    ASSERT_TRUE(window);
    const std::wstring path = PartnerFile(window);
    ASSERT_FALSE(path.empty());
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_TRUE(CloseAskedAboutHistory(window)) << "a file that could not be written is reported";
    EXPECT_EQ(0, CountConversationWindows());
    CloseHandle(held);
    DeleteFileW(path.c_str());

    CComPtr<ITQConference> again;
    window = WindowOpenedBy(nora, L"Second talk", again);
    ASSERT_TRUE(window);
    wb::ClearBoxes();
    SendMessageW(window->m_hWnd, WM_CLOSE, 0, 0);
    PurgeConversationWindows();
    EXPECT_EQ(0, CountConversationWindows());
    EXPECT_TRUE(wb::Boxes().empty()) << "written: nothing to report";
    EXPECT_EQ(L"First talk,|Second talk,|", SessionTexts(path)) << "the kept conversation first";
    EXPECT_EQ(0u, g_historyPending.Count());
}

} // namespace
