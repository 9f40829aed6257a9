// A second user signed in through the broker and the provider, for the
// client's live tests.
#ifndef TQ_TEST_LIVEPEER_H
#define TQ_TEST_LIVEPEER_H

#include "eventwindow.h"
#include "fakeprovider.h"
#include "core/msgevents.h"
#include "provcalls.h"

// Another user on a provider of their own, with a sink aimed at a window of
// their own (which trusts the server's certificate).
class Peer {
public:
    ~Peer() { SignOut(); }
    HRESULT SignIn(const wchar_t *id, const wchar_t *password, int port)
    {
        HRESULT hr = session.CoCreateInstance(CLSID_TQSession, nullptr, CLSCTX_INPROC_SERVER);
        if (SUCCEEDED(hr))
            hr = ProvSessionGetIMProvider(session, &provider);
        if (FAILED(hr) || !provider)
            return E_FAIL;
        CComPtr<IConnectionPointContainer> container;
        provider->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container));
        if (!container || FAILED(container->FindConnectionPoint(DIID__ITQIMProviderEvents, &point)) ||
            FAILED(point->Advise(static_cast<IDispatch *>(&sink), &cookie)))
            return E_FAIL;
        RunOnNewThread([&] {
            TQLoginStruct login = {};
            login.strServerAddress = SysAllocString(L"localhost");
            login.lServerPort = port;
            login.strUserID = SysAllocString(id);
            login.strUserDN = SysAllocString(L"");
            hr = ProvIMProviderLogin(provider, &login, password, &user);
        });
        return hr;
    }
    void SignOut()
    {
        if (user)
            ProvUserLogout(user);
        user.Release();
        if (cookie)
            point->Unadvise(cookie);
        cookie = 0;
        point.Release();
        provider.Release();
        session.Release();
    }

    EventWindow window;
    CMsgEvents sink{window.hwnd()};
    CComPtr<ITQSession> session;
    CComPtr<ITQIMProvider> provider;
    CComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    CComPtr<ITQUser> user;
};

#endif
