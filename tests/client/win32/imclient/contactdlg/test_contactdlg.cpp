// The contact list's dialogs on the real stack (broker, provider, engine,
// test server with contacts/contactlive-users.json): a contact's properties
// with its live presence and a rename through them, the move dialog, and
// the export of one user's list imported into another user, with the
// benchmark of an import of 5,000 contacts (500 as a test).
#include "support/contactlive.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "contactdlg/contactprops.h"
#include "contactdlg/importexport.h"
#include "contactdlg/movecontacts.h"
#include "core/tqclres.h"
#include "support/livepeer.h"

namespace {

std::wstring TextOf(HWND window)
{
    wchar_t text[1024] = L"";
    GetWindowTextW(window, text, 1024);
    return text;
}

std::wstring ItemTextOf(HWND dialog, int id) { return TextOf(GetDlgItem(dialog, id)); }

// The texts of a combo box, in order.
std::vector<std::wstring> ComboTexts(HWND combo)
{
    std::vector<std::wstring> texts;
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = L"";
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        texts.push_back(text);
    }
    return texts;
}

std::wstring TempFile(const wchar_t *name)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

// The import's progress dialog runs on a thread of its own: this watcher
// finds it once the result stands in it, keeps the result and closes it,
// as the user does. A dialog that never shows its result is closed after
// three minutes all the same (and counted), so that the case ends.
class ImportCloser {
public:
    ImportCloser()
        : m_thread([this] {
              const DWORD deadline = GetTickCount() + 180000;
              while (!m_stop) {
                  struct Find {
                      HWND dialog;
                      bool done;
                  } find = {nullptr, false};
                  EnumWindows(
                      [](HWND window, LPARAM param) CALLBACK -> BOOL {
                          DWORD pid = 0;
                          GetWindowThreadProcessId(window, &pid);
                          HWND detail = GetDlgItem(window, IDC_DETAIL_TEXT);
                          if (pid != GetCurrentProcessId() || !GetDlgItem(window, IDC_IMPORT_PROGRESS) || !detail)
                              return TRUE;
                          Find *f = reinterpret_cast<Find *>(param);
                          f->dialog = window;
                          f->done = IsWindowVisible(detail) != FALSE;
                          return FALSE;
                      },
                      reinterpret_cast<LPARAM>(&find));
                  const bool late = static_cast<LONG>(GetTickCount() - deadline) > 0;
                  if (find.dialog && (find.done || late)) {
                      wchar_t text[1024] = L"";
                      GetDlgItemTextW(find.dialog, IDC_DETAIL_TEXT, text, 1024);
                      {
                          std::lock_guard<std::mutex> hold(m_lock);
                          m_result = text;
                      }
                      ++(find.done ? m_closed : m_forced);
                      PostMessageW(find.dialog, WM_COMMAND, IDCANCEL, 0);
                      // The same dialog is not counted twice; one that a
                      // cancel during the import left open is asked again.
                      for (int waited = 0; !m_stop && IsWindow(find.dialog); waited += 5) {
                          if (waited && waited % 2000 == 0)
                              PostMessageW(find.dialog, WM_COMMAND, IDCANCEL, 0);
                          Sleep(5);
                      }
                  }
                  Sleep(5);
              }
          })
    {
    }
    ~ImportCloser()
    {
        m_stop = true;
        m_thread.join();
    }
    std::wstring Result()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_result;
    }
    int Closed() const { return m_closed; }
    int Forced() const { return m_forced; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_closed{0}, m_forced{0};
    std::mutex m_lock;
    std::wstring m_result;
    std::thread m_thread;
};

class ContactDialogs : public LiveContacts {
protected:
    // The contact rows of the list, and of each folder.
    size_t ContactCount()
    {
        size_t count = 0;
        for (ContactTreeItem *item : tree().Items())
            count += item->kind == ContactTreeItem::KIND_CONTACT;
        return count;
    }
    std::wstring FolderOfDN(const wchar_t *dn)
    {
        ContactTreeItem *row = RowByDN(dn);
        return row && row->parent ? Str(row->parent->name) : std::wstring();
    }
};

