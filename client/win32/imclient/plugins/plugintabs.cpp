// The plug-in tabs' panes (see plugintabs.h).
#include "plugintabs.h"

#include "plugins/browserctl.h"

// Finds tab records in the plug-in list and drives their browser panes. A tab's index counts tab
// records alone, in list order, so PluginTabAt and IndexOfPluginTab undo each other while the list
// is unchanged. ShowPluginPane fills a pane through ShowHomePage before placing it, and paneFilled
// keeps later calls from loading it again.
int CountPluginTabs()
{
    int n = 0;
    for (CPlugin *p = FirstPlugin(); p; p = p->next)
        if (p->kind == CPlugin::kTab)
            n++;
    return n;
}

CPlugin *PluginTabAt(int index)
{
    // The index drops only at tab records: for 1, the first tab compares 1 and the second compares
    // 0 and is returned.
    for (CPlugin *p = FirstPlugin(); p; p = p->next)
        if (p->kind == CPlugin::kTab && index-- == 0)
            return p;
    return nullptr;
}

int IndexOfPluginTab(const CPlugin *tab)
{
    int n = 0;
    for (CPlugin *p = FirstPlugin(); p; p = p->next)
        if (p->kind == CPlugin::kTab) {
            if (p == tab)
                return n;
            n++;
        }
    return -1;
}

std::wstring PluginControlBody(const wchar_t *classId)
{
    return std::wstring(L"<OBJECT CLASSID=\"CLSID:") + (classId ? classId : L"") +
           L"\" HEIGHT=\"100%\" WIDTH=\"100%\"></OBJECT>";
}

void ShowHomePage(CPlugin *tab)
{
    if (!tab || tab->kind != CPlugin::kTab || tab->paneFilled || !tab->pane)
        return;
    // An address wins over a control. With neither, paneFilled stays 0, so a later call tries
    // again.
    if (tab->url.length()) {
        NavigateBrowserPane(tab->pane, tab->url);
        tab->paneFilled = 1;
    } else if (tab->guid.length()) {
        SetBrowserPaneBody(tab->pane, PluginControlBody(tab->guid).c_str());
        tab->paneFilled = 1;
    }
}

void ShowAllHomePages()
{
    for (CPlugin *p = FirstPlugin(); p; p = p->next)
        if (p->kind == CPlugin::kTab)
            ShowHomePage(p);
}

void ShowPluginPane(CPlugin *tab, const RECT &area, bool signedIn, bool focus)
{
    if (!tab || !tab->pane || !tab->pane->m_hWnd)
        return;
    ShowHomePage(tab);
    // The pane is placed even while signed out, but hidden.
    tab->pane->SetWindowPos(HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                            SWP_NOACTIVATE | (signedIn ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    if (signedIn && focus)
        tab->pane->FocusBrowser();
}

void HidePluginPane(CPlugin *tab)
{
    if (tab && tab->pane && tab->pane->m_hWnd)
        tab->pane->ShowWindow(SW_HIDE);
}
