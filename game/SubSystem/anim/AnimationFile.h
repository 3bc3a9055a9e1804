// CAnimationFile: one animation (".amb" in "Data\Anim\") read whole. An animation is a short,
// frame-exact piece of motion that a script window plays: cell threads (layers that draw at most
// one textured quad per frame from one image or one video), sound tracks (at most one cue per
// frame), an optional target track (a per-frame transformation of the window's own image) and an
// optional back track (a full-screen colour behind everything). Every track has one entry per
// frame; one animation frame is one game frame.
//
// The records are read-only once loaded and are shared between the frames that repeat them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "game/SubSystem/anim/AnimTarget.h"
#include "interfaces/IQorD3D.h"
#include "interfaces/QorPtr.h"

// One quad of a cell thread in one frame.
struct CELL {
  int32_t anchorPercent = 0;   // how much of the anchor point is added to the corners
  uint8_t anchorPosition = 0;  // keypad position on the anchor rectangle; others: (320, 240)
  Qor::SpriteQuad quad {};     // source and destination corners, z 32767, corner colours
  int32_t aimPercent = 0;      // 0: no turning; else this share of the turn towards the aim point
  int32_t colorOp = 0;
  int32_t blendType = 0;
  int32_t depth = 0;           // the thread's priority in this frame is 10000 + depth
};

// A cue on a sound track.
struct SOUND {
  static constexpr int32_t kPanUnchanged = 20000;
  static constexpr int32_t kPanFromAnchor = 30000;  // 30000 + n: from cell thread n
  static constexpr int32_t kFrequencyUnchanged = 255;

  int32_t volume = 0;     // 0..254 (the stored 255 reads as 1)
  int32_t pan = 0;        // -10000..15400 hundredths of a decibel, or one of the codes above
  int32_t frequency = 0;  // percent of the sound's own frequency
};

// The background colour of one frame.
struct BACK {
  int32_t x = 0;  // kept, used by nothing
  int32_t y = 0;
  uint32_t color = 0;
  int32_t blendType = 0;
};

// The records of a set of tracks, frame by frame. Each frame holds the number of its record (0:
// none), and frames that repeat a record share it. A track gets its numbers only once it has a
// record, and only as far as its last one, so the tables grow with what a file holds, never with
// what its counts promise.
template <class Record>
class CTrackRecords {
public:
  void Reset(size_t tracks) {
    m_slots.assign(tracks, {});
    m_records.clear();
  }
  const Record* Get(size_t track, size_t frame) const {
    if (track >= m_slots.size()) return nullptr;
    const std::vector<uint32_t>& slots = m_slots[track];
    if (frame >= slots.size() || slots[frame] == 0) return nullptr;
    return &m_records[slots[frame] - 1];
  }
  // A new record for the frame; reach is the most frames the track can still come to have.
  Record& Add(size_t track, size_t frame, size_t reach) {
    m_records.emplace_back();
    Set(track, frame, static_cast<uint32_t>(m_records.size()), reach);
    return m_records.back();
  }
  // The frame repeats the previous frame's record (and has none when that frame has none).
  void Repeat(size_t track, size_t frame, size_t reach) {
    const std::vector<uint32_t>& slots = m_slots[track];
    if (frame == 0 || frame > slots.size() || slots[frame - 1] == 0) return;
    Set(track, frame, slots[frame - 1], reach);
  }

private:
  void Set(size_t track, size_t frame, uint32_t number, size_t reach) {
    std::vector<uint32_t>& slots = m_slots[track];
    if (slots.capacity() == 0) slots.reserve(reach);
    if (slots.size() <= frame) slots.resize(frame + 1, 0);
    slots[frame] = number;
  }

  std::vector<std::vector<uint32_t>> m_slots;
  std::deque<Record> m_records;  // never moved once made
};

class CAnimationFile {
public:
  // Records stay where they are while the file lives; null means no record.
  using CellPtr = const CELL*;
  using SoundPtr = const SOUND*;
  using TargetPtr = const TARGET*;
  using BackPtr = const BACK*;

