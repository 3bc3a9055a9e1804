// CVelProcess: one running script. A compiled script is bytecode for a stack machine; each
// process has its own value stack, call frames and waits, and its task gives it one tick per
// frame (Run). A tick passes the exclusive-process gate, runs the waits, then runs opcodes until
// one of them ends the tick.
//
// Malformed bytecode never makes a tick read outside the code: operands past the end read as
// zero, a function whose header lies outside the code is not called, and running off the end
// of the code ends the process.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string_view>
#include <vector>

#include "game/SubSystem/script/vm/ScriptFile.h"
#include "game/SubSystem/script/vm/ValueStack.h"
#include "game/SubSystem/script/vm/Variant.h"

class CTaskEventBase;
class CVelMiniProcess;
class CVelVariable;
namespace Qor {
class CSaveStream;
}

// Where a function begins: the code that holds it and the offset of its header in that code.
// Empty code means the function does not exist.
struct CodePosition {
  ByteArrayPtr code;
  uint32_t entry = 0;
};

// A map script's code and function table. A process can be bound to the map script that was
// current when it was made (an event's functions run against the script that made the event,
// even after the map has changed); an unbound process resolves map functions against the
// current map script.
struct MapScriptRef {
  ByteArrayPtr code;
  FunctionTablePtr functions;
};

// The code a frame runs. A frame made from an owning pointer keeps the bytes alive; a frame called
// from the same code as the frame below it borrows them by plain pointer (frames leave in stack
// order, so the frame below outlives it), which keeps a call free of atomic reference counts.
class FrameCode {
public:
  FrameCode() = default;
  FrameCode(const ByteArrayPtr& owner) : m_owner(owner), m_code(owner.get()) {}  // NOLINT: frames take owners
  FrameCode(ByteArrayPtr&& owner) : m_owner(std::move(owner)), m_code(m_owner.get()) {}  // NOLINT
  // Borrows code in place of an empty FrameCode (a new frame's).
  void Borrow(const ByteArray* code) { m_code = code; }
  const ByteArray* get() const { return m_code; }
  // The owning pointer; empty when the frame borrows.
  const ByteArrayPtr& Owner() const { return m_owner; }
  const ByteArray& operator*() const { return *m_code; }
  const ByteArray* operator->() const { return m_code; }
  explicit operator bool() const { return m_code != nullptr; }
  friend bool operator==(const FrameCode& a, const FrameCode& b) { return a.m_code == b.m_code; }

private:
  ByteArrayPtr m_owner;
  const ByteArray* m_code = nullptr;
};

struct CallFrame {
  CallFrame() = default;
  // A frame for function functionId, whose header is at entry of the code (bytes, size) and begins
  // with word (the parameter count in its low 15 bits, the flag for a returned value in its top
  // bit): its parameters are the top values of a stack of n, and it runs from the byte after the
  // header. It borrows the code of the frame below (none: the caller gives it its code).
  CallFrame(uint32_t functionId_, uint16_t word, size_t n, uint32_t entry_, const ByteArray* borrowed,
            const uint8_t* steps_, const uint8_t* bytes_, uint32_t size_)
      : base(static_cast<int32_t>(n - (word & 0x7FFFu))),
        paramCount(word & 0x7FFFu),
        returnsValue((word & 0x8000u) != 0),
        functionId(functionId_),
        entry(entry_),
        steps(steps_),
        bytes(bytes_),
        size(size_),
        pc(entry_ + 4) {
    code.Borrow(borrowed);
  }
  int32_t base = 0;  // stack index of local 0
  uint32_t paramCount = 0;
  bool returnsValue = false;
  uint32_t functionId = 0;
  uint32_t entry = 0;               // offset of the function's header in the code (saves store pc - entry)
  FrameCode code;                   // the bytes, kept alive while the frame runs
  const uint8_t* steps = nullptr;   // the run loop's step table for code (filled when the frame first runs)
  const uint8_t* bytes = nullptr;   // code->data()
  uint32_t size = 0;                // code->size()
  uint32_t pc = 0;                  // next byte to execute
};

