// A small assembler for compiled scripts (".vrb"): functions with labels and jumps, pushes,
// the variable forms, calls and map-event records, laid out in the exact container the
// run-time reads:
//   u16 magic 4, u16 version 1, seven i16 counts, class kinds, i16 function count, u32 entry
//   offsets (from the start of the bytecode), u32 event-record length, records, bytecode.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/SubSystem/script/vm/Opcodes.h"

namespace QorTest {

// Opcodes by name (the interpreter's own list).
namespace vrb = ::vrb;

// Scope code of the variable forms.
enum class VScope : uint8_t { Global = 0, Map = 1, Local = 3 };

// Function ids.
constexpr uint32_t GlobalFn(uint32_t index) { return 0x80000000u | index; }
constexpr uint32_t MapFn(uint32_t index) { return index; }

class VrbFunction {
public:
  VrbFunction(uint16_t params, int16_t locals, bool returnsValue)
      : m_params(params), m_locals(locals), m_returns(returnsValue) {}

  // Raw bytes.
  VrbFunction& Op(uint8_t op) { return U8(op); }
  VrbFunction& U8(uint8_t v);
  VrbFunction& I16(int16_t v);
  VrbFunction& U32(uint32_t v);
  VrbFunction& Text(const std::string& text);  // the bytes and a NUL

  // Pushes: an int (160 + u32), a string literal (168), a bool (176 / 184).
  VrbFunction& Int(int32_t v) { return Op(vrb::PushU32).U32(static_cast<uint32_t>(v)); }
  VrbFunction& Str(const std::string& text) { return Op(vrb::PushString).Text(text); }
  VrbFunction& Bool(bool v) { return Op(v ? vrb::PushTrue : vrb::PushFalse); }

  // A variable form (base + scope) with its i16 index.
  VrbFunction& Var(uint8_t base, VScope scope, int16_t index) {
    return Op(static_cast<uint8_t>(base + static_cast<uint8_t>(scope))).I16(index);
  }

  // Labels and jumps (47, 48, 49); the offset is relative to the byte after the operand.
  VrbFunction& Label(const std::string& name);
  VrbFunction& JumpTo(uint8_t op, const std::string& label);

  VrbFunction& Call(uint32_t functionId) { return Op(vrb::Call).U32(functionId); }
  VrbFunction& Return() { return Op(vrb::Return); }
  VrbFunction& Yield() { return Op(vrb::Yield); }

  // Header (u16 flags/params, i16 locals) followed by the code, labels resolved.
  std::vector<uint8_t> Bytes() const;
  size_t CodeSize() const { return m_code.size(); }

private:
  uint16_t m_params;
  int16_t m_locals;
  bool m_returns;
  std::vector<uint8_t> m_code;
  std::map<std::string, size_t> m_labels;
  std::vector<std::pair<size_t, std::string>> m_fixups;  // operand position, label
};

struct VrbEventRecord {
  uint16_t x = 0;
  uint16_t y = 0;
  uint8_t floor = 0;
  uint8_t priorityType = 0;
  int32_t startFunction = -1;
  int32_t endFunction = -1;
  std::vector<std::array<int32_t, 6>> pages;

  std::vector<uint8_t> Bytes() const;
};

class VrbScript {
public:
  // ints, bools, strings, int arrays, bool arrays, string arrays (the class count comes from
  // the kinds).
  VrbScript& Counts(int16_t ints, int16_t bools, int16_t strings, int16_t intArrays = 0, int16_t boolArrays = 0,
                    int16_t stringArrays = 0);
  VrbScript& ClassKinds(std::vector<uint8_t> kinds);
  // Overrides one raw count (0 ints .. 6 string arrays), e.g. with a negative value.
  VrbScript& RawCount(int index, int16_t value);

  // Appends a function (function number = order of creation). The reference stays valid.
  VrbFunction& Function(uint16_t params = 0, int16_t locals = 0, bool returnsValue = false);
  // Replaces a function's entry offset in the table.
  VrbScript& EntryOffset(size_t function, uint32_t offset);
  // Bytes appended after the functions.
  VrbScript& TrailingCode(const std::vector<uint8_t>& bytes);

  // Event records: kind 0x00 (empty numbered slot), 0xFF (numbered), 0x0E (unnumbered), raw bytes.
  VrbScript& EmptySlot();
  VrbScript& NumberedEvent(const VrbEventRecord& record);
  VrbScript& UnnumberedEvent(const VrbEventRecord& record);
  VrbScript& EventBytes(const std::vector<uint8_t>& bytes);

  std::vector<uint8_t> Build() const;
  std::string BuildString() const {
    auto bytes = Build();
    return std::string(bytes.begin(), bytes.end());
  }

private:
  std::array<int16_t, 7> m_counts {};
  std::vector<uint8_t> m_kinds;
  bool m_classCountOverridden = false;
  std::deque<VrbFunction> m_functions;
  std::map<size_t, uint32_t> m_entryOverrides;
  std::vector<uint8_t> m_trailing;
  std::vector<uint8_t> m_records;
};

}  // namespace QorTest
