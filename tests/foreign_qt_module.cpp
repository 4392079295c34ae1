// Shared libraries in the CLI's Qt module's place that are not this build's module: one
// without its entry point (FOREIGN_UNRELATED), one of another build (its key another).
#include <cstdlib>

#ifdef FOREIGN_UNRELATED
extern "C" __attribute__((visibility("default"))) int unrelated_function() {
  return 0;
}
#else
extern "C" __attribute__((visibility("default"))) const char pallarizer_cli_qt_key[] =
    "0.0 another build";
// Called through another build's interface, it would crash: a program that calls it
// aborts.
extern "C" __attribute__((visibility("default"))) void* pallarizer_cli_qt() {
  std::abort();
}
#endif
