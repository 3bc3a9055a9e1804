/*
 * Implements the windowing module's root. A font is resolved to a face file by the platform
 * lookup, and the last match is kept for reuse. Desktop information is read once and cached until
 * released. Process launching and event pumping go straight to the platform.
 */
#include "modules/windows/QorWin.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "modules/windows/WinFont.h"
#include "platform/fonts/Fonts.h"
#include "platform/process/Process.h"
#include "platform/window/Events.h"
#include "platform/window/Window.h"

namespace Qor {
namespace {

constexpr int32_t kWeights[7] = {300, 400, 500, 600, 700, 800, 900};
constexpr uint8_t kShiftJisCharSet = 128;
constexpr uint8_t kStrokePrecision = 3;
constexpr uint8_t kClipStrokePrecision = 2;

}  // namespace

CQorWin::~CQorWin() = default;

IWinFont* CQorWin::CreateFont(const char* face, int32_t width, int32_t height, uint32_t weightIndex, int32_t italic,
                              int32_t underline, int32_t strikeout) {
  if (height == 0) return nullptr;
  // Weight indices 0 to 6 map to 300 through 900; any other index gives 300.
  int32_t weight = weightIndex < 7 ? kWeights[weightIndex] : 300;
  try {
    std::string name = face != nullptr ? std::string(face) : std::string();
    // Shortened so the zeroed face-name field keeps a terminator after the memcpy below.
    if (name.size() >= kFontFaceSize) name.resize(kFontFaceSize - 1);
    Platform::FaceChoice choice = Platform::ResolveFace(name, weight, italic != 0);
    // Only an empty file path counts as no match.
    if (!choice.file.empty()) {
      WinFontDesc match {};
      std::memcpy(match.faceName, name.data(), name.size());
      match.charSet = kShiftJisCharSet;
      match.outPrecision = kStrokePrecision;
      match.clipPrecision = kClipStrokePrecision;
      m_lastMatch = match;
      m_lastFile = choice.file;
      m_lastIndex = choice.index;
      m_matched = true;
    }
    if (!m_matched) return nullptr;
    // The matched description, with the caller's size and attributes.
    WinFontDesc description = m_lastMatch;
    description.height = height;
    description.width = width;
    description.weight = weight;
    description.italic = italic != 0;
    description.underline = underline != 0;
    description.strikeOut = strikeout != 0;
    description.quality = kFontQualityProof;
    return new (std::nothrow) CWinFont(description, m_lastFile, m_lastIndex);
  } catch (...) {
    return nullptr;
  }
}

const DesktopDC* CQorWin::GetDesktopDC() {
  // The returned pointer points into this object and stays filled until ReleaseDesktopDC.
  if (!m_haveDesktop) {
    Platform::DisplayInfo info;
    if (!Platform::GetDesktopInfo(info)) return nullptr;
    m_desktop = DesktopDC {info.width, info.height, info.bitsPerPixel, info.refreshRate};
    m_haveDesktop = true;
  }
  return &m_desktop;
}

void CQorWin::ReleaseDesktopDC() {
  m_haveDesktop = false;
  m_desktop = DesktopDC {};
}

bool CQorWin::RunAndWait(const char* const* argv) {
  try {
    // An exception is reported as false, just like a failed run.
    return Platform::RunProcessAndWait(argv);
  } catch (...) {
    return false;
  }
}

void CQorWin::PumpMessages(uint32_t milliseconds) { Platform::PumpWindowEventsFor(milliseconds); }

}  // namespace Qor
