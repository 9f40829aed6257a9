// The running client's control host (see clienthost.h).
#include "clienthost.h"

#include "provcalls.h"
#include "provholder.h"

bool ClientControlHost::GetOwnUser(OwnUserView *view)
{
    // On false nothing in the view has been written, so check the result before reading it.
    if (!g_providerHolder || !view)
        return false;
    // The smart pointer keeps a reference to the user for all the reads below.
    CComPtr<ITQUser> user = g_providerHolder->GetUser();
    if (!user)
        return false;
    view->availability = ProvContactGetAvailability(user);
    view->availabilityText = ProvContactGetAvailabilityText(user);
    view->displayName = ProvContactGetDisplayName(user);
    view->displayUserId = ProvContactGetDisplayUserID(user);
    view->secure = ProvUserIsSecure(user) != 0;
    return true;
}
