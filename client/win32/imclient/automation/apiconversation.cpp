// The automation conversation object (see apiobjects.h).
#include "apiobjects.h"
#include "core/proverrorhook.h"

#include "broadcast/bcastwindows.h"
#include "convwnd/convwindows.h"
#include "convwnd/convwnd.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/eventwindows.h"
#include "provcalls.h"
#include "util/textfile.h"

CConversationWnd *ApiWindowFromHandle(HWND window)
{
    if (CConversationWnd *conversation = ConversationFromHandle(window))
        return conversation;
    for (int i = 0; window && CBroadcastWindows::At(i); i++)
        if (CBroadcastWindows::At(i)->m_hWnd == window)
            return CBroadcastWindows::At(i);
    return nullptr;
}

HRESULT CTQCConversation::Make(HWND window, ITQCConversation2 **out)
{
    CConversationWnd *live = ApiWindowFromHandle(window);
    if (!out || !live)
        return E_FAIL;
    CComObject<CTQCConversation> *object = nullptr;
    if (FAILED(CComObject<CTQCConversation>::CreateInstance(&object)))
        return E_FAIL;
    object->m_window = window;
    object->m_conference = live->GetConference();
    HRESULT hr = object->QueryInterface(IID_ITQCConversation2, reinterpret_cast<void **>(out));
    object->Release();
    return SUCCEEDED(hr) ? S_OK : E_FAIL;
}

// A closed window's handle finds nothing in the registry (a handle used
// again by some other window is not a registered conversation either); the
// conversation's conference may have a window of its own again.
CConversationWnd *CTQCConversation::Window()
{
    CConversationWnd *window = ApiWindowFromHandle(m_window);
    if (window && !m_conference)
        m_conference = window->GetConference();
    if (!window && m_conference) {
        m_window = FindConferenceWindow(m_conference);
        window = ApiWindowFromHandle(m_window);
    }
    if (!window)
        m_window = nullptr;
    return window;
}

HRESULT CTQCConversation::PostCommand(WORD command)
{
    CConversationWnd *window = Window();
    if (!window)
        return E_FAIL;
    window->PostMessageW(WM_COMMAND, MAKEWPARAM(command, 0), 0);
    return S_OK;
}

// The text goes through the window's own send path, as if typed; a text
// that was not sent (the provider refused it, nobody is there to receive
// it, the user is offline) is an error for the caller, who reads the
// provider's error through GetLastError.
STDMETHODIMP CTQCConversation::SendInstantMessage(TQCTextFormat, BSTR text)
{
    QuietProviderErrors quietErrors;
    CConversationWnd *window = Window();
    if (!window)
        return E_FAIL;
    window->Compose().SetText(text ? text : L"");
    return window->SendNow() ? quietErrors.Result(S_OK) : E_FAIL;
}

// Objects handed out are never invitations.
STDMETHODIMP CTQCConversation::IsInvitation(long *invite)
{
    QuietProviderErrors quietErrors;
    if (!invite)
        return E_INVALIDARG;
    *invite = 0;
    return S_OK;
}

STDMETHODIMP CTQCConversation::Join() { return E_FAIL; }
STDMETHODIMP CTQCConversation::Reject() { return E_FAIL; }

STDMETHODIMP CTQCConversation::GetName(BSTR *name) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    if (!name)
        return E_INVALIDARG;
    *name = nullptr;
    Window();
    if (!m_conference)
        return E_FAIL;
    return ApiOutText(ProvConferenceGetName(m_conference), name);
}
TQ_COM_CATCH

HRESULT CTQCConversation::Flag(long (*read)(ITQConference *), long *out)
{
    QuietProviderErrors quietErrors;
    if (!out)
        return E_INVALIDARG;
    *out = 0;
    Window();
    if (!m_conference)
        return E_FAIL;
    *out = read(m_conference) ? 1 : 0;
    return S_OK;
}

STDMETHODIMP CTQCConversation::IsLogged(long *logged) { return Flag(ProvConferenceIsLogged, logged); }
STDMETHODIMP CTQCConversation::IsChat(long *chat) { return Flag(ProvConferenceIsChat, chat); }
STDMETHODIMP CTQCConversation::IsBroadcast(long *broadcast) { return Flag(ProvConferenceIsBroadcast, broadcast); }
STDMETHODIMP CTQCConversation::IsSystemBroadcast(long *broadcast)
{
    QuietProviderErrors quietErrors;
    return Flag(ProvConferenceIsSystemBroadcast, broadcast);
}

STDMETHODIMP CTQCConversation::GetParticipantCount(long *count)
{
    QuietProviderErrors quietErrors;
    if (!count)
        return E_INVALIDARG;
    *count = 0;
    Window();
    if (!m_conference)
        return E_FAIL;
    *count = ProvConferenceGetParticipantCount(m_conference);
    return S_OK;
}

STDMETHODIMP CTQCConversation::GetParticipant(long index, ITQCContact2 **contact)
{
    QuietProviderErrors quietErrors;
    if (!contact)
        return E_INVALIDARG;
    *contact = nullptr;
    Window();
    if (!m_conference)
        return E_FAIL;
    CComPtr<ITQContact> found;
    HRESULT hr = ProvConferenceGetParticipant(m_conference, index, &found);
    if (FAILED(hr) || !found)
        return hr;
    return CTQCContact::Make(found, contact);
}

