// The client's automation type library against the automation interface:
// every interface dual and automation-compatible with its methods in their
// slots, dispatch ids and parameters, the events as fired, the enumeration
// values and the creatable class, in each word size the tree builds.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "TQClient.h"
#include "contract_typelib.h"

namespace {

struct ClientInterface {
    const IID *iid;
    const IID *base;
    const char *name;
    const char *baseName;
};
// An entry X yields both &IID_X and the text "X", so that the identifier and the name looked up
// with it cannot drift apart.
const ClientInterface kClientInterfaces[] = {
#define TQC_INTERFACE(name, base) {&IID_##name, &IID_##base, #name, #base},
#define TQC_METHOD(itf, slot, dispid, member, params)
#include "client_members.inc"
#undef TQC_METHOD
#undef TQC_INTERFACE
};

struct ClientMethod {
    // Must equal the name of a row in kClientInterfaces: the tests reach a method through its
    // interface.
    const char *itf;
    int slot;
    MEMBERID dispid;
    const char *member;
    const char *params;
};
const ClientMethod kClientMethods[] = {
#define TQC_INTERFACE(name, base)
#define TQC_METHOD(itf, slot, dispid, member, params) {#itf, slot, dispid, #member, params},
#include "client_members.inc"
#undef TQC_METHOD
#undef TQC_INTERFACE
};

// Needs neither interface nor slot: the events form one dispatch interface, whose members are
// called by id.
struct ClientEvent {
    MEMBERID dispid;
    const char *member;
    const char *params;
};
const ClientEvent kClientEvents[] = {
#define TQC_EVENT(dispid, member, params) {dispid, #member, params},
#include "client_events.inc"
#undef TQC_EVENT
};

const EnumValue kClientEnumValues[] = {
#define TQ_ENUM(type, member, value) {#type, #member, value},
#include "client_enums.inc"
#undef TQ_ENUM
};

// A 64-bit build checks the libraries of both word sizes, a 32-bit build its own alone.
const Library kClientLibraries[] = {
#ifdef _WIN64
    {L"TQClient.tlb", SYS_WIN64, &LIBID_OstrelQuilletClientLib, &CLSID_TQClient, &IID_ITQClient2},
    {L"TQClient32.tlb", SYS_WIN32, &LIBID_OstrelQuilletClientLib, &CLSID_TQClient, &IID_ITQClient2},
#else
    {L"TQClient.tlb", SYS_WIN32, &LIBID_OstrelQuilletClientLib, &CLSID_TQClient, &IID_ITQClient2},
#endif
};

// The vtable half of a dual interface, which COM marshals through the
// library.
const WORD kDualFlags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;

class ClientLibrary : public TypeLibraryTest {
protected:
    // The methods of an interface and of its bases that the table gives.
    static std::vector<const ClientMethod *> MethodsWithBases(const std::string &itf)
    {
        // Stays empty for a name without a row, which is what ends the recursion at a base outside
        // the table. The bases in the table must therefore not form a loop.
        std::vector<const ClientMethod *> out;
        for (const ClientInterface &i : kClientInterfaces) {
            if (itf != i.name)
                continue;
            // Assigned before the interface's own methods are appended, so the base's come first.
            out = MethodsWithBases(i.baseName);
            for (const ClientMethod &m : kClientMethods)
                if (itf == m.itf)
                    out.push_back(&m);
        }
        return out;
    }
};

TEST_P(ClientLibrary, IsVersionTwoInEnglishWithExactlyItsTypes)
{
    TLIBATTR *attr;
    // Up to ReleaseTLibAttr only EXPECT checks follow: a failing ASSERT would return from the test
    // and leave the attributes unreleased.
    ASSERT_HRESULT_SUCCEEDED(lib_->GetLibAttr(&attr));
    EXPECT_TRUE(IsEqualGUID(*GetParam().libid, attr->guid));
    EXPECT_EQ(2, attr->wMajorVerNum);
    EXPECT_EQ(0, attr->wMinorVerNum);
    EXPECT_EQ(0x409u, attr->lcid);
    EXPECT_EQ(GetParam().syskind, attr->syskind);
    lib_->ReleaseTLibAttr(attr);

    BSTR name = nullptr;
    // Index -1 asks for the library's own name instead of a type's. The caller owns the returned
    // BSTR, hence SysFreeString.
    ASSERT_HRESULT_SUCCEEDED(lib_->GetDocumentation(-1, &name, nullptr, nullptr, nullptr));
    EXPECT_EQ("OstrelQuilletClientLib", Narrow(name));
    SysFreeString(name);

    std::map<std::string, TYPEKIND> expected = {{"TQCPresenceState", TKIND_ENUM},
                                                {"TQCTextFormat", TKIND_ENUM},
                                                {"_ITQClientEvents", TKIND_DISPATCH},
                                                {"TQClient", TKIND_COCLASS}};
    for (const ClientInterface &itf : kClientInterfaces)
        expected[itf.name] = TKIND_DISPATCH;  // a dual interface's dispatch half
    std::map<std::string, TYPEKIND> found;
    for (UINT i = 0; i < lib_->GetTypeInfoCount(); ++i) {
        Ref<ITypeInfo> info;
        ASSERT_HRESULT_SUCCEEDED(lib_->GetTypeInfo(i, info.Out()));
        found[NameOf(info.get())] = Attr(info.get())->typekind;
    }
    // Comparing whole maps catches a missing type, an extra one and one of the wrong kind at once.
    EXPECT_EQ(expected, found);
}

// Each interface under its identifier: dual, its vtable half
// automation-compatible, derived from its base with exactly its
// methods in their slots, with their dispatch ids and parameters.
TEST_P(ClientLibrary, EveryInterfaceIsDualWithItsMethodsInOrder)
{
    for (const ClientInterface &itf : kClientInterfaces) {
        SCOPED_TRACE(itf.name);
        Ref<ITypeInfo> dispatch, vtable, base;
        // Goes on with the next interface, whereas a failing ASSERT below ends the whole test with
        // the later interfaces unchecked.
        if (!InfoOf(*itf.iid, dispatch))
            continue;
        {
            Attr attr(dispatch.get());
            EXPECT_EQ(TKIND_DISPATCH, attr->typekind);
            EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
        }
        // Index -1 leads from the dispatch half of a dual interface to its vtable half, where the
        // base and the slots are then read.
        ASSERT_HRESULT_SUCCEEDED(ImplTypeOf(dispatch.get(), -1, vtable));
        {
            Attr attr(vtable.get());
            EXPECT_EQ(TKIND_INTERFACE, attr->typekind);
            // Compared with the mask because both bits must be set: flags of 0x1140 masked with
            // 0x140 give 0x140 and pass, while 0x1040 gives 0x40 and fails, though it is not zero.
            EXPECT_EQ(kDualFlags, attr->wTypeFlags & kDualFlags);
            ASSERT_EQ(1, attr->cImplTypes);
        }
        ASSERT_HRESULT_SUCCEEDED(ImplTypeOf(vtable.get(), 0, base));
        EXPECT_TRUE(IsEqualGUID(*itf.base, Attr(base.get())->guid)) << "base " << NameOf(base.get());

        std::map<std::string, Function> functions = FunctionsOf(vtable.get());
        size_t expected = 0;
        for (const ClientMethod &m : kClientMethods) {
            if (std::string(m.itf) != itf.name)
                continue;
            ++expected;
            ExpectFunction(functions, m.member, m.dispid, m.params, VT_HRESULT, m.slot);
        }
        // Finds members that the table lacks: with three rows and four functions in the library,
        // each row is found but 3 differs from 4. Inherited methods count for the base's own row.
        EXPECT_EQ(expected, functions.size()) << "members";
    }
}

// A late-bound caller finds every method of an interface, its base's
// included, under its dispatch id.
TEST_P(ClientLibrary, NamesResolveToDispatchIdsThroughTheDispatchHalf)
{
    for (const ClientInterface &itf : kClientInterfaces) {
        SCOPED_TRACE(itf.name);
        Ref<ITypeInfo> dispatch;
        if (!InfoOf(*itf.iid, dispatch))
            continue;
        for (const ClientMethod *m : MethodsWithBases(itf.name)) {
            // GetIDsOfNames takes pointers to writable wide text, so the name is copied, each char
            // widened by itself, which suits plain ASCII identifiers.
            std::wstring wide(m->member, m->member + strlen(m->member));
            LPOLESTR names[] = {&wide[0]};
            // Set beforehand so that a failed lookup is not compared with an indeterminate value.
            MEMBERID id = MEMBERID_NIL;
            EXPECT_HRESULT_SUCCEEDED(dispatch->GetIDsOfNames(names, 1, &id)) << m->member;
            EXPECT_EQ(m->dispid, id) << m->member;
        }
    }
}

TEST_P(ClientLibrary, EventsAreAPureDispatchInterfaceWithTheFiredIds)
{
    Ref<ITypeInfo> info;
    ASSERT_TRUE(InfoOf(DIID__ITQClientEvents, info));
    {
        Attr attr(info.get());
        EXPECT_EQ(TKIND_DISPATCH, attr->typekind);
        EXPECT_FALSE(attr->wTypeFlags & TYPEFLAG_FDUAL);
    }
    std::map<std::string, Function> functions = FunctionsOf(info.get());
    EXPECT_EQ(std::size(kClientEvents), functions.size());
    // No slot is passed, and the result is VT_VOID where the dual interfaces' methods have
    // VT_HRESULT.
    for (const ClientEvent &e : kClientEvents)
        ExpectFunction(functions, e.member, e.dispid, e.params, VT_VOID);
}

TEST_P(ClientLibrary, EnumerationsHoldExactlyTheirValues)
{
    ExpectEnumerations(lib_.get(), kClientEnumValues);
}

// Creatable, ITQClient2 by default beside ITQClient, and the events as
// its default source.
TEST_P(ClientLibrary, ClassIsCreatableWithItsDefaultInterfaceAndSource)
{
    Ref<ITypeInfo> cls;
    ASSERT_TRUE(InfoOf(*GetParam().clsid, cls));
    Attr attr(cls.get());
    ASSERT_EQ(TKIND_COCLASS, attr->typekind);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FCANCREATE);
    std::map<std::string, INT> flags;
    for (UINT i = 0; i < attr->cImplTypes; ++i) {
        Ref<ITypeInfo> impl;
        INT f = 0;
        ASSERT_HRESULT_SUCCEEDED(cls->GetImplTypeFlags(i, &f));
        // The index is cast to int because ImplTypeOf also accepts -1, as used above for the
        // vtable half.
        ASSERT_HRESULT_SUCCEEDED(ImplTypeOf(cls.get(), (int)i, impl));
        flags[NameOf(impl.get())] = f;
    }
    // The flags must match exactly: 1 for the default interface, 0 for ITQClient and 1 | 2 = 3 for
    // the events. A further flag on one of them fails as well.
    const std::map<std::string, INT> expected = {
        {"ITQClient2", IMPLTYPEFLAG_FDEFAULT},
        {"ITQClient", 0},
        {"_ITQClientEvents", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
    };
    EXPECT_EQ(expected, flags);
}

// With two libraries in a 64-bit build the six tests run twelve times.
INSTANTIATE_TEST_SUITE_P(Libraries, ClientLibrary, testing::ValuesIn(kClientLibraries), LibraryName);

}  // namespace
