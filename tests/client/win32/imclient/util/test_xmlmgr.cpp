// The XML document helper over the system's MSXML DOM: the envelope and its
// root, bad and hostile files, the indentation of saved files and saving
// over an old file.
#include "clutiltest.h"

#include "util/xmldomview.h"
#include "util/xmlmgr.h"
#include "util/xmlprolog.h"

#include <winsock2.h>

namespace {

using clt::Str;
using clt::TempFolder;

// Drives CXmlMgr against the real MSXML DOM, from single indentation and prolog checks up to files
// saved and read back. This table gives each tag name the number of tabs put before it, and
// TestXmlMgr passes it to the indenter whenever the manager formats its output. File tests work in
// a temporary folder of their own, and a loopback listener shows whether a load tried to fetch
// anything. A manager needs a document, from New or a successful load, before nodes can be created
// or saved.
const XmlTagDepth kDepths[] = {{"?xml", 0}, {"Ostrel", 0}, {"Quillet", 1}, {"items", 2}, {"item", 3}, {"a", 4}};

// A manager indenting by the table above, as the client's managers do by
// theirs.
class TestXmlMgr : public CXmlMgr {
public:
    // The manager calls this for text it is about to format. The count lets a test see that some
    // text was never sent here.
    void FormatXml(const char *input, std::string &output) override
    {
        formatted++;
        IndentXml(input, kDepths, sizeof kDepths / sizeof kDepths[0], output);
    }
    using CXmlMgr::IndentXml;
    using CXmlMgr::Formatted;
    int formatted = 0;
};

class XmlHelper : public ::testing::Test {
protected:
    // Each test has a fresh folder, which is why the names found in it can be compared with an
    // exact list.
    TempFolder dir;
};

// Used to ask a text node for its plain IXMLDOMNode interface, which the manager's methods take.
const IID kNodeId = {0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

std::string Indent(const char *text)
{
    std::string out;
    TestXmlMgr::IndentXml(text, kDepths, sizeof kDepths / sizeof kDepths[0], out);
    return out;
}

// Serves both as the expected result of indenting and saving and as an input that must come
// through unchanged. The text of item stays on the line of its tags, because line breaks or tabs
// added there would become part of the value. There is no line break after the last tag.
const char kEnvelopeFile[] =
    "<?xml version=\"1.0\"?>\r\n<Ostrel>\r\n\t<Quillet version=\"1.0\">\r\n\t\t<items>\r\n"
    "\t\t\t<item id=\"1\">one &amp; &lt;two&gt;</item>\r\n\t\t</items>\r\n\t</Quillet>\r\n</Ostrel>";

TEST(XmlIndent, Layout)
{
    // Depth comes from the table and not from real nesting: "other" has no row, so it takes the 2
    // of "items" before it, while "item" goes to 3. A closing tag stays on the line when it ends
    // an element that holds only text, and gets its own line after another tag. A comment takes
    // the depth of the tag before it.
    struct Case {
        const char *what, *in, *out;
    } cases[] = {
        {"line feeds as this DOM writes them",
         "<?xml version=\"1.0\"?>\n<Ostrel><Quillet version=\"1.0\"><items><item id=\"1\">one &amp; &lt;two&gt;</item>"
         "</items></Quillet></Ostrel>\n",
         kEnvelopeFile},
        {"carriage returns and line feeds",
         "<?xml version=\"1.0\"?>\r\n<Ostrel><Quillet version=\"1.0\"><items><item id=\"1\">one &amp; &lt;two&gt;"
         "</item></items></Quillet></Ostrel>\r\n",
         kEnvelopeFile},
        {"an indented file stays as it is", kEnvelopeFile, kEnvelopeFile},
        {"a name in no row keeps the depth before it", "<items><other/><item/></items>",
         "\t\t<items>\r\n\t\t<other/>\r\n\t\t\t<item/>\r\n\t\t</items>"},
        {"quoted values are not markup", "<items><item title=\"a&gt;&lt;b\" note='x><items'/></items>",
         "\t\t<items>\r\n\t\t\t<item title=\"a&gt;&lt;b\" note='x><items'/>\r\n\t\t</items>"},
        {"CDATA and comments are copied whole", "<item><![CDATA[<a><b>]]></item><!--<a><b>--><item/>",
         "\t\t\t<item><![CDATA[<a><b>]]></item>\r\n\t\t\t<!--<a><b>-->\r\n\t\t\t<item/>"},
        {"text after the last tag stays", "<item/>tail", "\t\t\t<item/>tail"},
        {"an open tag at the end is kept", "<item/><item", "\t\t\t<item/>\r\n<item"},
        {"empty", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.out, Indent(c.in)) << c.what;

    // The output is as long as it needs to be: short tags deep down grow by
    // more than twice their size.
    std::string deep, expected;
    for (int i = 0; i < 500; i++)
        deep += "<a>";
    for (int i = 0; i < 500; i++)
        deep += "</a>";
    std::string out = Indent(deep.c_str());
    // With four tabs and a line end, "<a>" grows from 3 characters to 9 and "</a>" from 4 to 10,
    // so 3500 characters become about 9500. All 500 levels get the same four tabs, since the table
    // gives "a" depth 4 however deeply it is nested.
    EXPECT_GT(out.size(), 2 * deep.size());
    EXPECT_EQ(std::string("\t\t\t\t<a>\r\n"), out.substr(0, 9));
    EXPECT_EQ(std::string("\t\t\t\t</a>"), out.substr(out.size() - 8));
}

TEST(XmlProlog, OnlyCommentsAndInstructionsBeforeTheFirstElement)
{
    // The answer is true only when a first element is reached past nothing but blanks, a byte
    // order mark, comments and instructions. A DOCTYPE inside a closed comment is just comment
    // text, but a comment or instruction that never closes hides whatever follows and is refused.
    struct Case {
        const wchar_t *text;
        bool plain;
    } cases[] = {
        {L"<a/>", true},
        {L"<?xml version=\"1.0\"?>\r\n<!-- <!DOCTYPE x> --><?pi x?> \t<a/>", true},
        {L"\xFEFF<a/>", true},
        {L"<!DOCTYPE a><a/>", false},
        {L"<?xml version=\"1.0\"?><!-- x --><!DOCTYPE a [<!ENTITY e \"b\">]><a>&e;</a>", false},
        {L"<!ENTITY e \"b\"><a/>", false},
        {L"<!-- never closed <a/>", false},
        {L"<?xml never closed <a/>", false},
        {L"text<a/>", false},
        {L"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.plain, XmlPrologIsPlain(c.text, wcslen(c.text))) << c.text;
    EXPECT_FALSE(XmlPrologIsPlain(nullptr, 0));

    // The same check on raw bytes, where the encoding has to be worked out first. UTF-16 is
    // recognized in either byte order, with or without a mark. FF FE 00 00 begins like a UTF-16
    // mark but is the UTF-32 one, and it is refused. Rows containing zero bytes give their length,
    // as the string would otherwise end at the first zero.
    struct ByteCase {
        std::string bytes;
        bool plain;
    } bytes[] = {
        {"<a/>", true},
        {"\xEF\xBB\xBF<a/>", true},
        {"\xEF\xBB\xBF<!DOCTYPE a><a/>", false},
        {std::string("<\0a\0/\0>\0", 8), true},
        {std::string("\0<\0!\0D\0O\0C\0T\0Y\0P\0E\0 \0a\0>\0<\0a\0/\0>", 30), false},
        {std::string("\xFE\xFF\0<\0a\0/\0>", 10), true},
        {std::string("\xFF\xFE<\0!\0D\0O\0C\0T\0Y\0P\0E\0", 20), false},
        {std::string("\xFF\xFE\0\0<\0\0\0", 8), false},
        {"\x4C\x6F\xA7\x94", false},
    };
    for (const auto &b : bytes)
        EXPECT_EQ(b.plain, XmlBytesPrologIsPlain(reinterpret_cast<const unsigned char *>(b.bytes.data()), b.bytes.size()))
            << b.bytes;
}

// Counts connections to a listener on the loopback interface.
class Listener {
public:
    Listener()
    {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port was left at zero, so the system picks a free one. getsockname below reads it
        // back, in network byte order.
        bind(m_socket, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(m_socket, 4);
        int len = sizeof a;
        getsockname(m_socket, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~Listener()
    {
        // The socket is closed before WSACleanup, which ends the use of Winsock that the
        // constructor began.
        closesocket(m_socket);
        WSACleanup();
    }
    int port() const { return m_port; }
    // A waiting connection makes a listening socket readable, and the zero timeout makes select
    // answer at once. Nothing is ever accepted, so a connection made earlier is still there to be
    // seen.
    bool contacted() const
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(m_socket, &set);
        timeval none = {0, 0};
        return select(0, &set, nullptr, nullptr, &none) > 0;
    }

private:
    SOCKET m_socket;
    int m_port = 0;
};

// Writes the text as UTF-16 bytes, low byte first, after the matching mark: U+00E9 becomes E9 00.
// A Windows wchar_t is 16 bits wide, so one character always makes two bytes.
std::string Utf16(const std::wstring &text)
{
    std::string out("\xFF\xFE", 2);
    for (wchar_t c : text) {
        out.push_back((char)(c & 0xFF));
        out.push_back((char)(c >> 8));
    }
    return out;
}

TEST_F(XmlHelper, LoadsOnlyTheEnvelope)
{
    Listener listener;
    std::string remote = "http://127.0.0.1:" + std::to_string(listener.port());
    std::string laughs = "<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    // Each entity from b to k holds ten references to the one before it. These are ten levels, so
    // expanding k would give 10 to the power of 10 copies of a.
    for (char n = 'b'; n <= 'k'; n++) {
        laughs += std::string("<!ENTITY ") + n + " \"";
        for (int i = 0; i < 10; i++)
            laughs += std::string("&") + (char)(n - 1) + ";";
        laughs += "\">";
    }
    std::string deep;
    for (int i = 0; i < 100000; i++)
        deep += "<a>";

    struct Case {
        const char *what;
        std::string bytes;
        // The exact answer of Load. For 1, Ostrel must be the first node after an optional
        // declaration, and Quillet must be its first child.
        int loads;
    } cases[] = {
        {"with the declaration", "<?xml version=\"1.0\"?><Ostrel><Quillet version=\"1.0\"/></Ostrel>", 1},
        {"without it", "<Ostrel><Quillet version=\"1.0\"><x/></Quillet></Ostrel>", 1},
        {"a comment before the envelope", "<!-- saved --><Ostrel><Quillet/></Ostrel>", 0},
        {"indented", kEnvelopeFile, 1},
        {"UTF-8 with its mark", "\xEF\xBB\xBF<Ostrel><Quillet>h\xC3\xA9</Quillet></Ostrel>", 1},
        {"UTF-16", Utf16(L"<?xml version=\"1.0\"?><Ostrel><Quillet>h\x00E9</Quillet></Ostrel>"), 1},
        {"a comment before the root", "<Ostrel><!-- x --><Quillet/></Ostrel>", 0},
        {"another element first", "<Ostrel><Other/><Quillet/></Ostrel>", 0},
        {"names are compared exactly", "<Ostrel><quillet/></Ostrel>", 0},
        {"another envelope", "<Other><Quillet/></Other>", 0},
        {"cut short", "<?xml version=\"1.0\"?><Ostrel><Quillet version=\"1.0\">", 0},
        {"binary", std::string("\x00\x01\x02\xFF garbage", 12), 0},
        {"empty", "", 0},
        {"UTF-32", std::string("\xFF\xFE\x00\x00<\x00\x00\x00", 8), 0},
        {"an entity bomb", "<?xml version=\"1.0\"?><!DOCTYPE Ostrel [" + laughs +
                               "]><Ostrel><Quillet>&k;</Quillet></Ostrel>",
         0},
        {"a DTD to fetch", "<?xml version=\"1.0\"?><!DOCTYPE Ostrel SYSTEM \"" + remote +
                               "/x.dtd\"><Ostrel><Quillet/></Ostrel>",
         0},
        {"an external entity", "<!DOCTYPE Ostrel [<!ENTITY x SYSTEM \"" + remote +
                                   "/x.txt\">]><Ostrel><Quillet>&x;</Quillet></Ostrel>",
         0},
        {"a DTD in UTF-16", Utf16(L"<!DOCTYPE Ostrel [<!ENTITY a \"b\">]><Ostrel><Quillet>&a;</Quillet></Ostrel>"),
         0},
        {"nested too deep", "<Ostrel><Quillet>" + deep + "</Quillet></Ostrel>", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write(L"in.xml", c.bytes);
        TestXmlMgr xml;
        ASSERT_EQ(1, xml.New());
        ASSERT_TRUE(xml.Root());
        EXPECT_EQ(c.loads, xml.Load(dir.file(L"in.xml").c_str()));
        EXPECT_EQ(c.loads == 1, xml.Root() != nullptr) << "a failed load leaves no root of the document before";
        if (c.loads) {
            _bstr_t name;
            // Root is the inner Quillet element and not the outer Ostrel, so nodes appended to it
            // land inside the envelope.
            EXPECT_EQ(S_OK, xml.GetNodeName(xml.Root(), name));
            EXPECT_EQ(L"Quillet", Str(name));
        }
    }
    // One check after the loop covers all rows, because a connection made by any of them would
    // still be waiting.
    EXPECT_FALSE(listener.contacted()) << "nothing was fetched";

    TestXmlMgr xml;
    EXPECT_EQ(0, xml.Load(dir.file(L"missing.xml").c_str()));
    EXPECT_EQ(0, xml.Load(nullptr));
    // LoadXml takes the text itself and answers with an HRESULT, where Load takes a path and
    // answers 1 or 0. It also accepts an envelope without a version.
    EXPECT_EQ(S_OK, xml.LoadXml(L"<Ostrel><Quillet/></Ostrel>"));
    EXPECT_EQ(E_UNEXPECTED, xml.LoadXml(L"<Ostrel>"));
    // The entity text is plain ASCII, so copying it character by character into a wide string is
    // exact. The joined string lives until the end of the whole expression, so its c_str() stays
    // valid during the call.
    EXPECT_EQ(E_UNEXPECTED, xml.LoadXml((L"<!DOCTYPE Ostrel [" + std::wstring(laughs.begin(), laughs.end()) +
                                         L"]><Ostrel>&k;</Ostrel>")
                                            .c_str()));
    EXPECT_EQ(E_UNEXPECTED, xml.LoadXml(nullptr));
}

TEST_F(XmlHelper, SavesIndentedAndReadsBack)
{
    TestXmlMgr xml;
    // New supplies the declaration, Ostrel and Quillet with its version, so only items and item
    // have to be added to arrive at the expected file.
    ASSERT_EQ(1, xml.New());
    CComPtr<IXMLDOMNode> items = xml.AppendElement(xml.Root(), L"items");
    CComPtr<IXMLDOMNode> item = xml.AppendElement(items, L"item");
    ASSERT_TRUE(item);
    ASSERT_TRUE(xml.SetAttribute(item, L"id", L"1"));
    // The DOM escapes the markup characters when it writes, so the raw text given here appears in
    // the file as "one &amp; &lt;two&gt;".
    ASSERT_EQ(S_OK, item->put_text(_bstr_t(L"one & <two>")));

    std::wstring path = dir.file(L"out.xml");
    ASSERT_EQ(S_OK, xml.Save(path.c_str()));
    EXPECT_EQ(kEnvelopeFile, dir.read(L"out.xml"));
    EXPECT_EQ(std::vector<std::wstring>{L"out.xml"}, dir.names()) << "no temporary file is left";

    TestXmlMgr again;
    ASSERT_EQ(1, again.Load(path.c_str()));
    CComPtr<IXMLDOMNodeList> children;
    ASSERT_EQ(S_OK, again.Root()->get_childNodes(&children));
    CComPtr<IXMLDOMNode> readItems = again.FindChildByName(children, L"items");
    ASSERT_TRUE(readItems);
    // The pointer is let go before it is filled again. Writing a second list over it would lose
    // the reference to the first, and the address operator of CComPtr asserts in debug builds that
    // it is empty.
    children.Release();
    readItems->get_childNodes(&children);
    CComPtr<IXMLDOMNode> readItem = again.FindChildByName(children, L"item");
    ASSERT_TRUE(readItem);
    // The readers see the nodes through the DOM view.
    CXmlDomView view(readItem);
    EXPECT_TRUE(view.IsElement());
    EXPECT_EQ(L"item", view.Name());
    EXPECT_EQ(L"one & <two>", view.Text());
    EXPECT_EQ(L"1", view.Attribute(L"id"));
    EXPECT_EQ(L"", view.Attribute(L"none"));
    EXPECT_EQ(L"", CXmlDomView(nullptr).Attribute(L"id"));
    ASSERT_EQ(1u, view.ChildCount());
    // The text of an element is a child node of its own, so item has one child although it
    // contains no elements.
    std::unique_ptr<XmlNodeView> text = view.Child(0);
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->IsElement());
    EXPECT_EQ(L"#text", text->Name());
    EXPECT_EQ(L"", text->Attribute(L"id"));
    EXPECT_FALSE(view.Child(1));
    EXPECT_FALSE(again.FindChildByName(children, L"Item")) << "names are compared exactly";

    // Saving what was read gives the same file.
    ASSERT_EQ(S_OK, again.Save(path.c_str()));
    // The file that was read already had its tabs and line breaks, so equal bytes show that a
    // second save does not add them again.
    EXPECT_EQ(kEnvelopeFile, dir.read(L"out.xml"));

    // Indenting what the DOM wrote unindented.
    std::string indented;
    // This goes through Formatted, the step that decides whether text is indented at all, and not
    // straight to IndentXml.
    again.Formatted("<?xml version=\"1.0\"?>\n<Ostrel><Quillet version=\"1.0\"><items><item id=\"1\">"
                    "one &amp; &lt;two&gt;</item></items></Quillet></Ostrel>\n",
                    indented);
    EXPECT_EQ(kEnvelopeFile, indented);
}

TEST_F(XmlHelper, Nodes)
{
    TestXmlMgr xml;
    EXPECT_FALSE(xml.CreateElement(L"x")) << "no document yet";
    EXPECT_EQ(E_POINTER, xml.Save(dir.file(L"none.xml").c_str()));
    ASSERT_EQ(1, xml.New());

    // CreateElement only makes the node and does not attach it, while AppendElement also needs a
    // parent to put it under and so gives nothing for a null one.
    CComPtr<IXMLDOMNode> loose = xml.CreateElement(L"loose");
    ASSERT_TRUE(loose);
    _bstr_t name;
    EXPECT_EQ(S_OK, xml.GetNodeName(loose, name));
    EXPECT_EQ(L"loose", Str(name));
    EXPECT_FALSE(xml.AppendElement(nullptr, L"x"));

    // A text node has no attributes to set.
    CComPtr<IXMLDOMText> text;
    ASSERT_EQ(S_OK, xml.Document()->createTextNode(_bstr_t(L"words"), &text));
    CComPtr<IXMLDOMNode> textNode;
    // The text node comes back as IXMLDOMText. QueryInterface adds a reference for the second
    // pointer, and each smart pointer releases its own.
    ASSERT_EQ(S_OK, text->QueryInterface(kNodeId, reinterpret_cast<void **>(&textNode)));
    EXPECT_FALSE(xml.SetAttribute(textNode, L"a", L"b"));
    EXPECT_EQ(L"words", CXmlDomView(textNode).Text());

    EXPECT_EQ(L"1.0", CXmlDomView(xml.Root()).Attribute(L"version"));
    // Setting an attribute that exists replaces its value: New had written 1.0, and the next read
    // gives 2.0.
    EXPECT_TRUE(xml.SetAttribute(xml.Root(), L"version", L"2.0"));
    EXPECT_EQ(L"2.0", CXmlDomView(xml.Root()).Attribute(L"version"));
}

TEST_F(XmlHelper, AFailedSaveKeepsTheOldFile)
{
    TestXmlMgr xml;
    ASSERT_EQ(1, xml.New());
    std::wstring path = dir.file(L"keep.xml");

    EXPECT_TRUE(FAILED(xml.Save(dir.file(L"no-such-folder\\keep.xml").c_str())));
    EXPECT_TRUE(FAILED(xml.Save(L"")));

    // Another program holds the old file open without letting it be
    // replaced: the save fails and the old file is as it was.
    dir.write(L"keep.xml", "old contents");
    // Reading and writing are shared but deleting is not, so while this handle is open Windows
    // refuses to delete the file or to rename another one over it.
    HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    EXPECT_TRUE(FAILED(xml.Save(path.c_str())));
    // The handle has to be closed before the last save, which would otherwise fail in the same
    // way.
    CloseHandle(holder);
    EXPECT_EQ("old contents", dir.read(L"keep.xml"));
    EXPECT_EQ(std::vector<std::wstring>{L"keep.xml"}, dir.names()) << "no temporary file is left";

    // Once it is free, the save replaces it.
    ASSERT_EQ(S_OK, xml.Save(path.c_str()));
    // Loading the result shows that the file now holds a whole envelope and not a mix with the old
    // contents.
    EXPECT_EQ(1, TestXmlMgr().Load(path.c_str()));
}

TEST_F(XmlHelper, OnlyEightBitTextIsIndented)
{
    // Single bytes put into UTF-16 would break it: such a file is written
    // back as it is.
    std::string utf16 = Utf16(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><Ostrel><Quillet/></Ostrel>");
    TestXmlMgr xml;
    std::string written;
    xml.Formatted(utf16, written);
    // The count is still zero, so FormatXml was not called for this text, and the bytes must match
    // the input exactly, mark included.
    EXPECT_EQ(0, xml.formatted);
    EXPECT_EQ(utf16, written);
}

} // namespace
