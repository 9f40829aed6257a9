// The client's own version, build date and copyright notice: what the about
// dialog shows and the update check compares with the versions the server
// offers.
#ifndef CLIENTBUILD_H
#define CLIENTBUILD_H

// major.minor.build
#define TQ_CLIENT_VERSION_TEXT L"2.1.0"
// The build's date and time as a DOS date (low 16 bits) and DOS time (high
// 16 bits): 1 May 2026, 12:00:00.
#define TQ_CLIENT_BUILD_STAMP 0x60005CA1UL
#define TQ_CLIENT_COPYRIGHT L"Copyright \u00A9 2026 Ostrel. All rights reserved."

#endif
