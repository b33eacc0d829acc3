// Linked into every program of a sanitized build (the tests, the fuzz
// targets, the programs), so that a program run by hand behaves as under
// the test command.
//
// The leak checker walks every thread's dynamic thread-local blocks, which
// it learns of by intercepting glibc's __tls_get_addr. On Debian 12 it
// misreads the size glibc keeps for some of them (a block reported at a
// nonsense range, "DTLS ... at 0x...-0x...") and its tracer then crashes at
// exit with signal 11. Which programs meet it depends on the libraries
// they load: the font stack of a desktop with ghostscript's fonts installed
// is enough. Without the interception the checker still scans every thread's
// static blocks and stacks, so leaks are reported as before; what it no
// longer sees is memory reachable only from a dynamic thread-local block,
// which then reads as leaked rather than as held. The environment's own
// ASAN_OPTIONS are read after these and win.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
