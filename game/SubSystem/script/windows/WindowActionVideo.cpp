/*
 * Plays a video file into the owning window through a video loader that the action holds for its
 * whole life. Open points the window at the loader's texture and starts playback. SetParams stores
 * the volume, balance and rate and forwards them to the video. Update keeps the action alive only
 * while the video is playing or paused. Save writes the stored settings together with the current
 * playback position and state.
 */
#include "game/SubSystem/script/windows/WindowActionVideo.h"

#include "game/Core/Path.h"
#include "game/Core/SaveStream.h"
#include "game/Core/VideoLoader.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"
#include "interfaces/IQorD3D.h"

namespace {
// SetVideoParams leaves a value alone when given this.
constexpr int kKeepValue = 65535;
}  // namespace

CWindowActionVideo::CWindowActionVideo(CTaskVelWindow* owner)
    : IWindowAction(owner), m_video(std::make_unique<Qor::CVideoLoader>()) {}

CWindowActionVideo::~CWindowActionVideo() = default;

Qor::ID3DVideoTexture* CWindowActionVideo::GetVideo() const { return m_video->GetVideoTexture(); }

void CWindowActionVideo::Open(const std::string& file, int startMs, bool loop, int loopStartMs) {
  // A loader that already has a file open is replaced by a new one, so each Open starts from a
  // fresh loader and the old one is destroyed.
  if (m_video->IsOpen()) m_video.reset(new Qor::CVideoLoader());
  m_file = file;
  m_loopStart = loopStartMs;
  m_loop = loop;
  Qor::ID3DVideoTexture* video = GetVideo();
  // The texture is fetched before Open and must be non-null. If it is null or the open fails, the
  // window is given an empty texture instead.
  if (video != nullptr &&
      m_video->Open(Qor::MakePath(Qor::FolderKind::Root, file), loop, static_cast<uint32_t>(loopStartMs))) {
    video->SetPosition(static_cast<uint32_t>(startMs));
    Qor::QorPtr<Qor::ID3DTexture> texture;
    texture = video->GetTexture();
    m_owner->SetTexture(texture);
    video->Play();
    return;
  }
  m_owner->SetTexture(Qor::QorPtr<Qor::ID3DTexture>());
}

void CWindowActionVideo::SetParams(int volume, int balance, int rate) {
  Qor::ID3DVideoTexture* video = GetVideo();
  if (volume != kKeepValue) {
    m_volume = volume;
    if (video != nullptr) video->SetVolume(volume);
  }
  if (balance != kKeepValue) {
    m_balance = balance;
    if (video != nullptr) video->SetBalance(balance);
  }
  if (rate != kKeepValue) {
    m_rate = rate;
    if (video != nullptr) video->SetRate(rate);
  }
}

bool CWindowActionVideo::Update() {
  Qor::ID3DVideoTexture* video = GetVideo();
  // Without a video texture the action ends at its first update.
  if (video == nullptr) return false;
  const Qor::VideoState state = video->GetState();
  return state == Qor::VIDEO_PLAYING || state == Qor::VIDEO_PAUSED;
}

void CWindowActionVideo::Load(Qor::CSaveStream& stream) {
  uint8_t loop = 0;
  int32_t position = 0;
  int32_t state = 0;
  // Fields are read in exactly the order Save writes them, position and state included, so the
  // reads stay in step with the saved record.
  stream.ReadInt(m_volume);
  stream.ReadInt(m_balance);
  stream.ReadInt(m_rate);
  stream.ReadByte(loop);
  m_loop = loop != 0;
  stream.ReadInt(m_loopStart);
  stream.ReadString(m_file);
  stream.ReadInt(position);
  stream.ReadInt(state);
}

void CWindowActionVideo::Save(Qor::CSaveStream& stream) const {
  Qor::ID3DVideoTexture* video = GetVideo();
  stream.WriteInt(m_volume);
  stream.WriteInt(m_balance);
  stream.WriteInt(m_rate);
  stream.WriteByte(m_loop ? 1 : 0);
  stream.WriteInt(m_loopStart);
  stream.WriteString(m_file);
  // Without a video texture the position is saved as 0 and the state as not open.
  stream.WriteInt(video != nullptr ? static_cast<int32_t>(video->GetPosition()) : 0);
  stream.WriteInt(video != nullptr ? static_cast<int32_t>(video->GetState()) : static_cast<int32_t>(Qor::VIDEO_NOT_OPEN));
}
