// The module object: lock count, class objects, registration and the type
// information of the module's own type library.
#include "tqatlmodule.h"

#include <oleauto.h>

#include <new>
#include <string>

#include "tqatlifkeys.h"
#include "tqatlobject.h"
#include "tqatlreg.h"

// Ties a COM server's object map, registry scripts and embedded type library to one module object,
// which registers itself as current on construction. Init must store the map and instance handle
// before the other calls are of use. Class requests walk the map to build a factory, and
// registration walks it to run each class's script before touching the type library. Type
// information is loaded on first demand and cached under a critical section until Term releases
// it. The lock count, changed by interlocked operations, decides whether the DLL may unload.
CComModule *CComModule::s_current = nullptr;

std::wstring TqModulePath(HMODULE inst)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(inst, &path[0], (DWORD)path.size());
        if (n == 0)
            return std::wstring();
        // A result equal to the buffer size means the path was cut off. With the first
        // 260-character buffer, 259 fits and is trimmed to length, while 260 doubles the buffer to
        // 520 and tries again.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

namespace {

std::wstring GuidText(REFGUID g)
{
    // The braced text form takes 38 characters plus the terminator, so 40 always suffices.
    wchar_t buf[40];
    StringFromGUID2(g, buf, 40);
    return buf;
}

} // namespace

CComModule::CComModule()
    : m_regOps(nullptr), m_inst(nullptr), m_libid(GUID_NULL), m_map(nullptr), m_lockCount(0), m_typeLib(nullptr)
{
    s_current = this;
}

CComModule::~CComModule()
{
    Term();
    // A module constructed later may have taken over the pointer, and it must stay current when
    // this one goes.
    if (s_current == this)
        s_current = nullptr;
}

HRESULT CComModule::Init(const TQ_OBJMAP_ENTRY *map, HINSTANCE inst, const GUID *libid)
{
    m_map = map;
    m_inst = inst;
    m_libid = libid ? *libid : GUID_NULL;
    return S_OK;
}

void CComModule::Term()
{
    CComCritSecLock<CComCriticalSection> lock(m_csTypeInfo);
    for (auto &t : m_typeInfos)
        t.second->Release();
    // Emptying the list and nulling the library make a second Term harmless, which matters because
    // the destructor calls it again after a detach.
    m_typeInfos.clear();
    if (m_typeLib) {
        m_typeLib->Release();
        m_typeLib = nullptr;
    }
}

LONG CComModule::Lock()
{
    return InterlockedIncrement(&m_lockCount);
}

LONG CComModule::Unlock()
{
    return InterlockedDecrement(&m_lockCount);
}

HRESULT CComModule::DllCanUnloadNow()
{
    return m_lockCount == 0 ? S_OK : S_FALSE;
}

