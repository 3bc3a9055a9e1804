// Inside the fonts service: the one FreeType library, the fontconfig configuration, the face
// choices and the realised fonts, shared by every thread under one lock.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/fonts/Fonts.h"

namespace Qor::Platform::FontDetail {

class CFontLibrary {
public:
  // The process's library, made on first use. Every realised font shares its ownership, so the
  // library outlives the last font wherever that font is held; at exit the library first lets go
  // of the fonts it caches.
  static CFontLibrary& Get();
  static std::shared_ptr<CFontLibrary> Share();

  ~CFontLibrary();

  // Opens a face (null on failure) and closes it, under the library lock.
  FT_Face OpenFace(const FaceChoice& face);
  void CloseFace(FT_Face face);

  FaceChoice Resolve(const std::string& sjisFace, int32_t weight, bool italic);

  // The cached realised font for a key, or the one the maker returns (then cached).
  std::shared_ptr<CFontInstance> FindOrMake(const std::string& key,
                                            const std::function<std::shared_ptr<CFontInstance>()>& make);

  void Trim();
  // Forgets every face choice and every cached font, held elsewhere or not.
  void DropAll();

private:
  CFontLibrary();
  bool FindFamily(const std::string& familyUtf8, int32_t weight, bool italic, FaceChoice& out);
  bool MatchAny(const char* patternText, FaceChoice& out);

  std::mutex m_mutex;
  FT_Library m_ft = nullptr;
  void* m_config = nullptr;  // FcConfig
  std::map<std::string, FaceChoice> m_choices;
  std::map<std::string, std::shared_ptr<CFontInstance>> m_instances;
};

// The key under which a Windows face name is compared with the well-known names: full-width
// ASCII folded to ASCII, spaces dropped, letters lower-cased (UTF-8 in and out).
std::string NormaliseFaceName(const std::string& utf8);

// The installed family that stands in for a well-known Windows Japanese face, or "".
std::string MapWindowsFace(const std::string& utf8);

}  // namespace Qor::Platform::FontDetail
