// The conversation-window registry's look-ups on the real stack: which
// window counts as the two-person window with a user, and the look-up
// trace "imcwin.log" they write while it is on.
#include "convlive.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <fstream>
#include <sstream>

namespace {

using convlive::ConvLive;

std::wstring TracePath()
{
    PWSTR folder = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &folder)) && folder)
        path = std::wstring(folder) + L"\\imcwin.log";
    CoTaskMemFree(folder);
    return path;
}

std::string ReadFile(const std::wstring &path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(ConvLive, TheTwoPersonWindowIsAWritableConversationWithTheUser)
{
    Peer &tom = SignInPeer(L"tom", L"tom-pw");
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    SetConversationTrace(true);
    CComPtr<ITQConference> conference;
    CConversationWnd *window = WindowOpenedBy(tom, L"Hello from Tom", conference);
    ASSERT_TRUE(window);

    // Found by the user's DN in any letter case, and for the conference.
    EXPECT_EQ(window, FindTwoPersonConversation(L"CN=Tom,O=Quillet"));
    EXPECT_EQ(window->m_hWnd, FindTwoPersonWindowFor(L"cn=alice,o=quillet", conference));
    // A window that cannot be written in is not the place for a message.
    window->Compose().Edit().SendMessageW(EM_SETREADONLY, TRUE, 0);
    EXPECT_EQ(nullptr, FindTwoPersonConversation(L"cn=tom,o=quillet"));
    window->Compose().Edit().SendMessageW(EM_SETREADONLY, FALSE, 0);

    SetConversationTrace(false);
    const std::string trace = ReadFile(TracePath());
    for (const char *line : {
             "---Find2PersonConference: looking for a conference with cn=tom,o=quillet\r\n",
             " cn=tom,o=quillet IsParticipantValid: valid\r\n",
             "----Found!\r\n",
             "__Find2PersonConference w/Conference: Looking for active conference cn=alice,o=quillet with 2 parts\r\n",
             "----Find2PersonConference 1 of 1: wrong window type\r\n",
             "----!Not Found\r\n",
         })
        EXPECT_NE(std::string::npos, trace.find(line)) << line << trace;
    // Every line starts with the time of writing.
    ASSERT_GT(trace.size(), 9u);
    EXPECT_TRUE(trace[2] == ':' && trace[5] == ':' && trace[8] == ' ') << trace.substr(0, 20);
}

} // namespace
