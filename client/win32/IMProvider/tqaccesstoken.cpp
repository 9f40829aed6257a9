// The access token's lifetime and expiry.
#include "tqaccesstoken.h"

#include <cwchar>

void AccessToken::Set(const wchar_t *token, uint32_t now)
{
    // Cleared first, so the early returns below leave no old time or lifetime behind.
    m_text.Assign(nullptr);
    m_setTime = 0;
    m_lifetime = 0;
    if (!token || !*token)
        return;
    m_text.Assign(token);
    m_setTime = now;
    const wchar_t *key = wcsstr(token, L"expires_in=");
    if (!key)
        return;
    // 64 bits hold INT32_MAX * 10 + 9, so clamping after each digit forestalls overflow.
    uint64_t lifetime = 0;
    for (const wchar_t *p = key + wcslen(L"expires_in="); *p >= L'0' && *p <= L'9'; ++p) {
        lifetime = lifetime * 10 + (uint32_t)(*p - L'0');
        if (lifetime > INT32_MAX)
            lifetime = INT32_MAX; // and it stays there
    }
    m_lifetime = (uint32_t)lifetime;
}

bool AccessToken::Expired(uint32_t now) const
{
    if (!m_lifetime)
        return false;
    // Set at 100 and asked at 90, this gives -10: not expired. With a lifetime of 3600, 3600
    // elapsed still passes, 3601 does not.
    const int64_t elapsed = (int64_t)(int32_t)(now - m_setTime);
    return (int64_t)m_lifetime < elapsed;
}
