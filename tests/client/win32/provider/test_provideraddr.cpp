// The network-address monitor in-process against the fake engine, with the
// IP Helper played by a table of addresses the test sets (so notifications
// arrive when the test says, on its own thread), and once against the
// system's own IP Helper.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fakeengine.h"
#include "tqaddrmon.h"

namespace {

// FakeUser hands out this value as its engine handle, and ForcedDown checks that each forced
// disconnect names it.
const RKMM_HANDLE kEngineUser = 0x7001;
// FakeNotify gives this out when a registration succeeds, so finding it in g_ip.cancelled shows
// that the monitor cancelled exactly the registration it was given.
const HANDLE kNotification = reinterpret_cast<HANDLE>(0x4242);

// Builds a row from an address text; a colon in the text selects IPv6. The parsing is done by
// Winsock, so this may only be called between the WSAStartup of SetUp and the WSACleanup of
// TearDown.
MIB_UNICASTIPADDRESS_ROW Row(const wchar_t *address, NET_IFINDEX index)
{
    // Zeroed as a whole, so two rows made from the same text have equal address bytes, unused
    // parts included. RemoveFromTable compares them with memcmp and depends on this.
    MIB_UNICASTIPADDRESS_ROW row = {};
    // Passed in as the room available and overwritten with the length used. The address union is
    // large enough for either family.
    INT size = sizeof row.Address;
    // WSAStringToAddressW takes a writable string, so the constant text is copied first.
    std::wstring text = address;
    const bool v6 = text.find(L':') != std::wstring::npos;
    WSAStringToAddressW(&text[0], v6 ? AF_INET6 : AF_INET, nullptr, reinterpret_cast<LPSOCKADDR>(&row.Address),
                        &size);
    row.InterfaceIndex = index;
    return row;
}

// The IP Helper as the test sets it.
struct FakeIpHelper {
    // FakeTable copies this at each call, so a test decides what the monitor finds next by
    // changing it before it sends a notification.
    std::vector<MIB_UNICASTIPADDRESS_ROW> table;
    NETIO_STATUS tableResult = NO_ERROR;
    std::vector<ADDRESS_FAMILY> tableFamilies;
    // Compared with tablesFreed in TearDown: a table that the monitor read and did not give back
    // fails the test.
    int tablesGiven = 0;
    int tablesFreed = 0;
    NETIO_STATUS notifyResult = NO_ERROR;
    std::vector<ADDRESS_FAMILY> notifyFamilies;
    PVOID context = nullptr;
    // Starts as TRUE so that a later FALSE proves the monitor passed it, and is not just the value
    // left from the reset.
    BOOLEAN initial = TRUE;
    std::vector<HANDLE> cancelled;
    // Filled in step with `cancelled`: entry 0 is the thread that cancelled handle 0.
    std::vector<DWORD> cancelThreads;
    std::map<NET_IFINDEX, BOOLEAN> connected; // missing: the query fails
    int interfaceQueries = 0;
} g_ip;

NETIO_STATUS WINAPI FakeTable(ADDRESS_FAMILY family, PMIB_UNICASTIPADDRESS_TABLE *out)
{
    g_ip.tableFamilies.push_back(family);
    // A failing read leaves *out alone and counts no table, so the balance checked in TearDown
    // still holds. The family is recorded before this, failure or not.
    if (g_ip.tableResult != NO_ERROR)
        return g_ip.tableResult;
    size_t n = g_ip.table.size();
    // The table type already contains one row, so this allocates one row more than needed and an
    // empty table is valid too. FakeFree returns the block with free, which is why it comes from
    // calloc.
    auto *t = static_cast<PMIB_UNICASTIPADDRESS_TABLE>(
        calloc(1, sizeof(MIB_UNICASTIPADDRESS_TABLE) + n * sizeof(MIB_UNICASTIPADDRESS_ROW)));
    t->NumEntries = static_cast<ULONG>(n);
    for (size_t i = 0; i < n; ++i)
        t->Table[i] = g_ip.table[i];
    *out = t;
    ++g_ip.tablesGiven;
    return NO_ERROR;
}
NETIO_STATUS WINAPI FakeNotify(ADDRESS_FAMILY family, PUNICAST_IPADDRESS_CHANGE_CALLBACK callback, PVOID context,
                               BOOLEAN initial, HANDLE *handle)
{
    g_ip.notifyFamilies.push_back(family);
    g_ip.context = context;
    g_ip.initial = initial;
    // The tests' Notify calls OnUnicastAddressChange directly, so this check ties that shortcut to
    // the callback the monitor really registers.
    EXPECT_EQ(&AddressChangeMonitor::OnUnicastAddressChange, callback);
    // The handle is written on success only; after a failed registration the monitor has nothing
    // it could cancel.
    if (g_ip.notifyResult == NO_ERROR)
        *handle = kNotification;
    return g_ip.notifyResult;
}
NETIO_STATUS WINAPI FakeCancel(HANDLE handle)
{
    g_ip.cancelled.push_back(handle);
    g_ip.cancelThreads.push_back(GetCurrentThreadId());
    return NO_ERROR;
}
VOID WINAPI FakeFree(PVOID table)
{
    ++g_ip.tablesFreed;
    free(table);
}
NETIO_STATUS WINAPI FakeInterface(PMIB_IPINTERFACE_ROW row)
{
    ++g_ip.interfaceQueries;
    // A lookup with find, because operator[] would add the missing interface as FALSE and turn a
    // failing query into an interface that is down.
    auto it = g_ip.connected.find(row->InterfaceIndex);
    if (it == g_ip.connected.end())
        return ERROR_NOT_FOUND;
    row->Connected = it->second;
    return NO_ERROR;
}

// The initializers go by position, so they must keep the order of the fields in IpHelperApi:
// table, notify, cancel, free, interface.
const IpHelperApi kFakeApi = {&FakeTable, &FakeNotify, &FakeCancel, &FakeFree, &FakeInterface};

// The owner of the connection as the monitor sees it. References are only counted and nothing is
// deleted at zero, so a test can still inspect the object after the monitor has let go of it.
class FakeUser : public AddressMonitorUser {
public:
    // Refuses without touching the count once `alive` is false, as an object whose last reference
    // has gone cannot be taken hold of again.
    bool MonitorTryAddRef() override
    {
        if (!alive)
            return false;
        ++refs;
        return true;
    }
    void MonitorRelease() override { --refs; }
    RKMM_HANDLE MonitorEngineHandle() override { return kEngineUser; }
    // A user without a provider counts as disconnected, so such a user can be signalled to
    // reconnect although nothing was ever marked.
    bool IsProviderDisconnected() override { return !hasProvider || disconnected; }
    // The mark stays set, so later notifications in the same test meet a disconnected provider
    // until the test clears `disconnected` itself.
    void MarkProviderDisconnected() override
    {
        ++marks;
        disconnected = true;
    }
    void FireUserDisconnected(TQDisconnectReason reason) override
    {
        fired.push_back(reason);
        // The count at the moment of the event shows whether the monitor holds a reference during
        // the call; afterwards that reference is gone again.
        refsAtFire.push_back(refs);
        // Runs after the event is recorded, so a hook that stops the monitor does not lose the
        // entry.
        if (onFire)
            onFire();
    }

