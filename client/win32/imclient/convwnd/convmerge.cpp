// A conference that shrinks back to two people while the user has another
// two-person window with the same partner: the user is told that the
// conversation goes on there and this window takes no more input; when one
// of the two is left, the other takes input again (see convwnd.h).
#include "convwnd.h"

#include "convtext.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "util/bstrtext.h"

CConversationWnd *CConversationWnd::FindMergePartner(_bstr_t &name)
{
    if (IsBroadcastKind() || IsChatRoom() || m_participants.GetActiveCount() != 2)
        return nullptr;
    return g_imWindows.FindMergeCandidate(this, Text(m_ownUserId), name);
}

void CConversationWnd::HandOverToMergePartner(ITQContact *leaving)
{
    _bstr_t partner;
    if (!leaving || !FindMergePartner(partner))
        return;
    wchar_t text[1024];
    FormatResText(text, ARRAYSIZE(text), Text(LoadResString(IDS_CONVERSATION_MOVED)), "ss",
                  Text(BoundedPeerText(Text(ProvContactGetFullName(leaving)))), Text(BoundedPeerText(Text(partner))));
    ShowMessageBox(text, MB_OK | MB_ICONINFORMATION);
    // The box ran a message loop: the other window may have gone meanwhile.
    _bstr_t still;
    if (!m_destroyed && m_hWnd && IsWindow() && FindMergePartner(still))
        m_compose.SetEnabled(false);
}

void CConversationWnd::LeaveAndWait(long flag)
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (user && m_conference) {
        // The other window with the same partner that handed over to this
        // one takes input again.
        _bstr_t name;
        CConversationWnd *other = FindMergePartner(name);
        if (other && !other->IsComposeWritable())
            other->SetChatInputState();
    }
    if (m_conference)
        ProvConferenceLeave(m_conference, flag);
    for (int i = 0; i < 400 && m_compose.IsTypingNoticePending(); i++)
        Sleep(5);
    m_conference.Release();
    m_compose.SetConference(nullptr);
}
