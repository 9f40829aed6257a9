// The contact and folder objects in-process against the fake engine, read
// through its call log and handle ledger: texts and numbers with their last
// error, members that refuse a missing handle, the copy-and-adopt rule of
// adding contacts, user ids resolved through the lookup table, and the
// handles of removed and new folders.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakecalls.h"
#include "fakeengine.h"
#include "tqatl.h"
#include "tqattribute.h"
#include "tqcontact.h"
#include "tqfolder.h"
#include "tqlookup.h"
#include "tqproverror.h"

namespace {

// Creates its objects on request instead of in SetUp, so the ledger counts in these tests cover
// just what a test made itself. Objects made with a handle of 0 serve to test the members that
// refuse to work without one.
class ContactsAndFolders : public ProviderFakeTest {
protected:
    // New objects around a fresh handle of the fake's ledger (or 0).
    CComPtr<ITQContact> NewContact(bool withHandle = true)
    {
        CComPtr<ITQContact> contact;
        // A handle of 0 is accepted at creation; whether it is refused is decided later by the
        // single member. The last argument is the owner, which only id lookups in these tests
        // need.
        EXPECT_EQ(S_OK, tqContactCreate(withHandle ? FakeEngineNewHandle("contact") : 0, &contact.p, nullptr));
        return contact;
    }
    CComPtr<ITQFolder> NewFolder(bool withHandle = true)
    {
        CComPtr<ITQFolder> folder;
        EXPECT_EQ(S_OK, tqFolderCreate(withHandle ? FakeEngineNewHandle("folder") : 0, &folder.p, nullptr));
        return folder;
    }
};

// The calling convention is part of the member pointer's type on 32-bit Windows, where COM methods
// do not use the default one. Without it the table entries would not convert.
typedef HRESULT (STDMETHODCALLTYPE ITQContact::*ContactText)(BSTR *);

TEST_F(ContactsAndFolders, ContactTextsComeFromTheirExportAndRecordTheirResult)
{
    // The status export also writes a number at argument 1, so its text comes one place later than
    // in the other rows.
    const struct {
        ContactText member;
        const char *exportName;
        uint32_t textArg; // the buffer; its capacity follows
        bool mapsSuccess; // a success clears the last error
    } cases[] = {
        {&ITQContact::GetDN, "TQGetContactDN", 1, true},
        {&ITQContact::GetDisplayName, "TQGetContactDisplayName", 1, true},
        {&ITQContact::GetFirstName, "TQGetContactFirstName", 1, true},
        {&ITQContact::GetLastName, "TQGetContactLastName", 1, true},
        {&ITQContact::GetFullName, "TQGetContactFullName", 1, true},
        {&ITQContact::GetDisplayUserID, "TQGetDisplayContactID", 1, true},
        {&ITQContact::GetAvailabilityText, "TQGetContactStatus", 2, true},
        {&ITQContact::GetTitle, "TQGetContactTitle", 1, true},
        {&ITQContact::GetDepartment, "TQGetContactDepartment", 1, true},
        {&ITQContact::GetEMailAddress, "TQGetContactInternetEMailAddress", 1, true},
        {&ITQContact::GetIPAddress, "TQGetContactAddress", 1, true},
        {&ITQContact::GetAuthId, "TQGetContactAuthorizationID", 1, false},
        {&ITQContact::GetLocation, "TQGetContactLocation", 1, true},
        {&ITQContact::GetExportID, "TQGetContactExportID", 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exportName);
        // Starts a new call log for each row, so that call 0 below belongs to this row. It has to
        // come before the contact is created, because the contact's handle comes from the fake.
        FakeEngineReset();
        CComPtr<ITQContact> contact = NewContact();
        MapEngineError(kEarlier);
        FakeEngineScriptOutText(c.exportName, c.textArg, std::wstring(300, L'x').c_str());
        CComBSTR text;
        EXPECT_EQ(S_OK, (contact->*c.member)(&text));
        EXPECT_EQ(std::wstring(256, L'x'), Text(text)); // the buffer's bound: 256
        EXPECT_EQ(HandleOf(contact), Arg(c.exportName, 0, 0));
        // The capacity is the argument right after the buffer: 2 for most rows, 3 for the status
        // text.
        EXPECT_EQ(256u, Arg(c.exportName, 0, c.textArg + 1));
        // GetAuthId is the one row that leaves an earlier error in place after a success; the
        // planted kEarlier then still reads as TQErrConnection.
        EXPECT_EQ(c.mapsSuccess ? TQErrNone : TQErrConnection, tqErrorLastCode());

        FakeEngineScriptResult(c.exportName, 0xD104);
        // An array on the stack that was not allocated as a BSTR. The failing member has to
        // replace the pointer with null, and a plain BSTR variable makes sure that nothing frees
        // the array here.
        wchar_t stale[] = L"stale";
        BSTR failed = stale;
        EXPECT_EQ(E_FAIL, (contact->*c.member)(&failed));
        EXPECT_EQ(nullptr, failed);
        // A failure is recorded for GetAuthId as well; the table's flag concerns successes only.
        EXPECT_EQ(TQErrFile, tqErrorLastCode());
        EXPECT_EQ(0xD104, tqErrorLastValue());
    }
}

TEST_F(ContactsAndFolders, MembersThatNeedAHandleRefuseAnObjectWithout)
{
    CComPtr<ITQContact> contact = NewContact(false);
    CComPtr<ITQFolder> folder = NewFolder(false);
    TQPresenceState state = TQPrsAvailable;
    long number = 9;
    CComBSTR text;
    // Contacts refuse a missing handle with E_FAIL, folders further down with E_ACCESSDENIED. Both
    // answer without recording an engine error, since the engine is not asked.
    EXPECT_EQ(E_FAIL, contact->GetAvailability(&state));
    EXPECT_EQ(E_FAIL, contact->GetAvailabilityText(&text));
    EXPECT_EQ(E_FAIL, contact->GetIPAddress(&text));
    EXPECT_EQ(E_FAIL, contact->GetAuthId(&text));
    EXPECT_EQ(E_FAIL, contact->IsMobile(&number));
    EXPECT_EQ(E_FAIL, contact->IsLowBandwidth(&number));
    EXPECT_EQ(nullptr, text.m_str);

    // Non-null markers, so that the null checks below prove that the refusals cleared the out
    // pointers.
    ITQContact *listed = reinterpret_cast<ITQContact *>(1);
    ITQFolder *sub = reinterpret_cast<ITQFolder *>(1);
    EXPECT_EQ(E_ACCESSDENIED, folder->GetContactCount(&number));
    EXPECT_EQ(E_ACCESSDENIED, folder->GetFolderCount(&number));
    EXPECT_EQ(0, number);
    EXPECT_EQ(E_ACCESSDENIED, folder->GetContact(0, &listed));
    EXPECT_EQ(nullptr, listed);
    EXPECT_EQ(E_ACCESSDENIED, folder->GetFolder(0, &sub));
    EXPECT_EQ(nullptr, sub);
    // This check has to stand before GetDN below, which does reach the engine.
    EXPECT_EQ(0u, FakeEngineCallCount(nullptr));

    // Members without that rule pass the 0 on and let the engine answer.
    FakeEngineScriptResult("TQGetContactDN", 0xD101);
    // The failure here comes from the scripted engine answer and not from a check in the contact:
    // the log shows that the 0 was passed on as the handle.
    EXPECT_EQ(E_FAIL, contact->GetDN(&text));
    EXPECT_EQ(0u, Arg("TQGetContactDN", 0, 0));
    EXPECT_EQ(TQErrParameter, tqErrorLastCode());
}

TEST_F(ContactsAndFolders, ContactNumbersAndFlags)
{
    CComPtr<ITQContact> contact = NewContact();

    // Presence through the shared map; a failure answers E_FAIL.
    const struct {
        int status;
        TQPresenceState state;
    } presence[] = {{1, TQPrsOffline}, {2, TQPrsAvailable}, {3, TQPrsBusy}, {4, TQPrsAway},
                    {5, TQPrsIdle},    {6, TQPrsInvalid},   {9, TQPrsUnknown}};
    // The numbers 1 to 6 have a state of their own; 9 stands for a number outside the map and must
    // give TQPrsUnknown with S_OK instead of an error.
    for (const auto &p : presence) {
        FakeEngineScriptOutNumber("TQGetContactStatus", 1, p.status);
        TQPresenceState state = TQPrsInvalid;
        EXPECT_EQ(S_OK, contact->GetAvailability(&state));
        EXPECT_EQ(p.state, state) << p.status;
    }
    FakeEngineScriptResult("TQGetContactStatus", 0xD104);
    TQPresenceState state = TQPrsAway;
    EXPECT_EQ(E_FAIL, contact->GetAvailability(&state));
    EXPECT_EQ(TQErrFile, tqErrorLastCode());

    // The slow-connection flag is answered as it stands: 2.
    const struct {
        uint32_t flags;
        long low;
    } bandwidth[] = {{0, 0}, {1, 0}, {2, 2}, {0xFFFF, 2}};
    // The answer is the flags masked with 2: 1 & 2 gives 0 and 0xFFFF & 2 gives 2. A caller has to
    // test for non-zero, since a comparison with 1 would miss a slow connection.
    for (const auto &b : bandwidth) {
        FakeEngineScriptOutNumber("TQGetContactCapabilityFlags", 1, b.flags);
        long low = -1;
        EXPECT_EQ(S_OK, contact->IsLowBandwidth(&low));
        EXPECT_EQ(b.low, low) << b.flags;
    }

    long value = 0;
    FakeEngineScriptOutNumber("TQIsContactMobile", 1, 1);
    EXPECT_EQ(S_OK, contact->IsMobile(&value));
    EXPECT_EQ(1, value);
    // A negative number checks that the sign survives the way from the engine to the LONG.
    FakeEngineScriptOutNumber("TQGetContactSequence", 1, -3);
    EXPECT_EQ(S_OK, contact->GetSequence(&value));
    EXPECT_EQ(-3, value);
    FakeEngineScriptResult("TQGetContactSequence", 0xD104);
    EXPECT_EQ(E_FAIL, contact->GetSequence(&value));
    // The value was -3 from the read before, so the failing call wrote the 0.
    EXPECT_EQ(0, value);

    // The contact-list flag is the engine's answer itself.
    FakeEngineScriptResult("TQIsContactAttached", 7);
    MapEngineError(kEarlier);
    EXPECT_EQ(S_OK, contact->IsInContactList(&value));
    // The engine's 7 is neither taken for an error nor reduced to 1, and since there is no error
    // to record, the planted one stays.
    EXPECT_EQ(7, value);
    EXPECT_EQ(TQErrConnection, tqErrorLastCode());

    EXPECT_EQ(E_NOTIMPL, contact->ApproveContactAdd(1));
}

TEST_F(ContactsAndFolders, PropertiesAnswerSuccessAndEmptyWhenTheEngineFails)
{
    CComPtr<ITQContact> contact = NewContact();
    // Planted once for the whole test. The last check still finds it, so neither the successful
    // nor the failing property calls touch the last error.
    MapEngineError(kEarlier);
    long count = -1;
    FakeEngineScriptOutNumber("TQGetPropertyCount", 1, 4);
    EXPECT_EQ(S_OK, contact->GetProperties(&count));
    EXPECT_EQ(4, count);
    FakeEngineScriptResult("TQGetPropertyCount", 0xD104);
    // The failure is visible only as a count of 0. A client sees no difference between a contact
    // without properties and an engine that failed.
    EXPECT_EQ(S_OK, contact->GetProperties(&count));
    EXPECT_EQ(0, count);

    CComBSTR name, value;
    FakeEngineScriptOutText("TQGetProperty", 2, L"Phone");
    FakeEngineScriptOutText("TQGetProperty", 4, L"555");
    // The index goes to the engine unchanged. The name uses arguments 2 and 3 and the value 4 and
    // 5, each a buffer followed by its capacity of 300.
    EXPECT_EQ(S_OK, contact->GetProperty(3, &name, &value));
    EXPECT_EQ(L"Phone", Text(name));
    EXPECT_EQ(L"555", Text(value));
    EXPECT_EQ(3u, Arg("TQGetProperty", 0, 1));
    EXPECT_EQ(300u, Arg("TQGetProperty", 0, 3));
    EXPECT_EQ(300u, Arg("TQGetProperty", 0, 5));

    // A failing engine that wrote texts anyway still gives two empty ones.
    name.Empty();
    value.Empty();
    FakeEngineScriptResult("TQGetProperty", 0xD104);
    EXPECT_EQ(S_OK, contact->GetProperty(9, &name, &value));
    EXPECT_EQ(L"", Text(name));
    EXPECT_EQ(L"", Text(value));
    EXPECT_EQ(TQErrConnection, tqErrorLastCode()); // never recorded
}

TEST_F(ContactsAndFolders, SettersAndActionsPassTheirValuesAndRecordEveryResult)
{
    CComPtr<ITQContact> contact = NewContact();
    CComPtr<ITQFolder> folder = NewFolder();
    // The expected handles are read once, up front, and then compared with what each call logged.
    const RKMM_HANDLE c = HandleOf(contact), f = HandleOf(folder);
    CComBSTR name(L"Ann B");
    const struct {
        const char *exportName;
        std::function<HRESULT()> call;
        // Rows list only the arguments they check from the left. A text is not a number, so it is
        // compared through the next field instead.
        std::vector<uint64_t> args; // the leading arguments
        const wchar_t *text;        // the text argument (index 1), if any
    } cases[] = {
        {"TQSetContactDisplayName", [&] { return contact->SetDisplayName(name); }, {c}, L"Ann B"},
        {"TQSetContactDisplayName", [&] { return contact->SetDisplayName(nullptr); }, {c}, L"(null)"},
        {"TQSetContactSequence", [&] { return contact->SetSequence(-2); }, {c, (uint32_t)-2}, nullptr},
        {"TQSubscribeToContact", [&] { return contact->SubscribeToContact(); }, {c}, nullptr},
        {"TQUnsubscribeFromContact", [&] { return contact->UnsubscribeFromContact(); }, {c}, nullptr},
        {"TQSetFolderName", [&] { return folder->SetName(name); }, {f}, L"Ann B"},
        {"TQSetFolderSequence", [&] { return folder->SetSequence(5); }, {f, 5}, nullptr},
        {"TQRemoveFolderContact", [&] { return folder->RemoveContact(contact); }, {f, c}, nullptr},
        {"TQMoveFolderContact", [&] { return folder->MoveContact(contact); }, {f, c}, nullptr},
        {"TQMoveFolderContactToPosition", [&] { return folder->MoveContactAt(contact, 3); }, {f, c, 3}, nullptr},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.exportName);
        // Each row makes two calls, one to succeed and one to fail. The second
        // TQSetContactDisplayName row therefore starts at call 2, and a fixed index 0 would check
        // the wrong call.
        const uint32_t nth = FakeEngineCallCount(k.exportName);
        MapEngineError(kEarlier);
        EXPECT_EQ(S_OK, k.call());
        EXPECT_EQ(TQErrNone, tqErrorLastCode());
        // The logged value is cut to 32 bits, so a negative number compares equal however it was
        // widened: -2 is expected as 0xFFFFFFFE. The expected values are not cut and must fit in
        // 32 bits themselves.
        for (size_t i = 0; i < k.args.size(); ++i)
            EXPECT_EQ(k.args[i], Arg(k.exportName, nth, (uint32_t)i) & 0xFFFFFFFFu) << i;
        if (k.text) {
            EXPECT_EQ(k.text, TextArg(k.exportName, nth, 1));
        }
        FakeEngineScriptResult(k.exportName, 0xD106);
        EXPECT_EQ(E_FAIL, k.call());
        EXPECT_EQ(TQErrRights, tqErrorLastCode());
        // Scripted results persist, so the success is restored for the next row with the same
        // export.
        FakeEngineScriptResult(k.exportName, 0);
    }
}

