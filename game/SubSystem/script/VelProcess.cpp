#include "game/SubSystem/script/VelProcess.h"

#include <boost/make_shared.hpp>
#include <cstring>

#include "game/Core/GDebug.h"
#include "game/Core/QuitWatch.h"
#include "game/SubSystem/script/ExclusiveProcessStack.h"
#include "game/SubSystem/script/Interpreter.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/VariableAccess.h"
#include "game/SubSystem/script/VelMiniProcess.h"

namespace {

CVelProcess* g_currentProcess = nullptr;

// Ticks run inside other ticks when a process starts another with its first tick at once; a
// chain of such starts deeper than this waits for the next frame instead of exhausting the
// machine stack.
constexpr int kMaxNestedTicks = 64;
int g_nestedTicks = 0;

class NestedTick {
public:
  NestedTick() { ++g_nestedTicks; }
  ~NestedTick() { --g_nestedTicks; }
  NestedTick(const NestedTick&) = delete;
  NestedTick& operator=(const NestedTick&) = delete;
};

// Sets the current process for a tick and restores the previous one on every way out (a tick
// may start another process's first tick inside it).
class CurrentProcessScope {
public:
  explicit CurrentProcessScope(CVelProcess* process) : m_previous(g_currentProcess) { g_currentProcess = process; }
  ~CurrentProcessScope() { g_currentProcess = m_previous; }
  CurrentProcessScope(const CurrentProcessScope&) = delete;
  CurrentProcessScope& operator=(const CurrentProcessScope&) = delete;

private:
  CVelProcess* m_previous;
};

}  // namespace

void ScriptTypeError(TypedPop which, const char* file, int line) {
  switch (which) {
    case TypedPop::Int:
      // "GetIntByStack失敗\nFile%s\nLine:%d\n"
      Qor::DebugPrintf("GetIntByStack\x8E\xB8\x94s\nFile%s\nLine:%d\n", file, line);
      break;
    case TypedPop::String:
      Qor::DebugPrintf("GetStringByStack\x8E\xB8\x94s\nFile%s\nLine:%d\n", file, line);
      break;
    case TypedPop::Bool:
      Qor::DebugPrintf("GetBoolByStack\x8E\xB8\x94s\nFile%s\nLine:%d\n", file, line);
      break;
  }
  if (CScriptManager* manager = CScriptManager::GetSingleton()) manager->Halt();
  throw ScriptHalt();
}

CVelProcess* CVelProcess::GetCurrent() { return g_currentProcess; }

CVelProcess::CVelProcess(uint32_t functionId, const MapScriptRef* mapScript)
    : m_entryFunction(functionId), m_globalFunction((functionId & 0x80000000u) != 0) {
  if (mapScript != nullptr) {
    m_boundToMapScript = true;
    m_mapScript = *mapScript;
  }
  m_stack.reserve(kReservedStack);
  Call(functionId);
}

CVelProcess::~CVelProcess() {
  // The id goes from the exclusive stack only when this process still owned its table entry:
  // a restored or restarted process may own the same id by now.
  CScriptManager* manager = CScriptManager::GetSingleton();
  bool ownedId = manager != nullptr ? manager->RemoveProcess(this) : true;
  if (ownedId && m_id != kNoId) ExclusiveProcessStack::Remove(m_id);
}

bool CVelProcess::Call(uint32_t functionId) {
  CScriptManager* manager = CScriptManager::GetSingleton();
  if (manager == nullptr) return false;
  CodePosition position = manager->ResolveFunction(functionId, GetBoundMapScript());
  if (!position.code) return false;
  const ByteArray& code = *position.code;
  if (position.entry > code.size() || code.size() - position.entry < 4) {
    Qor::DebugPrintf("Function %u: its header lies outside the code\n", functionId);
    return false;
  }
  if (m_frames.size() >= kMaxFrames) Abort("call depth");

  const uint8_t* header = code.data() + position.entry;
  const uint16_t word = static_cast<uint16_t>(header[0] | (header[1] << 8));
  const int16_t locals = static_cast<int16_t>(header[2] | (header[3] << 8));
  const uint32_t params = word & 0x7FFFu;

  // A process started with fewer values than its function has parameters gets them as int 0,
  // so that its frame always begins inside the stack.
  size_t n = m_stack.size();
  if (n < params) {
    m_stack.insert(m_stack.begin(), params - n, Variant());
    n = params;
  }
  if (locals > 0) {
    if (n + static_cast<size_t>(locals) > kMaxStack) Abort("value stack");
    m_stack.resize(n + static_cast<size_t>(locals));
  }

  CallFrame frame;
  frame.base = static_cast<int32_t>(n - params);
  frame.paramCount = params;
  frame.returnsValue = (word & 0x8000u) != 0;
  frame.functionId = functionId;
  frame.entry = position.entry;
  frame.code = position.code;
  frame.bytes = code.data();
  frame.size = static_cast<uint32_t>(code.size());
  frame.pc = position.entry + 4;
  m_frames.push_back(std::move(frame));
  return true;
}

