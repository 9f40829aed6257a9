// Received broadcasts and the list's rules (see bcastentry.h).
#include "bcastentry.h"

#include <stdlib.h>

#include "archive/arcdates.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "util/bstrtext.h"

namespace {

// A CBroadcastEntry reads the time and texts from the provider once, when it is built, so sorting,
// drawing and saving work on stored copies; only the sender is asked for again on each call. The
// functions after it work on entries and plain widths without a window. Texts are compared with
// lstrcmpW, so their order follows the user's locale.
int CompareTexts(const wchar_t *a, const wchar_t *b) { return lstrcmpW(a, b); }

} // namespace

CBroadcastEntry::CBroadcastEntry(ITQReceiveInstantMessage *m, bool isSystem) : message(m), system(isSystem)
{
    message->AddRef();
    received = ProvReceiveInstantMessageGetDateTime(message);
    // A zero date counts as a failed read, so the row shows no time and sorts before the dated
    // ones.
    receivedStatus = received != 0.0 ? 0 : 2;
    senderName = ProvReceiveInstantMessageGetSenderName(message);
    plainText = ProvInstantMessageGetText(message, TQFmtPlain);
    rtfText = ProvInstantMessageGetText(message, TQFmtRTF);
}

CBroadcastEntry::~CBroadcastEntry() { message->Release(); }

// Each successful call hands the caller a reference to release.
ITQContact *CBroadcastEntry::GetSender() const
{
    ITQContact *sender = nullptr;
    if (FAILED(ProvReceiveInstantMessageGetSender(message, &sender)))
        return nullptr;
    return sender;
}

_bstr_t CBroadcastEntry::FormatReceived() const
{
    return receivedStatus == 0 ? FormatDateTime(received) : _bstr_t(L"");
}

// Tokens are collected in read first, so a bad one late in the value leaves widths untouched.
// "40,150" gives 40, 150, 60, 60 and answers 2; "40,,100" answers 0. One trailing comma is
// accepted.
int ParseColumnWidths(const wchar_t *value, int widths[kBroadcastColumns])
{
    int read[kBroadcastColumns];
    int count = 0;
    const wchar_t *p = value ? value : L"";
    while (*p) {
        const wchar_t *end = wcschr(p, L',');
        std::wstring token(p, end ? (size_t)(end - p) : wcslen(p));
        wchar_t *stop = nullptr;
        long width = wcstol(token.c_str(), &stop, 10);
        // Testing count here also keeps a fifth token from being written past the end of read.
        if (count == kBroadcastColumns || token.empty() || *stop || width < 1 || width > kBroadcastMaxWidth)
            return 0;
        read[count++] = (int)width;
        if (!end)
            break;
        p = end + 1;
    }
    for (int i = 0; count && i < kBroadcastColumns; i++)
        widths[i] = i < count ? read[i] : 60;
    return count;
}

std::wstring FormatColumnWidths(const int widths[kBroadcastColumns])
{
    std::wstring out;
    for (int i = 0; i < kBroadcastColumns; i++) {
        // ParseColumnWidths would reject the whole value for one such width.
        if (widths[i] > kBroadcastMaxWidth)
            return std::wstring();
        wchar_t number[16];
        wsprintfW(number, L"%d", widths[i]);
        if (i)
            out += L',';
        out += number;
    }
    return out;
}

int CompareBroadcasts(const CBroadcastEntry &a, const CBroadcastEntry &b, int column)
{
    switch (column) {
    case 0:
        // Ascending order puts system broadcasts last.
        return CompareTexts(a.system ? L"1" : L"0", b.system ? L"1" : L"0");
    case 1:
        if (a.received == b.received && a.receivedStatus == b.receivedStatus)
            return 0;
        return a.received > b.received ? 1 : -1;
    case 2:
        return CompareTexts(Text(a.senderName), Text(b.senderName));
    default:
        return CompareTexts(Text(a.plainText), Text(b.plainText));
    }
}

std::wstring FormatEntryBlock(const CBroadcastEntry &entry)
{
    std::wstring block = Text(LoadResString(IDS_FROM_LABEL));
    block += L' ';
    block += Text(entry.senderName);
    block += L"\r\n";
    block += Text(LoadResString(IDS_RECEIVED_LABEL));
    block += L' ';
    block += Text(entry.FormatReceived());
    block += L"\r\n";
    block += Text(entry.plainText);
    block += L"\r\n";
    return block;
}
