// One column of the user-search result list while it sets up or stores its
// columns: the column's kind (also the id of its title's string), its width
// in pixels and its title.
#ifndef SEARCHCOLUMN_H
#define SEARCHCOLUMN_H

#include <comdef.h>

struct SearchColumnEntry {
    int type = 0;
    int width = 0;
    _bstr_t title;
};

#endif
