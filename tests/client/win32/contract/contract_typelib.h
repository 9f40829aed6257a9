// Reading type libraries in the contract tests: reference holders, names,
// functions with their slots and parameters, enumeration values, and the
// fixture over a library file that lies beside the test program.
#ifndef CONTRACT_TYPELIB_H
#define CONTRACT_TYPELIB_H

#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <map>
#include <string>

// Holds one COM reference.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    ~Ref()
    {
        if (p_)
            p_->Release();
    }
    T **Out() { return &p_; }
    T *operator->() const { return p_; }
    T *get() const { return p_; }

private:
    T *p_ = nullptr;
};

// A type's attributes, released with it.
class Attr {
public:
    explicit Attr(ITypeInfo *info) : info_(info) { info_->GetTypeAttr(&attr_); }
    Attr(const Attr &) = delete;
    Attr &operator=(const Attr &) = delete;
    ~Attr() { info_->ReleaseTypeAttr(attr_); }
    const TYPEATTR *operator->() const { return attr_; }

private:
    ITypeInfo *info_;
    TYPEATTR *attr_ = nullptr;
};

inline std::string Narrow(BSTR s)
{
    std::string out;
    for (UINT i = 0; s && i < SysStringLen(s); ++i)
        out += (char)s[i];
    return out;
}

inline std::string NameOf(ITypeInfo *info, MEMBERID id = MEMBERID_NIL)
{
    BSTR name = nullptr;
    info->GetDocumentation(id, &name, nullptr, nullptr, nullptr);
    std::string out = Narrow(name);
    SysFreeString(name);
    return out;
}

// The type that a type implements or derives from at an index; -1 is the
// vtable half of a dual interface.
inline HRESULT ImplTypeOf(ITypeInfo *info, int index, Ref<ITypeInfo> &out)
{
    HREFTYPE ref;
    HRESULT hr = info->GetRefTypeOfImplType((UINT)index, &ref);
    return SUCCEEDED(hr) ? info->GetRefTypeInfo(ref, out.Out()) : hr;
}

// A type as the IDL spells it: BSTR, long, TQCTextFormat, ITQCFolder**,
// SAFEARRAY(BYTE).
inline std::string TypeText(ITypeInfo *info, const TYPEDESC &t)
{
    switch (t.vt) {
    case VT_PTR:
        return TypeText(info, *t.lptdesc) + "*";
    case VT_SAFEARRAY:
        return "SAFEARRAY(" + TypeText(info, *t.lptdesc) + ")";
    case VT_USERDEFINED: {
        Ref<ITypeInfo> ref;
        return SUCCEEDED(info->GetRefTypeInfo(t.hreftype, ref.Out())) ? NameOf(ref.get()) : "?";
    }
    case VT_BSTR:
        return "BSTR";
    case VT_I4:
        return "long";
    case VT_UI1:
        return "BYTE";
    case VT_DATE:
        return "DATE";
    case VT_DISPATCH:
        return "IDispatch*";
    default:
        return "vt" + std::to_string(t.vt);
    }
}

struct Function {
    MEMBERID memid;
    int slot;  // oVft in pointers: Wine scales a 32-bit library's offsets
    int params;
    VARTYPE result;
    // The parameters, comma-separated, each as "[out [retval] ]type".
    std::string signature;
};

// The functions of a type by name.
inline std::map<std::string, Function> FunctionsOf(ITypeInfo *info)
{
    std::map<std::string, Function> out;
    Attr attr(info);
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC *f;
        if (FAILED(info->GetFuncDesc(i, &f)))
            continue;
        std::string signature;
        for (SHORT p = 0; p < f->cParams; ++p) {
            const ELEMDESC &e = f->lprgelemdescParam[p];
            USHORT flags = e.paramdesc.wParamFlags;
            if (p)
                signature += ", ";
            if (flags & PARAMFLAG_FOUT)
                signature += (flags & PARAMFLAG_FRETVAL) ? "out retval " : "out ";
            signature += TypeText(info, e.tdesc);
        }
        out[NameOf(info, f->memid)] = {f->memid, (int)(f->oVft / (SHORT)sizeof(void *)), f->cParams,
                                       f->elemdescFunc.tdesc.vt, signature};
        info->ReleaseFuncDesc(f);
    }
    return out;
}

