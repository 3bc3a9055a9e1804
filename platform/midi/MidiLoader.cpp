#include "platform/midi/MidiLoader.h"

#include "platform/dynlib/DynamicLibrary.h"

namespace Qor::Platform {

std::unique_ptr<IPcmSource> OpenMidiMusic(std::vector<uint8_t> fileBytes, std::string* error) {
  // Beside this code's file (System/), else where the build put it (tests, benchmarks).
  static const char anchor = 0;
  static CLibraryOnDemand library(&anchor, kMidiLibraryName, QOR_ON_DEMAND_LIBRARY);
  auto open = reinterpret_cast<OpenMidiFunction>(library.Find(kOpenMidiSymbol, error));
  return std::unique_ptr<IPcmSource>(open != nullptr ? open(&fileBytes, error) : nullptr);
}

}  // namespace Qor::Platform
