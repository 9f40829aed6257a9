// The message and notification objects in-process against the fake engine,
// and the RTF/plain converter over the system's rich-edit control: texts in
// either format both ways, the sender's texts read through a contact given
// back, the notification's contacts, type and attributes, and the message a
// conference creates.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fakecalls.h"
#include "fakeengine.h"
#include "tqatl.h"
#include "tqconference.h"
#include "tqcontact.h"
#include "tqmessage.h"
#include "tqnotification.h"
#include "tqproverror.h"
#include "tqrichconv.h"

namespace {

const long kFailure = 0xD104;

// The rich-edit control needs a display: under Wine an X server, which the
// test command gives with xvfb-run. Without one the tests that convert texts
// are skipped, saying so.
bool HaveRichEdit()
{
    static const bool have = [] {
        std::wstring plain;
        return RtfToPlainText(L"{\\rtf1 x}", &plain);
    }();
    return have;
}
#define REQUIRE_RICH_EDIT()                                                                                  \
    do {                                                                                                     \
        if (!HaveRichEdit())                                                                                 \
            GTEST_SKIP() << "no rich-edit window could be made: these tests need a display (xvfb-run)";     \
    } while (0)

const wchar_t kTwoParagraphs[] = L"{\\rtf1\\ansi first line\\par second line}";

// The plain form of the control's RTF for `text`: the text, then the blank
// of the closing paragraph mark the control may write.
void ExpectSameText(const std::wstring &text, const std::wstring &back)
{
    EXPECT_EQ(text, back.substr(0, text.size()));
    EXPECT_EQ(std::wstring::npos, back.find_first_not_of(L' ', text.size())) << testing::PrintToString(back);
}

TEST(RichTextConverter, ParagraphsBecomeBlanksAndPlainTextComesBack)
{
    REQUIRE_RICH_EDIT();
    const struct {
        const wchar_t *rtf;
        const wchar_t *plain;
    } cases[] = {
        {kTwoParagraphs, L"first line second line"},
        {L"{\\rtf1\\ansi one\\par\\par three}", L"one  three"},
        {L"{\\rtf1\\ansi {\\b bold} and \\u8364? euro}", L"bold and \x20AC euro"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.rtf)));
        std::wstring plain;
        ASSERT_TRUE(RtfToPlainText(c.rtf, &plain));
        EXPECT_EQ(c.plain, plain);
    }

    // Text outside the ANSI code page survives the way through RTF.
    const std::wstring text = L"Gr\xFC\xDF" L"e \x20AC \x65E5\x672C \x0436";
    std::wstring rtf;
    ASSERT_TRUE(PlainTextToRtf(text.c_str(), &rtf));
    EXPECT_EQ(0u, rtf.find(L"{\\rtf"));
    std::wstring back;
    ASSERT_TRUE(RtfToPlainText(rtf.c_str(), &back));
    ExpectSameText(text, back);
}

