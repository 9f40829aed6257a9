// The client program's module (see exemodule.h).
#include "exemodule.h"

#include "tqatlptr.h"

CExeModule::CExeModule()
    : m_mainThreadId(0), m_idleMs(1000), m_shutdownEvent(nullptr), m_monitorThread(nullptr), m_activity(0),
      m_stopMonitor(0)
{
}

CExeModule::~CExeModule()
{
    CloseMonitor();
}

LONG CExeModule::Unlock()
{
    LONG count = CComModule::Unlock();
    if (count == 0) {
        InterlockedExchange(&m_activity, 1);
        if (m_shutdownEvent)
            SetEvent(m_shutdownEvent);
    }
    return count;
}

bool CExeModule::StartMonitor()
{
    m_shutdownEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_shutdownEvent)
        return false;
    m_monitorThread = CreateThread(nullptr, 0, MonitorThreadProc, this, 0, nullptr);
    return m_monitorThread != nullptr;
}

DWORD WINAPI CExeModule::MonitorThreadProc(LPVOID module)
{
    static_cast<CExeModule *>(module)->MonitorShutdown();
    return 0;
}

void CExeModule::MonitorShutdown()
{
    for (;;) {
        WaitForSingleObject(m_shutdownEvent, INFINITE);
        if (m_stopMonitor)
            return;
        DWORD wait;
        do {
            InterlockedExchange(&m_activity, 0);
            wait = WaitForSingleObject(m_shutdownEvent, m_idleMs);
        } while (wait == WAIT_OBJECT_0 && !m_stopMonitor);
        if (m_stopMonitor)
            return;
        if (!m_activity && GetLockCount() == 0)
            break;
    }
    PostThreadMessageW(m_mainThreadId, WM_QUIT, 0, 0);
}

// The program is ending: the monitor stops waiting and is waited for, so
// that it never touches the module afterwards.
void CExeModule::CloseMonitor()
{
    if (m_monitorThread) {
        InterlockedExchange(&m_stopMonitor, 1);
        SetEvent(m_shutdownEvent);
        WaitForSingleObject(m_monitorThread, INFINITE);
        CloseHandle(m_monitorThread);
        m_monitorThread = nullptr;
    }
    if (m_shutdownEvent) {
        CloseHandle(m_shutdownEvent);
        m_shutdownEvent = nullptr;
    }
}

HRESULT CExeModule::RegisterClassObjects()
{
    const TQ_OBJMAP_ENTRY *map = GetObjectMap();
    for (const TQ_OBJMAP_ENTRY *e = map; e && e->pclsid; ++e) {
        CComPtr<IUnknown> factory;
        HRESULT hr = DllGetClassObject(*e->pclsid, IID_IUnknown, (void **)&factory);
        if (FAILED(hr))
            return hr;
        DWORD cookie = 0;
        hr = CoRegisterClassObject(*e->pclsid, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        if (FAILED(hr))
            return hr;
        m_cookies.push_back(cookie);
        // A class factory locks the module while it lives; the one COM
        // holds for the registration must not keep the program running.
        CComModule::Unlock();
    }
    return S_OK;
}

void CExeModule::RevokeClassObjects()
{
    for (DWORD cookie : m_cookies) {
        // Given back for the factory's own unlock when COM lets it go.
        CComModule::Lock();
        if (FAILED(CoRevokeClassObject(cookie)))
            break;
    }
    m_cookies.clear();
}

void DrainQuitMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}
