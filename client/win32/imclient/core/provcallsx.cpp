// The call wrappers that do more than pass one call on (the table marks
// them custom), and the text helpers of the family.
#include "provcalls.h"

#include "provcallsupport.h"
#include "tqrestext.h"

namespace provcall {

_bstr_t EmptyText()
{
    BSTR empty = SysAllocString(L"");
    if (!empty)
        _com_issue_error(E_OUTOFMEMORY);
    // Passing false makes the holder adopt the BSTR instead of copying it, so nothing is freed
    // here.
    return _bstr_t(empty, false);
}

_bstr_t TakeText(BSTR text)
{
    return text ? _bstr_t(text, false) : _bstr_t();
}

} // namespace provcall

namespace {

// Equal texts of the same length; null and empty are the same.
bool SameText(const _bstr_t &a, const _bstr_t &b)
{
    const unsigned n = a.length();
    // The length test comes first so that wmemcmp stays inside both texts, and n == 0 ends the
    // test before a null holder's pointer could reach it.
    return n == b.length() && (n == 0 || wmemcmp(static_cast<const wchar_t *>(a), static_cast<const wchar_t *>(b), n) == 0);
}

// String 436 of the language library is "1" where the last name comes
// first.
bool LastNameFirst()
{
    _bstr_t order = LoadResString(436);
    // The length is tested before the first character is read, because an empty holder may have no
    // buffer at all.
    return order.length() == 1 && static_cast<const wchar_t *>(order)[0] == L'1';
}

// The text a member returned (`raw` is read after the call), or false
// after its failure, which is reported unshown.
bool TookText(HRESULT hr, BSTR &raw, _bstr_t &text)
{
    if (FAILED(hr)) {
        // Flag 0 shows no message, but the report still uses up a pending suppression.
        provcall::Report(hr, 0);
        return false;
    }
    text = provcall::TakeText(raw);
    return true;
}

} // namespace

void AvailabilityStateText(TQPresenceState state, _bstr_t &text)
{
    if (text.length() > 0)
        return;
    UINT id;
    switch (state) {
    case TQPrsInvalid: id = 456; break;
    case TQPrsOffline: id = 175; break;
    case TQPrsBusy: id = 174; break;
    case TQPrsAway: id = 173; break;
    case TQPrsIdle: id = 178; break;
    case TQPrsAvailable: id = 162; break;
    // Any state without a case of its own gets string 176; TQPrsInvalid has its own, 456.
    default: id = 176; break;
    }
    text = LoadResString(id);
}

// The provider's own text wins. Only when it is empty is the state asked for and named, so a
// contact in TQPrsAway without a text reads as string 173. A failure of either call gives an empty
// text and no message.
_bstr_t ProvContactGetAvailabilityText(ITQContact *obj)
{
    BSTR raw = nullptr;
    _bstr_t text;
    if (!TookText(obj->GetAvailabilityText(&raw), raw, text))
        return provcall::EmptyText();
    if (text.length() == 0) {
        TQPresenceState state = TQPrsInvalid;
        HRESULT hr = obj->GetAvailability(&state);
        if (FAILED(hr))
            return provcall::Text(hr, nullptr, 0);
        AvailabilityStateText(state, text);
    }
    return text;
}

// Falls back step by step: display name, full name, first and last name joined, display user ID.
// With first name "Ann" and last name "Lee" the joined form is "Lee Ann" when string 436 is "1"
// and "Ann Lee" otherwise. A failed display name call ends the chain at once with an empty text.
_bstr_t ProvContactGetDisplayName(ITQContact *obj)
{
    BSTR raw = nullptr;
    _bstr_t name;
    if (!TookText(obj->GetDisplayName(&raw), raw, name))
        return provcall::EmptyText();
    if (name.length() == 0) {
        name = ProvContactGetFullName(obj);
        if (name.length() == 0) {
            _bstr_t first = ProvContactGetFirstName(obj), last = ProvContactGetLastName(obj);
            if (first.length() == 0 && last.length() == 0)
                name = ProvContactGetDisplayUserID(obj);
            else if (LastNameFirst())
                name = first.length() ? last + L" " + first : last;
            else
                name = first.length() ? first + L" " + last : last;
        }
    }
    // A name of one single space counts as no name, so it too gives way to the user ID.
    if (name.length() == 0 || SameText(name, _bstr_t(L" ")))
        name = ProvContactGetDisplayUserID(obj);
    return name;
}

HRESULT ProvUserSetAvailability(ITQUser *obj, TQPresenceState eState, _bstr_t strStatusText, _bstr_t strAutoReply)
{
    if (eState == TQPrsOffline) {
        strStatusText = provcall::EmptyText();
        strAutoReply = provcall::EmptyText();
    } else if (eState == TQPrsAvailable) {
        strAutoReply = provcall::EmptyText();
        // The stock label for "available" is sent as an empty text. AvailabilityStateText puts
        // string 162 back when an empty text is read, so each reader sees the label from its own
        // language library.
        if (SameText(strStatusText, LoadResString(162)))
            strStatusText = provcall::EmptyText();
    }
    HRESULT hr = obj->SetAvailability(eState, static_cast<BSTR>(strStatusText), static_cast<BSTR>(strAutoReply));
    // Flag 1 can show a message box, in which case the call returns only after the user has closed
    // it.
    return provcall::Result(hr, 1);
}

HRESULT ProvUserLookupAvailability(ITQUser *obj, _bstr_t strUserID, BSTR *pstrDN, TQPresenceState *peState,
                                   BSTR *pstrText)
{
    HRESULT hr = obj->LookupAvailability(static_cast<BSTR>(strUserID), pstrDN, peState, pstrText);
    if (FAILED(hr))
        return provcall::Result(hr, 1);
    if (pstrText && SysStringLen(*pstrText) == 0) {
        _bstr_t text;
        // Without a state pointer the text is named as for TQPrsInvalid, string 456.
        AvailabilityStateText(peState ? *peState : TQPrsInvalid, text);
        // The copy is made before the old text is freed: if it raises, *pstrText still holds a
        // valid string. The caller owns whichever string is left there.
        BSTR copy = text.copy();
        SysFreeString(*pstrText);
        *pstrText = copy;
    }
    return hr;
}

_bstr_t ProvReceiveInstantMessageGetSenderName(ITQReceiveInstantMessage *obj)
{
    CComPtr<ITQContact> sender;
    HRESULT hr = obj->GetSender(&sender);
    // A call that succeeds without giving a sender is treated like a failure: E_FAIL is reported
    // with flag 0 and the name is empty.
    if (SUCCEEDED(hr) && sender)
        return ProvContactGetDisplayName(sender);
    return provcall::Text(E_FAIL, nullptr, 0);
}
