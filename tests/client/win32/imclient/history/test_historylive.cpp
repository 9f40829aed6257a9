// Personal history on the real stack: the main window signed in creates the
// personal history object in the "HistoryPath" folder; messages added to a
// history file object and its close raise the engine's history events,
// which reach the store through the provider, the client's sink, the
// controller and the main window, and leave a ".hst" file behind.
#include "mainwnd/mainlive.h"

#include "history/historyfiles.h"
#include "history/historytime.h"
#include "history/historyxmlmgr.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "util/clutiltest.h"

namespace {

DATE At(WORD day, WORD hour, WORD minute)
{
    SYSTEMTIME st = {};
    st.wYear = 2024;
    st.wMonth = 5;
    st.wDay = day;
    st.wHour = hour;
    st.wMinute = minute;
    DATE date = 0;
    SystemTimeToVariantTime(&st, &date);
    return date;
}

struct Said {
    const wchar_t *sender, *text;
    DATE time;
};

// Adds the messages to a history file object and closes it (events 125 and
// 126); the closing's result.
HRESULT WriteAndClose(ITQHistoryFile *file, const std::vector<Said> &messages)
{
    for (const Said &m : messages)
        EXPECT_EQ(S_OK, ProvHistoryFileAddMessage(file, m.sender, m.text, 0, m.time, L"", L"", L"", L""));
    return ProvHistoryFileClose(file);
}

// Sender, raw time and text of every message of the file, session by session.
std::vector<std::wstring> Read(const std::wstring &path)
{
    std::vector<std::wstring> out;
    CHistoryXmlMgr doc;
    if (!doc.LoadFile(path.c_str()))
        return {L"(unreadable)"};
    for (long s = 0, sessions = doc.GetSessionCount(); s < sessions; s++) {
        long n = doc.FindMessages(s);
        for (long i = 0; i < n; i++) {
            HistoryEntry e;
            if (doc.ReadEntry(i, true, e))
                out.push_back(clt::Str(e.sender) + L"|" + clt::Str(e.time) + L"|" + clt::Str(e.text));
        }
        out.push_back(L"--");
    }
    return out;
}

std::wstring Line(const Said &m) { return std::wstring(m.sender) + L"|" + clt::Str(HistoryTimeText(m.time)) + L"|" + m.text; }

} // namespace

TEST_F(MainLive, HistoryFilesAreWrittenThroughTheHistoryEvents)
{
    clt::TempFolder dir;
    g_prefsStore.SetHistoryPath(_bstr_t(dir.path().c_str()));
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    ITQHistory *history = main.GetHistory();
    ASSERT_NE(nullptr, history) << "signing in creates the personal history object";
    // The engine keeps the user's files in a folder of the user's own
    // below "HistoryPath".
    std::wstring folder = clt::Str(ProvHistoryGetPath(history));
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    EXPECT_EQ(dir.path() + L"\\", folder.substr(0, dir.path().size() + 1));

    // A conversation of a few messages each way.
    const std::vector<Said> talk = {{L"Alice Demo", L"Hello Bob", At(2, 9, 0)},
                                    {L"Bob Demo", L"Hi Alice <&> \"quoted\"", At(2, 9, 1)},
                                    {L"Alice Demo", L"Lunch at noon?", At(2, 9, 2)},
                                    {L"Bob Demo", L"Yes \x00E9t\x00E9", At(2, 9, 3)}};
    CComPtr<ITQHistoryFile> conv;
    ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, L"bob", L"cn=bob,o=quillet", TQHistoryConversation, &conv));
    ASSERT_TRUE(conv);
    EXPECT_EQ(S_OK, WriteAndClose(conv, talk));
    std::wstring convPath = clt::Str(ProvHistoryFileGetFileName(conv));
    EXPECT_EQ(0u, convPath.find(folder + L"\\Conv_bob_")) << std::string(convPath.begin(), convPath.end());
    std::vector<std::wstring> expected;
    for (const Said &m : talk)
        expected.push_back(Line(m));
    expected.push_back(L"--");
    EXPECT_EQ(expected, Read(convPath));
    g_historyFiles.CloseAll();

    // The next conversation with the same partner is a second session.
    CComPtr<ITQHistoryFile> again;
    ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, L"bob", L"cn=bob,o=quillet", TQHistoryConversation, &again));
    const std::vector<Said> more = {{L"Bob Demo", L"Back again", At(3, 10, 0)}};
    EXPECT_EQ(S_OK, WriteAndClose(again, more));
    expected.push_back(Line(more[0]));
    expected.push_back(L"--");
    EXPECT_EQ(expected, Read(convPath));
    g_historyFiles.CloseAll();

    // A chat room whose name the server chose: the file stays in the folder.
    CComPtr<ITQHistoryFile> chat;
    ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, L"..\\..\\Team: plans?", L"", TQHistoryChat, &chat));
    const std::vector<Said> room = {{L"Carol Demo", L"Agenda", At(4, 8, 0)}};
    EXPECT_EQ(S_OK, WriteAndClose(chat, room));
    std::wstring chatPath = clt::Str(ProvHistoryFileGetFileName(chat));
    EXPECT_EQ(0u, chatPath.find(folder + L"\\Chat_")) << std::string(chatPath.begin(), chatPath.end());
    EXPECT_EQ(std::wstring::npos, chatPath.find(L'\\', folder.size() + 1)) << "the room's name stays one file name";
    EXPECT_EQ((std::vector<std::wstring>{Line(room[0]), L"--"}), Read(chatPath));
    g_historyFiles.CloseAll();

    // A sent system broadcast lists the system label as its recipient.
    CComPtr<ITQHistoryFile> sent;
    ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, L"", L"", TQHistoryBroadcastSent, &sent));
    EXPECT_EQ(S_OK, ProvHistoryFileSetSystemBroadcast(sent));
    const std::vector<Said> notice = {{L"Alice Demo", L"Maintenance tonight", At(5, 18, 0)}};
    EXPECT_EQ(S_OK, WriteAndClose(sent, notice));
    std::wstring sentPath = clt::Str(ProvHistoryFileGetFileName(sent));
    EXPECT_EQ(folder + L"\\Broadcasts_Sent.hst", sentPath);
    CHistoryXmlMgr doc;
    ASSERT_TRUE(doc.LoadFile(sentPath.c_str()));
    ASSERT_EQ(1, doc.GetSessionCount());
    ASSERT_EQ(1, doc.FindRecipients(0));
    EXPECT_NE(L"", clt::Str(doc.GetRecipient(0)));
    g_historyFiles.CloseAll();

    // A damaged file met while writing is moved aside and reported once.
    HANDLE h = CreateFileW(convPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD wrote = 0;
    WriteFile(h, "garbage", 7, &wrote, nullptr);
    CloseHandle(h);
    wb::ClearBoxes();
    CComPtr<ITQHistoryFile> third;
    ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, L"bob", L"cn=bob,o=quillet", TQHistoryConversation, &third));
    const std::vector<Said> after = {{L"Alice Demo", L"Fresh start", At(6, 7, 0)}};
    EXPECT_EQ(S_OK, WriteAndClose(third, after));
    EXPECT_EQ((std::vector<std::wstring>{Line(after[0]), L"--"}), Read(convPath));
    EXPECT_EQ("garbage", dir.read((convPath.substr(dir.path().size() + 1) + L"bad").c_str()))
        << "the damaged file kept beside the new one";
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_NE(std::wstring::npos, wb::Boxes()[0].text.find(convPath + L"bad"));
    g_historyFiles.CloseAll();
}
