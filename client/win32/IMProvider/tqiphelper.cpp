// Binding of the IP Helper functions by name, with the stand-in for the one
// that older Wine lacks.
#include "tqiphelper.h"

namespace {

// GetIfEntry2 of the bound library, for the stand-in; the same library
// whoever binds it, so one pointer serves every monitor.
NETIO_STATUS(WINAPI *g_getIfEntry2)(PMIB_IF_ROW2 row);

template <class Fn> bool Find(HMODULE library, const char *name, Fn *fn)
{
    *fn = reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(library, name)));
    return *fn != nullptr;
}

} // namespace

NETIO_STATUS WINAPI tqIpHelperInterfaceEntry(PMIB_IPINTERFACE_ROW row)
{
    if (!row)
        return ERROR_INVALID_PARAMETER;
    if (!g_getIfEntry2)
        return ERROR_NOT_SUPPORTED;
    MIB_IF_ROW2 entry = {};
    entry.InterfaceIndex = row->InterfaceIndex;
    NETIO_STATUS status = g_getIfEntry2(&entry);
    if (status != NO_ERROR)
        return status;
    row->InterfaceLuid = entry.InterfaceLuid;
    row->Connected = entry.MediaConnectState == MediaConnectStateConnected;
    return NO_ERROR;
}

bool tqIpHelperBind(HMODULE library, IpHelperApi *api)
{
    *api = IpHelperApi();
    if (!library)
        return false;
    bool found = Find(library, "GetUnicastIpAddressTable", &api->GetUnicastIpAddressTable) &&
                 Find(library, "NotifyUnicastIpAddressChange", &api->NotifyUnicastIpAddressChange) &&
                 Find(library, "CancelMibChangeNotify2", &api->CancelMibChangeNotify2) &&
                 Find(library, "FreeMibTable", &api->FreeMibTable);
    if (found && !Find(library, "GetIpInterfaceEntry", &api->GetIpInterfaceEntry)) {
        decltype(g_getIfEntry2) getIfEntry2 = nullptr;
        found = Find(library, "GetIfEntry2", &getIfEntry2);
        if (found) {
            g_getIfEntry2 = getIfEntry2;
            api->GetIpInterfaceEntry = &tqIpHelperInterfaceEntry;
        }
    }
    if (!found)
        *api = IpHelperApi();
    return found;
}
