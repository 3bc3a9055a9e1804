// The windowing-system module QorWin6: fonts by face name, a cached description of the
// desktop, running another program and waiting for it, and pumping the window system's events
// for a while. The program loads it and holds its root until shut-down.
#pragma once

#include <cstdint>

#include "interfaces/QorModule.h"

namespace Qor {

inline constexpr uint32_t kFontFaceSize = 32;

// A font description in the layout games know from the Windows LOGFONT record.
struct WinFontDesc {
  int32_t height;        // > 0 cell height, < 0 em height, in pixels
  int32_t width;         // 0: the face's own proportions
  int32_t escapement;
  int32_t orientation;
  int32_t weight;        // 100 .. 900
  uint8_t italic;
  uint8_t underline;
  uint8_t strikeOut;
  uint8_t charSet;
  uint8_t outPrecision;
  uint8_t clipPrecision;
  uint8_t quality;       // 2: proof quality
  uint8_t pitchAndFamily;
  char faceName[kFontFaceSize];  // Shift-JIS, NUL-terminated
};
static_assert(sizeof(WinFontDesc) == 60);

inline constexpr uint8_t kFontQualityProof = 2;

// A font made by IQorWin::CreateFont: the description it was made from and the font file on
// disk that serves its face.
class IWinFont : public IQorInterface {
public:
  virtual void GetDescription(WinFontDesc* out) = 0;
  // The native path of the font file (cut to fit, NUL-terminated); false when size is 0.
  virtual bool GetFilePath(char* buffer, uint32_t size) = 0;
  // The index of the face inside that file (collections hold several).
  virtual int32_t GetFaceIndex() = 0;

protected:
  ~IWinFont() = default;
};

// The desktop as a drawing context describes it: size and colour depth of the primary screen.
struct DesktopDC {
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
  int32_t refreshRate;  // Hz, 0 when unknown
};

// The module's root object.
class IQorWin : public IQorInterface {
public:
  // A font (count 1, the caller releases it) of the first face that matches the name, with the
  // given size and attributes; weightIndex 0..6 selects 300, 400, ... 900 (else 300). Null for
  // height 0. When no face matches, the description of the most recent match is used; with no
  // match yet, and when no font service is present, the result is null.
  virtual IWinFont* CreateFont(const char* face, int32_t width, int32_t height, uint32_t weightIndex,
                               int32_t italic, int32_t underline, int32_t strikeout) = 0;
  // The desktop context, taken on the first call and kept (the same pointer until released);
  // null when there is no display.
  virtual const DesktopDC* GetDesktopDC() = 0;
  virtual void ReleaseDesktopDC() = 0;
  // Starts a program with an argument vector (argv[0] is the program, looked up on the search
  // path when it holds no "/"; the vector ends with a null pointer) without any shell, waits
  // until it ends and returns true; false when it cannot be started. Its exit code is not
  // reported.
  virtual bool RunAndWait(const char* const* argv) = 0;
  // Keeps the window system's events flowing on the calling (main) thread for at least ms
  // milliseconds; waits for at least one event even when ms is 0. The events stay queued for
  // the program's own loop.
  virtual void PumpMessages(uint32_t milliseconds) = 0;

protected:
  ~IQorWin() = default;
};

}  // namespace Qor