TEST_F(ContactsAndFolders, ParentFolderAndFolderContentsAreNewObjectsOwningTheirHandle)
{
    CComPtr<ITQContact> contact = NewContact();
    CComPtr<ITQFolder> folder = NewFolder();
    const RKMM_HANDLE f = HandleOf(folder);

    CComPtr<ITQFolder> parent;
    EXPECT_EQ(S_OK, contact->GetParentFolder(&parent));
    ASSERT_TRUE(parent);
    // One handle belongs to the folder made above and one to the parent. Releasing the parent must
    // bring the count back to 1.
    EXPECT_EQ(2u, FakeEngineLedgerOpen("folder"));
    parent.Release();
    EXPECT_EQ(1u, FakeEngineLedgerOpen("folder"));

    long count = -1;
    // The two count exports differ: for contacts the number is argument 2, after an argument that
    // must be 0, while for subfolders it is argument 1.
    FakeEngineScriptOutNumber("TQGetFolderContactsCount", 2, 4);
    EXPECT_EQ(S_OK, folder->GetContactCount(&count));
    EXPECT_EQ(4, count);
    EXPECT_EQ(f, Arg("TQGetFolderContactsCount", 0, 0));
    EXPECT_EQ(0u, Arg("TQGetFolderContactsCount", 0, 1));
    FakeEngineScriptOutNumber("TQGetSubFolderCount", 1, 2);
    EXPECT_EQ(S_OK, folder->GetFolderCount(&count));
    EXPECT_EQ(2, count);

    CComPtr<ITQContact> listed;
    EXPECT_EQ(S_OK, folder->GetContact(3, &listed));
    ASSERT_TRUE(listed);
    EXPECT_EQ(3u, Arg("TQGetFolderContact", 0, 1));
    CComPtr<ITQFolder> sub;
    EXPECT_EQ(S_OK, folder->GetFolder(1, &sub));
    ASSERT_TRUE(sub);
    EXPECT_EQ(1u, Arg("TQGetSubFolder", 0, 1));
    CComBSTR name(L"Team");
    CComPtr<ITQFolder> created;
    EXPECT_EQ(S_OK, folder->CreateFolder(name, &created));
    ASSERT_TRUE(created);
    EXPECT_EQ(L"Team", TextArg("TQCreateFolder", 0, 1));
    EXPECT_EQ(0xFFFFFFFFu, Arg("TQCreateFolder", 0, 2) & 0xFFFFFFFFu); // position -1: at the end
    // Two contacts are open, the test's own and the listed one. Three folders are open: the first
    // one, the subfolder and the created one; the parent has already gone back.
    EXPECT_EQ(2u, FakeEngineLedgerOpen("contact"));
    EXPECT_EQ(3u, FakeEngineLedgerOpen("folder"));
    listed.Release();
    sub.Release();
    created.Release();
    EXPECT_EQ(1u, FakeEngineLedgerOpen("contact"));
    EXPECT_EQ(1u, FakeEngineLedgerOpen("folder"));

    // A failure, or a success without a handle, hands out nothing.
    const struct {
        const char *exportName;
        uint32_t handleArg;
        int result;
        // Takes an IUnknown pointer so that one table can serve both contacts and folders; the
        // lambdas cast it to the type the member wants.
        std::function<HRESULT(IUnknown **)> call;
        RKMM_HANDLE left; // what a failing engine wrote anyway; given back
    } none[] = {
        {"TQGetParentFolder", 1, 0xD105, [&](IUnknown **o) { return contact->GetParentFolder((ITQFolder **)o); }, 0x8010},
        {"TQGetParentFolder", 1, 0, [&](IUnknown **o) { return contact->GetParentFolder((ITQFolder **)o); }, 0},
        {"TQGetSubFolder", 2, 0xD105, [&](IUnknown **o) { return folder->GetFolder(0, (ITQFolder **)o); }, 0x8020},
        {"TQGetSubFolder", 2, 0, [&](IUnknown **o) { return folder->GetFolder(0, (ITQFolder **)o); }, 0},
        {"TQCreateFolder", 3, 0xD126, [&](IUnknown **o) { return folder->CreateFolder(name, (ITQFolder **)o); }, 0x8030},
        {"TQCreateFolder", 3, 0, [&](IUnknown **o) { return folder->CreateFolder(name, (ITQFolder **)o); }, 0},
        {"TQGetFolderContact", 2, 0xD105, [&](IUnknown **o) { return folder->GetContact(0, (ITQContact **)o); }, 0x8040},
    };
    for (const auto &k : none) {
        SCOPED_TRACE(k.exportName);
        FakeEngineScriptResult(k.exportName, k.result);
        // In the failing rows the engine leaves a handle behind despite its error. The ledger must
        // still read 1 afterwards, so the member has to return that handle before it answers.
        FakeEngineScriptOutHandle(k.exportName, k.handleArg, k.left);
        IUnknown *out = reinterpret_cast<IUnknown *>(1);
        EXPECT_EQ(E_FAIL, k.call(&out));
        EXPECT_EQ(nullptr, out);
        // A success without a handle gives E_FAIL together with a cleared last error, while a real
        // failure gives the mapped code.
        EXPECT_EQ(k.result ? tqErrorFromEngine(k.result) : TQErrNone, tqErrorLastCode());
        EXPECT_EQ(1u, FakeEngineLedgerOpen("contact"));
        EXPECT_EQ(1u, FakeEngineLedgerOpen("folder"));
        FakeEngineScriptResult(k.exportName, 0);
    }
}

