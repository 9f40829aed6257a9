// The provider calls of the history documents, by the names and shapes of
// the client's call wrappers (Prov + interface + member): a failed call
// answers an empty text, 0 or the call's HRESULT.
#ifndef HISTORYPROV_H
#define HISTORYPROV_H

#include <comdef.h>

#include "tqcontract.h"

_bstr_t ProvHistoryFileGetFileName(ITQHistoryFile *obj);
_bstr_t ProvHistoryFileGetConferenceId(ITQHistoryFile *obj);
TQHistoryType ProvHistoryFileGetType(ITQHistoryFile *obj);
long ProvHistoryFileGetRecipientCount(ITQHistoryFile *obj);
HRESULT ProvHistoryFileGetRecipient(ITQHistoryFile *obj, long lIndex, ITQContact **ppContact);
long ProvHistoryFileIsSystemBroadcast(ITQHistoryFile *obj);
_bstr_t ProvContactGetDisplayName(ITQContact *obj);

#endif
