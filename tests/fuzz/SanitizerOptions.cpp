// Read by UBSan before a fuzz target's main runs. The run loop is compiled with reports that
// return (game/CMakeLists.txt says why): stopping at the first report keeps every finding a crash
// libFuzzer keeps, as in the rest of the build, where the reports never return.
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
