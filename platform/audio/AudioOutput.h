// The process's audio device: SDL2 at 44,100 Hz, signed 16-bit, interleaved stereo, fed by
// AudioMixer::Shared(). The sound module and the video texture of the Direct3D module both use
// it; this library (System/libqor_audio.so) exists once per process, so they share one mixer
// and one device. Opens are counted: the device closes when the last user closes it.
#pragma once

#include <cstdint>
#include <string>

namespace Qor::Platform {

class AudioMixer;

class AudioOutput {
public:
  // Opens the device on the first call (SDL's audio subsystem with its usual driver choice,
  // SDL_AUDIODRIVER included) and starts it. Null, with the reason in LastError, when no
  // device can be opened; a successful call is balanced by Close.
  static AudioMixer* Open();
  static void Close();
  // True while the device is open.
  static bool IsOpen();
  // Frames of one device buffer: how far the device's playing runs behind the mixer's play
  // clocks, at most (0 when closed).
  static uint32_t LatencyFrames();
  static std::string LastError();
};

}  // namespace Qor::Platform
