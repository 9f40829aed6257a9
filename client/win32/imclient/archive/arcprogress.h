// CArcSearchDlg: the progress window shown while the results window
// collects every hit of a search to save or print them (template 2000: a
// text, a bar, Cancel). Its window lives on a thread of its own, because
// the GUI thread takes the results without serving its messages; the GUI
// thread sends it the progress and reads the cancelled flag between
// results.
//
// Each object has its own pair of unnamed events (a searching event,
// signalled while the object has them, and the kill event that ends the
// thread), so that two windows, of this process or of another instance,
// never end each other.
#ifndef ARCPROGRESS_H
#define ARCPROGRESS_H

#include <windows.h>

#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "tqatlwin.h"

class CArcSearchDlg : public CDialogImpl<CArcSearchDlg> {
public:
    enum { IDD = IDD_ARCHIVE_PROGRESS };

    CArcSearchDlg() = default;
    // Closes a window still open and lets the events go.
    ~CArcSearchDlg() override;
    CArcSearchDlg(const CArcSearchDlg &) = delete;
    CArcSearchDlg &operator=(const CArcSearchDlg &) = delete;

    // All on the GUI thread.
    // The pair of events, once.
    bool CreateEvents();
    // Starts the window's thread; false when it cannot run.
    bool StartThread();
    // Serves the calling thread's messages until the window exists (true)
    // or its thread has ended without one (false). A quit message ends the
    // wait too (false): it is posted again and *quit is set.
    bool WaitUntilReady(bool *quit);
    bool IsReady() const { return InterlockedCompareExchange(const_cast<volatile LONG *>(&m_ready), 0, 0) != 0; }
    bool IsCancelled() const
    {
        return InterlockedCompareExchange(const_cast<volatile LONG *>(&m_cancelled), 0, 0) != 0;
    }
    // The number of hits to collect: the text for 0 of them, the bar at 0.
    void SetTotal(long total);
    // The text for n collected and the bar at n of the total.
    void SetProgress(long n);
    // Ends the thread (its window goes with it) and waits for it, serving
    // only messages sent to this thread meanwhile.
    void Close();
    bool IsThreadRunning() const { return m_thread != nullptr; }

    BEGIN_MSG_MAP(CArcSearchDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

private:
    static unsigned __stdcall ThreadProc(void *param);
    void Run();
    void ShowCount(long n);

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);

    volatile LONG m_cancelled = 0;
    volatile LONG m_ready = 0;
    HANDLE m_searching = nullptr;
    HANDLE m_kill = nullptr;
    HANDLE m_thread = nullptr;
    long m_total = 0;
    DialogFont m_font;
};

#endif
