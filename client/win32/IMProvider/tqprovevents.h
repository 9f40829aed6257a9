// The provider's event source: the connection point of _ITQIMProviderEvents.
#ifndef TQPROVEVENTS_H
#define TQPROVEVENTS_H

#include "tqatl.h"
#include "tqcontract.h"

template <class T> class CProxy_ITQIMProviderEvents : public IConnectionPointImpl<T, &DIID__ITQIMProviderEvents> {
};

#endif