bool CVelProcess::Return() {
  if (m_frames.empty()) return false;
  const CallFrame& frame = m_frames.back();
  const size_t base = static_cast<size_t>(frame.base);
  if (frame.returnsValue) {
    Variant result = m_stack.empty() ? Variant() : std::move(m_stack.back());
    if (base < m_stack.size()) m_stack.erase(m_stack.begin() + static_cast<ptrdiff_t>(base), m_stack.end());
    m_stack.push_back(std::move(result));
  } else if (base < m_stack.size()) {
    m_stack.erase(m_stack.begin() + static_cast<ptrdiff_t>(base), m_stack.end());
  }
  m_frames.pop_back();
  return !m_frames.empty();
}

void CVelProcess::Reset() {
  m_waits.clear();
  m_stack.clear();
  m_frames.clear();
}

void CVelProcess::Stop() {
  m_repeat = false;
  m_frames.clear();
}

void CVelProcess::Abort(const char* what) {
  Qor::DebugPrintf("Script process %d (function %u) outgrew its %s and ends\n", m_id, m_entryFunction, what);
  throw ScriptProcessAbort();
}

bool CVelProcess::Run() {
  if (g_nestedTicks >= kMaxNestedTicks) {
    Qor::DebugPrintf("Script process %d: too many ticks inside one another; it runs at the next frame\n", m_id);
    return true;
  }
  NestedTick nested;
  CurrentProcessScope scope(this);
  CScriptManager* manager = CScriptManager::GetSingleton();
  if (manager != nullptr && manager->IsHalted()) return true;

  if (!ExclusiveProcessStack::IsEmpty() && ExclusiveProcessStack::Top() != m_id && !m_runNow) {
    if (m_debug) Qor::DebugPrintf("\x82\xC5\x82\xCE\x82\xC1\x82\xAE" "1\n");  // "でばっぐ1\n"
    return true;
  }

  try {
    for (auto it = m_waits.begin(); it != m_waits.end();) {
      boost::shared_ptr<CVelMiniProcess> wait = *it;
      if (wait->Run()) {
        it = m_waits.erase(it);
      } else {
        ++it;
      }
    }
    if (!m_waits.empty()) return true;
    if (m_frames.empty()) return false;

    Execute();
  } catch (const ScriptHalt&) {
    return true;
  } catch (const ScriptProcessAbort&) {
    m_repeat = false;
    Reset();
    return false;
  }

  if (m_repeat && m_frames.empty()) {
    Reset();
    Call(m_entryFunction);
    return true;
  }
  return !m_frames.empty();
}

void CVelProcess::Execute() {
  const OpHandler* handlers = GetOpHandlers();
  uint32_t untilQuitCheck = Qor::CQuitWatch::kInstructionsPerCheck;
  while (!m_frames.empty()) {
    // A loop that never yields must not outlive the program's closing: the tick is given up
    // where it stands (the process resumes there if the program goes on).
    if (--untilQuitCheck == 0) {
      untilQuitCheck = Qor::CQuitWatch::kInstructionsPerCheck;
      if (Qor::CQuitWatch::ShouldGiveUp()) return;
    }
    CallFrame& frame = m_frames.back();
    if (frame.pc >= frame.size) {
      Qor::DebugPrintf("Script function %u ran past the end of its code; process %d ends\n", frame.functionId, m_id);
      m_repeat = false;
      m_frames.clear();
      return;
    }
    const uint8_t op = frame.bytes[frame.pc++];
    if (handlers[op](*this, op) != OpResult::Continue) return;
  }
}

