// The archive connection window and its shared record (see arcconndlg.h).
#include "arcconndlg.h"

#include "signin/connecting.h"
#include "provcalls.h"

namespace {

// The record's state moves once, from running to whichever side comes
// first: the worker to done once the user is stored, the waiting side to
// abandoned when it stops waiting.
enum : LONG { kRunning, kDone, kAbandoned };

} // namespace

// Record ----------------------------------------------------------------------

ArcConnRecord::ArcConnRecord(ITQIMProvider *provider) : m_state(kRunning), m_provider(provider)
{
    if (m_provider)
        m_provider->AddRef();
}

ArcConnRecord::~ArcConnRecord()
{
    // A user nobody took is signed out here, while the provider needed for the logout is still
    // referenced.
    SignOut(m_archiveUser);
    if (m_provider)
        m_provider->Release();
}

void ArcConnRecord::AddRef()
{
    InterlockedIncrement(&m_refs);
}

void ArcConnRecord::Release()
{
    if (!InterlockedDecrement(&m_refs))
        delete this;
}

// Uses up the caller's reference on the user: logs out through the provider if there is one, then
// releases. Null does nothing.
void ArcConnRecord::SignOut(ITQUser *archiveUser)
{
    if (!archiveUser)
        return;
    if (m_provider)
        ProvIMProviderArchiveLogout(m_provider, archiveUser);
    archiveUser->Release();
}

void ArcConnRecord::Finish(ITQUser *archiveUser)
{
    // Stored before the state changes, so whoever sees done also finds the user. If the waiting
    // side abandoned first, the member is cleared again and the worker signs the user out itself,
    // leaving none for the destructor.
    m_archiveUser = archiveUser;
    if (InterlockedCompareExchange(&m_state, kDone, kRunning) != kRunning) {
        m_archiveUser = nullptr;
        SignOut(archiveUser);
    }
}

bool ArcConnRecord::IsDone() const
{
    // Swapping running for running changes nothing and reads the state atomically.
    return InterlockedCompareExchange(const_cast<volatile LONG *>(&m_state), kRunning, kRunning) == kDone;
}

// The reference passes to the caller, so a second call returns null.
ITQUser *ArcConnRecord::TakeArchiveUser()
{
    if (!IsDone())
        return nullptr;
    ITQUser *user = m_archiveUser;
    m_archiveUser = nullptr;
    return user;
}

// If the worker finished first, its untaken user is signed out here; otherwise Finish will do it.
void ArcConnRecord::Abandon()
{
    if (InterlockedCompareExchange(&m_state, kAbandoned, kRunning) == kDone)
        SignOut(TakeArchiveUser());
}

// Dialog ----------------------------------------------------------------------

CArcConnDlg::~CArcConnDlg()
{
    // The window must go before the object that handles its messages.
    Close();
    if (m_record)
        m_record->Release();
}

void CArcConnDlg::SetServer(const _bstr_t &server, long port)
{
    m_server = server.length() ? server : _bstr_t(L"");
    m_port = port;
}

ArcConnRecord *CArcConnDlg::NewRecord(ITQIMProvider *provider)
{
    // Drops only the dialog's reference; the earlier record is not abandoned by this.
    if (m_record)
        m_record->Release();
    m_record = new ArcConnRecord(provider);
    m_record->AddRef();
    return m_record;
}

void CArcConnDlg::Close()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

// Server and port are read once here, so SetServer must come before the window is created.
LRESULT CArcConnDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    wchar_t port[16];
    wsprintfW(port, L"%ld", m_port);
    InitConnectingWindow(m_hWnd, m_server, port);
    return TRUE;
}

LRESULT CArcConnDlg::OnCancel(WORD, WORD, HWND, BOOL &)
{
    CancelConnecting(m_hWnd);
    return 0;
}
