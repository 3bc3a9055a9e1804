// MIDI music rendered with FluidSynth and a General MIDI SoundFont. The SoundFont is opened only
// when a song is first rendered, with dynamic sample loading, so that memory holds only the
// instruments the songs use and a game without MIDI pays nothing.
#include "platform/midi/MidiSource.h"

#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/midi/MidiFile.h"

namespace Qor::Platform {
namespace {

constexpr double kRate = 44100.0;
constexpr char kDefaultSoundFont[] = "/usr/share/sounds/sf2/default-GM.sf2";
constexpr size_t kRenderChunk = 4096;  // frames per synthesizer call

std::string SoundFontPath() {
  const char* path = std::getenv("QOR_SOUNDFONT");
  return path != nullptr && *path != '\0' ? std::string(path) : std::string(kDefaultSoundFont);
}

// FluidSynth prints to the console by default; the missing SoundFont is reported once by us.
void QuietLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, nullptr, nullptr);
  });
}

void ReportMissingSoundFont(const std::string& path) {
  static std::atomic<bool> reported {false};
  if (!reported.exchange(true))
    std::fprintf(stderr, "MIDI music is silent: the SoundFont %s cannot be loaded (set QOR_SOUNDFONT)\n", path.c_str());
}

uint64_t MsToFrames(double ms) { return static_cast<uint64_t>(std::llround(std::max(0.0, ms) * kRate / 1000.0)); }

class MidiSource final : public IPcmSource {
public:
  explicit MidiSource(MidiSong song) : m_song(std::move(song)) {
    m_frames.reserve(m_song.events.size());
    for (const MidiEvent& e : m_song.events) m_frames.push_back(MsToFrames(e.ms));
    m_length = MsToFrames(m_song.lengthMs);
  }

  ~MidiSource() override {
    if (m_synth != nullptr) delete_fluid_synth(m_synth);
    if (m_settings != nullptr) delete_fluid_settings(m_settings);
  }

  size_t Read(int16_t* out, size_t frames) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    StartSynth();
    size_t done = 0;
    while (done < frames && m_position < m_length) {
      while (m_next < m_song.events.size() && m_frames[m_next] <= m_position) Send(m_song.events[m_next++], true);
      uint64_t until = m_length;
      if (m_next < m_song.events.size()) until = std::min(until, m_frames[m_next]);
      const size_t count = static_cast<size_t>(std::min<uint64_t>({until - m_position, frames - done, kRenderChunk}));
      int16_t* dest = out + done * 2;
      if (m_synth != nullptr) {
        fluid_synth_write_s16(m_synth, static_cast<int>(count), dest, 0, 2, dest, 1, 2);
      } else {
        std::memset(dest, 0, count * 2 * sizeof(int16_t));
      }
      done += count;
      m_position += count;
    }
    return done;
  }

  bool SeekMs(uint32_t ms) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t target = MsToFrames(ms);
    if (target > m_length) return false;
    m_position = target;
    m_next = static_cast<size_t>(std::lower_bound(m_frames.begin(), m_frames.end(), target) - m_frames.begin());
    m_chase = true;
    return true;
  }

  uint32_t GetLengthMs() const override {
    return static_cast<uint32_t>(std::min(m_song.lengthMs, 4294967295.0));
  }

private:
  // Makes the synthesizer on first use. A SoundFont that cannot be loaded leaves the song silent
  // (it still plays for its whole length, so loops and positions go on working).
  void StartSynth() {
    if (m_synthTried) {
      if (m_chase) Chase();
      return;
    }
    m_synthTried = true;
    QuietLibraryLog();
    const std::string path = SoundFontPath();
    m_settings = new_fluid_settings();
    if (m_settings != nullptr) {
      fluid_settings_setnum(m_settings, "synth.sample-rate", kRate);
      fluid_settings_setint(m_settings, "synth.dynamic-sample-loading", 1);
      fluid_settings_setint(m_settings, "synth.lock-memory", 0);
      fluid_settings_setint(m_settings, "synth.threadsafe-api", 0);
      m_synth = new_fluid_synth(m_settings);
    }
    if (m_synth == nullptr || fluid_synth_sfload(m_synth, path.c_str(), 1) == FLUID_FAILED) {
      if (m_synth != nullptr) delete_fluid_synth(m_synth);
      m_synth = nullptr;
      ReportMissingSoundFont(path);
      return;
    }
    Chase();
  }

  // After a seek, the channels get the programs, controllers and bends of everything before the
  // new position; notes that would still sound are not restarted.
  void Chase() {
    m_chase = false;
    if (m_synth == nullptr) return;
    fluid_synth_system_reset(m_synth);
    for (size_t i = 0; i < m_next; ++i) Send(m_song.events[i], false);
  }

  void Send(const MidiEvent& e, bool notes) {
    if (m_synth == nullptr) return;
    const int channel = e.status & 0x0F;
    switch (e.status & 0xF0) {
      case 0x80:
        if (notes) fluid_synth_noteoff(m_synth, channel, e.data1);
        break;
      case 0x90:
        if (!notes) break;
        if (e.data2 == 0) {
          fluid_synth_noteoff(m_synth, channel, e.data1);
        } else {
          fluid_synth_noteon(m_synth, channel, e.data1, e.data2);
        }
        break;
      case 0xA0:
        if (notes) fluid_synth_key_pressure(m_synth, channel, e.data1, e.data2);
        break;
      case 0xB0:
        fluid_synth_cc(m_synth, channel, e.data1, e.data2);
        break;
      case 0xC0:
        fluid_synth_program_change(m_synth, channel, e.data1);
        break;
      case 0xD0:
        fluid_synth_channel_pressure(m_synth, channel, e.data1);
        break;
      case 0xE0:
        fluid_synth_pitch_bend(m_synth, channel, e.data1 | (e.data2 << 7));
        break;
      case 0xF0:
        if (e.sysexLength > 0) {
          fluid_synth_sysex(m_synth, reinterpret_cast<const char*>(m_song.sysex.data() + e.sysexOffset),
                            static_cast<int>(e.sysexLength), nullptr, nullptr, nullptr, 0);
        }
        break;
      default:
        break;
    }
  }

  std::mutex m_mutex;
  MidiSong m_song;
  std::vector<uint64_t> m_frames;  // each event's frame
  uint64_t m_length = 0;
  uint64_t m_position = 0;
  size_t m_next = 0;
  bool m_chase = false;
  bool m_synthTried = false;
  fluid_settings_t* m_settings = nullptr;
  fluid_synth_t* m_synth = nullptr;
};

}  // namespace

std::unique_ptr<IPcmSource> OpenMidiSource(std::vector<uint8_t> fileBytes, std::string* error) {
  MidiSong song;
  if (!ParseMidiFile(fileBytes, &song, error)) return nullptr;
  return std::make_unique<MidiSource>(std::move(song));
}

}  // namespace Qor::Platform
