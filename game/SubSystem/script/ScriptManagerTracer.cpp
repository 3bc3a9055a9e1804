// The outside debugger's view of the global variables and of the trace text. The debugger
// calls these on its own thread; the trace is under the manager's lock, the variables are
// read and written as they are.
#include <cstring>

#include "game/Core/Common.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/variables/VelVariable.h"

namespace {

// A function-local static, so the registration call can be set before any manager exists and is
// shared by every instance; it stays null until the program sets it.
CScriptManager::SetGlobalTracerFn& Registrar() {
  static CScriptManager::SetGlobalTracerFn registrar = nullptr;
  return registrar;
}

// The user pointer is the manager passed at registration; a null one falls back to the singleton,
// which may itself be null.
CScriptManager* ManagerOf(void* user) {
  return user != nullptr ? static_cast<CScriptManager*>(user) : CScriptManager::GetSingleton();
}

// memcpy lets out be unaligned. WriteText stores the pointer itself, not the characters, so the
// debugger reads text that stays valid only while that string is unchanged.
void WriteInt(void* out, int32_t value) { std::memcpy(out, &value, sizeof value); }
void WriteByte(void* out, bool value) { *static_cast<uint8_t*>(out) = value ? 1 : 0; }
void WriteText(void* out, const char* text) { std::memcpy(out, &text, sizeof text); }

// The sign is checked before the cast, so -1 or any negative index is rejected instead of wrapping
// to a huge size_t.
bool InRange(int index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }

}  // namespace

void CScriptManager::SetGlobalTracerFunction(SetGlobalTracerFn function) { Registrar() = function; }

CScriptManager::SetGlobalTracerFn CScriptManager::GetTracerRegistrar() { return Registrar(); }

// Registers only in debug mode and once a registration call is set; the three static functions go
// as untyped pointers with this as the user pointer, and the flag marks that the destructor has to
// unregister.
void CScriptManager::RegisterTracer() {
  const CCommon* common = CCommon::GetSingleton();
  if (common == nullptr || !common->debugMode) return;
  SetGlobalTracerFn registrar = Registrar();
  if (registrar == nullptr) return;
  registrar(reinterpret_cast<void*>(&TracerGetVariable), reinterpret_cast<void*>(&TracerSetVariable),
            reinterpret_cast<void*>(&TracerGetTrace), this);
  m_tracerRegistered = true;
}

// Under the lock the pending text moves into the snapshot and is cleared, so each call yields only
// what was traced since the previous call; the returned pointer lasts until the next call replaces
// the snapshot.
void CScriptManager::TracerGetTrace(const char** text, unsigned long* length, void* user) {
  CScriptManager* manager = ManagerOf(user);
  if (manager == nullptr) return;
  Qor::QorAutoLock lock(manager->m_lock);
  manager->m_traceSnapshot = manager->m_trace;
  manager->m_trace.clear();
  if (text != nullptr) *text = manager->m_traceSnapshot.c_str();
  if (length != nullptr) *length = static_cast<unsigned long>(manager->m_traceSnapshot.size());
}