// The properties of a listed contact while he is signed in elsewhere: his
// names, user id, live presence and directory attributes; a new display
// name given there reaches the server.
TEST_F(ContactDialogs, PropertiesShowLivePresenceAndRenameTheContact)
{
    BenchSeams seams;
    ASSERT_NO_FATAL_FAILURE(Load(L"prop"));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    ASSERT_EQ(S_OK, ProvUserSetAvailability(bob.user, TQPrsBusy, L"", L""));
    ASSERT_TRUE(PumpPresenceUntil([&] { return Row(L"Bob") && Row(L"Bob")->presence == TQPrsBusy; }));
    tree().SelectAndReveal(Row(L"Bob"));

    std::wstring name, userId, first, last, presence;
    std::vector<std::pair<std::wstring, std::wstring>> attributes;
    bool okAtFirst = true, okAfterEdit = false, saved = false;
    wb::SetDialogHandler([&](HWND dialog) {
        name = ItemTextOf(dialog, IDC_NAME);
        userId = ItemTextOf(dialog, IDC_SHOWN_USERID);
        first = ItemTextOf(dialog, IDC_FIRST_NAME);
        last = ItemTextOf(dialog, IDC_LAST_NAME);
        presence = ItemTextOf(dialog, IDC_PRESENCE_TEXT);
        HWND list = GetDlgItem(dialog, IDC_LIST);
        for (int i = 0; i < ListView_GetItemCount(list); ++i) {
            wchar_t label[128] = L"", value[256] = L"";
            ListView_GetItemText(list, i, 0, label, 128);
            ListView_GetItemText(list, i, 1, value, 256);
            attributes.emplace_back(label, value);
        }
        okAtFirst = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
        ShowWindow(dialog, SW_SHOW);
        wb::Pump();
        UpdateWindow(dialog);
        saved = wb::SavePng(wb::PrintWindows({dialog}), wb::ScreenshotDir() + "/contact-properties.png");
        SetDlgItemTextW(dialog, IDC_NAME, L"Bobby");
        okAfterEdit = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        return wb::PumpUntil([&] { return !IsWindow(dialog); }, 5000) ? 0 : IDCANCEL;
    });
    EXPECT_TRUE(ctrl.ShowProperties());
    EXPECT_EQ(L"Bob", name);
    EXPECT_EQ(L"bob", userId);
    EXPECT_EQ(L"Bob", first);
    EXPECT_EQ(L"Builder", last);
    EXPECT_EQ(Str(ProvContactGetAvailabilityText(RowByDN(L"cn=bob,o=quillet")->object)), presence);
    bool mail = false;
    for (auto &a : attributes)
        mail = mail || a.second == L"bob@example.org";
    EXPECT_TRUE(mail) << attributes.size() << " attributes";
    EXPECT_TRUE(saved);
    EXPECT_FALSE(okAtFirst);
    EXPECT_TRUE(okAfterEdit);
    EXPECT_TRUE(RowByDN(L"cn=bob,o=quillet"));
    EXPECT_EQ(L"Bobby", Str(RowByDN(L"cn=bob,o=quillet")->name));

    // The text follows the presence: offline now, another one.
    ASSERT_EQ(S_OK, ProvUserLogout(bob.user));
    ASSERT_TRUE(PumpPresenceUntil([&] { return RowByDN(L"cn=bob,o=quillet")->presence == TQPrsOffline; }));
    EXPECT_NE(Str(ProvContactGetAvailabilityText(RowByDN(L"cn=bob,o=quillet")->object)), presence);

    // Cancel changes nothing; the read-only form has no name to edit.
    bool nameHidden = false;
    wb::SetDialogHandler([&](HWND dialog) {
        nameHidden = !IsWindowVisible(GetDlgItem(dialog, IDC_NAME));
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return wb::PumpUntil([&] { return !IsWindow(dialog); }, 5000) ? 0 : IDCANCEL;
    });
    EXPECT_FALSE(ShowContactPropertiesFor(RowByDN(L"cn=bob,o=quillet")->object, false, nullptr));
    EXPECT_TRUE(nameHidden);

    ASSERT_NO_FATAL_FAILURE(SignInAgain(L"prop"));
    ASSERT_TRUE(RowByDN(L"cn=bob,o=quillet"));
    EXPECT_EQ(L"Bobby", Str(RowByDN(L"cn=bob,o=quillet")->name));
}

