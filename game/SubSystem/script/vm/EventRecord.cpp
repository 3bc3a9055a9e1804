/*
 * Parses the binary map-event block. A walker scans kind bytes, keeps the running event number and
 * hands each payload to a reader that checks the fixed part and all pages fit before decoding any
 * field. Multi-byte fields are assembled byte by byte in little-endian order, so neither alignment
 * nor host byte order affects the result.
 */
#include "game/SubSystem/script/vm/EventRecord.h"

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int32_t I32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// The fixed part is x, y, floor, priority type, the two function numbers and the page count; each
// page is six 4-byte function numbers.
constexpr size_t kFixedPart = 16;
constexpr size_t kPageSize = 24;

}  // namespace

bool ReadMapEventRecord(const uint8_t*& cursor, const uint8_t* end, MapEventRecord& out) {
  // Testing cursor > end first keeps the subtraction from going negative.
  if (cursor > end || static_cast<size_t>(end - cursor) < kFixedPart) return false;
  const uint8_t* p = cursor;
  const size_t pageCount = U16(p + 14);
  // Two pages, for example, need 48 bytes after the fixed 16, 64 in all; with fewer bytes the
  // function returns before anything in out is written.
  if (static_cast<size_t>(end - cursor) - kFixedPart < pageCount * kPageSize) return false;
  out.x = U16(p);
  out.y = U16(p + 2);
  out.floor = p[4];
  out.priorityType = p[5];
  out.startFunction = I32(p + 6);
  out.endFunction = I32(p + 10);
  out.pages.resize(pageCount);
  p += kFixedPart;
  for (auto& page : out.pages) {
    for (int t = 0; t < 6; ++t, p += 4) page[t] = I32(p);
  }
  cursor = p;
  return true;
}

std::vector<MapEventSlot> WalkMapEventRecords(const uint8_t* block, size_t size, bool* truncated) {
  std::vector<MapEventSlot> slots;
  if (truncated != nullptr) *truncated = false;
  if (block == nullptr) return slots;
  const uint8_t* cursor = block;
  const uint8_t* end = block + size;
  int number = 0;
  // A kind byte that is the block's last byte starts no record.
  while (end - cursor > 1) {
    const uint8_t kind = *cursor++;
    // An empty slot uses up a number but adds no entry to the result.
    if (kind == 0x00) {
      ++number;
      continue;
    }
    if (kind != 0x0E && kind != 0xFF) continue;
    MapEventSlot slot;
    // The number is taken before the increment, so the first 0xFF record after two 0x00 bytes gets
    // number 2.
    slot.number = kind == 0xFF ? number : kUnnumberedEvent;
    slot.offset = static_cast<size_t>(cursor - block);
    if (!ReadMapEventRecord(cursor, end, slot.record)) {
      if (truncated != nullptr) *truncated = true;
      // A short record ends the walk without advancing the number, and no later bytes are scanned.
      break;
    }
    if (kind == 0xFF) ++number;
    slots.push_back(std::move(slot));
  }
  return slots;
}
