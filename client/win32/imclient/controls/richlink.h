// Which links in rich text may be opened, and as what. Texts of messages
// come from other people: only web addresses (http, https, and "www." as
// http) and mail links are opened; anything else (files, folders, other
// programs' schemes) is refused.
#ifndef RICHLINK_H
#define RICHLINK_H

#include <comdef.h>

enum RichLinkKind {
    RICH_LINK_REFUSED,
    RICH_LINK_WEB,
    RICH_LINK_MAIL
};

// The kind of link; *target (when given) gets what to open: the link
// itself, "http://" before a "www." address, empty when refused.
RichLinkKind ClassifyRichLink(const wchar_t *link, _bstr_t *target);

#endif
