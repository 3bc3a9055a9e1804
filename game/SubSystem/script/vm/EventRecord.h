// The map-event records of a map's compiled script. The block is a sequence of records, each
// a kind byte and its payload: 0x00 an empty numbered slot (no payload; it takes the next event
// number), 0x0E an unnumbered event, 0xFF a numbered event (taking the next number); any other
// kind byte is skipped, and a kind byte that is the block's last byte starts no record.
//
// A record: u16 x, u16 y, u8 floor, u8 priority type, u32 start function, u32 end function,
// u16 page count P, then P pages of six u32 function numbers (triggers 0 to 5).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct MapEventRecord {
  uint16_t x = 0;
  uint16_t y = 0;
  uint8_t floor = 0;
  uint8_t priorityType = 0;  // as stored; the event takes values above 5 as 0
  int32_t startFunction = -1;
  int32_t endFunction = -1;
  std::vector<std::array<int32_t, 6>> pages;
};

// The event number an unnumbered record registers under.
inline constexpr int kUnnumberedEvent = 0xFFFF;

struct MapEventSlot {
  int number = 0;  // the running event number, or kUnnumberedEvent
  size_t offset = 0;  // where the record's payload begins in the block
  MapEventRecord record;
};

// Reads one record's payload at the cursor, never past end; the cursor moves past it. False
// (cursor unchanged) when the payload runs past the end.
bool ReadMapEventRecord(const uint8_t*& cursor, const uint8_t* end, MapEventRecord& out);

// Walks the block in order and returns the events it describes, numbered as the script manager
// numbers them. A record that runs past the block ends the walk (the records before it stay).
// truncated, when given, tells whether that happened.
std::vector<MapEventSlot> WalkMapEventRecords(const uint8_t* block, size_t size, bool* truncated = nullptr);