// An empty id opens the window's invite dialog; any other is looked up
// through the provider and invited without a text.
STDMETHODIMP CTQCConversation::Invite(BSTR userId) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    CConversationWnd *window = Window();
    if (!window)
        return E_FAIL;
    if (!userId || !*userId)
        return PostCommand(ID_INVITE);
    if (!g_providerHolder || !g_providerHolder->GetUser())
        return E_FAIL;
    CComPtr<ITQContact> contact = g_providerHolder->LookupUser(_bstr_t(userId));
    if (!contact)
        return E_INVALIDARG;
    // The lookup may have run messages: the window is looked up again.
    window = Window();
    if (!window)
        return E_FAIL;
    window->Invite(contact, nullptr);
    return S_OK;
}
TQ_COM_CATCH

// Not forced: the window may ask to save first.
STDMETHODIMP CTQCConversation::Close()
{
    QuietProviderErrors quietErrors;
    CConversationWnd *window = Window();
    if (!window)
        return E_FAIL;
    window->Close(false);
    return S_OK;
}

// A named file opens with the program the shell associates with it.
STDMETHODIMP CTQCConversation::OpenSavedConversation(BSTR fileName)
{
    QuietProviderErrors quietErrors;
    CConversationWnd *window = Window();
    if (!window)
        return E_FAIL;
    if (!fileName || !*fileName)
        return PostCommand(ID_OPEN_SAVED);
    // Shown as text, as the window's Open command does: never run.
    return window->ShellOpenFile(fileName) ? S_OK : E_FAIL;
}

// A named file gets the transcript's text in UTF-8; a file that cannot be
// written is an error, not a success.
STDMETHODIMP CTQCConversation::SaveConversation(BSTR fileName) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    CConversationWnd *window = Window();
    if (!window)
        return E_FAIL;
    if (!fileName || !*fileName)
        return PostCommand(ID_SAVE_AS);
    _bstr_t transcript;
    window->Record().GetText(transcript);
    TextFile file(fileName);
    file.Write(Utf8(transcript.length() ? (const wchar_t *)transcript : L""));
    return file.Ok() ? S_OK : E_FAIL;
}
TQ_COM_CATCH

STDMETHODIMP CTQCConversation::PrintConversation() { return PostCommand(ID_PRINT); }
STDMETHODIMP CTQCConversation::FontDlg() { return PostCommand(ID_EDIT_FONT); }
STDMETHODIMP CTQCConversation::InviteDlg() { return PostCommand(ID_INVITE); }

// The window's view switches; each changes only what differs.
HRESULT CTQCConversation::Switch(void (CConversationWnd::*apply)(bool), long on)
{
    CConversationWnd *window = Window();
    if (!window)
        return E_FAIL;
    (window->*apply)(on != 0);
    return S_OK;
}

STDMETHODIMP CTQCConversation::ShowControlPanel(long show) { return Switch(&CConversationWnd::ShowControlPanel, show); }
STDMETHODIMP CTQCConversation::ShowToolbar(long show) { return Switch(&CConversationWnd::ShowToolbar, show); }
STDMETHODIMP CTQCConversation::ShowTimestamp(long show) { return Switch(&CConversationWnd::ShowTimestamp, show); }

STDMETHODIMP CTQCConversation::AlwaysOnTop(long top)
{
    QuietProviderErrors quietErrors;
    CConversationWnd *window = Window();
    if (!window)
        return E_FAIL;
    bool now = (window->GetExStyle() & WS_EX_TOPMOST) != 0;
    if (now != (top != 0))
        ::SetWindowPos(window->m_hWnd, top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return S_OK;
}

STDMETHODIMP CTQCConversation::GetComposeText(TQCTextFormat, BSTR *text) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    if (!text)
        return E_INVALIDARG;
    *text = nullptr;
    CConversationWnd *window = Window();
    if (!window)
        return E_FAIL;
    _bstr_t compose;
    window->Compose().GetText(compose);
    return ApiOutText(compose, text);
}
TQ_COM_CATCH

STDMETHODIMP CTQCConversation::SetComposeText(TQCTextFormat, BSTR text)
{
    QuietProviderErrors quietErrors;
    CConversationWnd *window = Window();
    if (!window)
        return E_FAIL;
    window->Compose().SetText(text ? text : L"");
    return S_OK;
}

STDMETHODIMP CTQCConversation::GetText(TQCTextFormat, BSTR *text) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    if (!text)
        return E_INVALIDARG;
    *text = nullptr;
    if (!Window())
        return E_FAIL;
    _bstr_t transcript(TranscriptText(), false);
    return ApiOutText(transcript, text);
}
TQ_COM_CATCH

BSTR CTQCConversation::TranscriptText()
{
    CConversationWnd *window = Window();
    if (!window)
        return nullptr;
    _bstr_t transcript;
    window->Record().GetText(transcript);
    return transcript.copy();
}