    LONG refs = 1; // the test's own
    bool alive = true; // false: its last reference has gone
    std::function<void()> onFire;
    bool hasProvider = true;
    bool disconnected = false;
    int marks = 0;
    std::vector<int> fired;
    std::vector<LONG> refsAtFire;
};

class AddressMonitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data;
        // Has to come before the table is filled below, since Row parses its addresses through
        // Winsock.
        WSAStartup(MAKEWORD(2, 2), &data);
        FakeEngineReset();
        g_ip = FakeIpHelper();
        // The first address is the one Start reports for the connection by default; the second
        // belongs to another interface and lets a test change something unrelated.
        g_ip.table = {Row(L"10.0.0.5", 3), Row(L"192.168.1.9", 4)};
    }
    void TearDown() override
    {
        EXPECT_EQ(g_ip.tablesGiven, g_ip.tablesFreed) << "tables not freed";
        FakeEngineReset();
        WSACleanup();
    }

    // Starts `monitor` on the connection the fake engine reports.
    void Start(AddressChangeMonitor &monitor, const wchar_t *address = L"10.0.0.5", uint32_t family = 0)
    {
        // Argument 1 of the export receives the family and argument 2 the address text. Both are
        // scripted before monitor.Start, which asks the engine for them.
        FakeEngineScriptOutNumber("TQTcpGetMyConnectionAddress", 1, family);
        FakeEngineScriptOutText("TQTcpGetMyConnectionAddress", 2, address);
        monitor.Start(&user, kEngineUser);
    }
    // Calls the callback on the test's own thread and without looking at the registration, so a
    // notification can also be delivered to an inert, stopped or detached monitor. Without an
    // address the row is null.
    static void Notify(AddressChangeMonitor &monitor, MIB_NOTIFICATION_TYPE type, const wchar_t *address = nullptr,
                       NET_IFINDEX index = 0)
    {
        MIB_UNICASTIPADDRESS_ROW row = address ? Row(address, index) : MIB_UNICASTIPADDRESS_ROW();
        AddressChangeMonitor::OnUnicastAddressChange(&monitor, address ? &row : nullptr, type);
    }
    // Engine connections forced down, each checked to name the user.
    static uint32_t ForcedDown()
    {
        uint32_t n = FakeEngineCallCount("TQTcpForceDisconnect");
        for (uint32_t k = 0; k < n; ++k) {
            char name[64];
            uint32_t thread, count;
            uint64_t args[2];
            // FindCall turns the k-th forced disconnect into its index among all recorded calls,
            // which is what GetCall expects.
            FakeEngineGetCall(FakeEngineFindCall("TQTcpForceDisconnect", k), name, sizeof name, &thread, args, 2,
                              &count);
            EXPECT_EQ(kEngineUser, (RKMM_HANDLE)args[0]);
        }
        return n;
    }
    static void RemoveFromTable(const wchar_t *address)
    {
        // The interface index is 0 because only the address bytes are compared; a match is removed
        // whatever interface it is on.
        MIB_UNICASTIPADDRESS_ROW gone = Row(address, 0);
        // The loop has no increment of its own: erase already returns the next element, and
        // stepping once more would skip a row or run past the end.
        for (auto it = g_ip.table.begin(); it != g_ip.table.end();)
            it = memcmp(&it->Address, &gone.Address, sizeof gone.Address) == 0 ? g_ip.table.erase(it) : it + 1;
    }

    FakeUser user;
};

