// The rule of the provider call wrappers, shared by the generated wrappers
// (provcalls_gen.cpp) and the few written by hand (provcallsx.cpp): a
// negative HRESULT is a failure, reported through the error hook with the
// wrapper's flag (kNoHook: not tested), after which the wrapper answers its
// fixed result.
#ifndef PROVCALLSUPPORT_H
#define PROVCALLSUPPORT_H

#include <comdef.h>

#include "imapi.h"
#include "proverrorhook.h"
#include "tqatlptr.h"

namespace provcall {

const int kNoHook = -1;

inline void Report(HRESULT hr, int hook)
{
    if (FAILED(hr) && hook != kNoHook)
        ProviderErrorHook(hook);
}

inline HRESULT Result(HRESULT hr, int hook)
{
    Report(hr, hook);
    return hr;
}

// The member's HRESULT on success, `failed` after a failure.
inline HRESULT Result(HRESULT hr, int hook, HRESULT failed)
{
    Report(hr, hook);
    return FAILED(hr) ? failed : hr;
}

template <class T> T Value(HRESULT hr, T value, T failed, int hook)
{
    Report(hr, hook);
    return FAILED(hr) ? failed : value;
}

// A newly allocated empty text; raises E_OUTOFMEMORY when it cannot be made.
_bstr_t EmptyText();
// A holder that takes over `text` without a copy; a null BSTR gives a null
// holder.
_bstr_t TakeText(BSTR text);

// The returned text on success, a new empty text after a failure.
inline _bstr_t Text(HRESULT hr, BSTR text, int hook)
{
    Report(hr, hook);
    return FAILED(hr) ? EmptyText() : TakeText(text);
}

// The returned interface, its reference taken over; null after a failure.
template <class T> CComPtr<T> Interface(HRESULT hr, T *p, int hook)
{
    Report(hr, hook);
    CComPtr<T> out;
    if (SUCCEEDED(hr))
        out.Attach(p);
    return out;
}

} // namespace provcall

// Fills in the language library's name of a presence state when `text` is
// empty; a text of at least one character stays.
void AvailabilityStateText(TQPresenceState state, _bstr_t &text);

#endif