// Thrown by a typed pop that finds a value of the wrong kind: the tick is abandoned and the
// whole script system stops (the game then ends in order).
struct ScriptHalt {};
// Thrown when one process outgrows its stacks: that process ends, the others go on.
struct ScriptProcessAbort {};

class CVelProcess {
public:
  static constexpr size_t kReservedStack = 2048;
  // Limits that stop a runaway script (endless recursion or pushing) before it exhausts memory.
  static constexpr size_t kMaxStack = 4u << 20;
  static constexpr size_t kMaxFrames = 1u << 16;
  static constexpr int32_t kNoId = -1;

  // Calls the function; when it cannot be resolved the process has no frame. With a map
  // script, the process's map functions resolve against that script.
  explicit CVelProcess(uint32_t functionId, const MapScriptRef* mapScript = nullptr);
  // Leaves the script manager's process table and the exclusive-process stack.
  virtual ~CVelProcess();
  // The process record of a save file (id, entry function, flags, values, frames, waits, owner
  // event).
  void Serialize(Qor::CSaveStream& stream) const;
  // A process rebuilt from its record, not yet entered in the process table; null when the
  // record is cut short or damaged (what was read is dropped).
  static boost::shared_ptr<CVelProcess> Deserialize(Qor::CSaveStream& stream);
  CVelProcess(const CVelProcess&) = delete;
  CVelProcess& operator=(const CVelProcess&) = delete;

  // Pushes a frame for the function (its parameters are the values on top of the stack).
  // False, with nothing pushed, when the function does not resolve.
  bool Call(uint32_t functionId);
  // Leaves the current function (opcode 51). False when no frame is left.
  bool Return();
  // One tick; true while the process is alive.
  bool Run();
  // Empties waits, value stack and frames.
  void Reset();
  // Ends the process at its next tick: repeat cleared, frames cleared.
  void Stop();

  // Operand readers at the current frame's pc (little-endian). Past the end of the code they
  // read zero bytes and leave pc at the end.
  uint8_t ReadU8() {
    CallFrame& frame = m_frames.back();
    if (frame.pc >= frame.size) return 0;
    return frame.bytes[frame.pc++];
  }
  int16_t ReadI16() {
    CallFrame& frame = m_frames.back();
    if (frame.pc > frame.size || frame.size - frame.pc < 2) {
      frame.pc = frame.size;
      return 0;
    }
    const uint8_t* p = frame.bytes + frame.pc;
    frame.pc += 2;
    return static_cast<int16_t>(p[0] | (p[1] << 8));
  }
  uint32_t ReadU32() {
    CallFrame& frame = m_frames.back();
    if (frame.pc > frame.size || frame.size - frame.pc < 4) {
      frame.pc = frame.size;
      return 0;
    }
    const uint8_t* p = frame.bytes + frame.pc;
    frame.pc += 4;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
  }
  // The text up to a NUL; pc moves past the NUL. Valid until the frame's code is released.
  std::string_view ReadStringLiteral();

  // Typed pops: an empty stack gives 0, an empty text or false and pops nothing; a reference
  // gives the referenced variable's value; any other kind halts the script system.
  int32_t GetIntByStack();
  VelString GetStringByStack();
  bool GetBoolByStack();
  // A class reference: a reference of class type, or an int variable identifier
  // ((scope << 30) | (index + 1)); an empty stack gives a reference of all zeros.
  VariableRef PopClassRef();
  // The object a class reference names (possibly none).
  VelClassPtr PopClassObject();
  // Pops an event number: -2 the owner event, otherwise the script manager's event.
  boost::shared_ptr<CTaskEventBase> PopTargetEvent();
  // The scope of the class value on top, without popping it (0 for an empty stack, 2 for an int).
  int GetClassScope();

