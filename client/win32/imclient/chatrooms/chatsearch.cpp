// The chat-room search worker (see chatsearch.h).
#include "chatsearch.h"

#include <commctrl.h>
#include <process.h>

#include <vector>

#include "provcalls.h"
#include "tqatlptr.h"
#include "util/postpayload.h"

namespace {
// How long the worker sleeps between asks while the server is still
// searching, unless its queue or the stop event wakes it first.
const DWORD kStillSearchingWaitMs = 50;
} // namespace

CChatRoomsThreadMgr::CChatRoomsThreadMgr(HWND owner, HWND list) : m_owner(owner), m_list(list)
{
    m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CChatRoomsThreadMgr::~CChatRoomsThreadMgr()
{
    SetSearch(nullptr);
    if (m_thread)
        CloseHandle(m_thread);
    if (m_stopEvent)
        CloseHandle(m_stopEvent);
}

ULONG CChatRoomsThreadMgr::AddRef() { return (ULONG)++m_refs; }

ULONG CChatRoomsThreadMgr::Release()
{
    LONG left = --m_refs;
    if (!left)
        delete this;
    return (ULONG)left;
}

bool CChatRoomsThreadMgr::Start(ITQUser *user)
{
    if (m_thread || !m_stopEvent)
        return false;
    AddRef();
    m_user = user;
    if (m_user)
        m_user->AddRef();
    unsigned id = 0;
    m_thread = (HANDLE)_beginthreadex(nullptr, 0, ThreadProc, this, 0, &id);
    if (m_thread)
        return true;
    if (m_user)
        m_user->Release();
    m_user = nullptr;
    m_finished = 1;
    Release();
    return false;
}

void CChatRoomsThreadMgr::Stop()
{
    m_stop = 1;
    if (m_stopEvent)
        SetEvent(m_stopEvent);
}

void CChatRoomsThreadMgr::SetSearch(ITQChatSearch *search)
{
    if (search)
        search->AddRef();
    ITQChatSearch *old;
    {
        CComCritSecLock<CComCriticalSection> hold(m_lock);
        old = m_search;
        m_search = search;
    }
    if (old)
        old->Release();
}

void CChatRoomsThreadMgr::StopSearch()
{
    ITQChatSearch *search;
    {
        CComCritSecLock<CComCriticalSection> hold(m_lock);
        search = m_search;
        m_search = nullptr;
    }
    if (search) {
        ProvChatSearchStop(search);
        search->Release();
    }
}

bool CChatRoomsThreadMgr::PumpOwnQueue()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            return false;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

unsigned __stdcall CChatRoomsThreadMgr::ThreadProc(void *self)
{
    CChatRoomsThreadMgr *mgr = static_cast<CChatRoomsThreadMgr *>(self);
    ITQUser *user = mgr->m_user;
    mgr->m_user = nullptr;
    HRESULT hr = mgr->Run(user);
    if (user)
        user->Release();
    // The window may be gone: then nothing takes the post, and the
    // manager goes with the last reference below.
    PostMessageW(mgr->m_owner, WM_CHATROOM_SEARCHED, 0, (LPARAM)hr);
    mgr->SetSearch(nullptr);
    mgr->m_finished = 1;
    mgr->Release();
    return 0;
}

HRESULT CChatRoomsThreadMgr::Run(ITQUser *user)
{
    Sleep(0);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    if (!user)
        return E_FAIL;
    CComPtr<ITQChatSearch> search;
    if (FAILED(ProvUserCreateChatSearch(user, &search)) || !search)
        return E_FAIL;
    if (FAILED(ProvChatSearchSearch(search)))
        return E_FAIL;
    SetSearch(search);
    return ReadResults();
}

HRESULT CChatRoomsThreadMgr::WaitForBatch(ITQChatResult **batch)
{
    for (;;) {
        CComPtr<ITQChatSearch> search;
        {
            CComCritSecLock<CComCriticalSection> hold(m_lock);
            search = m_search;
        }
        if (!search)
            return S_OK;
        HRESULT hr = ProvChatSearchGetResult(search, batch);
        if (SUCCEEDED(hr) && *batch)
            return hr;
        if (SUCCEEDED(hr)) {
            // Still searching: sleep until the stop event, a message of
            // this thread or the next ask, rather than asking at once.
            if (!IsStopping())
                MsgWaitForMultipleObjects(1, &m_stopEvent, FALSE, kStillSearchingWaitMs, QS_ALLINPUT);
            if (!PumpOwnQueue() || IsStopping()) {
                StopSearch();
                return S_OK;
            }
            continue;
        }
        if (hr == RPC_E_TIMEOUT && IsStopping())
            StopSearch();
        return hr;
    }
}

HRESULT CChatRoomsThreadMgr::ReadResults()
{
    int timeouts = 0;
    for (;;) {
        CComPtr<ITQChatResult> batch;
        HRESULT hr = WaitForBatch(&batch);
        if (hr == RPC_E_TIMEOUT && !IsStopping()) {
            if (++timeouts < kChatSearchMaxTimeouts)
                continue;
            StopSearch();
            return RPC_E_TIMEOUT;
        }
        if (FAILED(hr) || !batch)
            return hr;
        const long count = ProvChatResultGetCount(batch);
        const bool last = count <= 0;
        // The hint covers the rows already listed as well: a batch's own
        // count alone would be below the list's size after the first one.
        if (!last && !IsStopping()) {
            m_hinted += count;
            SendMessageW(m_list, LVM_SETITEMCOUNT, (WPARAM)m_hinted, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
        }
        std::vector<ChatRoomRecord> records;
        std::vector<_bstr_t> names;
        records.reserve(count > 0 ? count : 0);
        names.reserve(count > 0 ? count : 0);
        for (long i = 0; i < count && !IsStopping(); i++) {
            ITQChat *chat = nullptr;
            if (FAILED(ProvChatResultGetChat(batch, i, &chat)) || !chat)
                continue;
            names.push_back(ProvChatGetRoomName(chat));
            records.push_back({chat, names.back().GetBSTR(), ProvChatGetParticipantCount(chat)});
        }
        // The window takes the chats it lists; a stopped search sends
        // nothing, and what nobody took is released here.
        if (!records.empty() && !IsStopping()) {
            LentPayload lent(PostedFoundRooms, records.data());
            SendMessageW(m_owner, WM_CHATROOM_FOUND, lent.Id(), (LPARAM)records.size());
        }
        for (ChatRoomRecord &record : records)
            if (record.chat)
                record.chat->Release();
        if (IsStopping() || last)
            return S_OK;
    }
}