std::string_view CVelProcess::ReadStringLiteral() {
  CallFrame& frame = m_frames.back();
  if (frame.pc >= frame.size) return {};
  const char* begin = reinterpret_cast<const char*>(frame.bytes + frame.pc);
  const size_t left = frame.size - frame.pc;
  const void* nul = std::memchr(begin, 0, left);
  const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - begin) : left;
  frame.pc += static_cast<uint32_t>(nul != nullptr ? length + 1 : length);
  return std::string_view(begin, length);
}

void CVelProcess::Push(Variant&& value) {
  CheckPush();
  m_stack.push_back(std::move(value));
}

void CVelProcess::Pop() {
  if (!m_stack.empty()) m_stack.pop_back();
}

void CVelProcess::PopValues(size_t n) {
  if (n <= m_stack.size()) m_stack.resize(m_stack.size() - n);
}

int32_t CVelProcess::GetIntByStack() {
  if (m_stack.empty()) return 0;
  Variant& top = m_stack.back();
  int32_t value;
  if (const int32_t* v = top.IfInt()) {
    value = *v;
  } else if (const VariableRef* ref = top.IfReference()) {
    value = GetIntByRef(*ref);
  } else {
    ScriptTypeError(TypedPop::Int, VEL_SOURCE_FILE, __LINE__);
  }
  m_stack.pop_back();
  return value;
}

VelString CVelProcess::GetStringByStack() {
  if (m_stack.empty()) return MakePoolString();
  Variant& top = m_stack.back();
  VelString value;
  if (VelString* v = top.IfString()) {
    value = std::move(*v);
  } else if (const VariableRef* ref = top.IfReference()) {
    value = GetStringByRef(*ref);
  } else {
    ScriptTypeError(TypedPop::String, VEL_SOURCE_FILE, __LINE__);
  }
  m_stack.pop_back();
  return value;
}

bool CVelProcess::GetBoolByStack() {
  if (m_stack.empty()) return false;
  Variant& top = m_stack.back();
  bool value;
  if (const bool* v = top.IfBool()) {
    value = *v;
  } else if (const VariableRef* ref = top.IfReference()) {
    value = GetBoolByRef(*ref);
  } else {
    ScriptTypeError(TypedPop::Bool, VEL_SOURCE_FILE, __LINE__);
  }
  m_stack.pop_back();
  return value;
}

VariableRef CVelProcess::PopClassRef() {
  if (m_stack.empty()) return VariableRef();
  if (const VariableRef* ref = m_stack.back().IfReference()) {
    if (ref->GetType() == VAR_CLASS) {
      VariableRef result = *ref;
      m_stack.pop_back();
      return result;
    }
  }
  const uint32_t n = static_cast<uint32_t>(GetIntByStack());
  return MakeVariableRef(VAR_CLASS, static_cast<int>(n >> 30), static_cast<int>((n - 1u) & 0xFFFFu), false, -1);
}

VelClassPtr CVelProcess::PopClassObject() {
  VariableRef ref = PopClassRef();
  if (ref.GetType() != VAR_CLASS) return {};
  return GetClassByRef(ref);
}

boost::shared_ptr<CTaskEventBase> CVelProcess::PopTargetEvent() {
  const int32_t id = GetIntByStack();
  if (id == -2) return m_ownerEvent.lock();
  CScriptManager* manager = CScriptManager::GetSingleton();
  return manager != nullptr ? manager->GetEvent(id) : boost::shared_ptr<CTaskEventBase>();
}

int CVelProcess::GetClassScope() {
  if (m_stack.empty()) return 0;
  const Variant& top = m_stack.back();
  if (const VariableRef* ref = top.IfReference()) return ref->GetScope();
  if (top.IfInt() != nullptr) return 2;
  // "GetClassScopeクラスでも数値型でもありません。\n"
  Qor::DebugPrintf("GetClassScope\x83N\x83\x89\x83X\x82\xC5\x82\xE0\x90\x94\x92l\x8C^\x82\xC5\x82\xE0\x82\xA0\x82"
                   "\xE8\x82\xDC\x82\xB9\x82\xF1\x81"
                   "B\n");
  return 2;
}
