// AccessToken: the token a web sign-in page gave, passed with the next
// engine sign-ins until its lifetime ("expires_in=" in the token) runs out.
#ifndef TQACCESSTOKEN_H
#define TQACCESSTOKEN_H

#include <windows.h>

#include <cstdint>

#include "tqsecret.h"

class AccessToken {
public:
    // Replaces the token (null or empty clears it) at engine GMT second
    // `now`. The lifetime is the run of decimal digits right after the
    // first "expires_in=", saturating at the largest signed 32-bit value; without
    // the key or a digit the token has no lifetime.
    void Set(const wchar_t *token, uint32_t now);
    void Clear() { Set(nullptr, 0); }
    // A token with a lifetime has expired once more seconds than the
    // lifetime have passed since it was set (compared signed, as the
    // engine's clock may step back).
    bool Expired(uint32_t now) const;

    const wchar_t *Text() const { return m_text.c_str(); }
    uint32_t SetTime() const { return m_setTime; }
    uint32_t Lifetime() const { return m_lifetime; }

private:
    CTQSecret m_text;
    uint32_t m_setTime = 0;
    uint32_t m_lifetime = 0; // 0: none known
};

#endif