TEST_F(ContactsAndFolders, AddingAContactAdoptsTheRecordTheEngineLeaves)
{
    CComPtr<ITQFolder> folder = NewFolder();
    CComPtr<ITQContact> contact = NewContact();
    const RKMM_HANDLE original = HandleOf(contact);

    // The engine keeps the record: the extra reference goes back.
    EXPECT_EQ(S_OK, folder->AddContact(contact));
    EXPECT_EQ(original, Arg("TQCopyContact", 0, 0));
    EXPECT_EQ(original, HandleOf(contact));
    EXPECT_EQ(1u, FakeEngineLedgerOpen("contact"));
    EXPECT_EQ(TQErrNone, tqErrorLastCode());

    // A failure keeps the contact as it was.
    FakeEngineScriptResult("TQAddFolderContactAndUpdate", 0xD127);
    EXPECT_EQ(E_FAIL, folder->AddContact(contact));
    EXPECT_EQ(TQErrDuplicateContact, tqErrorLastCode());
    EXPECT_EQ(original, HandleOf(contact));
    // The copy must also go back when the engine refuses, or each failed attempt would leave one
    // reference open.
    EXPECT_EQ(1u, FakeEngineLedgerOpen("contact"));
    FakeEngineScriptResult("TQAddFolderContactAndUpdate", 0);

    // The engine re-creates the record: the contact now wraps the new one
    // and the old one has lost the contact's reference.
    FakeEngineScriptOutHandle("TQAddFolderContactAndUpdate", 1, 0x9000);
    EXPECT_EQ(S_OK, folder->AddContact(contact));
    EXPECT_EQ(0x9000u, HandleOf(contact));
    // Still one reference, but for another record: both references to the original are gone and
    // the contact owns 0x9000.
    EXPECT_EQ(1u, FakeEngineLedgerOpen("contact"));
    contact.Release();
    EXPECT_EQ(0u, FakeEngineLedgerOpen("contact"));

    // Only the provider's own contacts are taken, before any engine call.
    const uint32_t calls = FakeEngineCallCount(nullptr);
    CComPtr<ITQContact> foreign = Foreign();
    EXPECT_EQ(E_INVALIDARG, folder->AddContact(nullptr));
    EXPECT_EQ(E_INVALIDARG, folder->AddContact(foreign));
    EXPECT_EQ(calls, FakeEngineCallCount(nullptr));
}

