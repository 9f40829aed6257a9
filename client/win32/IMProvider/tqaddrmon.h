// AddressChangeMonitor: watches the machine's unicast IP addresses for the
// local address of the user's server connection. When it disappears the
// connection is dropped at once and the client told (UserDisconnected,
// TQDiscAddrDeleted); when a usable address is back the client is told that
// it may reconnect (TQDiscAddrAdded). Each user object owns one.
#ifndef TQADDRMON_H
#define TQADDRMON_H

#include "tqiphelper.h"

#include <windows.h>

#include <vector>

#include "tqcontract.h"
#include "tqenv2.h"

// What the monitor needs of the user object it watches; the user object
// implements it. The notification thread calls all of it without locks.
class AddressMonitorUser {
public:
    // A reference on the user object for the length of one notification;
    // false once the object's last reference has gone (it is being
    // destroyed and must not be revived).
    virtual bool MonitorTryAddRef() = 0;
    virtual void MonitorRelease() = 0;
    virtual RKMM_HANDLE MonitorEngineHandle() = 0;
    // The owning provider's disconnected flag; true without a provider.
    virtual bool IsProviderDisconnected() = 0;
    // Marks the owning provider disconnected (its kept settings go first).
    virtual void MarkProviderDisconnected() = 0;
    // Fires UserDisconnected(user, reason) through the provider.
    virtual void FireUserDisconnected(TQDisconnectReason reason) = 0;

protected:
    ~AddressMonitorUser() {}
};

// The monitor holds no reference on the user that owns it between
// notifications (that would be a cycle only logout breaks): it keeps a
// plain pointer, which the user clears (Detach, or Stop) before it goes,
// and takes a reference only while it handles a notification.
//
// The notification is never cancelled from its own thread, where the system
// would wait for the callback that is cancelling (a deadlock on Windows): a
// cancel asked for there (a sink that logs out from the disconnect event)
// runs on a thread of its own, and the destructor waits for it.
class AddressChangeMonitor {
public:
    static const int kAddressSize = 512; // 511 characters and the terminator

    // Binds the IP Helper of the system folder on Windows Vista or later
    // (major version above 5); elsewhere, or when a function is missing,
    // the monitor is inert.
    AddressChangeMonitor();
    // The same with the functions and the system's major version given
    // (tests); no library is loaded.
    AddressChangeMonitor(const IpHelperApi &api, DWORD majorVersion);
    // Not on the notification thread of this monitor (the user object sees
    // to that, OnCallbackThread).
    ~AddressChangeMonitor();

    AddressChangeMonitor(const AddressChangeMonitor &) = delete;
    AddressChangeMonitor &operator=(const AddressChangeMonitor &) = delete;

    // After a successful sign-in: watches the local address of the
    // connection of engine user `handle` on behalf of `user`.
    void Start(AddressMonitorUser *user, RKMM_HANDLE handle);
    // At logout: ends the notification and forgets the user.
    void Stop();
    // Forgets the user without ending the notification (the user is going;
    // a notification that comes later finds nobody).
    void Detach();

    bool IsInert() const { return !m_bound; }
    bool IsWatching() const { return m_notification != nullptr; }
    // Whether the calling thread is in a notification of this monitor.
    bool OnCallbackThread() const;

    // The callback of NotifyUnicastIpAddressChange, on the system's
    // notification thread; `context` is the monitor.
    static void WINAPI OnUnicastAddressChange(PVOID context, PMIB_UNICASTIPADDRESS_ROW row,
                                              MIB_NOTIFICATION_TYPE type);

private:
    void CancelNotification();
    void SetUser(AddressMonitorUser *user);
    bool IsConnectionAddressGone();
    bool IsInterfaceConnected(const MIB_UNICASTIPADDRESS_ROW &row);
    bool IsConnectionAddress(const MIB_UNICASTIPADDRESS_ROW &row);
    void DropConnection(AddressMonitorUser *user);
    void HandleChange(AddressMonitorUser *user, PMIB_UNICASTIPADDRESS_ROW row, MIB_NOTIFICATION_TYPE type);

    IpHelperApi m_api;
    HANDLE m_notification;
    HMODULE m_library;
    bool m_bound;
    bool m_winsock;
    wchar_t m_connectionAddress[kAddressSize];
    LONG m_ipv6;
    LONG m_addressLost;
    wchar_t m_newAddress[kAddressSize];
    NET_IFINDEX m_newAddressInterface; // 0: no new address remembered
    // The watched user, not counted; read and cleared under the lock.
    CRITICAL_SECTION m_userLock;
    AddressMonitorUser *m_user;
    // Threads that cancel a notification asked to end from its own thread.
    std::vector<HANDLE> m_cancelThreads;
};

// The text form of a socket address (WSAAddressToStringW); false when the
// family is neither IPv4 nor IPv6 or the text is empty.
bool FormatSocketAddress(const SOCKADDR_INET &address, wchar_t *text, DWORD capacity);

#endif
