// CTQArcSession hands out its events; CTQArcSessionEvent reads an event's
// kind, time, texts and the names of its source and target. The engine
// gives each of these texts' length first; the text then goes into a
// cleared buffer of that length and two characters more.
#include "tqarcsession.h"

#include <new>
#include <string>
#include <vector>

#include "tqarcwrap.h"

namespace {

// Getters of (handle, buffer or null, length in/out).
using LengthText = int(TQAPI *)(RKMM_HANDLE, void *, uint32_t *);

// A text whose length the engine gives first: `length(&n)` asks for it and
// `fetch(buffer, n)` writes the text. `rc` is the engine result of the step
// that failed, `atLength` whether that was the length query; `noMemory`
// when no buffer could hold the length the engine gave.
struct FetchedText {
    int rc = 0;
    bool atLength = false;
    bool noMemory = false;
    std::wstring text;
};

template <class Length, class Fetch> FetchedText FetchText(Length length, Fetch fetch)
{
    FetchedText out;
    uint32_t n = 0;
    if ((out.rc = length(&n)) != 0) {
        out.atLength = true;
        return out;
    }
    std::vector<wchar_t> buffer;
    try {
        if (n > 0x7FFFFFF0u)
            throw std::bad_alloc();
        buffer.assign((size_t)n + 2, L'\0');
    } catch (const std::exception &) {
        out.noMemory = true;
        return out;
    }
    if ((out.rc = fetch(buffer.data(), n)) == 0)
        out.text.assign(buffer.data(), wcsnlen(buffer.data(), buffer.size()));
    return out;
}

// The same for a getter that answers the length itself, given a null buffer.
FetchedText FetchText(LengthText getter, RKMM_HANDLE event)
{
    return FetchText([&](uint32_t *n) { return getter(event, nullptr, n); },
                     [&](wchar_t *buffer, uint32_t n) { return getter(event, buffer, &n); });
}

// A fetched text as the member's answer; a failed step is recorded.
HRESULT Answer(const FetchedText &fetched, BSTR *out)
{
    if (fetched.noMemory)
        return E_OUTOFMEMORY;
    HRESULT hr = tqEngineResult(fetched.rc, TqMapOnFailure);
    return FAILED(hr) ? hr : tqTextCopy(fetched.text, out);
}

// The name getters of an event's source or of its target.
struct NameGetters {
    LengthText full, last, first;
    bool source;
};

const NameGetters kSource = {&TQArcGetEventSourceFullName, &TQArcGetEventSourceLastName,
                             &TQArcGetEventSourceFirstName, true};
const NameGetters kTarget = {&TQArcGetEventTargetFullName, &TQArcGetEventTargetLastName,
                             &TQArcGetEventTargetFirstName, false};

// The source's or target's user id.
FetchedText FetchId(const NameGetters &g, RKMM_HANDLE event)
{
    if (!g.source)
        return FetchText(&TQArcGetEventTarget, event);
    return FetchText([&](uint32_t *n) { return TQArcGetEventSourceLength(event, n); },
                     [&](wchar_t *buffer, uint32_t n) { return TQArcGetEventSource(event, buffer, n); });
}

// The full name; without one "first last", the last name alone, or the
// user id.
HRESULT EventName(const NameGetters &g, RKMM_HANDLE event, BSTR *out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    FetchedText full = FetchText(g.full, event);
    if (!(full.rc == kFieldMissing && full.atLength))
        return Answer(full, out);
    FetchedText last = FetchText(g.last, event);
    if (last.rc == kFieldMissing && last.atLength)
        return Answer(FetchId(g, event), out);
    if (last.rc || last.noMemory)
        return Answer(last, out);
    FetchedText first = FetchText(g.first, event);
    if (first.rc == kFieldMissing && first.atLength)
        return Answer(last, out);
    if (first.rc || first.noMemory)
        return Answer(first, out);
    first.text += L' ';
    first.text += last.text;
    return Answer(first, out);
}

} // namespace

TQEventType tqArcEventTypeFromEngine(uint32_t type)
{
    static const TQEventType kinds[] = {
        TQEventUnknown,         TQEventJoin,          TQEventReject,
        TQEventLeave,           TQEventInvite,        TQEventStatus,
        TQEventSendMessage,     TQEventSendFile,      TQEventContactUndeliverable,
        TQEventTimeout,         TQEventSendBroadcast, TQEventSendSystemBroadcast,
        TQEventSendNotification, TQEventSendAutoReply, TQEventDownloadFile,
    };
    return type < sizeof kinds / sizeof kinds[0] ? kinds[type] : TQEventUnknown;
}

STDMETHODIMP CTQArcSession::GetEventCount(LONG *count)
TQ_COM_TRY {
    return tqArcNumber(&TQArcGetEventCount, m_handle, count);
}
TQ_COM_CATCH

STDMETHODIMP CTQArcSession::GetEvent(LONG index, ITQArcSessionEvent **event)
TQ_COM_TRY {
    if (!event)
        return E_POINTER;
    RKMM_HANDLE handle = 0;
    const int rc = TQArcGetEvent(m_handle, (uint32_t)index, &handle);
    return tqArcWrap<CTQArcSessionEvent>(rc, handle, event, m_owner);
}
TQ_COM_CATCH

STDMETHODIMP CTQArcSessionEvent::GetType(TQEventType *type)
TQ_COM_TRY {
    return tqArcNumber(&TQArcGetEventType, m_handle, type, &tqArcEventTypeFromEngine);
}
TQ_COM_CATCH

STDMETHODIMP CTQArcSessionEvent::GetTime(DATE *time)
TQ_COM_TRY {
    return tqArcTime(&TQArcGetEventTime, m_handle, time);
}
TQ_COM_CATCH

STDMETHODIMP CTQArcSessionEvent::GetText(BSTR *text)
TQ_COM_TRY {
    if (!text)
        return E_POINTER;
    *text = nullptr;
    const RKMM_HANDLE event = m_handle;
    return Answer(FetchText([&](uint32_t *n) { return TQArcGetEventTextLength(event, n); },
                            [&](wchar_t *buffer, uint32_t n) { return TQArcGetEventText(event, buffer, n); }),
                  text);
}
TQ_COM_CATCH

STDMETHODIMP CTQArcSessionEvent::GetSource(BSTR *source)
TQ_COM_TRY {
    return EventName(kSource, m_handle, source);
}
TQ_COM_CATCH

STDMETHODIMP CTQArcSessionEvent::GetTarget(BSTR *target)
TQ_COM_TRY {
    return EventName(kTarget, m_handle, target);
}
TQ_COM_CATCH

STDMETHODIMP CTQArcSessionEvent::GetPlainText(BSTR *text)
TQ_COM_TRY {
    if (!text)
        return E_POINTER;
    *text = nullptr;
    return Answer(FetchText(&TQArcGetEventClearText, m_handle), text);
}
TQ_COM_CATCH
