/*
 * Holds the exclusive-process queue in a function-local static that is created on first use, and
 * gives Clear to a process-state entry under a name.
 */
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"

#include <algorithm>

#include "game/Core/ProcessState.h"
#include "game/SubSystem/script/vm/VelProcess.h"

std::deque<int32_t>& ExclusiveProcessStack::Get() {
  static std::deque<int32_t> stack;
  return stack;
}

namespace {
const Qor::ProcessStateEntry kStackEntry{"exclusive-process stack", &ExclusiveProcessStack::Clear};
}  // namespace

void ExclusiveProcessStack::Push(int32_t id) {
  // Pushing an id that is already in the queue leaves it where it stands; it is not moved to the
  // top.
  if (!Contains(id)) Get().push_back(id);
}

void ExclusiveProcessStack::Remove(int32_t id) {
  auto& stack = Get();
  stack.erase(std::remove(stack.begin(), stack.end(), id), stack.end());
}

bool ExclusiveProcessStack::Contains(int32_t id) {
  const auto& stack = Get();
  return std::find(stack.begin(), stack.end(), id) != stack.end();
}

void PushExclusiveProcess(CVelProcess& process) { ExclusiveProcessStack::Push(process.GetId()); }
