#include "appcontrollerlink.h"

AppControllerLink *g_appControllerLink = nullptr;
