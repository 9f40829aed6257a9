// The table of payloads of private messages (see postpayload.h).
#include "postpayload.h"

#include <oleauto.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <vector>

namespace {

// The freer marks which of two sorts an entry is. Set, the table owns the payload until it is
// taken or dropped; null, a LentPayload keeps it. The look-ups test it, so a lent payload cannot
// be taken and an owned one cannot be borrowed.
struct Filed {
    PostedKind kind;
    void *payload;
    PayloadFreer freer; // null: lent
    HWND window;        // the receiver of an owned payload; null for none
};

// Guards g_filed and the random source in NewId. It is not recursive, so a freer that files again
// would deadlock if it ran while the lock is held.
std::mutex g_lock;
std::map<WPARAM, Filed> g_filed;

// A fresh id under the lock: random 32 bits, never 0 and never one in use.
WPARAM NewId()
{
    static std::random_device random;
    WPARAM id = 0;
    // Storing under an id in use would overwrite a live entry and lose its payload; 0 is kept as
    // the answer for nothing filed.
    while (!id || g_filed.count(id))
        id = static_cast<WPARAM>(random());
    return id;
}

// Takes out the owned payloads whose window is gone; the caller frees them
// outside the lock (a freer may file again).
std::vector<Filed> TakeOrphansLocked()
{
    std::vector<Filed> orphans;
    for (auto it = g_filed.begin(); it != g_filed.end();) {
        // Entries without a window cannot be orphaned: they stay until taken, dropped or, when
        // lent, until their LentPayload ends.
        if (it->second.freer && it->second.window && !IsWindow(it->second.window)) {
            orphans.push_back(it->second);
            it = g_filed.erase(it);
        } else {
            ++it;
        }
    }
    return orphans;
}

void FreeAll(const std::vector<Filed> &gone)
{
    for (const Filed &f : gone)
        f.freer(f.payload);
}

// The sweep comes before the new entry is stored, so a payload filed for a window already gone
// survives this call and its id is still good for DropPayload. Lending skips the sweep and so runs
// no freer.
WPARAM File(HWND window, PostedKind kind, void *payload, PayloadFreer freer)
{
    std::vector<Filed> orphans;
    WPARAM id;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (freer)
            orphans = TakeOrphansLocked();
        id = NewId();
        g_filed[id] = {kind, payload, freer, window};
    }
    FreeAll(orphans);
    return id;
}

} // namespace

void FreeMallocPayload(void *payload) { free(payload); }
void ReleasePayload(void *payload) { static_cast<IUnknown *>(payload)->Release(); }
void DeleteTextPayload(void *payload) { delete[] static_cast<wchar_t *>(payload); }
void FreeBstrPayload(void *payload) { SysFreeString(static_cast<BSTR>(payload)); }
void KeepPayload(void *) {}

WPARAM FilePayload(HWND window, PostedKind kind, void *payload, PayloadFreer freer)
{
    // A null freer would file the payload as lent with no LentPayload to remove it, so it is
    // turned down; the caller then still owns the payload.
    return payload && freer ? File(window, kind, payload, freer) : 0;
}

void DropPayload(WPARAM id)
{
    Filed dropped = {};
    {
        std::lock_guard<std::mutex> hold(g_lock);
        auto it = g_filed.find(id);
        if (!id || it == g_filed.end() || !it->second.freer)
            return;
        dropped = it->second;
        g_filed.erase(it);
    }
    dropped.freer(dropped.payload);
}

bool PostPayload(HWND window, UINT message, PostedKind kind, void *payload, PayloadFreer freer, PayloadSlot slot,
                 LPARAM other)
{
    const WPARAM id = FilePayload(window, kind, payload, freer);
    if (!id)
        return false;
    const bool inW = slot == InWParam;
    // PostMessageW with a null window would post to the calling thread's own queue, so that case
    // counts as a failed post.
    if (window && PostMessageW(window, message, inW ? id : (WPARAM)other, inW ? other : (LPARAM)id))
        return true;
    // Goes by id, not by pointer: if another thread's filing has swept the entry meanwhile, the id
    // finds nothing and the payload is not freed twice.
    DropPayload(id);
    return false;
}

void *TakePostedPayload(PostedKind kind, WPARAM id)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_filed.find(id);
    // A wrong kind leaves the entry where it is, for a receiver that asks for the right one.
    if (!id || it == g_filed.end() || it->second.kind != kind || !it->second.freer)
        return nullptr;
    void *payload = it->second.payload;
    g_filed.erase(it);
    return payload;
}

// The lock ends with the call, so the pointer holds only until the payload is taken, dropped or
// swept.
const void *PeekPostedPayload(PostedKind kind, WPARAM id)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_filed.find(id);
    return id && it != g_filed.end() && it->second.kind == kind && it->second.freer ? it->second.payload : nullptr;
}

LentPayload::LentPayload(PostedKind kind, const void *payload)
    : m_id(payload ? File(nullptr, kind, const_cast<void *>(payload), nullptr) : 0)
{
}

LentPayload::~LentPayload()
{
    if (!m_id)
        return;
    std::lock_guard<std::mutex> hold(g_lock);
    g_filed.erase(m_id);
}

const void *BorrowPayload(PostedKind kind, WPARAM id)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_filed.find(id);
    return id && it != g_filed.end() && it->second.kind == kind && !it->second.freer ? it->second.payload : nullptr;
}
