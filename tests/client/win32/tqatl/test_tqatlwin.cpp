// The window half of the layer under Wine: real windows created in-process,
// driven by messages.
#include <gtest/gtest.h>

#include <exdisp.h>
#include <exdispid.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "tqatlwin.h"
#include "tqatlwintestres.h"
#include "winbench.h"

namespace {

// Returns the test program's folder with its trailing separator, so a file name can be appended
// directly: C:\\t\\a.exe gives C:\\t\\. Without any separator find_last_of returns npos, npos + 1
// wraps to 0 and the result is empty.
std::wstring Folder()
{
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring s(buf, n);
    return s.substr(0, s.find_last_of(L"\\/") + 1);
}

// Reads a window's text, cut to 255 characters. For windows of this process GetWindowTextW sends
// WM_GETTEXT, so the answer passes through whatever subclass or superclass procedure is under
// test.
std::wstring TextOf(HWND hwnd)
{
    wchar_t buf[256] = L"";
    GetWindowTextW(hwnd, buf, 256);
    return buf;
}

// Sets up once for all tests in the program: OLE on the main thread, the resource library the
// dialogs come from, and the window class one of them needs. TearDown undoes it in an order that
// leaves no one using the library when it is freed.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        wb::Prepare();
        // Puts this thread into a single-threaded apartment and starts OLE, which hosting ActiveX
        // controls needs. OleUninitialize balances it.
        OleInitialize(nullptr);
        wb::AnswerBoxes(IDOK);
        std::wstring path = Folder() + L"tqatlwintest.dll";
        // Loaded for its resources alone: with these flags no DllMain runs and no imports are
        // resolved.
        g_library = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(nullptr, g_library);
        tqatl::SetResourceInstance(g_library);
        // A class of the program that the library's dialog template names.
        WNDCLASSW wc = {};
        // The class has to exist before a dialog is made from the template, because the dialog
        // manager creates each control by class name. The modal dialog test reads the panel's
        // class name back.
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = tqatl::ModuleInstance();
        wc.lpszClassName = L"WinTestPanel";
        RegisterClassW(&wc);
    }
    void TearDown() override
    {
        wb::StopAnsweringBoxes();
        // Withdrawn before FreeLibrary so that no resource lookup can use a freed handle.
        tqatl::SetResourceInstance(nullptr);
        FreeLibrary(g_library);
        OleUninitialize();
    }
    static HMODULE g_library;
};
HMODULE Environment::g_library;
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

// ---- message maps ------------------------------------------------------------

// A map of its own that the window's map chains to.
class CBaseMap {
public:
    // Shared by both maps, as CMapped inherits it, so one list shows the order of handlers across
    // the chain.
    std::vector<std::string> log;
    BEGIN_MSG_MAP(CBaseMap)
    MESSAGE_HANDLER(WM_USER + 10, OnBase)
    COMMAND_ID_HANDLER(300, OnBaseCommand)
    END_MSG_MAP()
    LRESULT OnBase(UINT, WPARAM, LPARAM, BOOL &)
    {
        log.push_back("base");
        return 10;
    }
    LRESULT OnBaseCommand(WORD, WORD, HWND, BOOL &)
    {
        log.push_back("base-300");
        return 0;
    }
};

// A window whose map mixes exact, range and chained entries. Their order matters: the first entry
// that matches and does not decline ends the search, so the narrow entries stand before the wider
// ones that overlap them.
class CMapped : public CWindowImpl<CMapped>, public CBaseMap {
public:
    // No cursor, and -1 as the background, which becomes a null brush because the class stores the
    // colour index plus one: -1 + 1 = 0. The window class test checks both.
    DECLARE_WND_CLASS_CURSOR(L"TQTestMapped", CS_DBLCLKS, -1, nullptr)
    HWND Create(HWND parent)
    {
        RECT rc = {0, 0, 50, 50};
        return CWindowImpl<CMapped>::Create(parent, rc, L"mapped", WS_CHILD | WS_VISIBLE);
    }
    BEGIN_MSG_MAP(CMapped)
    MESSAGE_HANDLER(WM_USER + 1, OnUser1)
    MESSAGE_HANDLER(WM_USER + 2, OnDeclines)
    MESSAGE_RANGE_HANDLER(WM_USER + 2, WM_USER + 4, OnRange)
    COMMAND_HANDLER(100, BN_CLICKED, OnClicked)
    COMMAND_ID_HANDLER(100, OnAnyCode100)
    COMMAND_RANGE_HANDLER(200, 209, OnRange200)
    NOTIFY_HANDLER(7, NM_CLICK, OnNotify7)
    CHAIN_MSG_MAP(CBaseMap)
    END_MSG_MAP()

    LRESULT OnUser1(UINT, WPARAM wp, LPARAM, BOOL &)
    {
        log.push_back("user1");
        // The doubled wParam shows that a handler's result gets back to the sender: 21 gives 42.
        return (LRESULT)wp * 2;
    }
    LRESULT OnDeclines(UINT, WPARAM, LPARAM, BOOL &bHandled)
    {
        log.push_back("declines");
        // Declining makes the map go on to the next matching entry, the range below. The 99 is
        // then dropped, and the sender sees OnRange's 3.
        bHandled = FALSE;
        return 99;
    }
    LRESULT OnRange(UINT msg, WPARAM, LPARAM, BOOL &)
    {
        log.push_back("range" + std::to_string(msg - WM_USER));
        return 3;
    }
    LRESULT OnClicked(WORD, WORD, HWND, BOOL &)
    {
        log.push_back("clicked100");
        return 0;
    }
    // Gets just those notifications of control 100 that are not BN_CLICKED, since the
    // COMMAND_HANDLER entry before it takes that one.
    LRESULT OnAnyCode100(WORD code, WORD, HWND, BOOL &)
    {
        log.push_back("code" + std::to_string(code));
        return 0;
    }
    LRESULT OnRange200(WORD, WORD id, HWND, BOOL &)
    {
        log.push_back("cmd" + std::to_string(id));
        return 0;
    }
    LRESULT OnNotify7(int id, LPNMHDR, BOOL &)
    {
        log.push_back("notify" + std::to_string(id));
        return 77;
    }
};