TEST_F(AddressMonitor, StaysInertBeforeVistaOrWithoutEveryFunction)
{
    IpHelperApi missing = kFakeApi;
    missing.GetIpInterfaceEntry = nullptr;
    // One case has every function but major version 5, the other has version 6 but lacks the
    // interface query. Either shortcoming alone must make the monitor inert.
    const struct {
        IpHelperApi api;
        DWORD major;
    } cases[] = {{kFakeApi, 5}, {missing, 6}};
    for (const auto &c : cases) {
        AddressChangeMonitor monitor(c.api, c.major);
        EXPECT_TRUE(monitor.IsInert());
        Start(monitor);
        EXPECT_FALSE(monitor.IsWatching());
        // With the table empty, a working monitor would treat the deletion below as the loss of
        // its connection, so the silence checked afterwards means something.
        g_ip.table.clear();
        Notify(monitor, MibDeleteInstance);
        monitor.Stop();
    }
    // A null name counts the calls of all exports: an inert monitor does not even ask the engine
    // for the connection's address.
    EXPECT_EQ(0u, FakeEngineCallCount(nullptr));
    EXPECT_TRUE(g_ip.notifyFamilies.empty());
    EXPECT_TRUE(user.fired.empty());
    EXPECT_EQ(1, user.refs);
}

