/*
 * Chooses an installed font file for a Shift-JIS face name through fontconfig, and opens and
 * closes FreeType faces for the font instances. One library object serves the process through
 * Share. Each instance keeps a shared pointer to it, and it caches the instances by key in turn.
 * Face choices are cached by name, bold and italic. A single mutex guards both caches, the
 * fontconfig lookups and every face open and close. Instances leave the cache through FindOrMake's
 * eviction, Trim and DropAll, and each is destroyed only after the lock is released, because
 * destroying one closes its face under the same mutex.
 */
#include "platform/fonts/FontLibrary.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "platform/text/Cp932.h"
#include "platform/text/Utf8.h"

#if defined(__SANITIZE_ADDRESS__)
#define QOR_FONTS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_FONTS_LSAN 1
#endif
#endif
#ifdef QOR_FONTS_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace Qor::Platform::FontDetail {
namespace {

// fontconfig keeps allocations of its configuration and font lists for the whole process; a
// leak checker is told not to count what it allocates inside our calls.
struct FontconfigAllocations {
#ifdef QOR_FONTS_LSAN
  // Allocations made on this thread while the scope lives are not counted by the leak checker.
  // Without a sanitizer the scope does nothing.
  FontconfigAllocations() { __lsan_disable(); }
  ~FontconfigAllocations() { __lsan_enable(); }
#else
  FontconfigAllocations() {}
  ~FontconfigAllocations() {}
#endif
};

// Decodes one UTF-8 character at i (advancing i); U+FFFD for a bad sequence.
uint32_t NextCodePoint(const std::string& s, size_t& i) {
  // A bad lead byte, a truncated sequence or a bad continuation byte each advance just one byte.
  // For example, "\xE3A" yields U+FFFD and then 'A'.
  const auto c = static_cast<uint8_t>(s[i]);
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < len; ++k) {
    const auto t = static_cast<uint8_t>(s[i + k]);
    if ((t & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (t & 0x3F);
  }
  i += len;
  return cp;
}

// The Windows faces that Japanese games name, by their normalised names, and the installed
// family drawn in their place.
struct FaceMapping {
  const char* windowsName;
  const char* family;
};
// The keys are already in NormaliseFaceName's form: lower-case ASCII, no spaces, and full-width
// letters folded to ASCII.
constexpr FaceMapping kFaceMappings[] = {
    {"ms\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "IPAGothic"},       // ＭＳ ゴシック
    {"msgothic", "IPAGothic"},
    {"msp\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "IPAPGothic"},     // ＭＳ Ｐゴシック
    {"mspgothic", "IPAPGothic"},
    {"msuigothic", "IPAPGothic"},
    {"ms\xE6\x98\x8E\xE6\x9C\x9D", "IPAMincho"},                                // ＭＳ 明朝
    {"msmincho", "IPAMincho"},
    {"msp\xE6\x98\x8E\xE6\x9C\x9D", "IPAPMincho"},                              // ＭＳ Ｐ明朝
    {"mspmincho", "IPAPMincho"},
};

// The face name as the font mapper sees it: at most 31 bytes, never half a character.
std::string CutFaceName(const std::string& sjis) {
  // Anything from the first NUL on is dropped before the length is checked.
  std::string name = sjis.substr(0, std::min<size_t>(sjis.find('\0'), sjis.size()));
  if (name.size() <= 31) return name;
  size_t i = 0;
  // Steps whole characters, so a lead byte at index 30 would need bytes 30 and 31. The loop stops
  // there and the name keeps 30 bytes.
  while (i < 31) {
    size_t len = IsCp932LeadByte(name[i]) ? 2 : 1;
    if (i + len > 31) break;
    i += len;
  }
  return name.substr(0, i);
}

// The same threshold Create uses to decide on simulated bold.
bool IsBoldWeight(int32_t weight) { return weight >= 600; }

}  // namespace

// Makes names comparable however a game typed them: full-width ASCII becomes ASCII, ASCII and
// ideographic spaces are dropped, and A-Z is lower-cased. So "ＭＳ Ｐゴシック" and "MS PGothic" reduce to
// the forms in kFaceMappings. Bad UTF-8 comes out as U+FFFD.
std::string NormaliseFaceName(const std::string& utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    uint32_t cp = NextCodePoint(utf8, i);
    if (cp >= 0xFF01 && cp <= 0xFF5E) cp = cp - 0xFF01 + 0x21;  // full-width ASCII
    if (cp == 0x20 || cp == 0x3000) continue;
    if (cp >= 'A' && cp <= 'Z') cp = cp - 'A' + 'a';
    AppendUtf8(out, cp);
  }
  return out;
}

// Empty when the normalised name is not one of the mapped Windows faces.
std::string MapWindowsFace(const std::string& utf8) {
  const std::string key = NormaliseFaceName(utf8);
  for (const auto& m : kFaceMappings) {
    if (key == m.windowsName) return m.family;
  }
  return {};
}

namespace {

// The process's share of the library. The FreeType library and fontconfig's font list are
// expensive to make and hold nothing of the game, so they are made once and kept for the run.
struct LibraryOwner {
  std::shared_ptr<CFontLibrary> library;
  // Each cached instance holds the library, and the library holds the instances, so neither would
  // ever be freed. DropAll at process exit breaks that cycle.
  ~LibraryOwner() {
    if (library) library->DropAll();
  }
};

}  // namespace

std::shared_ptr<CFontLibrary> CFontLibrary::Share() {
  // Built on first use. C++ makes this initialisation thread-safe.
  static LibraryOwner owner {std::shared_ptr<CFontLibrary>(new CFontLibrary())};
  return owner.library;
}

// The reference stays valid because the static owner holds the library until exit.
CFontLibrary& CFontLibrary::Get() { return *Share(); }

CFontLibrary::CFontLibrary() {
  // On failure m_ft stays null, OpenFace then returns no face, and Create returns nullptr.
  if (FT_Init_FreeType(&m_ft) != 0) m_ft = nullptr;
  [[maybe_unused]] FontconfigAllocations scope;
  m_config = FcInitLoadConfigAndFonts();
}

CFontLibrary::~CFontLibrary() {
  // Instances go before fontconfig and FreeType are torn down, since their faces close through
  // this library.
  m_instances.clear();
  if (m_config) FcConfigDestroy(static_cast<FcConfig*>(m_config));
  if (m_ft) FT_Done_FreeType(m_ft);
}

FT_Face CFontLibrary::OpenFace(const FaceChoice& face) {
  // Face opens and closes share one FT_Library, so they are taken in turn under the mutex.
  std::lock_guard lock(m_mutex);
  if (!m_ft || face.file.empty()) return nullptr;
  FT_Face result = nullptr;
  if (FT_New_Face(m_ft, face.file.c_str(), face.index, &result) != 0) return nullptr;
  return result;
}

void CFontLibrary::CloseFace(FT_Face face) {
  if (!face) return;
  std::lock_guard lock(m_mutex);
  FT_Done_Face(face);
}

bool CFontLibrary::FindFamily(const std::string& familyUtf8, int32_t weight, bool italic, FaceChoice& out) {
  auto* config = static_cast<FcConfig*>(m_config);
  if (!config || familyUtf8.empty()) return false;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyUtf8.c_str()));
  FcObjectSet* objects =
      FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_FONTFORMAT, FC_LANG, FC_OUTLINE, nullptr);
  // FcFontList returns only installed fonts whose family matches, with no substitution, so a
  // missing family yields an empty set.
  FcFontSet* set = FcFontList(config, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  if (!set) return false;

  // On fontconfig's weight scale, where regular is 80 and bold is 200. A regular request scores a
  // bold face 120 and a regular face 0.
  const double wantWeight = FcWeightFromOpenType(IsBoldWeight(weight) ? 700 : 400);
  bool found = false;
  std::tuple<double, std::string, int> best;
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    FcBool outline = FcFalse;
    FcChar8* format = nullptr;
    FcChar8* file = nullptr;
    FcLangSet* langs = nullptr;
    if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) continue;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
    // TrueType outlines (plain or OpenType) that cover Japanese: what a Shift-JIS TrueType
    // font is on Windows.
    if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch) {
      const std::string f = reinterpret_cast<const char*>(format);
      if (f != "TrueType" && f != "CFF") continue;
    }
    // Fonts with no language set are skipped. A different territory of Japanese still passes; only
    // FcLangDifferentLang is refused.
    if (FcPatternGetLangSet(font, FC_LANG, 0, &langs) != FcResultMatch ||
        FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangDifferentLang)
      continue;
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    double fcWeight = FC_WEIGHT_REGULAR;
    FcPatternGetDouble(font, FC_WEIGHT, 0, &fcWeight);
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    const bool isItalic = slant != FC_SLANT_ROMAN;
    // A style mismatch costs more than any weight difference, so an upright bold face beats an
    // italic regular one for an upright request.
    const double score = std::abs(fcWeight - wantWeight) + (isItalic != italic ? 1000.0 : 0.0);
    auto candidate = std::make_tuple(score, std::string(reinterpret_cast<const char*>(file)), index);
    // Ties on score fall to the file path and then the index, so the choice does not depend on the
    // order fontconfig lists fonts in.
    if (!found || candidate < best) {
      best = candidate;
      found = true;
      out.file = std::get<1>(candidate);
      out.index = index;
      out.family = familyUtf8;
      out.hasBold = fcWeight >= FC_WEIGHT_DEMIBOLD;
      out.hasItalic = isItalic;
    }
  }
  FcFontSetDestroy(set);
  return found;
}

