// The outside debugger library, used in debug mode only. It is looked up beside the program
// (never in the current directory, which may be the game's own folder) and loaded by that
// absolute path, never through the library search path, so that nothing of it is loaded
// outside debug mode and no other library can stand in for it.
#pragma once

#include <string>

namespace Qor {

// tavdSetGlobalTracer(variable getter, variable setter, trace reader, user pointer); the
// script manager registers its callbacks through it and clears them with four nulls.
using TavdSetGlobalTracerFunc = void (*)(void* getter, void* setter, void* traceReader, void* user);

class CTavDebugger {
public:
  static constexpr const char* kFileName = "TavDebugger.so";

  CTavDebugger() = default;
  ~CTavDebugger();
  CTavDebugger(const CTavDebugger&) = delete;
  CTavDebugger& operator=(const CTavDebugger&) = delete;

  // The library's absolute path in a folder (with a trailing "/"); empty when the folder is
  // not absolute.
  static std::string PathIn(const std::string& folder);
  // True when the file exists there.
  static bool IsPresent(const std::string& folder);

  // Loads the library and calls its tavdInitialize once. False (nothing kept) when the file
  // cannot be loaded or lacks tavdInitialize.
  bool LoadAndInitialize(const std::string& absolutePath);
  bool IsLoaded() const { return m_library != nullptr; }
  // The tracer registration, or null when the library is not loaded or lacks it.
  TavdSetGlobalTracerFunc GetSetGlobalTracer() const;
  void Unload();

private:
  void* m_library = nullptr;
};

}  // namespace Qor
