// CMsgEvents: the client's sink for the provider's events, the one place
// where they cross into the GUI thread. The provider calls it on whatever
// thread raised the event (the connection's listener, a file-transfer
// worker, the thread inside a sign-in or a history call). For almost every
// event it copies the arguments into a new client event record, each
// object with a reference of its own, and posts the record to its target
// window (the main window) as the event's message (provrecord.h). Five
// events are answered on the raising thread instead:
//   - the connect question (15): go on unless the connect-cancel flag is set;
//   - the certificate question (32): sent to the target window with the
//     certificate itself (certquestion.h), whose answer the raising thread
//     waits for; only CERT_ANSWER_TRUSTED trusts the certificate;
//   - the three history events (20, 21, 22): handed to the controller
//     (appcontrollerlink.h) before Invoke returns.
// Without a target window posted events are dropped, the certificate is
// refused and the history events go unhandled.
//
// The provider holder makes the sink (g_providerSinkMaker), advises it, and
// unadvises and releases it; its last reference frees it, which may be an
// event still being fired from the provider's copy of its sink list.
#ifndef MSGEVENTS_H
#define MSGEVENTS_H

#include <windows.h>

#include "provholder.h"

class CMsgEvents : public CCountedEvents {
public:
    explicit CMsgEvents(HWND target) : m_target(target) {}

    // Answers S_OK for every handled event (the history-write event answers
    // the controller's value), DISP_E_MEMBERNOTFOUND for 26 and every
    // dispid outside 1 to 33, E_OUTOFMEMORY when no record could be made.
    STDMETHOD(Invoke)(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                      EXCEPINFO *excep, UINT *argErr) override;

    HWND Target() const { return m_target; }

private:
    HRESULT PostEvent(DISPID id, DISPPARAMS *params);
    long AskCertificate(DISPPARAMS *params);
    HRESULT HandleHistory(DISPID id, DISPPARAMS *params, VARIANT *result);

    const HWND m_target;
};

// The process-wide connect-cancel flag. The connecting windows' Cancel
// buttons and the main window set it; each sign-in pass, background sign-in
// and archive sign-in clears it. While it is set the sink answers the
// engine's connect question with "cancel". Any thread.
void SetConnectCancel(bool cancel);
bool IsConnectCancelled();

#endif