// Sends one message per table row and compares both the result and the list of handlers that ran.
// An empty list with result 0 means that no entry matched and the default procedure answered.
TEST(TqAtlWinMap, EntriesAreTriedInOrderAndUnhandledMessagesFallThrough)
{
    wb::Host host;
    CMapped w;
    ASSERT_NE(nullptr, w.Create(host.hwnd()));
    // Two notifications from the same control id that differ in their code alone, so the second
    // shows that NOTIFY_HANDLER compares the code too. The NM_ codes are negative, while the field
    // is unsigned, hence the casts.
    NMHDR click = {w.m_hWnd, 7, (UINT)NM_CLICK};
    NMHDR otherCode = {w.m_hWnd, 7, (UINT)NM_DBLCLK};
    struct Case {
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        LRESULT result;
        std::vector<std::string> log;
    } cases[] = {
        {WM_USER + 1, 21, 0, 42, {"user1"}},
        // A handler that declines passes the message on to the next entry.
        {WM_USER + 2, 0, 0, 3, {"declines", "range2"}},
        {WM_USER + 4, 0, 0, 3, {"range4"}},
        {WM_USER + 5, 0, 0, 0, {}},
        {WM_COMMAND, MAKEWPARAM(100, BN_CLICKED), 0, 0, {"clicked100"}},
        {WM_COMMAND, MAKEWPARAM(100, EN_CHANGE), 0, 0, {"code" + std::to_string(EN_CHANGE)}},
        {WM_COMMAND, MAKEWPARAM(209, 0), 0, 0, {"cmd209"}},
        {WM_COMMAND, MAKEWPARAM(210, 0), 0, 0, {}},
        {WM_NOTIFY, 7, (LPARAM)&click, 77, {"notify7"}},
        {WM_NOTIFY, 7, (LPARAM)&otherCode, 0, {}},
        // Through the chain to the base class's map.
        {WM_USER + 10, 0, 0, 10, {"base"}},
        {WM_COMMAND, MAKEWPARAM(300, 0), 0, 0, {"base-300"}},
    };
    // SendMessageW to a window of the same thread calls its procedure directly, so the log is
    // complete on return. It is cleared for each row to keep the rows independent.
    for (const Case &c : cases) {
        w.log.clear();
        LRESULT r = SendMessageW(w.m_hWnd, c.msg, c.wp, c.lp);
        EXPECT_EQ(c.result, r) << "message " << c.msg << " " << c.wp;
        EXPECT_EQ(c.log, w.log) << "message " << c.msg << " " << c.wp;
    }
    // Unhandled messages reach the default procedure.
    SetWindowTextW(w.m_hWnd, L"renamed");
    EXPECT_EQ(L"renamed", TextOf(w.m_hWnd));
    w.DestroyWindow();
}

// ---- window classes ------------------------------------------------------------

class CAutoNamed : public CWindowImpl<CAutoNamed> {
public:
    // Without a class declaration of its own the window gets a generated class name, and with an
    // empty map each message goes to the default procedure.
    BEGIN_MSG_MAP(CAutoNamed)
    END_MSG_MAP()
};

// A superclass of the system's static control: its text and painting come
// from the static's own procedure.
class CTestStatic : public CWindowImpl<CTestStatic> {
public:
    // Registers a new class built on the system's Static, whose own procedure gets the messages
    // the map leaves unhandled.
    DECLARE_WND_SUPERCLASS(L"TQTestStatic", L"Static")
    int painted = 0;
    BEGIN_MSG_MAP(CTestStatic)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    END_MSG_MAP()
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &bHandled)
    {
        painted++;
        // Counts the paint and then declines it, so the static still draws its text and validates
        // the window. If this handler kept the message without painting, the area would stay
        // invalid and WM_PAINT would keep coming.
        bHandled = FALSE;
        return 0;
    }
};

// Reads the registered classes back from Windows and compares their attributes, then makes second
// windows to show that an existing class is used again.
TEST(TqAtlWinClass, NamedAutomaticAndSuperclassesRegisterOnceWithTheirAttributes)
{
    wb::Host host;
    CMapped mapped;
    ASSERT_NE(nullptr, mapped.Create(host.hwnd()));
    WNDCLASSEXW wc = {};
    // GetClassInfoExW requires the structure's size to be filled in before the call.
    wc.cbSize = sizeof wc;
    ASSERT_TRUE(GetClassInfoExW(tqatl::ModuleInstance(), L"TQTestMapped", &wc));
    EXPECT_EQ((UINT)CS_DBLCLKS, wc.style);
    EXPECT_EQ(nullptr, wc.hbrBackground);
    EXPECT_EQ(nullptr, wc.hCursor);

    CAutoNamed a1, a2;
    ASSERT_NE(nullptr, a1.Create(host.hwnd()));
    ASSERT_NE(nullptr, a2.Create(host.hwnd()));
    wchar_t c1[64], c2[64];
    GetClassNameW(a1.m_hWnd, c1, 64);
    GetClassNameW(a2.m_hWnd, c2, 64);
    EXPECT_EQ(0, wcsncmp(c1, L"TQ:", 3));
    // The generated name belongs to the C++ class and not to the object, so two objects share one
    // window class.
    EXPECT_STREQ(c1, c2);
    ASSERT_TRUE(GetClassInfoExW(tqatl::ModuleInstance(), c1, &wc));
    // A class background may be a system colour index plus one in place of a brush handle, so
    // COLOR_WINDOW + 1 is the default background here.
    EXPECT_EQ((HBRUSH)(COLOR_WINDOW + 1), wc.hbrBackground);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), wc.hCursor);

    CTestStatic st;
    RECT rc = {0, 0, 120, 20};
    ASSERT_NE(nullptr, st.Create(host.hwnd(), rc, L"static text", WS_CHILD | WS_VISIBLE | SS_LEFT));
    wchar_t cls[64];
    GetClassNameW(st.m_hWnd, cls, 64);
    EXPECT_STREQ(L"TQTestStatic", cls);
    EXPECT_EQ(L"static text", TextOf(st.m_hWnd));
    // The static answers its own messages: STM_SETICON and friends.
    SendMessageW(st.m_hWnd, WM_SETTEXT, 0, (LPARAM)L"changed");
    EXPECT_EQ(L"changed", TextOf(st.m_hWnd));
    InvalidateRect(st.m_hWnd, nullptr, TRUE);
    // Sends WM_PAINT at once instead of leaving it to a message loop, so the count can be checked
    // on the next line.
    UpdateWindow(st.m_hWnd);
    EXPECT_GT(st.painted, 0);
    // A second window of the superclass uses the same class.
    CTestStatic st2;
    EXPECT_NE(nullptr, st2.Create(host.hwnd(), rc, L"two", WS_CHILD));
    // An object holds one window at a time.
    EXPECT_EQ(nullptr, st2.Create(host.hwnd(), rc, L"three", WS_CHILD));
}