TEST_F(AddressMonitor, WatchesTheFamilyOfTheConnectionUntilStopped)
{
    // The engine reports 1 for an IPv6 connection; the family value itself
    // is taken too.
    const struct {
        uint32_t family;
        const wchar_t *address;
        ADDRESS_FAMILY watched;
    } cases[] = {{0, L"10.0.0.5", AF_INET}, {1, L"2001:db8::5", AF_INET6}, {AF_INET6, L"2001:db8::5", AF_INET6}};
    for (const auto &c : cases) {
        // Fresh records for each case, as the checks below expect exactly one registration and one
        // cancel.
        g_ip = FakeIpHelper();
        FakeEngineReset();
        AddressChangeMonitor monitor(kFakeApi, 6);
        Start(monitor, c.address, c.family);
        ASSERT_TRUE(monitor.IsWatching()) << c.family;
        EXPECT_EQ(std::vector<ADDRESS_FAMILY>{c.watched}, g_ip.notifyFamilies);
        EXPECT_EQ(&monitor, g_ip.context);
        // FALSE asks Windows not to send the initial notification that would otherwise follow the
        // registration.
        EXPECT_FALSE(g_ip.initial);
        EXPECT_EQ(1, user.refs); // the monitor holds no reference on its owner

        monitor.Stop();
        EXPECT_FALSE(monitor.IsWatching());
        EXPECT_EQ(std::vector<HANDLE>{kNotification}, g_ip.cancelled);
        EXPECT_EQ(1, user.refs);
    }
}

TEST_F(AddressMonitor, StartWithoutAConnectionOrARegistrationWatchesNothing)
{
    AddressChangeMonitor monitor(kFakeApi, 6);
    // First the engine fails to name the connection's address, so the monitor must not get as far
    // as registering.
    FakeEngineScriptResult("TQTcpGetMyConnectionAddress", 0xD10A);
    monitor.Start(&user, kEngineUser);
    EXPECT_FALSE(monitor.IsWatching());
    EXPECT_TRUE(g_ip.notifyFamilies.empty());

    FakeEngineReset();
    // Then the address is known but the registration fails. Stop must not cancel, because no
    // handle was ever given out.
    g_ip.notifyResult = ERROR_NOT_ENOUGH_MEMORY;
    Start(monitor);
    EXPECT_FALSE(monitor.IsWatching());
    monitor.Stop();
    EXPECT_TRUE(g_ip.cancelled.empty());
    EXPECT_EQ(1, user.refs);
}

TEST_F(AddressMonitor, ARestartReplacesTheNotificationAndTheEndReleasesAll)
{
    // Declared outside the block so that it outlives the monitor and its count can be checked
    // after the destructor has run.
    FakeUser second;
    {
        AddressChangeMonitor monitor(kFakeApi, 6);
        Start(monitor);
        // Started again without a Stop in between, so the monitor itself has to cancel the first
        // registration.
        monitor.Start(&second, kEngineUser);
        EXPECT_EQ(std::vector<HANDLE>{kNotification}, g_ip.cancelled);
        EXPECT_TRUE(monitor.IsWatching());
        // Notifications now go to the second user only.
        g_ip.table.clear();
        Notify(monitor, MibDeleteInstance);
        EXPECT_TRUE(user.fired.empty());
        EXPECT_EQ(std::vector<int>{TQDiscAddrDeleted}, second.fired);
    }
    // One cancel came from the restart and one from the destructor at the end of the block.
    EXPECT_EQ(2u, g_ip.cancelled.size());
    EXPECT_EQ(1, second.refs);
}

TEST_F(AddressMonitor, ADeletionThatTakesTheConnectionAddressDropsTheConnection)
{
    const struct {
        const char *what;
        std::vector<MIB_UNICASTIPADDRESS_ROW> table;
        NETIO_STATUS result;
        bool dropped;
    } cases[] = {
        {"another address went", {Row(L"10.0.0.5", 3)}, NO_ERROR, false},
        {"the connection's went", {Row(L"192.168.1.9", 4)}, NO_ERROR, true},
        {"the last one went", {}, NO_ERROR, true},
        {"the table cannot be read", {}, ERROR_NOT_ENOUGH_MEMORY, false},
    };
    for (const auto &c : cases) {
        FakeEngineReset();
        user = FakeUser();
        AddressChangeMonitor monitor(kFakeApi, 6);
        Start(monitor);
        g_ip.table = c.table;
        g_ip.tableResult = c.result;
        Notify(monitor, MibDeleteInstance, L"192.168.1.9", 4);
        EXPECT_EQ(c.dropped ? 1u : 0u, ForcedDown()) << c.what;
        EXPECT_EQ(c.dropped ? 1 : 0, user.marks) << c.what;
        EXPECT_EQ(c.dropped ? std::vector<int>{TQDiscAddrDeleted} : std::vector<int>(), user.fired) << c.what;
        EXPECT_EQ(AF_INET, g_ip.tableFamilies.back());
        g_ip.tableResult = NO_ERROR;
        monitor.Stop();
    }
}