bool CFontLibrary::MatchAny(const char* patternText, FaceChoice& out) {
  auto* config = static_cast<FcConfig*>(m_config);
  if (!config) return false;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(patternText));
  if (!pattern) return false;
  // Configuration and default substitution fill the pattern out, for example turning "sans-serif"
  // into concrete families, so FcFontMatch can pick the closest installed font.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  bool ok = false;
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    out.file = reinterpret_cast<const char*>(file);
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    out.index = index;
    FcChar8* family = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
      out.family = reinterpret_cast<const char*>(family);
    double fcWeight = FC_WEIGHT_REGULAR;
    FcPatternGetDouble(match, FC_WEIGHT, 0, &fcWeight);
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    out.hasBold = fcWeight >= FC_WEIGHT_DEMIBOLD;
    out.hasItalic = slant != FC_SLANT_ROMAN;
    ok = true;
  }
  FcPatternDestroy(match);
  return ok;
}

// Tries the name as given, then its mapped Windows face, then IPAGothic, then any Japanese
// sans-serif, then any sans-serif. The first that yields a file wins.
FaceChoice CFontLibrary::Resolve(const std::string& sjisFace, int32_t weight, bool italic) {
  const std::string name = CutFaceName(sjisFace);
  std::string key = name;
  // Weight enters the key only as bold or regular, because FindFamily distinguishes only those
  // two.
  key += IsBoldWeight(weight) ? "\x01" "b" : "\x01" "r";
  key += italic ? "i" : "n";
  // Held across the fontconfig calls below, so the lookups are made one at a time.
  std::lock_guard lock(m_mutex);
  if (auto it = m_choices.find(key); it != m_choices.end()) return it->second;

  FaceChoice choice;
  [[maybe_unused]] FontconfigAllocations scope;
  const std::string utf8 = Cp932ToUtf8(name);
  bool found = !utf8.empty() && FindFamily(utf8, weight, italic, choice);
  if (!found) {
    const std::string mapped = MapWindowsFace(utf8);
    if (!mapped.empty()) found = FindFamily(mapped, weight, italic, choice);
  }
  // An unknown face, or one the system lacks: a Japanese gothic, as the font mapper falls
  // back to the first Shift-JIS TrueType font.
  if (!found) found = FindFamily("IPAGothic", weight, italic, choice);
  if (!found) found = MatchAny("sans-serif:lang=ja", choice);
  if (!found) found = MatchAny("sans-serif", choice);
  // An empty file tells Create that no font exists.
  if (!found) choice = FaceChoice{};
  // Failures are cached as well, and are retried only after Trim or DropAll clears the choices.
  m_choices[key] = choice;
  return choice;
}