// A peer's text reaches the control only cleaned: nesting past what the
// control's reader survives is flattened, its text kept, and a text that is
// not RTF is taken as it stands (the control would read it as nothing).
TEST(RichTextConverter, ReceivedTextsAreCleanedOrTakenAsTheyStand)
{
    REQUIRE_RICH_EDIT();
    auto nested = [](int depth) {
        return L"{\\rtf1\\ansi before " + std::wstring((size_t)depth, L'{') + L"inside" +
               std::wstring((size_t)depth, L'}') + L" after}";
    };
    const struct {
        std::wstring text, plain;
    } cases[] = {
        {nested(100), L"before inside after"},
        {nested(3000), L"before inside after"},
        {L"{\\rtf1 a{\\object\\objemb{\\*\\objdata 0105}{\\result r}}b}", L"ab"},
        {L" \r\n{\\rtf1\\ansi after white space}", L"after white space"},
        {L"Lunch at noon?\r\nBring {maps} \\ more", L"Lunch at noon?  Bring {maps} \\ more"},
        {L"Gr\xFC\xDF" L"e \x6771\x4EAC", L"Gr\xFC\xDF" L"e \x6771\x4EAC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 40)));
        std::wstring plain;
        ASSERT_TRUE(RtfToPlainText(c.text.c_str(), &plain));
        EXPECT_EQ(c.plain, plain);
    }
}

TEST(RichTextConverter, LongTextIsStreamedInFullAndNoTextLeavesTheOutputAlone)
{
    REQUIRE_RICH_EDIT();
    // Far more than one block of the control's reader, each byte once.
    std::wstring body;
    for (int i = 0; i < 3000; ++i)
        body += L"w" + std::to_wstring(i) + L" ";
    const std::wstring rtf = L"{\\rtf1\\ansi " + body + L"\\par end}";
    std::wstring plain;
    ASSERT_TRUE(RtfToPlainText(rtf.c_str(), &plain));
    EXPECT_EQ(body + L" end", plain);

    std::wstring kept = L"kept";
    EXPECT_FALSE(RtfToPlainText(L"", &kept));
    EXPECT_FALSE(RtfToPlainText(nullptr, &kept));
    EXPECT_EQ(L"kept", kept);
}

// The converters a thread keeps from one conversion to the next leave
// nothing of the earlier texts or their formats in a later one, and each
// thread converts on its own.
TEST(RichTextConverter, EachConversionSeesOnlyItsOwnText)
{
    REQUIRE_RICH_EDIT();
    const struct {
        const wchar_t *rtf;
        const wchar_t *plain; // null: nothing to convert
    } sequence[] = {
        {L"{\\rtf1\\ansi {\\b a long first message\\par with two lines}}", L"a long first message with two lines"},
        {L"{\\rtf1\\ansi hi}", L"hi"},
        {L"", nullptr},
        {L"{\\rtf1\\ansi \\u8364? after nothing}", L"\x20AC after nothing"},
    };
    for (const auto &step : sequence) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(step.rtf)));
        std::wstring plain;
        EXPECT_EQ(step.plain != nullptr, RtfToPlainText(step.rtf, &plain));
        if (step.plain) {
            EXPECT_EQ(step.plain, plain);
        }
    }
    std::wstring other;
    bool converted = false;
    std::thread([&] { converted = RtfToPlainText(L"{\\rtf1\\ansi elsewhere}", &other); }).join();
    EXPECT_TRUE(converted);
    EXPECT_EQ(L"elsewhere", other);
    std::wstring again;
    ASSERT_TRUE(RtfToPlainText(kTwoParagraphs, &again));
    EXPECT_EQ(L"first line second line", again);

    // Plain text gives the same RTF whatever was converted before it.
    std::wstring first, second;
    ASSERT_TRUE(PlainTextToRtf(L"same text", &first));
    ASSERT_TRUE(RtfToPlainText(L"{\\rtf1\\ansi {\\b\\i\\fs40 big}}", &again));
    ASSERT_TRUE(PlainTextToRtf(L"other longer text\nin two lines", &second));
    ASSERT_TRUE(PlainTextToRtf(L"same text", &second));
    EXPECT_EQ(first, second);
}

class Messages : public ProviderFakeTest {
protected:
    CComPtr<ITQSendInstantMessage> NewSent()
    {
        CComPtr<ITQSendInstantMessage> out;
        EXPECT_EQ(S_OK, tqSendInstantMessageCreate(FakeEngineNewHandle("message"), &out.p, nullptr));
        return out;
    }
    CComPtr<ITQReceiveInstantMessage> NewReceived()
    {
        CComPtr<ITQReceiveInstantMessage> out;
        EXPECT_EQ(S_OK, tqReceiveInstantMessageCreate(FakeEngineNewHandle("message"), &out.p, nullptr));
        return out;
    }
    CComPtr<ITQNotification> NewNotification()
    {
        CComPtr<ITQNotification> out;
        EXPECT_EQ(S_OK, tqNotificationCreate(FakeEngineNewHandle("notification"), &out.p, nullptr));
        return out;
    }
};

