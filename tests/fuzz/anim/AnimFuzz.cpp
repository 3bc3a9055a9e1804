// Arbitrary bytes as an animation file: the reader must never read outside the bytes, never make
// tables the bytes cannot back, keep its memory within a small multiple of the bytes, and leave
// every track it reports readable frame by frame.
#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/SubSystem/anim/AnimationFile.h"

namespace {

// The bytes allocated on the fuzzing thread while a read runs, and their peak.
thread_local bool t_counting = false;
thread_local int64_t t_live = 0;
thread_local int64_t t_peak = 0;

void OnMalloc(const volatile void*, size_t size) {
  if (!t_counting) return;
  t_live += static_cast<int64_t>(size);
  if (t_live > t_peak) t_peak = t_live;
}

void OnFree(const volatile void* ptr) {
  if (t_counting) t_live -= static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(ptr)));
}

// The dearest byte is a background kind with no values after it: its record alone is 16 bytes,
// with its frame's record number (4) and its kind (1) beside it. Every other record costs a few
// times its bytes, and the name lists a fixed amount.
constexpr int64_t kBytesPerFileByte = 24;
constexpr int64_t kFixedBytes = 96 * 1024;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly size bytes, so that the address sanitizer sees any read past them.
  std::vector<uint8_t> bytes(data, data + size);
  CAnimationFile file;
  t_live = t_peak = 0;
  t_counting = true;
  const bool loaded = file.Parse(bytes.data(), bytes.size());
  t_counting = false;
  if (t_peak > kBytesPerFileByte * static_cast<int64_t>(size) + kFixedBytes) {
    std::fprintf(stderr, "%zu bytes of animation took %lld bytes of memory\n", size, static_cast<long long>(t_peak));
    std::abort();
  }
  if (!loaded) return 0;
  const int frames = file.GetFrameCount();
  for (int f = 0; f < frames; ++f) {
    for (int t = 0; t < file.GetThreadCount(); ++t) {
      const int source = file.GetThreadSource(t);
      if (source >= 0) {
        static_cast<void>(file.GetImage(source));
      } else {
        static_cast<void>(file.GetVideoNames().at(static_cast<size_t>(-(source + 1))));
      }
      if (const CAnimationFile::CellPtr cell = file.GetCell(t, f)) static_cast<void>(cell->depth);
    }
    for (int s = 0; s < file.GetSoundTrackCount(); ++s) {
      static_cast<void>(file.GetSoundKinds(s).at(static_cast<size_t>(f)));
      if (const CAnimationFile::SoundPtr sound = file.GetSound(s, f)) static_cast<void>(sound->pan);
    }
    static_cast<void>(file.GetTargetKind(f));
    if (const CAnimationFile::TargetPtr target = file.GetTarget(f)) static_cast<void>(target->x);
    if (const CAnimationFile::BackPtr back = file.GetBack(f)) static_cast<void>(back->color);
  }
  return 0;
}
