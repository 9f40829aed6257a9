// The table of payloads of posted messages (see postpayload.h).
#include "postpayload.h"

#include <map>
#include <mutex>

namespace {

struct Filed {
    PostedKind kind;
    void *payload;
};

std::mutex g_lock;
std::map<WPARAM, Filed> g_filed;
WPARAM g_lastId;

WPARAM File(PostedKind kind, void *payload)
{
    std::lock_guard<std::mutex> hold(g_lock);
    do
        ++g_lastId;
    while (!g_lastId || g_filed.count(g_lastId));
    g_filed[g_lastId] = {kind, payload};
    return g_lastId;
}

} // namespace

bool PostPayload(HWND window, UINT message, PostedKind kind, void *payload, bool idInWParam)
{
    if (!payload)
        return false;
    const WPARAM id = File(kind, payload);
    if (window && PostMessageW(window, message, idInWParam ? id : 0, idInWParam ? 0 : (LPARAM)id))
        return true;
    TakePostedPayload(kind, id);
    return false;
}

void *TakePostedPayload(PostedKind kind, WPARAM id)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_filed.find(id);
    if (it == g_filed.end() || it->second.kind != kind)
        return nullptr;
    void *payload = it->second.payload;
    g_filed.erase(it);
    return payload;
}

const void *PeekPostedPayload(PostedKind kind, WPARAM id)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_filed.find(id);
    return it != g_filed.end() && it->second.kind == kind ? it->second.payload : nullptr;
}