TEST_F(AddressMonitor, AddressesAreComparedAsTextsWithoutRegardToCase)
{
    AddressChangeMonitor monitor(kFakeApi, 6);
    g_ip.table = {Row(L"2001:db8::5", 3)};
    // The engine's text is in capitals, while the table's address is binary and carries no case. A
    // comparison that minded case would miss it and drop a connection whose address is still
    // there.
    Start(monitor, L"2001:DB8::5", 1);
    Notify(monitor, MibDeleteInstance, L"2001:db8::9", 3);
    EXPECT_TRUE(user.fired.empty());
    EXPECT_EQ(AF_INET6, g_ip.tableFamilies.back());
}

TEST_F(AddressMonitor, OnlyTheFirstNewAddressAfterALossSignalsReconnect)
{
    AddressChangeMonitor monitor(kFakeApi, 6);
    Start(monitor);
    Notify(monitor, MibAddInstance, L"172.16.0.1", 5); // before the loss: not remembered
    // The address leaves the table before the notification is sent, because the monitor looks it
    // up in the table while handling the deletion.
    RemoveFromTable(L"10.0.0.5");
    Notify(monitor, MibDeleteInstance, L"10.0.0.5", 3);
    ASSERT_EQ(std::vector<int>{TQDiscAddrDeleted}, user.fired);

    Notify(monitor, MibAddInstance, L"10.1.0.7", 6);
    Notify(monitor, MibAddInstance, L"10.2.0.8", 7);
    Notify(monitor, MibParameterNotification, L"172.16.0.1", 5);
    Notify(monitor, MibParameterNotification, L"10.2.0.8", 7); // second new one
    Notify(monitor, MibParameterNotification, L"10.1.0.7", 9); // right text, other interface
    EXPECT_EQ(1u, user.fired.size());
    EXPECT_EQ(0, g_ip.interfaceQueries); // a lost address asks no interface

    // Address and interface both match what was remembered, so this is the one change that signals
    // reconnect.
    Notify(monitor, MibParameterNotification, L"10.1.0.7", 6);
    EXPECT_EQ((std::vector<int>{TQDiscAddrDeleted, TQDiscAddrAdded}), user.fired);
    // Still one: the signal to reconnect does not force the connection down a second time.
    EXPECT_EQ(1u, ForcedDown());
    // Out of the lost state, once the provider is connected again, the next
    // change of that address fires nothing.
    user.disconnected = false;
    Notify(monitor, MibParameterNotification, L"10.1.0.7", 6);
    EXPECT_EQ(2u, user.fired.size());
}

TEST_F(AddressMonitor, AParameterChangeWhileConnectedChecksTheInterface)
{
    const struct {
        const char *what;
        const wchar_t *address;
        // Kept in g_ip.connected under interface 3. For an address other than the connection's, a
        // 0 here does not hold back the reconnect signal; only the provider's state decides.
        int connectedState; // -1: the query fails
        bool hasProvider, disconnected;
        std::vector<int> fired;
    } cases[] = {
        {"connection's interface went down", L"10.0.0.5", 0, true, false, {TQDiscAddrDeleted}},
        {"up and marked disconnected", L"10.0.0.5", 1, true, true, {TQDiscAddrAdded}},
        {"up and connected", L"10.0.0.5", 1, true, false, {}},
        {"the query fails", L"10.0.0.5", -1, true, false, {}},
        {"another address, marked disconnected", L"192.168.1.9", 0, true, true, {TQDiscAddrAdded}},
        {"another address, no provider", L"192.168.1.9", 0, false, false, {TQDiscAddrAdded}},
        {"no row", nullptr, 0, true, true, {}},
    };
    for (const auto &c : cases) {
        FakeEngineReset();
        user = FakeUser();
        user.hasProvider = c.hasProvider;
        user.disconnected = c.disconnected;
        g_ip.connected.clear();
        // For -1 the map stays empty, which makes FakeInterface answer ERROR_NOT_FOUND.
        if (c.connectedState >= 0)
            g_ip.connected[3] = static_cast<BOOLEAN>(c.connectedState);
        AddressChangeMonitor monitor(kFakeApi, 6);
        Start(monitor);
        Notify(monitor, MibParameterNotification, c.address, 3);
        EXPECT_EQ(c.fired, user.fired) << c.what;
        // Only a disconnect caused by the loss forces the engine connection down and marks the
        // provider; a reconnect signal does neither.
        const bool dropped = c.fired == std::vector<int>{TQDiscAddrDeleted};
        EXPECT_EQ(dropped ? 1u : 0u, ForcedDown()) << c.what;
        EXPECT_EQ(dropped ? 1 : 0, user.marks) << c.what;
        monitor.Stop();
    }
}