// Types 0, 1 and 2 are the int, bool and string variables, 4, 5 and 6 their arrays. An index of -1
// yields the count, written as an int for every type, and an element of -1 yields one array's
// length: type 4, index 2, element -1 gives the size of the third int array.
void CScriptManager::TracerGetVariable(int type, int index, int element, void* out, void* user) {
  CScriptManager* manager = ManagerOf(user);
  if (out == nullptr) return;
  CVelVariable* v = manager != nullptr ? manager->m_globalVariables.get() : nullptr;
  // Without variables a 0 int is written whatever the type.
  if (v == nullptr) {
    WriteInt(out, 0);
    return;
  }
  // m_none's text stands in for every missing string, so the debugger always gets a pointer it can
  // read for as long as the manager lives.
  const char* none = manager->m_none.c_str();
  switch (type) {
    case 0:
      if (index == -1) {
        WriteInt(out, static_cast<int32_t>(v->ints.size()));
      } else if (InRange(index, v->ints.size())) {
        WriteInt(out, v->ints[static_cast<size_t>(index)]);
      }
      return;
    case 1:
      if (index == -1) {
        WriteInt(out, static_cast<int32_t>(v->bools.size()));
      } else {
        WriteByte(out, InRange(index, v->bools.size()) && v->bools[static_cast<size_t>(index)]);
      }
      return;
    case 2:
      if (index == -1) {
        WriteInt(out, static_cast<int32_t>(v->strings.size()));
      } else {
        WriteText(out, InRange(index, v->strings.size()) ? v->strings[static_cast<size_t>(index)]->c_str() : none);
      }
      return;
    case 4:
      if (index == -1) {
        WriteInt(out, static_cast<int32_t>(v->intArrays.size()));
      } else if (!InRange(index, v->intArrays.size())) {
        WriteInt(out, 0);
      } else {
        const IntArray& a = v->intArrays[static_cast<size_t>(index)];
        if (element == -1) {
          WriteInt(out, static_cast<int32_t>(a.size()));
        } else {
          WriteInt(out, InRange(element, a.size()) ? a[static_cast<size_t>(element)] : 0);
        }
      }
      return;
    case 5:
      if (index == -1) {
        WriteInt(out, static_cast<int32_t>(v->boolArrays.size()));
      } else if (!InRange(index, v->boolArrays.size())) {
        WriteByte(out, false);
      } else {
        const BoolArray& a = v->boolArrays[static_cast<size_t>(index)];
        if (element == -1) {
          WriteInt(out, static_cast<int32_t>(a.size()));
        } else {
          WriteByte(out, InRange(element, a.size()) && a[static_cast<size_t>(element)]);
        }
      }
      return;
    case 6:
      if (index == -1) {
        WriteInt(out, static_cast<int32_t>(v->stringArrays.size()));
      } else if (!InRange(index, v->stringArrays.size())) {
        WriteText(out, none);
      } else {
        const StringArray& a = v->stringArrays[static_cast<size_t>(index)];
        if (element == -1) {
          WriteInt(out, static_cast<int32_t>(a.size()));
        } else {
          WriteText(out, InRange(element, a.size()) ? a[static_cast<size_t>(element)]->c_str() : none);
        }
      }
      return;
    // Type 3 and unknown types read as the int 0.
    default:
      WriteInt(out, 0);
      return;
  }
}

// Uses the same type numbers as the getter. It takes no lock and writes straight into the live
// global variables; an out-of-range index or element, or a null value, is ignored, and an index of
// -1 is never a count here.
void CScriptManager::TracerSetVariable(int type, int index, int element, const void* value, void* user) {
  CScriptManager* manager = ManagerOf(user);
  CVelVariable* v = manager != nullptr ? manager->m_globalVariables.get() : nullptr;
  if (v == nullptr || value == nullptr) return;
  // The int is copied byte by byte, so value need not be aligned.
  int32_t number = 0;
  switch (type) {
    case 0:
      if (InRange(index, v->ints.size())) {
        std::memcpy(&number, value, sizeof number);
        v->ints[static_cast<size_t>(index)] = number;
      }
      return;
    case 1:
      // Only one byte of value is read, and any nonzero byte is true.
      if (InRange(index, v->bools.size())) v->bools[static_cast<size_t>(index)] = *static_cast<const uint8_t*>(value) != 0;
      return;
    case 2:
      // The string object is assigned in place, so every holder of that string pointer sees the
      // new text.
      if (InRange(index, v->strings.size())) *v->strings[static_cast<size_t>(index)] = static_cast<const char*>(value);
      return;
    case 4:
      if (InRange(index, v->intArrays.size())) {
        IntArray& a = v->intArrays[static_cast<size_t>(index)];
        if (InRange(element, a.size())) {
          std::memcpy(&number, value, sizeof number);
          a[static_cast<size_t>(element)] = number;
        }
      }
      return;
    case 5:
      if (InRange(index, v->boolArrays.size())) {
        BoolArray& a = v->boolArrays[static_cast<size_t>(index)];
        if (InRange(element, a.size())) a[static_cast<size_t>(element)] = *static_cast<const uint8_t*>(value) != 0;
      }
      return;
    case 6:
      if (InRange(index, v->stringArrays.size())) {
        StringArray& a = v->stringArrays[static_cast<size_t>(index)];
        if (InRange(element, a.size())) *a[static_cast<size_t>(element)] = static_cast<const char*>(value);
      }
      return;
    default:
      return;
  }
}
