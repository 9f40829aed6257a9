// The context menus of the conversation window's two text areas: the
// transcript's (copy, select all, text size, send a file, e-mail) and the
// compose area's (the edit commands, font, send a file). Each opens at the
// mouse, or for the keyboard (and command 1889) one line under the caret,
// owned by its control, whose WM_COMMAND carries the choice out.
#include "compose.h"
#include "convviewer.h"

#include "conversation/richpictures.h"
#include "core/clientseams.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "provcalls.h"
#include "tqatlwinbase.h"

namespace {

// The point a context menu opens at: the message's, or one line under the
// caret for a keyboard request (x outside the screen, as -1 is).
POINT MenuPoint(CMyRichEdit &edit, LPARAM position)
{
    // LOWORD and HIWORD give unsigned words. Without the casts, the 0xFFFF of a keyboard request
    // would read as 65535 instead of -1 and the test below would miss it.
    POINT at = {(short)LOWORD(position), (short)HIWORD(position)};
    if (at.x < 0 || position == (LPARAM)-1) {
        edit.GetCaretScreenPos(&at);
        at.y += edit.GetLineHeight();
    }
    return at;
}

void ShowMenu(UINT menuId, HWND owner, POINT at)
{
    HMENU bar = LoadMenuW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(menuId));
    // A popup cannot be the top level of a menu resource, so the menu to show is the first submenu
    // of the loaded bar. Destroying the bar destroys that submenu too, which is why it waits until
    // the menu has closed.
    HMENU menu = bar ? GetSubMenu(bar, 0) : nullptr;
    if (menu)
        g_clientSeams.trackPopupMenu(menu, TPM_LEFTBUTTON, at.x, at.y, 0, owner, nullptr);
    if (bar)
        DestroyMenu(bar);
}

void Enable(HMENU menu, UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); }

// GetMenuState returns -1 for an id the menu does not have. The handlers below use this to
// recognise which menu is opening.
bool HasItem(HMENU menu, UINT id) { return GetMenuState(menu, id, MF_BYCOMMAND) != (UINT)-1; }

// The signed-in user may not send files.
bool FileSendingForbidden()
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    // With no provider or nobody signed in the answer is false, so the menu item is then not
    // removed.
    return user && !ProvUserIsFileTransferEnabled(user);
}

} // namespace

// ---- the transcript -------------------------------------------------------------------

void CConvViewer::ShowContextMenu(LPARAM position)
{
    if (m_transcript.IsWindow())
        ShowMenu(IDM_TRANSCRIPT, m_transcript.m_hWnd, MenuPoint(m_transcript, position));
}

LRESULT CConvViewer::OnTranscriptContextMenu(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ShowContextMenu(lp);
    return 0;
}

// The shared menu holds what every read-only view offers; a conversation's
// transcript adds sending a file and e-mail, with the texts its window's
// menu bar gives them.
void CConvViewer::AddConversationItems(HMENU menu)
{
    HMENU bar = ::GetMenu(GetParent());
    for (UINT id : {ID_CHOOSE_FILE, ID_EMAIL_PARTICIPANTS}) {
        wchar_t text[128] = L"";
        // An item already present is not added again, so a second call on the same menu changes
        // nothing. One that the window's menu bar lacks, or has without a text, is left out.
        if (HasItem(menu, id) || !bar || GetMenuStringW(bar, id, text, ARRAYSIZE(text), MF_BYCOMMAND) <= 0)
            continue;
        // The separator goes in with the first of the two items only, and not into an empty menu,
        // where it would stand at the top.
        if (GetMenuItemCount(menu) > 0 && id == ID_CHOOSE_FILE)
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, id, text);
    }
}

