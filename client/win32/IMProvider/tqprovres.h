// Resource ids and the version of the provider library. The version block
// and ITQIMProvider::GetVersion both read the version from here.
#ifndef TQPROVRES_H
#define TQPROVRES_H

#define IDS_PROJNAME 100
#define IDR_TQIMPROVIDER 105

#define TQ_PROVIDER_VERSION_MAJOR 2
#define TQ_PROVIDER_VERSION_MINOR 1
#define TQ_PROVIDER_VERSION_SUB 0
#define TQ_PROVIDER_VERSION_TEXT "2.1.0"
// The product name ITQIMProvider::GetName and ITQUser::GetProductName give.
#define TQ_PRODUCT_NAME L"Ostrel Quillet"

#endif
