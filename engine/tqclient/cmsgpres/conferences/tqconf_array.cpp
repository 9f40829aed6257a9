// Adding the contacts of an attribute array to a conference: the usable
// ones are taken (see tqConfAddContactList) and the added ones returned
// as a contact array.
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqconf.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"

extern "C" int TQAPI TQAddContactArrayToConference(RKMM_HANDLE conference, RKMM_HANDLE array, const void *text,
                                                   RKMM_HANDLE *added, uint32_t *addedCount)
{
    if (added) *added = 0;
    if (addedCount) *addedCount = 0;
    if (!conference || !array) return TQ_ERR_ARG;
    // A system broadcast refuses before the array is looked at.
    TQRESULT r = tqConfRefuseSystem(conference);
    if (r) return r;

    RKMM_HANDLE *contacts = nullptr;
    uint32_t n = 0;
    if ((r = tqAttributeArrayContacts(array, &contacts, &n)) != 0) return r;
    RKMM_HANDLE *block = nullptr;
    uint32_t count = 0;
    r = tqConfAddContactList(conference, contacts, n, text, added ? &block : nullptr, &count);
    tqConfContactsRelease(&contacts, n);
    // The contact array takes references of its own; the block's go back.
    if (!r && added) r = tqContactArrayMake(block, count, added);
    tqConfContactsRelease(&block, count);
    if (!r && addedCount) *addedCount = count;
    return r;
}