// The move dialog: the folders offered for what is selected, the chosen
// one receiving the contacts; a second sign-in finds them there.
TEST_F(ContactDialogs, MoveDialogOffersTheOtherFoldersAndMoves)
{
    BenchSeams seams;
    ASSERT_NO_FATAL_FAILURE(Load(L"mover"));
    const std::wstring root = Str(LoadResString(IDS_ROOT_FOLDER));
    struct Case {
        const char *what;
        std::vector<const wchar_t *> selected;  // DNs
        std::vector<std::wstring> offered;
        const wchar_t *choice;
        std::vector<std::wstring> prompts;  // any of them
    } cases[] = {
        {"one contact of a folder: the others and the root", {L"cn=bob,o=quillet"}, {root, L"Home"}, L"Home",
         {L"Bob"}},
        {"one contact of the root: the folders only", {L"cn=erin,o=quillet"}, {L"Work", L"Home"}, L"Work", {L"Erin"}},
        {"several: every folder and the root", {L"cn=carol,o=quillet", L"cn=dave,o=quillet"},
         {root, L"Work", L"Home"}, nullptr /* the root */, {L"Carol, ...", L"Dave, ..."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tree().ClearSelection();
        for (const wchar_t *dn : c.selected) {
            ASSERT_TRUE(RowByDN(dn));
            tree().SelectOnly(RowByDN(dn));
        }
        std::vector<std::wstring> offered;
        std::wstring prompt;
        wb::SetDialogHandler([&](HWND dialog) {
            HWND combo = GetDlgItem(dialog, IDC_TARGET_FOLDER);
            offered = ComboTexts(combo);
            prompt = ItemTextOf(dialog, IDC_PROMPT);
            const std::wstring choice = c.choice ? c.choice : root;
            SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(choice.c_str()));
            SendMessageW(dialog, WM_COMMAND, IDOK, 0);
            return wb::PumpUntil([&] { return !IsWindow(dialog); }, 5000) ? 0 : IDCANCEL;
        });
        CMoveContactDlg dialog;
        EXPECT_TRUE(dialog.DoModal(&ctrl));
        EXPECT_EQ(c.offered, offered);
        EXPECT_NE(c.prompts.end(), std::find(c.prompts.begin(), c.prompts.end(), prompt)) << prompt;
        for (const wchar_t *dn : c.selected)
            EXPECT_EQ(c.choice ? c.choice : L"", FolderOfDN(dn));
    }
    ASSERT_NO_FATAL_FAILURE(SignInAgain(L"mover"));
    EXPECT_EQ(L"Home", FolderOfDN(L"cn=bob,o=quillet"));
    EXPECT_EQ(L"Work", FolderOfDN(L"cn=erin,o=quillet"));
    EXPECT_EQ(L"", FolderOfDN(L"cn=carol,o=quillet"));
    EXPECT_EQ(L"", FolderOfDN(L"cn=dave,o=quillet"));
}

// One user's list exported and imported into another user: as many
// contacts added as the file holds, in the same folders, seen again by a
// second sign-in; a second import finds them all there already and writes
// its report into the application-data folder. A save that fails says so.
TEST_F(ContactDialogs, ExportedListImportsIntoAnotherUser)
{
    BenchSeams seams;
    const std::wstring file = TempFile(L"tq-exported.tqx");
    DeleteFileW(file.c_str());
    ASSERT_NO_FATAL_FAILURE(Load(L"exporter"));
    const size_t exported = ContactCount();
    ASSERT_EQ(4u, exported);
    {
        CExportContacts exporter(host.hwnd());
        wb::ClearBoxes();
        ASSERT_TRUE(exporter.WriteXml(file.c_str()));
        ASSERT_FALSE(wb::Boxes().empty());
        EXPECT_EQ(Str(LoadResString(IDS_EXPORT_DONE)), wb::Boxes().back().text);
    }
    {
        // A folder that does not exist: the failure is told, not success.
        CExportContacts exporter(host.hwnd());
        wb::ClearBoxes();
        EXPECT_FALSE(exporter.WriteXml(TempFile(L"no-such-folder\\list.tqx").c_str()));
        ASSERT_FALSE(wb::Boxes().empty());
        EXPECT_NE(Str(LoadResString(IDS_EXPORT_DONE)), wb::Boxes().back().text);
        EXPECT_NE(std::wstring::npos, wb::Boxes().back().text.find(L"no-such-folder"));
    }

    ASSERT_NO_FATAL_FAILURE(SignInAgain(L"importer"));
    ASSERT_EQ(0u, ContactCount());
    const std::wstring report = Str(CImportContacts::GetReportPath());
    DeleteFileW(report.c_str());
    {
        ImportCloser closer;
        CImportContacts importer(host.hwnd());
        EXPECT_TRUE(importer.Import(file.c_str()));
        EXPECT_EQ(1, closer.Closed());
        EXPECT_EQ(0, closer.Forced());
        // The exporter's own entry leads the file: one more than his list.
        wchar_t done[256];
        FormatResText(done, 256, ItemText(LoadResString(IDS_IMPORT_DONE)), "d", static_cast<int>(exported + 1));
        EXPECT_EQ(done, closer.Result());
    }
    EXPECT_EQ(exported + 1, ContactCount());
    EXPECT_EQ(L"Work", FolderOfDN(L"cn=bob,o=quillet"));
    EXPECT_EQ(L"Home", FolderOfDN(L"cn=dave,o=quillet"));
    EXPECT_EQ(L"", FolderOfDN(L"cn=erin,o=quillet"));
    EXPECT_TRUE(RowByDN(L"cn=exporter,o=quillet"));

    // Again: everyone is there already; the report says so, in the
    // application-data folder, not beside the file.
    {
        ImportCloser closer;
        CImportContacts importer(host.hwnd());
        EXPECT_TRUE(importer.Import(file.c_str()));
        EXPECT_NE(std::wstring::npos, closer.Result().find(report)) << closer.Result();
    }
    wchar_t appData[MAX_PATH] = L"";
    ASSERT_TRUE(GetEnvironmentVariableW(L"LOCALAPPDATA", appData, MAX_PATH));
    EXPECT_EQ(0u, report.find(appData)) << report;
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(report.c_str()));
    EXPECT_EQ(exported + 1, ContactCount());

    ASSERT_NO_FATAL_FAILURE(SignInAgain(L"importer"));
    EXPECT_EQ(exported + 1, ContactCount());
    EXPECT_EQ(L"Work", FolderOfDN(L"cn=carol,o=quillet"));
    DeleteFileW(file.c_str());
}

