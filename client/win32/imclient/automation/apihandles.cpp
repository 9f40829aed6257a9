// The table of automation identifiers (see apihandles.h).
#include "apihandles.h"

// Keeps one table of windows and one of messages that draw their numbers from a single counter, so
// an id never names an entry in both. Dead windows are dropped when looked up and old messages
// when new ones arrive; Clear empties both but leaves the counter, so old numbers do not come
// straight back.
CApiHandles g_apiHandles;

long CApiHandles::NextId()
{
    // Positive, never 0, skipping numbers still in use after a wrap.
    for (;;) {
        // Wraps before the addition, since LONG_MAX + 1 would overflow.
        m_last = m_last == LONG_MAX ? 1 : m_last + 1;
        bool used = m_windows.count(m_last) != 0;
        for (const auto &m : m_messages)
            used = used || m.first == m_last;
        if (!used)
            return m_last;
    }
}

long CApiHandles::IdForWindow(HWND window)
{
    if (!window || !IsWindow(window))
        return 0;
    for (const auto &w : m_windows)
        if (w.second == window)
            return w.first;
    long id = NextId();
    m_windows[id] = window;
    return id;
}

HWND CApiHandles::WindowFromId(long id)
{
    auto it = m_windows.find(id);
    if (it == m_windows.end())
        return nullptr;
    if (!IsWindow(it->second)) {
        m_windows.erase(it);
        return nullptr;
    }
    return it->second;
}

void CApiHandles::ForgetWindow(HWND window)
{
    // Windows can reuse a handle value, and IsWindow would then accept a stale entry.
    for (auto it = m_windows.begin(); it != m_windows.end();)
        it = it->second == window ? m_windows.erase(it) : std::next(it);
}

long CApiHandles::IdForMessage(ITQInstantMessage *message)
{
    if (!message)
        return 0;
    long id = NextId();
    m_messages.emplace_back(id, CComPtr<ITQInstantMessage>(message));
    while (m_messages.size() > kKeptMessages)
        m_messages.pop_front();
    return id;
}

CComPtr<ITQInstantMessage> CApiHandles::MessageFromId(long id)
{
    for (const auto &m : m_messages)
        if (m.first == id)
            return m.second;
    return CComPtr<ITQInstantMessage>();
}

void CApiHandles::Clear()
{
    m_windows.clear();
    m_messages.clear();
}