// Reads the RTF text of `object` in both formats through `get`, with the
// length and text exports behind it, on a fresh fake.
void CheckTextOut(IUnknown *object, const char *sizeExport, const char *readExport,
                  const std::function<HRESULT(TQTextFormat, BSTR *)> &get)
{
    // No length from the engine: 500 characters are asked for.
    FakeEngineScriptResult(sizeExport, kFailure);
    CComBSTR text;
    EXPECT_EQ(S_OK, get(TQFmtRTF, &text));
    EXPECT_EQ(502u, Arg(readExport, 0, 2) & 0xFFFFFFFFu);

    FakeEngineScriptResult(sizeExport, 0);
    FakeEngineScriptOutNumber(sizeExport, 1, 60);
    FakeEngineScriptOutText(readExport, 1, kTwoParagraphs);
    MapEngineError(kEarlier);
    text.Empty();
    EXPECT_EQ(S_OK, get(TQFmtRTF, &text));
    EXPECT_EQ(kTwoParagraphs, Text(text));
    EXPECT_EQ(HandleOf(object), Arg(readExport, 1, 0));
    EXPECT_EQ(62u, Arg(readExport, 1, 2) & 0xFFFFFFFFu);
    EXPECT_EQ(TQErrNone, tqErrorLastCode()); // every result is recorded
    text.Empty();
    EXPECT_EQ(S_OK, get(TQFmtPlain, &text));
    EXPECT_EQ(L"first line second line", Text(text));

    // A peer's plain text: as it stands in plain format, as RTF of itself
    // in RTF format.
    FakeEngineScriptOutText(readExport, 1, L"plain {words}");
    text.Empty();
    EXPECT_EQ(S_OK, get(TQFmtRTF, &text));
    EXPECT_EQ(L"{\\rtf1\\ansi\\uc1 plain \\{words\\}\\par}", Text(text));
    text.Empty();
    EXPECT_EQ(S_OK, get(TQFmtPlain, &text));
    EXPECT_EQ(L"plain {words}", Text(text));

    // An empty text is an empty text, not a null one.
    FakeEngineScriptOutText(readExport, 1, L"");
    text.Empty();
    EXPECT_EQ(S_OK, get(TQFmtRTF, &text));
    EXPECT_EQ(L"", Text(text));

    // A failing read is recorded and answers no text with S_OK.
    FakeEngineScriptResult(readExport, kFailure);
    text.Empty();
    EXPECT_EQ(S_OK, get(TQFmtRTF, &text));
    EXPECT_EQ(nullptr, text.m_str);
    EXPECT_EQ(kFailure, tqErrorLastValue());

    // A length whose buffer would wrap around to nothing is refused before
    // any read, not answered with no text.
    FakeEngineScriptResult(readExport, 0);
    FakeEngineScriptOutNumber(sizeExport, 1, 0xFFFFFFFEu);
    const uint32_t reads = FakeEngineCallCount(readExport);
    text.Empty();
    EXPECT_EQ(E_OUTOFMEMORY, get(TQFmtRTF, &text));
    EXPECT_EQ(nullptr, text.m_str);
    EXPECT_EQ(reads, FakeEngineCallCount(readExport));

    // Another format is refused with the bare value before any call.
    const uint32_t calls = FakeEngineCallCount(nullptr);
    BSTR untouched = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(87, get((TQTextFormat)2, &untouched));
    EXPECT_EQ(reinterpret_cast<BSTR>(1), untouched);
    EXPECT_EQ(calls, FakeEngineCallCount(nullptr));
    EXPECT_EQ(E_POINTER, get(TQFmtRTF, nullptr));
}

