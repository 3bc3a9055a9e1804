// MIDI music rendered with FluidSynth and a General MIDI SoundFont. The process keeps its
// synthesizers and their loaded SoundFont for good: the first MIDI file opened starts loading the
// SoundFont on a thread of its own, and every later song takes the loaded synthesizer (reset to
// its initial state, with nothing of the song before still sounding) instead of loading the
// SoundFont again, so that it is heard as soon as it is played. Dynamic sample loading keeps in
// memory only the instruments the songs use.
#include "platform/midi/MidiSource.h"

#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/midi/MidiFile.h"

namespace Qor::Platform {
namespace {

constexpr double kRate = 44100.0;
constexpr char kDefaultSoundFont[] = "/usr/share/sounds/sf2/default-GM.sf2";
constexpr size_t kRenderChunk = 4096;  // frames per synthesizer call
constexpr int kSynthBlock = 64;        // frames the synthesizer renders at a time
// FluidSynth's own gain (0.2) leaves General MIDI songs far quieter than sampled music; this
// brings a typical song near the loudness of the games' WAV and MP3 music.
constexpr double kGain = 0.5;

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

// Times past the longest a stream can report (2^32 - 1 ms) are held there.
constexpr double kLongestMs = 4294967295.0;

uint64_t MsToFrames(double ms) {
  return static_cast<uint64_t>(std::llround(std::clamp(ms, 0.0, kLongestMs) * kRate / 1000.0));
}

// A synthesizer whose SoundFont is loaded on a thread of its own. Made once and kept for the
// whole run (the pool below hands it from song to song), so it is never destroyed.
class Synth {
public:
  explicit Synth(std::string path) : m_path(std::move(path)) {
    std::thread([this] { Load(); }).detach();
  }

  const std::string& Path() const { return m_path; }

  // Waits up to timeoutMs for the load; true once it is over, whether or not the SoundFont
  // could be loaded.
  bool WaitLoaded(uint32_t timeoutMs) {
    if (m_loaded.load(std::memory_order_acquire)) return true;
    std::unique_lock lock(m_mutex);
    return m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return m_loaded.load(std::memory_order_acquire); });
  }

  // Once loaded: the synthesizer, or null when the SoundFont could not be loaded.
  fluid_synth_t* Get() const { return m_synth; }

private:
  void Load() {
    QuietLibraryLog();
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = nullptr;
    if (settings != nullptr) {
      fluid_settings_setnum(settings, "synth.sample-rate", kRate);
      fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
      fluid_settings_setint(settings, "synth.lock-memory", 0);
      // One thread at a time uses it; the pool's lock orders the hand-overs.
      fluid_settings_setint(settings, "synth.threadsafe-api", 0);
      fluid_settings_setnum(settings, "synth.gain", kGain);
      synth = new_fluid_synth(settings);
    }
    if (synth != nullptr && fluid_synth_sfload(synth, m_path.c_str(), 1) == FLUID_FAILED) {
      delete_fluid_synth(synth);
      synth = nullptr;
    }
    if (synth == nullptr) {
      if (settings != nullptr) delete_fluid_settings(settings);
      ReportMissingSoundFont(m_path);
    }
    {
      std::lock_guard lock(m_mutex);
      m_synth = synth;
      m_loaded.store(true, std::memory_order_release);
    }
    m_done.notify_all();
  }

  const std::string m_path;
  std::mutex m_mutex;
  std::condition_variable m_done;
  std::atomic<bool> m_loaded{false};
  fluid_synth_t* m_synth = nullptr;  // settings and synthesizer live as long as the process
};

// The process's synthesizers, each with the SoundFont that was named when it was made. A game has
// one music stream, so one synthesizer serves every song; a song opened while another still holds
// it (two streams at once), or after the SoundFont's name has changed, gets one of its own, which
// is kept as well.
class SynthPool {
public:
  static SynthPool& Process() {
    static SynthPool* pool = new SynthPool();  // lives until the process ends
    return *pool;
  }

  Synth* Acquire() {
    const std::string path = SoundFontPath();
    std::lock_guard lock(m_mutex);
    for (Entry& e : m_entries) {
      if (!e.busy && e.synth->Path() == path) {
        e.busy = true;
        return e.synth;
      }
    }
    m_entries.push_back(Entry{new Synth(path), true});
    return m_entries.back().synth;
  }

  void Release(Synth* synth) {
    std::lock_guard lock(m_mutex);
    for (Entry& e : m_entries) {
      if (e.synth == synth) e.busy = false;
    }
  }

private:
  struct Entry {
    Synth* synth;
    bool busy;
  };
  std::mutex m_mutex;
  std::vector<Entry> m_entries;
};

class MidiSource final : public IPcmSource {
public:
  explicit MidiSource(MidiSong song) : m_song(std::move(song)), m_synth(SynthPool::Process().Acquire()) {
    m_frames.reserve(m_song.events.size());
    for (const MidiEvent& e : m_song.events) m_frames.push_back(MsToFrames(e.ms));
    m_length = MsToFrames(m_song.lengthMs);
  }

