// CArcConnDlg: the small modeless window shown while the main window signs
// in to the archive service (template 2016): a line naming the archive
// server and port, an animation and a Cancel button. It also carries what
// the GUI thread and the archive sign-in worker share (ArcConnRecord).
//
// Cancel stops nothing by itself: it sets the connect-cancel flag
// (msgevents.h), which the event sink turns into a refusing answer to the
// engine's connect question; the window stays until the worker has ended.
#ifndef ARCCONNDLG_H
#define ARCCONNDLG_H

#include <windows.h>
#include <comdef.h>

#include "controls/dialogfont.h"
#include "tqatlwin.h"
#include "core/tqclres.h"
#include "tqcontract.h"

// The done flag and the archive user of one archive sign-in. The worker can
// outlive the wait that started it (a quit message ends the wait at once),
// and the dialog object with it, so the record is counted: the dialog holds
// one reference and the worker another, and whichever side comes second
// learns what the first did from one exchanged state. An archive user that
// nobody will take is signed out of the archive and released by that side.
class ArcConnRecord {
public:
    // With one reference, for the caller. The record keeps a reference to
    // the provider, through which a user nobody takes is signed out.
    explicit ArcConnRecord(ITQIMProvider *provider);
    ArcConnRecord(const ArcConnRecord &) = delete;
    ArcConnRecord &operator=(const ArcConnRecord &) = delete;

    void AddRef();
    // The last release signs out and releases a user still held.
    void Release();

    // Worker: stores the archive user (its reference passes to the record;
    // null after a failure), then sets done. When the waiting side has
    // given up, the user is signed out and released here instead.
    void Finish(ITQUser *archiveUser);
    // Set once the attempt has ended, whatever its result.
    bool IsDone() const;
    // GUI thread, once done: the archive user with its reference, or null;
    // later calls answer null.
    ITQUser *TakeArchiveUser();
    // GUI thread: nobody waits any more. A user stored already is signed
    // out and released now, one stored later by Finish.
    void Abandon();

private:
    ~ArcConnRecord();
    void SignOut(ITQUser *archiveUser);

    volatile LONG m_refs = 1;
    volatile LONG m_state;
    ITQIMProvider *m_provider;
    ITQUser *m_archiveUser = nullptr;
};

class CArcConnDlg : public CDialogImpl<CArcConnDlg> {
public:
    enum { IDD = IDD_ARCHIVE_CONNECTING };

    CArcConnDlg() = default;
    // Destroys a window still open and lets the record go.
    ~CArcConnDlg() override;
    CArcConnDlg(const CArcConnDlg &) = delete;
    CArcConnDlg &operator=(const CArcConnDlg &) = delete;

    BEGIN_MSG_MAP(CArcConnDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    // The archive server as the provider reported it; before the window is
    // made.
    void SetServer(const _bstr_t &server, long port);
    const _bstr_t &GetServer() const { return m_server; }

    // A new record for an attempt (one held before is let go); the dialog
    // keeps one reference and answers the record with another for the
    // worker.
    ArcConnRecord *NewRecord(ITQIMProvider *provider);
    // The attempt's record, null before NewRecord.
    ArcConnRecord *GetRecord() const { return m_record; }
    bool IsDone() const { return m_record && m_record->IsDone(); }

    // Destroys the window when it exists; safe before it was made and more
    // than once.
    void Close();

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);

    _bstr_t m_server;
    long m_port = 0;
    ArcConnRecord *m_record = nullptr;
    DialogFont m_font;
};

#endif