  void Push(Variant&& value);
  // A copy of value (which may be one of the stack's own values) on top.
  void PushCopy(const Variant& value) {
    CheckPush();
    m_stack.push_back(value);
  }
  void PushInt(int32_t value) {
    CheckPush();
    m_stack.emplace_back(std::in_place_index<0>, value);
  }
  void PushBool(bool value) {
    CheckPush();
    m_stack.emplace_back(std::in_place_index<2>, value);
  }
  void PushReference(const VariableRef& ref) {
    CheckPush();
    m_stack.emplace_back(std::in_place_index<7>, ref);
  }
  void PushString(std::string_view text) { Push(Variant::String(MakePoolString(text))); }
  void PushString(const VelString& text) { Push(Variant::String(text)); }
  // Removes the top value (nothing on an empty stack) / the top n values (when there are n).
  void Pop();
  void PopValues(size_t n);

  // Local i of the current frame (stack slot base + i); null when there is none.
  Variant* GetLocal(int i) {
    if (m_frames.empty()) return nullptr;
    const int64_t slot = static_cast<int64_t>(m_frames.back().base) + i;
    if (slot < 0 || slot >= static_cast<int64_t>(m_stack.size())) return nullptr;
    return &m_stack[static_cast<size_t>(slot)];
  }

  ValueStack& GetStack() { return m_stack; }
  const std::vector<CallFrame>& GetFrames() const { return m_frames; }
  CallFrame* GetCurrentFrame() { return m_frames.empty() ? nullptr : &m_frames.back(); }

  int32_t GetId() const { return m_id; }
  void SetId(int32_t id) { m_id = id; }
  uint32_t GetEntryFunction() const { return m_entryFunction; }
  bool IsGlobalFunction() const { return m_globalFunction; }
  // The map script the process is bound to, or null.
  const MapScriptRef* GetBoundMapScript() const { return m_boundToMapScript ? &m_mapScript : nullptr; }
  bool IsRunNow() const { return m_runNow; }
  void SetRunNow(bool on) { m_runNow = on; }
  bool IsFirstTick() const { return m_firstTick; }
  void SetFirstTick(bool on) { m_firstTick = on; }
  bool IsRepeat() const { return m_repeat; }
  void SetRepeat(bool on) { m_repeat = on; }
  bool IsDebug() const { return m_debug; }
  void SetDebug(bool on) { m_debug = on; }
  uint32_t GetTimerStart() const { return m_timerStart; }
  void SetTimerStart(uint32_t ms) { m_timerStart = ms; }
  boost::shared_ptr<CTaskEventBase> GetOwnerEvent() const { return m_ownerEvent.lock(); }
  void SetOwnerEvent(const boost::weak_ptr<CTaskEventBase>& event) { m_ownerEvent = event; }

  void AddWait(const boost::shared_ptr<CVelMiniProcess>& wait) { m_waits.push_back(wait); }
  std::list<boost::shared_ptr<CVelMiniProcess>>& GetWaits() { return m_waits; }

  // The process whose tick is running (null outside a tick).
  static CVelProcess* GetCurrent();

private:
  struct RestoreTag {};
  // An empty process (no frame, no reserved stack) for Deserialize to fill.
  explicit CVelProcess(RestoreTag);

  void CheckPush() {
    if (m_stack.size() >= kMaxStack) Abort("value stack");
  }
  void Execute();
  const uint8_t* PlanOf(size_t frame);
  [[noreturn]] void Abort(const char* what);

  bool m_debug = false;
  int32_t m_id = kNoId;
  uint32_t m_entryFunction;
  bool m_runNow = false;
  bool m_firstTick = false;
  bool m_globalFunction;
  bool m_repeat = false;
  uint32_t m_timerStart = 0;
  ValueStack m_stack;
  std::vector<CallFrame> m_frames;
  std::list<boost::shared_ptr<CVelMiniProcess>> m_waits;
  boost::weak_ptr<CTaskEventBase> m_ownerEvent;
  bool m_boundToMapScript = false;
  MapScriptRef m_mapScript;
};

// The typed pops' failure: logs which pop failed with the source file and line of the check,
// stops the script system and abandons the tick.
enum class TypedPop { Int, String, Bool };
[[noreturn]] void ScriptTypeError(TypedPop which, const char* file, int line);

#if defined(__FILE_NAME__)
#define VEL_SOURCE_FILE __FILE_NAME__
#else
#define VEL_SOURCE_FILE __FILE__
#endif