// The members of an enumeration with their values.
inline std::map<std::string, long> EnumValuesOf(ITypeInfo *info)
{
    std::map<std::string, long> found;
    Attr attr(info);
    for (UINT i = 0; i < attr->cVars; ++i) {
        VARDESC *v;
        if (FAILED(info->GetVarDesc(i, &v)))
            continue;
        found[NameOf(info, v->memid)] = V_I4(v->lpvarValue);
        info->ReleaseVarDesc(v);
    }
    return found;
}

// The type of a name in a library, or null.
inline ITypeInfo *InfoNamed(ITypeLib *lib, const std::string &name)
{
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
        ITypeInfo *info;
        if (FAILED(lib->GetTypeInfo(i, &info)))
            continue;
        if (NameOf(info) == name)
            return info;
        info->Release();
    }
    return nullptr;
}

// The path of a file in the test program's folder.
inline std::wstring FileBeside(const wchar_t *file)
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring full(path, n);
    return full.substr(0, full.find_last_of(L"\\/") + 1) + file;
}

// Loads a type library file from the test program's folder, unregistered.
inline HRESULT LoadLibraryBeside(const wchar_t *file, Ref<ITypeLib> &lib)
{
    return LoadTypeLibEx(FileBeside(file).c_str(), REGKIND_NONE, lib.Out());
}

// Expects a function by name, with its dispatch id, parameters, result
// type and, unless -1, vtable slot.
inline void ExpectFunction(const std::map<std::string, Function> &functions, const char *name, MEMBERID memid,
                           const char *signature, VARTYPE result, int slot = -1)
{
    auto f = functions.find(name);
    if (f == functions.end()) {
        ADD_FAILURE() << name << " missing";
        return;
    }
    EXPECT_EQ(memid, f->second.memid) << name;
    EXPECT_EQ(signature, f->second.signature) << name;
    EXPECT_EQ(result, f->second.result) << name;
    if (slot >= 0) {
        EXPECT_EQ(slot, f->second.slot) << name;
    }
}

struct EnumValue {
    const char *type;
    const char *member;
    long value;
};

// Each enumeration of the table holds exactly its members and values.
template <size_t N> void ExpectEnumerations(ITypeLib *lib, const EnumValue (&values)[N])
{
    std::map<std::string, std::map<std::string, long>> expected;
    for (const EnumValue &v : values)
        expected[v.type][v.member] = v.value;
    for (const auto &type : expected) {
        SCOPED_TRACE(type.first);
        ITypeInfo *info = InfoNamed(lib, type.first);
        if (!info) {
            ADD_FAILURE() << "missing";
            continue;
        }
        EXPECT_EQ(TKIND_ENUM, Attr(info)->typekind);
        EXPECT_EQ(type.second, EnumValuesOf(info));
        info->Release();
    }
}

// One type library file of one word size.
struct Library {
    const wchar_t *file;
    SYSKIND syskind;
    const GUID *libid;
    const CLSID *clsid;      // the library's class
    const IID *defaultItf;   // and its default interface
};

inline void PrintTo(const Library &library, std::ostream *os)
{
    for (const wchar_t *c = library.file; *c; ++c)
        *os << (char)*c;
}

inline std::string LibraryName(const testing::TestParamInfo<Library> &info)
{
    std::string name = testing::PrintToString(info.param);
    return name.substr(0, name.find('.'));
}

class TypeLibraryTest : public testing::TestWithParam<Library> {
protected:
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(LoadLibraryBeside(GetParam().file, lib_)); }

    // The type of a GUID; fails the test when the library lacks it.
    bool InfoOf(const GUID &guid, Ref<ITypeInfo> &info)
    {
        HRESULT hr = lib_->GetTypeInfoOfGuid(guid, info.Out());
        EXPECT_HRESULT_SUCCEEDED(hr);
        return SUCCEEDED(hr);
    }

    // The type of a name, or null.
    ITypeInfo *InfoNamed(const std::string &name) { return ::InfoNamed(lib_.get(), name); }

    bool Is64() const { return GetParam().syskind == SYS_WIN64; }

    Ref<ITypeLib> lib_;
};

#endif
