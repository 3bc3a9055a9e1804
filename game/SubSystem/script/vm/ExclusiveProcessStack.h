// ExclusiveProcessStack: the program-wide queue of process ids that hold the game. While it is
// not empty only the process whose id is on top (at the back) ticks, apart from processes with
// the run-now flag; the map runs no player control and starts no talk trigger meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

class CVelProcess;

class ExclusiveProcessStack {
public:
  // The queue itself (front = bottom, back = top), for saving and loading.
  static std::deque<int32_t>& Get();

  // Appends the id at the top unless it is already somewhere in the queue.
  static void Push(int32_t id);
  // Removes the id from wherever it stands.
  static void Remove(int32_t id);
  static bool Contains(int32_t id);
  static bool IsEmpty() { return Get().empty(); }
  static size_t Size() { return Get().size(); }
  // The id on top; only when not empty.
  static int32_t Top() { return Get().back(); }
  static void Clear() { Get().clear(); }
};

// Puts the process's id on top of the exclusive-process stack (unless it is already there).
void PushExclusiveProcess(CVelProcess& process);
