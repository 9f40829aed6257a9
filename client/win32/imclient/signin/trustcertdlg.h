// The question whether to trust a server certificate that could not be
// verified: what the certificate says about itself, a button that shows it
// in the system's certificate viewer, and Yes or No. Closing the dialog (or
// Escape) answers No.
#ifndef TRUSTCERTDLG_H
#define TRUSTCERTDLG_H

#include <windows.h>
#include <wincrypt.h>
#include <comdef.h>

#include "controls/dialogfont.h"
#include "tqatlwin.h"
#include "core/tqclres.h"

class CTrustCertDlg : public CDialogImpl<CTrustCertDlg> {
public:
    enum { IDD = IDD_TRUST_CERT };

    // Neither is copied: both outlive the dialog.
    CTrustCertDlg(PCCERT_CONTEXT cert, const wchar_t *host) : m_cert(cert), m_host(host ? host : L"") {}

    BEGIN_MSG_MAP(CTrustCertDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDYES, OnAnswer)
    COMMAND_ID_HANDLER(IDNO, OnAnswer)
    COMMAND_ID_HANDLER(IDCANCEL, OnAnswer)
    COMMAND_ID_HANDLER(IDC_VIEW_CERT, OnViewCertificate)
    END_MSG_MAP()

    // The description shown: the server and the certificate's subject,
    // issuer and validity, in the language library's words.
    static _bstr_t Describe(PCCERT_CONTEXT cert, const wchar_t *host);

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnAnswer(WORD, WORD id, HWND, BOOL &);
    LRESULT OnViewCertificate(WORD, WORD, HWND, BOOL &);

    PCCERT_CONTEXT m_cert;
    const wchar_t *m_host;
    DialogFont m_font;
};

#endif