HRESULT CComModule::DllGetClassObject(REFCLSID clsid, REFIID iid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // A null map counts as empty; otherwise the entry with the null class pointer ends the walk.
    for (const TQ_OBJMAP_ENTRY *e = m_map; e && e->pclsid; ++e) {
        if (!IsEqualCLSID(clsid, *e->pclsid))
            continue;
        CComClassFactory *f = new (std::nothrow) CComClassFactory(e->createInstance);
        if (!f)
            return E_OUTOFMEMORY;
        HRESULT hr = f->QueryInterface(iid, ppv);
        // The factory starts with one reference and a successful query adds the client's. Dropping
        // the first leaves the client as sole owner, or destroys the factory when the query
        // failed.
        f->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CComModule::UpdateClasses(BOOL doRegister)
{
    for (const TQ_OBJMAP_ENTRY *e = m_map; e && e->pclsid; ++e) {
        // The first failure ends the walk, leaving the entries already handled as they are.
        HRESULT hr = e->updateRegistry(doRegister);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CComModule::DllRegisterServer(BOOL typeLib)
{
    HRESULT hr = UpdateClasses(TRUE);
    return (SUCCEEDED(hr) && typeLib) ? RegisterTypeLib() : hr;
}

HRESULT CComModule::DllUnregisterServer(BOOL typeLib)
{
    HRESULT hr = UpdateClasses(FALSE);
    return (SUCCEEDED(hr) && typeLib) ? UnRegisterTypeLib() : hr;
}

HRESULT CComModule::UpdateRegistryFromResource(UINT id, BOOL doRegister,
                                               const std::vector<std::pair<const wchar_t *, const wchar_t *>> &extra)
{
    std::wstring path = TqModulePath(m_inst);
    if (path.empty())
        return HRESULT_FROM_WIN32(GetLastError());
    CComRegistrar reg(m_regOps);
    reg.AddReplacement(L"MODULE", path.c_str());
    reg.AddReplacement(L"LIBID", GuidText(m_libid).c_str());
    for (const auto &r : extra)
        reg.AddReplacement(r.first, r.second);
    return reg.RunResource(m_inst, id, doRegister);
}

HRESULT TqUpdateClassRegistry(UINT id, REFCLSID clsid, BOOL doRegister)
{
    CComModule *m = CComModule::Current();
    if (!m)
        return E_UNEXPECTED;
    // The replacement list holds bare pointers, so this string has to outlive the call below.
    std::wstring text = GuidText(clsid);
    return m->UpdateRegistryFromResource(id, doRegister, {{L"CLSID", text.c_str()}});
}

HRESULT CComModule::RegisterTypeLib()
{
    std::wstring path = TqModulePath(m_inst);
    ITypeLib *tl = nullptr;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &tl);
    if (FAILED(hr))
        return hr;
    // Interfaces that another library registered stay that library's.
    CInterfaceKeysOfOthers others(tl);
    hr = ::RegisterTypeLib(tl, const_cast<wchar_t *>(path.c_str()), nullptr);
    // Runs even when registration failed, since a partial registration may already have rewritten
    // shared keys.
    others.Restore();
    tl->Release();
    return hr;
}

HRESULT CComModule::UnRegisterTypeLib()
{
    std::wstring path = TqModulePath(m_inst);
    ITypeLib *tl = nullptr;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &tl);
    if (FAILED(hr))
        return hr;
    TLIBATTR *attr = nullptr;
    hr = tl->GetLibAttr(&attr);
    if (SUCCEEDED(hr)) {
        // Nothing to do when this version of the library is not registered.
        wchar_t key[80];
        // Version numbers are written in hexadecimal, as the registry stores them: version 1.10
        // gives a key ending in 1.a.
        wsprintfW(key, L"TypeLib\\%s\\%x.%x", GuidText(attr->guid).c_str(), attr->wMajorVerNum,
                  attr->wMinorVerNum);
        HKEY h;
        // If the key cannot be opened, hr still holds the success of GetLibAttr, so unregistering
        // twice succeeds.
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &h) == ERROR_SUCCESS) {
            RegCloseKey(h);
            // Both snapshots must be read before the call below deletes the interface keys they
            // copy.
            CInterfaceKeysOfOthers others(tl);
            CInterfaceKeysToHandOver shared(tl);
            hr = ::UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid,
                                     attr->syskind);
            others.Restore();
            shared.Restore();
        }
        tl->ReleaseTLibAttr(attr);
    }
    tl->Release();
    return hr;
}

HRESULT CComModule::LoadTypeLib(ITypeLib **out)
{
    // Expects the caller to hold m_csTypeInfo. The pointer handed out is borrowed: the module
    // keeps the only reference, and a failed load is tried again next time.
    if (!m_typeLib) {
        std::wstring path = TqModulePath(m_inst);
        HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &m_typeLib);
        if (FAILED(hr))
            return hr;
    }
    *out = m_typeLib;
    return S_OK;
}

HRESULT CComModule::GetTypeInfo(REFIID iid, ITypeInfo **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Out of memory is an answer here, never an exception through the
    // IDispatch members that ask.
    try {
        return FindTypeInfo(iid, out);
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CComModule::FindTypeInfo(REFIID iid, ITypeInfo **out)
{
    // Held across search, load and insertion, so two threads cannot load the library twice or
    // cache the same interface twice.
    CComCritSecLock<CComCriticalSection> lock(m_csTypeInfo);
    for (auto &t : m_typeInfos)
        if (IsEqualIID(t.first, iid)) {
            t.second->AddRef();
            *out = t.second;
            return S_OK;
        }
    ITypeLib *tl;
    HRESULT hr = LoadTypeLib(&tl);
    if (FAILED(hr))
        return hr;
    ITypeInfo *info = nullptr;
    if (FAILED(hr = tl->GetTypeInfoOfGuid(iid, &info)))
        return hr;
    // A dual interface is called through its vtable part.
    TYPEATTR *attr = nullptr;
    if (SUCCEEDED(info->GetTypeAttr(&attr))) {
        bool dual = attr->typekind == TKIND_DISPATCH && (attr->wTypeFlags & TYPEFLAG_FDUAL);
        info->ReleaseTypeAttr(attr);
        HREFTYPE ref;
        ITypeInfo *vt = nullptr;
        // Index -1 asks a dual dispatch interface for its vtable counterpart. If either step
        // fails, the dispatch description is kept and returned instead.
        if (dual && SUCCEEDED(info->GetRefTypeOfImplType((UINT)-1, &ref)) &&
            SUCCEEDED(info->GetRefTypeInfo(ref, &vt))) {
            info->Release();
            info = vt;
        }
    }
    try {
        // The cache takes over the reference held in info, so the caller needs the extra one added
        // below. When the insertion throws, that single reference goes to the caller instead.
        m_typeInfos.emplace_back(iid, info);
    } catch (const std::bad_alloc &) {
        // Not kept: the caller gets it all the same, and the next call
        // looks it up again.
        *out = info;
        return S_OK;
    }
    info->AddRef();
    *out = info;
    return S_OK;
}
