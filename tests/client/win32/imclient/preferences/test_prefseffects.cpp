// What the pages' settings do to the rest of the client, on the real stack:
// the main window in the test's process (convwnd/convlive.h) against the
// test server with prefs-users.json, Bob on a provider of his own. The
// dialog is driven from inside its modal loop as in test_preferences.cpp.
#include "convwnd/convlive.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "contacts/contactitem.h"
#include "preferences/prefsdlg.h"
#include "preferences/prefsfolders.h"
#include "preferences/prefsprivacy.h"
#include "provcalls.h"
#include "wbclient.h"

namespace {

using convlive::ConvLive;

void Command(HWND page, int id, int code = BN_CLICKED)
{
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)GetDlgItem(page, id));
}

// A check box clicked as the user does.
void Toggle(HWND page, int id)
{
    HWND box = GetDlgItem(page, id);
    bool on = SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    SendMessageW(box, BM_SETCHECK, on ? BST_UNCHECKED : BST_CHECKED, 0);
    Command(page, id);
}

// Every ".hst" file under a folder, with its bytes.
void FindHistoryFiles(const std::wstring &folder, std::vector<std::string> &out)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = found.cFileName, path = folder + L"\\" + name;
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            FindHistoryFiles(path, out);
        } else if (name.size() > 4 && !lstrcmpiW(name.c_str() + name.size() - 4, L".hst")) {
            std::ifstream in(path.c_str(), std::ios::binary);
            out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

void RemoveTree(const std::wstring &folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName, path = folder + L"\\" + name;
            if (name == L"." || name == L"..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

class PrefsEffects : public ConvLive {
protected:
    void SetUp() override
    {
        wb::InstallClientSeams();
        ConvLive::SetUp();
        wb::SetDialogHandler([this](HWND dialog) -> int {
            if (GetDlgItem(dialog, IDC_PREF_PAGES) && body) {
                auto run = body;
                body = nullptr;
                return run(dialog);
            }
            return convlive::IsSaveQuestion(dialog) ? IDNO : IDYES;
        });
    }
    void TearDown() override
    {
        ConvLive::TearDown();
        wb::SetDialogHandler(nullptr);
        wb::RestoreClientSeams();
    }

    // Runs the dialog at a page; `run` drives it from inside its modal loop
    // and answers the command that ends it.
    void Run(int page, std::function<int(CPrefsDlg &, HWND)> run)
    {
        CPrefsDlg dialog;
        body = [&](HWND hwnd) { return run(dialog, hwnd); };
        dialog.DoModal(main.m_hWnd, page);
        body = nullptr;
    }
    // The peer writes to `to` in a new conference.
    CComPtr<ITQConference> Write(Peer &peer, const wchar_t *to, const wchar_t *text)
    {
        CComPtr<ITQConference> conference;
        EXPECT_EQ(S_OK, ProvUserCreateConference(peer.user, &conference));
        EXPECT_EQ(S_OK, ProvConferenceAddParticipant(conference, to));
        Say(conference, text);
        return conference;
    }
    // The window a peer's message opened, once it shows the text.
    CConversationWnd *OpenedBy(Peer &peer, const wchar_t *to, const wchar_t *text)
    {
        Write(peer, to, text);
        CConversationWnd *window = OnlyWindow();
        return window && PumpUntil([&] { return Shows(window, text); }) ? window : nullptr;
    }

    std::function<int(HWND)> body;
};

// Bob blocked through the Privacy page: his message is refused by the
// server (he hears "undeliverable") and no window opens; with the entry
// removed his next message opens one.
TEST_F(PrefsEffects, ABlockedUsersMessagesStopUntilTheEntryIsRemoved)
{
    Peer &bob = SignInPeer(L"bob", L"bob-pw");
    ASSERT_EQ(S_OK, SignIn(L"pam", L"pam-pw"));
    CComPtr<ITQContact> bobContact = holder->LookupUser(_bstr_t(L"bob"));
    ASSERT_TRUE(bobContact);
    Run(CPrefsDlg::PRIVACY, [&](CPrefsDlg &dialog, HWND hwnd) {
        ContactItemList chosen;
        chosen.AddContact(bobContact);
        static_cast<CPrefsPrivacyDlg *>(dialog.GetPage(CPrefsDlg::PRIVACY))->AddChosen(chosen);
        Command(hwnd, IDC_APPLY);
        return IDOK;
    });

    size_t seen = bob.window.got.size();
    Write(bob, L"pam", L"Are you there, Pam?");
    const EventWindow::Received *refused = Next(bob, WM_PROV_UNDELIVERABLE, seen);
    ASSERT_TRUE(refused);
    ASSERT_TRUE(refused->record->contact);
    EXPECT_EQ(L"cn=pam,o=quillet", Str(ProvContactGetDN(refused->record->contact)));
    wb::Pump();
    PurgeConversationWindows();
    EXPECT_EQ(0, CountConversationWindows());

    Run(CPrefsDlg::PRIVACY, [&](CPrefsDlg &dialog, HWND) {
        HWND page = dialog.GetPage(CPrefsDlg::PRIVACY)->PageHwnd();
        Command(page, IDC_DENIED_LIST, LBN_SETFOCUS);
        Command(page, IDC_PRIVACY_REMOVE);
        return IDOK;
    });
    seen = bob.window.got.size();
    EXPECT_TRUE(OpenedBy(bob, L"pam", L"And now?"));
    for (size_t i = seen; i < bob.window.got.size(); i++)
        EXPECT_NE((UINT)WM_PROV_UNDELIVERABLE, bob.window.got[i].message);
}

// The Message page's Enter-key setting: off, Enter sends; on, Enter breaks
// the line and nothing is sent; off again, Enter sends what is typed.
TEST_F(PrefsEffects, TheEnterKeySettingDecidesWhatEnterDoesInTheComposeArea)
{
    Peer &bob = SignInPeer(L"bob", L"bob-pw");
    ASSERT_EQ(S_OK, SignIn(L"eli", L"eli-pw"));
    CConversationWnd *window = OpenedBy(bob, L"eli", L"Hello Eli");
    ASSERT_TRUE(window);
    size_t seen = bob.window.got.size();
    auto setNewLine = [&] {
        Run(CPrefsDlg::MESSAGE, [&](CPrefsDlg &dialog, HWND hwnd) {
            Toggle(dialog.GetPage(CPrefsDlg::MESSAGE)->PageHwnd(), IDC_ENTER_NEW_LINE);
            Command(hwnd, IDC_APPLY);
            return IDOK;
        });
    };

    TypeAndEnter(window, L"sent at once");
    EXPECT_EQ(L"sent at once", NextText(bob, seen));

    setNewLine();
    int entries = window->Record().m_entries.GetCount();
    TypeAndEnter(window, L"two");
    _bstr_t text;
    window->Compose().GetText(text);
    std::wstring typed = Str(text);
    EXPECT_EQ(0u, typed.find(L"two"));
    EXPECT_NE(std::wstring::npos, typed.find_first_of(L"\r\n")) << "a line break after the text";
    wb::Pump();
    EXPECT_EQ(entries, window->Record().m_entries.GetCount()) << "nothing was sent";

    setNewLine();
    TypeAndEnter(window, L"sent again");
    EXPECT_EQ(L"sent again", NextText(bob, seen)) << "the next message Bob gets";
    EXPECT_EQ(0, window->Compose().GetTextLength());
}

// The History page: a new folder reaches the history object; with the
// switch off a closed conversation leaves no ".hst" file, with it on
// again the conversation is written there.
TEST_F(PrefsEffects, TheHistorySwitchDecidesWhetherAConversationIsWritten)
{
    Peer &bob = SignInPeer(L"bob", L"bob-pw");
    ASSERT_EQ(S_OK, SignIn(L"hal", L"hal-pw"));
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring root = std::wstring(temp) + L"tqprefs-effects-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(root.c_str(), nullptr);
    wb::AnswerFileDialog(root);
    Run(CPrefsDlg::HISTORY, [&](CPrefsDlg &dialog, HWND hwnd) {
        HWND page = dialog.GetPage(CPrefsDlg::HISTORY)->PageHwnd();
        Command(page, IDC_BROWSE);
        Toggle(page, IDC_STORE_HISTORY);
        Command(hwnd, IDC_APPLY);
        return IDOK;
    });
    ASSERT_EQ(0, g_prefsStore.GetStoreHistoryLocally());

    const struct {
        const char *label;
        bool turnOn; // the switch toggled before the conversation
        const wchar_t *reply;
        bool written;
    } cases[] = {{"off", false, L"not to be kept", false}, {"on again", true, L"to be kept", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.turnOn)
            Run(CPrefsDlg::HISTORY, [&](CPrefsDlg &dialog, HWND hwnd) {
                Toggle(dialog.GetPage(CPrefsDlg::HISTORY)->PageHwnd(), IDC_STORE_HISTORY);
                Command(hwnd, IDC_APPLY);
                return IDOK;
            });
        CConversationWnd *window = OpenedBy(bob, L"hal", L"Hello Hal");
        ASSERT_TRUE(window);
        size_t seen = bob.window.got.size();
        TypeAndEnter(window, c.reply);
        ASSERT_EQ(std::wstring(c.reply), NextText(bob, seen));
        SendMessageW(window->m_hWnd, WM_CLOSE, 0, 0);
        ASSERT_TRUE(window->IsDestroyed());
        PurgeConversationWindows();

        std::vector<std::string> files;
        FindHistoryFiles(root, files);
        bool found = false;
        std::wstring wide(c.reply);
        std::string reply(wide.begin(), wide.end());
        for (const std::string &bytes : files)
            found = found || bytes.find(reply) != std::string::npos;
        EXPECT_EQ(c.written, !files.empty());
        EXPECT_EQ(c.written, found);
    }
    EXPECT_EQ(std::vector<std::wstring>{}, [] {
        std::vector<std::wstring> out;
        for (const wb::BoxRecord &box : wb::Boxes())
            if (box.messageBox)
                out.push_back(box.text);
        return out;
    }());
    RemoveTree(root);
}

} // namespace
