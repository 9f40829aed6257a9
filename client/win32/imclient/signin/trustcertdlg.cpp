// The trust question for a server certificate (see trustcertdlg.h).
#include "trustcertdlg.h"

#include <cryptuiapi.h>

#include "util/syslib.h"

#include <vector>

#include "util/clutilwindows.h"
#include "core/tqrestext.h"

namespace {

_bstr_t CertName(PCCERT_CONTEXT cert, DWORD flags)
{
    wchar_t name[512] = L"";
    CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, name, 512);
    return _bstr_t(name);
}

_bstr_t CertDate(const FILETIME &when)
{
    SYSTEMTIME utc, local;
    wchar_t text[128] = L"";
    if (FileTimeToSystemTime(&when, &utc) && SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, text, 128);
    return _bstr_t(text);
}

} // namespace

_bstr_t CTrustCertDlg::Describe(PCCERT_CONTEXT cert, const wchar_t *host)
{
    _bstr_t format = LoadResString(IDS_CERT_DETAILS);
    _bstr_t subject = CertName(cert, 0), issuer = CertName(cert, CERT_NAME_ISSUER_FLAG);
    _bstr_t from = CertDate(cert->pCertInfo->NotBefore), to = CertDate(cert->pCertInfo->NotAfter);
    std::vector<wchar_t> text(format.length() + wcslen(host) + subject.length() + issuer.length() + from.length() +
                                  to.length() + 1,
                              0);
    FormatResText(text.data(), text.size(), format, "sssss", host, (const wchar_t *)subject,
                  (const wchar_t *)issuer, (const wchar_t *)from, (const wchar_t *)to);
    return _bstr_t(text.data());
}

LRESULT CTrustCertDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    SetDlgItemText(IDC_CERT_DESCRIPTION, Describe(m_cert, m_host));
    CenterWindowEx(m_hWnd, nullptr);
    return TRUE;
}

LRESULT CTrustCertDlg::OnAnswer(WORD, WORD id, HWND, BOOL &)
{
    // Only the Yes button trusts; the close box and Escape count as No.
    EndDialog(id == IDYES ? IDYES : IDNO);
    return 0;
}

LRESULT CTrustCertDlg::OnViewCertificate(WORD, WORD, HWND, BOOL &)
{
    // The viewer is bound at run time from the system folder: not every
    // toolchain has an import library for it.
    typedef BOOL(WINAPI * ViewFn)(DWORD, const void *, HWND, LPCWSTR, DWORD, void *);
    static const ViewFn view = BindFunction<ViewFn>(LoadSystemLibrary(L"cryptui.dll"), "CryptUIDlgViewContext");
    if (view) view(CERT_STORE_CERTIFICATE_CONTEXT, m_cert, m_hWnd, nullptr, 0, nullptr);
    return 0;
}
