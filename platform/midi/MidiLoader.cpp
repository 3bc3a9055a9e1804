#include "platform/midi/MidiLoader.h"

#include <mutex>
#include <utility>

#include "platform/dynlib/DynamicLibrary.h"

namespace Qor::Platform {
namespace {

struct MidiLibrary {
  OpenMidiFunction open = nullptr;
  std::string failure;  // why the library is not there
};

// Loaded once, on first use, and never unloaded: FluidSynth's libraries allocate when they load.
const MidiLibrary& GetMidiLibrary() {
  static MidiLibrary library;
  static std::once_flag once;
  std::call_once(once, [] {
    static const char anchor = 0;
#ifdef QOR_MIDI_LIBRARY
    // Programs of the build tree that hold this code outside System/ (tests, benchmarks).
    const std::string fallback = QOR_MIDI_LIBRARY;
#else
    const std::string fallback;
#endif
    std::string error;
    if (LibraryHandle handle = LoadLibraryBeside(&anchor, kMidiLibraryName, fallback, &error)) {
      library.open = reinterpret_cast<OpenMidiFunction>(FindLibrarySymbol(handle, kOpenMidiSymbol));
      if (library.open != nullptr) return;
      error = std::string(kMidiLibraryName) + " lacks its entry point";
    }
    library.failure = "the MIDI library cannot be loaded: " + error;
  });
  return library;
}

}  // namespace

std::unique_ptr<IPcmSource> OpenMidiMusic(std::vector<uint8_t> fileBytes, std::string* error) {
  const MidiLibrary& library = GetMidiLibrary();
  if (library.open == nullptr) {
    if (error != nullptr) *error = library.failure;
    return nullptr;
  }
  return std::unique_ptr<IPcmSource>(library.open(&fileBytes, error));
}

}  // namespace Qor::Platform
