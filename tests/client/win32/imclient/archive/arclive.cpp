// The archive viewers on the real stack (see arclive.h).
#include "arclive.h"

#include <stdarg.h>

#include "archive/arcpicker.h"
#include "core/msgevents.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "util/bstrtext.h"

// Drives the archive's search dialog and results window from a test by sending the messages that a
// user's actions would cause. SetUp hooks a dialog handler and a picker and points a file global
// at the running fixture. OpenResults and Search then lend their criteria to that handler through
// m_criteria and pump messages until the window has finished. Typed user ids travel through a
// queue in g_testPicker, one taken by each look-up.
TestPicker g_testPicker;

namespace {

// The dialog handler is a plain function, so it reaches the fixture's criteria and counter through
// this pointer. It is null outside a test that was set up.
ArchiveLive *g_live;

bool PickerFields(int index, _bstr_t &first, _bstr_t &last, _bstr_t &id, _bstr_t &dn)
{
    if (index < 0 || index >= (int)g_testPicker.chosen.size())
        return false;
    const SearchParticipant &p = g_testPicker.chosen[(size_t)index];
    first = p.firstName;
    last = p.lastName;
    id = p.userId;
    dn = p.dn;
    return true;
}

// As the picker's own look-up does: the provider's contact for the typed
// id, or the provider's error.
bool PickerLookup(_bstr_t &first, _bstr_t &last, _bstr_t &id, _bstr_t &dn)
{
    if (g_testPicker.typed.empty() || !g_providerHolder)
        return false;
    // Copied before the pop destroys it. The id is used up even when its look-up fails, so the
    // next press gets the next id.
    std::wstring typed = g_testPicker.typed.front();
    g_testPicker.typed.pop_front();
    CComPtr<ITQContact> contact = g_providerHolder->LookupUser(typed.c_str());
    if (!contact) {
        ShowProviderError(0);
        return false;
    }
    first = ProvContactGetFirstName(contact);
    last = ProvContactGetLastName(contact);
    id = ProvContactGetDisplayUserID(contact);
    dn = ProvContactGetDN(contact);
    return true;
}

int FillSearchDialog(HWND dialog)
{
    // Answered before the fixture is consulted, so such a dialog needs no criteria and is not
    // counted as a search dialog.
    if (GetDlgItem(dialog, IDC_CERT_DESCRIPTION))
        return IDYES;
    if (!g_live || !GetDlgItem(dialog, IDC_SEARCH_PARTICIPANTS) || !GetDlgItem(dialog, IDC_FIND_USERS))
        return 0;
    // Counted even when no criteria are lent, because OpenResults and Search wait for this number
    // to rise.
    g_live->m_searchDialogs++;
    SearchCriteria *c = g_live->m_criteria;
    if (!c)
        return 0;
    HWND list = GetDlgItem(dialog, IDC_SEARCH_PARTICIPANTS);
    // Item index -1 applies the state to every row, so a single press of Remove covers them all.
    if (!c->keepParticipants && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0) {
        LVITEMW all = {};
        all.state = all.stateMask = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&all);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_REMOVE_USERS, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDC_REMOVE_USERS));
    }
    // Each id is queued just before its own press, and SendMessageW returns only once the press
    // was handled, so the ids are looked up in their order.
    for (const std::wstring &id : c->participants) {
        g_testPicker.typed.push_back(id);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_FIND_USERS, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDC_FIND_USERS));
    }
    SetDlgItemTextW(dialog, IDC_SEARCH_WORDS, c->words.c_str());
    // A field without a date is unchecked.
    struct Field {
        int id;
        SYSTEMTIME *day;
    } fields[] = {{IDC_START_DATE, &c->start}, {IDC_END_DATE, &c->end}};
    for (const Field &f : fields) {
        HWND picker = GetDlgItem(dialog, f.id);
        if (f.day->wYear)
            SendMessageW(picker, DPM_SETDATE, 0, (LPARAM)f.day);
        else
            SendMessageW(picker, DPM_SETEMPTY, 0, 1);
    }
    if (c->inspect)
        c->inspect(dialog);
    return c->cancel ? IDCANCEL : IDOK;
}

} // namespace

