// AddressChangeMonitor: watches the machine's unicast IP addresses for the
// local address of the user's server connection. When it disappears the
// connection is dropped at once and the client told (UserDisconnected,
// TQDiscAddrDeleted); when a usable address is back the client is told that
// it may reconnect (TQDiscAddrAdded). Each user object owns one.
#ifndef TQADDRMON_H
#define TQADDRMON_H

#include "tqiphelper.h"

#include <windows.h>

#include "tqcontract.h"
#include "tqenv2.h"

// What the monitor needs of the user object it watches; the user object
// implements it. The notification thread calls all of it without locks.
class AddressMonitorUser {
public:
    // One counted reference on the user object.
    virtual void MonitorAddRef() = 0;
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

class AddressChangeMonitor {
public:
    static const int kAddressSize = 512; // 511 characters and the terminator

    // Binds the IP Helper on Windows Vista or later (major version above 5);
    // elsewhere, or when a function is missing, the monitor is inert.
    AddressChangeMonitor();
    // The same with the functions and the system's major version given
    // (tests); no library is loaded.
    AddressChangeMonitor(const IpHelperApi &api, DWORD majorVersion);
    ~AddressChangeMonitor();

    AddressChangeMonitor(const AddressChangeMonitor &) = delete;
    AddressChangeMonitor &operator=(const AddressChangeMonitor &) = delete;

    // After a successful sign-in: holds `user` and watches the local address
    // of the connection of engine user `handle`.
    void Start(AddressMonitorUser *user, RKMM_HANDLE handle);
    // At logout: ends the notification and releases the user.
    void Stop();

    bool IsInert() const { return !m_bound; }
    bool IsWatching() const { return m_notification != nullptr; }

    // The callback of NotifyUnicastIpAddressChange, on the system's
    // notification thread; `context` is the monitor.
    static void WINAPI OnUnicastAddressChange(PVOID context, PMIB_UNICASTIPADDRESS_ROW row,
                                              MIB_NOTIFICATION_TYPE type);

private:
    void CancelNotification();
    void ReleaseUser();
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
    AddressMonitorUser *m_user;
    NET_IFINDEX m_newAddressInterface; // 0: no new address remembered
};

// The text form of a socket address (WSAAddressToStringW); false when the
// family is neither IPv4 nor IPv6 or the text is empty.
bool FormatSocketAddress(const SOCKADDR_INET &address, wchar_t *text, DWORD capacity);

#endif
