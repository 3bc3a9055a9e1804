#include "game/SubSystem/anim/AnimationFile.h"

#include <algorithm>

#include "game/Core/File.h"
#include "game/Core/GDebug.h"
#include "game/Core/Path.h"
#include "game/Core/QuitWatch.h"
#include "game/Drawing/TextureLoader.h"

// Reads little-endian values from the file's bytes. Past the end every value reads as zero (a
// record cut short by the end of a file still loads), and nothing is ever read outside the bytes.
class CAnimationFile::Reader {
public:
  Reader(const uint8_t* data, size_t size) : m_data(data), m_size(data != nullptr ? size : 0) {}

  size_t Left() const { return m_size - m_position; }
  bool AtEnd() const { return m_position == m_size; }
  // How many frames a track that has read `done` of `frames` can still come to have: each
  // further frame takes at least its kind byte.
  size_t Reach(size_t done, size_t frames) const { return std::min(frames, done + Left()); }
  uint8_t U8() { return m_position < m_size ? m_data[m_position++] : 0; }
  int32_t S8() { return static_cast<int8_t>(U8()); }
  uint16_t U16() {
    const uint8_t lo = U8();
    return static_cast<uint16_t>(lo | (U8() << 8));
  }
  int32_t S16() { return static_cast<int16_t>(U16()); }
  uint32_t U32() {
    const uint32_t lo = U16();
    return lo | (static_cast<uint32_t>(U16()) << 16);
  }
  std::string String() {
    std::string text;
    while (m_position < m_size && m_data[m_position] != 0) text.push_back(static_cast<char>(m_data[m_position++]));
    if (m_position < m_size) ++m_position;  // the NUL
    return text;
  }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_position = 0;
};

namespace {

constexpr uint32_t kCellZ = 32767;

// A file of the largest counts, every cell a full record, is close to a gigabyte: its read looks
// at the quit request at every thread and track, so that a close is not held up by it.
bool GiveUp(const std::string& name) {
  if (!Qor::CQuitWatch::ShouldGiveUp()) return false;
  Qor::DebugPrintf("Animation %s: the read is given up, the program is closing\n", name.c_str());
  return true;
}

}  // namespace

bool CAnimationFile::Load(const std::string& name) {
  m_name = name;
  Qor::CFile file;
  if (!file.Open(Qor::MakePath(Qor::FolderKind::Anim, name))) return false;
  const uint8_t* data = file.GetData();
  if (data == nullptr) return false;
  return Parse(data, file.GetSize());
}

bool CAnimationFile::Parse(const uint8_t* data, size_t size) {
  Reader in(data, size);
  if (in.U16() != 2) return false;
  if (in.Left() == 0) return false;
  if (in.U16() != 1) return false;
  m_frameCount = in.U16();
  if (m_frameCount == 0) return false;
  m_threadCount = in.U8();
  if (m_threadCount != 0 && !ReadNames(in)) return false;
  if (!ReadThreads(in) || !ReadSounds(in)) return false;
  ReadTarget(in);
  ReadBack(in);
  m_loaded = true;
  return true;
}

bool CAnimationFile::ReadNames(Reader& in) {
  Qor::CTextureLoader* loader = Qor::CTextureLoader::GetSingleton();
  const int images = in.U8();
  for (int i = 0; i < images; ++i) {
    std::string name = in.String();
    if (name.empty()) return false;
    // Names are taken under the game folder; the file layer refuses one that leaves it.
    Qor::QorPtr<Qor::ID3DTexture> texture;
    if (loader != nullptr) texture = loader->LoadTexture(Qor::MakePath(Qor::FolderKind::Root, name));
    m_imageNames.push_back(std::move(name));
    m_images.push_back(texture);
    m_imageCount = static_cast<int>(m_imageNames.size());
  }
  const int videos = in.U8();
  for (int i = 0; i < videos; ++i) {
    std::string name = in.String();
    if (name.empty()) return false;
    m_videoNames.push_back(std::move(name));
    m_videoCount = static_cast<int>(m_videoNames.size());
  }
  return true;
}

bool CAnimationFile::ReadThreads(Reader& in) {
  // Every thread takes at least its source byte and a kind byte per frame: counts that the bytes
  // cannot back are refused before anything is made for them.
  if (static_cast<uint64_t>(m_threadCount) * (static_cast<uint64_t>(m_frameCount) + 1) > in.Left()) {
    Qor::DebugPrintf("Animation %s: %d threads of %d frames do not fit in the file\n", m_name.c_str(), m_threadCount,
                     m_frameCount);
    return false;
  }
  const size_t frameCount = static_cast<size_t>(m_frameCount);
  m_cells.Reset(static_cast<size_t>(m_threadCount));
  m_threadSources.assign(static_cast<size_t>(m_threadCount), 0);
  for (int t = 0; t < m_threadCount; ++t) {
    if (GiveUp(m_name)) return false;
    const int source = in.S8();
    if ((source >= 0 && source >= m_imageCount) || (source < 0 && -(source + 1) >= m_videoCount)) {
      Qor::DebugPrintf("Animation %s: thread %d draws from source %d, which the file does not name\n",
                       m_name.c_str(), t, source);
      return false;
    }
    m_threadSources[static_cast<size_t>(t)] = source;
    const size_t thread = static_cast<size_t>(t);
    // The frames past the end of the data hold nothing (a zero kind byte there would otherwise
    // make a full record of zeros for every frame that the counts promise).
    for (size_t f = 0; f < frameCount && !in.AtEnd(); ++f) {
      const uint8_t kind = in.U8();
      if (kind == kCellCopy) {
        // An equal record: the records never change after loading, so the copy is shared.
        m_cells.Repeat(thread, f, in.Reach(f + 1, frameCount));
        continue;
      }
      if (kind != kCellFull) continue;
      CELL& cell = m_cells.Add(thread, f, in.Reach(f + 1, frameCount));
      cell.anchorPercent = in.S8();
      cell.anchorPosition = in.U8();
      Qor::SpriteQuad& q = cell.quad;
      if (source >= 0) {
        for (int c = 0; c < 4; ++c) {
          q.u[c] = in.S16();
          q.v[c] = in.S16();
        }
      }
      for (int c = 0; c < 4; ++c) {
        q.x[c] = in.S16();
        q.y[c] = in.S16();
        q.z[c] = kCellZ;
        q.w[c] = 1.0f;
      }
      for (uint32_t& color : q.color) color = in.U32();
      cell.aimPercent = static_cast<int8_t>(in.U8());
      cell.colorOp = in.S8();
      cell.blendType = in.S8();
      cell.depth = in.S16();
    }
  }
  return true;
}

