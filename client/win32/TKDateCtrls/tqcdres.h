// Resource ids of the date controls' language library, shared by the
// controls and the resource script of every language library.
#ifndef TQCDRES_H
#define TQCDRES_H

#define IDS_TK_TODAY 105
#define IDS_TK_NONELINK 106
#define IDS_TK_NONETEXT 107
#define IDS_TK_FONTFACE 108
#define IDS_TK_MONTH1 120 // 120..131 January..December
#define IDS_TK_WEEKDAY0 151 // 151..157 Sunday..Saturday
#define IDB_TK_CALENDAR 200 // image list, 18 x 15 images, green transparent
#define IDB_TK_DROPGLYPH 201 // drop button glyph, 13 x 11, green transparent

#endif
