// The IP Helper functions the address-change monitor uses, bound at run time
// from "iphlpapi.dll" so that the provider still loads where they are absent.
#ifndef TQIPHELPER_H
#define TQIPHELPER_H

#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <netioapi.h>

struct IpHelperApi {
    NETIO_STATUS(WINAPI *GetUnicastIpAddressTable)(ADDRESS_FAMILY family, PMIB_UNICASTIPADDRESS_TABLE *table);
    NETIO_STATUS(WINAPI *NotifyUnicastIpAddressChange)(ADDRESS_FAMILY family, PUNICAST_IPADDRESS_CHANGE_CALLBACK callback,
                                                       PVOID context, BOOLEAN initial, HANDLE *handle);
    NETIO_STATUS(WINAPI *CancelMibChangeNotify2)(HANDLE handle);
    VOID(WINAPI *FreeMibTable)(PVOID table);
    NETIO_STATUS(WINAPI *GetIpInterfaceEntry)(PMIB_IPINTERFACE_ROW row);
};

// Looks the five functions up in `library`. Where the library has no
// GetIpInterfaceEntry but has GetIfEntry2 (older Wine), a stand-in built on
// GetIfEntry2 answers it. False when any function stays missing.
bool tqIpHelperBind(HMODULE library, IpHelperApi *api);

// The stand-in: fills the row's "connected" byte from the media state of
// the interface with the row's index; the other fields stay as given.
NETIO_STATUS WINAPI tqIpHelperInterfaceEntry(PMIB_IPINTERFACE_ROW row);

#endif
