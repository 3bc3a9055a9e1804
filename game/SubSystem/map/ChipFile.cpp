/*
 * Reads a chip-set file into images and per-chip records, then answers which texture and record a
 * chip uses. Load builds the file path and hands the bytes to Parse, which checks the two header
 * words, loads one texture and one draw batch for each named image, then fills the records.
 * Records whose chip is animated also set their image's blend mode and take their frame count from
 * the image width. GetChipTexture relies on the image list Parse built: it gives an animated chip
 * its own image and every other chip the last image.
 */
#include "game/SubSystem/map/ChipFile.h"

#include <algorithm>
#include <array>
#include <boost/make_shared.hpp>

#include "game/Core/File.h"
#include "game/Drawing/GDraw.h"
#include "game/SubSystem/map/MapGraphics.h"
#include "interfaces/IQorD3D.h"
#include "platform/files/GameFiles.h"

CChipFile::CChipFile() = default;
CChipFile::~CChipFile() = default;

std::string CChipFile::MakeChipSetPath(const std::string& name) {
  return Qor::Platform::GetGameRoot() + "data/Chipset/" + name;
}

bool CChipFile::Load(const std::string& name) {
  Qor::CFile file;
  if (!file.Open(MakeChipSetPath(name))) return false;
  return Parse(file.GetData(), file.GetSize());
}

bool CChipFile::Parse(const uint8_t* data, size_t size) {
  // A null buffer counts as empty, so the atEnd check below rejects it.
  if (data == nullptr) size = 0;
  size_t pos = 0;
  auto atEnd = [&] { return pos >= size; };
  // Reads a little-endian 16-bit word; bytes 01 00 give 1, and a lone last byte is taken as the
  // low byte with a zero high byte.
  auto word = [&](uint16_t& out) {
    if (atEnd()) return false;
    out = data[pos++];
    if (!atEnd()) out = static_cast<uint16_t>(out | (data[pos++] << 8));
    return true;
  };

  if (atEnd()) return false;
  uint16_t value = 0xFFFF;
  if (!word(value) || value != 0 || atEnd()) return false;
  value = 0xFFFF;
  if (!word(value) || value != 1 || atEnd()) return false;

  // The count is a single byte, so a chip set holds at most 255 images.
  const uint8_t imageCount = data[pos++];
  m_images.resize(imageCount);
  for (Image& image : m_images) {
    if (atEnd()) return false;
    const size_t begin = pos;
    while (pos < size && data[pos] != 0) ++pos;
    const std::string imageName(reinterpret_cast<const char*>(data + begin), pos - begin);
    // Skips the terminating NUL; a name that runs to the end of the data has none to skip.
    if (pos < size) ++pos;
    // An empty name leaves the slot with neither texture nor batch, so its chips later resolve to
    // a null texture.
    if (imageName.empty()) continue;
    image.texture = MapGraphics::LoadTexture(Qor::Platform::GetGameRoot() + imageName);
    image.drawer = boost::make_shared<Qor::CGDraw>(kImageBatchCapacity, image.texture);
  }

  // With 3 images this is 3 + 223 = 226 records.
  const size_t recordCount = m_images.size() + kExtraRecords;
  m_records.resize(recordCount);
  // Signed so that a chip set with no images gives -1 and no record is treated as animated.
  const int64_t animatedChips = static_cast<int64_t>(m_images.size()) - 1;
  for (size_t c = 0; c < recordCount; ++c) {
    if (atEnd()) return false;
    // A record cut short by the end of the file keeps zeros in its missing bytes.
    std::array<uint8_t, 7> bytes {};
    const size_t n = std::min(bytes.size(), size - pos);
    std::copy(data + pos, data + pos + n, bytes.begin());
    pos += n;
    ChipRecord& record = m_records[c];
    record.priorityType = static_cast<int8_t>(bytes[0]);
    record.number = bytes[1];
    record.blendType = bytes[2];
    record.alpha = bytes[3];
    record.passBits = bytes[4];
    record.animationWait = static_cast<uint32_t>(bytes[5] | (bytes[6] << 8));
    record.frameCount = 1;
    // Only animated chips whose image loaded get a blend mode and a frame count; a 288-pixel-wide
    // image gives 288 / 96 = 3 frames, and anything narrower than one frame still counts as 1.
    if (static_cast<int64_t>(c) < animatedChips && m_images[c].texture) {
      m_images[c].drawer->SetBlendMode(Qor::COLOR_OP_MODULATE, true, static_cast<int32_t>(record.blendType));
      const int32_t frames = static_cast<int32_t>(MapGraphics::GetWidth(m_images[c].texture.Get()) / kFrameWidth);
      record.frameCount = frames > 0 ? frames : 1;
    }
  }
  return true;
}

Qor::ID3DTexture* CChipFile::GetImageTexture(size_t index) const {
  return index < m_images.size() ? m_images[index].texture.Get() : nullptr;
}

Qor::ID3DTexture* CChipFile::GetChipTexture(uint32_t chip) const {
  if (m_images.empty()) return nullptr;
  // Chips past the animated range, and every chip when there is only one image, are drawn from the
  // last image.
  return GetImageTexture(IsAnimatedChip(chip) ? chip : m_images.size() - 1);
}