// ---- subclassing and the last message -----------------------------------------

class CRecorder : public CWindowImpl<CRecorder> {
public:
    // Keeps the pointer and does not copy the text, so the name must outlive the object; the tests
    // pass literals.
    explicit CRecorder(const char *name = "") : name(name) {}
    const char *name;
    // Null until a test sets it. Stacked objects are given the same list, so it shows the order in
    // which they saw a message.
    std::vector<std::string> *log = nullptr;
    int finals = 0;
    HWND finalHandle = nullptr;
    bool destroyInside = false;
    BEGIN_MSG_MAP(CRecorder)
    MESSAGE_HANDLER(WM_CHAR, OnChar)
    MESSAGE_HANDLER(WM_USER + 1, OnUser)
    END_MSG_MAP()
    LRESULT OnChar(UINT, WPARAM wp, LPARAM, BOOL &bHandled)
    {
        if (log)
            log->push_back(std::string(name) + ":" + (char)wp);
        // 'x' is swallowed; others go on to the window below.
        bHandled = wp == 'x';
        // The result counts for 'x' alone; for any other character the procedure below supplies
        // it.
        return 0;
    }
    LRESULT OnUser(UINT, WPARAM, LPARAM, BOOL &)
    {
        // Destroys the window from inside one of its own messages. The return value tells the
        // sender whether m_hWnd was still set afterwards: 1 if it was.
        if (destroyInside) {
            ::DestroyWindow(m_hWnd);
            // The object still has its window until this message returns.
            return m_hWnd != nullptr ? 1 : 0;
        }
        return 0;
    }
    // Counts the calls and keeps the handle, so a test can tell that the end was reported once and
    // for the right window.
    void OnFinalMessage(HWND hwnd) override
    {
        finals++;
        finalHandle = hwnd;
    }
};

// Stacks several objects on one edit control and checks who sees a character first, who may leave
// the stack, and what the rest do afterwards. The edit's text shows which characters reached the
// control itself.
TEST(TqAtlWinSubclass, StackedObjectsPassMessagesDownAndLeaveInOrder)
{
    wb::Host host;
    HWND edit = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, host.hwnd(), nullptr,
                                nullptr, nullptr);
    // The edit's own procedure, kept to show that it is back in place once both objects have left.
    WNDPROC original = (WNDPROC)GetWindowLongPtrW(edit, GWLP_WNDPROC);
    std::vector<std::string> log;
    CRecorder lower("lower"), upper("upper");
    lower.log = upper.log = &log;
    // The object that subclasses last sits on top and gets each message first, so upper sees
    // characters before lower.
    ASSERT_TRUE(lower.SubclassWindow(edit));
    ASSERT_TRUE(upper.SubclassWindow(edit));
    EXPECT_FALSE(upper.SubclassWindow(edit)); // one window per object

    SendMessageW(edit, WM_CHAR, 'a', 1);
    SendMessageW(edit, WM_CHAR, 'x', 1);
    // 'a' passes through upper and lower into the edit. 'x' stops at upper, so lower does not log
    // it and the text stays "a".
    EXPECT_EQ((std::vector<std::string>{"upper:a", "lower:a", "upper:x"}), log);
    EXPECT_EQ(L"a", TextOf(edit));

    // Only the object on top can leave (unless forced).
    EXPECT_EQ(nullptr, lower.UnsubclassWindow());
    EXPECT_EQ(edit, upper.UnsubclassWindow());
    log.clear();
    SendMessageW(edit, WM_CHAR, 'b', 1);
    EXPECT_EQ((std::vector<std::string>{"lower:b"}), log);
    EXPECT_EQ(edit, lower.UnsubclassWindow());
    EXPECT_EQ(original, (WNDPROC)GetWindowLongPtrW(edit, GWLP_WNDPROC));
    EXPECT_EQ(L"ab", TextOf(edit));

    // Forced out of the middle: the object above takes over what was below.
    CRecorder bottom("bottom"), middle("middle"), top("top");
    bottom.log = middle.log = top.log = &log;
    // The order of the calls is the order of the stack. && runs them from left to right and stops
    // at the first failure.
    ASSERT_TRUE(bottom.SubclassWindow(edit) && middle.SubclassWindow(edit) && top.SubclassWindow(edit));
    // TRUE forces middle out although top lies above it. top must then pass messages to bottom,
    // which the log of 'c' shows.
    EXPECT_EQ(edit, middle.UnsubclassWindow(TRUE));
    log.clear();
    SendMessageW(edit, WM_CHAR, 'c', 1);
    EXPECT_EQ((std::vector<std::string>{"top:c", "bottom:c"}), log);
    EXPECT_EQ(L"abc", TextOf(edit));

    // Destroying the window ends both remaining objects' time on it.
    DestroyWindow(edit);
    EXPECT_EQ(1, top.finals);
    EXPECT_EQ(1, bottom.finals);
    // middle had left before the window was destroyed, so the end is not reported to it.
    EXPECT_EQ(0, middle.finals);
    EXPECT_EQ(edit, top.finalHandle);
    EXPECT_EQ(nullptr, top.m_hWnd);
    EXPECT_EQ(nullptr, bottom.m_hWnd);
}

// Checks when OnFinalMessage runs: not inside DestroyWindow if that was called from a handler, but
// once the outermost message has returned. Only then is nothing left on the stack that uses the
// object.
TEST(TqAtlWinSubclass, FinalMessageComesAfterTheOutermostMessageAndMayDeleteTheObject)
{
    wb::Host host;
    CRecorder w;
    w.destroyInside = true;
    RECT rc = {0, 0, 10, 10};
    HWND hwnd = w.Create(host.hwnd(), rc, nullptr, WS_CHILD);
    ASSERT_NE(nullptr, hwnd);
    // The 1 shows that m_hWnd was still set in the handler after the window had been destroyed. By
    // the time SendMessageW returns, the final message has run and the handle is cleared.
    EXPECT_EQ(1, SendMessageW(hwnd, WM_USER + 1, 0, 0));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(1, w.finals);
    EXPECT_EQ(nullptr, w.m_hWnd);

    // An object that deletes itself after its last message.
    struct CSelfDeleting : public CWindowImpl<CSelfDeleting> {
        // Points to a flag outside the object, as the object's own members cannot be read once it
        // has deleted itself.
        bool *deleted;
        explicit CSelfDeleting(bool *d) : deleted(d) {}
        ~CSelfDeleting() { *deleted = true; }
        BEGIN_MSG_MAP(CSelfDeleting)
        END_MSG_MAP()
        void OnFinalMessage(HWND) override { delete this; }
    };
    bool deleted = false;
    // Has to come from new, since OnFinalMessage deletes it. After DestroyWindow p is dangling,
    // and just the flag is read.
    CSelfDeleting *p = new CSelfDeleting(&deleted);
    HWND h2 = p->Create(host.hwnd(), rc, nullptr, WS_CHILD);
    ASSERT_NE(nullptr, h2);
    DestroyWindow(h2);
    EXPECT_TRUE(deleted);
}

