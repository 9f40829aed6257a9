// The chat-room side of a conversation window: the provider's room object
// and the room name and topic it caches. Exists only for a chat room; the
// conversation window owns it. GUI thread only.
#ifndef CONVCHAT_H
#define CONVCHAT_H

#include <windows.h>
#include <comdef.h>

#include "tqatlptr.h"
#include "tqcontract.h"

// The chat-room property sheet of the chat-room windows, as the chat record
// opens it; installed by those windows. Without one, room properties do not
// open.
class ChatRoomPropertiesSheet {
public:
    virtual ~ChatRoomPropertiesSheet() {}
    virtual void ClearChatPropsDirty() = 0;
    virtual void SetChatPropsOwner(ITQUser *owner) = 0;
    virtual void SetChatPropsRoomName(const wchar_t *name) = 0;
    virtual void SetChatPropsChat(ITQChat *chat) = 0;
    virtual void ShowChatRoomProperties(HWND parent, int page) = 0;
};
void SetChatRoomPropertiesSheet(ChatRoomPropertiesSheet *sheet);

class CConvChat {
public:
    explicit CConvChat(HWND window) : m_window(window) {}
    virtual ~CConvChat() {}
    CConvChat(const CConvChat &) = delete;
    CConvChat &operator=(const CConvChat &) = delete;

    // Holds `chat` (a reference of its own) in place of the one held so far.
    void SetChat(ITQChat *chat);
    // Gives up the reference held; the member is null afterwards.
    void ReleaseChat();
    ITQChat *GetChat() const { return m_chat; }

    // The cached name, read from the room when it is empty.
    _bstr_t GetRoomName();
    // The room names are equal without regard to case.
    bool MatchesRoomName(const wchar_t *name);
    bool MatchesChat(ITQChat *chat);
    // The user's rights in the room, 0 without a room.
    long GetRights();
    bool CanSend() { return (GetRights() & TQConfRightsSend) != 0; }
    bool CanModerate() { return (GetRights() & TQConfRightsModerator) != 0; }
    long GetMaxParticipants();
    _bstr_t GetDisclaimer();
    bool IsStillMember() const { return m_removed == 0; }
    // String 563 with the room name as the owning window's text.
    void UpdateTitle();
    // Reads the room name again, then the title.
    void Refresh();
    void SetTopic(const wchar_t *topic);
    // String `id`, then " - " and the topic when there is one.
    _bstr_t GetTitleWithTopic(UINT id);
    // The room's property sheet over `parent`, only while a user is signed
    // in.
    void ShowProperties(HWND parent);

    int m_removed = 0;
    _bstr_t m_roomName;
    _bstr_t m_topic;

private:
    void RefreshName();

    HWND m_window;
    CComPtr<ITQChat> m_chat;
};

#endif
