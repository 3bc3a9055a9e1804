/*
 * Builds a save file byte by byte in a ByteWriter. Each method appends one section in the order it
 * is called and returns the writer, so a test chains the calls in the file's own order. m_version,
 * fixed at construction, decides which fields appear: map draw flags from 14, an event's direction
 * map from 12 and a process's owner from 9. Block serves both variable blocks and cache entries,
 * Event both loose events and saved slots, and Packed every list of bools.
 */
#include "tests/support/SaveFileWriter.h"

namespace QorTest {

namespace {

// A 16-bit count comes first, then the bools eight to a byte, lowest bit first, with the last byte
// padded with zeros. For example, 10 bools give the count 10 and two bytes, and bool 9 lands in
// bit 1 of the second byte.
void Packed(ByteWriter& out, const std::vector<bool>& bits) {
  out.U16(static_cast<uint16_t>(bits.size()));
  for (size_t byte = 0; byte < (bits.size() + 7) / 8; ++byte) {
    uint8_t value = 0;
    for (size_t bit = 0; bit < 8 && byte * 8 + bit < bits.size(); ++bit) {
      if (bits[byte * 8 + bit]) value |= static_cast<uint8_t>(1u << bit);
    }
    out.U8(value);
  }
}

}  // namespace

SaveFileWriter& SaveFileWriter::Header(uint16_t magic) {
  m_bytes.U16(magic).U32(m_version);
  return *this;
}

// The sections come in a fixed order: ints, strings, packed bools, then int, string and bool
// arrays, then the object records. Each array section has its count of arrays, and every array has
// its own count.
SaveFileWriter& SaveFileWriter::Block(const SaveBlock& block, bool withClasses) {
  m_bytes.U16(static_cast<uint16_t>(block.ints.size()));
  for (int32_t v : block.ints) m_bytes.I32(v);
  m_bytes.U16(static_cast<uint16_t>(block.strings.size()));
  for (const auto& s : block.strings) m_bytes.CString(s);
  Packed(m_bytes, block.bools);
  m_bytes.U16(static_cast<uint16_t>(block.intArrays.size()));
  for (const auto& a : block.intArrays) {
    m_bytes.U16(static_cast<uint16_t>(a.size()));
    for (int32_t v : a) m_bytes.I32(v);
  }
  m_bytes.U16(static_cast<uint16_t>(block.stringArrays.size()));
  for (const auto& a : block.stringArrays) {
    m_bytes.U16(static_cast<uint16_t>(a.size()));
    for (const auto& s : a) m_bytes.CString(s);
  }
  m_bytes.U16(static_cast<uint16_t>(block.boolArrays.size()));
  for (const auto& a : block.boolArrays) Packed(m_bytes, a);
  // Without classes the object section is left out entirely, count included, rather than written
  // as zero.
  if (withClasses) {
    m_bytes.U16(static_cast<uint16_t>(block.objects.size()));
    for (const auto& record : block.objects) m_bytes.Bytes(record);
  }
  return *this;
}

SaveFileWriter& SaveFileWriter::Music(const std::string& name, int32_t volume, int32_t pan, int32_t speed,
                                      int32_t startMs, bool loop, int32_t loopStartMs) {
  m_bytes.CString(name).I32(volume).I32(pan).I32(speed).I32(startMs).U8(loop ? 1 : 0).I32(loopStartMs);
  return *this;
}

SaveFileWriter& SaveFileWriter::Counter(int32_t counter) {
  m_bytes.I32(counter);
  return *this;
}

SaveFileWriter& SaveFileWriter::ExclusiveStack(const std::vector<int32_t>& ids) {
  // Unlike a block's counts, this count is 32 bits.
  m_bytes.I32(static_cast<int32_t>(ids.size()));
  for (int32_t id : ids) m_bytes.I32(id);
  return *this;
}

SaveFileWriter& SaveFileWriter::Map(int16_t number, bool drawEvents, bool drawChips) {
  m_bytes.I16(number);
  // Before version 14 only the 16-bit number is written.
  if (m_version >= 14) m_bytes.U8(drawEvents ? 1 : 0).U8(drawChips ? 1 : 0);
  return *this;
}

SaveFileWriter& SaveFileWriter::CacheCount(uint16_t count) {
  m_bytes.U16(count);
  return *this;
}

SaveFileWriter& SaveFileWriter::CacheEntry(uint16_t number, const SaveBlock& block) {
  m_bytes.U16(number);
  return Block(block, true);
}

namespace {

class EventHeadWriter {
public:
  explicit EventHeadWriter(ByteWriter& bytes) : m_bytes(bytes) {}
  void Int(int32_t value) { m_bytes.I32(value); }
  void Float(float value) { m_bytes.F32(value); }
  void Bool(bool value) { m_bytes.U8(value ? 1 : 0); }
  void Reserved8() { m_bytes.Zeros(8); }

private:
  ByteWriter& m_bytes;
};

}  // namespace

SaveFileWriter& SaveFileWriter::Event(const SaveEvent& e) {
  // The copy is put at rest: its previous floor and registered cell are set to where the event
  // stands, whatever the caller filled in.
  EventFields f = e;
  f.previousFloor = e.floor;
  f.registeredX = e.x;
  f.registeredY = e.y;
  f.registeredFloor = e.floor;
  m_bytes.I32(e.number);
  EventHeadWriter head(m_bytes);
  // VisitEventHead chooses the head's fields for this version, and EventHeadWriter turns each one
  // into bytes. Ints and floats take 32 bits, bools one byte, and a reserved field eight zero
  // bytes.
  VisitEventHead(f, m_version, head);
  m_bytes.U8(0);   // no character
  m_bytes.I32(0);  // reserved list
  // Triggers are written with no count ahead of them.
  for (int32_t t : f.triggers) m_bytes.I32(t);
  if (m_version >= 12) {
    m_bytes.I32(static_cast<int32_t>(f.directionMap.size()));
    for (const auto& [key, value] : f.directionMap) m_bytes.I32(key).I32(value);
  }
  return *this;
}

SaveFileWriter& SaveFileWriter::SlotCount(uint16_t count) {
  m_bytes.U16(count);
  return *this;
}

SaveFileWriter& SaveFileWriter::EmptySlot() {
  // A slot is one marker byte: 0x00 when empty, or 0xFF when an event section follows.
  m_bytes.U8(0x00);
  return *this;
}

SaveFileWriter& SaveFileWriter::SavedSlot(const SaveEvent& event) {
  m_bytes.U8(0xFF);
  return Event(event);
}

SaveFileWriter& SaveFileWriter::ProcessCount(uint32_t count) {
  m_bytes.U32(count);
  return *this;
}

SaveFileWriter& SaveFileWriter::Process(const SaveProcess& p) {
  m_bytes.I32(p.id).U32(p.entry);
  m_bytes.U8(p.runNow ? 1 : 0).U8(p.firstTick ? 1 : 0).U8(p.global ? 1 : 0).U8(p.repeat ? 1 : 0);
  m_bytes.I32(0);
  m_bytes.I32(static_cast<int32_t>(p.stack.size()));
  // Each stack value is a zero kind byte followed by its 32-bit int.
  for (int32_t v : p.stack) m_bytes.U8(0).I32(v);
  m_bytes.I32(static_cast<int32_t>(p.frames.size()));
  for (const auto& f : p.frames) {
    m_bytes.U8(f.returnsValue ? 1 : 0).I32(f.params).I32(f.base).U32(f.function).I32(f.relativePc);
  }
  m_bytes.I32(static_cast<int32_t>(p.waits.size()));
  for (const auto& w : p.waits) m_bytes.Bytes(w);
  // Before version 9 the record ends with its waits.
  if (m_version >= 9) m_bytes.I32(p.owner);
  return *this;
}

}  // namespace QorTest