  // Frame kinds of the tracks.
  static constexpr uint8_t kCellFull = 0;
  static constexpr uint8_t kCellCopy = 1;
  static constexpr uint8_t kSoundStart = 2;
  static constexpr uint8_t kSoundStop = 3;
  static constexpr uint8_t kTargetFull = 1;
  static constexpr uint8_t kTargetKeep = 2;
  static constexpr uint8_t kTargetCopy = 3;

  CAnimationFile() = default;
  CAnimationFile(const CAnimationFile&) = delete;
  CAnimationFile& operator=(const CAnimationFile&) = delete;

  // Reads "Data\Anim\" + name of the game (archives first, then the disk). True when the whole
  // layout was read. A file that ends inside the layout still loads: a record cut short reads
  // zeros for its missing fields, and the frames after the end of the data hold nothing. False
  // too when the program is closing and the read is given up.
  bool Load(const std::string& name);
  // The same from bytes in memory (the images are loaded as in Load).
  bool Parse(const uint8_t* data, size_t size);

  bool IsLoaded() const { return m_loaded; }
  int GetFrameCount() const { return m_frameCount; }
  int GetThreadCount() const { return m_threadCount; }
  int GetImageCount() const { return m_imageCount; }
  int GetVideoCount() const { return m_videoCount; }
  // Image index (0 and above) or video number (-1 the first video, -2 the second...).
  int GetThreadSource(int thread) const { return m_threadSources.at(static_cast<size_t>(thread)); }
  const std::vector<std::string>& GetImageNames() const { return m_imageNames; }
  const std::vector<std::string>& GetVideoNames() const { return m_videoNames; }
  const Qor::QorPtr<Qor::ID3DTexture>& GetImage(int index) const { return m_images.at(static_cast<size_t>(index)); }
  // Null when the thread draws nothing in the frame.
  CellPtr GetCell(int thread, int frame) const { return m_cells.Get(Index(thread), Index(frame)); }

  int GetSoundTrackCount() const { return m_soundTrackCount; }
  const std::string& GetSoundName(int track) const { return m_soundNames.at(static_cast<size_t>(track)); }
  bool GetSoundLoop(int track) const { return m_soundLoops.at(static_cast<size_t>(track)); }
  const std::vector<uint8_t>& GetSoundKinds(int track) const { return m_soundKinds.at(static_cast<size_t>(track)); }
  SoundPtr GetSound(int track, int frame) const { return m_sounds.Get(Index(track), Index(frame)); }

  // The kinds of the target and back tracks stop where the file's data does: the frames past
  // them are of kind 0.
  bool HasTarget() const { return m_hasTarget; }
  const std::vector<uint8_t>& GetTargetKinds() const { return m_targetKinds; }
  // The target kind and record of a frame (0 and empty without a target track).
  uint8_t GetTargetKind(int frame) const;
  TargetPtr GetTarget(int frame) const;

  bool HasBack() const { return m_hasBack; }
  const std::vector<uint8_t>& GetBackKinds() const { return m_backKinds; }
  BackPtr GetBack(int frame) const { return m_backs.Get(0, Index(frame)); }

private:
  // Negative indexes name nothing.
  static size_t Index(int i) { return i >= 0 ? static_cast<size_t>(i) : SIZE_MAX; }
  class Reader;
  bool ReadNames(Reader& in);
  bool ReadThreads(Reader& in);
  bool ReadSounds(Reader& in);
  void ReadTarget(Reader& in);
  void ReadBack(Reader& in);

  std::string m_name;
  int m_frameCount = 0;
  int m_threadCount = 0;
  int m_imageCount = 0;
  int m_videoCount = 0;
  std::vector<int> m_threadSources;
  std::vector<std::string> m_imageNames;
  std::vector<std::string> m_videoNames;
  std::vector<Qor::QorPtr<Qor::ID3DTexture>> m_images;
  CTrackRecords<CELL> m_cells;
  int m_soundTrackCount = 0;
  std::vector<std::string> m_soundNames;
  std::vector<bool> m_soundLoops;
  std::vector<std::vector<uint8_t>> m_soundKinds;
  CTrackRecords<SOUND> m_sounds;
  bool m_hasTarget = false;
  std::vector<uint8_t> m_targetKinds;
  CTrackRecords<TARGET> m_targets;
  bool m_hasBack = false;
  std::vector<uint8_t> m_backKinds;
  CTrackRecords<BACK> m_backs;
  bool m_loaded = false;
};