TEST_F(ContactsAndFolders, AddingSeveralContactsAdoptsEachEntryTheEngineLeaves)
{
    CComPtr<ITQFolder> folder = NewFolder();
    CComPtr<ITQContact> contacts[3] = {NewContact(), NewContact(), NewContact()};
    // Saved before the call, because adding may change the handle that a contact wraps.
    const RKMM_HANDLE h[3] = {HandleOf(contacts[0]), HandleOf(contacts[1]), HandleOf(contacts[2])};
    ITQContact *list[3] = {contacts[0], contacts[1], contacts[2]};

    // A 0 leaves the entry as the provider passed it, so only the middle contact gets a new
    // record.
    const RKMM_HANDLE replace[3] = {0, 0x9100, 0};
    FakeEngineScriptOutHandles("TQAddMultipleContacts", 1, replace, 3);
    EXPECT_EQ(S_OK, folder->AddMultipleContacts(list, 3));
    // One place more than the four expected handles, so that a longer array would be noticed.
    RKMM_HANDLE given[5] = {};
    uint32_t n = 0;
    EXPECT_EQ(0, FakeEngineGetCallHandles(FakeEngineFindCall("TQAddMultipleContacts", 0), 1, given, 5, &n));
    // The engine gets the three handles and a terminating 0, while the count it is given, checked
    // below, is 3 without the terminator.
    EXPECT_EQ(4u, n);
    EXPECT_EQ(std::vector<RKMM_HANDLE>({h[0], h[1], h[2], 0}), std::vector<RKMM_HANDLE>(given, given + 4));
    EXPECT_EQ(3u, Arg("TQAddMultipleContacts", 0, 2));
    EXPECT_EQ(h[0], HandleOf(contacts[0]));
    EXPECT_EQ(0x9100u, HandleOf(contacts[1]));
    EXPECT_EQ(h[2], HandleOf(contacts[2]));
    // The middle contact swapped one reference for another and the copies of the other two went
    // back, so there is again one for each contact.
    EXPECT_EQ(3u, FakeEngineLedgerOpen("contact"));
    EXPECT_EQ(TQErrNone, tqErrorLastCode());

    // No contacts: an array holding only the terminating 0.
    EXPECT_EQ(S_OK, folder->AddMultipleContacts(nullptr, 0));
    EXPECT_EQ(0, FakeEngineGetCallHandles(FakeEngineFindCall("TQAddMultipleContacts", 1), 1, given, 5, &n));
    EXPECT_EQ(1u, n);
    // The buffer still held the first contact's handle from the call before, so the 0 was read
    // from the new array.
    EXPECT_EQ(0u, given[0]);

    // A failure gives every extra reference back.
    FakeEngineScriptResult("TQAddMultipleContacts", 0xD129);
    EXPECT_EQ(E_FAIL, folder->AddMultipleContacts(list, 2));
    EXPECT_EQ(TQErrTooManyContacts, tqErrorLastCode());
    EXPECT_EQ(3u, FakeEngineLedgerOpen("contact"));

    // A bad count or a contact not of ours reaches neither the engine nor
    // the records.
    const uint32_t calls = FakeEngineCallCount(nullptr);
    CComPtr<ITQContact> other = Foreign();
    // The provider's own contact comes first on purpose: the whole list has to be checked before
    // the first entry is copied. The unchanged call count shows that no TQCopyContact was made for
    // it.
    ITQContact *foreign[2] = {contacts[0], other};
    EXPECT_EQ(E_INVALIDARG, folder->AddMultipleContacts(list, -1));
    EXPECT_EQ(E_INVALIDARG, folder->AddMultipleContacts(nullptr, 2));
    EXPECT_EQ(E_INVALIDARG, folder->AddMultipleContacts(foreign, 2));
    EXPECT_EQ(calls, FakeEngineCallCount(nullptr));
}