bool CAnimationFile::ReadSounds(Reader& in) {
  const int tracks = in.U8();
  // Each track holds at least its name's NUL, its loop byte and one kind byte per frame.
  if (static_cast<uint64_t>(tracks) * (static_cast<uint64_t>(m_frameCount) + 2) > in.Left()) {
    Qor::DebugPrintf("Animation %s: %d sound tracks do not fit in the file\n", m_name.c_str(), tracks);
    return false;
  }
  m_soundTrackCount = tracks;
  m_soundNames.assign(static_cast<size_t>(tracks), std::string());
  m_soundLoops.assign(static_cast<size_t>(tracks), false);
  const size_t frameCount = static_cast<size_t>(m_frameCount);
  m_soundKinds.assign(static_cast<size_t>(tracks), std::vector<uint8_t>(frameCount, 0));
  m_sounds.Reset(static_cast<size_t>(tracks));
  for (size_t s = 0; s < static_cast<size_t>(tracks); ++s) {
    if (GiveUp(m_name)) return false;
    m_soundNames[s] = in.String();
    m_soundLoops[s] = in.U8() != 0;
    for (size_t f = 0; f < frameCount && !in.AtEnd(); ++f) {
      const uint8_t kind = in.U8();
      m_soundKinds[s][f] = kind;
      if (kind == 0) continue;
      SOUND& sound = m_sounds.Add(s, f, in.Reach(f + 1, frameCount));
      sound.volume = in.U8();
      if (sound.volume == 255) sound.volume = 1;
      const uint8_t pan = in.U8();
      if (pan == 240) {
        sound.pan = SOUND::kPanFromAnchor + in.U8();
      } else if (pan == 255) {
        sound.pan = SOUND::kPanUnchanged;
      } else {
        sound.pan = (static_cast<int32_t>(pan) - 100) * 100;
      }
      sound.frequency = in.U8();
    }
  }
  return true;
}

void CAnimationFile::ReadTarget(Reader& in) {
  m_hasTarget = in.U8() != 0;
  if (!m_hasTarget) return;
  // The kinds stop where the bytes do: the frames past them are of kind 0 (no record).
  const size_t frames = in.Reach(0, static_cast<size_t>(m_frameCount));
  m_targetKinds.assign(frames, 0);
  m_targets.Reset(1);
  for (size_t f = 0; f < frames && !in.AtEnd(); ++f) {
    const uint8_t kind = in.U8();
    m_targetKinds[f] = kind;
    if (kind == kTargetCopy) {
      m_targets.Repeat(0, f, frames);
      continue;
    }
    if (kind != kTargetFull) continue;
    TARGET& target = m_targets.Add(0, f, frames);
    target.placePercent = in.S8();
    target.x = in.S16();
    target.y = in.S16();
    target.scaleAnchor = in.U8();
    target.scaleX = in.S16();
    target.scaleY = in.S16();
    target.rotationAnchor = in.U8();
    target.rotation = 2 * in.U8();
    target.color = in.U32();
    target.colorOp = in.S8();
    target.blendType = in.S8();
    target.hidePlainDraws = in.U8();
    if (target.hidePlainDraws != 0) {
      target.spare1 = in.S8();
      target.spare2 = in.S8();
    } else {
      target.spare1 = 0;
      target.spare2 = 0;
    }
  }
}

void CAnimationFile::ReadBack(Reader& in) {
  m_hasBack = in.U8() != 0;
  if (!m_hasBack) return;
  const size_t frames = in.Reach(0, static_cast<size_t>(m_frameCount));
  m_backKinds.assign(frames, 0);
  m_backs.Reset(1);
  for (size_t f = 0; f < frames && !in.AtEnd(); ++f) {
    const uint8_t kind = in.U8();
    m_backKinds[f] = kind;
    if (kind == 0) continue;
    BACK& back = m_backs.Add(0, f, frames);
    if (kind % 2 == 1) {
      back.x = in.S8();
      back.y = in.S8();
    }
    if (kind == 2 || kind == 3) {
      back.color = in.U32();
      back.blendType = in.S8();
    }
  }
}

uint8_t CAnimationFile::GetTargetKind(int frame) const {
  if (!m_hasTarget || frame < 0 || static_cast<size_t>(frame) >= m_targetKinds.size()) return 0;
  return m_targetKinds[static_cast<size_t>(frame)];
}

CAnimationFile::TargetPtr CAnimationFile::GetTarget(int frame) const {
  return m_hasTarget ? m_targets.Get(0, Index(frame)) : nullptr;
}
