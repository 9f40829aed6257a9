// The session object: provider enumeration and GetIMProvider.
#include "tqsession.h"

#include <new>

#include "tqprovrec.h"
#include "util/tqregistry.h"

namespace {

const wchar_t kProvidersKey[] = L"SOFTWARE\\Ostrel\\Quillet";

// Whether the provider's "Type" value reads exactly "VOICE"; a value that
// cannot be read (also one over 50 characters) does not.
bool IsVoice(CRegistry &key)
{
    wchar_t type[51] = {};
    DWORD valueType = 0, size = 100;
    return key.QueryValue(L"Type", &valueType, reinterpret_cast<BYTE *>(type), &size) &&
           wcscmp(type, L"VOICE") == 0;
}

} // namespace

void CTQSession::FinalRelease()
{
    // A record the provider is still firing into goes with that event's
    // reference.
    while (CProvider *record = static_cast<CProvider *>(m_providers.RemoveHead())) {
        record->Disconnect();
        record->Release();
    }
}

STDMETHODIMP CTQSession::GetIMProvider(ITQIMProvider **provider)
{
    if (!provider)
        return E_POINTER;
    *provider = nullptr;
    if (!m_enumerated)
        EnumerateProviders();
    for (auto *record = static_cast<CProvider *>(m_providers.GetFirst()); record;
         record = static_cast<CProvider *>(m_providers.GetNext()))
        if (record->m_kind == TQ_PROVIDER_IM) {
            record->m_provider->AddRef();
            *provider = record->m_provider;
            return S_OK;
        }
    return E_FAIL;
}

void CTQSession::EnumerateProviders()
{
    CRegistry providers(HKEY_LOCAL_MACHINE, kProvidersKey);
    for (DWORD index = 0; providers.GetKey(); ++index) {
        wchar_t name[100];
        if (!providers.EnumKey(index, name, 100)) {
            // A name of 100 characters or more is no class id: skip it.
            if (providers.GetLastError() == ERROR_MORE_DATA)
                continue;
            break;
        }
        if (!AddProvider(name))
            break;
    }
    // Never again, also when nothing was found.
    m_enumerated = true;
}

bool CTQSession::AddProvider(const wchar_t *name)
{
    // Only a class id in registry form: a ProgID text would name some other
    // class.
    CLSID clsid;
    ITQIMProvider *provider = nullptr;
    if (name[0] != L'{' || FAILED(IIDFromString(const_cast<wchar_t *>(name), &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ITQIMProvider,
                                reinterpret_cast<void **>(&provider))) ||
        !provider)
        return true;
    CProvider *record = new (std::nothrow) CProvider(this, provider, name);
    if (!record) {
        provider->Release();
        return true;
    }
    record->m_kind = TQ_PROVIDER_IM;

    // A subkey that cannot be opened ends the enumeration after this one.
    wchar_t subKey[160];
    wsprintfW(subKey, L"%s\\%s", kProvidersKey, record->m_name);
    CRegistry key(HKEY_LOCAL_MACHINE, subKey);
    bool more = key.GetKey() != nullptr;
    if (more && IsVoice(key))
        record->m_kind = TQ_PROVIDER_VOICE;

    if (m_providers.AddTail(record) < 0) {
        record->Release();
        return more;
    }
    record->Advise();
    return more;
}