// A window of another thread subclassed from this one: its messages run on
// its own thread and still find the object, until the window goes there.
TEST(TqAtlWinSubclass, WindowOfAnotherThreadFindsItsObject)
{
    struct Worker {
        // A manual-reset event that starts unsignalled. It is set once edit has been stored, so
        // the test reads the handle only after waiting on it.
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HWND edit = nullptr;
        // Creates the edit control, reports readiness and then runs a message loop. Messages sent
        // from the test's thread are delivered to the window while this loop waits in GetMessageW.
        static DWORD WINAPI Run(void *p)
        {
            Worker *w = (Worker *)p;
            w->edit = CreateWindowExW(0, L"Edit", L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
            MSG m;
            PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue exists before it is told
            SetEvent(w->ready);
            while (GetMessageW(&m, nullptr, 0, 0) > 0) {
                // A message posted to the thread carries no window handle. The request takes this
                // route because DestroyWindow works only on the thread that created the window.
                if (!m.hwnd && m.message == WM_APP) {
                    DestroyWindow(w->edit);
                    break;
                }
                DispatchMessageW(&m);
            }
            return 0;
        }
    } worker;
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, &Worker::Run, &worker, 0, &threadId);
    ASSERT_NE(nullptr, thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(worker.ready, 10000));
    ASSERT_NE(nullptr, worker.edit);

    std::vector<std::string> log;
    CRecorder r("r");
    r.log = &log;
    ASSERT_TRUE(r.SubclassWindow(worker.edit));
    // SendMessageW to another thread's window waits until that thread has handled the message. The
    // worker therefore writes the log while this thread stands still, and the two do not touch it
    // at once.
    SendMessageW(worker.edit, WM_CHAR, 'x', 1);
    SendMessageW(worker.edit, WM_CHAR, 'q', 1);
    EXPECT_EQ((std::vector<std::string>{"r:x", "r:q"}), log);
    // 'x' was swallowed by the recorder and 'q' was passed on, so the edit holds "q" alone.
    EXPECT_EQ(L"q", TextOf(worker.edit));

    PostThreadMessageW(threadId, WM_APP, 0, 0);
    // Waiting for the thread's end guarantees that the window is gone and its final message has
    // run, so r can be read here.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
    CloseHandle(thread);
    CloseHandle(worker.ready);
    EXPECT_EQ(1, r.finals);
    EXPECT_EQ(nullptr, r.m_hWnd);
}

// ---- contained windows ------------------------------------------------------------

// An owner whose alternate map 1 handles its contained edit's messages.
class COwner : public CWindowImpl<COwner> {
public:
    // Ties the contained edit to this owner and to its map 1 before either has a window. The class
    // name given here is the control that m_edit.Create builds on.
    COwner() : m_edit(L"Edit", this, 1) {}
    CContainedWindow m_edit;
    std::vector<std::string> seen;
    // Entries before ALT_MSG_MAP(1) form map 0, which serves the owner's own messages; those after
    // it form map 1. WM_CHAR stands in both, so the log tells which map was used.
    BEGIN_MSG_MAP(COwner)
    MESSAGE_HANDLER(WM_CHAR, OnOwnChar)
    ALT_MSG_MAP(1)
    MESSAGE_HANDLER(WM_CHAR, OnEditChar)
    END_MSG_MAP()
    LRESULT OnOwnChar(UINT, WPARAM, LPARAM, BOOL &)
    {
        // Does not touch bHandled, which leaves the message handled, so it goes no further.
        seen.push_back("owner");
        return 0;
    }
    LRESULT OnEditChar(UINT, WPARAM wp, LPARAM, BOOL &bHandled)
    {
        seen.push_back(std::string("edit:") + (char)wp);
        // Digits are refused; everything else reaches the edit control.
        bHandled = wp >= '0' && wp <= '9';
        return 0;
    }
};

// Types characters into contained edits and compares the owner's log with the edit's text: the log
// shows what the map saw, the text what it let through.
TEST(TqAtlWinContained, MessagesGoToTheOwnersAlternateMapThenToTheControl)
{
    wb::Host host;
    COwner owner;
    RECT rc = {0, 0, 200, 100};
    ASSERT_NE(nullptr, owner.Create(host.hwnd(), rc, nullptr, WS_CHILD | WS_VISIBLE));
    RECT er = {0, 0, 150, 20};
    // The owner needs its window first, as that is the edit's parent. The last argument, 5, is the
    // control id read back below.
    HWND edit = owner.m_edit.Create(owner.m_hWnd, er, L"", WS_CHILD | WS_VISIBLE, 0, 5);
    ASSERT_NE(nullptr, edit);
    wchar_t cls[64];
    GetClassNameW(edit, cls, 64);
    // The contained control gets a class of its own derived from Edit, named with the layer's
    // prefix and the base class's name.
    EXPECT_STREQ(L"TQ:Edit", cls);
    EXPECT_EQ(5, GetDlgCtrlID(edit));
    // For "a1b" the owner's map sees all three characters and refuses the digit, so the edit
    // receives "ab".
    for (wchar_t ch : std::wstring(L"a1b"))
        SendMessageW(edit, WM_CHAR, ch, 1);
    EXPECT_EQ(L"ab", TextOf(edit));
    EXPECT_EQ((std::vector<std::string>{"edit:a", "edit:1", "edit:b"}), owner.seen);

    // Switching the map id routes to map 0; an existing window subclassed
    // the same way.
    owner.m_edit.SwitchMessageMap(0);
    owner.seen.clear();
    SendMessageW(edit, WM_CHAR, 'c', 1);
    EXPECT_EQ((std::vector<std::string>{"owner"}), owner.seen);

    // Made without a class name, because it takes over an existing window instead of creating one.
    CContainedWindow other(&owner, 1);
    HWND plain = CreateWindowExW(0, L"Edit", L"", WS_CHILD, 0, 30, 100, 20, owner.m_hWnd, nullptr, nullptr, nullptr);
    ASSERT_TRUE(other.SubclassWindow(plain));
    SendMessageW(plain, WM_CHAR, '7', 1);
    SendMessageW(plain, WM_CHAR, 'z', 1);
    EXPECT_EQ(L"z", TextOf(plain));
    EXPECT_EQ(plain, other.UnsubclassWindow());
    SendMessageW(plain, WM_CHAR, '8', 1);
    // The '7' was refused while the map was in the way. The '8' comes after UnsubclassWindow, goes
    // straight to the edit and is kept: "z8".
    EXPECT_EQ(L"z8", TextOf(plain));
}

