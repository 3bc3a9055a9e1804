// The entry of every test program: headless video and audio, software GL, and the sanitizer
// settings, whether the program runs under ctest or by hand.
#include <gtest/gtest.h>

#include <cstdlib>

extern "C" {
// Read by the sanitizers before main runs. The leak check does not follow the blocks of thread
// storage that libraries opened at run time (the GL driver) make as they are first used: with this
// compiler's sanitizer and Debian's C library it may note a block at an address that is none, and
// depending on where the program's memory lies, its end-of-run check then crashes scanning that
// block. Those libraries' own leaks are suppressed (tests/lsan.supp) in any case, and they stay
// loaded until the end for that (KeepSuppressedLibraries.cpp).
const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"; }
const char* __lsan_default_options() { return "suppressions=" QOR_LSAN_SUPPRESSIONS ":print_suppressions=0"; }
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
// The software GL driver's own threads report races inside the driver: tests/tsan.supp names them.
const char* __tsan_default_options() {
  return "suppressions=" QOR_SOURCE_DIR "/tests/tsan.supp:second_deadlock_stack=1:print_suppressions=0";
}
}

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
