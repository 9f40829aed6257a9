// The automation message object (see apiobjects.h).
#include "apiobjects.h"
#include "core/proverrorhook.h"

#include "convwnd/convwindows.h"
#include "convwnd/convwnd.h"
#include "provcalls.h"

// Presents a provider message, a conversation window or both to automation callers, and what is
// present decides what each member can answer. Without a message, GetText falls back to the
// window's compose box, while GetDateTime and GetSenderID fail. With one, those two ask it for the
// received-message interface and still succeed, with an empty result, when it has none.
HRESULT CTQCInstantMessage::Make(ITQInstantMessage *message, ITQCInstantMessage **out)
{
    return Make(message, nullptr, out);
}

HRESULT CTQCInstantMessage::Make(ITQInstantMessage *message, HWND window, ITQCInstantMessage **out)
{
    CComObject<CTQCInstantMessage> *object = nullptr;
    if (FAILED(CComObject<CTQCInstantMessage>::CreateInstance(&object)))
        return E_FAIL;
    object->m_message = message;
    object->m_window = window;
    HRESULT hr = object->QueryInterface(IID_ITQCInstantMessage, reinterpret_cast<void **>(out));
    object->Release();
    return SUCCEEDED(hr) ? S_OK : E_FAIL;
}

STDMETHODIMP CTQCInstantMessage::GetText(TQCTextFormat format, BSTR *text) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    if (!text)
        return E_INVALIDARG;
    *text = nullptr;
    if (!m_message) {
        CConversationWnd *window = ApiWindowFromHandle(m_window);
        // A window that has closed since, or none at all, gives S_OK with a null text, not an
        // error.
        if (!window)
            return S_OK;
        _bstr_t compose;
        window->Compose().GetText(compose);
        return ApiOutText(compose, text);
    }
    // Any format other than TQCFmtRTF is read as plain text.
    return ApiOutText(ProvInstantMessageGetText(m_message, format == TQCFmtRTF ? TQFmtRTF : TQFmtPlain), text);
}
TQ_COM_CATCH

// Made from an id alone, the object has no conversation window.
STDMETHODIMP CTQCInstantMessage::GetConversation(ITQCConversation2 **conversation)
{
    QuietProviderErrors quietErrors;
    if (!conversation)
        return E_INVALIDARG;
    *conversation = nullptr;
    // Only a null handle is caught here; Make refuses one whose window is no longer open.
    return m_window ? CTQCConversation::Make(m_window, conversation) : E_FAIL;
}

STDMETHODIMP CTQCInstantMessage::GetDateTime(DATE *date)
{
    QuietProviderErrors quietErrors;
    if (!date)
        return E_INVALIDARG;
    *date = 0;
    if (!m_message)
        return E_FAIL;
    CComPtr<ITQReceiveInstantMessage> received;
    // A message without this interface leaves *date at 0, so S_OK alone does not prove a real
    // time.
    if (SUCCEEDED(m_message->QueryInterface(IID_ITQReceiveInstantMessage, reinterpret_cast<void **>(&received))))
        *date = ProvReceiveInstantMessageGetDateTime(received);
    return S_OK;
}

STDMETHODIMP CTQCInstantMessage::GetSenderID(BSTR *id) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    if (!id)
        return E_INVALIDARG;
    *id = nullptr;
    if (!m_message)
        return E_FAIL;
    CComPtr<ITQReceiveInstantMessage> received;
    if (FAILED(m_message->QueryInterface(IID_ITQReceiveInstantMessage, reinterpret_cast<void **>(&received))))
        return S_OK;
    // The id handed out is the sender's DN as the provider gives it.
    return ApiOutText(ProvReceiveInstantMessageGetSenderDN(received), id);
}
TQ_COM_CATCH
