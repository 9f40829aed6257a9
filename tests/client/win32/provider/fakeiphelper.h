// The IP Helper played by the test program, for user objects made inside it:
// the program exports "TqTestIpHelper" and sets TQ_IPHELPER=program, and the
// provider's address monitors take their functions from this table. The
// test sets the machine's addresses and raises notifications on a thread
// of its choice.
#ifndef FAKEIPHELPER_H
#define FAKEIPHELPER_H

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "tqiphelper.h"

struct FakeIpRegistration {
    PUNICAST_IPADDRESS_CHANGE_CALLBACK callback;
    PVOID context;
    HANDLE handle;
    bool cancelled;
    DWORD cancelThread;
};

struct FakeIpHelperState {
    std::mutex mutex;
    std::vector<MIB_UNICASTIPADDRESS_ROW> table;
    std::vector<FakeIpRegistration> registrations;
    int next = 1;
};

inline FakeIpHelperState &FakeIp()
{
    static FakeIpHelperState state;
    return state;
}

inline MIB_UNICASTIPADDRESS_ROW FakeIpRow(const wchar_t *address, NET_IFINDEX index)
{
    MIB_UNICASTIPADDRESS_ROW row = {};
    INT size = sizeof row.Address;
    std::wstring text = address;
    const bool v6 = text.find(L':') != std::wstring::npos;
    WSAStringToAddressW(&text[0], v6 ? AF_INET6 : AF_INET, nullptr, reinterpret_cast<LPSOCKADDR>(&row.Address),
                        &size);
    row.InterfaceIndex = index;
    return row;
}

inline NETIO_STATUS WINAPI FakeIpTable(ADDRESS_FAMILY, PMIB_UNICASTIPADDRESS_TABLE *out)
{
    std::lock_guard<std::mutex> lock(FakeIp().mutex);
    const size_t n = FakeIp().table.size();
    auto *t = static_cast<PMIB_UNICASTIPADDRESS_TABLE>(
        calloc(1, sizeof(MIB_UNICASTIPADDRESS_TABLE) + n * sizeof(MIB_UNICASTIPADDRESS_ROW)));
    t->NumEntries = static_cast<ULONG>(n);
    for (size_t i = 0; i < n; ++i)
        t->Table[i] = FakeIp().table[i];
    *out = t;
    return NO_ERROR;
}
inline NETIO_STATUS WINAPI FakeIpNotify(ADDRESS_FAMILY, PUNICAST_IPADDRESS_CHANGE_CALLBACK callback, PVOID context,
                                        BOOLEAN, HANDLE *handle)
{
    std::lock_guard<std::mutex> lock(FakeIp().mutex);
    *handle = reinterpret_cast<HANDLE>((INT_PTR)FakeIp().next++);
    FakeIp().registrations.push_back({callback, context, *handle, false, 0});
    return NO_ERROR;
}
inline NETIO_STATUS WINAPI FakeIpCancel(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(FakeIp().mutex);
    for (FakeIpRegistration &r : FakeIp().registrations)
        if (r.handle == handle) {
            r.cancelled = true;
            r.cancelThread = GetCurrentThreadId();
        }
    return NO_ERROR;
}
inline VOID WINAPI FakeIpFree(PVOID table)
{
    free(table);
}
inline NETIO_STATUS WINAPI FakeIpInterface(PMIB_IPINTERFACE_ROW row)
{
    row->Connected = TRUE;
    return NO_ERROR;
}

// Forgets every registration and address.
inline void FakeIpReset()
{
    std::lock_guard<std::mutex> lock(FakeIp().mutex);
    FakeIp().table.clear();
    FakeIp().registrations.clear();
}

// Sets the machine's addresses (text, interface index).
inline void FakeIpSetAddresses(const std::vector<std::pair<std::wstring, NET_IFINDEX>> &addresses)
{
    std::lock_guard<std::mutex> lock(FakeIp().mutex);
    FakeIp().table.clear();
    for (const auto &a : addresses)
        FakeIp().table.push_back(FakeIpRow(a.first.c_str(), a.second));
}

// Raises a notification on the calling thread to every registration not
// cancelled; the number raised.
inline int FakeIpNotifyAll(MIB_NOTIFICATION_TYPE type, const wchar_t *address, NET_IFINDEX index)
{
    std::vector<FakeIpRegistration> live;
    {
        std::lock_guard<std::mutex> lock(FakeIp().mutex);
        for (const FakeIpRegistration &r : FakeIp().registrations)
            if (!r.cancelled)
                live.push_back(r);
    }
    MIB_UNICASTIPADDRESS_ROW row = address ? FakeIpRow(address, index) : MIB_UNICASTIPADDRESS_ROW();
    for (const FakeIpRegistration &r : live)
        r.callback(r.context, address ? &row : nullptr, type);
    return (int)live.size();
}

// The threads that cancelled registrations.
inline std::vector<DWORD> FakeIpCancelThreads()
{
    std::lock_guard<std::mutex> lock(FakeIp().mutex);
    std::vector<DWORD> out;
    for (const FakeIpRegistration &r : FakeIp().registrations)
        if (r.cancelled)
            out.push_back(r.cancelThread);
    return out;
}

// Raises a notification on the calling thread to the newest registration
// that is not cancelled; false when there is none.
inline bool FakeIpNotifyNewest(MIB_NOTIFICATION_TYPE type, const wchar_t *address, NET_IFINDEX index)
{
    FakeIpRegistration newest = {};
    {
        std::lock_guard<std::mutex> lock(FakeIp().mutex);
        for (const FakeIpRegistration &r : FakeIp().registrations)
            if (!r.cancelled)
                newest = r;
    }
    if (!newest.callback)
        return false;
    MIB_UNICASTIPADDRESS_ROW row = address ? FakeIpRow(address, index) : MIB_UNICASTIPADDRESS_ROW();
    newest.callback(newest.context, address ? &row : nullptr, type);
    return true;
}

// Registrations that are not cancelled.
inline int FakeIpLive()
{
    std::lock_guard<std::mutex> lock(FakeIp().mutex);
    int n = 0;
    for (const FakeIpRegistration &r : FakeIp().registrations)
        n += !r.cancelled;
    return n;
}

// The table the provider finds, defined in the one source file that says
// FAKEIPHELPER_EXPORT.
#ifdef FAKEIPHELPER_EXPORT
extern "C" __declspec(dllexport) const IpHelperApi *TqTestIpHelper()
{
    static const IpHelperApi api = {&FakeIpTable, &FakeIpNotify, &FakeIpCancel, &FakeIpFree, &FakeIpInterface};
    return &api;
}
#endif

#endif