LRESULT CConvViewer::OnTranscriptInitMenuPopup(UINT, WPARAM wp, LPARAM, BOOL &)
{
    HMENU menu = (HMENU)wp;
    if (!menu)
        return 0;
    // Submenus send this message as well; the test for Select All keeps the extra items out of
    // menus that do not have it.
    if (HasItem(menu, ID_EDIT_SELECT_ALL))
        AddConversationItems(menu);
    Enable(menu, ID_EDIT_SELECT_ALL, m_transcript.GetTextLength() > 0);
    Enable(menu, ID_COPY, m_transcript.HasSelection());
    // This must follow the adding above, or the item would appear after the deletion. A user who
    // may not send files does not see it at all; when sending is merely off in this view, it is
    // shown greyed.
    if (FileSendingForbidden())
        DeleteMenu(menu, ID_CHOOSE_FILE, MF_BYCOMMAND);
    else
        Enable(menu, ID_CHOOSE_FILE, !m_fileSendingOff);
    if (HasItem(menu, ID_ZOOM_FIRST)) {
        const int level = m_zoom >= 2 && m_zoom <= 5 ? m_zoom : 1;
        CheckMenuRadioItem(menu, ID_ZOOM_FIRST, ID_ZOOM_LAST, ID_ZOOM_FIRST + level - 1, MF_BYCOMMAND);
    }
    return 0;
}

LRESULT CConvViewer::OnTranscriptCommand(UINT, WPARAM wp, LPARAM, BOOL &handled)
{
    const UINT id = LOWORD(wp);
    if (id >= ID_ZOOM_FIRST && id <= ID_ZOOM_LAST) {
        const int level = (int)(id - ID_ZOOM_FIRST) + 1;
        // The transcript zooms at once. The message then lets the window record the level and move
        // the mark in its menu bar (OnZoomed).
        SetZoomLevel(level);
        ::PostMessageW(GetParent(), WM_CONV_ZOOMED, (WPARAM)level, 0);
        return 0;
    }
    switch (id) {
    case ID_COPY:
        m_transcript.Copy();
        break;
    case ID_EDIT_SELECT_ALL:
        m_transcript.SelectAll();
        break;
    // Sending a file and e-mail belong to the conversation window. They are posted and not sent,
    // so this handler returns before any dialog opens.
    case ID_CHOOSE_FILE:
        ::PostMessageW(GetParent(), WM_COMMAND, ID_CHOOSE_FILE, (LPARAM)m_hWnd);
        break;
    case ID_EMAIL_PARTICIPANTS:
        ::PostMessageW(GetParent(), WM_COMMAND, ID_EMAIL_PARTICIPANTS, 0);
        break;
    default:
        handled = FALSE;
        break;
    }
    return 0;
}

void CConvViewer::SetZoomLevel(int level)
{
    // Each level is a fraction for EM_SETZOOM: level 1 is 3/2 (150%), 2 is 4/3 (about 133%), 4 is
    // 3/4 (75%) and 5 is 2/3 (about 67%). Level 3 is 0/0, which turns zooming off and shows the
    // normal size.
    static const WPARAM kNumerators[] = {3, 4, 0, 3, 2};
    static const LPARAM kDenominators[] = {2, 3, 0, 4, 3};
    if (level < 1 || level > 5)
        level = 3;
    // The level is kept even when the transcript has no window yet, but it is then not applied to
    // anything here.
    m_zoom = level;
    if (m_transcript.IsWindow())
        m_transcript.SendMessageW(EM_SETZOOM, kNumerators[level - 1], kDenominators[level - 1]);
}

// ---- the compose area -------------------------------------------------------------------

void CCompose::ShowContextMenu(LPARAM position)
{
    if (m_edit.IsWindow())
        ShowMenu(IDM_COMPOSE, m_edit.m_hWnd, MenuPoint(m_edit, position));
}

void CCompose::ShowContextMenuAtCaret() { ShowContextMenu((LPARAM)-1); }

LRESULT CCompose::OnEditContextMenu(UINT, WPARAM, LPARAM lp, BOOL &)
{
    ShowContextMenu(lp);
    return 0;
}

