// The sound module QorDS6: its root (the sound device) and the objects it creates, whole-file
// sound-effect buffers and music streams. Sound data arrives as an IDataStream and is decoded
// by a sound reader (the module's built-in WAV reader, or a sound plug-in's reader).
//
// Units shared by every object here: volume 0..100, pan -100..100, frequency in percent of the
// sound's own sample rate, lengths and positions in milliseconds. Sound-effect buffers also take
// the mixer's own units (hundredths of a decibel, Hz, bytes) through their added controls.
#pragma once

#include <cstdint>

#include "interfaces/IDataStream.h"
#include "interfaces/ISoundReader.h"
#include "interfaces/QorModule.h"

namespace Qor {

// Identifiers given to IQorDS::CreateInstance.
inline constexpr QorGUID IID_IDSMediaStream = QOR_IID(0x51A0F031);
inline constexpr QorGUID IID_IDSSoundBuffer = QOR_IID(0x51A0F032);

// State of a sound buffer or music stream.
enum SoundStatus : int32_t {
  SOUND_STOPPED = 0,
  SOUND_PLAYING = 1,
  SOUND_PAUSED = 2,
  SOUND_ENDED = 3,
  SOUND_NOT_OPEN = 4,  // not loaded or not open
};

// One whole decoded sound, played once per Play.
class IDSSoundBuffer : public IQorInterface {
public:
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual void Unload() = 0;
  virtual uint32_t GetLength() = 0;
  virtual int32_t GetVolume() = 0;
  virtual int32_t GetPan() = 0;
  virtual int32_t GetFrequency() = 0;
  // Decodes the whole sound (reader null: the built-in WAV reader).
  virtual bool Load(IDataStream* data, ISoundReader* reader) = 0;
  virtual SoundStatus GetStatus() = 0;
  virtual void SetVolume(int32_t volume) = 0;
  virtual void SetPan(int32_t pan) = 0;
  virtual void SetFrequency(int32_t percent) = 0;

  // Added by the Linux run-time after the original slots: the controls that the animation tasks'
  // sound tracks drive, in the mixer's units. Each does nothing (getters: 0) when
  // the buffer is not loaded.
  //
  // Plays from the current play position, once (to the last byte, then the end is signalled and
  // the position returns to 0) or looping (wrapping to the start until Stop or Pause). Clears
  // the end signal. Play() is PlayLooping(false).
  virtual void PlayLooping(bool loop) = 0;
  // True while the buffer plays (a one-shot play that reached its end no longer plays).
  virtual bool IsPlaying() = 0;
  // True when the last one-shot play reached the end of the sound, until the next play
  // (GetStatus reports 3 then).
  virtual bool HasEnded() = 0;
  // The play position in bytes of the sound's PCM data (a whole sample frame). Set: positions
  // are rounded down to a whole sample frame, positions at or past the end become 0.
  virtual uint32_t GetPlayPosition() = 0;
  virtual void SetPlayPosition(uint32_t bytes) = 0;
  // Attenuation in hundredths of a decibel, -10000 (silent) .. 0 (full), limited to that range.
  // The same value as SetVolume's conversion of 0..100 gives.
  virtual int32_t GetVolumeMb() = 0;
  virtual void SetVolumeMb(int32_t mB) = 0;
  // Balance in hundredths of a decibel, -10000..10000 (limited to that range): positive
  // attenuates the left channel by that much, negative the right one.
  virtual int32_t GetPanMb() = 0;
  virtual void SetPanMb(int32_t mB) = 0;
  // Playback frequency in Hz (the sound's own sample rate until set); set 0 restores the own
  // rate, other values are limited to 100..200000.
  virtual uint32_t GetFrequencyHz() = 0;
  virtual void SetFrequencyHz(uint32_t hz) = 0;
  // The format of the loaded sound (all zero when not loaded); samplesPerSec is its own rate.
  virtual void GetFormat(WaveFormat* out) = 0;
  // Bytes of PCM data of the loaded sound.
  virtual uint32_t GetSizeBytes() = 0;

protected:
  ~IDSSoundBuffer() = default;
};

// A long sound (music) streamed from its data, optionally looping back to a loop start.
class IDSMediaStream : public IQorInterface {
public:
  // type: the file type ("wav", "mid", "mp3", a plug-in's type...); reader null: the module
  // picks its own decoder by the type.
  virtual bool Open(IDataStream* data, const char* type, bool loop, uint32_t loopStartMs, ISoundReader* reader) = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual void Close() = 0;
  virtual uint32_t GetLength() = 0;
  virtual uint32_t GetPosition() = 0;
  virtual void SetPosition(uint32_t ms) = 0;
  virtual int32_t GetVolume() = 0;
  virtual void SetVolume(int32_t volume) = 0;
  virtual int32_t GetPan() = 0;
  virtual void SetPan(int32_t pan) = 0;
  virtual int32_t GetFrequency() = 0;
  virtual void SetFrequency(int32_t percent) = 0;
  virtual bool IsLoop() = 0;
  virtual uint32_t GetLoopStart() = 0;
  virtual SoundStatus GetStatus() = 0;

protected:
  ~IDSMediaStream() = default;
};

// The module's root object.
class IQorDS : public IQorInterface {
public:
  // A new object with a count of one for IID_IDSMediaStream or IID_IDSSoundBuffer (cast the
  // result to that interface); null for any other identifier.
  virtual IQorInterface* CreateInstance(const QorGUID* id) = 0;
  // The module's sound device (opaque; null before Initialize). No reference is added.
  virtual void* GetDirectSound() = 0;
  // Opens the sound device for the program's window. False when it cannot.
  virtual bool Initialize(void* window) = 0;
  virtual void Uninitialize() = 0;

protected:
  ~IQorDS() = default;
};

}  // namespace Qor
