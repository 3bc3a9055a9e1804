// What a script run leaves that a player, a save or the log can see, for comparing two runs of
// the same script: the global variables, the map variables of every map visited, each live
// process's record with its frames' pcs and its stack size, the log and the halt. Beside it, the
// same state as readable text, for a report of where two runs differ.
#pragma once

#include <cstdio>
#include <string>

#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/variables/VelVariable.h"
#include "game/SubSystem/script/vm/VelProcess.h"

namespace QorTest {

struct ScriptOutcome {
  std::string globals;
  std::string maps;
  std::string processes;
  std::string log;
  bool halted = false;
  bool operator==(const ScriptOutcome&) const = default;
};

// The outcome of the manager's run so far, with the log text read by the caller.
inline ScriptOutcome CaptureOutcome(CScriptManager& manager, std::string log) {
  auto bytes = [](const Qor::CSaveStream& stream) {
    return std::string(stream.GetData().begin(), stream.GetData().end());
  };
  ScriptOutcome out;
  Qor::CSaveStream globals;
  if (CVelVariable* block = manager.GetGlobalVariables()) block->Serialize(globals, true);
  out.globals = bytes(globals);
  for (const auto& [number, block] : manager.GetMapVariableCache()) {
    Qor::CSaveStream map;
    if (block) block->Serialize(map, true);
    out.maps += "map " + std::to_string(number) + ": " + bytes(map) + "\n";
  }
  // Ids are given in order from 1; a run that starts thousands of processes is cut here.
  for (uint32_t id = 1; id <= manager.GetProcessCounter() && id < 1000; ++id) {
    boost::shared_ptr<CVelProcess> process = manager.FindProcess(static_cast<int>(id));
    if (!process) continue;
    Qor::CSaveStream record;
    process->Serialize(record);
    out.processes += "process " + std::to_string(id) + ": " + bytes(record);
    for (const CallFrame& frame : process->GetFrames()) out.processes += " pc " + std::to_string(frame.pc);
    out.processes += " stack " + std::to_string(process->GetStack().size()) + "\n";
  }
  out.log = std::move(log);
  out.halted = manager.IsHalted();
  return out;
}

// ---- The same state as text ---------------------------------------------------------------------

// A text as a quoted string (other bytes as \xHH), cut after 60 bytes.
inline std::string DescribeText(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size() && i < 60; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  out += text.size() > 60 ? "\"... (" + std::to_string(text.size()) + " bytes)" : "\"";
  return out;
}

// A function id as the program generator names functions: G (global) or M (map) and its number.
inline std::string DescribeFunction(uint32_t id) {
  return ((id & 0x80000000u) != 0 ? "G" : "M") + std::to_string(id & 0x7FFFFFFFu);
}

inline std::string DescribeReference(const VariableRef& ref) {
  static const char* const kTypes[] = {"int", "bool", "str", "object"};
  static const char* const kScopes[] = {"global", "map", "local", "map(3)"};
  std::string out = std::string("ref ") + kTypes[ref.GetType()] + " " + kScopes[ref.GetScope()] + " " +
                    std::to_string(ref.GetIndex());
  if (ref.IsArrayForm()) out += ref.element == -1 ? "[]" : "[" + std::to_string(ref.element) + "]";
  return out;
}

template <class Array, class Each>
std::string DescribeArray(const Array& array, Each each) {
  std::string out = "[";
  for (size_t i = 0; i < array.size() && i < 24; ++i) out += (i > 0 ? ", " : "") + each(array[i]);
  if (array.size() > 24) out += ", ...";
  return out + "] (" + std::to_string(array.size()) + ")";
}

inline std::string DescribeValue(Variant& value) {
  if (const int32_t* i = value.IfInt()) return std::to_string(*i);
  if (const bool* b = value.IfBool()) return *b ? "true" : "false";
  if (const VelString* s = value.IfString()) return *s ? DescribeText(**s) : "(no text)";
  if (const VariableRef* ref = value.IfReference()) return DescribeReference(*ref);
  if (IntArrayPtr* a = value.IfInts()) {
    return *a ? "int" + DescribeArray(**a, [](int32_t v) { return std::to_string(v); }) : "int[] (none)";
  }
  if (BoolArrayPtr* a = value.IfBools()) {
    return *a ? "bool" + DescribeArray(**a, [](bool v) { return std::string(v ? "1" : "0"); }) : "bool[] (none)";
  }
  if (StringArrayPtr* a = value.IfStrings()) {
    return *a ? "str" + DescribeArray(**a, [](const VelString& v) { return DescribeText(*v); }) : "str[] (none)";
  }
  return "object";
}

// A block's variables, one to a line, named as the program generator names them (prefix g or m).
inline std::string DescribeBlock(const CVelVariable& block, const std::string& prefix) {
  std::string out;
  for (size_t i = 0; i < block.ints.size(); ++i)
    out += prefix + "i" + std::to_string(i) + " = " + std::to_string(block.ints[i]) + "\n";
  for (size_t i = 0; i < block.bools.size(); ++i)
    out += prefix + "b" + std::to_string(i) + " = " + (block.bools[i] ? "true\n" : "false\n");
  for (size_t i = 0; i < block.strings.size(); ++i) {
    out += prefix + "s" + std::to_string(i) + " = " + DescribeText(*block.strings[i]) + "\n";
  }
  for (size_t i = 0; i < block.intArrays.size(); ++i) {
    out += prefix + "ia" + std::to_string(i) + " = " +
           DescribeArray(block.intArrays[i], [](int32_t v) { return std::to_string(v); }) + "\n";
  }
  for (size_t i = 0; i < block.boolArrays.size(); ++i) {
    out += prefix + "ba" + std::to_string(i) + " = " +
           DescribeArray(block.boolArrays[i], [](bool v) { return std::string(v ? "1" : "0"); }) + "\n";
  }
  for (size_t i = 0; i < block.stringArrays.size(); ++i) {
    out += prefix + "sa" + std::to_string(i) + " = " +
           DescribeArray(block.stringArrays[i], [](const VelString& v) { return DescribeText(*v); }) + "\n";
  }
  return out;
}

// Variables, processes (frames with function, pc and first local; the stack's values) and halt,
// as lines of text.
inline std::string DescribeScriptState(CScriptManager& manager) {
  std::string out;
  if (CVelVariable* block = manager.GetGlobalVariables()) out += DescribeBlock(*block, "g");
  for (const auto& [number, block] : manager.GetMapVariableCache()) {
    out += "map " + std::to_string(number) + ":\n";
    if (block) out += DescribeBlock(*block, "m");
  }
  for (uint32_t id = 1; id <= manager.GetProcessCounter() && id < 1000; ++id) {
    boost::shared_ptr<CVelProcess> process = manager.FindProcess(static_cast<int>(id));
    if (!process) continue;
    out += "process " + std::to_string(id) + " (" + DescribeFunction(process->GetEntryFunction()) +
           (process->IsRepeat() ? ", repeats" : "") + "):";
    for (const CallFrame& frame : process->GetFrames()) {
      out += " " + DescribeFunction(frame.functionId) + " pc " + std::to_string(frame.pc) + " base " +
             std::to_string(frame.base) + ";";
    }
    ValueStack& stack = process->GetStack();
    out += " stack of " + std::to_string(stack.size()) + "\n";
    for (size_t i = 0; i < stack.size() && i < 64; ++i) {
      out += "  [" + std::to_string(i) + "] " + DescribeValue(stack[i]) + "\n";
    }
  }
  out += manager.IsHalted() ? "halted\n" : "running\n";
  return out;
}

}  // namespace QorTest