TEST_F(ContactsAndFolders, CreatingAContactResolvesTheUserIdThroughTheLookupTable)
{
    // The table of the session that owns the folder.
    CComPtr<ITQUser> owner = NewOwner();
    CComPtr<ITQFolder> folder;
    // The owner ties the folder to a session, whose table keeps resolved ids between calls. The
    // folders made by the fixture have none.
    ASSERT_EQ(S_OK, tqFolderCreate(FakeEngineNewHandle("folder"), &folder.p, owner));
    CComBSTR bob(L"bob");
    CComPtr<ITQContact> contact;
    // The id is first looked up as a contact, whose full name is then read. The contact is created
    // under that full name and not under the short id the client gave.
    FakeEngineScriptOutText("TQGetContactDN", 1, L"cn=bob,o=q");
    EXPECT_EQ(S_OK, folder->CreateContact(bob, &contact));
    ASSERT_TRUE(contact);
    EXPECT_EQ(L"bob", TextArg("TQGetContact", 0, 1));
    EXPECT_EQ(Arg("TQFolderGetUser", 0, 0), HandleOf(folder));
    EXPECT_EQ(L"cn=bob,o=q", TextArg("TQCreateFolderContact", 0, 1));
    contact.Release();

    // Again: the table answers without asking the engine.
    EXPECT_EQ(S_OK, folder->CreateContact(bob, &contact));
    EXPECT_EQ(1u, FakeEngineCallCount("TQGetContact"));
    EXPECT_EQ(L"cn=bob,o=q", TextArg("TQCreateFolderContact", 1, 1));
    contact.Release();

    // An unknown id fails, at once the second time, with the raw 0xD10D;
    // nothing is created.
    CComBSTR nobody(L"nobody");
    FakeEngineScriptResult("TQGetContact", 0xD10D);
    for (int round = 0; round < 2; ++round) {
        // Planted in each round: without it the error left by the first round would satisfy the
        // checks of the second, which does not reach the engine's lookup.
        MapEngineError(kEarlier);
        EXPECT_EQ(E_FAIL, folder->CreateContact(nobody, &contact));
        EXPECT_EQ(nullptr, contact.p);
        EXPECT_EQ(TQErrUserNotFound, tqErrorLastCode());
        EXPECT_EQ(0xD10D, tqErrorLastValue());
    }
    // One lookup for "bob" and one for "nobody". A failed lookup is remembered too, so the second
    // round did not ask again.
    EXPECT_EQ(2u, FakeEngineCallCount("TQGetContact"));
    // Both creations were for "bob"; an id that does not resolve stops before the engine is asked
    // to create anything.
    EXPECT_EQ(2u, FakeEngineCallCount("TQCreateFolderContact"));

    // The folder's user cannot be read: that failure is the answer.
    FakeEngineScriptResult("TQFolderGetUser", 0xD101);
    // A stored "bob" does not help here, since the folder's user is needed before the table can be
    // used.
    EXPECT_EQ(E_FAIL, folder->CreateContact(bob, &contact));
    EXPECT_EQ(TQErrParameter, tqErrorLastCode());
    // Restored so that the next cases get past the user and fail at the creation itself.
    FakeEngineScriptResult("TQFolderGetUser", 0);

    // The create fails, or succeeds without a contact.
    FakeEngineScriptResult("TQCreateFolderContact", 0xD127);
    EXPECT_EQ(E_FAIL, folder->CreateContact(bob, &contact));
    EXPECT_EQ(TQErrDuplicateContact, tqErrorLastCode());
    FakeEngineScriptResult("TQCreateFolderContact", 0);
    FakeEngineScriptOutHandle("TQCreateFolderContact", 2, 0);
    // A success that leaves no handle counts as a failure, so a client does not get S_OK with a
    // null contact.
    EXPECT_EQ(E_FAIL, folder->CreateContact(bob, &contact));
    EXPECT_EQ(nullptr, contact.p);
}

