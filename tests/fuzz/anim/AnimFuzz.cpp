// Arbitrary bytes as an animation file: the reader must never read outside the bytes, never make
// tables the bytes cannot back, and leave every track it reports readable frame by frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/SubSystem/anim/AnimationFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly size bytes, so that the address sanitizer sees any read past them.
  std::vector<uint8_t> bytes(data, data + size);
  CAnimationFile file;
  if (!file.Parse(bytes.data(), bytes.size())) return 0;
  const int frames = file.GetFrameCount();
  for (int f = 0; f < frames; ++f) {
    for (int t = 0; t < file.GetThreadCount(); ++t) {
      const int source = file.GetThreadSource(t);
      if (source >= 0) {
        static_cast<void>(file.GetImage(source));
      } else {
        static_cast<void>(file.GetVideoNames().at(static_cast<size_t>(-(source + 1))));
      }
      if (const CAnimationFile::CellPtr& cell = file.GetCell(t, f)) static_cast<void>(cell->depth);
    }
    for (int s = 0; s < file.GetSoundTrackCount(); ++s) {
      static_cast<void>(file.GetSoundKinds(s).at(static_cast<size_t>(f)));
      static_cast<void>(file.GetSound(s, f));
    }
    static_cast<void>(file.GetTargetKind(f));
    static_cast<void>(file.GetTarget(f));
    if (file.HasBack()) {
      static_cast<void>(file.GetBackKinds().at(static_cast<size_t>(f)));
      static_cast<void>(file.GetBack(f));
    }
  }
  return 0;
}
