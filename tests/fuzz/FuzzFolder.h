// A scratch game folder for a fuzz target, made once under /tmp (and removed when the target
// exits normally) and set as the game root and the data root, and a plain file writer for inputs (the game's own atomic writer is for
// game data, not for feeding a fuzzer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "game/Core/Path.h"
#include "platform/files/GameFiles.h"

namespace QorFuzz {

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
}

struct Folder {
  explicit Folder(const std::string& name) {
    std::string pattern = "/tmp/qor_fuzz_" + name + "_XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path = pattern + "/";
    Qor::Platform::SetGameRoot(path);
    Qor::SetDataRoot(path);
    // Inputs are written and read many times a second: no flush to the disk each time.
    Qor::Platform::SetSyncedWrites(false);
    for (const char* folder : {"Data/Map/", "Data/database/", "Packages/", "img/", "Transition/"}) {
      Qor::Platform::CreateDirectories(folder);
    }
  }
  Folder(Folder&& other) noexcept : path(std::move(other.path)) { other.path.clear(); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  Folder& operator=(Folder&&) = delete;
  ~Folder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

}  // namespace QorFuzz
