// Qor::CTextureLoader: the program's one place for making textures: render targets and blank
// textures, textures decoded from image files (cached by name, so that an image used by many
// objects is decoded once), single-colour textures, textures filled from 32-bit pixel arrays,
// and copies of texture contents back into such arrays.
//
// Textures "in the texture depth" follow the module holder's 16-bit-texture flag: A4R4G4B4 when
// it is set, A8R8G8B8 otherwise. Pixel arrays are width x height ARGB words, row 0 first,
// packed, where width and height are the texture's requested size. Every failure is logged
// with a second line naming the place that reported it; callers always get a holder back.
//
// Game thread (the restore after a device reset runs between frames there as well).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "game/Core/Singleton.h"
#include "interfaces/IQorD3D.h"
#include "interfaces/QorPtr.h"

namespace Qor {

class CTextureLoader : public singleton<CTextureLoader> {
public:
  // Free video memory at or below which the cache is purged before an image is decoded.
  static constexpr uint32_t kPurgeThreshold = 8388608;
  // Side of the placeholder made for a missing image, and of colour textures.
  static constexpr uint32_t kSmallSide = 16;

  CTextureLoader();
  // Empties the cache (releasing its textures).
  virtual ~CTextureLoader();

  // Makes a texture in an empty holder through the drawing module, then creates it with the
  // size and format; a failure purges the cache and tries once more.
  bool CreateTexture(QorPtr<ID3DTexture>& texture, uint32_t width, uint32_t height, bool use16bit, bool renderTarget);
  // The same for a render target without a depth buffer (for copies drawn as one quad over a
  // clear, which need no depth test).
  bool CreateTargetWithoutDepth(QorPtr<ID3DTexture>& texture, uint32_t width, uint32_t height, bool use16bit);
  // The cached texture of an image, or a new one decoded from the file. A file that cannot be
  // read gives a 16 x 16 transparent texture that is not cached (a later call tries again).
  QorPtr<ID3DTexture> LoadTexture(const std::string& name);
  // A 16 x 16 opaque texture of one colour in the texture depth (not cached); an empty
  // holder when it cannot be made.
  QorPtr<ID3DTexture> CreateColorTexture(uint32_t argb);
  // A new texture in the texture depth holding the pixels (not cached); empty when it cannot
  // be made.
  QorPtr<ID3DTexture> CreateTextureFromPixels(const uint32_t* argb, uint32_t width, uint32_t height);
  // Copies a pixel array into an existing texture; use16bit tells the texture's real format.
  void WritePixels(const uint32_t* argb, const QorPtr<ID3DTexture>& texture, bool use16bit);
  // Copies a texture's pixels into an array (16-bit channels c become c << 4).
  void ReadPixels(uint32_t* argb, const QorPtr<ID3DTexture>& texture, bool use16bit);
  // Drops every cached texture that nobody else holds.
  void PurgeCache();
  // After a device reset: decodes every cached image again into its texture.
  void RestoreAfterReset();

  // What the cache holds (tests and diagnostics).
  size_t GetCacheCount() const;
  bool IsCached(const std::string& name) const;

private:
  struct CacheEntry {
    std::string name;  // as the first caller spelled it
    QorPtr<ID3DTexture> texture;
  };

  // Makes a texture in an empty holder, then runs create; a failure purges the cache and runs it
  // once more.
  template <class Create>
  bool CreateWithRetry(QorPtr<ID3DTexture>& texture, Create create);
  static bool Use16BitTextures();
  static IQorD3D* GetD3D();
  static bool IsLowOnVideoMemory();
  static void Report(const char* message, int line);

  mutable std::recursive_mutex m_mutex;
  // Keyed by the lower-cased name, so that names differing only in letter case share a texture.
  std::map<std::string, CacheEntry> m_cache;
};

}  // namespace Qor
