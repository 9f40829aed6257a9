// CInfoWnd: the thin information pane under a conversation's transcript. In
// a few lines, each a picture, a label and display names joined by ", ",
// it tells which participants are Away, Busy, Idle or Offline, who was
// invited and has not joined, and the signed-in user's own state when it
// is not Available. Without any of these it is empty and the window gives
// it no room (GetHeight answers 0).
//
// Names are kept as given (the window bounds peer names first), compared
// with their letter case, never twice in one list. GUI thread only.
#ifndef INFOPANE_H
#define INFOPANE_H

#include <windows.h>

#include <string>
#include <vector>

#include "controls/bitmapimage.h"
#include "tqatlwin.h"

class CInfoWnd : public CWindowImpl<CInfoWnd> {
public:
    DECLARE_WND_CLASS(L"TQConvInfo")

    // The lists, numbered as the presence states that fill them.
    enum List { kAway = 2, kBusy = 3, kOffline = 4, kInvited = 5, kIdle = 6 };
    // The lines in the order they are painted.
    enum Line { kLineInvited, kLineAway, kLineBusy, kLineIdle, kLineOffline, kLineOwn, kLineCount };
    // The own states: 1 Available (no line), 2 Away, 3 Busy, 6 Idle, 7 Offline.
    enum OwnState { kOwnNone = 0, kOwnAvailable = 1, kOwnAway = 2, kOwnBusy = 3, kOwnIdle = 6, kOwnOffline = 7 };

    CInfoWnd();
    ~CInfoWnd();

    bool CreatePane(HWND parent);
    // The pane's font; false when none could be made.
    bool CreatePaneFont();
    void SetBroadcastMode(bool on) { m_broadcast = on; }
    void SetSystemBroadcastMode(bool on) { m_systemBroadcast = on; }

    // ---- the names
    void MoveToAway(const wchar_t *name) { MoveTo(kAway, name); }
    void MoveToBusy(const wchar_t *name) { MoveTo(kBusy, name); }
    void MoveToIdle(const wchar_t *name) { MoveTo(kIdle, name); }
    void MoveToOffline(const wchar_t *name) { MoveTo(kOffline, name); }
    void AddInvitee(const wchar_t *name);
    // Whether the name was in the invited list; no refresh.
    bool RemoveInvitee(const wchar_t *name);
    void RemoveFromStateLists(const wchar_t *name);
    void RenameName(const wchar_t *oldName, const wchar_t *newName);
    // A participant's presence (the provider's numbers): Available leaves
    // every state list, Idle, Away and Busy move to theirs, Offline and 0 to
    // the offline list; Unknown and Blocked change nothing.
    void ApplyPresence(const wchar_t *name, long presence);
    // The signed-in user's presence in the provider's numbers.
    void SetOwnPresence(long presence);

    // Rebuilds and measures the lines (no repaint).
    void Refresh();
    bool HasContent() const;
    const std::wstring &GetLine(Line line) const { return m_lines[line]; }
    const std::vector<std::wstring> &GetList(List list) const { return m_lists[list]; }
    // The height the lines need at `width`: for each line its rows (its
    // measured width over the room beside the picture, rounded up) times
    // its text height, at least the picture's height; 0 for an empty line.
    int GetHeight(int width) const;
    // The same rule for one line measured (w, h), for a picture of
    // pictureWidth x pictureHeight.
    static int LineHeight(int width, SIZE measured, int pictureWidth, int pictureHeight);

    BEGIN_MSG_MAP(CInfoWnd)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    END_MSG_MAP()

private:
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
    void MoveTo(List list, const wchar_t *name);
    static bool Add(std::vector<std::wstring> &list, const wchar_t *name);
    static bool Remove(std::vector<std::wstring> &list, const wchar_t *name);
    std::wstring BuildLine(UINT formatId, UINT argumentId, List list) const;
    void PictureSize(int &width, int &height) const;

    std::vector<std::wstring> m_lists[7];
    std::wstring m_lines[kLineCount];
    SIZE m_measured[kLineCount] = {};
    bool m_broadcast = false;
    bool m_systemBroadcast = false;
    int m_ownState = kOwnNone;
    HFONT m_font = nullptr;
    mutable BitmapImage m_picture;
    mutable bool m_pictureLoaded = false;
};

#endif
