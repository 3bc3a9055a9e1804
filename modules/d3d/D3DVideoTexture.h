// The video texture: plays a video from a data stream into a texture of its own. A decode
// thread (CVideoPlayer) decodes the frames and, when the video's clock reaches each one, hands
// it to the frame filter, which writes it into the texture's CPU copy under the texture's lock;
// the game thread uploads and draws the texture like any other. The filter is the module's own
// (CNormalFilter) unless a video plug-in's filter is given.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "interfaces/IDataStream.h"
#include "interfaces/IQorD3D.h"
#include "interfaces/QorPtr.h"

namespace Qor {

class CQorD3D;
class CD3DTexture;
class CVideoPlayer;

class CD3DVideoTexture final : public CQorObject<ID3DVideoTexture> {
public:
  explicit CD3DVideoTexture(CQorD3D* root);

  ID3DTexture* GetTexture() override;
  bool Open(IDataStream* data, const char* type, bool loop, uint32_t loopStartMs, bool use16bit,
            IFilterPlugin* filter) override;
  void Play() override;
  void Pause() override;
  void Stop() override;
  void Close() override;
  uint32_t GetDuration() override;
  uint32_t GetPosition() override;
  void SetPosition(uint32_t ms) override;
  int32_t GetVolume() override;
  void SetVolume(int32_t volume) override;
  int32_t GetBalance() override;
  void SetBalance(int32_t balance) override;
  int32_t GetRate() override;
  void SetRate(int32_t percent) override;
  bool GetLoop() override;
  uint32_t GetLoopStart() override;
  VideoState GetState() override;
  int32_t GetFrameRate() override;
  ~CD3DVideoTexture() override;

  // Pictures shown and dropped since Open (benchmarks).
  uint64_t GetFramesShown() const;
  uint64_t GetFramesDropped() const;

private:
  void ShowFrame(const std::vector<uint8_t>& pixels);

  CQorD3D* m_root;  // held
  bool m_open = false;
  QorPtr<IDataStream> m_data;
  std::mutex m_dataLock;  // reads of the data stream come from the decode thread
  QorPtr<IFilterPlugin> m_filter;
  QorPtr<CD3DTexture> m_texture;
  std::unique_ptr<CVideoPlayer> m_player;
  uint8_t m_palette[1024] = {};
  // Hundredths of a decibel, as sound buffers keep them.
  int32_t m_attenuation = 0;
  int32_t m_balance = 0;
};

}  // namespace Qor