// ---- dialogs -----------------------------------------------------------------------

class CTestDialog : public CDialogImpl<CTestDialog> {
public:
    // Names the dialog template for CDialogImpl, which looks it up in the resource library set by
    // the environment.
    enum { IDD = IDD_WINTEST };
    LPARAM initParam = 0;
    std::wstring panelClass;
    int finals = 0;
    BEGIN_MSG_MAP(CTestDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_USER + 5, OnAsk)
    COMMAND_ID_HANDLER(IDOK, OnOk)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM lp, BOOL &)
    {
        // lParam of WM_INITDIALOG is the value the caller gave to DoModal or Create.
        initParam = lp;
        wchar_t cls[64] = L"";
        GetClassNameW(GetDlgItem(IDC_WINTEST_PANEL), cls, 64);
        // Copied here because a modal dialog and its controls are gone by the time DoModal
        // returns.
        panelClass = cls;
        SetDlgItemText(IDC_WINTEST_EDIT, L"from init");
        // TRUE lets the dialog manager set the focus to the first control that takes it.
        return TRUE;
    }
    LRESULT OnAsk(UINT, WPARAM wp, LPARAM, BOOL &) { return (LRESULT)wp + 1000; }
    LRESULT OnOk(WORD, WORD, HWND, BOOL &)
    {
        // 42 differs from IDOK, so a DoModal result of 42 must have come from this handler.
        EndDialog(42);
        return 0;
    }
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &)
    {
        // EndDialog destroys only modal dialogs and would merely hide a modeless one, which needs
        // DestroyWindow instead.
        if (modeless)
            DestroyWindow();
        else
            EndDialog(IDCANCEL);
        return 0;
    }
    void OnFinalMessage(HWND) override { finals++; }
    // Says how OnCancel has to close the dialog. It must be set before a dialog made with Create
    // can receive IDCANCEL.
    bool modeless = false;
};

class CMissingDialog : public CDialogImpl<CMissingDialog> {
public:
    // Names a template the library does not contain, to make both ways of opening the dialog fail.
    enum { IDD = IDD_WINTEST_MISSING };
    BEGIN_MSG_MAP(CMissingDialog)
    END_MSG_MAP()
};

// DoModal blocks until the dialog ends, so everything done to the open dialog happens in the
// handler set below. The values kept in dlg and in the locals are compared afterwards.
TEST(TqAtlWinDialog, ModalDialogFromTheResourceLibraryRunsItsMapAndEnds)
{
    CTestDialog dlg;
    std::wstring editText;
    LRESULT asked = 0;
    wb::ClearBoxes();
    // Runs with the dialog's handle while DoModal is still waiting. It returns IDOK, and the
    // dialog then ends through OnOk with 42.
    wb::SetDialogHandler([&](HWND d) {
        editText = TextOf(GetDlgItem(d, IDC_WINTEST_EDIT));
        // A handled message's result reaches the sender through the dialog.
        asked = SendMessageW(d, WM_USER + 5, 7, 0);
        return IDOK;
    });
    INT_PTR r = dlg.DoModal(nullptr, 1234);
    // The handler refers to locals of this test, so it is removed before they go out of scope.
    wb::SetDialogHandler(nullptr);
    EXPECT_EQ(42, r);
    EXPECT_EQ(1234, dlg.initParam);
    EXPECT_EQ(L"WinTestPanel", dlg.panelClass);
    EXPECT_EQ(L"from init", editText);
    // 7 + 1000. A dialog procedure's own return value says just whether the message was handled,
    // so the result itself has to be passed back separately by the layer.
    EXPECT_EQ(1007, asked);
    EXPECT_EQ(1, dlg.finals);
    EXPECT_EQ(nullptr, dlg.m_hWnd);
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_EQ(L"Layer test", wb::Boxes()[0].caption);
    EXPECT_FALSE(wb::Boxes()[0].messageBox);

    CMissingDialog missing;
    // A template that cannot be found gives -1 from DoModal and null from Create.
    EXPECT_EQ(-1, missing.DoModal(nullptr));
    EXPECT_EQ(nullptr, missing.Create(nullptr));
}

// Create returns while the dialog is open, so the test can look at it, try a second Create on the
// same object, and close it with IDCANCEL.
TEST(TqAtlWinDialog, ModelessDialogLivesUntilDestroyed)
{
    wb::Host host;
    CTestDialog dlg;
    dlg.modeless = true;
    // Returns 0 in place of a button id, and the dialog is still open for the checks that follow.
    wb::SetDialogHandler([](HWND) { return 0; });
    HWND hwnd = dlg.Create(host.hwnd(), 5);
    wb::Pump();
    wb::SetDialogHandler(nullptr);
    ASSERT_NE(nullptr, hwnd);
    EXPECT_EQ(5, dlg.initParam);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    // A dialog is a top-level window, so the window passed to Create is its owner and not its
    // parent in the WS_CHILD sense.
    EXPECT_EQ(host.hwnd(), GetWindow(hwnd, GW_OWNER));
    EXPECT_EQ(nullptr, dlg.Create(host.hwnd())); // one at a time
    // IDCANCEL in the low word with notification code 0 reaches OnCancel, which destroys the
    // window because modeless is set.
    SendMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(1, dlg.finals);
}

// ---- CWindow -------------------------------------------------------------------------

