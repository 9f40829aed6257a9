// The provider's and the broker's type libraries against the contract:
// every vtable slot, event dispid, enumeration value and record size, the
// shared identifiers and the two classes, in each word size the tree
// builds. The libraries are loaded from files beside the program.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "IMProvider.h"
#include "imapi.h"

namespace {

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

std::string Narrow(BSTR s)
{
    std::string out;
    for (UINT i = 0; s && i < SysStringLen(s); ++i)
        out += (char)s[i];
    return out;
}

std::string NameOf(ITypeInfo *info, MEMBERID id = MEMBERID_NIL)
{
    BSTR name = nullptr;
    info->GetDocumentation(id, &name, nullptr, nullptr, nullptr);
    std::string out = Narrow(name);
    SysFreeString(name);
    return out;
}

// The type that a type implements or derives from at an index; -1 is the
// vtable half of a dual interface.
HRESULT ImplTypeOf(ITypeInfo *info, int index, Ref<ITypeInfo> &out)
{
    HREFTYPE ref;
    HRESULT hr = info->GetRefTypeOfImplType((UINT)index, &ref);
    return SUCCEEDED(hr) ? info->GetRefTypeInfo(ref, out.Out()) : hr;
}

struct Function {
    MEMBERID memid;
    int slot;  // oVft in pointers: Wine scales a 32-bit library's offsets
    int params;
    VARTYPE result;
};

// The functions of a type by name.
std::map<std::string, Function> FunctionsOf(ITypeInfo *info)
{
    std::map<std::string, Function> out;
    Attr attr(info);
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC *f;
        if (FAILED(info->GetFuncDesc(i, &f)))
            continue;
        out[NameOf(info, f->memid)] = {f->memid, (int)(f->oVft / (SHORT)sizeof(void *)), f->cParams,
                                       f->elemdescFunc.tdesc.vt};
        info->ReleaseFuncDesc(f);
    }
    return out;
}

struct Interface {
    const IID *iid;
    const IID *base;
    const char *name;
};
const Interface kInterfaces[] = {
#define TQ_INTERFACE(name, base) {&IID_##name, &IID_##base, #name},
#define TQ_SLOT(itf, slot, member)
#include "contract_slots.inc"
#undef TQ_SLOT
#undef TQ_INTERFACE
};

struct Slot {
    const char *itf;
    int slot;
    const char *member;
};
const Slot kSlots[] = {
#define TQ_INTERFACE(name, base)
#define TQ_SLOT(itf, slot, member) {#itf, slot, #member},
#include "contract_slots.inc"
#undef TQ_SLOT
#undef TQ_INTERFACE
};

struct Event {
    MEMBERID dispid;
    const char *name;
    int params;
    bool answers;
};
const Event kEvents[] = {
#define TQ_EVENT(dispid, name, argc, answers) {dispid, #name, argc, answers != 0},
#include "contract_events.inc"
#undef TQ_EVENT
};

struct EnumValue {
    const char *type;
    const char *member;
    long value;
};
const EnumValue kEnumValues[] = {
#define TQ_ENUM(type, member, value) {#type, #member, value},
#include "contract_enums.inc"
#undef TQ_ENUM
};

struct Library {
    const wchar_t *file;
    SYSKIND syskind;
    const GUID *libid;
    const CLSID *clsid;      // the library's class
    const IID *defaultItf;   // and its default interface
};

const Library kProviderLibraries[] = {
#ifdef _WIN64
    {L"IMProvider.tlb", SYS_WIN64, &LIBID_QuilletProviderLib, &CLSID_TQIMProvider, &IID_ITQProvider},
    {L"IMProvider32.tlb", SYS_WIN32, &LIBID_QuilletProviderLib, &CLSID_TQIMProvider, &IID_ITQProvider},
#else
    {L"IMProvider.tlb", SYS_WIN32, &LIBID_QuilletProviderLib, &CLSID_TQIMProvider, &IID_ITQProvider},
#endif
};
const Library kBrokerLibraries[] = {
#ifdef _WIN64
    {L"imapi.tlb", SYS_WIN64, &LIBID_QuilletAPILib, &CLSID_TQSession, &IID_ITQSession},
    {L"imapi32.tlb", SYS_WIN32, &LIBID_QuilletAPILib, &CLSID_TQSession, &IID_ITQSession},
#else
    {L"imapi.tlb", SYS_WIN32, &LIBID_QuilletAPILib, &CLSID_TQSession, &IID_ITQSession},
#endif
};

void PrintTo(const Library &library, std::ostream *os)
{
    for (const wchar_t *c = library.file; *c; ++c)
        *os << (char)*c;
}

std::vector<Library> AllLibraries()
{
    std::vector<Library> all(std::begin(kProviderLibraries), std::end(kProviderLibraries));
    all.insert(all.end(), std::begin(kBrokerLibraries), std::end(kBrokerLibraries));
    return all;
}

