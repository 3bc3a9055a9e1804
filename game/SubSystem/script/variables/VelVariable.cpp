/*
 * Builds a variable block from the compiled script's seven counts and class kinds, and grows the
 * typed arrays on demand. The constructor gives each string its own pool text and numbers window
 * objects in the order they are created. The three Grow functions share one length limit through
 * RefuseGrowth, which logs and rejects the request before the array is touched.
 */
#include "game/SubSystem/script/variables/VelVariable.h"

#include <algorithm>

#include "game/Core/GDebug.h"
#include "game/SubSystem/script/objects/VelClass.h"

namespace {

// Turns a header count into a list size: zero and negative counts both give an empty list.
size_t CountOf(int32_t count) { return count > 0 ? static_cast<size_t>(count) : 0; }

// Only the requested length is checked, so a request of exactly kMaxArrayLength entries passes.
bool RefuseGrowth(uint32_t n) {
  if (n <= kMaxArrayLength) return false;
  Qor::DebugPrintf("Script array of %u elements refused (at most %u)\n", n, kMaxArrayLength);
  return true;
}

}  // namespace

CVelVariable::CVelVariable() = default;

CVelVariable::CVelVariable(const std::array<int32_t, 7>& counts, const std::vector<uint8_t>& classKinds)
    : ints(CountOf(counts[0]), 0),
      bools(CountOf(counts[1]), false),
      intArrays(CountOf(counts[4])),
      boolArrays(CountOf(counts[5])),
      stringArrays(CountOf(counts[6])) {
  strings.reserve(CountOf(counts[2]));
  // Each string gets a distinct text object rather than one shared empty one, because assignments
  // write into the variable's own text.
  for (size_t i = 0; i < CountOf(counts[2]); ++i) strings.push_back(MakePoolString());

  const size_t classCount = CountOf(counts[3]);
  classes.resize(classCount);
  int32_t windows = 0;
  // Stops at the shorter of the class count and the kinds list, so slots beyond the kinds stay
  // null.
  for (size_t i = 0; i < classCount && i < classKinds.size(); ++i) {
    classes[i] = CreateVelClass(classKinds[i]);
    if (classes[i] && classes[i]->GetType() == CVelClass::TYPE_WINDOW) {
      // Only windows advance the counter: with kinds window, other, window the two windows get
      // 50001 and 50003.
      classes[i]->SetId(kFirstClassId + 2 * windows);
      ++windows;
    }
  }
}

CVelVariable::~CVelVariable() = default;

// Arrays most often grow by one element, written just past their end: that element is appended
// (a general resize costs a good deal more, above all for the bools' bit vector).
bool GrowIntArray(IntArray& array, uint32_t n) {
  if (array.size() >= n) return true;
  if (RefuseGrowth(n)) return false;
  if (n == array.size() + 1) {
    array.push_back(0);
  } else {
    array.resize(n, 0);
  }
  return true;
}

bool GrowBoolArray(BoolArray& array, uint32_t n) {
  if (array.size() >= n) return true;
  if (RefuseGrowth(n)) return false;
  if (n == array.size() + 1) {
    array.push_back(false);
  } else {
    array.resize(n, false);
  }
  return true;
}

bool GrowStringArray(StringArray& array, uint32_t n) {
  if (array.size() >= n) return true;
  if (RefuseGrowth(n)) return false;
  // Reserving first makes a long growth a single allocation, and every new element is a fresh pool
  // text rather than a copy of one.
  array.reserve(n);
  while (array.size() < n) array.push_back(MakePoolString());
  return true;
}
