// The fonts the client's own controls draw with: the client's interface
// face at a given LOGFONT height and weight, default character set.
#ifndef CONTROLFONT_H
#define CONTROLFONT_H

#include <windows.h>

HFONT CreateInterfaceFont(LONG height, LONG weight);

#endif