std::shared_ptr<CFontInstance> CFontLibrary::FindOrMake(const std::string& key,
                                                        const std::function<std::shared_ptr<CFontInstance>()>& make) {
  {
    std::lock_guard lock(m_mutex);
    if (auto it = m_instances.find(key); it != m_instances.end()) return it->second;
  }
  // Runs without the lock, because building an instance opens its face through OpenFace, which
  // takes the same mutex.
  std::shared_ptr<CFontInstance> made = make();
  if (!made) return nullptr;
  // Declared before the lock, so these instances and an unused made one are destroyed after the
  // lock is released.
  std::vector<std::shared_ptr<CFontInstance>> dropped;  // closed after the lock is given back
  std::lock_guard lock(m_mutex);
  auto [it, inserted] = m_instances.emplace(key, made);
  // Keep the cache small: fonts nobody holds go once it grows past a few dozen.
  if (inserted && m_instances.size() > 64) {
    for (auto i = m_instances.begin(); i != m_instances.end();) {
      // A use count of 1 means only the cache holds the instance. The instance just stored is
      // never dropped.
      if (i->first != key && i->second.use_count() == 1) {
        dropped.push_back(std::move(i->second));
        i = m_instances.erase(i);
      } else {
        ++i;
      }
    }
  }
  return it->second;
}

void CFontLibrary::DropAll() {
  // Swapping under the lock empties the cache at once. The fonts themselves are destroyed when the
  // function returns, after the lock is released.
  std::map<std::string, std::shared_ptr<CFontInstance>> dropped;  // destroyed outside the lock
  std::lock_guard lock(m_mutex);
  m_choices.clear();
  dropped.swap(m_instances);
}

// Frees instances that no caller holds and forgets every face choice, so the next Resolve asks
// fontconfig again.
void CFontLibrary::Trim() {
  std::vector<std::shared_ptr<CFontInstance>> dropped;  // destroyed outside the lock
  std::lock_guard lock(m_mutex);
  m_choices.clear();
  for (auto i = m_instances.begin(); i != m_instances.end();) {
    if (i->second.use_count() == 1) {
      dropped.push_back(std::move(i->second));
      i = m_instances.erase(i);
    } else {
      ++i;
    }
  }
}

}  // namespace Qor::Platform::FontDetail
