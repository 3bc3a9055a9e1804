// CWindowActionVideo (kind 8): a video played into the window. The action opens the video
// when it is made, so the window shows it at once; it stays (keeping the window busy) while the
// video plays or is paused, and ends when the video stops or ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "game/SubSystem/script/windows/WindowAction.h"

namespace Qor {
class CVideoLoader;
class ID3DVideoTexture;
}  // namespace Qor

class CWindowActionVideo : public IWindowAction {
public:
  explicit CWindowActionVideo(CTaskVelWindow* owner);
  ~CWindowActionVideo() override;

  // Opens the file (under the game folder) and plays it from startMs in the window, which takes
  // the video's size; a file that cannot be opened gives the window a white 16x16 image.
  void Open(const std::string& file, int startMs, bool loop, int loopStartMs);
  // Each value that is not 65535 is kept and sent to the video.
  void SetParams(int volume, int balance, int rate);

  bool Update() override;
  int GetType() const override { return ACTION_VIDEO; }
  // Reads the whole record; the video is not opened again, so the action ends at its first
  // update.
  void Load(Qor::CSaveStream& stream) override;
  void Save(Qor::CSaveStream& stream) const override;
  virtual bool IsLoop() const { return m_loop; }

  // The video texture of the loader (null when the drawing module made none).
  Qor::ID3DVideoTexture* GetVideo() const;

private:
  int32_t m_volume = 100;
  int32_t m_balance = 0;
  int32_t m_rate = 100;
  bool m_loop = false;
  int32_t m_loopStart = 0;
  std::string m_file;
  std::unique_ptr<Qor::CVideoLoader> m_video;
};
