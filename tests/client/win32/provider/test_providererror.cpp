// The engine result map and the last-error pair, recorded inside the
// provider's code and read back through ITQIMProvider.
#include <gtest/gtest.h>

#include "tqprovider.h"
#include "tqproverror.h"

namespace {

// Checks how engine result codes become provider error codes, and that the mapped code and the raw
// engine value can be read back together through the COM interface. Each test records a pair with
// MapEngineError or SetProviderError and compares it with what is read through m_provider. The
// pair belongs to the whole process and SetUp does not reset it, so a test has to record a value
// before it reads one.
class ProviderError : public ::testing::Test {
protected:
    void SetUp() override
    {
        CComObject<CTQIMProvider> *obj = nullptr;
        ASSERT_EQ(S_OK, CComObject<CTQIMProvider>::CreateInstance(&obj));
        m_provider.Attach(static_cast<ITQIMProvider *>(obj));
    }

    // The pair as the client reads it.
    std::pair<LONG, LONG> Last()
    {
        // The value starts at -2 because -1 is a raw value the tests expect, so a getter that
        // answered S_OK without writing would still show up as a mismatch.
        TQErrorCode code = (TQErrorCode)-1;
        LONG value = -2;
        EXPECT_EQ(S_OK, m_provider->GetLastError(&code));
        EXPECT_EQ(S_OK, m_provider->GetLastErrorValue(&value));
        return {(LONG)code, value};
    }

    CComPtr<ITQIMProvider> m_provider;
};

TEST_F(ProviderError, MapsEngineCodesAtTheEdgesOfEveryRange)
{
    const struct {
        long engine;
        TQErrorCode code;
    } cases[] = {
        // The connection range and its four named codes.
        {0x8900, TQErrServerInternal},
        {0x8901, TQErrServerResponse},
        {0x8921, TQErrServerResponse},
        {0x8922, TQSSLRequired},
        {0x8923, TQErrServerResponse},
        {0x8925, TQErrConnectionRefused},
        {0x8926, TQErrUnknownHost},
        {0x8927, TQErrHostNotReachable},
        {0x8928, TQErrServerResponse},
        {0x89FF, TQErrServerResponse},
        {0x8A00, TQErrServerInternal},
        // The library and server codes: the first and last, codes that share
        // a value, and the gaps between them.
        {0xD100, TQErrServerInternal},
        {0xD101, TQErrParameter},
        {0xD102, TQErrMemory},
        {0xD103, TQErrMemory},
        {0xD105, TQErrUserNotFound},
        {0xD10D, TQErrUserNotFound},
        {0xD108, TQErrServerInternal},
        {0xD10B, TQInfoPasswordExpired},
        {0xD10E, TQErrAttrNotFound},
        {0xD118, TQErrAttrNotFound},
        {0xD126, TQErrDuplicateFolder},
        {0xD127, TQErrDuplicateContact},
        {0xD130, TQErrProtocol},
        {0xD15E, TQErrProtocol},
        {0xD131, TQErrServerInternal},
        {0xD132, TQErrServerInternal},
        {0xD133, TQErrServerInternal},
        {0xD13C, TQSessionNotFound},
        {0xD147, TQSessionNotFound},
        {0xD14B, TQUnsupportedClientVersion},
        {0xD171, TQErrServerInternal},
        {0xD178, TQErrMoreFactorsRequired},
        {0xD179, TQErrInsufficientEnrollment},
        {0xD17A, TQErrServerInternal},
        // Codes the engine does not define.
        {1, TQErrServerInternal},
        {0xFFFF, TQErrServerInternal},
        {-1, TQErrServerInternal},
    };
    for (const auto &c : cases) {
        MapEngineError(c.engine);
        // The raw code is compared as well: 0xFFFF must map to TQErrServerInternal and still be
        // read back as 0xFFFF.
        EXPECT_EQ(std::make_pair((LONG)c.code, (LONG)c.engine), Last()) << std::hex << c.engine;
    }
}

TEST_F(ProviderError, SuccessClearsTheCodeAndKeepsTheRawValue)
{
    // A failure has to be recorded first, since a success replaces the code alone: 0xD10C stored
    // here must still be there after MapEngineError(0).
    MapEngineError(0xD10C);
    EXPECT_EQ(std::make_pair((LONG)TQErrPasswordInvalid, 0xD10CL), Last());
    MapEngineError(0);
    EXPECT_EQ(std::make_pair((LONG)TQErrNone, 0xD10CL), Last());
    // Reading changes nothing.
    EXPECT_EQ(std::make_pair((LONG)TQErrNone, 0xD10CL), Last());
}

TEST_F(ProviderError, ProviderErrorsSetTheCodeAndANonZeroRawValue)
{
    SetProviderError(WebConferencingErrAuthFailed, -1);
    EXPECT_EQ(std::make_pair((LONG)WebConferencingErrAuthFailed, -1L), Last());
    // The 0 passed here must be read back as -1, so a client that tests the raw value for zero
    // still sees an error.
    SetProviderError(WebConferencingErrUnknown, 0);
    EXPECT_EQ(std::make_pair((LONG)WebConferencingErrUnknown, -1L), Last());

    // One pair for every provider object of the process.
    CComObject<CTQIMProvider> *other = nullptr;
    ASSERT_EQ(S_OK, CComObject<CTQIMProvider>::CreateInstance(&other));
    CComPtr<ITQIMProvider> second;
    second.Attach(static_cast<ITQIMProvider *>(other));
    // MapEngineError takes no object, so what it records must be visible through a provider
    // created after the fixture's own.
    MapEngineError(0x8926);
    LONG value = 0;
    EXPECT_EQ(S_OK, second->GetLastErrorValue(&value));
    EXPECT_EQ(0x8926, value);

    EXPECT_EQ(E_POINTER, m_provider->GetLastError(nullptr));
    EXPECT_EQ(E_POINTER, m_provider->GetLastErrorValue(nullptr));
}

} // namespace
