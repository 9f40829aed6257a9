// CConnecting: the small modeless window shown while a sign-in connects: a
// line naming the server, an animation and a Cancel button. Cancel stops
// nothing by itself: it sets the connect-cancel flag (msgevents.h), which
// the event sink turns into a refusing answer to the engine's connect
// question, so the connect in progress fails; the sign-in code then closes
// the window.
#ifndef CONNECTING_H
#define CONNECTING_H

#include <windows.h>
#include <comdef.h>

#include "controls/dialogfont.h"
#include "tqatlwin.h"
#include "core/tqclres.h"

class CConnecting : public CDialogImpl<CConnecting> {
public:
    enum { IDD = IDD_CONNECTING };

    BEGIN_MSG_MAP(CConnecting)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    // Both are set before the window is made.
    void SetServer(const wchar_t *server) { m_server = server ? server : L""; }
    // The port as "%ld" text.
    void SetNumber(long number);
    void DisableCancel();
    // Destroys the window when it exists; safe before it was made and more
    // than once.
    void Close();


private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);

    _bstr_t m_port;
    _bstr_t m_server;
    DialogFont m_font;
};

// What the sign-in's connecting window and the archive connection window
// share (templates with the same controls): the dialog's icon and title, the
// status line followed by "server:port" when a server is named, the
// connecting clip (from the branding library when it has one), centred.
void InitConnectingWindow(HWND dialog, const _bstr_t &server, const wchar_t *port);
// Cancel, once: sets the connect-cancel flag first, shows the cancelling
// line and disables the button; false when it was disabled already.
bool CancelConnecting(HWND dialog);

#endif