TEST(TqAtlWinWindow, CenterWindowCentresOnTheOwnerAndStaysInTheWorkArea)
{
    // The desktop without taskbars and the like. The expected positions are computed from it, so
    // they hold for any screen size.
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    wb::Host owner(400, 300);
    SetWindowPos(owner.hwnd(), nullptr, 100, 100, 400, 300, SWP_NOZORDER);
    CWindow popup;
    RECT pr = {0, 0, 200, 100};
    ASSERT_NE(nullptr, popup.Create(L"Static", owner.hwnd(), pr, L"", WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(popup.CenterWindow());
    RECT r;
    popup.GetWindowRect(&r);
    // The owner covers 100 to 500 across and 100 to 400 down. For the 200 by 100 popup that gives
    // 100 + (400 - 200) / 2 = 200 and 100 + (300 - 100) / 2 = 200.
    EXPECT_EQ(200, r.left);
    EXPECT_EQ(200, r.top);

    // An owner near the corner: the popup is pushed back inside.
    SetWindowPos(owner.hwnd(), nullptr, work.left - 150, work.top - 80, 200, 100, SWP_NOZORDER);
    popup.CenterWindow();
    popup.GetWindowRect(&r);
    EXPECT_EQ(work.left, r.left);
    EXPECT_EQ(work.top, r.top);

    // No owner: the middle of the work area.
    CWindow lone;
    ASSERT_NE(nullptr, lone.Create(L"Static", nullptr, pr, L"", WS_POPUP));
    lone.CenterWindow();
    lone.GetWindowRect(&r);
    // Half the popup's size is taken from the middle. A work area of 1024 by 768 starting at 0,0
    // would give 512 - 100 = 412 and 384 - 50 = 334.
    EXPECT_EQ((work.left + work.right) / 2 - 100, r.left);
    EXPECT_EQ((work.top + work.bottom) / 2 - 50, r.top);
    lone.DestroyWindow();
    popup.DestroyWindow();
    EXPECT_EQ(nullptr, popup.m_hWnd);
}

// ---- the ActiveX host ------------------------------------------------------------------

// Records the browser's events through its connection point.
class EventSink : public IDispatch {
public:
    // The ids in the order in which the events arrived.
    std::vector<DISPID> events;
    STDMETHODIMP QueryInterface(REFIID iid, void **ppv) override
    {
        // Event interfaces such as DWebBrowserEvents2 are called through IDispatch, so the same
        // pointer answers for it.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    // Counts without deleting, because the sink is a local variable of the test. The count can
    // still be read after the browser has let go.
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetTypeInfoCount(UINT *n) override
    {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        events.push_back(id);
        return S_OK;
    }
    // Starts at one for the test itself, so a value above 1 means that someone else holds the
    // sink.
    ULONG refs = 1;
};

// Creates the browser by nothing more than a window of the host class, whose text names the
// control. It then checks sizing, the site and the clean-up when that window is destroyed.
TEST(TqAtlWinAx, HostWindowClassCreatesActivatesSizesAndReleasesTheControl)
{
    ASSERT_TRUE(AtlAxWinInit());
    ASSERT_TRUE(AtlAxWinInit()); // again: the classes exist
    wb::Host host(400, 300);
    // The window text is the ProgID of the control to create. The class must already be
    // registered, which is why AtlAxWinInit comes first.
    HWND ax = CreateWindowExW(0, L"AtlAxWin140", L"Shell.Explorer", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200,
                              host.hwnd(), nullptr, tqatl::ModuleInstance(), nullptr);
    ASSERT_NE(nullptr, ax);
    CComPtr<IUnknown> control;
    ASSERT_EQ(S_OK, AtlAxGetControl(ax, &control));
    CComPtr<IWebBrowser2> browser;
    ASSERT_EQ(S_OK, control.QueryInterface(&browser));
    // The control is active in place in the host window, filling it.
    HWND inner = GetWindow(ax, GW_CHILD);
    ASSERT_NE(nullptr, inner);
    RECT r;
    // A client rectangle starts at 0,0, so right and bottom are the size. The host window has no
    // border, and the control is expected to have its full 300 by 200.
    GetClientRect(inner, &r);
    EXPECT_EQ(300, r.right);
    EXPECT_EQ(200, r.bottom);
    // Resizing sends the host its size message before the call returns, so the control can be
    // measured right away.
    SetWindowPos(ax, nullptr, 0, 0, 240, 120, SWP_NOZORDER | SWP_NOMOVE);
    GetClientRect(inner, &r);
    EXPECT_EQ(240, r.right);
    EXPECT_EQ(120, r.bottom);

    // The control's site is the host, and its window the host window.
    CComPtr<IOleObject> ole;
    ASSERT_EQ(S_OK, control.QueryInterface(&ole));
    CComPtr<IOleClientSite> site;
    ASSERT_EQ(S_OK, ole->GetClientSite(&site));
    CComPtr<IOleWindow> siteWindow;
    ASSERT_EQ(S_OK, site.QueryInterface(&siteWindow));
    HWND siteHwnd = nullptr;
    siteWindow->GetWindow(&siteHwnd);
    EXPECT_EQ(ax, siteHwnd);

    DestroyWindow(ax);
    EXPECT_FALSE(IsWindow(inner));
    // The host let go of the control: its site is gone.
    CComPtr<IOleClientSite> after;
    // ole still holds the control after its host has gone, so it can be asked for its site, which
    // must now be null.
    ole->GetClientSite(&after);
    EXPECT_EQ(nullptr, after.p);

    // A name that is neither a class id nor a ProgID is an address for the
    // WebBrowser; a malformed class id makes the window fail.
    HWND page = CreateWindowExW(0, L"AtlAxWinLic140", L"about:blank", WS_CHILD, 0, 0, 100, 100, host.hwnd(),
                                nullptr, tqatl::ModuleInstance(), nullptr);
    ASSERT_NE(nullptr, page);
    CComPtr<IUnknown> pageControl;
    ASSERT_EQ(S_OK, AtlAxGetControl(page, &pageControl));
    CComPtr<IWebBrowser2> pageBrowser;
    EXPECT_EQ(S_OK, pageControl.QueryInterface(&pageBrowser));
    DestroyWindow(page);
    // When the control cannot be created the host refuses its own creation, so the caller sees it
    // as a null window handle.
    EXPECT_EQ(nullptr, CreateWindowExW(0, L"AtlAxWin140", L"{not-a-class}", WS_CHILD, 0, 0, 10, 10, host.hwnd(),
                                       nullptr, tqatl::ModuleInstance(), nullptr));
}

// A small in-process control that logs what its site asks of it.
const CLSID CLSID_LoggingControl = {0x5d2c1f8e, 0x33a1, 0x4c57, {0x9b, 0x1e, 0x6f, 0x0a, 0x52, 0x7d, 0x41, 0x90}};

// Implements just enough of an embeddable control to be activated in place, sized and closed, and
// logs those calls in order. It lives on the test's stack, and its count is kept for checking and
// deletes nothing.
class LoggingControl : public IOleObject, public IOleInPlaceObject {
public:
    std::vector<std::string> log;
    // What GetMiscStatus reports. The test sets OLEMISC_SETCLIENTSITEFIRST, which asks the host to
    // give the control its site before initializing it.
    DWORD misc = 0;
    ULONG refs = 1;
    HWND window = nullptr;
    // Owns one reference from SetClientSite until the site is replaced or cleared.
    IOleClientSite *site = nullptr;
    // Set by activation and owning one reference until InPlaceDeactivate. Non-null also marks the
    // control as active, which makes DoVerb ignore a second activation.
    IOleInPlaceSite *inPlace = nullptr;

    STDMETHODIMP QueryInterface(REFIID iid, void **ppv) override
    {
        // Both bases contain an IUnknown at different addresses. IUnknown is answered from the
        // IOleObject side each time, so that the control has one identity pointer.
        if (iid == IID_IUnknown || iid == IID_IOleObject)
            *ppv = static_cast<IOleObject *>(this);
        else if (iid == IID_IOleInPlaceObject || iid == IID_IOleWindow)
            *ppv = static_cast<IOleInPlaceObject *>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite *s) override
    {
        log.push_back(s ? "site" : "no-site");
        // The new site is counted before the old one is released. In the other order, setting the
        // same site again could destroy it in between.
        if (s)
            s->AddRef();
        if (site)
            site->Release();
        site = s;
        return S_OK;
    }
    STDMETHODIMP GetClientSite(IOleClientSite **out) override
    {
        *out = site;
        // The caller gets a reference of its own, or a null pointer when no site is set.
        if (site)
            site->AddRef();
        return S_OK;
    }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD) override
    {
        log.push_back("close");
        return S_OK;
    }
    STDMETHODIMP SetMoniker(DWORD, IMoniker *) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker **) override { return E_NOTIMPL; }
    STDMETHODIMP InitFromData(IDataObject *, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject **) override { return E_NOTIMPL; }
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite *active, LONG, HWND parent, LPCRECT rect) override
    {
        // OLEIVERB_INPLACEACTIVATE is -5, hence the "verb-5" in the expected logs.
        log.push_back("verb" + std::to_string(verb));
        if (verb != OLEIVERB_INPLACEACTIVATE || inPlace)
            return S_OK;
        // Follows the usual order of in-place activation: get the in-place site, ask whether
        // activation is allowed, announce it, fetch the window context and then create the window.
        if (FAILED(active->QueryInterface(IID_IOleInPlaceSite, (void **)&inPlace)))
            return E_FAIL;
        if (inPlace->CanInPlaceActivate() != S_OK)
            return E_FAIL;
        inPlace->OnInPlaceActivate();
        IOleInPlaceFrame *frame = nullptr;
        IOleInPlaceUIWindow *doc = nullptr;
        RECT pos, clip;
        OLEINPLACEFRAMEINFO info = {};
        // The caller has to fill in the structure's size before GetWindowContext.
        info.cb = sizeof info;
        inPlace->GetWindowContext(&frame, &doc, &pos, &clip, &info);
        // GetWindowContext hands out references on the frame and document windows. The control has
        // no use for them and returns them at once.
        if (frame)
            frame->Release();
        if (doc)
            doc->Release();
        // A plain static stands in for the control's window, placed in the rectangle and under the
        // parent that the host passed to DoVerb.
        window = CreateWindowExW(0, L"Static", L"control", WS_CHILD | WS_VISIBLE, rect->left, rect->top,
                                 rect->right - rect->left, rect->bottom - rect->top, parent, nullptr, nullptr, nullptr);
        return S_OK;
    }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB **) override { return E_NOTIMPL; }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID *) override { return E_NOTIMPL; }
    STDMETHODIMP GetUserType(DWORD, LPOLESTR *) override { return E_NOTIMPL; }
    STDMETHODIMP SetExtent(DWORD, SIZEL *) override { return E_NOTIMPL; }
    STDMETHODIMP GetExtent(DWORD, SIZEL *) override { return E_NOTIMPL; }
    STDMETHODIMP Advise(IAdviseSink *, DWORD *) override { return E_NOTIMPL; }
    STDMETHODIMP Unadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA **) override { return E_NOTIMPL; }
    STDMETHODIMP GetMiscStatus(DWORD, DWORD *out) override
    {
        *out = misc;
        return S_OK;
    }
    STDMETHODIMP SetColorScheme(LOGPALETTE *) override { return E_NOTIMPL; }
    // IOleInPlaceObject
    STDMETHODIMP GetWindow(HWND *out) override
    {
        *out = window;
        // Fails while the control has no window, that is before activation and after deactivation.
        return window ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // Undoes DoVerb: destroys the window, tells the site, then drops the reference to it. The
    // fields are cleared, so a second call would add a log entry and do nothing more.
    STDMETHODIMP InPlaceDeactivate() override
    {
        log.push_back("deactivate");
        if (window)
            DestroyWindow(window);
        window = nullptr;
        if (inPlace) {
            inPlace->OnInPlaceDeactivate();
            inPlace->Release();
            inPlace = nullptr;
        }
        return S_OK;
    }
    STDMETHODIMP UIDeactivate() override { return S_OK; }
    STDMETHODIMP SetObjectRects(LPCRECT pos, LPCRECT) override
    {
        // Logs the size without the position, for example "rects150x60", then moves the window to
        // match.
        log.push_back("rects" + std::to_string(pos->right - pos->left) + "x" + std::to_string(pos->bottom - pos->top));
        MoveWindow(window, pos->left, pos->top, pos->right - pos->left, pos->bottom - pos->top, TRUE);
        return S_OK;
    }
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }
};

