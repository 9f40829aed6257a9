// The headers nearly every test program reads, precompiled once per build
// tree and reused by every test program (tq_add_test in
// cmake/TqTesting.cmake), for C++ and for the few C sources of the tests.
// Nothing here may depend on a macro a test defines before its first
// include.
#ifndef TQTESTPCH_H
#define TQTESTPCH_H

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <oleauto.h>
#endif

#ifdef __cplusplus
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <comdef.h>
#endif
#endif

#endif