namespace {
WhileWaiting *g_while;
}

WhileWaiting::WhileWaiting(std::function<bool()> step) : m_step(std::move(step))
{
    g_while = this;
    // Without a window the timer's messages go to this thread's queue, so Tick runs only while
    // something dispatches messages. The passed id of 0 is ignored; KillTimer needs the returned
    // one.
    m_timer = ::SetTimer(nullptr, 0, 15, Tick);
}

WhileWaiting::~WhileWaiting()
{
    ::KillTimer(nullptr, m_timer);
    // A WM_TIMER already queued survives KillTimer; Tick ignores it once this is null.
    g_while = nullptr;
}

void CALLBACK WhileWaiting::Tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_while && !g_while->m_done)
        g_while->m_done = g_while->m_step();
}

SYSTEMTIME Day(int year, int month, int day)
{
    SYSTEMTIME st = {};
    st.wYear = (WORD)year;
    st.wMonth = (WORD)month;
    st.wDay = (WORD)day;
    return st;
}

SearchCriteria Words(const wchar_t *words)
{
    SearchCriteria c;
    c.words = words;
    return c;
}

SearchCriteria People(std::vector<std::wstring> participants)
{
    SearchCriteria c;
    c.participants = std::move(participants);
    return c;
}

void InstallTestPicker()
{
    g_archiveUserPicker.reset = [] {};
    g_archiveUserPicker.collect = [](HWND) {
        g_testPicker.runs++;
        return g_testPicker.finish;
    };
    g_archiveUserPicker.count = [] { return (int)g_testPicker.chosen.size(); };
    g_archiveUserPicker.fields = PickerFields;
    g_archiveUserPicker.lookup = PickerLookup;
    g_archiveUserPicker.end = [] {};
}

void ArchiveLive::SetUp()
{
    MainLive::SetUp();
    // A skip or fatal failure in the base only returns from it, so it has to be checked here.
    // TearDown runs even then.
    if (IsSkipped() || HasFatalFailure())
        return;
    g_live = this;
    wb::InstallClientSeams();
    // The picker is a global that outlives a test; ids left in its queue would otherwise be typed
    // into the next one.
    g_testPicker = TestPicker();
    InstallTestPicker();
    wb::SetDialogHandler(FillSearchDialog);
    SetConnectCancel(false);
    server.Send("archive clear");
    server.Send("archive arcset {}");
    ASSERT_EQ(S_OK, SignIn(L"rhea", L"rhea-pw"));
    // Drains what signing in logged, so that a test's first ArchiveSeen answers only what came
    // later.
    ArchiveSeen();
    wb::ClearBoxes();
}

void ArchiveLive::TearDown()
{
    DestroyArchiveResults();
    wb::Pump();
    DestroyArchiveResults();
    if (controlPort) {
        server.Send("archive clear");
        server.Send("archive arcset {}");
    }
    g_archiveUserPicker = ArchiveUserPicker{};
    wb::RestoreClientSeams();
    SetConnectCancel(false);
    g_live = nullptr;
    MainLive::TearDown();
}

CLogResults *ArchiveLive::OpenResults(const SearchCriteria &criteria)
{
    // The handler takes a non-const pointer. It points at this local copy, so it must be cleared
    // before returning.
    SearchCriteria copy = criteria;
    m_criteria = &copy;
    const int before = m_searchDialogs;
    ::SendMessageW(main.m_hWnd, WM_COMMAND, ID_ARCHIVE_SEARCH, 0);
    // The window's first search dialog comes through its own posted command.
    bool done = PumpUntil([&] {
        // With no window yet, a counted dialog ends the wait. With one, it must also be idle and
        // shown, though a cancelled search need not show it.
        CLogResults *r = results();
        if (!r || !r->m_hWnd)
            return m_searchDialogs > before;
        return m_searchDialogs > before && !r->IsBusy() && (r->IsShown() || criteria.cancel);
    }, 60000);
    m_criteria = nullptr;
    CLogResults *r = results();
    return done && r && r->m_hWnd ? r : nullptr;
}