// Hands out the one control the test inspects.
class LoggingFactory : public IClassFactory {
public:
    // Borrows the control, so the control must outlive the factory's registration.
    explicit LoggingFactory(LoggingControl *c) : control(c) {}
    LoggingControl *control;
    STDMETHODIMP QueryInterface(REFIID iid, void **ppv) override
    {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed values that never reach zero: the factory is a local variable and its lifetime does
    // not depend on the count. QueryInterface can therefore skip AddRef.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Gives out the same control each time, with a new reference. Creating twice therefore yields
    // one object, whose log covers both uses.
    STDMETHODIMP CreateInstance(IUnknown *, REFIID iid, void **ppv) override { return control->QueryInterface(iid, ppv); }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

// The module whose lock count shows the host objects alive.
class CountingModule : public CComModule {};

// Attaches a host to an ordinary window and reads the control's log after each step, so the order
// of the host's calls is checked as well as their presence.
TEST(TqAtlWinAx, HostDrivesTheControlThroughItsLifeAndGoesWithItsWindow)
{
    // Made before any host exists. Its lock count goes to 1 with the host and back to 0 when the
    // host is destroyed.
    CountingModule module;
    LoggingControl control;
    control.misc = OLEMISC_SETCLIENTSITEFIRST;
    LoggingFactory factory(&control);
    DWORD cookie = 0;
    // Makes the class id available inside this process without a registry entry.
    // REGCLS_MULTIPLEUSE lets it serve both creations in this test.
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_LoggingControl, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookie));
    wb::Host host(400, 300);
    HWND pane = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, host.hwnd(), nullptr,
                                nullptr, nullptr);
    CComPtr<IUnknown> container, made;
    ASSERT_EQ(S_OK, AtlAxCreateControlEx(L"{5D2C1F8E-33A1-4C57-9B1E-6F0A527D4190}", pane, nullptr, &container, &made));
    // COM identity is compared by the IUnknown pointer, which this control gives from its
    // IOleObject side.
    EXPECT_EQ(static_cast<IUnknown *>(static_cast<IOleObject *>(&control)), made.p);
    // The site comes before the verb, as the control's misc flag asks.
    EXPECT_EQ((std::vector<std::string>{"site", "verb-5"}), control.log);
    ASSERT_NE(nullptr, control.window);
    EXPECT_EQ(pane, GetParent(control.window));
    EXPECT_EQ(1, module.GetLockCount());

    control.log.clear();
    SetWindowPos(pane, nullptr, 0, 0, 150, 60, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ((std::vector<std::string>{"rects150x60"}), control.log);

    // The pane keeps its own behaviour under the host: a static's text.
    SetWindowTextW(pane, L"still a static");
    EXPECT_EQ(L"still a static", TextOf(pane));

    // A second control for the same window goes to the same host, which
    // lets go of the first.
    control.log.clear();
    CComPtr<IUnknown> again;
    // Goes to the host already attached to pane, so the returned container is the same pointer as
    // before.
    ASSERT_EQ(S_OK, AtlAxCreateControlEx(L"{5D2C1F8E-33A1-4C57-9B1E-6F0A527D4190}", pane, nullptr, &again, nullptr));
    EXPECT_EQ(container.p, again.p);
    // The first three entries take leave of the old control, the last two set up the new one. All
    // stand in one log because the factory returns the same object both times.
    EXPECT_EQ((std::vector<std::string>{"deactivate", "close", "no-site", "site", "verb-5"}), control.log);
    // The test's own references go first. Otherwise the host would outlive the window and the lock
    // and reference counts below would not drop.
    again.Release();
    container.Release();
    made.Release();

    control.log.clear();
    DestroyWindow(pane);
    EXPECT_EQ((std::vector<std::string>{"deactivate", "close", "no-site"}), control.log);
    EXPECT_EQ(nullptr, control.site);
    // The 1 is the count the control started with, so the host has given back every reference it
    // took.
    EXPECT_EQ(1u, control.refs);
    // The host object itself is gone.
    EXPECT_EQ(0, module.GetLockCount());
    // Takes the factory out of COM's table before the local variable goes away.
    CoRevokeClassObject(cookie);
}