std::string LibraryName(const testing::TestParamInfo<Library> &info)
{
    std::string name = testing::PrintToString(info.param);
    return name.substr(0, name.find('.'));
}

class TypeLibraryTest : public testing::TestWithParam<Library> {
protected:
    void SetUp() override
    {
        wchar_t path[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring file(path, n);
        file = file.substr(0, file.find_last_of(L"\\/") + 1) + GetParam().file;
        ASSERT_HRESULT_SUCCEEDED(LoadTypeLibEx(file.c_str(), REGKIND_NONE, lib_.Out()));
    }

    // The type of a GUID; fails the test when the library lacks it.
    bool InfoOf(const GUID &guid, Ref<ITypeInfo> &info)
    {
        HRESULT hr = lib_->GetTypeInfoOfGuid(guid, info.Out());
        EXPECT_HRESULT_SUCCEEDED(hr);
        return SUCCEEDED(hr);
    }

    // The type of a name, or null.
    ITypeInfo *InfoNamed(const std::string &name)
    {
        for (UINT i = 0; i < lib_->GetTypeInfoCount(); ++i) {
            ITypeInfo *info;
            if (FAILED(lib_->GetTypeInfo(i, &info)))
                continue;
            if (NameOf(info) == name)
                return info;
            info->Release();
        }
        return nullptr;
    }

    bool Is64() const { return GetParam().syskind == SYS_WIN64; }

    Ref<ITypeLib> lib_;
};

using ContractLibrary = TypeLibraryTest;

TEST_P(ContractLibrary, IdentifierAndWordSizeMatchTheBuild)
{
    TLIBATTR *attr;
    ASSERT_HRESULT_SUCCEEDED(lib_->GetLibAttr(&attr));
    EXPECT_TRUE(IsEqualGUID(attr->guid, *GetParam().libid));
    EXPECT_EQ(GetParam().syskind, attr->syskind);
    lib_->ReleaseTLibAttr(attr);

    const struct {
        const char *name;
        ULONG size32, size64;
    } records[] = {{"TQLoginStruct", 24, 48}, {"TQSSLCertificate", 8, 16}};
    for (const auto &r : records) {
        ITypeInfo *info = InfoNamed(r.name);
        ASSERT_NE(nullptr, info) << r.name;
        {
            Attr a(info);
            EXPECT_EQ(TKIND_RECORD, a->typekind) << r.name;
            EXPECT_EQ(Is64() ? r.size64 : r.size32, a->cbSizeInstance) << r.name;
        }
        info->Release();
    }
}

// Each interface under its shared identifier, derived from its base, with
// exactly its members in their slots.
TEST_P(ContractLibrary, EveryInterfaceMemberIsInItsSlot)
{
    for (const Interface &itf : kInterfaces) {
        SCOPED_TRACE(itf.name);
        Ref<ITypeInfo> info;
        if (!InfoOf(*itf.iid, info))
            continue;
        {
            Attr attr(info.get());
            EXPECT_EQ(TKIND_INTERFACE, attr->typekind);
            ASSERT_EQ(1, attr->cImplTypes);
        }
        Ref<ITypeInfo> base;
        ASSERT_HRESULT_SUCCEEDED(ImplTypeOf(info.get(), 0, base));
        EXPECT_TRUE(IsEqualGUID(*itf.base, Attr(base.get())->guid)) << "base " << NameOf(base.get());

        std::map<std::string, Function> functions = FunctionsOf(info.get());
        size_t expected = 0;
        for (const Slot &s : kSlots) {
            if (std::string(s.itf) != itf.name)
                continue;
            ++expected;
            auto f = functions.find(s.member);
            if (f == functions.end())
                ADD_FAILURE() << s.member << " missing";
            else
                EXPECT_EQ(s.slot, f->second.slot) << s.member;
        }
        EXPECT_EQ(expected, functions.size()) << "members";
    }
}

TEST_P(ContractLibrary, EventsCarryTheirFiredDispids)
{
    Ref<ITypeInfo> info;
    ASSERT_TRUE(InfoOf(DIID__ITQIMProviderEvents, info));
    EXPECT_EQ(TKIND_DISPATCH, Attr(info.get())->typekind);
    std::map<std::string, Function> functions = FunctionsOf(info.get());
    EXPECT_EQ(std::size(kEvents), functions.size());
    for (const Event &e : kEvents) {
        auto f = functions.find(e.name);
        if (f == functions.end()) {
            ADD_FAILURE() << e.name << " missing";
            continue;
        }
        EXPECT_EQ(e.dispid, f->second.memid) << e.name;
        EXPECT_EQ(e.params, f->second.params) << e.name;
        EXPECT_EQ(e.answers ? VT_I4 : VT_VOID, f->second.result) << e.name;
    }
}

TEST_P(ContractLibrary, EnumerationsHoldExactlyTheirValues)
{
    std::map<std::string, std::map<std::string, long>> expected;
    for (const EnumValue &v : kEnumValues)
        expected[v.type][v.member] = v.value;
    for (const auto &type : expected) {
        SCOPED_TRACE(type.first);
        ITypeInfo *info = InfoNamed(type.first);
        if (!info) {
            ADD_FAILURE() << "missing";
            continue;
        }
        std::map<std::string, long> found;
        {
            Attr attr(info);
            EXPECT_EQ(TKIND_ENUM, attr->typekind);
            for (UINT i = 0; i < attr->cVars; ++i) {
                VARDESC *v;
                if (FAILED(info->GetVarDesc(i, &v)))
                    continue;
                found[NameOf(info, v->memid)] = V_I4(v->lpvarValue);
                info->ReleaseVarDesc(v);
            }
        }
        info->Release();
        EXPECT_EQ(type.second, found);
    }
}

// The class's default interface, and the events as its default source.
TEST_P(ContractLibrary, ClassFiresTheEventsAsDefaultSource)
{
    Ref<ITypeInfo> cls;
    ASSERT_TRUE(InfoOf(*GetParam().clsid, cls));
    Attr attr(cls.get());
    ASSERT_EQ(TKIND_COCLASS, attr->typekind);
    ASSERT_EQ(2, attr->cImplTypes);
    bool sawDefault = false, sawSource = false;
    for (UINT i = 0; i < attr->cImplTypes; ++i) {
        INT flags;
        Ref<ITypeInfo> impl;
        ASSERT_HRESULT_SUCCEEDED(cls->GetImplTypeFlags(i, &flags));
        ASSERT_HRESULT_SUCCEEDED(ImplTypeOf(cls.get(), (int)i, impl));
        EXPECT_TRUE(flags & IMPLTYPEFLAG_FDEFAULT);
        const GUID guid = Attr(impl.get())->guid;
        if (flags & IMPLTYPEFLAG_FSOURCE) {
            sawSource = true;
            EXPECT_TRUE(IsEqualGUID(DIID__ITQIMProviderEvents, guid)) << NameOf(impl.get());
        } else {
            sawDefault = true;
            EXPECT_TRUE(IsEqualGUID(*GetParam().defaultItf, guid)) << NameOf(impl.get());
        }
    }
    EXPECT_TRUE(sawDefault);
    EXPECT_TRUE(sawSource);
}

INSTANTIATE_TEST_SUITE_P(Libraries, ContractLibrary, testing::ValuesIn(AllLibraries()), LibraryName);

using ProviderLibrary = TypeLibraryTest;

// The provider class's default interface is the provider interface under
// another identifier: derived from it, adding nothing.
TEST_P(ProviderLibrary, DefaultInterfaceAddsNothingToTheProvider)
{
    Ref<ITypeInfo> info, base;
    ASSERT_TRUE(InfoOf(IID_ITQProvider, info));
    Attr attr(info.get());
    EXPECT_EQ(TKIND_INTERFACE, attr->typekind);
    EXPECT_EQ(0, attr->cFuncs);
    ASSERT_HRESULT_SUCCEEDED(ImplTypeOf(info.get(), 0, base));
    EXPECT_TRUE(IsEqualGUID(IID_ITQIMProvider, Attr(base.get())->guid));
}

INSTANTIATE_TEST_SUITE_P(Libraries, ProviderLibrary, testing::ValuesIn(kProviderLibraries), LibraryName);

using BrokerLibrary = TypeLibraryTest;

// The session interface is dual: its one member has dispid 2 and, in the
// vtable, slot 7 after IUnknown and IDispatch.
TEST_P(BrokerLibrary, SessionInterfaceIsDualWithItsOneMember)
{
    Ref<ITypeInfo> dispatch, vtable;
    ASSERT_TRUE(InfoOf(IID_ITQSession, dispatch));
    {
        Attr attr(dispatch.get());
        EXPECT_EQ(TKIND_DISPATCH, attr->typekind);
        EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
    }
    std::map<std::string, Function> viaDispatch = FunctionsOf(dispatch.get());
    ASSERT_EQ(1u, viaDispatch.count("GetIMProvider"));
    EXPECT_EQ(2, viaDispatch["GetIMProvider"].memid);

    ASSERT_HRESULT_SUCCEEDED(ImplTypeOf(dispatch.get(), -1, vtable));
    EXPECT_EQ(TKIND_INTERFACE, Attr(vtable.get())->typekind);
    std::map<std::string, Function> viaVtable = FunctionsOf(vtable.get());
    ASSERT_EQ(1u, viaVtable.size());
    EXPECT_EQ(7, viaVtable["GetIMProvider"].slot);
    EXPECT_EQ(1, viaVtable["GetIMProvider"].params);
}

INSTANTIATE_TEST_SUITE_P(Libraries, BrokerLibrary, testing::ValuesIn(kBrokerLibraries), LibraryName);

}  // namespace