void ArchiveLive::Search(const SearchCriteria &criteria)
{
    SearchCriteria copy = criteria;
    m_criteria = &copy;
    // Taken before the command is posted: the window is still idle then, and only the higher count
    // proves that the new search began.
    const int before = m_searchDialogs;
    ::PostMessageW(results()->m_hWnd, WM_COMMAND, ID_NEW_SEARCH, 0);
    PumpUntil([&] { return m_searchDialogs > before && results() && !results()->IsBusy(); }, 60000);
    wb::Pump();
    m_criteria = nullptr;
}

void ArchiveLive::Command(UINT id)
{
    ::SendMessageW(results()->m_hWnd, WM_COMMAND, id, 0);
    WaitIdle();
}

bool ArchiveLive::WaitIdle(DWORD timeoutMs)
{
    // A missing window counts as idle, so a command that closes the window does not run into the
    // timeout.
    return PumpUntil([&] { return !results() || !results()->IsBusy(); }, timeoutMs);
}

int ArchiveLive::RowCount() { return (int)::SendMessageW(results()->GetSessionList(), LVM_GETITEMCOUNT, 0, 0); }

// Hands out the pointer kept in the row without adding a reference. A row that does not exist
// gives null, as the item starts zeroed.
ITQArcSessionSummary *ArchiveLive::Row(int n)
{
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = n;
    ::SendMessageW(results()->GetSessionList(), LVM_GETITEMW, 0, (LPARAM)&item);
    return reinterpret_cast<ITQArcSessionSummary *>(item.lParam);
}

std::vector<std::wstring> ArchiveLive::RowTexts()
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < RowCount(); i++)
        texts.push_back(Text(ProvArcSessionSummaryGetText(Row(i))));
    return texts;
}

// Clears every row first, so exactly row n ends up selected and focused.
void ArchiveLive::SelectRow(int n)
{
    HWND list = results()->GetSessionList();
    LVITEMW clear = {};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&clear);
    LVITEMW set = {};
    set.state = set.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)n, (LPARAM)&set);
}

std::wstring ArchiveLive::ViewerText()
{
    _bstr_t text;
    results()->GetViewer().GetText(text);
    return Text(text);
}

bool ArchiveLive::ToolbarEnabled(UINT id)
{
    return ::SendMessageW(results()->GetToolbar(), TB_ISBUTTONENABLED, id, 0) != 0;
}

std::wstring ArchiveLive::TempPath(const wchar_t *name)
{
    wchar_t folder[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, folder);
    // The process id keeps test programs running side by side from sharing a file. The path is
    // returned with no file there.
    std::wstring path = std::wstring(folder) + L"arcview-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
    DeleteFileW(path.c_str());
    return path;
}

std::string ArchiveLive::ReadFile(const std::wstring &path)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    // At the end of the file the call succeeds with 0 bytes, which ends the loop. The :: picks the
    // system function over this method.
    while (::ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got)
        bytes.append(buffer, got);
    CloseHandle(f);
    return bytes;
}

std::wstring ResFormat(UINT id, const char *kinds, ...)
{
    _bstr_t format = LoadResString(id);
    wchar_t out[1024];
    va_list args;
    va_start(args, kinds);
    // The arguments must match the resource's own format; `kinds` is not checked against them.
    // wvsprintfW writes at most 1,024 characters, the size of `out`.
    wvsprintfW(out, Text(format), args);
    va_end(args);
    return out;
}

std::string Utf8(const std::wstring &text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? (size_t)size : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], size, nullptr, nullptr);
    return out;
}
