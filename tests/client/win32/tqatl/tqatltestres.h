// Resource ids of the layer's test server.
#ifndef TQATLTESTRES_H
#define TQATLTESTRES_H
#define IDR_TQATLTEST 101
#endif
