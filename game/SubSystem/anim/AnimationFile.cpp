#include "game/SubSystem/anim/AnimationFile.h"

#include <boost/make_shared.hpp>

#include "game/Core/File.h"
#include "game/Core/GDebug.h"
#include "game/Core/Path.h"
#include "game/Drawing/TextureLoader.h"

// Reads little-endian values from the file's bytes. Past the end every value reads as zero (a
// file that ends early still loads), and nothing is ever read outside the bytes.
class CAnimationFile::Reader {
public:
  Reader(const uint8_t* data, size_t size) : m_data(data), m_size(data != nullptr ? size : 0) {}

  size_t Left() const { return m_size - m_position; }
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
  // Every frame of every thread takes at least its kind byte: a count the bytes cannot back is
  // refused before the tables are made.
  if (static_cast<uint64_t>(m_threadCount) * static_cast<uint64_t>(m_frameCount) > in.Left()) {
    Qor::DebugPrintf("Animation %s: %d threads of %d frames do not fit in the file\n", m_name.c_str(), m_threadCount,
                     m_frameCount);
    return false;
  }
  m_cells.assign(static_cast<size_t>(m_threadCount), std::vector<CellPtr>(static_cast<size_t>(m_frameCount)));
  m_threadSources.assign(static_cast<size_t>(m_threadCount), 0);
  for (int t = 0; t < m_threadCount; ++t) {
    const int source = in.S8();
    if ((source >= 0 && source >= m_imageCount) || (source < 0 && -(source + 1) >= m_videoCount)) {
      Qor::DebugPrintf("Animation %s: thread %d draws from source %d, which the file does not name\n",
                       m_name.c_str(), t, source);
      return false;
    }
    m_threadSources[static_cast<size_t>(t)] = source;
    std::vector<CellPtr>& frames = m_cells[static_cast<size_t>(t)];
    for (int f = 0; f < m_frameCount; ++f) {
      const uint8_t kind = in.U8();
      if (kind == kCellCopy) {
        // An equal record: the records never change after loading, so the copy is shared.
        if (f > 0) frames[static_cast<size_t>(f)] = frames[static_cast<size_t>(f - 1)];
        continue;
      }
      if (kind != kCellFull) continue;
      auto cell = boost::make_shared<CELL>();
      cell->anchorPercent = in.S8();
      cell->anchorPosition = in.U8();
      Qor::SpriteQuad& q = cell->quad;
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
      cell->aimPercent = static_cast<int8_t>(in.U8());
      cell->colorOp = in.S8();
      cell->blendType = in.S8();
      cell->depth = in.S16();
      frames[static_cast<size_t>(f)] = std::move(cell);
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
  m_soundKinds.assign(static_cast<size_t>(tracks), std::vector<uint8_t>(static_cast<size_t>(m_frameCount), 0));
  m_sounds.assign(static_cast<size_t>(tracks), std::vector<SoundPtr>(static_cast<size_t>(m_frameCount)));
  for (size_t s = 0; s < static_cast<size_t>(tracks); ++s) {
    m_soundNames[s] = in.String();
    m_soundLoops[s] = in.U8() != 0;
    for (size_t f = 0; f < static_cast<size_t>(m_frameCount); ++f) {
      const uint8_t kind = in.U8();
      m_soundKinds[s][f] = kind;
      if (kind == 0) continue;
      auto sound = boost::make_shared<SOUND>();
      sound->volume = in.U8();
      if (sound->volume == 255) sound->volume = 1;
      const uint8_t pan = in.U8();
      if (pan == 240) {
        sound->pan = SOUND::kPanFromAnchor + in.U8();
      } else if (pan == 255) {
        sound->pan = SOUND::kPanUnchanged;
      } else {
        sound->pan = (static_cast<int32_t>(pan) - 100) * 100;
      }
      sound->frequency = in.U8();
      m_sounds[s][f] = std::move(sound);
    }
  }
  return true;
}

void CAnimationFile::ReadTarget(Reader& in) {
  m_hasTarget = in.U8() != 0;
  if (!m_hasTarget) return;
  // Bytes that cannot hold a kind byte per frame read as kind 0 (no record) from where they end.
  m_targetKinds.assign(static_cast<size_t>(m_frameCount), 0);
  m_targets.assign(static_cast<size_t>(m_frameCount), TargetPtr());
  for (size_t f = 0; f < static_cast<size_t>(m_frameCount) && in.Left() > 0; ++f) {
    const uint8_t kind = in.U8();
    m_targetKinds[f] = kind;
    if (kind == kTargetCopy) {
      if (f > 0) m_targets[f] = m_targets[f - 1];
      continue;
    }
    if (kind != kTargetFull) continue;
    auto target = boost::make_shared<TARGET>();
    target->placePercent = in.S8();
    target->x = in.S16();
    target->y = in.S16();
    target->scaleAnchor = in.U8();
    target->scaleX = in.S16();
    target->scaleY = in.S16();
    target->rotationAnchor = in.U8();
    target->rotation = 2 * in.U8();
    target->color = in.U32();
    target->colorOp = in.S8();
    target->blendType = in.S8();
    target->hidePlainDraws = in.U8();
    if (target->hidePlainDraws != 0) {
      target->spare1 = in.S8();
      target->spare2 = in.S8();
    } else {
      target->spare1 = 0;
      target->spare2 = 0;
    }
    m_targets[f] = std::move(target);
  }
}

void CAnimationFile::ReadBack(Reader& in) {
  m_hasBack = in.U8() != 0;
  if (!m_hasBack) return;
  m_backKinds.assign(static_cast<size_t>(m_frameCount), 0);
  m_backs.assign(static_cast<size_t>(m_frameCount), BackPtr());
  for (size_t f = 0; f < static_cast<size_t>(m_frameCount) && in.Left() > 0; ++f) {
    const uint8_t kind = in.U8();
    m_backKinds[f] = kind;
    if (kind == 0) continue;
    auto back = boost::make_shared<BACK>();
    if (kind % 2 == 1) {
      back->x = in.S8();
      back->y = in.S8();
    }
    if (kind == 2 || kind == 3) {
      back->color = in.U32();
      back->blendType = in.S8();
    }
    m_backs[f] = std::move(back);
  }
}

uint8_t CAnimationFile::GetTargetKind(int frame) const {
  if (!m_hasTarget || frame < 0 || static_cast<size_t>(frame) >= m_targetKinds.size()) return 0;
  return m_targetKinds[static_cast<size_t>(frame)];
}

CAnimationFile::TargetPtr CAnimationFile::GetTarget(int frame) const {
  if (!m_hasTarget || frame < 0 || static_cast<size_t>(frame) >= m_targets.size()) return TargetPtr();
  return m_targets[static_cast<size_t>(frame)];
}
