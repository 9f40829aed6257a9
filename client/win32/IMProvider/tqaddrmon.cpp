// The address-change monitor: binding, start and stop on the client's
// thread, and the notification callback on the system's thread.
#include "tqaddrmon.h"

#include "tqenv2_exports.h"
#include "tqlibload.h"
#include "tqseams.h"

#include <new>

namespace {

DWORD SystemMajorVersion()
{
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    BOOL ok = GetVersionExW(&info);
#pragma GCC diagnostic pop
    return ok ? info.dwMajorVersion : 0;
}

// The engine's family out: 1 (or AF_INET6) for an IPv6 connection.
bool IsIPv6Family(uint32_t family)
{
    return family == 1 || family == AF_INET6;
}

// The monitor whose notification the calling thread is handling, if any.
thread_local const AddressChangeMonitor *t_notifying = nullptr;

// Cancels one notification on a thread of its own.
struct DeferredCancel {
    NETIO_STATUS(WINAPI *cancel)(HANDLE handle);
    HANDLE notification;
};

DWORD WINAPI CancelThread(LPVOID data)
{
    DeferredCancel *job = static_cast<DeferredCancel *>(data);
    job->cancel(job->notification);
    delete job;
    return 0;
}

} // namespace

bool FormatSocketAddress(const SOCKADDR_INET &address, wchar_t *text, DWORD capacity)
{
    DWORD length = 0, size = 0;
    if (address.si_family == AF_INET) {
        length = sizeof(SOCKADDR_IN);
        size = 20;
    } else if (address.si_family == AF_INET6) {
        length = sizeof(SOCKADDR_IN6);
        size = AddressChangeMonitor::kAddressSize - 1;
    } else {
        return false;
    }
    if (size > capacity)
        size = capacity;
    text[0] = L'\0';
    SOCKADDR_INET copy = address; // WSAAddressToStringW takes no const
    if (WSAAddressToStringW(reinterpret_cast<LPSOCKADDR>(&copy), length, nullptr, text, &size) != 0) {
        text[0] = L'\0';
        return false;
    }
    return text[0] != L'\0';
}

AddressChangeMonitor::AddressChangeMonitor()
    : m_api(), m_notification(nullptr), m_library(nullptr), m_bound(false), m_winsock(false),
      m_connectionAddress{}, m_ipv6(0), m_addressLost(0), m_newAddress{}, m_newAddressInterface(0),
      m_user(nullptr)
{
    if (const IpHelperApi *seam = tqIpHelperTestTable()) {
        m_api = *seam;
        WSADATA data;
        m_winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        m_bound = true;
        return;
    }
    if (SystemMajorVersion() <= 5)
        return;
    m_library = tqLoadSystemLibrary(L"iphlpapi.dll");
    if (m_library && tqIpHelperBind(m_library, &m_api)) {
        WSADATA data;
        m_winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        m_bound = true;
    } else if (m_library) {
        FreeLibrary(m_library);
        m_library = nullptr;
    }
}

AddressChangeMonitor::AddressChangeMonitor(const IpHelperApi &api, DWORD majorVersion)
    : m_api(), m_notification(nullptr), m_library(nullptr), m_bound(false), m_winsock(false),
      m_connectionAddress{}, m_ipv6(0), m_addressLost(0), m_newAddress{}, m_newAddressInterface(0),
      m_user(nullptr)
{
    if (majorVersion <= 5 || !api.GetUnicastIpAddressTable || !api.NotifyUnicastIpAddressChange ||
        !api.CancelMibChangeNotify2 || !api.FreeMibTable || !api.GetIpInterfaceEntry)
        return;
    m_api = api;
    WSADATA data;
    m_winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    m_bound = true;
}

