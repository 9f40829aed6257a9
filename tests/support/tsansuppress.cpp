// ThreadSanitizer's suppressions for the test programs of the tsan tree.
// OpenSSL (and libcurl over it) come uninstrumented from the system: the
// sanitizer sees their frees and copies but not the atomic reference counts
// that order them, and reports races inside them between transfers that
// share nothing of ours but the TLS sessions libcurl's cache hands out
// under its lock.
extern "C" const char *__tsan_default_suppressions()
{
    return "called_from_lib:libcrypto.so\n"
           "race:libcrypto.so\n"
           "called_from_lib:libssl.so\n"
           "race:libssl.so\n";
}