LRESULT CCompose::OnEditInitMenuPopup(UINT, WPARAM wp, LPARAM, BOOL &)
{
    HMENU menu = (HMENU)wp;
    if (menu && HasItem(menu, ID_EDIT_PASTE))
        EnableEditItems(menu);
    return 0;
}

void CCompose::EnableEditItems(HMENU menu)
{
    // Cut and Copy need a selection, because CopySelection does nothing without one. Delete needs
    // only some text, as it is carried out by DeleteForward.
    const bool text = m_edit.GetTextLength() > 0, selection = m_edit.HasSelection();
    Enable(menu, ID_EDIT_CUT, selection);
    Enable(menu, ID_COPY, selection);
    Enable(menu, ID_EDIT_DELETE, text);
    Enable(menu, ID_EDIT_SELECT_ALL, text);
    Enable(menu, ID_EDIT_UNDO, m_edit.CanUndo() != FALSE);
}

LRESULT CCompose::OnEditCommand(UINT, WPARAM wp, LPARAM, BOOL &handled)
{
    const UINT id = LOWORD(wp);
    if (id == ID_CHOOSE_FILE && HIWORD(wp) == 0) {
        ::PostMessageW(GetParent(), WM_COMMAND, ID_CHOOSE_FILE, 0);
        return 0;
    }
    // A nonzero high word means the message did not come from a menu. Those messages and ids that
    // RunEditCommand does not know are passed on.
    if (HIWORD(wp) != 0 || !RunEditCommand(id))
        handled = FALSE;
    return 0;
}

LRESULT CCompose::OnEditClipboard(UINT message, WPARAM, LPARAM, BOOL &)
{
    // The clipboard messages take the same path as the menu commands, so a cut or copy sent to the
    // control also gets the picture forms from CopySelection.
    if (message == WM_PASTE)
        m_edit.Paste();
    else
        CopySelection(message == WM_CUT);
    return 0;
}

void CCompose::CopySelection(bool cut)
{
    CHARRANGE selection = {0, 0};
    m_edit.SendMessageW(EM_EXGETSEL, 0, (LPARAM)&selection);
    // An empty selection returns before the clipboard is touched, so its contents stay.
    if (selection.cpMin == selection.cpMax)
        return;
    IRichEditOle *ole = nullptr;
    // The control hands out a counted reference, which has to be released once the text has been
    // built.
    m_edit.SendMessageW(EM_GETOLEINTERFACE, 0, (LPARAM)&ole);
    _bstr_t text;
    GetRangeWithPictureForms(m_edit.m_hWnd, ole, selection.cpMin, selection.cpMax, text);
    if (ole)
        ole->Release();
    // The selection is removed only after the copy has succeeded: if the clipboard cannot be
    // written, a cut loses no text.
    if (m_edit.CopyText(text) && cut)
        m_edit.ReplaceSelection(L"");
}

// Returns whether the id is an edit command, not whether anything changed: Copy without a
// selection still gives true. The area's own menu and the window's RunCommand both come through
// here, so the two act alike.
bool CCompose::RunEditCommand(UINT id)
{
    switch (id) {
    case ID_EDIT_UNDO:
        m_edit.Undo();
        return true;
    case ID_EDIT_CUT:
        CopySelection(true);
        return true;
    case ID_COPY:
        CopySelection(false);
        return true;
    case ID_EDIT_PASTE:
        m_edit.Paste();
        return true;
    case ID_EDIT_DELETE:
        m_edit.DeleteForward();
        return true;
    case ID_EDIT_SELECT_ALL:
        m_edit.SelectAll();
        return true;
    case ID_EDIT_FONT:
        // The toolbar has to follow the new font, but only when the dialog reports a choice.
        if (m_edit.ChooseFontDlg())
            SyncToolbar();
        return true;
    default:
        return false;
    }
}
