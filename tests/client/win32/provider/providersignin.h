// The fixture of the provider tests that sign in against the fake engine:
// a provider object with a sink advised, the current user's registry in a
// scratch key, and the program's own IP Helper for the user objects.
#ifndef PROVIDERSIGNIN_H
#define PROVIDERSIGNIN_H

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakecalls.h"
#include "fakeengine.h"
#include "fakeiphelper.h"
#include "providersink.h"
#include "tqlogincache.h"
#include "tqproverror.h"
#include "tqprovider.h"
#include "tqpwcipher.h"
#include "tquser.h"

namespace {

const wchar_t kScratch[] = L"Software\\TqSignInScratch";
const wchar_t kLoginKey[] = L"SOFTWARE\\Ostrel\\Quillet\\Login";

[[maybe_unused]] std::wstring WindowsUser()
{
    wchar_t name[100] = {};
    DWORD size = 100;
    GetUserNameW(name, &size);
    return name;
}

class SignIn : public ProviderFakeTest {
protected:
    void SetUp() override
    {
        ProviderFakeTest::SetUp();
        SetEnvironmentVariableW(L"TQ_IPHELPER", L"program");
        FakeIpReset();
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
        RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(kScratch) + L"\\user").c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &m_user, nullptr);
        // The machine's keys stay: the data protection reads its provider
        // there.
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CURRENT_USER, m_user));
        CComObject<CTQIMProvider> *made = nullptr;
        ASSERT_EQ(S_OK, CComObject<CTQIMProvider>::CreateInstance(&made));
        object = made;
        provider.Attach(made);
        ASSERT_NE(0u, sink.AdviseOn(provider));
        FakeEngineScriptOutNumber("TQCanRememberPassword", 1, 1);
    }
    void TearDown() override
    {
        sink.Clear(); // the objects of the events go back
        sink.Unadvise();
        provider.Release();
        WaitUnlocked(leftLocks);
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegCloseKey(m_user);
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
        SetEnvironmentVariableW(L"TQ_IPHELPER", nullptr);
        ProviderFakeTest::TearDown();
    }
    // A user object that finishes on a thread of its own is done once the
    // module's locks are down to `remaining` (the provider's own, while it
    // lives).
    void WaitUnlocked(LONG remaining = 1)
    {
        for (int i = 0; i < 2000 && module.GetLockCount() > remaining; ++i)
            Sleep(5);
    }

    HRESULT Login(CComPtr<ITQUser> &user, const wchar_t *password = L"pw", const wchar_t *dn = nullptr,
                  LONG save = 1)
    {
        TQLoginStruct login = {SysAllocString(L"im.example"), 7421, SysAllocString(L"ann"),
                               dn ? SysAllocString(dn) : nullptr, save, nullptr};
        CComBSTR secret(password);
        return provider->Login(&login, password ? secret.m_str : nullptr, &user.p);
    }
    std::wstring RegText(const wchar_t *name)
    {
        wchar_t buffer[4200] = {};
        DWORD size = sizeof buffer - sizeof(wchar_t);
        if (RegGetValueW(HKEY_CURRENT_USER, kLoginKey, name, RRF_RT_ANY, nullptr, buffer, &size) != ERROR_SUCCESS)
            return L"(missing)";
        return buffer;
    }
    void WriteRemembered(const std::wstring &saved)
    {
        CachedLogin l;
        l.server = L"im.example";
        l.port = 7421;
        l.userId = L"ann";
        l.userDN = L"cn=ann";
        l.savePassword = 1;
        l.savedPassword = saved;
        ASSERT_EQ(1, WriteLoginCache(l));
    }
    // The user object behind a user interface.
    static CTQUser *Object(ITQUser *user) { return tqUserObjectOf(user); }

    CComPtr<ITQIMProvider> provider;
    CTQIMProvider *object = nullptr;
    ProviderSink sink;
    HKEY m_user = nullptr;
};

// The same with a user signed in.
class SignedIn : public SignIn {
protected:
    void SetUp() override
    {
        SignIn::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(S_OK, Login(user));
        handle = Object(user)->EngineHandle();
        sink.Clear();
    }
    void TearDown() override
    {
        user.Release();
        SignIn::TearDown();
    }
    // The next event the sink receives drops the reference the test holds,
    // which is then the user's last but the event's own.
    void ReleaseUserInNextEvent()
    {
        sink.keep = false;
        m_last = user.Detach();
        sink.onEvent = [this](const ProviderEvent &) {
            if (m_last)
                m_last->Release();
            m_last = nullptr;
        };
    }

    CComPtr<ITQUser> user;
    RKMM_HANDLE handle = 0;

private:
    ITQUser *m_last = nullptr;
};

} // namespace

#endif
