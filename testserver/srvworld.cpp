// Who is signed in, and their presence.
#include "srvworld.h"

namespace tqsrv {

// Changing the user goes through unbindLocked(), so the old user's count drops and its presence
// may vanish. That erases the map entry, hence the iterator is set to end() before it is tested
// again.
bool World::bindLocked(int session, const Binding &binding)
{
    auto it = bound.find(session);
    if (it != bound.end() && it->second.userId != binding.userId) {
        unbindLocked(session);
        it = bound.end();
    }
    if (it != bound.end()) {
        // The same user again on the same session: one session still.
        it->second = binding;
        return users[binding.userId].sessions == 1;
    }
    bound[session] = binding;
    return ++users[binding.userId].sessions == 1;
}

bool World::unbindLocked(int session, Binding *was, bool *last, bool *hadPresence)
{
    auto it = bound.find(session);
    if (it == bound.end()) return false;
    auto user = users.find(it->second.userId);
    // The user's entry goes with its last session, so hadPresence has to be read before the erase.
    // Of two sessions, the first unbound leaves 1 and keeps the presence.
    bool gone = user == users.end() || --user->second.sessions <= 0;
    if (hadPresence) *hadPresence = user != users.end() && user->second.hasPresence;
    if (gone && user != users.end()) users.erase(user);
    if (last) *last = gone;
    // Copied before the erase below destroys the binding.
    if (was) *was = it->second;
    bound.erase(it);
    return true;
}

std::vector<std::pair<int, Binding>> World::sessionsOfLocked(const std::string &userId) const
{
    std::vector<std::pair<int, Binding>> out;
    for (const auto &kv : bound)
        if (kv.second.userId == userId) out.push_back(kv);
    return out;
}

std::shared_ptr<World> srvWorld(Server &server, bool fresh) { return familyState<World>(server, fresh); }

}  // namespace tqsrv
