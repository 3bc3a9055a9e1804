// The libraries the leak list (tests/lsan.supp) names stay loaded until the test program ends.
//
// The leak check runs as the process ends, and it tells a block's library by the code addresses
// on the stack that allocated it: a suppression by library name only holds for a library still
// loaded then. Some system libraries are unloaded long before: terminating an EGL display unloads
// the software GL driver, whose processor detection (on AMD processors) keeps a table it never
// frees. Once unloaded, its blocks are reported against no library at all, and no suppression can
// tell them from ours. So the test programs take over dlclose: before any library is unloaded,
// every loaded library whose path a "leak:" line of the list matches (as the leak check matches a
// library's path, or more widely in corner cases of "$" and spaces) is made permanent
// (RTLD_NODELETE); the unload then goes on as asked. A line that names a function, not a
// library, keeps nothing loaded.
// Every other library, ours included, is unloaded as before, and its leaks still fail the test.
// This works before main as well (a library whose constructor loads and unloads another).
#if defined(__SANITIZE_ADDRESS__)
#define QOR_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_LEAK_CHECKED 1
#endif
#endif

#if defined(QOR_LEAK_CHECKED)
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The leak check's match of a pattern with a library's path: anywhere in it, "*" standing for any
// run of characters, a leading "^" and a trailing "$" tying it to the path's start and end.
bool MatchesLeakPattern(std::string_view pattern, std::string_view text) {
  const bool atStart = pattern.starts_with('^');
  if (atStart) pattern.remove_prefix(1);
  const bool atEnd = pattern.ends_with('$');
  if (atEnd) pattern.remove_suffix(1);
  if (text.empty()) return false;
  size_t at = 0;
  for (bool first = true;; first = false) {
    const size_t star = pattern.find('*');
    const std::string_view piece = pattern.substr(0, star);
    const bool last = star == std::string_view::npos;
    size_t found;
    if (last && atEnd) {
      if (text.size() < at + piece.size() || !text.ends_with(piece)) return false;
      found = text.size() - piece.size();
    } else {
      found = text.find(piece, at);
      if (found == std::string_view::npos) return false;
    }
    if (first && atStart && found != 0) return false;
    if (last) return true;
    at = found + piece.size();
    pattern.remove_prefix(star + 1);
  }
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::vector<std::string> ReadLeakPatterns(const char* path) {
  std::vector<std::string> patterns;
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return patterns;
  char line[1024];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    const std::string_view text = Trimmed(line);
    if (!text.starts_with("leak:")) continue;
    const std::string_view pattern = Trimmed(text.substr(5));
    if (!pattern.empty()) patterns.emplace_back(pattern);
  }
  std::fclose(file);
  return patterns;
}

void KeepSuppressedLibrariesLoaded() {
  // Made once and never freed: dlclose may still be called as the process ends, after the
  // destructors of statics have run.
  static const std::vector<std::string>* const patterns =
      new std::vector<std::string>(ReadLeakPatterns(QOR_LSAN_SUPPRESSIONS));
  if (patterns->empty()) return;
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        for (const std::string& pattern : *patterns) {
          if (MatchesLeakPattern(pattern, name)) {
            static_cast<std::vector<std::string>*>(out)->emplace_back(name);
            break;
          }
        }
        return 0;
      },
      &names);
  // Outside the walk, which holds the loader's list while it runs.
  for (const std::string& name : names) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

// Every dlclose of the test program comes here, the libraries' own included: the program exports
// the name, so it is found first. Where the sanitizer's runtime is a library of its own (GCC), the
// next dlclose is the runtime's, which goes on to the C library's; where it is linked into the
// program (clang), the runtime's own dlclose gives way to this one, and the next is the C
// library's.
extern "C" int dlclose(void* handle) noexcept {
  using Close = int (*)(void*);
  static const Close next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
  KeepSuppressedLibrariesLoaded();
  return next(handle);
}
#endif
