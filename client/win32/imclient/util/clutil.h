// The client's utility functions.
#ifndef CLUTIL_H
#define CLUTIL_H

#include "clutilcolors.h"
#include "clutilfiles.h"
#include "clutilfonts.h"
#include "clutilhelp.h"
#include "clutilsound.h"
#include "clutilsystem.h"
#include "clutilwindows.h"

#endif
