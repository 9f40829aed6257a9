// The module object of a COM server: its instance handle, its type library
// identifier, the lock count that DllCanUnloadNow reads, the object map, and
// the type information of its own TYPELIB resource.
#ifndef TQATLMODULE_H
#define TQATLMODULE_H

#include <windows.h>
#include <oaidl.h>

#include <string>
#include <utility>
#include <vector>

#include "tqatlsync.h"

class CComRegistryOps;

typedef HRESULT(WINAPI *TqCreatorFunc)(void *outer, REFIID iid, void **ppv);
typedef HRESULT(WINAPI *TqUpdateRegistryFunc)(BOOL doRegister);

// One creatable class of the server.
struct TQ_OBJMAP_ENTRY {
    const CLSID *pclsid;
    TqUpdateRegistryFunc updateRegistry;
    TqCreatorFunc createInstance;
};

#define BEGIN_OBJECT_MAP(name) static const TQ_OBJMAP_ENTRY name[] = {
#define OBJECT_ENTRY(clsid, cls) {&clsid, &cls::UpdateRegistry, &cls::_CreatorClass::CreateInstance},
#define END_OBJECT_MAP() {nullptr, nullptr, nullptr}};

class CComModule {
public:
    CComModule();
    virtual ~CComModule();
    CComModule(const CComModule &) = delete;
    CComModule &operator=(const CComModule &) = delete;

    // The module of this binary (the last one constructed).
    static CComModule *Current() { return s_current; }

    HRESULT Init(const TQ_OBJMAP_ENTRY *map, HINSTANCE inst, const GUID *libid = nullptr);
    // Releases the cached type information.
    void Term();

    virtual LONG Lock();
    virtual LONG Unlock();
    LONG GetLockCount() const { return m_lockCount; }

    HINSTANCE GetModuleInstance() const { return m_inst; }
    const GUID &GetTypeLibId() const { return m_libid; }
    const TQ_OBJMAP_ENTRY *GetObjectMap() const { return m_map; }

    // The in-process server entry points.
    HRESULT DllCanUnloadNow();
    HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void **ppv);
    HRESULT DllRegisterServer(BOOL typeLib = TRUE);
    HRESULT DllUnregisterServer(BOOL typeLib = TRUE);

    // Runs the REGISTRY resource `id` of this module; %MODULE% and %LIBID%
    // are always replaced, `extra` adds name/value pairs.
    HRESULT UpdateRegistryFromResource(UINT id, BOOL doRegister,
                                       const std::vector<std::pair<const wchar_t *, const wchar_t *>> &extra = {});
    // (Un)registers the module's embedded type library (TYPELIB 1); the
    // syskind comes from the loaded library.
    HRESULT RegisterTypeLib();
    HRESULT UnRegisterTypeLib();

    // Type information for `iid` from the module's own type library; for a
    // dual interface the vtable part. The library is loaded once; out of
    // memory answers E_OUTOFMEMORY.
    HRESULT GetTypeInfo(REFIID iid, ITypeInfo **out);

    // Registry access of the scripts; tests put a failing writer here.
    CComRegistryOps *m_regOps;

private:
    // Runs the registry script of every class of the object map.
    HRESULT UpdateClasses(BOOL doRegister);
    HRESULT LoadTypeLib(ITypeLib **out);
    HRESULT FindTypeInfo(REFIID iid, ITypeInfo **out);

    static CComModule *s_current;
    HINSTANCE m_inst;
    GUID m_libid;
    const TQ_OBJMAP_ENTRY *m_map;
    LONG m_lockCount;
    CComCriticalSection m_csTypeInfo;
    ITypeLib *m_typeLib;
    std::vector<std::pair<IID, ITypeInfo *>> m_typeInfos;
};

// The full path of a loaded module (null: the program); empty when it
// cannot be had.
std::wstring TqModulePath(HMODULE module);

// Locks and unlocks the current module, if there is one.
inline void TqModuleLock()
{
    if (CComModule *m = CComModule::Current())
        m->Lock();
}
inline void TqModuleUnlock()
{
    if (CComModule *m = CComModule::Current())
        m->Unlock();
}

// The in-process server's DLL entry point and its four exports, over one
// module object and its object map.
#define TQ_INPROC_SERVER_ENTRY_POINTS(module, map, libid)                        \
    extern "C" BOOL WINAPI DllMain(HINSTANCE inst, DWORD reason, LPVOID)         \
    {                                                                            \
        if (reason == DLL_PROCESS_ATTACH) {                                      \
            module.Init(map, inst, libid);                                       \
            DisableThreadLibraryCalls(inst);                                     \
        } else if (reason == DLL_PROCESS_DETACH) {                               \
            module.Term();                                                       \
        }                                                                        \
        return TRUE;                                                             \
    }                                                                            \
    STDAPI DllCanUnloadNow() { return module.DllCanUnloadNow(); }                \
    STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void **ppv)             \
    {                                                                            \
        return module.DllGetClassObject(clsid, iid, ppv);                        \
    }                                                                            \
    STDAPI DllRegisterServer()                                                   \
    try {                                                                        \
        return module.DllRegisterServer();                                       \
    } catch (...) {                                                              \
        return E_OUTOFMEMORY;                                                    \
    }                                                                            \
    STDAPI DllUnregisterServer()                                                 \
    try {                                                                        \
        return module.DllUnregisterServer();                                     \
    } catch (...) {                                                              \
        return E_OUTOFMEMORY;                                                    \
    }

#endif
