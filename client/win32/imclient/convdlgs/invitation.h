// CInvitationDlg: the modeless dialog that shows an invitation into a
// conversation (a conference, also a chat room's) or into a web meeting
// (a notification): who invites, the text, when it came; Accept or
// Decline. The dialog only hands the answer to the main window (its owner
// window), which joins or rejects and then removes the dialog from the
// invitation registry, which owns it.
#ifndef INVITATION_H
#define INVITATION_H

#include <windows.h>
#include <comdef.h>

#include "controls/dialogfont.h"
#include "controls/dlgheader.h"
#include "core/tqclres.h"
#include "core/clientwindows.h"
#include "tqatlwin.h"
#include "tqcontract.h"

enum { INVITATION_FLASH_TIMER = 550 };

class CInvitationDlg : public CDialogImpl<CInvitationDlg>, public CClosableWindow {
public:
    enum { IDD = IDD_INVITATION };

    CInvitationDlg() {}
    ~CInvitationDlg() override;
    CInvitationDlg(const CInvitationDlg &) = delete;
    CInvitationDlg &operator=(const CInvitationDlg &) = delete;

    BEGIN_MSG_MAP(CInvitationDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDYES, OnAccept)
    COMMAND_ID_HANDLER(IDNO, OnDecline)
    COMMAND_ID_HANDLER(IDCANCEL, OnDecline)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    // Each keeps a reference; exactly one of them is set.
    void SetConference(ITQConference *conference);
    void SetChat(ITQNotification *notification);
    ITQConference *GetConference() const { return m_conference; }
    ITQNotification *GetChat() const { return m_notification; }

    HWND GetHandle() const override { return m_hWnd; }

    // Set by the creator before the window is made.
    _bstr_t m_inviterName;
    _bstr_t m_text; // RTF for a conversation invitation
    _bstr_t m_inviterDN;
    HWND m_owner = nullptr;

    int GetFlashState() const { return m_flashState; }
    UINT_PTR GetFlashTimer() const { return m_flashTimer; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnAccept(WORD, WORD, HWND, BOOL &);
    LRESULT OnDecline(WORD, WORD, HWND, BOOL &);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    void StartFlashing();
    void ReleaseObjects();
    // Posts `message` to the owner window with a reference on `object`.
    void PostAnswer(UINT message, IUnknown *object);

    DialogFont m_font;
    int m_flashState = 0;
    CDlgHeader m_banner;
    ITQConference *m_conference = nullptr;
    UINT_PTR m_flashTimer = 0;
    ITQNotification *m_notification = nullptr;
};

// Makes the dialog's window over the desktop and shows it, without taking
// the foreground when it was put behind the user's window.
bool CreateInvitationWindow(CInvitationDlg *dialog);
// The registry holds only invitation dialogs; it takes this one over.
void AddInvitation(CInvWindows &registry, CInvitationDlg *dialog);
// The registry's look-ups. Neither looks at the dialog's window: a dialog
// still registered is found after its window is gone.
// The first dialog whose conference the provider calls equal to this one.
CInvitationDlg *FindInvitationByConference(CInvWindows &registry, ITQConference *conference);
// The first dialog holding this very notification.
CInvitationDlg *FindInvitationByChat(CInvWindows &registry, ITQNotification *notification);
// Destroys the dialog's window, takes it out of the registry and deletes it.
void RemoveInvitation(CInvWindows &registry, CInvitationDlg *dialog);

#endif
