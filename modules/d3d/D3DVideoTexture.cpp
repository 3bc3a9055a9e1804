/*
 * Open turns a data stream into a playing texture: it finds a container from the lowered type,
 * opens a decoder through a private reader of the stream, prepares the filter at the decoder's
 * size, and makes a plain texture at the size the filter reports. It then hands the decoder, a
 * steady clock, the optional sound track and the ShowFrame callback to a CVideoPlayer. Each frame
 * reaches ShowFrame on the player's thread, which locks the texture, lets the filter write into
 * its copy and unlocks it. Most controls forward to the player only while open. Close undoes Open
 * in reverse, player first.
 */
#include "modules/d3d/D3DVideoTexture.h"

#include <algorithm>
#include <climits>
#include <string>

#include "modules/d3d/D3DTexture.h"
#include "modules/d3d/NormalFilter.h"
#include "modules/d3d/QorD3D.h"
#include "modules/d3d/VideoPlayer.h"
#include "modules/sound/SoundUnits.h"
#include "platform/audio/AudioOutput.h"
#include "platform/media/MediaLoader.h"
#include "platform/media/VideoDecoder.h"

namespace Qor {
namespace {

// Only ASCII letters are lowered: a type with any other byte names no container anyway.
std::string LowerType(const char* type) {
  // A null type is lowered as an empty string.
  std::string lower = type != nullptr ? type : "";
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

CD3DVideoTexture::CD3DVideoTexture(CQorD3D* root) : m_root(root) { m_root->AddRef(); }

CD3DVideoTexture::~CD3DVideoTexture() {
  Close();
  m_root->Release();
}

// Null before a successful Open and after Close.
ID3DTexture* CD3DVideoTexture::GetTexture() { return m_open ? m_texture.Get() : nullptr; }

bool CD3DVideoTexture::Open(IDataStream* data, const char* type, bool loop, uint32_t loopStartMs, bool use16bit,
                            IFilterPlugin* filter) {
  // A second Open without Close fails rather than replacing a running player.
  if (m_open || data == nullptr) return false;
  const std::string container = Platform::ContainerForType(LowerType(type));
  if (container.empty()) return false;
  // Set before the decoder is made, because the reader's functions go through m_data and return -1
  // while it is empty.
  m_data = data;

  // Undoes only what Open sets before the player exists; m_open stays false, so the object can be
  // opened again, and the decoder goes with its unique_ptr on return.
  auto fail = [this] {
    m_texture.Reset();
    m_filter.Reset();
    m_data.Reset();
    return false;
  };
  std::unique_ptr<Platform::VideoDecoder> decoder = Platform::OpenVideoDecoder(MakeIo(), container);
  // A decoder that reports no duration counts as unreadable.
  if (!decoder || decoder->GetDurationMs() == 0) return fail();

  {
    // The module lock is held only for the device check; the texture's Create takes it again
    // itself.
    std::lock_guard moduleLock(m_root->ModuleLock());
    if (m_root->GetDevice() == nullptr) return fail();
  }
  if (filter != nullptr) {
    m_filter = filter;
  } else {
    // Allocated without throwing, so a failed allocation leaves m_filter null.
    m_filter.Adopt(new (std::nothrow) CNormalFilter());
    if (!m_filter) return fail();
  }
  const ImageFormat format = use16bit ? IMAGE_FORMAT_A4R4G4B4 : IMAGE_FORMAT_A8R8G8B8;
  // The source is always declared RGB24; the texture is then sized by what the filter reports, not
  // by the decoder.
  if (!m_filter->Initialize(decoder->GetWidth(), decoder->GetHeight(), FILTER_SOURCE_RGB24, format)) return fail();
  const uint32_t width = m_filter->GetWidth();
  const uint32_t height = m_filter->GetHeight();
  // Safe only because this module's CreateInstance makes a CD3DTexture for this id; it returns
  // null when allocation fails.
  m_texture.Adopt(static_cast<CD3DTexture*>(static_cast<ID3DTexture*>(m_root->CreateInstance(&IID_ID3DTexture))));
  // Not a render target, so the copy exists at once; the real size rounds up, e.g. 640x360 becomes
  // a 1024x512 texture, and Create fails above the device's maximum or the memory budget.
  if (!m_texture || width == 0 || height == 0 || !m_texture->Create(width, height, use16bit, false)) return fail();

  std::unique_ptr<IVideoAudioTrack> audio;
  if (decoder->HasAudio()) audio = OpenAudio(container);
  // The callback captures this; Close resets the player before anything it touches.
  m_player = std::make_unique<CVideoPlayer>(
      std::move(decoder), MakeSteadyVideoClock(), [this](const std::vector<uint8_t>& pixels) { ShowFrame(pixels); },
      loop, loopStartMs, std::move(audio));
  // Each Open starts at full volume and centre balance.
  m_attenuation = 0;
  m_balance = 0;
  m_open = true;
  return true;
}

// A reader of the data stream with a position of its own: the pictures and the sound are read
// through two of them, each on its own thread.
Platform::MediaIo CD3DVideoTexture::MakeIo() {
  // The position is shared by this reader's read and seek functions only; the shared_ptr keeps it
  // alive for as long as either copy of them exists.
  auto position = std::make_shared<uint32_t>(0);
  Platform::MediaIo io;
  io.read = [this, position](uint8_t* buffer, int size) -> int {
    if (size <= 0) return 0;
    // The stream has one position, so every read seeks to this reader's own, reads and stores the
    // new position, all under m_dataLock, so the two readers never interleave.
    std::lock_guard lock(m_dataLock);
    if (!m_data) return -1;
    m_data->Seek(static_cast<int32_t>(*position), SEEK_FROM_START);
    const uint32_t before = m_data->GetPosition();
    m_data->Read(buffer, 1, static_cast<uint32_t>(size));
    *position = m_data->GetPosition();
    // The count is how far the position moved, e.g. from 1000 to 3000 reports 2000 bytes.
    return static_cast<int>(*position - before);
  };
  io.seek = [this, position](int64_t to) -> int64_t {
    std::lock_guard lock(m_dataLock);
    // A seek only records the position; seeking exactly to the end is allowed.
    if (!m_data || to < 0 || to > m_data->GetSize()) return -1;
    *position = static_cast<uint32_t>(to);
    return to;
  };
  io.size = [this]() -> int64_t {
    std::lock_guard lock(m_dataLock);
    return m_data ? static_cast<int64_t>(m_data->GetSize()) : -1;
  };
  return io;
}

// The video's sound through the process's mixer; none (the video keeps to the wall clock)
// when there is no audio device or the track cannot be decoded.
std::unique_ptr<IVideoAudioTrack> CD3DVideoTexture::OpenAudio(const std::string& container) {
  std::unique_ptr<Platform::IPcmSource> source = Platform::OpenMediaAudio(MakeIo(), container);
  if (!source) return nullptr;
  // Every failure after this point closes the mixer again; a success sets m_ownsAudioDevice, so
  // Close closes it.
  Platform::AudioMixer* mixer = Platform::AudioOutput::Open();
  if (mixer == nullptr) return nullptr;
  std::unique_ptr<CVideoAudio> audio = CVideoAudio::Create(*mixer, std::move(source));
  if (!audio) {
    Platform::AudioOutput::Close();
    return nullptr;
  }
  m_ownsAudioDevice = true;
  return audio;
}

// On the decode thread: the filter writes the picture into the texture's copy.
void CD3DVideoTexture::ShowFrame(const std::vector<uint8_t>& pixels) {
  LockedRect rect {};
  if (!m_texture->Lock(&rect, true)) return;  // a frame that cannot be written is skipped
  // The destination size is pitch times the power-of-two texture height, clamped to 32 bits, e.g.
  // 4096 x 512 = 2,097,152 bytes; a negative pitch counts as zero.
  const uint64_t bytes = static_cast<uint64_t>(std::max(rect.Pitch, 0)) * m_texture->GetTextureHeight();
  m_filter->Convert(rect.pBits, rect.Pitch, static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX)),
                    pixels.data(), static_cast<uint32_t>(std::min<size_t>(pixels.size(), UINT32_MAX)), m_palette);
  // Unlock marks the copy newer, so the drawing thread uploads it before the next draw.
  m_texture->Unlock();
}

void CD3DVideoTexture::Play() {
  // m_player exists exactly while m_open is true.
  if (m_open) m_player->Play();
}

void CD3DVideoTexture::Pause() {
  if (m_open) m_player->Pause();
}

void CD3DVideoTexture::Stop() {
  if (m_open) m_player->Stop();
}

void CD3DVideoTexture::Close() {
  if (!m_open) return;
  // The decode thread is joined before anything it uses goes.
  m_player.reset();
  // Only a mixer opened by OpenAudio for this video is closed.
  if (m_ownsAudioDevice) Platform::AudioOutput::Close();
  m_ownsAudioDevice = false;
  // Released after the player, so no frame is written into a freed texture.
  m_texture.Reset();
  m_filter.Reset();
  {
    std::lock_guard lock(m_dataLock);
    m_data.Reset();
  }
  m_open = false;
}

uint32_t CD3DVideoTexture::GetDuration() { return m_open ? m_player->GetDuration() : 0; }

uint32_t CD3DVideoTexture::GetPosition() { return m_open ? m_player->GetPosition() : 0; }

void CD3DVideoTexture::SetPosition(uint32_t ms) {
  if (m_open) m_player->SetPosition(ms);
}

// Volume and balance are kept in the mixer's units (also for a video without sound).
int32_t CD3DVideoTexture::GetVolume() { return m_open ? Sound::VolumeFromAttenuation(m_attenuation) : 0; }

// Stored even without a sound track, so GetVolume still reports it.
void CD3DVideoTexture::SetVolume(int32_t volume) {
  if (!m_open) return;
  m_attenuation = Sound::AttenuationFromVolume(volume);
  if (IVideoAudioTrack* audio = m_player->GetAudio()) audio->SetVolumeMb(m_attenuation);
}

int32_t CD3DVideoTexture::GetBalance() { return m_open ? Sound::PanFromBalance(m_balance) : 0; }

void CD3DVideoTexture::SetBalance(int32_t balance) {
  if (!m_open) return;
  m_balance = Sound::BalanceFromPan(balance);
  if (IVideoAudioTrack* audio = m_player->GetAudio()) audio->SetBalanceMb(m_balance);
}

int32_t CD3DVideoTexture::GetRate() { return m_open ? m_player->GetRate() : 0; }

void CD3DVideoTexture::SetRate(int32_t percent) {
  if (m_open) m_player->SetRate(percent);
}

bool CD3DVideoTexture::GetLoop() { return m_open && m_player->GetLoop(); }

uint32_t CD3DVideoTexture::GetLoopStart() { return m_open ? m_player->GetLoopStart() : 0; }

// Ended takes precedence over paused and paused over playing; anything else reads as stopped.
VideoState CD3DVideoTexture::GetState() {
  if (!m_open) return VIDEO_NOT_OPEN;
  if (m_player->IsEnded()) return VIDEO_ENDED;
  if (m_player->IsPaused()) return VIDEO_PAUSED;
  if (m_player->IsPlaying()) return VIDEO_PLAYING;
  return VIDEO_STOPPED;
}

int32_t CD3DVideoTexture::GetFrameRate() { return m_open ? m_player->GetFrameRate() : 0; }

// These check m_player rather than m_open, so after Close they return 0.
uint64_t CD3DVideoTexture::GetFramesShown() const { return m_player ? m_player->GetFramesShown() : 0; }

uint64_t CD3DVideoTexture::GetFramesDropped() const { return m_player ? m_player->GetFramesDropped() : 0; }

}  // namespace Qor
