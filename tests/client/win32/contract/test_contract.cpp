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
#include "contract_typelib.h"
#include "imapi.h"

namespace {

// Holds .tlb files to the interface, slot, event and enumeration lists of the contract, which
// macros expand into the tables below. The tests share one fixture type under three suite names:
// ContractLibrary runs on both products' libraries, ProviderLibrary and BrokerLibrary on one
// product's each, for what the other does not have. A test typically fetches a type by identifier,
// checks its kind, then follows index 0 to its base or reads its functions into a map keyed by
// name. Table rows are looked up in that map, and the sizes are compared to find members the
// tables lack.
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
// The same list as for kInterfaces, with the other macro empty this time. Rows find their
// interface by the text of its name.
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
    // The number of parameters; unlike the client's events, their types are not listed here.
    int params;
    // Whether the handler returns a value to the source: VT_I4 is then expected as the result,
    // otherwise VT_VOID.
    bool answers;
};
const Event kEvents[] = {
#define TQ_EVENT(dispid, name, argc, answers) {dispid, #name, argc, answers != 0},
#include "contract_events.inc"
#undef TQ_EVENT
};

const EnumValue kEnumValues[] = {
#define TQ_ENUM(type, member, value) {#type, #member, value},
#include "contract_enums.inc"
#undef TQ_ENUM
};

// Kept apart from the broker's rows because ProviderLibrary runs on these alone.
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

// Gives four libraries in a 64-bit build and two in a 32-bit one. The copies still point to the
// same static identifiers.
std::vector<Library> AllLibraries()
{
    std::vector<Library> all(std::begin(kProviderLibraries), std::end(kProviderLibraries));
    all.insert(all.end(), std::begin(kBrokerLibraries), std::end(kBrokerLibraries));
    return all;
}

using ContractLibrary = TypeLibraryTest;

TEST_P(ContractLibrary, IdentifierAndWordSizeMatchTheBuild)
{
    TLIBATTR *attr;
    ASSERT_HRESULT_SUCCEEDED(lib_->GetLibAttr(&attr));
    EXPECT_TRUE(IsEqualGUID(attr->guid, *GetParam().libid));
    EXPECT_EQ(GetParam().syskind, attr->syskind);
    lib_->ReleaseTLibAttr(attr);

    // The record sizes depend on the word size, so each has two: TQSSLCertificate takes 8 bytes in
    // a 32-bit library and 16 in a 64-bit one.
    const struct {
        const char *name;
        ULONG size32, size64;
    } records[] = {{"TQLoginStruct", 24, 48}, {"TQSSLCertificate", 8, 16}};
    for (const auto &r : records) {
        // A plain pointer, not a Ref, so the loop has to release it itself.
        ITypeInfo *info = InfoNamed(r.name);
        ASSERT_NE(nullptr, info) << r.name;
        {
            // The inner block ends the life of the attributes before info, from which they were
            // taken, is released.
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
            // Checked before index 0 is followed, so that the base compared below is the single
            // one.
            ASSERT_EQ(1, attr->cImplTypes);
        }
        Ref<ITypeInfo> base;
        // These interfaces are not dual, so index 0 leads straight to the base, without the step
        // through -1.
        ASSERT_HRESULT_SUCCEEDED(ImplTypeOf(info.get(), 0, base));
        EXPECT_TRUE(IsEqualGUID(*itf.base, Attr(base.get())->guid)) << "base " << NameOf(base.get());

        std::map<std::string, Function> functions = FunctionsOf(info.get());
        size_t expected = 0;
        for (const Slot &s : kSlots) {
            if (std::string(s.itf) != itf.name)
                continue;
            ++expected;
            auto f = functions.find(s.member);
            // Recorded without leaving the loop, so that one run names all missing members; the
            // else keeps the end iterator from being read.
            if (f == functions.end())
                ADD_FAILURE() << s.member << " missing";
            else
                EXPECT_EQ(s.slot, f->second.slot) << s.member;
        }
        // The rows were looked up one by one, so only this total shows a member of the library
        // that has no row.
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
            // Without an entry there is nothing to compare, but the remaining events are still
            // checked.
            continue;
        }
        EXPECT_EQ(e.dispid, f->second.memid) << e.name;
        EXPECT_EQ(e.params, f->second.params) << e.name;
        EXPECT_EQ(e.answers ? VT_I4 : VT_VOID, f->second.result) << e.name;
    }
}

TEST_P(ContractLibrary, EnumerationsHoldExactlyTheirValues)
{
    ExpectEnumerations(lib_.get(), kEnumValues);
}

// The class's default interface, and the events as its default source.
TEST_P(ContractLibrary, ClassFiresTheEventsAsDefaultSource)
{
    Ref<ITypeInfo> cls;
    ASSERT_TRUE(InfoOf(*GetParam().clsid, cls));
    Attr attr(cls.get());
    ASSERT_EQ(TKIND_COCLASS, attr->typekind);
    // Together with the two flags at the end this proves one interface of each sort: two entries,
    // and both sorts seen.
    ASSERT_EQ(2, attr->cImplTypes);
    bool sawDefault = false, sawSource = false;
    for (UINT i = 0; i < attr->cImplTypes; ++i) {
        INT flags;
        Ref<ITypeInfo> impl;
        ASSERT_HRESULT_SUCCEEDED(cls->GetImplTypeFlags(i, &flags));
        ASSERT_HRESULT_SUCCEEDED(ImplTypeOf(cls.get(), (int)i, impl));
        // Holds for both entries, since a class has one default among its incoming interfaces and
        // another among its sources.
        EXPECT_TRUE(flags & IMPLTYPEFLAG_FDEFAULT);
        // Copied, because the temporary Attr ends with this statement and the identifier is used
        // after it.
        const GUID guid = Attr(impl.get())->guid;
        if (flags & IMPLTYPEFLAG_FSOURCE) {
            sawSource = true;
            EXPECT_TRUE(IsEqualGUID(DIID__ITQIMProviderEvents, guid)) << NameOf(impl.get());
        } else {
            sawDefault = true;
            EXPECT_TRUE(IsEqualGUID(*GetParam().defaultItf, guid)) << NameOf(impl.get());
        }
    }
    // Without these two checks, a class listing the same interface twice would pass.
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
    // Counts the interface's own functions; the inherited ones belong to the base, whose identity
    // is checked next.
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
    // The dispatch half of a dual interface also lists inherited members, so the member is looked
    // up by name here and the total is left to the vtable half.
    std::map<std::string, Function> viaDispatch = FunctionsOf(dispatch.get());
    ASSERT_EQ(1u, viaDispatch.count("GetIMProvider"));
    // The count is asserted first because operator[] would insert an entry for a missing name.
    EXPECT_EQ(2, viaDispatch["GetIMProvider"].memid);

    ASSERT_HRESULT_SUCCEEDED(ImplTypeOf(dispatch.get(), -1, vtable));
    EXPECT_EQ(TKIND_INTERFACE, Attr(vtable.get())->typekind);
    std::map<std::string, Function> viaVtable = FunctionsOf(vtable.get());
    ASSERT_EQ(1u, viaVtable.size());
    // Slots count from 0: the three methods of IUnknown and the four of IDispatch take 0 to 6.
    EXPECT_EQ(7, viaVtable["GetIMProvider"].slot);
    EXPECT_EQ(1, viaVtable["GetIMProvider"].params);
}

INSTANTIATE_TEST_SUITE_P(Libraries, BrokerLibrary, testing::ValuesIn(kBrokerLibraries), LibraryName);

}  // namespace
