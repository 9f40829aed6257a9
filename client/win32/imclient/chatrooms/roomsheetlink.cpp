// The properties sheet as a conversation window's room opens it: the
// room's record hands over the user, the name and the room one by one,
// then runs the sheet; what it was given is let go afterwards.
#include "roomprops.h"

#include "conversation/convchat.h"
#include "tqatlptr.h"

namespace {

class ConversationRoomSheet : public ChatRoomPropertiesSheet {
public:
    // The shared record is cleared when the sheet is prepared, which happens
    // only when no other sheet is open.
    void ClearChatPropsDirty() override {}
    void SetChatPropsOwner(ITQUser *owner) override { m_user = owner; }
    void SetChatPropsRoomName(const wchar_t *name) override { m_name = name ? name : L""; }
    void SetChatPropsChat(ITQChat *chat) override { m_chat = chat; }
    void ShowChatRoomProperties(HWND parent, int page) override
    {
        // A window whose room object went (logged off) has nothing to show.
        if (m_user && m_chat && !RoomPropsSheetOpen()) {
            PrepareExistingRoom(m_user, (const wchar_t *)m_name, m_chat);
            ::ShowChatRoomProperties(parent, page);
            RoomPropsClear();
        }
        m_user.Release();
        m_chat.Release();
        m_name = L"";
    }

private:
    CComPtr<ITQUser> m_user;
    CComPtr<ITQChat> m_chat;
    _bstr_t m_name = L"";
};

} // namespace

void InstallRoomPropertiesSheet()
{
    static ConversationRoomSheet sheet;
    SetChatRoomPropertiesSheet(&sheet);
}
