// A debugger library for the tests: tavdInitialize leaves a file "tavd-initialized" in the
// current directory; tavdSetGlobalTracer counts its calls in a file "tavd-tracer".
#include <cstdio>

extern "C" __attribute__((visibility("default"))) void tavdInitialize() {
  if (std::FILE* file = std::fopen("tavd-initialized", "ab")) {
    std::fputs("1", file);
    std::fclose(file);
  }
}

extern "C" __attribute__((visibility("default"))) void tavdSetGlobalTracer(void* getter, void* setter,
                                                                            void* traceReader, void* user) {
  if (std::FILE* file = std::fopen("tavd-tracer", "ab")) {
    std::fputs(getter || setter || traceReader || user ? "set;" : "clear;", file);
    std::fclose(file);
  }
}
