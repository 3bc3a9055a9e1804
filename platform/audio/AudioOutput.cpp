/*
 * Keeps one SDL audio device for the process behind a mutex-guarded open count. The first Open
 * starts SDL's audio subsystem, opens a stereo signed 16-bit device whose callback renders the
 * shared mixer, and unpauses it; later Opens only raise the count. Close lowers it and tears down
 * the device and subsystem at zero.
 */
#include "platform/audio/AudioOutput.h"

#include <SDL.h>

#include <mutex>

#include "platform/audio/AudioMixer.h"

namespace Qor::Platform {
namespace {

std::mutex g_mutex;
int g_opens = 0;
SDL_AudioDeviceID g_device = 0;
uint32_t g_latency = 0;
std::string g_error;

// SDL's audio thread: mixes straight into the device's buffer.
void Callback(void*, Uint8* stream, int length) {
  // SDL gives the length in bytes, and a stereo 16-bit frame takes 4, so 4096 bytes ask the mixer
  // for 1024 frames.
  AudioMixer::Shared().Render(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / 4);
}

}  // namespace

AudioMixer* AudioOutput::Open() {
  std::lock_guard lock(g_mutex);
  AudioMixer& mixer = AudioMixer::Shared();
  if (g_opens > 0) {
    ++g_opens;
    return &mixer;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    g_error = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kMixerRate);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = Callback;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the hardware takes.
  g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (g_device == 0) {
    g_error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  // The buffer size SDL actually granted, which may differ from the 1024 asked for.
  g_latency = have.samples;
  g_opens = 1;
  SDL_PauseAudioDevice(g_device, 0);
  return &mixer;
}

void AudioOutput::Close() {
  std::lock_guard lock(g_mutex);
  // A Close with no open left does nothing, so an extra Close cannot drive the count below zero.
  if (g_opens == 0 || --g_opens > 0) return;
  SDL_CloseAudioDevice(g_device);
  g_device = 0;
  g_latency = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioOutput::IsOpen() {
  std::lock_guard lock(g_mutex);
  return g_opens > 0;
}

uint32_t AudioOutput::LatencyFrames() {
  std::lock_guard lock(g_mutex);
  return g_latency;
}

std::string AudioOutput::LastError() {
  std::lock_guard lock(g_mutex);
  return g_error;
}

}  // namespace Qor::Platform
