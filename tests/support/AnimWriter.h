// Writer of animation files (".amb") for tests, fuzz seeds and the demo game.
//
// Layout: u16 2, u16 1, u16 frame count, u8 thread count T; when T > 0 the image names and the
// video names (u8 count, NUL-terminated names each); T threads (s8 source, then per frame a kind
// byte: 0 a full cell, 1 a copy of the previous, others nothing); u8 sound track count and per
// track a name, a loop byte and per frame a kind byte (non-zero: volume, pan code [+ thread],
// frequency); u8 has-target and per frame a kind byte (1: a full record, 3: a copy); u8 has-back
// and per frame a kind byte (odd: x, y; 2 or 3: colour, blend type).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace QorTest {

struct AmbCell {
  int8_t anchorPercent = 0;
  uint8_t anchorPosition = 5;
  // Corners in the animation order: 0 (right, top), 1 (left, top), 2 (right, bottom), 3 (left,
  // bottom). Source corners are written only for image threads.
  int16_t u[4] = {};
  int16_t v[4] = {};
  int16_t x[4] = {};
  int16_t y[4] = {};
  uint32_t color[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  uint8_t aimPercent = 0;
  int8_t colorOp = 0;
  int8_t blendType = 0;
  int16_t depth = 0;

  // Source and destination rectangles (left, top, right, bottom) as the four corners.
  AmbCell& Source(int16_t left, int16_t top, int16_t right, int16_t bottom);
  AmbCell& Dest(int16_t left, int16_t top, int16_t right, int16_t bottom);
};

struct AmbSound {
  uint8_t kind = 2;  // 2 start, 3 stop, other non-zero values: settings only
  uint8_t volume = 100;
  uint8_t pan = 100;     // the pan code: (code - 100) x 100, 240 from a position, 255 unchanged
  uint8_t panThread = 0;  // written after the code 240
  uint8_t frequency = 255;
};

struct AmbTarget {
  int8_t placePercent = 100;
  int16_t x = 0;
  int16_t y = 0;
  uint8_t scaleAnchor = 5;
  int16_t scaleX = 1000;
  int16_t scaleY = 1000;
  uint8_t rotationAnchor = 5;
  uint8_t rotationHalf = 0;  // degrees / 2
  uint32_t color = 0xFFFFFFFFu;
  int8_t colorOp = 0;
  int8_t blendType = 0;
  uint8_t hide = 0;
  int8_t spare1 = 0;  // written when hide is not 0
  int8_t spare2 = 0;
};

struct AmbBack {
  int8_t x = 0;
  int8_t y = 0;
  uint32_t color = 0;
  int8_t blendType = 0;
};

class AnimWriter {
public:
  explicit AnimWriter(uint16_t frames) : m_frames(frames) {}

  AnimWriter& Header(uint16_t word1, uint16_t word2);
  AnimWriter& Image(const std::string& name);
  AnimWriter& Video(const std::string& name);
  // A cell thread (every frame kind 2, no cell, until set); returns its index.
  int Thread(int8_t source);
  AnimWriter& Cell(int thread, int frame, const AmbCell& cell);
  AnimWriter& CellCopy(int thread, int frame) { return CellKind(thread, frame, 1); }
  // A kind byte without data (1 copy, 2 and above nothing).
  AnimWriter& CellKind(int thread, int frame, uint8_t kind);

  // A sound track (every frame kind 0 until set); returns its index.
  int SoundTrack(const std::string& name, bool loop);
  AnimWriter& Sound(int track, int frame, const AmbSound& sound);

  // The target track is written once any of these is called (frames without a record: kind 0).
  AnimWriter& EnableTarget();
  AnimWriter& Target(int frame, const AmbTarget& target);
  AnimWriter& TargetKind(int frame, uint8_t kind);
  // The back track likewise; the record carries what the kind says.
  AnimWriter& EnableBack();
  AnimWriter& Back(int frame, uint8_t kind, const AmbBack& back = {});

  std::vector<uint8_t> Bytes() const;

private:
  struct ThreadData {
    int8_t source;
    std::vector<uint8_t> kinds;
    std::map<int, AmbCell> cells;
  };
  struct TrackData {
    std::string name;
    bool loop;
    std::map<int, AmbSound> cues;
  };

  uint16_t m_frames;
  uint16_t m_word1 = 2;
  uint16_t m_word2 = 1;
  std::vector<std::string> m_images;
  std::vector<std::string> m_videos;
  std::vector<ThreadData> m_threads;
  std::vector<TrackData> m_tracks;
  bool m_hasTarget = false;
  std::map<int, std::pair<uint8_t, AmbTarget>> m_targets;
  bool m_hasBack = false;
  std::map<int, std::pair<uint8_t, AmbBack>> m_backs;
};

}  // namespace QorTest