// A host of its own window with its own ambient answers.
class CAmbientHost : public CAxHostWindow {
public:
    std::vector<DISPID> asked;
    // Answers one property itself and leaves the rest to the base class, which also decides the
    // error for an unknown id. vt has to be set along with the value, or the caller cannot tell
    // what it got.
    HRESULT GetAmbientProperty(DISPID id, VARIANT *out) override
    {
        asked.push_back(id);
        if (id == -5502) { // the browser's "silent" ambient property
            out->vt = VT_BOOL;
            // True in a VARIANT is VARIANT_TRUE, which is -1 and not 1.
            out->boolVal = VARIANT_TRUE;
            return S_OK;
        }
        return CAxHostWindow::GetAmbientProperty(id, out);
    }
};

// Here the host creates its own window instead of attaching to one. The test passes an event sink
// at creation and questions the host's ambient properties as a control would, through IDispatch.
TEST(TqAtlWinAx, HostOfItsOwnWindowConnectsTheSinkAndAnswersAmbientProperties)
{
    CComObject<CAmbientHost> *host = nullptr;
    ASSERT_EQ(S_OK, CComObject<CAmbientHost>::CreateInstance(&host));
    RECT rc = {0, 0, 320, 240};
    HWND hwnd = host->Create(nullptr, rc, L"page", WS_POPUP | WS_CAPTION);
    ASSERT_NE(nullptr, hwnd);
    EventSink sink;
    CComPtr<IUnknown> control;
    // Besides creating the control in hwnd, the last two arguments make the host connect the sink
    // to the control's events of that interface.
    ASSERT_EQ(S_OK, host->CreateControlEx(L"{8856F961-340A-11D0-A96B-00C04FD705A2}", hwnd, nullptr, &control,
                                          DIID_DWebBrowserEvents2, &sink));
    EXPECT_GT(sink.refs, 1u); // held by the connection point
    // The host answers for itself and for its control.
    CComPtr<IUnknown> asHost, asControl;
    ASSERT_EQ(S_OK, AtlAxGetHost(hwnd, &asHost));
    ASSERT_EQ(S_OK, AtlAxGetControl(hwnd, &asControl));
    EXPECT_EQ(control.p, asControl.p);
    // Ambient properties through the site's dispatch interface.
    CComPtr<IDispatch> ambient;
    ASSERT_EQ(S_OK, asHost.QueryInterface(&ambient));
    DISPPARAMS none = {};
    VARIANT v;
    VariantInit(&v);
    // Ambient properties are read as property gets without arguments, addressed by DISPID alone.
    EXPECT_EQ(S_OK, ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr,
                                    nullptr));
    EXPECT_EQ(VT_BOOL, v.vt);
    EXPECT_EQ(VARIANT_TRUE, v.boolVal);
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, ambient->Invoke(12345, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr,
                                                     nullptr));
    // The second argument of Invoke is reserved and must be IID_NULL, so anything else is refused
    // even for a known property.
    EXPECT_EQ(DISP_E_UNKNOWNINTERFACE, ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_IDispatch, 0,
                                                       DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr));
    // Released before the window is destroyed, so that none of the test's pointers keeps the
    // control and its connection alive.
    asHost.Release();
    asControl.Release();
    control.Release();

    // The window's end takes the control and the sink connection with it.
    DestroyWindow(hwnd);
    // Back to the sink's first reference, which shows that the connection was ended.
    EXPECT_EQ(1u, sink.refs);
    // The host object is still usable after its window has gone; the test gives up its hold on it
    // last.
    host->Release();
}

} // namespace