  ~MidiSource() override { SynthPool::Process().Release(m_synth); }

  bool WaitReady(uint32_t timeoutMs) override { return m_synth->WaitLoaded(timeoutMs); }

  // A SoundFont that cannot be loaded leaves the song silent (it still plays for its whole
  // length, so loops and positions go on working).
  size_t Read(int16_t* out, size_t frames) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    while (!m_synth->WaitLoaded(1000)) {
    }
    m_fluid = m_synth->Get();
    // The synthesizer comes as the last song left it: every song starts from a reset.
    if (m_chase) Chase();
    size_t done = 0;
    while (done < frames && m_position < m_length) {
      while (m_next < m_song.events.size() && m_frames[m_next] <= m_position) Send(m_song.events[m_next++], true);
      uint64_t until = m_length;
      if (m_next < m_song.events.size()) until = std::min(until, m_frames[m_next]);
      const size_t count = static_cast<size_t>(std::min<uint64_t>({until - m_position, frames - done, kRenderChunk}));
      int16_t* dest = out + done * 2;
      if (m_fluid != nullptr) {
        fluid_synth_write_s16(m_fluid, static_cast<int>(count), dest, 0, 2, dest, 1, 2);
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
    return static_cast<uint32_t>(std::min(m_song.lengthMs, kLongestMs));
  }

private:
  // From a reset, the channels get the programs, controllers and bends of everything before the
  // position (after a seek, or none at the start); notes that would still sound are not
  // restarted.
  void Chase() {
    m_chase = false;
    if (m_fluid == nullptr) return;
    // A system reset only releases the notes that sound: after a seek or at a loop they fade out
    // over their release time, as in the song itself. The synthesizer a song starts with comes
    // from the song before, whose notes and reverb must not fade into this one: every voice is
    // cut and one block rendered, so that they are gone before the reset clears controllers,
    // programs, reverb and chorus; and as the synthesizer hands out what is left of its last
    // block before it renders a new one, one more block, begun after the reset, is dropped.
    int16_t scratch[kSynthBlock * 2];
    if (m_handedOver) {
      fluid_synth_all_sounds_off(m_fluid, -1);
      fluid_synth_write_s16(m_fluid, kSynthBlock, scratch, 0, 2, scratch, 1, 2);
    }
    fluid_synth_system_reset(m_fluid);
    if (m_handedOver) fluid_synth_write_s16(m_fluid, kSynthBlock, scratch, 0, 2, scratch, 1, 2);
    m_handedOver = false;
    for (size_t i = 0; i < m_next; ++i) Send(m_song.events[i], false);
  }

  void Send(const MidiEvent& e, bool notes) {
    if (m_fluid == nullptr) return;
    const int channel = e.status & 0x0F;
    switch (e.status & 0xF0) {
      case 0x80:
        if (notes) fluid_synth_noteoff(m_fluid, channel, e.data1);
        break;
      case 0x90:
        if (!notes) break;
        if (e.data2 == 0) {
          fluid_synth_noteoff(m_fluid, channel, e.data1);
        } else {
          fluid_synth_noteon(m_fluid, channel, e.data1, e.data2);
        }
        break;
      case 0xA0:
        if (notes) fluid_synth_key_pressure(m_fluid, channel, e.data1, e.data2);
        break;
      case 0xB0:
        fluid_synth_cc(m_fluid, channel, e.data1, e.data2);
        break;
      case 0xC0:
        fluid_synth_program_change(m_fluid, channel, e.data1);
        break;
      case 0xD0:
        fluid_synth_channel_pressure(m_fluid, channel, e.data1);
        break;
      case 0xE0:
        fluid_synth_pitch_bend(m_fluid, channel, e.data1 | (e.data2 << 7));
        break;
      case 0xF0:
        if (e.sysexLength > 0) {
          fluid_synth_sysex(m_fluid, reinterpret_cast<const char*>(m_song.sysex.data() + e.sysexOffset),
                            static_cast<int>(e.sysexLength), nullptr, nullptr, nullptr, 0);
        }
        break;
      default:
        break;
    }
  }

  std::mutex m_mutex;
  MidiSong m_song;
  Synth* m_synth;
  std::vector<uint64_t> m_frames;  // each event's frame
  uint64_t m_length = 0;
  uint64_t m_position = 0;
  size_t m_next = 0;
  bool m_chase = true;               // the first read resets the synthesizer
  bool m_handedOver = true;          // and silences what the song before left in it
  fluid_synth_t* m_fluid = nullptr;  // m_synth's, once loaded
};

}  // namespace

std::unique_ptr<IPcmSource> OpenMidiSource(std::vector<uint8_t> fileBytes, std::string* error) {
  MidiSong song;
  if (!ParseMidiFile(fileBytes, &song, error)) return nullptr;
  return std::make_unique<MidiSource>(std::move(song));
}

}  // namespace Qor::Platform
