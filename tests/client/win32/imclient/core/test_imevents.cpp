// The provider-event sink base: what it answers and that it never frees
// itself.
#include <gtest/gtest.h>

#include "tqcontract.h"
#include "core/tqimevents.h"

namespace {

class CountingSink : public CIMEvents {
public:
    ~CountingSink() override { ++destroyed; }
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        ++invoked;
        return S_OK;
    }
    int invoked = 0;
    // Shared by all sinks and not reset, so it can be read without an object.
    static inline int destroyed = 0;
};

// The sink is on the stack, so deleting itself at a count of zero would corrupt the test. Its
// count starts at 1: each successful query raises it to 2 and the Release brings it back to 1.
TEST(SinkBase, AnswersTheEventInterfaceAndNeverFreesItself)
{
    CountingSink sink;
    for (const IID *iid : {&IID_IUnknown, &IID_IDispatch, &DIID__ITQIMProviderEvents}) {
        void *p = nullptr;
        ASSERT_EQ(S_OK, sink.QueryInterface(*iid, &p));
        EXPECT_EQ(static_cast<IDispatch *>(&sink), p);
        EXPECT_EQ(1u, sink.Release());
    }
    // Starts as a non-null value, so the check below proves that a refused query clears the
    // pointer.
    void *p = reinterpret_cast<void *>(1);
    EXPECT_EQ(E_NOINTERFACE, sink.QueryInterface(IID_IConnectionPoint, &p));
    EXPECT_EQ(nullptr, p);

    EXPECT_EQ(2u, sink.AddRef());
    EXPECT_EQ(1u, sink.Release());
    // The count reaches zero here, yet the destructor must not have run.
    EXPECT_EQ(0u, sink.Release());
    EXPECT_EQ(0, CountingSink::destroyed);

    UINT count = 7;
    ITypeInfo *info = nullptr;
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(L"x");
    EXPECT_EQ(E_NOTIMPL, sink.GetTypeInfoCount(&count));
    EXPECT_EQ(E_NOTIMPL, sink.GetTypeInfo(0, 0, &info));
    EXPECT_EQ(E_NOTIMPL, sink.GetIDsOfNames(IID_NULL, &name, 1, 0, &id));
    // Calling through the base interface shows that the derived class's override is reached.
    IDispatch *asDispatch = &sink;
    EXPECT_EQ(S_OK, asDispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, sink.invoked);
}

} // namespace
