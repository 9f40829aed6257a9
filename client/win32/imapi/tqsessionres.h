// Resource ids of the session broker library.
#ifndef TQSESSIONRES_H
#define TQSESSIONRES_H

#define IDR_TQSESSION 109

#endif
