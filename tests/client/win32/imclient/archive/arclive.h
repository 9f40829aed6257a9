// The archive viewers on the real stack, in the test's own process: the
// main window of mainwnd/mainlive.h with "rhea" signed in (a user with an
// archive), the test server's archive service holding the sessions of
// make-archive.py, the client's seams on the bench (file and print dialogs
// answered, timers and menus recorded), and the user picker that the
// search dialog runs replaced by one that looks typed user ids up through
// the provider or hands out chosen records.
//
// OpenResults runs the main window's archive command: the archive sign-in,
// the results window, and its first search dialog filled from a
// SearchCriteria by the bench's dialog handler.
#ifndef ARCLIVE_H
#define ARCLIVE_H

#include "mainwnd/mainlive.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "archive/arcresults.h"
#include "archive/arcwindow.h"
#include "archive/arcsearchdlg.h"
#include "support/texttest.h"
#include "wbclient.h"

// What the bench puts into a search dialog before it presses OK.
struct SearchCriteria {
    // User ids typed into the picker, each looked up through the provider
    // by one press of Add, after the participants listed before were
    // removed (unless they are kept).
    std::vector<std::wstring> participants;
    bool keepParticipants = false;
    std::wstring words;
    SYSTEMTIME start = {}, end = {}; // a year of 0: the field is unchecked
    bool cancel = false;
    // Runs in the dialog after it was filled, before OK.
    std::function<void(HWND dialog)> inspect;
};

SYSTEMTIME Day(int year, int month, int day);
// Criteria of these participants alone.
SearchCriteria People(std::vector<std::wstring> participants);
// Criteria of words alone.
SearchCriteria Words(const wchar_t *words);

// The picker the search dialog runs: typed user ids (looked up through the
// provider holder) or, when set, chosen records.
struct TestPicker {
    std::deque<std::wstring> typed;
    std::vector<SearchParticipant> chosen;
    int runs = 0;
    bool finish = true;
};
extern TestPicker g_testPicker;
void InstallTestPicker();

// Runs `step` from a timer of this thread, which the window's own waits
// serve, until it answers true once; for acting while a page is fetched.
class WhileWaiting {
public:
    explicit WhileWaiting(std::function<bool()> step);
    ~WhileWaiting();
    WhileWaiting(const WhileWaiting &) = delete;
    WhileWaiting &operator=(const WhileWaiting &) = delete;
    bool Done() const { return m_done; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    std::function<bool()> m_step;
    UINT_PTR m_timer;
    bool m_done = false;
};

class ArchiveLive : public MainLive {
public:
    // What the archive service has seen since the test began; ArchiveSeen
    // answers what came since its last call.
    std::string m_seen;
    size_t m_logoutFrom = 0;
    // The criteria the dialog handler puts into the next search dialog,
    // and the search dialogs it filled.
    SearchCriteria *m_criteria = nullptr;
    int m_searchDialogs = 0;

protected:
    void SetUp() override;
    void TearDown() override;

    // The archive command of the main window with the first search dialog
    // filled from `criteria`; the results window once its first page is in
    // (null when none came).
    CLogResults *OpenResults(const SearchCriteria &criteria);
    // A new search in the open window.
    void Search(const SearchCriteria &criteria);
    // Sends a command to the results window and waits until it is idle.
    void Command(UINT id);
    bool WaitIdle(DWORD timeoutMs = 60000);

    CLogResults *results() { return GetArchiveResults(); }
    int RowCount();
    ITQArcSessionSummary *Row(int n);
    // The summary texts of the rows, top down.
    std::vector<std::wstring> RowTexts();
    // Selects row n, which shows it in the viewer.
    void SelectRow(int n);
    std::wstring ViewerText();
    bool ToolbarEnabled(UINT id);
    // The archive requests since the last call (decrypted), as the service
    // logs them.
    std::string ArchiveSeen()
    {
        std::string fresh = server.Send("archive arcseen");
        m_seen += fresh;
        return fresh;
    }
    // Whether the archive service has seen a sign-out since the test began.
    bool SignedOutOfArchive()
    {
        ArchiveSeen();
        return m_seen.find("\"command\":\"logout\"", m_logoutFrom) != std::string::npos;
    }
    // Later sign-outs only.
    void ForgetSignOuts()
    {
        ArchiveSeen();
        m_logoutFrom = m_seen.size();
    }
    // A file of the test's own in the temporary folder, and its bytes.
    std::wstring TempPath(const wchar_t *name);
    static std::string ReadFile(const std::wstring &path);
};

// A resource format filled as the client fills it.
std::wstring ResFormat(UINT id, const char *kinds, ...);
std::string Utf8(const std::wstring &text);

#endif
