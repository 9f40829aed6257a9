// The archive objects' getters of a handle, a number or a time: each
// records only a failing engine result and leaves the caller's value as it
// was when the engine fails.
#ifndef TQARCWRAP_H
#define TQARCWRAP_H

#include "tqconvert.h"
#include "tqwrapper.h"

// The engine's answer for a field the archive record does not have.
const int kFieldMissing = 0xD10E;

using TqArcNumberGetter = int(TQAPI *)(RKMM_HANDLE, uint32_t *);

// A handle an engine getter gave, wrapped; only a failure is recorded.
template <class T, class Itf> HRESULT tqArcWrap(int rc, RKMM_HANDLE handle, Itf **out, IUnknown *owner)
{
    return tqWrapperFromEngine<T>(rc, handle, out, TqMapOnFailure, false, owner);
}

// The getter's number, as `convert` turns it into the member's value.
template <class T, class Convert>
HRESULT tqArcNumber(TqArcNumberGetter getter, RKMM_HANDLE handle, T *out, Convert convert)
{
    return tqEngineValueOut<uint32_t>([&](uint32_t *value) { return getter(handle, value); }, out, TqMapOnFailure,
                                      convert);
}

inline HRESULT tqArcNumber(TqArcNumberGetter getter, RKMM_HANDLE handle, LONG *out)
{
    return tqArcNumber(getter, handle, out, [](uint32_t value) { return (LONG)value; });
}

// The getter's engine seconds as a local DATE.
inline HRESULT tqArcTime(TqArcNumberGetter getter, RKMM_HANDLE handle, DATE *out)
{
    if (!out)
        return E_POINTER;
    uint32_t seconds = 0;
    HRESULT hr = tqEngineResult(getter(handle, &seconds), TqMapOnFailure);
    return FAILED(hr) ? hr : GmtSecondsToDate(seconds, out);
}

#endif
