// UserLookupCache: the process-wide table of user id to DN answers, negative
// ones included (an empty DN), and the presence subscriptions of users who
// are looked up often but are not in the contact list. Used only from the
// threads that call the provider's members, so it has no lock.
#ifndef TQLOOKUP_H
#define TQLOOKUP_H

#include <windows.h>

#include <cstdint>
#include <string>

#include "tqenv2.h"

struct UserLookupEntry {
    std::wstring id;
    std::wstring dn; // empty: the id does not resolve
    DWORD tick;      // last use
    uint32_t uses;
    uint32_t subscribed;

    // Subscribes to the DN's presence unless it is the user's own DN.
    void Subscribe(RKMM_HANDLE user);
    void Unsubscribe(RKMM_HANDLE user);
    bool IsOwnDN(RKMM_HANDLE user) const;
    bool IsInContactList(RKMM_HANDLE user) const;
};

class UserLookupCache {
public:
    static const int kCapacity = 128;
    static const uint32_t kSubscribeUses = 5; // uses before a subscription
    static const int kMaxSubscribed = 20;

    typedef DWORD(WINAPI *TickSource)();

    UserLookupCache();

    // The DN recorded for `id` (empty for a negative answer). A non-zero
    // `user` other than the table's own clears every subscribed flag (they
    // belonged to the previous session) and becomes the table's user.
    bool Find(RKMM_HANDLE user, const wchar_t *id, std::wstring *dn);
    // Records an answer; a full table gives up the entry least recently
    // used, unsubscribing it when it was subscribed.
    void Add(const wchar_t *id, const wchar_t *dn);
    // Counts a use of `id` and subscribes to it when it is used often.
    void NoteUse(const wchar_t *id);
    // Resolves `id` from the table or the engine; the engine result, or
    // 0xD10D for an id that does not resolve. A `user` of 0 means the
    // table's; without any, the id is its own DN.
    int Lookup(RKMM_HANDLE user, const wchar_t *id, std::wstring *dn);
    // Forgets every entry (at logout); subscriptions end with the session.
    void Clear();

    // Where the last-use ticks come from (GetTickCount unless a test says).
    void SetTickSource(TickSource source) { m_tick = source; }

private:
    int IndexOf(const wchar_t *id) const;

    UserLookupEntry m_entries[kCapacity];
    int m_count;
    RKMM_HANDLE m_user;
    TickSource m_tick;
};

// The provider's table, built when the library loads.
extern UserLookupCache g_userLookupCache;

#endif
