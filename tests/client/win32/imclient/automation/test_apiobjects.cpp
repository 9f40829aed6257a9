// The automation server's own pieces in one process over the fake provider:
// ids handed out to callers find only what is live, images from callers are
// checked before they are drawn, and the contact, folder and message
// objects forward to the provider objects they wrap.
#include <gtest/gtest.h>

#include <limits.h>

#include <vector>

#include "automation/apihandles.h"
#include "automation/apiimage.h"
#include "automation/apiobjects.h"
#include "automation/clientapi.h"
#include "mainwnd/mainwnd.h"
#include "support/provtest.h"

namespace {

// The string's characters; the string is freed.
std::wstring TakenStr(BSTR b)
{
    // A null string reads as empty, so a comparison with L"" does not tell the two apart.
    std::wstring s = b ? b : L"";
    SysFreeString(b);
    return s;
}

// The ids a caller might make up: never handed out, or a pointer's value.
std::vector<long> MadeUpIds(const void *pointer)
{
    // The last entry is the pointer cut down to a long. By chance it could equal an id that was
    // really handed out, so the table tests skip a made-up value that matches theirs.
    return {0, -1, 1000000, LONG_MAX, LONG_MIN, (long)(LONG_PTR)pointer};
}

// An id is positive, stays the same for the same window, and finds nothing once the window is
// destroyed or forgotten.
TEST(ApiHandles, UnknownIdsFindNothingAndDeadWindowsStayDead)
{
    CApiHandles table;
    HWND window = CreateWindowW(L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    long id = table.IdForWindow(window);
    EXPECT_GT(id, 0);
    EXPECT_EQ(id, table.IdForWindow(window));
    EXPECT_EQ(window, table.WindowFromId(id));
    for (long made : MadeUpIds(window))
        if (made != id) {
            EXPECT_EQ(nullptr, table.WindowFromId(made)) << made;
        }
    // 0 stands for no window, and looking up 0 finds nothing either.
    EXPECT_EQ(0, table.IdForWindow(nullptr));

    DestroyWindow(window);
    // The table was not told of the destruction, so the lookup itself has to notice that the
    // window is gone.
    EXPECT_EQ(nullptr, table.WindowFromId(id));

    // Windows may give a new window the handle value of a destroyed one. The new window must still
    // get its own id, or an old id would lead a caller to the wrong window.
    HWND other = CreateWindowW(L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    long otherId = table.IdForWindow(other);
    EXPECT_NE(id, otherId);
    // Forgetting works while the window still exists, so a lookup needs more than a live handle.
    table.ForgetWindow(other);
    EXPECT_EQ(nullptr, table.WindowFromId(otherId));
    DestroyWindow(other);
}

// The table owns a reference to each message it has an id for, and gives it up when newer entries
// push that one out or when the table is cleared.
TEST(ApiHandles, MessagesAreHeldUntilTheyAreAmongTheOldest)
{
    FakeScript script;
    CApiHandles table;
    CComPtr<ITQInstantMessage> first = script.Make<ITQReceiveInstantMessage>(L"first").p;
    // Taken after the local pointer has its reference, so the difference of one below is the
    // table's own.
    ULONG before = Refs(first);
    long firstId = table.IdForMessage(first);
    EXPECT_EQ(before + 1, Refs(first));
    EXPECT_TRUE(table.MessageFromId(firstId) == first);
    for (long made : MadeUpIds(first.p))
        if (made != firstId) {
            EXPECT_FALSE(table.MessageFromId(made)) << made;
        }

    CComPtr<ITQInstantMessage> later = script.Make<ITQReceiveInstantMessage>(L"later").p;
    long lastId = 0;
    // Each call makes a new entry even for the same message, so one message is enough to fill the
    // table. After kKeptMessages further entries the first one has been pushed out.
    for (size_t i = 0; i < CApiHandles::kKeptMessages; ++i)
        lastId = table.IdForMessage(later);
    EXPECT_FALSE(table.MessageFromId(firstId));
    // Back to the earlier count: the table released the message and did not merely hide its id.
    EXPECT_EQ(before, Refs(first));
    EXPECT_TRUE(table.MessageFromId(lastId) == later);

    table.Clear();
    EXPECT_FALSE(table.MessageFromId(lastId));
}

// The automation object answers ids through the table: a made-up id is an
// error, a live message's id gives an object over that message.
TEST(ApiHandles, TheServerAnswersOnlyIdsItHandedOut)
{
    FakeScript script;
    CComPtr<ITQClient2> api;
    // The class's own creator is called directly, so the object needs no registration and no
    // server process.
    ASSERT_HRESULT_SUCCEEDED(
        CIMClientApi::_CreatorClass::CreateInstance(nullptr, IID_ITQClient2, reinterpret_cast<void **>(&api)));
    CComPtr<ITQReceiveInstantMessage> message = script.Make<ITQReceiveInstantMessage>(L"msg");
    script.Always(L"msg", "GetText", FakeReply().Out(1, L"hello"));
    script.Always(L"msg", "GetSenderDN", FakeReply().Out(0, L"cn=ann"));
    // The fraction .5 is noon. The number has an exact binary form, so the test below can compare
    // it for equality.
    script.Always(L"msg", "GetDateTime", FakeReply().Out(0, _variant_t(45000.5, VT_DATE)));

    for (long made : MadeUpIds(message.p)) {
        // The pointer starts as a non-null marker, so finding null afterwards proves that the
        // method cleared it. It is a raw pointer because a smart pointer would try to release the
        // marker.
        ITQCInstantMessage *m = reinterpret_cast<ITQCInstantMessage *>(1);
        EXPECT_EQ(E_FAIL, api->MessageFromID(made, &m)) << made;
        EXPECT_EQ(nullptr, m);
        ITQCConversation2 *c = reinterpret_cast<ITQCConversation2 *>(1);
        EXPECT_EQ(E_FAIL, api->ConversationFromID(made, &c)) << made;
        EXPECT_EQ(nullptr, c);
    }
    // A null out-pointer is reported as a bad argument, and not as the E_FAIL of an id that finds
    // nothing.
    EXPECT_EQ(E_INVALIDARG, api->MessageFromID(1, nullptr));

    // The id must come from the global table, since that is where the automation object looks it
    // up.
    long id = g_apiHandles.IdForMessage(message);
    CComPtr<ITQCInstantMessage> object;
    ASSERT_EQ(S_OK, api->MessageFromID(id, &object));
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, object->GetText(TQCFmtPlain, &text));
    EXPECT_EQ(L"hello", TakenStr(text));
    BSTR sender = nullptr;
    EXPECT_EQ(S_OK, object->GetSenderID(&sender));
    EXPECT_EQ(L"cn=ann", TakenStr(sender));
    DATE when = 0;
    EXPECT_EQ(S_OK, object->GetDateTime(&when));
    EXPECT_EQ(45000.5, when);
    // The message belongs to no conversation window here, so the call fails and clears the
    // out-pointer.
    ITQCConversation2 *conv = reinterpret_cast<ITQCConversation2 *>(1);
    EXPECT_EQ(E_FAIL, object->GetConversation(&conv));
    EXPECT_EQ(nullptr, conv);
    // Releases the message held by the global table, so that nothing carries over into later
    // tests.
    g_apiHandles.Clear();
}

// While the client shuts down every member returns S_OK at once with its
// out-parameters untouched; JoinChat says 1244, and the id lookups and the
// last error still act (here without a main window: errors).
TEST(ApiShutdown, MembersReturnAtOnceAndLeaveTheirOutParameters)
{
    CComPtr<ITQClient2> api;
    ASSERT_HRESULT_SUCCEEDED(
        CIMClientApi::_CreatorClass::CreateInstance(nullptr, IID_ITQClient2, reinterpret_cast<void **>(&api)));
    // The flag is global and is reset on the last line of the test. Between the two only EXPECT
    // checks are used, because a failed ASSERT would return early and leave later tests in
    // shutdown.
    g_shuttingDown = 1;
    const long kUntouched = 77;
    // These small pointer values are only compared and never followed. If a member wrote to its
    // out-parameter, the mark would be gone.
    BSTR const kMark = reinterpret_cast<BSTR>(2);
    long number = kUntouched;
    BSTR text = kMark;
    TQCPresenceState state = TQCPrsIdle;
    ITQCFolder *folder = reinterpret_cast<ITQCFolder *>(3);
    ITQCContact2 *contact = reinterpret_cast<ITQCContact2 *>(3);
    SAFEARRAY *image = reinterpret_cast<SAFEARRAY *>(3);
    _bstr_t bob(L"bob");
    // The members are called while this array is being built, in the order listed. The loop below
    // only looks at the stored results.
    struct Case {
        const char *member;
        HRESULT result;
    } cases[] = {
        {"IsLoggedIn", api->IsLoggedIn(&number)},
        {"GetHWND", api->GetHWND(&number)},
        {"GetSelectedContactCount", api->GetSelectedContactCount(&number)},
        {"GetUserDN", api->GetUserDN(&text)},
        {"GetAvailability", api->GetAvailability(&state, &text)},
        {"LookupAvailability", api->LookupAvailability(bob, &state, &text)},
        {"GetRootFolder", api->GetRootFolder(&folder)},
        {"LookupUser", api->LookupUser(bob, &contact)},
        {"GetSelectedContact", api->GetSelectedContact(0, &contact)},
        {"GetPresenceImage", api->GetPresenceImage(bob, &image)},
        {"Exit", api->Exit()},
        {"LogInDefault", api->LogInDefault()},
        {"AlwaysOnTop", api->AlwaysOnTop(1)},
        {"SetAvailability", api->SetAvailability(TQCPrsAvailable, bob, bob)},
        {"URLCommand", api->URLCommand(bob)},
        {"NotifyWithEvent2", api->NotifyWithEvent2(bob, bob, nullptr, nullptr)},
        {"RemoveFolder", api->RemoveFolder(bob)},
        {"IsLoggedIn with a null pointer", api->IsLoggedIn(nullptr)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(S_OK, c.result) << c.member;
    EXPECT_EQ(kUntouched, number);
    EXPECT_EQ(kMark, text);
    EXPECT_EQ(TQCPrsIdle, state);
    EXPECT_EQ(reinterpret_cast<ITQCFolder *>(3), folder);
    EXPECT_EQ(reinterpret_cast<ITQCContact2 *>(3), contact);
    EXPECT_EQ(reinterpret_cast<SAFEARRAY *>(3), image);

    // The presence state is set before the check.
    EXPECT_EQ(S_OK, api->GetPresenceAndImage(bob, &state, &text, &image));
    // Unlike GetAvailability in the table above, this member has written the state by the time it
    // returns.
    EXPECT_EQ(TQCPrsUnknown, state);
    EXPECT_EQ(1244, api->JoinChat(bob));
    EXPECT_EQ(E_FAIL, api->GetLastError(&number));
    ITQCInstantMessage *message = nullptr;
    EXPECT_EQ(E_FAIL, api->MessageFromID(12345, &message));
    g_shuttingDown = 0;
}

// Empty pieces are dropped, and a repeated id is kept only at its first place, so "a,b,a" gives a
// and b. A text made of commas alone comes back whole as one id, while an empty or null text gives
// none.
TEST(ApiRecipients, TheTextIsSplitAtCommas)
{
    using Ids = std::vector<std::wstring>;
    struct Case {
        const wchar_t *text;
        Ids ids;
    } cases[] = {
        {L"a,,b,", {L"a", L"b"}},
        {L"bob", {L"bob"}},
        {L"a,b,a", {L"a", L"b"}},
        {L",", {L","}},
        {L",,", {L",,"}},
        {L"", {}},
        {nullptr, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.ids, SplitRecipients(c.text)) << (c.text ? c.text : L"(null)");
}

// A header and its pixel rows, as a caller builds them.
std::vector<BYTE> Image(LONG width, LONG height, WORD bits, size_t pixelBytes, DWORD size = 40,
                        DWORD compression = BI_RGB, WORD planes = 1)
{
    // The header is filled in as asked and is not matched to pixelBytes, so a test can build an
    // image whose header promises more than the data holds.
    BITMAPINFOHEADER h = {};
    h.biSize = size;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = planes;
    h.biBitCount = bits;
    h.biCompression = compression;
    std::vector<BYTE> data(sizeof h + pixelBytes, 0x7F);
    memcpy(data.data(), &h, sizeof h);
    return data;
}

// The data must hold every row its header describes, each padded to 4 bytes. At 24 bits, 3 pixels
// take 9 bytes, padded to 12, so 2 rows need 24 bytes and 23 are refused. A negative height means
// rows from the top down and counts by its size: 2 by -2 at 32 bits needs 16 bytes.
TEST(ApiImage, OnlyHeadersThatDescribeTheirOwnPixelsPass)
{
    // Most refused cases carry enough pixel bytes, so that only the named property can be the
    // reason. The image that is too wide has its full row, for instance. LONG_MIN is refused as a
    // height because it has no positive counterpart in a LONG, and the huge sides would overflow a
    // 32-bit size calculation.
    struct Case {
        const char *what;
        std::vector<BYTE> data;
        bool ok;
    } cases[] = {
        {"24 bits, rows padded to 4 bytes", Image(3, 2, 24, 2 * 12), true},
        {"top-down 32 bits", Image(2, -2, 32, 16), true},
        {"16 bits", Image(1, 1, 16, 4), true},
        {"one byte short", Image(3, 2, 24, 2 * 12 - 1), false},
        {"no pixels at all", Image(1, 1, 24, 0), false},
        {"header cut short", std::vector<BYTE>(39, 0), false},
        {"a core header's size", Image(1, 1, 24, 4, 12), false},
        {"a larger header's size", Image(1, 1, 24, 4, 124), false},
        {"bit fields", Image(1, 1, 32, 4, 40, BI_BITFIELDS), false},
        {"run lengths", Image(1, 1, 8, 4, 40, BI_RLE8), false},
        {"8 bits need a colour table", Image(4, 1, 8, 4), false},
        {"no bits", Image(1, 1, 0, 4), false},
        {"two planes", Image(1, 1, 24, 4, 40, BI_RGB, 2), false},
        {"no width", Image(0, 1, 24, 4), false},
        {"negative width", Image(-1, 1, 24, 4), false},
        {"no height", Image(1, 0, 24, 4), false},
        {"the lowest height", Image(1, LONG_MIN, 24, 4), false},
        {"too wide", Image(kApiImageMaxSide + 1, 1, 32, (kApiImageMaxSide + 1) * 4), false},
        {"huge sides with few bytes", Image(0x7FFFFFFF, 0x7FFFFFFF, 32, 16), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.ok, CheckApiImage(c.data.data(), c.data.size())) << c.what;
    // A null pointer is refused even when the length given with it is large enough for a header.
    EXPECT_FALSE(CheckApiImage(nullptr, 100));
}

// Makes a one-dimensional byte array that starts at index 0, the form a caller's image has to
// have. The caller destroys it.
SAFEARRAY *ByteArray(const std::vector<BYTE> &data)
{
    SAFEARRAY *array = SafeArrayCreateVector(VT_UI1, 0, (ULONG)data.size());
    void *p = nullptr;
    SafeArrayAccessData(array, &p);
    memcpy(p, data.data(), data.size());
    // The access lock has to be given back, since SafeArrayDestroy fails on a locked array.
    SafeArrayUnaccessData(array);
    return array;
}

TEST(ApiImage, BitmapsAreMadeOnlyFromSoundArrays)
{
    SAFEARRAY *good = ByteArray(Image(3, 2, 24, 24));
    HBITMAP bitmap = BitmapFromApiImage(good);
    ASSERT_TRUE(bitmap);
    BITMAP info = {};
    GetObjectW(bitmap, sizeof info, &info);
    EXPECT_EQ(3, info.bmWidth);
    EXPECT_EQ(2, info.bmHeight);
    // The bitmap belongs to the caller and is deleted separately from the array it was made from.
    DeleteObject(bitmap);
    SafeArrayDestroy(good);

    // One byte less than the 24 that the header calls for.
    SAFEARRAY *shortArray = ByteArray(Image(3, 2, 24, 23));
    EXPECT_EQ(nullptr, BitmapFromApiImage(shortArray));
    SafeArrayDestroy(shortArray);

    // 64 by 2 bytes is more than a header needs, so the size is not the obstacle here: the array
    // has two dimensions.
    SAFEARRAYBOUND bounds[2] = {{64, 0}, {2, 0}};
    SAFEARRAY *twoDims = SafeArrayCreate(VT_UI1, 2, bounds);
    EXPECT_EQ(nullptr, BitmapFromApiImage(twoDims));
    SafeArrayDestroy(twoDims);

    // One dimension and 256 bytes, but the elements are longs and not bytes.
    SAFEARRAY *words = SafeArrayCreateVector(VT_I4, 0, 64);
    EXPECT_EQ(nullptr, BitmapFromApiImage(words));
    SafeArrayDestroy(words);
    EXPECT_EQ(nullptr, BitmapFromApiImage(nullptr));
}

// A small provider tree: the root folder holds one contact and one subfolder, and the contact
// names the root as its parent. The tests can walk down from the wrapped root and back up again.
class ApiObjects : public testing::Test {
protected:
    void SetUp() override
    {
        root = script.Make<ITQFolder>(L"root");
        sub = script.Make<ITQFolder>(L"sub");
        ann = script.Make<ITQContact>(L"ann");
        script.Always(L"root", "GetName", FakeReply().Out(0, L"Contacts"));
        script.Always(L"root", "GetContactCount", FakeReply().Out(0, 1L));
        // The object is out-parameter 1 because parameter 0 is the index. The reply is the same
        // for every index.
        script.Always(L"root", "GetContact", FakeReply().Out(1, ObjectValue(ann)));
        script.Always(L"root", "GetFolderCount", FakeReply().Out(0, 1L));
        script.Always(L"root", "GetFolder", FakeReply().Out(1, ObjectValue(sub)));
        script.Always(L"root", "GetIsRoot", FakeReply().Out(0, 1L));
        script.Always(L"sub", "GetName", FakeReply().Out(0, L"Work"));
        script.Always(L"ann", "GetDisplayName", FakeReply().Out(0, L"Ann"));
        script.Always(L"ann", "GetDN", FakeReply().Out(0, L"cn=ann"));
        script.Always(L"ann", "GetParentFolder", FakeReply().Out(0, ObjectValue(root)));
        // Done last, over a root that is already scripted. It belongs in SetUp because ASSERT
        // returns from the function, which a constructor does not allow.
        ASSERT_EQ(S_OK, CTQCFolder::Make(root, &folder));
    }

    // Declared first so that it is destroyed last, after the pointers to the objects it made.
    FakeScript script;
    CComPtr<ITQFolder> root, sub;
    CComPtr<ITQContact> ann;
    CComPtr<ITQCFolder> folder;
};

// Each step returns a new automation object over the provider's object, and the names show that it
// is the right one.
TEST_F(ApiObjects, AFolderLeadsToItsContactsAndSubfolders)
{
    BSTR name = nullptr;
    EXPECT_EQ(S_OK, folder->GetName(&name));
    EXPECT_EQ(L"Contacts", TakenStr(name));
    long n = 0, isRoot = 0;
    EXPECT_EQ(S_OK, folder->GetContactCount(&n));
    EXPECT_EQ(1, n);
    EXPECT_EQ(S_OK, folder->GetIsRoot(&isRoot));
    EXPECT_EQ(1, isRoot);

    CComPtr<ITQCFolder> work;
    ASSERT_EQ(S_OK, folder->GetFolder(0, &work));
    EXPECT_EQ(S_OK, work->GetName(&name));
    EXPECT_EQ(L"Work", TakenStr(name));

    ITQCContact2 *none = reinterpret_cast<ITQCContact2 *>(1);
    // The fake would answer for any index, so the refusal of -1 comes from the folder object
    // itself, which also clears the out-pointer.
    EXPECT_EQ(E_INVALIDARG, folder->GetContact(-1, &none));
    EXPECT_EQ(nullptr, none);
    CComPtr<ITQCContact2> contact;
    ASSERT_EQ(S_OK, folder->GetContact(0, &contact));
    EXPECT_EQ(S_OK, contact->GetDisplayName(&name));
    EXPECT_EQ(L"Ann", TakenStr(name));
    EXPECT_EQ(S_OK, contact->GetUserDN(&name));
    EXPECT_EQ(L"cn=ann", TakenStr(name));
    CComPtr<ITQCFolder> parent;
    ASSERT_EQ(S_OK, contact->GetParentFolder(&parent));
    EXPECT_EQ(S_OK, parent->GetName(&name));
    EXPECT_EQ(L"Contacts", TakenStr(name));

    // Provider failures come back as they are.
    script.Once(L"root", "GetFolder", FakeReply(E_ACCESSDENIED));
    CComPtr<ITQCFolder> refused;
    // Index 5 is beyond the single subfolder, yet the provider's own error comes back. The folder
    // object passes the index on and does not compare it with the count.
    EXPECT_EQ(E_ACCESSDENIED, folder->GetFolder(5, &refused));
    EXPECT_FALSE(refused);
}

TEST_F(ApiObjects, MissingObjectsAndNullPointers)
{
    // Making an object over no provider object succeeds, and the error appears only when a member
    // is used.
    CComPtr<ITQCFolder> empty;
    ASSERT_EQ(S_OK, CTQCFolder::Make(nullptr, &empty));
    long n = 7;
    EXPECT_EQ(E_FAIL, empty->GetContactCount(&n));
    EXPECT_EQ(E_FAIL, empty->GetExpanded(nullptr)); // the folder is checked first
    // With a provider folder present, the null pointer is what gets reported.
    EXPECT_EQ(E_INVALIDARG, folder->GetExpanded(nullptr));
    BSTR name = nullptr;
    EXPECT_EQ(E_FAIL, empty->GetName(&name));

    CComPtr<ITQCContact2> nobody;
    ASSERT_EQ(S_OK, CTQCContact::Make(nullptr, &nobody));
    EXPECT_EQ(E_FAIL, nobody->GetDisplayName(&name));
    EXPECT_EQ(E_FAIL, nobody->Subscribe());
    // The contact checks in the opposite order to the folder: the null pointer is reported
    // although the provider contact is missing too.
    EXPECT_EQ(E_INVALIDARG, nobody->GetDisplayName(nullptr));
    TQCPresenceState state = TQCPrsIdle;
    // One null pointer of the two is enough for the call to be refused.
    EXPECT_EQ(E_INVALIDARG, nobody->GetAvailability(&state, nullptr));
}

TEST_F(ApiObjects, AvailabilityNamesTheStateAndLeavesBlockedUnwritten)
{
    CComPtr<ITQCContact2> contact;
    ASSERT_EQ(S_OK, CTQCContact::Make(ann, &contact));
    struct Case {
        long provider;
        const wchar_t *text;
        TQCPresenceState expected;
        std::wstring expectedText;
    } cases[] = {
        // The provider wrapper names the state when the provider gives no text.
        {TQPrsAvailable, L"", TQCPrsAvailable, L"text 162"},
        {TQPrsAway, L"at lunch", TQCPrsAway, L"at lunch"},
        {TQPrsBlocked, L"Blocked", TQCPrsIdle, L"Blocked"},
    };
    for (const Case &c : cases) {
        script.Always(L"ann", "GetAvailability", FakeReply().Out(0, c.provider));
        script.Always(L"ann", "GetAvailabilityText", FakeReply().Out(0, c.text));
        // None of the provider states in the table maps to idle, so idle after the call means the
        // state was not written. That is the blocked case, where the text still arrives and the
        // call still returns S_OK.
        TQCPresenceState state = TQCPrsIdle;
        BSTR text = nullptr;
        EXPECT_EQ(S_OK, contact->GetAvailability(&state, &text)) << c.provider;
        EXPECT_EQ(c.expected, state) << c.provider;
        EXPECT_EQ(c.expectedText, TakenStr(text)) << c.provider;
    }
}

} // namespace
