// The window half of the layer: CWindow, message maps, window and dialog
// implementations, contained windows and the ActiveX host window.
#ifndef TQATLWIN_H
#define TQATLWIN_H

#include "tqatlwinax.h"
#include "tqatlwinbase.h"
#include "tqatlwindlg.h"
#include "tqatlwinimpl.h"
#include "tqatlwinmap.h"

#endif
