// The wrapper base (handle ownership, module lock, texts across the
// boundary), the shared conversions, and the device, attribute and
// certificate objects, in-process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tqattribute.h"
#include "tqconvert.h"
#include "tqdevice.h"
#include "tqproverror.h"
#include "tqsslcert.h"
#include "tqatltestsink.h"
#include "tqwrapper.h"

namespace {

// A release export that records the handles it is given.
std::vector<RKMM_HANDLE> g_released;
// Stores the value before zeroing the caller's variable, so g_released lists the handles in the
// order of their release. A second release through the same variable would show up in the list as
// a 0.
void TQAPI RecordRelease(RKMM_HANDLE *handle)
{
    g_released.push_back(*handle);
    *handle = 0;
}

// The smallest class that can be instantiated on the wrapper base. Its two device methods only
// fill the interface's pure virtuals, since the tests look at the base: handle, reference count
// and module lock.
class CTestWrapper : public CTQWrapper<&RecordRelease>, public ITQDevice {
public:
    BEGIN_COM_MAP(CTestWrapper)
    COM_INTERFACE_ENTRY(ITQDevice)
    TQ_ENGINE_HANDLE_ENTRY()
    END_COM_MAP()
    STDMETHOD(GetDeviceID)(BSTR *) override { return E_NOTIMPL; }
    STDMETHOD(IsMe)(LONG *) override { return E_NOTIMPL; }
};

TEST(ProviderWrapper, OwnsItsHandleReleasesItOnceAndLocksTheModuleWhileItLives)
{
    CComModule module;
    g_released.clear();
    // Two rounds share one list. In the first, releasedBefore is 0 and the last Release adds
    // 0x1234; in the second it is 1 and nothing may be added for the 0 handle, which leaves
    // exactly one entry at the end.
    for (RKMM_HANDLE handle : {(RKMM_HANDLE)0x1234, (RKMM_HANDLE)0}) {
        const size_t releasedBefore = g_released.size();
        ITQDevice *obj = reinterpret_cast<ITQDevice *>(1);
        ASSERT_EQ(S_OK, (tqWrapperCreate<CTestWrapper>(handle, &obj, nullptr)));
        ASSERT_TRUE(obj);
        EXPECT_EQ(1, module.GetLockCount());
        // The count goes to 2 and back to 1. The handle must survive this Release; the one that
        // returns 0 gives it back and unlocks the module.
        obj->AddRef();
        EXPECT_EQ(1u, obj->Release());
        EXPECT_EQ(releasedBefore, g_released.size());
        EXPECT_EQ(0u, obj->Release());
        EXPECT_EQ(0, module.GetLockCount());
    }
    // One release for the handle, none for the wrapper without one.
    EXPECT_EQ(std::vector<RKMM_HANDLE>{0x1234}, g_released);
}

TEST(ProviderWrapper, IncomingObjectsGiveTheirHandleOnlyWhenTheyAreTheProvidersOwn)
{
    g_released.clear();
    // The address of the inner pointer goes to the creator, so the holder takes over the creator's
    // one reference without adding its own. The RefCount of 1 expected at the end depends on that.
    CComPtr<ITQDevice> own, ownWithout;
    ASSERT_EQ(S_OK, (tqWrapperCreate<CTestWrapper>(0x77, &own.p, nullptr)));
    ASSERT_EQ(S_OK, (tqWrapperCreate<CTestWrapper>(0, &ownWithout.p, nullptr)));
    CComObject<CTQAttribute> *attr = nullptr;
    ASSERT_EQ(S_OK, CComObject<CTQAttribute>::CreateInstance(&attr));
    CComPtr<ITQAttribute> noHandle;
    // Attach takes over the reference that CreateInstance handed out. Assigning the raw pointer
    // instead would add a second one and leave the object alive after the test.
    noHandle.Attach(attr);
    TestOuter foreign;

    // A wrapper with handle 0 still succeeds, so S_OK alone does not mean there is a handle. The
    // attribute is refused because it gives none, the foreign object even with nullAllowed set:
    // that flag excuses a null pointer and nothing else.
    const struct {
        IUnknown *obj;
        bool nullAllowed;
        HRESULT hr;
        RKMM_HANDLE handle;
    } cases[] = {
        {own, false, S_OK, 0x77},
        {ownWithout, false, S_OK, 0},
        {noHandle, false, E_INVALIDARG, 0},
        {&foreign, true, E_INVALIDARG, 0},
        {nullptr, false, E_INVALIDARG, 0},
        {nullptr, true, S_OK, 0},
    };
    for (const auto &c : cases) {
        // Starts at 5 so that the refused rows, which expect 0, show that the handle is written on
        // failure too.
        RKMM_HANDLE handle = 5;
        EXPECT_EQ(c.hr, tqHandleOf(c.obj, &handle, c.nullAllowed));
        EXPECT_EQ(c.handle, handle);
    }
    // Reading a handle keeps no reference.
    EXPECT_EQ(1u, RefCount(own));
    // The foreign object was asked and refused, and whatever references were taken on the way must
    // have been given back.
    EXPECT_EQ(1, foreign.refs);
}

TEST(ProviderWrapper, EngineResultsAreRecordedByTheMembersRule)
{
    // TqMapAlways records success as well: the code becomes TQErrNone while the value keeps its
    // 777. TqMapOnFailure leaves both alone on 0 and records 0xD101 as TQErrParameter with the raw
    // number as value. TqMapNever touches neither, yet a failing number still comes back as
    // E_FAIL.
    const struct {
        TqLastErrorRule rule;
        int rc;
        HRESULT hr;
        LONG code, value;
    } cases[] = {
        {TqMapAlways, 0, S_OK, TQErrNone, 777},
        {TqMapAlways, 0xD101, E_FAIL, TQErrParameter, 0xD101},
        {TqMapOnFailure, 0, S_OK, TQErrConnection, 777},
        {TqMapOnFailure, 0xD101, E_FAIL, TQErrParameter, 0xD101},
        {TqMapNever, 0, S_OK, TQErrConnection, 777},
        {TqMapNever, 0xD101, E_FAIL, TQErrConnection, 777},
    };
    for (const auto &c : cases) {
        // Sets a known earlier error before each row, because the recorded error outlives a call.
        // A row that expects TQErrConnection and 777 thereby proves that nothing was written.
        SetProviderError(TQErrConnection, 777);
        EXPECT_EQ(c.hr, tqEngineResult(c.rc, c.rule)) << c.rule << " " << c.rc;
        EXPECT_EQ(c.code, (LONG)tqErrorLastCode()) << c.rule << " " << c.rc;
        EXPECT_EQ(c.value, tqErrorLastValue()) << c.rule << " " << c.rc;
    }
}

TEST(ProviderWrapper, TextsCrossTheBoundary)
{
    CComBSTR empty(L""), text(L"ann");
    // Null stays null with either flag. The flag matters for the empty text alone: L"" reaches the
    // engine as it is, or as null when emptyAsNull is set.
    const struct {
        BSTR in;
        bool emptyAsNull;
        const wchar_t *engine;
    } in[] = {
        {nullptr, false, nullptr}, {nullptr, true, nullptr}, {empty, false, L""},
        {empty, true, nullptr},    {text, false, L"ann"},    {text, true, L"ann"},
    };
    for (const auto &c : in) {
        CTQTextIn arg(c.in, c.emptyAsNull);
        if (!c.engine)
            EXPECT_EQ(nullptr, arg.get());
        else
            EXPECT_STREQ(c.engine, arg.get());
    }

    // Out texts stop at their terminator or at the buffer's end.
    const wchar_t unterminated[4] = {L'a', L'b', L'c', L'd'};
    // The first buffer has 7 characters with its final terminator, and the text ends at the inner
    // one after 3. The second has no terminator, so a capacity of 3 must keep the fourth character
    // out. The empty buffer must give an allocated empty string, not null.
    const struct {
        const wchar_t *buffer;
        size_t capacity;
        const wchar_t *text;
    } out[] = {
        {L"abc\0zz", 7, L"abc"},
        {unterminated, 3, L"abc"},
        {L"", 256, L""},
    };
    for (const auto &c : out) {
        BSTR s = nullptr;
        ASSERT_EQ(S_OK, tqTextOut(c.buffer, c.capacity, &s));
        ASSERT_TRUE(s);
        // The length comes from SysStringLen, so characters copied past the terminator would make
        // the comparison fail instead of being hidden by it.
        EXPECT_EQ(std::wstring(c.text), std::wstring(s, SysStringLen(s)));
        SysFreeString(s);
    }
}

TEST(ProviderConvert, PresenceBothWays)
{
    // 0, 7 and -1 lie just outside the engine's range of 1 to 6, and each becomes TQPrsUnknown.
    const struct {
        long engine;
        TQPresenceState presence;
    } toPresence[] = {{1, TQPrsOffline}, {2, TQPrsAvailable}, {3, TQPrsBusy},   {4, TQPrsAway},
                      {5, TQPrsIdle},    {6, TQPrsInvalid},   {0, TQPrsUnknown}, {7, TQPrsUnknown},
                      {-1, TQPrsUnknown}};
    for (const auto &c : toPresence)
        EXPECT_EQ(c.presence, EngineStatusToPresence(c.engine)) << c.engine;
    // The way back is not a full inverse: engine status 6 becomes TQPrsInvalid, but TQPrsInvalid
    // becomes 0. The presence is a long so that the last row can pass a bare 3, which is no
    // presence with an engine status even though 3 is the engine's number for busy.
    const struct {
        long presence;
        long engine;
    } toEngine[] = {{TQPrsOffline, 1}, {TQPrsAvailable, 2}, {TQPrsBusy, 3},    {TQPrsAway, 4}, {TQPrsIdle, 5},
                    {TQPrsInvalid, 0}, {TQPrsUnknown, 0},   {TQPrsBlocked, 0}, {3, 0}};
    for (const auto &c : toEngine)
        EXPECT_EQ(c.engine, PresenceToEngineStatus((TQPresenceState)c.presence)) << c.presence;
}

// Sets the process's time zone for one test and restores it after.
class LocalZone : public ::testing::Test {
protected:
    // Copies the text out of the environment, because the pointer from getenv need not stay good
    // once _putenv changes the variable. An unset TZ is saved as "TZ=", which the Microsoft
    // runtime takes as removing the variable, so it ends up unset again.
    void SetUp() override
    {
        const char *tz = getenv("TZ");
        m_saved = std::string("TZ=") + (tz ? tz : "");
    }
    void TearDown() override
    {
        // The runtime caches the zone, so changing the variable has no effect until _tzset reads
        // it again. Without that call the zone of the last row would leak into later tests.
        _putenv(m_saved.c_str());
        _tzset();
    }
    static void Use(const char *zone)
    {
        _putenv((std::string("TZ=") + zone).c_str());
        _tzset();
    }
    std::string m_saved;
};

TEST_F(LocalZone, EngineSecondsBecomeLocalDates)
{
    const double hour = 1.0 / 24, epoch = 25569; // 1 January 1970 as a DATE
    // 1593561600 seconds are 18444 whole days, and 25569 + 18444 = 44013. EST5EDT is 5 hours
    // behind in January but 4 in July, so the offset must belong to the date converted and not to
    // today. CET-1 names no summer time and stays at one hour.
    const struct {
        const char *zone;
        uint32_t seconds;
        double date;
    } cases[] = {
        {"UTC0", 0, epoch},
        {"UTC0", 86399, epoch + 86399.0 / 86400},
        {"CET-1", 0, epoch + hour},
        {"EST5EDT", 0, epoch - 5 * hour},
        // 1 July 2020 00:00 UTC, in summer time on the American coast.
        {"UTC0", 1593561600, 44013},
        {"EST5EDT", 1593561600, 44013 - 4 * hour},
        {"CET-1", 1593561600, 44013 + hour},
    };
    for (const auto &c : cases) {
        Use(c.zone);
        DATE d = -1;
        ASSERT_EQ(S_OK, GmtSecondsToDate(c.seconds, &d)) << c.zone;
        // A DATE is a fraction of a day in a double, so the comparison allows half a second of
        // rounding.
        EXPECT_NEAR(c.date, d, 0.5 / 86400) << c.zone << " " << c.seconds;
    }
}

TEST_F(LocalZone, QueryDatesBecomeEngineSecondsThroughLocalTimeTwice)
{
    const double second = 1.0 / 86400, epoch = 25569;
    // With CET-1, 86400 comes out as 79200, two hours less and not one; with EST5EDT it comes out
    // as 122400, ten hours more. The row 0.2 seconds short of midnight must round up into the next
    // day.
    const struct {
        const char *zone;
        DATE date;
        HRESULT hr;
        uint32_t seconds;
    } cases[] = {
        {"UTC0", epoch + 0.5, S_OK, 43200},
        // To the nearest second.
        {"UTC0", epoch + 10 * second + 0.49 * second, S_OK, 10},
        {"UTC0", epoch + 10 * second + 0.51 * second, S_OK, 11},
        {"UTC0", epoch + 1 - 0.2 * second, S_OK, 86400},
        // 2 January 1970 00:00 local, one zone offset applied twice.
        {"CET-1", epoch + 1, S_OK, 86400 - 2 * 3600},
        {"EST5EDT", epoch + 1, S_OK, 86400 + 2 * 5 * 3600},
        // Before the runtime's first second.
        {"UTC0", 1, E_FAIL, 0},
        {"UTC0", -1.25, E_FAIL, 0},
    };
    for (const auto &c : cases) {
        Use(c.zone);
        // Starts at 7 so that the failing rows show the seconds being set to 0.
        uint32_t seconds = 7;
        EXPECT_EQ(c.hr, DateToQuerySeconds(c.date, &seconds)) << c.zone << " " << c.date;
        EXPECT_EQ(c.seconds, seconds) << c.zone << " " << c.date;
    }
}

TEST(ProviderDevice, WithoutHandleFailsWithoutAskingTheEngine)
{
    CComPtr<ITQDevice> device;
    ASSERT_EQ(S_OK, (tqWrapperCreate<CTQDevice>(0, &device.p, nullptr)));
    // Puts a known error in place first. It must still be there after both calls, which shows that
    // a missing handle is answered before any engine result is recorded.
    SetProviderError(TQErrConnection, 777);
    // A non-null start value that must be replaced: callers can rely on a null text even when the
    // call fails.
    BSTR id = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(E_FAIL, device->GetDeviceID(&id));
    EXPECT_EQ(nullptr, id);
    LONG me = 5;
    EXPECT_EQ(E_FAIL, device->IsMe(&me));
    EXPECT_EQ(0, me);
    // No engine result was recorded.
    EXPECT_EQ(TQErrConnection, tqErrorLastCode());
    EXPECT_EQ(777, tqErrorLastValue());
    // The device has no handle here either, yet the answer is E_POINTER and not E_FAIL, so the out
    // pointer is checked first.
    EXPECT_EQ(E_POINTER, device->IsMe(nullptr));

    CComPtr<IUnknown> other;
    EXPECT_EQ(E_NOINTERFACE, device->QueryInterface(IID_ITQContact, reinterpret_cast<void **>(&other)));
}

TEST(ProviderAttribute, StoresTypeOperationAndACopyOfItsValue)
{
    CComObject<CTQAttribute> *obj = nullptr;
    ASSERT_EQ(S_OK, CComObject<CTQAttribute>::CreateInstance(&obj));
    CComPtr<ITQAttribute> attr;
    attr.Attach(obj);

    // The start values -1 cannot be mistaken for the defaults, so a getter that wrote nothing
    // would be noticed.
    TQAttributeType type = (TQAttributeType)-1;
    TQOperation op = (TQOperation)-1;
    BSTR value = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(S_OK, attr->GetType(&type));
    EXPECT_EQ(TQAttrNone, type);
    EXPECT_EQ(S_OK, attr->GetOperation(&op));
    EXPECT_EQ(TQOpNone, op);
    EXPECT_EQ(S_OK, attr->GetValue(&value));
    EXPECT_EQ(nullptr, value);

    EXPECT_EQ(S_OK, attr->SetType(TQAttrMaxUsers));
    EXPECT_EQ(S_OK, attr->SetOperation(TQOpUpdate));
    CComBSTR given(L"Room 7");
    EXPECT_EQ(S_OK, attr->SetValue(given));
    EXPECT_EQ(S_OK, attr->GetType(&type));
    EXPECT_EQ(TQAttrMaxUsers, type);
    EXPECT_EQ(S_OK, attr->GetOperation(&op));
    EXPECT_EQ(TQOpUpdate, op);
    CComBSTR got;
    EXPECT_EQ(S_OK, attr->GetValue(&got));
    EXPECT_TRUE(got == L"Room 7");
    // Different addresses show that the caller got its own string, which it frees without touching
    // the attribute's.
    EXPECT_NE(given.m_str, got.m_str);

    // Null is a valid value and clears the stored text; the getter then answers S_OK with null, as
    // it does for a new attribute.
    EXPECT_EQ(S_OK, attr->SetValue(nullptr));
    EXPECT_EQ(S_OK, attr->GetValue(&got));
    EXPECT_EQ(nullptr, got.m_str);
}

TEST(ProviderCertificate, HoldsACopyAndRefusesARecordWithoutBytes)
{
    CComObject<CTQSSLCertificate> *obj = nullptr;
    ASSERT_EQ(S_OK, CComObject<CTQSSLCertificate>::CreateInstance(&obj));
    CComPtr<ITQSSLCertificate> cert;
    cert.Attach(obj);

    TQSSLCertificate *held = reinterpret_cast<TQSSLCertificate *>(1);
    LONG size = -1;
    EXPECT_EQ(S_OK, cert->GetCertificate(&held));
    EXPECT_EQ(nullptr, held);
    EXPECT_EQ(S_OK, cert->GetSize(&size));
    EXPECT_EQ(0, size);
    // A missing out pointer is E_FAIL here, unlike the E_POINTER of the device's IsMe.
    EXPECT_EQ(E_FAIL, cert->GetSize(nullptr));

    BYTE der[] = {0x30, 0x82, 0x01};
    TQSSLCertificate given = {der, sizeof(der)};
    ASSERT_EQ(S_OK, cert->SetCertificate(&given));
    // Changes the source after the call. The 0x30 read back below can then come from the object's
    // own copy alone.
    der[0] = 0;
    // The pointer handed out is to a record the object owns: the test does not free it, and a
    // later call returns the same address. It must not be used after the object is gone.
    ASSERT_EQ(S_OK, cert->GetCertificate(&held));
    ASSERT_TRUE(held);
    ASSERT_EQ(3u, held->dwCertificateSize);
    EXPECT_NE(der, held->pbCertificate);
    EXPECT_EQ(0x30, held->pbCertificate[0]);
    EXPECT_EQ(0x01, held->pbCertificate[2]);

    // Nothing to copy from: refused, the held copy stays.
    TQSSLCertificate noBytes = {nullptr, 5};
    // A count of 5 without bytes is refused, and so is a null record. The size of 3 afterwards
    // shows that the arguments are checked before the held copy is given up.
    EXPECT_EQ(E_INVALIDARG, cert->SetCertificate(&noBytes));
    EXPECT_EQ(E_INVALIDARG, cert->SetCertificate(nullptr));
    EXPECT_EQ(S_OK, cert->GetSize(&size));
    EXPECT_EQ(3, size);

    // A zero count empties the object; the record stays the same.
    TQSSLCertificate none = {der, 0};
    // A count of 0 is accepted even with a byte pointer set. The record is changed in place, so a
    // pointer a caller got earlier sees the new size of 0.
    ASSERT_EQ(S_OK, cert->SetCertificate(&none));
    TQSSLCertificate *after = nullptr;
    ASSERT_EQ(S_OK, cert->GetCertificate(&after));
    EXPECT_EQ(held, after);
    EXPECT_EQ(0u, after->dwCertificateSize);
    EXPECT_EQ(S_OK, cert->GetSize(&size));
    EXPECT_EQ(0, size);
}

} // namespace
