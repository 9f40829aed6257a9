// Saving the selected broadcasts as text and printing them (see
// bcastwnd.h).
#include "bcastwnd.h"

#include <commdlg.h>

#include <algorithm>

#include "controls/printpage.h"
#include "core/clientseams.h"
#include "core/tqrestext.h"
#include "util/textfile.h"
#include "util/waitcursor.h"
#include "util/bstrtext.h"

namespace {

// Writes the selected broadcasts to a text file or onto paper, with the document title at the head
// of the file and of each printed page. Both ways collect their entries with GetSelectedEntries,
// in list order. Print fills one page after another: MeasureEntry tells it whether the next entry
// still fits, and PrintEntry draws the entry and returns the y below it.
const UINT kLineFlags = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
const int kEntryBox = 999, kGap = 5;

int LabelHeight(HDC dc)
{
    RECT rc = {0, 0, 0, 0};
    ::DrawTextW(dc, L"Wyzi", -1, &rc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    return rc.bottom - rc.top;
}

int WrappedHeight(HDC dc, const wchar_t *text, int left, int right)
{
    // DT_CALCRECT draws nothing; it breaks the text at the given width and moves the bottom of the
    // rectangle down to the last line.
    RECT rc = {left, 0, right, 0};
    ::DrawTextW(dc, text, -1, &rc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    return rc.bottom - rc.top;
}

} // namespace

bool CBroadcastWnd::PromptSaveFileName(std::wstring &name)
{
    wchar_t file[MAX_PATH] = L"";
    const std::wstring filter = FileDialogFilter(IDS_FILTER_TEXT_FILES, L"*.txt");
    _bstr_t title = LoadResString(IDS_SAVE_AS_TITLE);
    // The request holds bare pointers into filter and title, so both must live until AskFileName
    // has returned.
    const FileDialogRequest request = {
        m_hWnd, filter.c_str(), Text(title), nullptr, L"txt",
        OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN};
    if (!AskFileName(true, request, file, MAX_PATH)) {
        CommDlgExtendedError();
        return false;
    }
    // Reached only after a confirmed choice; on cancel the caller's name stays as it was.
    name = file;
    return true;
}

bool CBroadcastWnd::SaveSelected(const wchar_t *name)
{
    TextFile file(name);
    if (!file.IsOpen())
        return false;
    std::wstring text = Text(CBroadcastViewer::GetDocumentTitle());
    text += L"\r\n\r\n";
    file.Write(Utf8(text));
    std::vector<CBroadcastEntry *> entries;
    GetSelectedEntries(entries);
    for (CBroadcastEntry *entry : entries)
        file.Write(Utf8(FormatEntryBlock(*entry) + L"\r\n"));
    return true;
}

int CBroadcastWnd::MeasureEntry(HDC dc, int left, int right, const CBroadcastEntry &entry)
{
    // This sum must equal the distance PrintEntry moves y, or the page break test in Print is
    // wrong. With a label height of 16 and a body of 48 it is 2 * (16 + 5) + 48 + 5 = 95.
    const int h = LabelHeight(dc);
    return 2 * (h + kGap) + WrappedHeight(dc, Text(entry.plainText), left, right) + kGap;
}

int CBroadcastWnd::PrintEntry(HDC dc, int y, int left, int right, const CBroadcastEntry &entry)
{
    const int top = y, h = LabelHeight(dc);
    const int boxBottom = top + kEntryBox;
    std::wstring line = Text(LoadResString(IDS_FROM_LABEL));
    line += Text(entry.senderName);
    RECT rc = {left, y, right, boxBottom};
    ::DrawTextW(dc, line.c_str(), -1, &rc, kLineFlags);
    y += h + kGap;
    line = Text(LoadResString(IDS_RECEIVED_LABEL));
    line += Text(entry.FormatReceived());
    rc = {left, y, right, boxBottom};
    ::DrawTextW(dc, line.c_str(), -1, &rc, kLineFlags);
    y += h + kGap;
    rc = {left, y, right, boxBottom};
    ::DrawTextW(dc, Text(entry.plainText), -1, &rc, DT_WORDBREAK | DT_NOPREFIX);
    return y + WrappedHeight(dc, Text(entry.plainText), left, right) + kGap;
}

void CBroadcastWnd::Print()
{
    std::vector<CBroadcastEntry *> entries;
    GetSelectedEntries(entries);
    if (entries.empty())
        return;
    WaitCursor wait;
    PrintPage print;
    if (!print.Choose(m_hWnd))
        return;
    HDC dc = print.Dc();
    const int lineHeight = print.lineHeight, left = print.left, top = print.top;
    const int right = print.width - left, bottom = print.height - top;

    _bstr_t title = CBroadcastViewer::GetDocumentTitle();
    print.StartDocument(Text(title));
    size_t next = 0;
    while (next < entries.size()) {
        StartPage(dc);
        RECT titleRect = {left, top, right, top + kEntryBox};
        DrawTextW(dc, Text(title), -1, &titleRect, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX);
        // Leaves two line heights for the title before the first entry.
        int y = top + 2 * lineHeight;
        bool first = true;
        while (y < bottom && next < entries.size()) {
            const CBroadcastEntry &entry = *entries[next];
            // The first entry of a page is printed even if it is taller than the page. Without
            // that exception next would not advance and the outer loop would start pages without
            // end.
            if (!first && y + MeasureEntry(dc, left, right, entry) > bottom)
                break;
            y = PrintEntry(dc, y, left, right, entry) + lineHeight;
            next++;
            first = false;
        }
        EndPage(dc);
    }
}