AddressChangeMonitor::~AddressChangeMonitor()
{
    SetUser(nullptr);
    CancelNotification();
    // A cancel that runs on a thread of its own ends before the callback's
    // context (this monitor) does.
    for (HANDLE thread : m_cancelThreads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    if (m_library)
        FreeLibrary(m_library);
    if (m_winsock)
        WSACleanup();
}

bool AddressChangeMonitor::OnCallbackThread() const
{
    return t_notifying == this;
}

void AddressChangeMonitor::CancelNotification()
{
    HANDLE notification = m_notification;
    m_notification = nullptr;
    if (!notification)
        return;
    if (!OnCallbackThread()) {
        // Returns once a notification in progress has finished, so nothing
        // the callback uses changes under it after this.
        m_api.CancelMibChangeNotify2(notification);
        return;
    }
    DeferredCancel *job = new (std::nothrow) DeferredCancel{m_api.CancelMibChangeNotify2, notification};
    HANDLE thread = job ? CreateThread(nullptr, 0, &CancelThread, job, 0, nullptr) : nullptr;
    if (!thread) {
        // No thread to cancel on: the notification stays registered, and
        // finds no user from now on.
        delete job;
        return;
    }
    try {
        m_cancelThreads.push_back(thread);
    } catch (...) {
        CloseHandle(thread); // it runs to its end all the same
    }
}

void AddressChangeMonitor::SetUser(AddressMonitorUser *user)
{
    CComCritSecLock<CComCriticalSection> lock(m_userLock);
    m_user = user;
}

void AddressChangeMonitor::Start(AddressMonitorUser *user, RKMM_HANDLE handle)
{
    if (!m_bound)
        return;
    // The old notification ends before the state it reads is replaced.
    CancelNotification();
    SetUser(user);
    m_addressLost = 0;
    m_newAddress[0] = L'\0';
    m_newAddressInterface = 0;

    uint32_t family = 0;
    wchar_t address[kAddressSize] = {};
    if (TQTcpGetMyConnectionAddress(handle, &family, address, kAddressSize - 1) != 0)
        return;
    address[kAddressSize - 1] = L'\0';
    lstrcpynW(m_connectionAddress, address, kAddressSize);
    m_ipv6 = IsIPv6Family(family);

    HANDLE notification = nullptr;
    if (m_api.NotifyUnicastIpAddressChange(m_ipv6 ? AF_INET6 : AF_INET, &OnUnicastAddressChange, this, FALSE,
                                           &notification) == NO_ERROR)
        m_notification = notification;
}

void AddressChangeMonitor::Stop()
{
    if (!m_bound)
        return;
    SetUser(nullptr);
    CancelNotification();
}

void AddressChangeMonitor::Detach()
{
    SetUser(nullptr);
}

bool AddressChangeMonitor::IsConnectionAddress(const MIB_UNICASTIPADDRESS_ROW &row)
{
    wchar_t text[kAddressSize];
    return FormatSocketAddress(row.Address, text, kAddressSize) && lstrcmpiW(text, m_connectionAddress) == 0;
}

bool AddressChangeMonitor::IsConnectionAddressGone()
{
    if (!m_bound)
        return false;
    PMIB_UNICASTIPADDRESS_TABLE table = nullptr;
    if (m_api.GetUnicastIpAddressTable(m_ipv6 ? AF_INET6 : AF_INET, &table) != NO_ERROR || !table)
        return false;
    bool gone = true;
    for (ULONG i = 0; i < table->NumEntries && gone; ++i)
        gone = !IsConnectionAddress(table->Table[i]);
    m_api.FreeMibTable(table);
    return gone;
}

bool AddressChangeMonitor::IsInterfaceConnected(const MIB_UNICASTIPADDRESS_ROW &row)
{
    if (!m_bound || !IsConnectionAddress(row))
        return true;
    MIB_IPINTERFACE_ROW entry = {};
    entry.Family = row.Address.si_family;
    entry.InterfaceIndex = row.InterfaceIndex;
    if (m_api.GetIpInterfaceEntry(&entry) != NO_ERROR)
        return true;
    return entry.Connected != 0;
}

void AddressChangeMonitor::DropConnection(AddressMonitorUser *user)
{
    TQTcpForceDisconnect(user->MonitorEngineHandle());
    user->MarkProviderDisconnected();
    user->FireUserDisconnected(TQDiscAddrDeleted);
}

void WINAPI AddressChangeMonitor::OnUnicastAddressChange(PVOID context, PMIB_UNICASTIPADDRESS_ROW row,
                                                         MIB_NOTIFICATION_TYPE type)
{
    AddressChangeMonitor *monitor = static_cast<AddressChangeMonitor *>(context);
    if (!monitor)
        return;
    // The user is held for the notification only if it still lives; it
    // cannot go between the look and the hold, since it detaches under the
    // same lock before it is freed.
    AddressMonitorUser *user = nullptr;
    {
        CComCritSecLock<CComCriticalSection> lock(monitor->m_userLock);
        user = monitor->m_user;
        if (!user || !user->MonitorTryAddRef())
            return;
    }
    const AddressChangeMonitor *outer = t_notifying;
    t_notifying = monitor;
    try {
        monitor->HandleChange(user, row, type);
    } catch (...) {
        // Nothing leaves the system's callback.
    }
    // The last reference may go here: the user object sees that it is on
    // this monitor's thread and finishes on another, and the monitor is not
    // touched after this.
    user->MonitorRelease();
    t_notifying = outer;
}

void AddressChangeMonitor::HandleChange(AddressMonitorUser *user, PMIB_UNICASTIPADDRESS_ROW row,
                                        MIB_NOTIFICATION_TYPE type)
{
    switch (type) {
    case MibDeleteInstance:
        if (IsConnectionAddressGone()) {
            DropConnection(user);
            m_addressLost = 1;
            m_newAddress[0] = L'\0';
            m_newAddressInterface = 0;
        }
        break;
    case MibAddInstance: {
        wchar_t text[kAddressSize];
        if (row && m_addressLost && !m_newAddressInterface &&
            FormatSocketAddress(row->Address, text, kAddressSize)) {
            lstrcpynW(m_newAddress, text, kAddressSize);
            m_newAddressInterface = row->InterfaceIndex;
        }
        break;
    }
    case MibParameterNotification: {
        if (!row)
            break;
        if (!m_addressLost) {
            if (!IsInterfaceConnected(*row))
                DropConnection(user);
            else if (user->IsProviderDisconnected())
                user->FireUserDisconnected(TQDiscAddrAdded);
            break;
        }
        wchar_t text[kAddressSize];
        if (m_newAddressInterface && row->InterfaceIndex == m_newAddressInterface &&
            FormatSocketAddress(row->Address, text, kAddressSize) && lstrcmpiW(text, m_newAddress) == 0) {
            m_addressLost = 0;
            m_newAddress[0] = L'\0';
            m_newAddressInterface = 0;
            user->FireUserDisconnected(TQDiscAddrAdded);
        }
        break;
    }
    default: // the initial notification
        break;
    }
}
