// CVelVariable: one scope's variables (the global block, or one map's block): seven typed
// lists whose sizes come from the compiled script's header. The scalar lists never change size
// after construction; the arrays grow through element access and the array operations, never
// beyond kMaxArrayLength entries.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/SubSystem/script/vm/Variant.h"

namespace Qor {
class CSaveStream;
}

class CVelVariable {
public:
  // The first window object of a block and every other object start with this id; the k-th
  // window of the block gets kFirstClassId + 2k, the priority of its window task.
  static constexpr int32_t kFirstClassId = 50001;

  // An empty block.
  CVelVariable();
  // counts: ints, bools, strings, class objects, int arrays, bool arrays, string arrays (a
  // negative count means none); kinds: the class kind of each class-object variable (a
  // variable without a kind, or with a kind outside 0 to 4, holds no object).
  CVelVariable(const std::array<int32_t, 7>& counts, const std::vector<uint8_t>& classKinds);
  virtual ~CVelVariable();
  CVelVariable(const CVelVariable&) = delete;
  CVelVariable& operator=(const CVelVariable&) = delete;

  // The saved form: ints, strings, bools (packed), int arrays, string arrays, bool arrays and,
  // with classes, the objects; every count and length is 16 bits.
  void Serialize(Qor::CSaveStream& stream, bool withClasses) const;
  // Reads the saved form and reconciles it with this block's sizes (which come from the current
  // compiled script): saved entries beyond a list are read and dropped, entries beyond the saved
  // count keep their values; a saved array replaces the array of the same index; a saved object
  // replaces the current one only when both exist and are of the same kind. False when the
  // stream ended early (what was read before stays applied).
  bool Deserialize(Qor::CSaveStream& stream, bool withClasses);

  std::vector<int32_t> ints;
  BoolArray bools;
  std::vector<VelString> strings;  // every entry holds a text object
  std::vector<VelClassPtr> classes;
  std::vector<IntArray> intArrays;
  std::vector<BoolArray> boolArrays;
  std::vector<StringArray> stringArrays;  // every element holds a text object
};

// Appends 0, false or empty texts until the array holds at least n entries. A request beyond
// kMaxArrayLength is refused with a log line (false, array unchanged).
bool GrowIntArray(IntArray& array, uint32_t n);
bool GrowBoolArray(BoolArray& array, uint32_t n);
bool GrowStringArray(StringArray& array, uint32_t n);