TEST_F(Messages, TextsComeOutInEitherFormat)
{
    REQUIRE_RICH_EDIT();
    {
        SCOPED_TRACE("sent");
        CComPtr<ITQSendInstantMessage> sent = NewSent();
        CheckTextOut(sent, "TQGetMessageSize", "TQGetMessageText",
                     [&](TQTextFormat f, BSTR *t) { return sent->GetText(f, t); });
    }
    FakeEngineReset();
    {
        SCOPED_TRACE("received");
        CComPtr<ITQReceiveInstantMessage> received = NewReceived();
        CheckTextOut(received, "TQGetMessageSize", "TQGetMessageText",
                     [&](TQTextFormat f, BSTR *t) { return received->GetText(f, t); });
    }
    FakeEngineReset();
    {
        SCOPED_TRACE("notification");
        CComPtr<ITQNotification> notification = NewNotification();
        CheckTextOut(notification, "TQNotificationGetAlternateMessageSize", "TQNotificationGetAlternateMessageText",
                     [&](TQTextFormat f, BSTR *t) { return notification->GetAltText(f, t); });
    }
}

// Stores texts in both formats through `set`, with the export behind it.
void CheckTextIn(IUnknown *object, const char *storeExport, const std::function<HRESULT(TQTextFormat, BSTR)> &set)
{
    MapEngineError(kEarlier);
    EXPECT_EQ(S_OK, set(TQFmtRTF, CComBSTR(kTwoParagraphs)));
    EXPECT_EQ(HandleOf(object), Arg(storeExport, 0, 0));
    EXPECT_EQ(kTwoParagraphs, TextArg(storeExport, 0, 1));
    EXPECT_EQ(L"first line second line", TextArg(storeExport, 0, 2));
    EXPECT_EQ(0u, Arg(storeExport, 0, 3));
    EXPECT_EQ(TQErrNone, tqErrorLastCode());

    // Plain text goes as the alternative of the RTF the control writes.
    const wchar_t plain[] = L"hello \x20AC world";
    EXPECT_EQ(S_OK, set(TQFmtPlain, CComBSTR(plain)));
    const std::wstring rtf = TextArg(storeExport, 1, 1);
    EXPECT_EQ(0u, rtf.find(L"{\\rtf"));
    std::wstring back;
    EXPECT_TRUE(RtfToPlainText(rtf.c_str(), &back));
    ExpectSameText(plain, back);
    EXPECT_EQ(plain, TextArg(storeExport, 1, 2));

    // RTF that gives no text goes without an alternative.
    EXPECT_EQ(S_OK, set(TQFmtRTF, nullptr));
    EXPECT_EQ(L"(null)", TextArg(storeExport, 2, 1));
    EXPECT_EQ(L"(null)", TextArg(storeExport, 2, 2));

    FakeEngineScriptResult(storeExport, 0xD12D);
    EXPECT_EQ(E_FAIL, set(TQFmtPlain, CComBSTR(plain)));
    EXPECT_EQ(TQErrDataOverflow, tqErrorLastCode());

    const uint32_t calls = FakeEngineCallCount(storeExport);
    EXPECT_EQ(87, set((TQTextFormat)2, CComBSTR(plain)));
    EXPECT_EQ(calls, FakeEngineCallCount(storeExport));
}

TEST_F(Messages, TextsGoInAsRtfWithAPlainAlternative)
{
    REQUIRE_RICH_EDIT();
    {
        SCOPED_TRACE("sent");
        CComPtr<ITQSendInstantMessage> sent = NewSent();
        CheckTextIn(sent, "TQSetMessageTextAndType", [&](TQTextFormat f, BSTR t) { return sent->SetText(f, t); });
    }
    FakeEngineReset();
    {
        SCOPED_TRACE("notification");
        CComPtr<ITQNotification> notification = NewNotification();
        CheckTextIn(notification, "TQNotificationSetAlternativeMessageTextAndType",
                    [&](TQTextFormat f, BSTR t) { return notification->SetAltText(f, t); });
    }
}

