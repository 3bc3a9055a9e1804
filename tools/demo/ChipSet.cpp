#include "tools/demo/ChipSet.h"

#include <stdexcept>
#include <string>

#include "tests/support/MapWriter.h"

namespace Demo {

namespace {

constexpr uint8_t kBlockAll = 0x0F;      // pass bits: no leaving or entering in any direction
constexpr uint8_t kLeaveToBelow = 0xF0;  // pass bits: the layers below decide
// Priority type that sorts a chip by its cell's bottom edge, as a character standing on the
// cell: the tree's crown covers the characters that stand behind the tree (in the crown's cell
// and above) and is covered by those in front of it.
constexpr int8_t kByBottomEdge = 2;
// Frames of the map's counter that each water frame stays.
constexpr uint16_t kWaterWait = 20;

}  // namespace

Tile TileOf(char letter) {
  switch (letter) {
    case '.': return {SheetChip(Block::Grass), {}};
    case ',': return {SheetChip(Block::Flowers), {}};
    case ':': return {SheetChip(Block::Path), {}};
    case 's': return {SheetChip(Block::Sand), {}};
    case '~': return {kWaterChip, {}, false, true};
    case '=': return {kWaterChip, SheetChip(Block::Bridge)};
    case '#': return {SheetChip(Block::StoneWall), {}, false, true};
    case 'R': return {SheetChip(Block::Roof), {}, false, true};
    case 'H': return {SheetChip(Block::HouseWall), {}, false, true};
    case 'C': return {SheetChip(Block::CaveMouth), {}, false, true};
    case 'f': return {SheetChip(Block::Fence), {}, false, true};
    case 'o': return {SheetChip(Block::Rock), {}, false, true};
    case 'b': return {SheetChip(Block::Bush), {}, false, true};
    case 'T': return {SheetChip(Block::TreeTrunk), {}, true, true};
    case 'S': return {SheetChip(Block::ShrineFloor), {}};
    case 'P': return {SheetChip(Block::Pillar), {}, false, true};
    case 'M': return {SheetChip(Block::CircleOnTiles), {}, false, true};
    case 'm': return {SheetChip(Block::CircleOnGrass), {}, false, true};
    default: throw std::invalid_argument(std::string("unknown map letter '") + letter + "'");
  }
}

bool IsBlocking(uint8_t chip) {
  switch (chip) {
    case kWaterChip:
    case SheetChip(Block::StoneWall):
    case SheetChip(Block::Roof):
    case SheetChip(Block::HouseWall):
    case SheetChip(Block::Fence):
    case SheetChip(Block::Rock):
    case SheetChip(Block::Bush):
    case SheetChip(Block::TreeTrunk):
    case SheetChip(Block::Pillar):
      return true;
    default:
      return false;
  }
}

std::vector<uint8_t> ChipSetFile() {
  QorTest::ChipSetWriter chips;
  chips.Image(kWaterPicture).Image(kSheetPicture);
  for (size_t chip = 0; chip < chips.RecordCount(); ++chip) {
    QorTest::ChipRecordBytes record;
    record.number = static_cast<uint8_t>(chip);
    if (IsBlocking(static_cast<uint8_t>(chip))) record.passBits = kBlockAll;
    if (chip == kWaterChip) record.animationWait = kWaterWait;
    if (chip == SheetChip(Block::TreeCrown)) {
      record.passBits = kLeaveToBelow;
      record.priorityType = kByBottomEdge;
    }
    chips.Record(chip, record);
  }
  return chips.Bytes();
}

}  // namespace Demo
