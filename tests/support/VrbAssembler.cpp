/*
 * Assembles test scripts in the VRB layout. VrbFunction gathers one function's bytecode in
 * little-endian order and remembers label positions and the jumps that name them. It resolves
 * those jumps only in Bytes, so a label may come after its jump. VrbScript collects functions,
 * variable counts, class kinds and event records. Build lays them out as a header, the counts, the
 * kinds, a table of each function's offset in the code, the records and then the code.
 */
#include "tests/support/VrbAssembler.h"

#include <stdexcept>

#include "tests/support/ByteWriter.h"

namespace QorTest {

VrbFunction& VrbFunction::U8(uint8_t v) {
  m_code.push_back(v);
  return *this;
}

VrbFunction& VrbFunction::I16(int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  return U8(static_cast<uint8_t>(u)).U8(static_cast<uint8_t>(u >> 8));
}

VrbFunction& VrbFunction::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  return *this;
}

VrbFunction& VrbFunction::Text(const std::string& text) {
  m_code.insert(m_code.end(), text.begin(), text.end());
  return U8(0);
}

VrbFunction& VrbFunction::Label(const std::string& name) {
  m_labels[name] = m_code.size();
  return *this;
}

VrbFunction& VrbFunction::JumpTo(uint8_t op, const std::string& label) {
  Op(op);
  // The operand starts as four zero bytes, and its position is kept for Bytes to fill in.
  m_fixups.emplace_back(m_code.size(), label);
  return U32(0);
}

std::vector<uint8_t> VrbFunction::Bytes() const {
  std::vector<uint8_t> code = m_code;
  for (const auto& [position, label] : m_fixups) {
    auto it = m_labels.find(label);
    if (it == m_labels.end()) throw std::logic_error("unknown label " + label);
    // Offsets count from the end of the operand. An operand at 10 and a label at 30 give 16; a
    // label at 2 gives -12, stored as 0xFFFFFFF4.
    const uint32_t offset = static_cast<uint32_t>(it->second) - static_cast<uint32_t>(position + 4);
    for (int i = 0; i < 4; ++i) code[position + i] = static_cast<uint8_t>(offset >> (8 * i));
  }
  ByteWriter out;
  // The first word holds the parameter count in its low 15 bits and the returns flag in bit 15.
  // Two parameters with a return value give 0x8002.
  out.U16(static_cast<uint16_t>((m_params & 0x7FFF) | (m_returns ? 0x8000 : 0))).I16(m_locals).Bytes(code);
  return out.Data();
}

std::vector<uint8_t> VrbEventRecord::Bytes() const {
  ByteWriter out;
  out.U16(x).U16(y).U8(floor).U8(priorityType).I32(startFunction).I32(endFunction);
  out.U16(static_cast<uint16_t>(pages.size()));
  for (const auto& page : pages) {
    // Pages go back to back with no count of their own.
    for (int32_t f : page) out.I32(f);
  }
  return out.Data();
}

VrbScript& VrbScript::Counts(int16_t ints, int16_t bools, int16_t strings, int16_t intArrays, int16_t boolArrays,
                             int16_t stringArrays) {
  // Slot 3, the class count, is left to ClassKinds and RawCount.
  m_counts[0] = ints;
  m_counts[1] = bools;
  m_counts[2] = strings;
  m_counts[4] = intArrays;
  m_counts[5] = boolArrays;
  m_counts[6] = stringArrays;
  return *this;
}

VrbScript& VrbScript::ClassKinds(std::vector<uint8_t> kinds) {
  m_kinds = std::move(kinds);
  // A class count set through RawCount wins, whichever of the two calls comes first.
  if (!m_classCountOverridden) m_counts[3] = static_cast<int16_t>(m_kinds.size());
  return *this;
}

VrbScript& VrbScript::RawCount(int index, int16_t value) {
  m_counts.at(static_cast<size_t>(index)) = value;
  if (index == 3) m_classCountOverridden = true;
  return *this;
}

VrbFunction& VrbScript::Function(uint16_t params, int16_t locals, bool returnsValue) {
  return m_functions.emplace_back(params, locals, returnsValue);
}

VrbScript& VrbScript::EntryOffset(size_t function, uint32_t offset) {
  // This replaces the computed entry when Build runs. An index past the last function makes Build
  // throw.
  m_entryOverrides[function] = offset;
  return *this;
}

VrbScript& VrbScript::TrailingCode(const std::vector<uint8_t>& bytes) {
  // These bytes follow every function, so no entry points at them unless overridden.
  m_trailing.insert(m_trailing.end(), bytes.begin(), bytes.end());
  return *this;
}

VrbScript& VrbScript::EmptySlot() {
  // Each record starts with a marker: 0x00 for an empty slot, 0xFF for a numbered event, 0x0E for
  // an unnumbered one. EventBytes adds bytes with no marker.
  m_records.push_back(0x00);
  return *this;
}

VrbScript& VrbScript::NumberedEvent(const VrbEventRecord& record) {
  m_records.push_back(0xFF);
  auto bytes = record.Bytes();
  m_records.insert(m_records.end(), bytes.begin(), bytes.end());
  return *this;
}

VrbScript& VrbScript::UnnumberedEvent(const VrbEventRecord& record) {
  m_records.push_back(0x0E);
  auto bytes = record.Bytes();
  m_records.insert(m_records.end(), bytes.begin(), bytes.end());
  return *this;
}

VrbScript& VrbScript::EventBytes(const std::vector<uint8_t>& bytes) {
  m_records.insert(m_records.end(), bytes.begin(), bytes.end());
  return *this;
}

std::vector<uint8_t> VrbScript::Build() const {
  std::vector<uint8_t> code;
  std::vector<uint32_t> entries;
  for (const auto& function : m_functions) {
    entries.push_back(static_cast<uint32_t>(code.size()));
    auto bytes = function.Bytes();
    code.insert(code.end(), bytes.begin(), bytes.end());
  }
  code.insert(code.end(), m_trailing.begin(), m_trailing.end());
  // Overrides apply once all offsets are known, so they can point anywhere, even outside the code.
  for (const auto& [function, offset] : m_entryOverrides) entries.at(function) = offset;

  ByteWriter out;
  out.U16(4).U16(1);
  for (int16_t count : m_counts) out.I16(count);
  out.Bytes(m_kinds);
  out.I16(static_cast<int16_t>(entries.size()));
  for (uint32_t entry : entries) out.U32(entry);
  // The records' size is given in bytes, not as a count of records.
  out.U32(static_cast<uint32_t>(m_records.size()));
  out.Bytes(m_records);
  out.Bytes(code);
  return out.Data();
}

}  // namespace QorTest