TEST_F(AddressMonitor, ARestartAfterALossWatchesTheNewConnectionAfresh)
{
    AddressChangeMonitor monitor(kFakeApi, 6);
    Start(monitor);
    g_ip.table = {Row(L"192.168.1.9", 4)};
    Notify(monitor, MibDeleteInstance, L"10.0.0.5", 3);
    // Arrives during the loss, so it is remembered as the candidate for a reconnect signal.
    Notify(monitor, MibAddInstance, L"192.168.1.20", 4);
    ASSERT_EQ(std::vector<int>{TQDiscAddrDeleted}, user.fired);

    // Reconnected by other means on another address: the loss is over, and
    // the address remembered during it means nothing any more.
    FakeEngineReset();
    Start(monitor, L"192.168.1.9");
    user.disconnected = false;
    // Had the lost state survived the restart, this change would match the remembered address and
    // fire TQDiscAddrAdded.
    Notify(monitor, MibParameterNotification, L"192.168.1.20", 4);
    EXPECT_EQ(1u, user.fired.size());
    g_ip.connected[4] = FALSE;
    Notify(monitor, MibParameterNotification, L"192.168.1.9", 4);
    EXPECT_EQ((std::vector<int>{TQDiscAddrDeleted, TQDiscAddrDeleted}), user.fired);
}

TEST_F(AddressMonitor, ADownInterfaceDoesNotEnterTheLostState)
{
    g_ip.connected[3] = FALSE;
    AddressChangeMonitor monitor(kFakeApi, 6);
    Start(monitor);
    Notify(monitor, MibParameterNotification, L"10.0.0.5", 3);
    ASSERT_EQ(std::vector<int>{TQDiscAddrDeleted}, user.fired);
    // Not lost: a new address is not remembered, and a change elsewhere
    // while the provider is disconnected signals reconnect at once.
    Notify(monitor, MibAddInstance, L"10.9.9.9", 8);
    Notify(monitor, MibParameterNotification, L"192.168.1.9", 4);
    EXPECT_EQ((std::vector<int>{TQDiscAddrDeleted, TQDiscAddrAdded}), user.fired);
}

TEST_F(AddressMonitor, HoldsTheUserWhileANotificationIsHandledAndIgnoresTheRest)
{
    AddressChangeMonitor monitor(kFakeApi, 6);
    Start(monitor);
    g_ip.table.clear();
    // A deletion needs no row, since the table alone tells whether the connection's address is
    // still present.
    Notify(monitor, MibDeleteInstance);
    EXPECT_EQ(std::vector<LONG>{2}, user.refsAtFire); // own and the notification's
    EXPECT_EQ(1, user.refs);

    Notify(monitor, MibInitialNotification, L"10.0.0.5", 3);
    Notify(monitor, MibAddInstance); // no row
    // The monitor is in the lost state and the addition without a row left nothing to remember, so
    // this address matches nothing although the provider is disconnected.
    Notify(monitor, MibParameterNotification, L"10.3.3.3", 2);
    EXPECT_EQ(1u, user.fired.size());

    monitor.Stop(); // a late notification after Stop finds no user
    Notify(monitor, MibDeleteInstance);
    EXPECT_EQ(1u, user.fired.size());
    EXPECT_EQ(1, user.refs);
}

