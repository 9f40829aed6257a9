// The engine's Blowfish, built into the provider for the saved password.
// The provider runs its key schedule and block functions on a context it
// owns. The same source also holds helpers that keep a context behind an
// engine memory handle; the engine's memory manager is not the provider's
// to call, so in this build those helpers are bound to local stand-ins that
// refuse, and the key wipe to the provider's own.
#define RkmemTestAlloc tqBlowfishNoAlloc
#define RkmemTestLock tqBlowfishNoLock
#define RkmmTestUnlock tqBlowfishNoUnlock
#define RkmemTestFreeLocked tqBlowfishNoFree
#define tqMemWipe tqBlowfishWipe
#include "toolkit/blowfish.cpp"
#undef RkmemTestAlloc
#undef RkmemTestLock
#undef RkmmTestUnlock
#undef RkmemTestFreeLocked
#undef tqMemWipe

#include <windows.h>

TQRESULT TQAPI tqBlowfishNoAlloc(uint32_t, RKMM_HANDLE *, int, const char *, uint32_t)
{
    return BF_ERR_ARG;
}

TQRESULT TQAPI tqBlowfishNoLock(RKMM_HANDLE, void **, const char *, uint32_t)
{
    return BF_ERR_ARG;
}

TQRESULT TQAPI tqBlowfishNoUnlock(RKMM_HANDLE, const char *, uint32_t)
{
    return BF_ERR_ARG;
}

TQRESULT TQAPI tqBlowfishNoFree(RKMM_HANDLE *, const char *, uint32_t)
{
    return BF_ERR_ARG;
}

void tqBlowfishWipe(void *p, size_t n)
{
    if (p)
        SecureZeroMemory(p, n);
}
