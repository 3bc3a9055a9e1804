// A writer of save files for tests, in the layout of a given save version: header, variable
// blocks, music, process counter, exclusive stack, map number (with its draw flags from
// version 14), map-variable cache, event sections (without a character), numbered slots and
// process records (from version 9 with their owner event).
//
// Sections are written in the order the calls are made; the caller follows the file's order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/SubSystem/map/EventFields.h"
#include "tests/support/ByteWriter.h"

namespace QorTest {

// A variable block's contents (every count written as 16 bits).
struct SaveBlock {
  std::vector<int32_t> ints;
  std::vector<std::string> strings;
  std::vector<bool> bools;
  std::vector<std::vector<int32_t>> intArrays;
  std::vector<std::vector<std::string>> stringArrays;
  std::vector<std::vector<bool>> boolArrays;
  // Raw object records (each beginning with its kind byte); written only with classes.
  std::vector<std::vector<uint8_t>> objects;
};

// An event's section (without a character): its number and the fields the program saves. The
// event is written at rest: its previous floor and its registered cell are those it stands on.
struct SaveEvent : EventFields {
  int32_t number = -1;
};

// A process record with int values on its stack and its frames and waits as raw records.
struct SaveProcess {
  int32_t id = 1;
  uint32_t entry = 0x80000000u;
  bool runNow = false;
  bool firstTick = false;
  bool global = true;
  bool repeat = false;
  std::vector<int32_t> stack;
  struct Frame {
    bool returnsValue = false;
    int32_t params = 0;
    int32_t base = 0;
    uint32_t function = 0x80000000u;
    int32_t relativePc = 4;
  };
  std::vector<Frame> frames;
  std::vector<std::vector<uint8_t>> waits;  // each: kind byte and record
  int32_t owner = -2;
};

class SaveFileWriter {
public:
  explicit SaveFileWriter(uint32_t version = 18) : m_version(version) {}

  SaveFileWriter& Header(uint16_t magic = 5);
  SaveFileWriter& Block(const SaveBlock& block, bool withClasses = true);
  SaveFileWriter& Music(const std::string& name = "", int32_t volume = 0, int32_t pan = 0, int32_t speed = 0,
                        int32_t startMs = 0, bool loop = false, int32_t loopStartMs = 0);
  SaveFileWriter& Counter(int32_t counter);
  SaveFileWriter& ExclusiveStack(const std::vector<int32_t>& ids);
  // The map number and, from version 14, the two draw flags.
  SaveFileWriter& Map(int16_t number, bool drawEvents = true, bool drawChips = true);
  SaveFileWriter& CacheCount(uint16_t count);
  SaveFileWriter& CacheEntry(uint16_t number, const SaveBlock& block);
  SaveFileWriter& Event(const SaveEvent& event);
  SaveFileWriter& SlotCount(uint16_t count);
  SaveFileWriter& EmptySlot();
  SaveFileWriter& SavedSlot(const SaveEvent& event);
  SaveFileWriter& ProcessCount(uint32_t count);
  SaveFileWriter& Process(const SaveProcess& process);

  // Raw bytes (damaged files).
  ByteWriter& Raw() { return m_bytes; }
  std::vector<uint8_t> Bytes() const { return m_bytes.Data(); }
  std::string Str() const { return m_bytes.Str(); }

private:
  uint32_t m_version;
  ByteWriter m_bytes;
};

}  // namespace QorTest
