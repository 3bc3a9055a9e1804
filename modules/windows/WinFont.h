// A font made by the windowing-system module: its description and the face file serving it.
#pragma once

#include <string>

#include "interfaces/IQorWin.h"

namespace Qor {

class CWinFont : public CQorObject<IWinFont> {
public:
  CWinFont(const WinFontDesc& description, std::string file, int32_t faceIndex);

  void GetDescription(WinFontDesc* out) override;
  bool GetFilePath(char* buffer, uint32_t size) override;
  int32_t GetFaceIndex() override { return m_faceIndex; }
  ~CWinFont() override;

private:
  WinFontDesc m_description;
  std::string m_file;
  int32_t m_faceIndex;
};

}  // namespace Qor