TEST_F(AddressMonitor, AUserBeingDestroyedOrDetachedIsNeitherHeldNorTold)
{
    AddressChangeMonitor monitor(kFakeApi, 6);
    Start(monitor);
    g_ip.table.clear();
    // MonitorTryAddRef now refuses, and without a reference the monitor may neither fire the event
    // nor force the engine connection down.
    user.alive = false;
    Notify(monitor, MibDeleteInstance);
    EXPECT_TRUE(user.fired.empty());
    EXPECT_EQ(0u, ForcedDown());
    EXPECT_EQ(1, user.refs);

    user.alive = true;
    // Takes the user away but leaves the registration in place, so notifications can still arrive
    // and must find nobody.
    monitor.Detach();
    Notify(monitor, MibDeleteInstance);
    EXPECT_TRUE(user.fired.empty());
    EXPECT_TRUE(monitor.IsWatching()); // ended by Stop or the destructor
}

TEST_F(AddressMonitor, AStopFromTheNotificationCancelsOnAnotherThread)
{
    {
        AddressChangeMonitor monitor(kFakeApi, 6);
        Start(monitor);
        // A sink that logs out as the disconnect event arrives.
        user.onFire = [&] {
            EXPECT_TRUE(monitor.OnCallbackThread());
            // Cancelling a registration waits for its running callbacks, so a cancel made here,
            // inside the callback, would wait for itself. Stop therefore has to leave it to
            // another thread.
            monitor.Stop();
        };
        g_ip.table.clear();
        Notify(monitor, MibDeleteInstance);
        EXPECT_FALSE(monitor.OnCallbackThread());
        EXPECT_FALSE(monitor.IsWatching());
        Notify(monitor, MibDeleteInstance); // nobody watched any more
    } // the destructor waits for the cancel
    EXPECT_EQ(std::vector<int>{TQDiscAddrDeleted}, user.fired);
    // Read only after the block: the cancel runs on another thread, and until the destructor has
    // waited for it these vectors may still be changing.
    ASSERT_EQ(std::vector<HANDLE>{kNotification}, g_ip.cancelled);
    EXPECT_NE(GetCurrentThreadId(), g_ip.cancelThreads[0]);
}

// Wine registers the notification without a handle and never calls it, so
// the test calls it; the address table is the machine's own.
TEST_F(AddressMonitor, BindsTheSystemsIpHelper)
{
    // The default constructor binds the real functions, so the g_ip fakes are not used here and
    // their table counts stay at zero.
    AddressChangeMonitor monitor;
    ASSERT_FALSE(monitor.IsInert());
    Start(monitor, L"127.0.0.1");
    Notify(monitor, MibDeleteInstance); // loopback is still there
    EXPECT_TRUE(user.fired.empty());
    monitor.Stop();

    Start(monitor, L"198.51.100.77"); // an address this machine does not have
    Notify(monitor, MibDeleteInstance);
    EXPECT_EQ(std::vector<int>{TQDiscAddrDeleted}, user.fired);
    monitor.Stop();
    EXPECT_EQ(1, user.refs);
}

TEST_F(AddressMonitor, TheInterfaceStandInReportsTheMediaState)
{
    HMODULE library = LoadLibraryW(L"iphlpapi.dll");
    IpHelperApi api;
    ASSERT_TRUE(tqIpHelperBind(library, &api));
    PMIB_UNICASTIPADDRESS_TABLE table = nullptr;
    ASSERT_EQ(static_cast<DWORD>(NO_ERROR), api.GetUnicastIpAddressTable(AF_INET, &table));
    ASSERT_GT(table->NumEntries, 0u);
    MIB_IPINTERFACE_ROW row = {};
    // Family and interface index are the key of the query; the remaining fields are for the call
    // to fill in.
    row.Family = AF_INET;
    // Copied out before the table is freed below; the row must not be read after that.
    row.InterfaceIndex = table->Table[0].InterfaceIndex;
    api.FreeMibTable(table);
    EXPECT_EQ(static_cast<DWORD>(NO_ERROR), tqIpHelperInterfaceEntry(&row));
    EXPECT_EQ(AF_INET, row.Family);
    // The LUID was zero before the call, so a value here shows that the row was really filled and
    // not merely accepted.
    EXPECT_NE(0u, row.InterfaceLuid.Value);

    row.InterfaceIndex = 0x7fffffff; // no such interface
    EXPECT_NE(static_cast<DWORD>(NO_ERROR), tqIpHelperInterfaceEntry(&row));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), tqIpHelperInterfaceEntry(nullptr));
    FreeLibrary(library);
}

} // namespace