TEST_F(ContactsAndFolders, ARemovedFolderHoldsWhatTheEngineLeftInItsHandle)
{
    CComPtr<ITQFolder> folder = NewFolder();
    CComPtr<ITQFolder> sub = NewFolder();
    const RKMM_HANDLE s = HandleOf(sub);

    FakeEngineScriptResult("TQRemoveFolder", 0xD11C);
    EXPECT_EQ(E_FAIL, folder->RemoveFolder(sub));
    EXPECT_EQ(TQErrAdminLocked, tqErrorLastCode());
    // After a refused removal the subfolder object stays usable, with its own handle and its
    // reference.
    EXPECT_EQ(s, HandleOf(sub));
    EXPECT_EQ(2u, FakeEngineLedgerOpen("folder"));

    FakeEngineScriptResult("TQRemoveFolder", 0);
    EXPECT_EQ(S_OK, folder->RemoveFolder(sub));
    // The engine has taken the handle and left 0 in its place. The object has to store that 0,
    // otherwise its release would return a folder that no longer exists.
    EXPECT_EQ(0u, HandleOf(sub));
    EXPECT_EQ(1u, FakeEngineLedgerOpen("folder"));
    sub.Release(); // no second release of the removed folder
    // The failed and the successful removal make two calls. TQReleaseFolder stays at 0 because the
    // parent folder is still held at this point.
    EXPECT_EQ(2u, FakeEngineCallCount("TQRemoveFolder"));
    EXPECT_EQ(0u, FakeEngineCallCount("TQReleaseFolder"));

    EXPECT_EQ(E_INVALIDARG, folder->RemoveFolder(nullptr));
}

