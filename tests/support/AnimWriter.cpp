/*
 * Builds the bytes of an animation file in memory. The setters only record names, per-frame cell
 * kinds and cells, sound cues, and target and back records; Bytes later walks them frame by frame
 * in the fixed file order. Threads and tracks are addressed by the index their creating call
 * returns, and each must exist before cells or cues are set on it.
 */
#include "tests/support/AnimWriter.h"

#include "tests/support/ByteWriter.h"

namespace QorTest {

// Maps the rectangle onto the four corners in the animation order; for example Source(0, 0, 16, 8)
// gives u = {16, 0, 16, 0} and v = {0, 0, 8, 8}.
AmbCell& AmbCell::Source(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  const int16_t us[4] = {right, left, right, left};
  const int16_t vs[4] = {top, top, bottom, bottom};
  for (int c = 0; c < 4; ++c) {
    u[c] = us[c];
    v[c] = vs[c];
  }
  return *this;
}

AmbCell& AmbCell::Dest(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  const int16_t xs[4] = {right, left, right, left};
  const int16_t ys[4] = {top, top, bottom, bottom};
  for (int c = 0; c < 4; ++c) {
    x[c] = xs[c];
    y[c] = ys[c];
  }
  return *this;
}

AnimWriter& AnimWriter::Header(uint16_t word1, uint16_t word2) {
  m_word1 = word1;
  m_word2 = word2;
  return *this;
}

AnimWriter& AnimWriter::Image(const std::string& name) {
  m_images.push_back(name);
  return *this;
}

AnimWriter& AnimWriter::Video(const std::string& name) {
  m_videos.push_back(name);
  return *this;
}

// Every frame starts as kind 2, which writes only its kind byte. The kinds vector is sized to the
// frame count here, and the first thread gets index 0.
int AnimWriter::Thread(int8_t source) {
  m_threads.push_back(ThreadData {source, std::vector<uint8_t>(m_frames, 2), {}});
  return static_cast<int>(m_threads.size()) - 1;
}

// Kind 0 marks a full cell; at() throws for an unknown thread or for a frame past the count.
AnimWriter& AnimWriter::Cell(int thread, int frame, const AmbCell& cell) {
  ThreadData& t = m_threads.at(static_cast<size_t>(thread));
  t.kinds.at(static_cast<size_t>(frame)) = 0;
  t.cells[frame] = cell;
  return *this;
}

// Erases any stored cell so the frame writes only its kind byte. Passing 0 here leaves a kind-0
// frame without a cell, which makes Bytes throw std::out_of_range.
AnimWriter& AnimWriter::CellKind(int thread, int frame, uint8_t kind) {
  ThreadData& t = m_threads.at(static_cast<size_t>(thread));
  t.kinds.at(static_cast<size_t>(frame)) = kind;
  t.cells.erase(frame);
  return *this;
}

int AnimWriter::SoundTrack(const std::string& name, bool loop) {
  m_tracks.push_back(TrackData {name, loop, {}});
  return static_cast<int>(m_tracks.size()) - 1;
}

AnimWriter& AnimWriter::Sound(int track, int frame, const AmbSound& sound) {
  m_tracks.at(static_cast<size_t>(track)).cues[frame] = sound;
  return *this;
}

AnimWriter& AnimWriter::EnableTarget() {
  m_hasTarget = true;
  return *this;
}

AnimWriter& AnimWriter::Target(int frame, const AmbTarget& target) {
  m_hasTarget = true;
  m_targets[frame] = {1, target};
  return *this;
}

// Stores a default record: kind 1 writes that default record, and any other kind, such as 3,
// writes the kind byte alone.
AnimWriter& AnimWriter::TargetKind(int frame, uint8_t kind) {
  m_hasTarget = true;
  m_targets[frame] = {kind, AmbTarget {}};
  return *this;
}

AnimWriter& AnimWriter::EnableBack() {
  m_hasBack = true;
  return *this;
}

AnimWriter& AnimWriter::Back(int frame, uint8_t kind, const AmbBack& back) {
  m_hasBack = true;
  m_backs[frame] = {kind, back};
  return *this;
}

std::vector<uint8_t> AnimWriter::Bytes() const {
  ByteWriter out;
  // Counts are cast to one byte, so more than 255 threads, names or tracks would wrap.
  out.U16(m_word1).U16(m_word2).U16(m_frames).U8(static_cast<uint8_t>(m_threads.size()));
  // With no threads, the image and video name lists are left out entirely rather than written as
  // zero counts.
  if (!m_threads.empty()) {
    out.U8(static_cast<uint8_t>(m_images.size()));
    for (const std::string& name : m_images) out.CString(name);
    out.U8(static_cast<uint8_t>(m_videos.size()));
    for (const std::string& name : m_videos) out.CString(name);
  }
  for (const ThreadData& t : m_threads) {
    out.U8(static_cast<uint8_t>(t.source));
    for (int f = 0; f < m_frames; ++f) {
      const uint8_t kind = t.kinds[static_cast<size_t>(f)];
      out.U8(kind);
      if (kind != 0) continue;
      const AmbCell& c = t.cells.at(f);
      out.U8(static_cast<uint8_t>(c.anchorPercent)).U8(c.anchorPosition);
      // Source corners exist only for image threads, whose source is not negative.
      if (t.source >= 0) {
        for (int k = 0; k < 4; ++k) out.I16(c.u[k]).I16(c.v[k]);
      }
      for (int k = 0; k < 4; ++k) out.I16(c.x[k]).I16(c.y[k]);
      for (uint32_t color : c.color) out.U32(color);
      out.U8(c.aimPercent).U8(static_cast<uint8_t>(c.colorOp)).U8(static_cast<uint8_t>(c.blendType)).I16(c.depth);
    }
  }
  out.U8(static_cast<uint8_t>(m_tracks.size()));
  for (const TrackData& track : m_tracks) {
    out.CString(track.name).U8(track.loop ? 1 : 0);
    for (int f = 0; f < m_frames; ++f) {
      auto cue = track.cues.find(f);
      // A missing cue and a cue of kind 0 both become a single zero byte.
      if (cue == track.cues.end() || cue->second.kind == 0) {
        out.U8(0);
        continue;
      }
      const AmbSound& s = cue->second;
      out.U8(s.kind).U8(s.volume).U8(s.pan);
      // Pan code 240 takes its position from a thread, whose index follows the code.
      if (s.pan == 240) out.U8(s.panThread);
      out.U8(s.frequency);
    }
  }
  out.U8(m_hasTarget ? 1 : 0);
  if (m_hasTarget) {
    for (int f = 0; f < m_frames; ++f) {
      auto it = m_targets.find(f);
      const uint8_t kind = it == m_targets.end() ? 0 : it->second.first;
      out.U8(kind);
      if (kind != 1) continue;
      const AmbTarget& t = it->second.second;
      out.U8(static_cast<uint8_t>(t.placePercent)).I16(t.x).I16(t.y).U8(t.scaleAnchor).I16(t.scaleX).I16(t.scaleY);
      out.U8(t.rotationAnchor).U8(t.rotationHalf).U32(t.color);
      out.U8(static_cast<uint8_t>(t.colorOp)).U8(static_cast<uint8_t>(t.blendType)).U8(t.hide);
      if (t.hide != 0) out.U8(static_cast<uint8_t>(t.spare1)).U8(static_cast<uint8_t>(t.spare2));
    }
  }
  out.U8(m_hasBack ? 1 : 0);
  if (m_hasBack) {
    for (int f = 0; f < m_frames; ++f) {
      auto it = m_backs.find(f);
      const uint8_t kind = it == m_backs.end() ? 0 : it->second.first;
      out.U8(kind);
      if (kind == 0) continue;
      const AmbBack& b = it->second.second;
      // Odd kinds carry x and y, and kinds 2 and 3 carry colour and blend type, so kind 3 writes
      // both and kind 4 writes neither.
      if (kind % 2 == 1) out.U8(static_cast<uint8_t>(b.x)).U8(static_cast<uint8_t>(b.y));
      if (kind == 2 || kind == 3) out.U32(b.color).U8(static_cast<uint8_t>(b.blendType));
    }
  }
  return out.Data();
}

}  // namespace QorTest
