// CChipFile: a chip set, the picture material of a map. A ".chip" file names a few images and
// gives one record per chip that says how the chip is drawn, how it sorts against characters
// and how it blocks movement.
//
// Chip numbering, with N images: chips 0..N-2 are animated chips (chip c uses image c, whose
// frames lie side by side, each 96 pixels wide and made of 32 x 32 blocks three to a row);
// chips N-1..N+222 are the 224 blocks of the last image (the sheet), numbered row by row.
//
// File (little-endian): u16 0, u16 1, u8 image count N, N NUL-terminated image names (an empty
// name gives no image), then N + 223 records of 7 bytes: s8 priority type, u8 number, u8 blend
// type, u8 alpha, u8 pass bits, u16 animation wait.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "interfaces/QorPtr.h"

namespace Qor {
class CGDraw;
class ID3DTexture;
}  // namespace Qor

struct ChipRecord {
  // Which depth rule the chip sorts by (0, 1, 2; anything else sorts at the back).
  int32_t priorityType = 0;
  // A number the game gives the chip; scripts read it.
  uint32_t number = 0;
  // Qor::BlendType the chip is drawn with.
  uint32_t blendType = 0;
  // Opacity 0..255.
  uint32_t alpha = 0;
  // Bits 0..3: the chip blocks leaving or entering in passability direction 0 up, 1 down,
  // 2 right, 3 left; bits 4..7: for directions 0..3, the chip leaves the decision to the layers
  // below.
  uint32_t passBits = 0;
  // Animation frames of an animated chip (1 for all others).
  int32_t frameCount = 1;
  // Map frames each animation frame stays.
  uint32_t animationWait = 0;
};

class CChipFile {
public:
  // Records beyond the image count.
  static constexpr uint32_t kSheetChips = 224;
  static constexpr uint32_t kExtraRecords = kSheetChips - 1;
  static constexpr int32_t kFrameWidth = 96;
  static constexpr int32_t kBlockSize = 32;
  static constexpr uint32_t kImageBatchCapacity = 100;

  CChipFile();
  virtual ~CChipFile();
  CChipFile(const CChipFile&) = delete;
  CChipFile& operator=(const CChipFile&) = delete;

  // Reads a chip set of the "data/Chipset/" folder by its name ("0003.chip") into this empty
  // chip set. False when the file cannot be opened, has the wrong first words or ends early;
  // what was read before stays.
  bool Load(const std::string& name);
  // The same from the file's bytes.
  bool Parse(const uint8_t* data, size_t size);

  // The chip set's file path for a name.
  static std::string MakeChipSetPath(const std::string& name);

  size_t GetImageCount() const { return m_images.size(); }
  size_t GetRecordCount() const { return m_records.size(); }
  // The record of a chip; null beyond the records.
  const ChipRecord* GetRecord(uint32_t chip) const { return chip < m_records.size() ? &m_records[chip] : nullptr; }
  // The image a chip is drawn from (its own for an animated chip, else the sheet); null when
  // that slot has no image.
  Qor::ID3DTexture* GetChipTexture(uint32_t chip) const;
  Qor::ID3DTexture* GetImageTexture(size_t index) const;
  // Whether the chip is an animated chip (below N - 1).
  bool IsAnimatedChip(uint32_t chip) const {
    return m_images.size() > 1 && chip < static_cast<uint32_t>(m_images.size() - 1);
  }

private:
  struct Image {
    Qor::QorPtr<Qor::ID3DTexture> texture;
    // The image's own batch, made as the chip set format asks; the map draws its chips through
    // the layer's batch and uses the image only for its texture.
    boost::shared_ptr<Qor::CGDraw> drawer;
  };

  std::vector<Image> m_images;
  std::vector<ChipRecord> m_records;
};
