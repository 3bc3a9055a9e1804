/*
 * Makes every texture through the drawing module that the CQorHelp singleton holds, and keeps
 * image textures in a cache keyed by the lower-cased name. Each creation goes through
 * CreateWithRetry, which on failure purges the cache of textures only it still holds and tries
 * once more. Images are decoded straight into the locked surface in A4R4G4B4 or A8R8G8B8, as the
 * singleton's 16-bit flag says, and pixel arrays are converted with To4444 and From4444.
 * RestoreAfterReset rebuilds each cached texture inside its existing holder. The mutex is
 * recursive because PurgeCache locks it again while LoadTexture or RestoreAfterReset already hold
 * it.
 */
#include "game/Drawing/TextureLoader.h"

#include <cstring>
#include <vector>

#include "game/Core/GDebug.h"
#include "game/Core/GraphicsLoader.h"
#include "game/Core/Path.h"
#include "game/Core/QorHelp.h"
#include "game/Core/SystemTexts.h"
#include "interfaces/IGraphicsPlugin.h"

namespace Qor {
namespace {

// 0xAARRGGBB -> 0xARGB, four bits a channel.
uint16_t To4444(uint32_t argb) {
  // Keeps the high nibble of each byte: 0x80FF4020 gives A 8, R F, G 4, B 2, so 0x8F42.
  return static_cast<uint16_t>(((argb >> 28) & 0xF) << 12 | ((argb >> 20) & 0xF) << 8 | ((argb >> 12) & 0xF) << 4 |
                               ((argb >> 4) & 0xF));
}

// 0xARGB -> 0xA0R0G0B0: each channel's four bits move to the top of its byte.
uint32_t From4444(uint16_t p) {
  // The low nibbles come back as zero, so a round trip loses them: 0x8F42 gives 0x80F04020, and a
  // channel of 0xFF returns as 0xF0.
  return static_cast<uint32_t>((p >> 12) & 0xF) << 28 | static_cast<uint32_t>((p >> 8) & 0xF) << 20 |
         static_cast<uint32_t>((p >> 4) & 0xF) << 12 | static_cast<uint32_t>(p & 0xF) << 4;
}

// Whether a lock's rows can hold width pixels of the given size for height rows.
bool RowsFit(const LockedRect& rect, uint32_t width, uint32_t bytesPerPixel) {
  // The product is taken in 64 bits so that a large width cannot wrap; a zero or negative pitch is
  // refused. Only the row width is checked here, and the callers step from row to row by Pitch.
  return rect.pBits != nullptr && rect.Pitch > 0 &&
         static_cast<uint64_t>(rect.Pitch) >= static_cast<uint64_t>(width) * bytesPerPixel;
}

}  // namespace

CTextureLoader::CTextureLoader() = default;

CTextureLoader::~CTextureLoader() {
  std::lock_guard lock(m_mutex);
  m_cache.clear();
}

bool CTextureLoader::Use16BitTextures() {
  const CQorHelp* holder = CQorHelp::GetSingleton();
  // Without the singleton, textures are made in 32 bits.
  return holder != nullptr && holder->Is16BitTexture();
}

IQorD3D* CTextureLoader::GetD3D() {
  const CQorHelp* holder = CQorHelp::GetSingleton();
  return holder != nullptr ? holder->GetD3D() : nullptr;
}

bool CTextureLoader::IsLowOnVideoMemory() {
  IQorD3D* d3d = GetD3D();
  // Without a drawing module, memory never counts as low, so no purge happens here.
  return d3d != nullptr && d3d->GetFreeVideoMemory() <= kPurgeThreshold;
}

void CTextureLoader::Report(const char* message, int line) {
  DebugPrintf("%s", message);
  // The second line names this source and the line the caller passed in.
  DebugPrintf("at .\\Drawing\\CTextureLoader[%d]\r\n", line);
}

template <class Create>
bool CTextureLoader::CreateWithRetry(QorPtr<ID3DTexture>& texture, Create create) {
  // Only an empty holder gets a new instance. A filled holder is created again on its own object,
  // which is what lets RestoreAfterReset keep the holders that callers share.
  if (!texture) {
    IQorD3D* d3d = GetD3D();
    if (d3d == nullptr) return false;
    texture.Adopt(static_cast<ID3DTexture*>(d3d->CreateInstance(&IID_ID3DTexture)));
    if (!texture) return false;
  }
  if (create(*texture)) return true;
  // Frees every texture that only the cache holds before the single second attempt. A second
  // failure is returned to the caller as it is.
  PurgeCache();
  return create(*texture);
}

bool CTextureLoader::CreateTexture(QorPtr<ID3DTexture>& texture, uint32_t width, uint32_t height, bool use16bit,
                                   bool renderTarget) {
  return CreateWithRetry(texture, [&](ID3DTexture& t) { return t.Create(width, height, use16bit, renderTarget); });
}

bool CTextureLoader::CreateTargetWithoutDepth(QorPtr<ID3DTexture>& texture, uint32_t width, uint32_t height,
                                              bool use16bit) {
  return CreateWithRetry(texture, [&](ID3DTexture& t) { return t.CreateTargetWithoutDepth(width, height, use16bit); });
}

QorPtr<ID3DTexture> CTextureLoader::LoadTexture(const std::string& name) {
  std::lock_guard lock(m_mutex);
  const std::string key = ToLower(name);
  // A hit returns the shared texture without looking at video memory.
  if (auto it = m_cache.find(key); it != m_cache.end()) return it->second.texture;

  // 8388608 bytes is 8 MiB of free video memory.
  if (IsLowOnVideoMemory()) PurgeCache();

  const bool use16bit = Use16BitTextures();
  QorPtr<ID3DTexture> texture;
  CGraphicsLoader image;
  if (!image.Open(name)) {
    DebugPrintf(Texts::kImageLoadFailed, name.c_str());
    DebugPrintf("at .\\Drawing\\CTextureLoader[%d]\r\n", __LINE__);
    // The placeholder is returned without being cached and without being written here. It is an
    // empty holder when even it cannot be made.
    if (!CreateTexture(texture, kSmallSide, kSmallSide, use16bit, false)) Report(Texts::kTextureCreateFailed, __LINE__);
    return texture;
  }

  const uint32_t width = image.GetWidth();
  const int32_t height = image.GetHeight();
  // The height is signed, so zero or a negative value is refused before the unsigned cast.
  if (height <= 0 || !CreateTexture(texture, width, static_cast<uint32_t>(height), use16bit, false)) {
    Report(Texts::kTextureCreateFailed, __LINE__);
    return texture;
  }

  LockedRect rect {};
  if (!texture->Lock(&rect, false)) {
    Report(Texts::kTextureWriteFailed, __LINE__);
    // A texture whose lock fails is returned but not cached, so a later call opens the image
    // again.
    return texture;
  }
  // 2 bytes a pixel in 16 bits, 4 in 32. When the rows are too narrow, the texture is cached with
  // its contents unwritten.
  if (RowsFit(rect, width, use16bit ? 2 : 4)) {
    image.Decode(rect.pBits, rect.Pitch, use16bit ? IMAGE_FORMAT_A4R4G4B4 : IMAGE_FORMAT_A8R8G8B8);
  }
  texture->Unlock();
  // The name is kept as it was spelled, because RestoreAfterReset opens the file by it.
  m_cache[key] = CacheEntry {name, texture};
  return texture;
}

QorPtr<ID3DTexture> CTextureLoader::CreateColorTexture(uint32_t argb) {
  const bool use16bit = Use16BitTextures();
  QorPtr<ID3DTexture> texture;
  if (!CreateTexture(texture, kSmallSide, kSmallSide, use16bit, false)) {
    Report(Texts::kTextureCreateFailed, __LINE__);
    return {};
  }
  LockedRect rect {};
  if (!texture->Lock(&rect, false)) {
    Report(Texts::kTextureFillFailed, __LINE__);
    return texture;
  }
  if (RowsFit(rect, kSmallSide, use16bit ? 2 : 4)) {
    auto* row = static_cast<uint8_t*>(rect.pBits);
    // Alpha is forced opaque in both depths: 0x00FF8040 gives 0xFF84 in 16 bits and 0xFFFF8040 in
    // 32.
    const uint16_t color16 = static_cast<uint16_t>(0xF000 | ((argb >> 20) & 0xF) << 8 | ((argb >> 12) & 0xF) << 4 |
                                                   ((argb >> 4) & 0xF));
    const uint32_t color32 = argb | 0xFF000000u;
    for (uint32_t y = 0; y < kSmallSide; ++y, row += rect.Pitch) {
      for (uint32_t x = 0; x < kSmallSide; ++x) {
        if (use16bit) {
          std::memcpy(row + x * 2, &color16, 2);
        } else {
          std::memcpy(row + x * 4, &color32, 4);
        }
      }
    }
  }
  texture->Unlock();
  return texture;
}

// WritePixels walks the width and height that the texture itself reports, so the array has to
// cover that size.
QorPtr<ID3DTexture> CTextureLoader::CreateTextureFromPixels(const uint32_t* argb, uint32_t width, uint32_t height) {
  const bool use16bit = Use16BitTextures();
  QorPtr<ID3DTexture> texture;
  if (!CreateTexture(texture, width, height, use16bit, false)) {
    Report(Texts::kTextureCreateFailed, __LINE__);
    return {};
  }
  WritePixels(argb, texture, use16bit);
  return texture;
}

void CTextureLoader::WritePixels(const uint32_t* argb, const QorPtr<ID3DTexture>& texture, bool use16bit) {
  if (argb == nullptr || !texture) return;
  LockedRect rect {};
  if (!texture->Lock(&rect, false)) {
    Report(Texts::kTextureWriteFailed, __LINE__);
    return;
  }
  const uint32_t width = texture->GetWidth();
  const uint32_t height = texture->GetHeight();
  if (RowsFit(rect, width, use16bit ? 2 : 4)) {
    auto* row = static_cast<uint8_t*>(rect.pBits);
    const uint32_t* source = argb;
    // The source advances by width words a row, because it is packed, while the surface advances
    // by Pitch bytes.
    for (uint32_t y = 0; y < height; ++y, row += rect.Pitch, source += width) {
      if (use16bit) {
        for (uint32_t x = 0; x < width; ++x) {
          uint16_t p = To4444(source[x]);
          std::memcpy(row + x * 2, &p, 2);
        }
      } else {
        std::memcpy(row, source, static_cast<size_t>(width) * 4);
      }
    }
  }
  texture->Unlock();
}

void CTextureLoader::ReadPixels(uint32_t* argb, const QorPtr<ID3DTexture>& texture, bool use16bit) {
  if (argb == nullptr || !texture) return;
  LockedRect rect {};
  if (!texture->Lock(&rect, false)) {
    Report(Texts::kTextureReadFailed, __LINE__);
    return;
  }
  const uint32_t width = texture->GetWidth();
  const uint32_t height = texture->GetHeight();
  // The array is filled only when the rows fit; otherwise it is left as it was.
  if (RowsFit(rect, width, use16bit ? 2 : 4)) {
    const auto* row = static_cast<const uint8_t*>(rect.pBits);
    uint32_t* target = argb;
    for (uint32_t y = 0; y < height; ++y, row += rect.Pitch, target += width) {
      if (use16bit) {
        for (uint32_t x = 0; x < width; ++x) {
          uint16_t p;
          std::memcpy(&p, row + x * 2, 2);
          target[x] = From4444(p);
        }
      } else {
        std::memcpy(target, row, static_cast<size_t>(width) * 4);
      }
    }
  }
  texture->Unlock();
}

void CTextureLoader::PurgeCache() {
  std::lock_guard lock(m_mutex);
  // Collected first, erased after: erasing releases the textures, which frees their memory.
  std::vector<std::string> unused;
  for (const auto& [key, entry] : m_cache) {
    // A reference count of 1 means only this entry holds the texture. An empty holder is dropped
    // as well.
    if (!entry.texture || entry.texture->GetRefCount() == 1) unused.push_back(key);
  }
  for (const std::string& key : unused) m_cache.erase(key);
}

void CTextureLoader::RestoreAfterReset() {
  std::lock_guard lock(m_mutex);
  // The purge comes before the loop, so entries that nobody else holds are not decoded again.
  if (IsLowOnVideoMemory()) PurgeCache();

  const bool use16bit = Use16BitTextures();
  // A failed creation purges the cache: walk a list of the keys, never the map itself.
  std::vector<std::string> keys;
  keys.reserve(m_cache.size());
  for (const auto& [key, entry] : m_cache) keys.push_back(key);
  for (const std::string& key : keys) {
    auto it = m_cache.find(key);
    if (it == m_cache.end()) continue;
    const std::string name = it->second.name;
    // Held here as well, so that a purge never drops the texture being restored.
    QorPtr<ID3DTexture> texture = it->second.texture;
    CGraphicsLoader image;
    // The texture is destroyed only after its image opens, so an image that cannot be read leaves
    // its entry and old texture as they were.
    if (!image.Open(name)) {
      DebugPrintf(Texts::kImageLoadFailed, name.c_str());
      DebugPrintf("at .\\Drawing\\CTextureLoader[%d]\r\n", __LINE__);
      continue;
    }
    const uint32_t width = image.GetWidth();
    const int32_t height = image.GetHeight();
    // The holder stays the same, so every object that shares it sees the restored contents.
    if (texture) texture->Destroy();
    if (height <= 0 || !CreateTexture(texture, width, static_cast<uint32_t>(height), use16bit, false)) {
      Report(Texts::kTextureCreateFailed, __LINE__);
      // A texture that cannot be recreated loses its cache entry. Other holders keep the destroyed
      // object.
      m_cache.erase(key);
      continue;
    }
    LockedRect rect {};
    if (!texture->Lock(&rect, false)) {
      Report(Texts::kTextureWriteFailed, __LINE__);
      // The entry stays, holding a recreated but unwritten texture.
      continue;
    }
    if (RowsFit(rect, width, use16bit ? 2 : 4)) {
      image.Decode(rect.pBits, rect.Pitch, use16bit ? IMAGE_FORMAT_A4R4G4B4 : IMAGE_FORMAT_A8R8G8B8);
    }
    texture->Unlock();
  }
}

size_t CTextureLoader::GetCacheCount() const {
  std::lock_guard lock(m_mutex);
  return m_cache.size();
}

bool CTextureLoader::IsCached(const std::string& name) const {
  std::lock_guard lock(m_mutex);
  // The name is lower-cased the same way as in LoadTexture, so it finds the same entry.
  return m_cache.count(ToLower(name)) != 0;
}

}  // namespace Qor
