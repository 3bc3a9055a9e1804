// The video texture. Video playback is not built yet: an object exists so that the program's
// video paths run, but it opens nothing and reports every video as not open.
#pragma once

#include "interfaces/IQorD3D.h"

namespace Qor {

class CQorD3D;

class CD3DVideoTexture final : public CQorObject<ID3DVideoTexture> {
public:
  explicit CD3DVideoTexture(CQorD3D* root);

  ID3DTexture* GetTexture() override { return nullptr; }
  bool Open(IDataStream* data, const char* type, bool loop, uint32_t loopStartMs, bool use16bit,
            IFilterPlugin* filter) override;
  void Play() override {}
  void Pause() override {}
  void Stop() override {}
  void Close() override {}
  uint32_t GetDuration() override { return 0; }
  uint32_t GetPosition() override { return 0; }
  void SetPosition(uint32_t) override {}
  int32_t GetVolume() override { return 0; }
  void SetVolume(int32_t) override {}
  int32_t GetBalance() override { return 0; }
  void SetBalance(int32_t) override {}
  int32_t GetRate() override { return 0; }
  void SetRate(int32_t) override {}
  bool GetLoop() override { return false; }
  uint32_t GetLoopStart() override { return 0; }
  VideoState GetState() override { return VIDEO_NOT_OPEN; }
  int32_t GetFrameRate() override { return 0; }
  ~CD3DVideoTexture() override;

private:
  CQorD3D* m_root;  // held
};

}  // namespace Qor
