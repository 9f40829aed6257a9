// The certificate question on its way from the provider's event to the
// user and back. The engine's connecting thread raises the event; the event
// sink puts the question to the main window, which owns every window the
// user sees, and waits; the main window answers it on the GUI thread.
//
// The window's answer to the question message is CERT_ANSWER_TRUSTED only
// when the certificate is trusted. Anything else refuses it, so a window
// that is gone (SendMessage then answers 0) or that does not handle the
// message never lets a certificate through.
#ifndef CERTQUESTION_H
#define CERTQUESTION_H

#include <windows.h>

#include "certtrust.h"
#include "tqcontract.h"

enum {
    CERT_ANSWER_REFUSED = 0,
    CERT_ANSWER_TRUSTED = 1,
};

// The event sink's side, on the thread that raised the event: sends
// `message` with the id of the lent certificate (util/postpayload.h) as
// lParam to the window and waits for its answer. The caller holds its reference to the certificate throughout.
// Answers the provider's value: 1 accept, 0 refuse.
long AskWindowToTrustCertificate(HWND window, UINT message, ITQSSLCertificate *certificate);

// The main window's side: its handler of the question. Reads the
// certificate's bytes and checks them for the server being connected to
// (`host`, the current server address) with the window as owner of any
// question. A certificate the user accepts for this run only replaces the
// window's session certificate. Answers CERT_ANSWER_TRUSTED or
// CERT_ANSWER_REFUSED; a certificate without bytes is refused.
LRESULT AnswerServerCertificate(HWND owner, const wchar_t *host, ITQSSLCertificate *certificate,
                                SessionCertificate &session);

#endif