TEST_F(ContactsAndFolders, ExpandedStatusAndRootFlagAnswerSuccessWhateverTheEngineSays)
{
    CComPtr<ITQFolder> folder = NewFolder();
    const struct {
        int result;
        int status;
        long expanded;
    } get[] = {{0, 0, 1}, {0, 1, 0}, {0, 2, 1}, {0, 3, 0}, {0xD104, 0, 1}};
    // The lowest bit of the status means collapsed, so the answer is its inverse: 0 and 2 give 1,
    // while 1 and 3 give 0. In the last row the engine fails and the member still answers S_OK;
    // the failure shows only in the last error.
    for (const auto &g : get) {
        FakeEngineScriptResult("TQGetFolderStatus", g.result);
        FakeEngineScriptOutNumber("TQGetFolderStatus", 1, g.status);
        long expanded = -1;
        EXPECT_EQ(S_OK, folder->GetExpanded(&expanded));
        EXPECT_EQ(g.expanded, expanded) << g.status;
        EXPECT_EQ(g.result ? TQErrFile : TQErrNone, tqErrorLastCode());
    }

    // Setting inverts in the same way: a non-zero value such as 1 or 5 is sent as status 0, and 0
    // is sent as status 1.
    const struct {
        int result;
        long expanded;
        uint32_t status;
    } set[] = {{0, 1, 0}, {0, 5, 0}, {0, 0, 1}, {0xD106, 1, 0}};
    // The row number is also the index of the TQSetFolderStatus call, one for each SetExpanded,
    // including the one that fails.
    for (uint32_t i = 0; i < sizeof set / sizeof set[0]; ++i) {
        FakeEngineScriptResult("TQSetFolderStatus", set[i].result);
        EXPECT_EQ(S_OK, folder->SetExpanded(set[i].expanded));
        EXPECT_EQ(set[i].status, Arg("TQSetFolderStatus", i, 1)) << set[i].expanded;
        EXPECT_EQ(set[i].result ? TQErrRights : TQErrNone, tqErrorLastCode());
    }

    long root = -1;
    FakeEngineScriptOutNumber("TQIsFolderRoot", 1, 1);
    EXPECT_EQ(S_OK, folder->GetIsRoot(&root));
    EXPECT_EQ(1, root);
    FakeEngineScriptResult("TQIsFolderRoot", 0xD104);
    // Planted after the successful read so that the end of the test can show the difference:
    // GetIsRoot turns a failure into 0 without recording it, while the status members record
    // theirs.
    MapEngineError(kEarlier);
    EXPECT_EQ(S_OK, folder->GetIsRoot(&root));
    EXPECT_EQ(0, root);
    EXPECT_EQ(TQErrConnection, tqErrorLastCode());
}

TEST_F(ContactsAndFolders, EachObjectAnswersOnlyForItsOwnInterface)
{
    CComPtr<ITQContact> contact = NewContact();
    CComPtr<ITQFolder> folder = NewFolder();
    CComPtr<IUnknown> other;
    // One pointer is enough for the four queries, because the refused ones leave it null and only
    // the last one fills it.
    EXPECT_EQ(E_NOINTERFACE, contact->QueryInterface(IID_ITQFolder, reinterpret_cast<void **>(&other)));
    EXPECT_EQ(E_NOINTERFACE, contact->QueryInterface(IID_ITQUser, reinterpret_cast<void **>(&other)));
    EXPECT_EQ(E_NOINTERFACE, folder->QueryInterface(IID_ITQContact, reinterpret_cast<void **>(&other)));
    EXPECT_EQ(S_OK, folder->QueryInterface(IID_ITQFolder, reinterpret_cast<void **>(&other)));
}

} // namespace
