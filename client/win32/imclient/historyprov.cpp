// Plain forms of the history documents' provider calls, kept until the
// client's full set of call wrappers takes their place.
#include "historyprov.h"

namespace {

// Each wrapper makes a provider call and, apart from the recipient getter, which passes its
// HRESULT on, turns failure into a plain default: empty text, a conversation, or zero. Texts go
// through TakeText, which takes ownership of the raw string, so a caller must not free or reuse
// it. The object is used unchecked and must not be null.
_bstr_t TakeText(HRESULT hr, BSTR raw)
{
    if (FAILED(hr)) {
        SysFreeString(raw);
        return _bstr_t(L"");
    }
    return raw ? _bstr_t(raw, false) : _bstr_t(L"");
}

} // namespace

_bstr_t ProvHistoryFileGetFileName(ITQHistoryFile *obj)
{
    BSTR raw = nullptr;
    HRESULT hr = obj->GetFileName(&raw);
    return TakeText(hr, raw);
}

_bstr_t ProvHistoryFileGetConferenceId(ITQHistoryFile *obj)
{
    BSTR raw = nullptr;
    HRESULT hr = obj->GetConferenceId(&raw);
    return TakeText(hr, raw);
}

TQHistoryType ProvHistoryFileGetType(ITQHistoryFile *obj)
{
    TQHistoryType type = TQHistoryConversation;
    return SUCCEEDED(obj->GetType(&type)) ? type : TQHistoryConversation;
}

long ProvHistoryFileGetRecipientCount(ITQHistoryFile *obj)
{
    long count = 0;
    return SUCCEEDED(obj->GetRecipientCount(&count)) ? count : 0;
}

HRESULT ProvHistoryFileGetRecipient(ITQHistoryFile *obj, long lIndex, ITQContact **ppContact)
{
    return obj->GetRecipient(lIndex, ppContact);
}

long ProvHistoryFileIsSystemBroadcast(ITQHistoryFile *obj)
{
    long system = 0;
    return SUCCEEDED(obj->IsSystemBroadcast(&system)) ? system : 0;
}

_bstr_t ProvContactGetDisplayName(ITQContact *obj)
{
    BSTR raw = nullptr;
    HRESULT hr = obj->GetDisplayName(&raw);
    _bstr_t name = TakeText(hr, raw);
    if (name.length() == 0) {
        // The first string already belongs to TakeText, so the pointer is reset before the user ID
        // is fetched as the fallback name.
        raw = nullptr;
        hr = obj->GetDisplayUserID(&raw);
        name = TakeText(hr, raw);
    }
    return name;
}