TEST_F(Messages, SenderDnComesFromTheContactOrElseFromTheMessage)
{
    CComPtr<ITQReceiveInstantMessage> message = NewReceived();
    FakeEngineScriptOutText("TQGetContactDN", 1, L"cn=contact");
    FakeEngineScriptOutText("TQGetSenderDN", 1, L"cn=message");
    CComBSTR dn;
    EXPECT_EQ(S_OK, message->GetSenderDN(&dn));
    EXPECT_EQ(L"cn=contact", Text(dn));
    EXPECT_EQ(256u, Arg("TQGetContactDN", 0, 2) & 0xFFFFFFFFu);
    EXPECT_EQ(0u, FakeEngineCallCount("TQGetSenderDN"));
    EXPECT_EQ(0u, FakeEngineLedgerOpen("contact"));

    FakeEngineScriptResult("TQGetSender", kFailure);
    dn.Empty();
    EXPECT_EQ(S_OK, message->GetSenderDN(&dn));
    EXPECT_EQ(L"cn=message", Text(dn));
    EXPECT_EQ(HandleOf(message), Arg("TQGetSenderDN", 0, 0));

    FakeEngineScriptResult("TQGetSenderDN", kFailure);
    dn.Empty();
    MapEngineError(kEarlier);
    EXPECT_EQ(E_FAIL, message->GetSenderDN(&dn));
    EXPECT_EQ(nullptr, dn.m_str);
    EXPECT_EQ(kFailure, tqErrorLastValue());
}

