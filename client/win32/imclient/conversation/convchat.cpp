/*
 * Answers questions about a chat room from the provider's object and keeps the room name and topic
 * beside it. The name is read when first needed and then served from the cache; Refresh reads it
 * anew. SetChat and ReleaseChat change only the object, so the cached name outlives them. The
 * property sheet is one pointer shared by every CConvChat.
 */
#include "convchat.h"

#include <wchar.h>

#include <vector>

#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "util/bstrtext.h"

namespace {

ChatRoomPropertiesSheet *g_sheet = nullptr;

} // namespace

void SetChatRoomPropertiesSheet(ChatRoomPropertiesSheet *sheet) { g_sheet = sheet; }

void CConvChat::SetChat(ITQChat *chat) { m_chat = chat; }

void CConvChat::ReleaseChat() { m_chat.Release(); }

void CConvChat::RefreshName() { m_roomName = m_chat ? ProvChatGetRoomName(m_chat) : _bstr_t(L""); }

_bstr_t CConvChat::GetRoomName()
{
    // An empty name counts as not read yet, so it is asked for again at each call.
    if (!m_roomName.length())
        RefreshName();
    return m_roomName;
}

bool CConvChat::MatchesRoomName(const wchar_t *name) { return _wcsicmp(Text(GetRoomName()), name ? name : L"") == 0; }

bool CConvChat::MatchesChat(ITQChat *chat)
{
    if (!chat)
        return false;
    _bstr_t name = ProvChatGetRoomName(chat);
    return MatchesRoomName(Text(name));
}

// Without a room no right bit is set, so CanSend and CanModerate say no.
long CConvChat::GetRights() { return m_chat ? ProvChatGetRights(m_chat) : 0; }

long CConvChat::GetMaxParticipants() { return m_chat ? ProvChatGetMaxParticipants(m_chat) : 0; }

_bstr_t CConvChat::GetDisclaimer() { return m_chat ? ProvChatGetDisclaimer(m_chat) : _bstr_t(L""); }

void CConvChat::UpdateTitle()
{
    _bstr_t name = GetRoomName();
    _bstr_t format = LoadResString(IDS_ROOM_CAPTION);
    std::vector<wchar_t> title(format.length() + name.length() + 5, L'\0');
    FormatResText(title.data(), title.size(), Text(format), "s", Text(name));
    if (m_window)
        SetWindowTextW(m_window, title.data());
}

void CConvChat::Refresh()
{
    RefreshName();
    UpdateTitle();
}

void CConvChat::SetTopic(const wchar_t *topic)
{
    m_topic = topic ? topic : L"";
    UpdateTitle();
}

_bstr_t CConvChat::GetTitleWithTopic(UINT id)
{
    _bstr_t title = LoadResString(id);
    if (m_topic.length())
        title += L" - " + m_topic;
    return title;
}

void CConvChat::ShowProperties(HWND parent)
{
    if (!g_providerHolder || !g_sheet)
        return;
    CComPtr<ITQUser> user = g_providerHolder->GetUser();
    if (!user)
        return;
    // The sheet serves one room after another, so its dirty mark, owner, name and room are set
    // before it is shown.
    g_sheet->ClearChatPropsDirty();
    g_sheet->SetChatPropsOwner(user);
    g_sheet->SetChatPropsRoomName(Text(GetRoomName()));
    g_sheet->SetChatPropsChat(m_chat);
    g_sheet->ShowChatRoomProperties(parent, 0);
}
