/*
 * Builds a live transcript for each conversation test and reads back what its rich-edit control
 * holds. SetUp creates the owner window, then the control inside it, and attaches the transcript
 * object to that control; TearDown undoes this from the inside out. The readers query the control
 * through window messages and OLE, and those that depend on pictures first pump messages until
 * none is pending.
 */
#include "convtest.h"

#include <richole.h>
#include <stdlib.h>

#include "controls/controlhost.h"
#include "util/syslib.h"

namespace conv {

std::wstring Str(const _bstr_t &text)
{
    // An empty _bstr_t can convert to a null pointer, from which a wstring must not be built.
    return text.length() ? std::wstring((const wchar_t *)text, text.length()) : std::wstring();
}

void TranscriptTest::SetUp()
{
    // Loading this library registers the RichEdit20W class, so it has to precede the
    // CreateWindowExW below.
    ASSERT_TRUE(LoadSystemLibrary(L"riched20.dll"));
    SetControlHost(&host);
    owner.reset(new TranscriptOwner);
    RECT client;
    GetClientRect(bench.hwnd(), &client);
    ASSERT_TRUE(owner->Create(bench.hwnd(), client, nullptr, WS_CHILD | WS_VISIBLE));
    HWND control = CreateWindowExW(0, L"RichEdit20W", L"",
                                   WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL |
                                       ES_READONLY | ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL,
                                   0, 0, client.right, client.bottom, owner->m_hWnd, (HMENU)1335, nullptr, nullptr);
    ASSERT_TRUE(control);
    ASSERT_TRUE(view().SubclassWindow(control));
    view().Reset();
    view().SetBackgroundColor(false, RGB(255, 255, 255), false);
    ShowWindow(bench.hwnd(), SW_SHOW);
}

void TranscriptTest::TearDown()
{
    // The checks let this run after a SetUp that stopped early, when the owner or the control may
    // not exist.
    if (owner && view().IsWindow()) {
        view().ReleaseOleInterface();
        view().DestroyWindow();
    }
    if (owner && owner->IsWindow())
        owner->DestroyWindow();
    // The transcript object is a member of the owner, so both windows are destroyed before it is
    // freed.
    owner.reset();
    SetControlHost(nullptr);
}

void TranscriptTest::FinishPictures()
{
    // Inside a batch there is no wait, so a reader called then sees the control as it stands.
    if (!view().InBatch()) {
        EXPECT_TRUE(wb::PumpUntil([&] { return !view().PicturesPending(); }, 60000)) << "pictures still waiting";
    }
}

std::wstring TranscriptTest::Text()
{
    FinishPictures();
    _bstr_t text;
    view().GetText(text);
    return Str(text);
}

long TranscriptTest::Objects()
{
    FinishPictures();
    IRichEditOle *ole = nullptr;
    view().SendMessage(EM_GETOLEINTERFACE, 0, (LPARAM)&ole);
    // -1 tells a missing OLE interface from a transcript with 0 pictures.
    if (!ole)
        return -1;
    long count = ole->GetObjectCount();
    ole->Release();
    return count;
}

std::vector<DWORD> TranscriptTest::PictureUsers()
{
    FinishPictures();
    std::vector<DWORD> users;
    IRichEditOle *ole = nullptr;
    view().SendMessage(EM_GETOLEINTERFACE, 0, (LPARAM)&ole);
    if (!ole)
        return users;
    for (long k = 0; k < ole->GetObjectCount(); k++) {
        REOBJECT object = {};
        // The control requires the size to be set; without interfaces requested, nothing in the
        // record needs releasing.
        object.cbStruct = sizeof object;
        if (SUCCEEDED(ole->GetObject(k, &object, REO_GETOBJ_NO_INTERFACES)))
            users.push_back(object.dwUser);
    }
    ole->Release();
    return users;
}

CHARFORMAT2W TranscriptTest::FormatAt(long position)
{
    // Exactly one character is selected, 6 to 7 for position 6, so the format is never a mix of
    // runs; the previous selection is put back afterwards.
    CHARRANGE keep = {0, 0}, one = {position, position + 1};
    view().SendMessage(EM_EXGETSEL, 0, (LPARAM)&keep);
    view().SendMessage(EM_EXSETSEL, 0, (LPARAM)&one);
    CHARFORMAT2W format = {};
    format.cbSize = sizeof format;
    format.dwMask = CFM_ALL2;
    view().SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
    view().SendMessage(EM_EXSETSEL, 0, (LPARAM)&keep);
    return format;
}

PARAFORMAT2 TranscriptTest::ParagraphAt(long position)
{
    CHARRANGE keep = {0, 0}, at = {position, position};
    view().SendMessage(EM_EXGETSEL, 0, (LPARAM)&keep);
    view().SendMessage(EM_EXSETSEL, 0, (LPARAM)&at);
    PARAFORMAT2 format = {};
    format.cbSize = sizeof format;
    view().SendMessage(EM_GETPARAFORMAT, 0, (LPARAM)&format);
    view().SendMessage(EM_EXSETSEL, 0, (LPARAM)&keep);
    return format;
}

long TranscriptTest::Find(const wchar_t *text)
{
    size_t at = Text().find(text);
    return at == std::wstring::npos ? -1 : (long)at;
}

std::string TranscriptTest::RtfOut()
{
    RichStreamOut out = {nullptr, 0};
    EDITSTREAM stream = {(DWORD_PTR)&out, 0, CMyRichEdit::StreamOutCallback};
    view().SendMessage(EM_STREAMOUT, SF_RTF, (LPARAM)&stream);
    std::string rtf = out.data ? std::string((const char *)out.data) : std::string();
    // The buffer the callback filled belongs to this method, and is still null if nothing was
    // written.
    free(out.data);
    return rtf;
}

} // namespace conv