// A list of 5,000 contacts exported and imported into another user
// (goal: under 10 seconds). A list holds at most 1,000 contacts (the
// user's limit, at its highest): the import adds that many and ends as the
// list is full, saying so. Times reported, not asserted. Run as a test it
// does the same at a tenth of the size (500 contacts into a list that
// holds 100); TQ_BENCH_FULL=1 runs the full size for the figure.
TEST_F(ContactDialogs, BenchImportOfFiveThousandContacts)
{
    const char *fullSetting = getenv("TQ_BENCH_FULL");
    const bool full = fullSetting && *fullSetting == '1';
    struct Size {
        const wchar_t *exporter, *importer; // users of contactlive-users.json
        size_t listed, limit;
    };
    const Size size = full ? Size{L"bulk", L"filler", 5000, 1000} : Size{L"pile", L"topup", 500, 100};
    BenchSeams seams;
    const std::wstring file = TempFile(L"tq-bulk.tqx");
    ASSERT_NO_FATAL_FAILURE(Load(size.exporter));
    const size_t exported = ContactCount();
    ASSERT_EQ(size.listed, exported);
    {
        CExportContacts exporter(host.hwnd());
        ASSERT_TRUE(exporter.WriteXml(file.c_str()));
    }
    ASSERT_NO_FATAL_FAILURE(SignInAgain(size.importer));
    std::wstring result;
    auto start = std::chrono::steady_clock::now();
    {
        ImportCloser closer;
        CImportContacts importer(host.hwnd());
        EXPECT_TRUE(importer.Import(file.c_str()));
        EXPECT_EQ(1, closer.Closed());
        result = closer.Result();
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(size.limit, ContactCount());
    EXPECT_EQ(0u, result.find(Str(LoadResString(IDS_IMPORT_ENDED_FULL)))) << result;
    std::printf("[bench] import of a list file of %zu contacts against the test server: %zu added until the list "
                "was full, %.0f ms (goal under 10000 ms at 5,000%s)\n",
                exported + 1, ContactCount(), ms, full ? "" : "; TQ_BENCH_FULL=1 for that size");
    DeleteFileW(file.c_str());
}

} // namespace
