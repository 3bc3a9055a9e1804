// Reads arbitrary bytes as a compiled script, in full and header only, and walks its event
// records: no read may leave the buffers, and no count may make a huge allocation.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/SubSystem/script/vm/EventRecord.h"
#include "game/SubSystem/script/vm/ScriptFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so that a read one byte past the input is caught.
  std::vector<uint8_t> bytes(data, data + size);
  CScriptFile header;
  ParseScriptFile(bytes.data(), bytes.size(), header, true);
  CScriptFile file;
  ParseScriptFile(bytes.data(), bytes.size(), file, false);
  if (file.eventRecords) {
    bool truncated = false;
    WalkMapEventRecords(file.eventRecords->data(), file.eventRecords->size(), &truncated);
  }
  // The records may also lie anywhere: walk the raw input as a block.
  WalkMapEventRecords(bytes.data(), bytes.size());
  return 0;
}
