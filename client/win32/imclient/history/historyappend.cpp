// Adding a session to a history file in place (see historyappend.h).
#include "historyappend.h"

#include <string.h>

namespace {

bool ReadAt(HANDLE h, unsigned long long at, DWORD count, std::string &out)
{
    out.assign(count, '\0');
    OVERLAPPED where = {};
    where.Offset = (DWORD)at;
    where.OffsetHigh = (DWORD)(at >> 32);
    DWORD got = 0;
    return !count || (ReadFile(h, &out[0], count, &got, &where) && got == count);
}

bool WriteAt(HANDLE h, unsigned long long at, const std::string &bytes)
{
    LARGE_INTEGER to;
    to.QuadPart = (LONGLONG)at;
    if (!SetFilePointerEx(h, to, nullptr, FILE_BEGIN))
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        if (!WriteFile(h, bytes.data() + done, (DWORD)(bytes.size() - done), &wrote, nullptr) || !wrote)
            return false;
        done += wrote;
    }
    return SetEndOfFile(h) && FlushFileBuffers(h);
}

HRESULT LastError()
{
    DWORD e = GetLastError();
    return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
}

} // namespace

bool FindHistoryAppendPoint(const wchar_t *path, HistoryAppendPoint &point)
{
    point = HistoryAppendPoint();
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    std::string first, last;
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart >= 0;
    DWORD edge = ok && size.QuadPart < (LONGLONG)kHistoryEdgeBytes ? (DWORD)size.QuadPart : (DWORD)kHistoryEdgeBytes;
    ok = ok && ReadAt(h, 0, edge, first) && ReadAt(h, size.QuadPart - edge, edge, last);
    CloseHandle(h);
    size_t head = 0;
    unsigned long long at = 0;
    if (!ok || !FindHistoryAppendAt(first, last, (unsigned long long)size.QuadPart, head, at))
        return false;
    point.size = (unsigned long long)size.QuadPart;
    point.at = at;
    point.head = first.substr(0, head);
    point.after = last.substr(last.size() - (point.size - at));
    return true;
}

namespace {

// Whether the open file begins and ends as `point` describes it.
bool Matches(HANDLE h, const HistoryAppendPoint &point)
{
    LARGE_INTEGER size;
    std::string head, after;
    return !point.head.empty() && point.size >= point.at && point.size - point.at == point.after.size() &&
           GetFileSizeEx(h, &size) && (unsigned long long)size.QuadPart == point.size &&
           ReadAt(h, 0, (DWORD)point.head.size(), head) && head == point.head &&
           ReadAt(h, point.at, (DWORD)point.after.size(), after) && after == point.after;
}

} // namespace

bool HistoryFileIsAsWritten(const wchar_t *path, const HistoryAppendPoint &point)
{
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool same = Matches(h, point);
    CloseHandle(h);
    return same;
}

HRESULT WriteHistoryAppend(const wchar_t *path, HistoryAppendPoint &point, const std::string &bytes)
{
    // No sharing: a reader never sees the file half written.
    HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return S_FALSE;
    if (!Matches(h, point)) {
        CloseHandle(h);
        return S_FALSE;
    }
    HRESULT hr = S_OK;
    std::string back;
    if (!WriteAt(h, point.at, bytes))
        hr = LastError();
    else if (!ReadAt(h, point.at, (DWORD)bytes.size(), back) || back != bytes)
        hr = E_FAIL;
    if (FAILED(hr)) {
        // The file as it was: what stood at the end goes back.
        WriteAt(h, point.at, point.after);
    } else {
        point.after = bytes;
        point.size = point.at + bytes.size();
    }
    CloseHandle(h);
    return hr;
}
