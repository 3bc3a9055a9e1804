// The windowing-system module's root.
#pragma once

#include <string>

#include "interfaces/IQorWin.h"

namespace Qor {

class CQorWin : public CQorObject<IQorWin> {
public:
  CQorWin() = default;

  IWinFont* CreateFont(const char* face, int32_t width, int32_t height, uint32_t weightIndex, int32_t italic,
                       int32_t underline, int32_t strikeout) override;
  const DesktopDC* GetDesktopDC() override;
  void ReleaseDesktopDC() override;
  bool RunAndWait(const char* const* argv) override;
  void PumpMessages(uint32_t milliseconds) override;
  ~CQorWin() override;

private:
  // The description of the most recent face that matched, reused when a later name matches
  // none; with no match yet there is no font to make.
  bool m_matched = false;
  WinFontDesc m_lastMatch {};
  std::string m_lastFile;
  int32_t m_lastIndex = 0;

  bool m_haveDesktop = false;
  DesktopDC m_desktop {};
};

}  // namespace Qor