TEST_F(Messages, SenderNameFallsBackFromDisplayNameToFullNameToId)
{
    const struct {
        const wchar_t *display, *full, *id;
        long idResult;
        HRESULT expected;
        const wchar_t *name;
    } cases[] = {
        {L"Display", L"Full", L"id", 0, S_OK, L"Display"},
        {L"", L"Full", L"id", 0, S_OK, L"Full"},
        {L"", L"", L"id", 0, S_OK, L"id"},
        {L"", L"", L"", kFailure, E_FAIL, L"(null)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        FakeEngineReset();
        CComPtr<ITQReceiveInstantMessage> message = NewReceived();
        FakeEngineScriptOutText("TQGetContactDisplayName", 1, c.display);
        FakeEngineScriptOutText("TQGetContactFullName", 1, c.full);
        FakeEngineScriptOutText("TQGetDisplayContactID", 1, c.id);
        FakeEngineScriptResult("TQGetDisplayContactID", c.idResult);
        CComBSTR name;
        EXPECT_EQ(c.expected, message->GetSenderName(&name));
        EXPECT_EQ(c.name, Text(name));
        EXPECT_EQ(0u, FakeEngineLedgerOpen("contact"));
    }
    CComPtr<ITQReceiveInstantMessage> message = NewReceived();
    FakeEngineScriptResult("TQGetSender", kFailure);
    const uint32_t reads = FakeEngineCallCount("TQGetContactDisplayName");
    CComBSTR name;
    EXPECT_EQ(E_FAIL, message->GetSenderName(&name));
    EXPECT_EQ(kFailure, tqErrorLastValue());
    EXPECT_EQ(reads, FakeEngineCallCount("TQGetContactDisplayName"));
}

TEST_F(Messages, ReceivedTimeIsTheEngineTimeAsALocalDate)
{
    CComPtr<ITQReceiveInstantMessage> message = NewReceived();
    FakeEngineScriptOutNumber("TQGetMessageGMT", 1, 86400 + 43200); // 2 January 1970, noon UTC
    DATE date = 0;
    EXPECT_EQ(S_OK, message->GetDateTime(&date));
    EXPECT_DOUBLE_EQ(25570.5, date);
    EXPECT_EQ(E_POINTER, message->GetDateTime(nullptr));
}

// Members that hand out a new object around a handle the engine gives.
TEST_F(Messages, ObjectsComeFromTheHandlesTheEngineGives)
{
    CComPtr<ITQSendInstantMessage> sent = NewSent();
    CComPtr<ITQReceiveInstantMessage> received = NewReceived();
    CComPtr<ITQNotification> notification = NewNotification();
    CComPtr<ITQConference> conference;
    ASSERT_EQ(S_OK, tqConferenceCreate(FakeEngineNewHandle("conference"), &conference.p, nullptr));
    const struct {
        const char *exportName;
        HRESULT onFailure;
        std::function<HRESULT(IUnknown **)> get;
    } cases[] = {
        {"TQGetMessageConference", S_OK,
         [&](IUnknown **o) { return sent->GetConference(reinterpret_cast<ITQConference **>(o)); }},
        {"TQGetSender", E_FAIL,
         [&](IUnknown **o) { return received->GetSender(reinterpret_cast<ITQContact **>(o)); }},
        {"TQNotificationGetSender", E_FAIL,
         [&](IUnknown **o) { return notification->GetSender(reinterpret_cast<ITQContact **>(o)); }},
        {"TQCreateMessage", E_FAIL,
         [&](IUnknown **o) { return conference->CreateMessage(reinterpret_cast<ITQSendInstantMessage **>(o)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exportName);
        FakeEngineScriptResult(c.exportName, 0);
        CComPtr<IUnknown> obj;
        MapEngineError(kEarlier);
        EXPECT_EQ(S_OK, c.get(&obj.p));
        ASSERT_TRUE(obj);
        EXPECT_NE(0u, HandleOf(obj));
        EXPECT_EQ(TQErrNone, tqErrorLastCode());
        obj.Release();

        FakeEngineScriptResult(c.exportName, kFailure);
        EXPECT_EQ(c.onFailure, c.get(&obj.p));
        EXPECT_FALSE(obj);
        EXPECT_EQ(kFailure, tqErrorLastValue());

        // Success without a handle gives no object either.
        FakeEngineScriptResult(c.exportName, 0);
        FakeEngineScriptOutHandle(c.exportName, 1, 0);
        EXPECT_EQ(c.onFailure, c.get(&obj.p));
        EXPECT_FALSE(obj);
    }
    EXPECT_EQ(E_POINTER, conference->CreateMessage(nullptr));
}

TEST_F(Messages, SizesPastAnyEngineTextAreRefusedWithoutARead)
{
    CComPtr<ITQSendInstantMessage> sent = NewSent();
    CComPtr<ITQNotification> notification = NewNotification();
    const struct {
        const char *sizeExport;
        uint32_t sizeArg;
        const char *readExport;
        std::function<HRESULT(BSTR *)> get;
    } cases[] = {
        {"TQGetMessageSize", 1, "TQGetMessageText", [&](BSTR *t) { return sent->GetText(TQFmtRTF, t); }},
        {"TQNotificationGetAlternateMessageSize", 1, "TQNotificationGetAlternateMessageText",
         [&](BSTR *t) { return notification->GetAltText(TQFmtRTF, t); }},
        {"TQNotificationGetUserAttributeValueSize", 2, "TQNotificationGetUserAttributeValue",
         [&](BSTR *t) { return notification->GetAttribute(CComBSTR(L"room"), t); }},
    };
    for (const auto &c : cases)
        for (uint32_t size : {0x3FFFFFFFu, 0x7FFFFFF0u}) {
            FakeEngineScriptOutNumber(c.sizeExport, c.sizeArg, size);
            BSTR text = reinterpret_cast<BSTR>(1);
            EXPECT_EQ(E_OUTOFMEMORY, c.get(&text)) << c.sizeExport << " " << size;
            EXPECT_EQ(nullptr, text);
            EXPECT_EQ(0u, FakeEngineCallCount(c.readExport));
        }
}

TEST_F(Messages, NotificationContactsTypeAndAttributes)
{
    CComPtr<ITQNotification> notification = NewNotification();
    CComPtr<ITQContact> contact;
    ASSERT_EQ(S_OK, tqContactCreate(FakeEngineNewHandle("contact"), &contact.p, nullptr));
    EXPECT_EQ(S_OK, notification->AddContact(contact));
    EXPECT_EQ(S_OK, notification->RemoveContact(contact));
    EXPECT_EQ((std::vector<uint64_t>{HandleOf(notification), HandleOf(contact)}), Args("TQNotificationAddContact"));
    EXPECT_EQ(HandleOf(contact), Arg("TQNotificationRemoveContact", 0, 1));
    EXPECT_EQ(E_INVALIDARG, notification->AddContact(Foreign()));
    EXPECT_EQ(E_INVALIDARG, notification->RemoveContact(nullptr));
    EXPECT_EQ(1u, FakeEngineCallCount("TQNotificationAddContact"));

    EXPECT_EQ(S_OK, notification->SetType(TQNotifyWebMeeting));
    EXPECT_EQ(2u, Arg("TQNotificationSetType", 0, 1));
    FakeEngineScriptOutNumber("TQNotificationGetType", 1, TQNotifyMeeting);
    TQNotificationType type = TQNotifyUnknown;
    EXPECT_EQ(S_OK, notification->GetType(&type));
    EXPECT_EQ(TQNotifyMeeting, type);
    FakeEngineScriptResult("TQNotificationSend", kFailure);
    MapEngineError(kEarlier);
    EXPECT_EQ(E_FAIL, notification->Send());
    EXPECT_EQ(kFailure, tqErrorLastValue());

    CComBSTR text(L"x");
    EXPECT_EQ(E_FAIL, notification->SetInviteText(text));
    EXPECT_EQ(E_FAIL, notification->GetInviteText(&text));
    EXPECT_EQ(nullptr, text.m_str);

    EXPECT_EQ(S_OK, notification->SetAttribute(CComBSTR(L"room"), CComBSTR(L"r-1")));
    EXPECT_EQ(L"room", TextArg("TQNotificationSetUserAttribute", 0, 1));
    EXPECT_EQ(L"r-1", TextArg("TQNotificationSetUserAttribute", 0, 2));
    FakeEngineScriptOutNumber("TQNotificationGetUserAttributeValueSize", 2, 3);
    FakeEngineScriptOutText("TQNotificationGetUserAttributeValue", 2, L"r-1");
    CComBSTR value;
    EXPECT_EQ(S_OK, notification->GetAttribute(CComBSTR(L"room"), &value));
    EXPECT_EQ(L"r-1", Text(value));
    EXPECT_EQ(L"room", TextArg("TQNotificationGetUserAttributeValue", 0, 1));
    EXPECT_EQ(5u, Arg("TQNotificationGetUserAttributeValue", 0, 3) & 0xFFFFFFFFu);

    // No size: no value is asked for.
    FakeEngineScriptResult("TQNotificationGetUserAttributeValueSize", kFailure);
    value.Empty();
    EXPECT_EQ(E_FAIL, notification->GetAttribute(CComBSTR(L"room"), &value));
    EXPECT_EQ(nullptr, value.m_str);
    EXPECT_EQ(1u, FakeEngineCallCount("TQNotificationGetUserAttributeValue"));
}

TEST_F(Messages, EachObjectAnswersOnlyItsOwnInterface)
{
    CComPtr<ITQSendInstantMessage> sent = NewSent();
    CComPtr<ITQReceiveInstantMessage> received = NewReceived();
    CComPtr<ITQNotification> notification = NewNotification();
    const struct {
        IUnknown *object;
        const IID *own;
    } cases[] = {
        {sent, &IID_ITQSendInstantMessage},
        {received, &IID_ITQReceiveInstantMessage},
        {notification, &IID_ITQNotification},
    };
    for (const auto &c : cases) {
        CComPtr<IUnknown> other;
        EXPECT_EQ(S_OK, c.object->QueryInterface(*c.own, reinterpret_cast<void **>(&other)));
        other.Release();
        EXPECT_EQ(E_NOINTERFACE, c.object->QueryInterface(IID_ITQInstantMessage, reinterpret_cast<void **>(&other)));
        for (const IID *iid : {&IID_ITQSendInstantMessage, &IID_ITQReceiveInstantMessage, &IID_ITQNotification})
            if (iid != c.own) {
                EXPECT_EQ(E_NOINTERFACE, c.object->QueryInterface(*iid, reinterpret_cast<void **>(&other)));
            }
    }
}

} // namespace
