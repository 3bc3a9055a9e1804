/*
 * Swaps chosen ranges of the global variables with values read from a file and swaps them back on
 * close. The constructor checks the name and header, fills m_block shaped like the global block,
 * and keeps the bytes after it for the write back. Share puts each global's old value into a
 * per-kind aside list in the order of j, and Unshare reads them back by that same index, so both
 * must walk the same starts and count. An empty m_path marks a file not read or already closed;
 * Close and the destructor check it first.
 */
#include "game/SubSystem/script/variables/SharedVariableFile.h"

#include "game/Core/GDebug.h"
#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/objects/FileOperations.h"
#include "game/SubSystem/script/variables/SaveData.h"
#include "game/SubSystem/script/ScriptManager.h"

namespace {

// The file's block is sized like the global block, without class objects.
std::array<int32_t, 7> CountsOf(const CVelVariable* globals) {
  // With no global block every count is 0, so the file's block holds no variables of any kind.
  if (globals == nullptr) return {};
  return {static_cast<int32_t>(globals->ints.size()),       static_cast<int32_t>(globals->bools.size()),
          static_cast<int32_t>(globals->strings.size()),    0,
          static_cast<int32_t>(globals->intArrays.size()),  static_cast<int32_t>(globals->boolArrays.size()),
          static_cast<int32_t>(globals->stringArrays.size())};
}

std::vector<std::string> Texts(const StringArray& array) {
  std::vector<std::string> texts;
  texts.reserve(array.size());
  // A null string handle becomes an empty text, so copying never dereferences null.
  for (const VelString& text : array) texts.push_back(text ? *text : std::string());
  return texts;
}

StringArray PoolTexts(const std::vector<std::string>& texts) {
  StringArray array;
  array.reserve(texts.size());
  for (const std::string& text : texts) array.push_back(MakePoolString(text));
  return array;
}

// The index i = start + j of a kind's range, when it lies inside both blocks.
bool InBoth(int32_t start, int32_t j, size_t globalSize, size_t fileSize, size_t& index) {
  if (start < 0) return false;
  // Widened to 64 bits so a start near the int32 maximum plus j cannot overflow. Example: start
  // 10, j 2, global size 12, file size 20 gives i 12, refused because 12 >= 12; a negative start
  // refuses every j.
  const int64_t i = int64_t {start} + j;
  if (i >= static_cast<int64_t>(globalSize) || i >= static_cast<int64_t>(fileSize)) return false;
  index = static_cast<size_t>(i);
  return true;
}

}  // namespace

SharedVariableFile::SharedVariableFile(const std::string& name, const std::array<int32_t, KIND_COUNT>& starts,
                                       int32_t count, bool writeBack, CVelVariable* globals)
    : m_path(name), m_starts(starts), m_count(count), m_writeBack(writeBack), m_block(CountsOf(globals), {}) {
  if (!IsAcceptableFileName(name)) {
    Qor::DebugPrintf("Shared variable file name refused: %s\n", name.c_str());
    // Clearing the path makes the object share nothing and write nothing; the destructor then
    // returns at once.
    m_path.clear();
    return;
  }
  Qor::CSaveStream stream;
  stream.LoadFile(name);
  uint16_t magic = 0;
  // Reads stop at the first failure; whatever was read into m_kept or the block is then never
  // used, because the path is cleared.
  if (stream.AtEnd() || !stream.ReadShort(magic) || magic != kSaveMagic || !stream.ReadInt(m_kept) ||
      !m_block.Deserialize(stream, false)) {
    // Missing, foreign or cut short: nothing is shared and nothing will be written.
    m_path.clear();
    return;
  }
  if (m_writeBack) {
    const auto& data = stream.GetData();
    // The cursor stands just past the block, so these are exactly the trailing bytes, kept only
    // when they will be written again.
    m_trailing.assign(data.begin() + static_cast<std::ptrdiff_t>(stream.GetCursor()), data.end());
  }
  // Share runs only after a complete read, so the aside lists are filled once per open.
  if (globals != nullptr) Share(*globals);
}

SharedVariableFile::~SharedVariableFile() {
  if (m_path.empty()) return;
  CScriptManager* manager = CScriptManager::GetSingleton();
  // Without a manager Close skips Unshare, so a write back saves the file's values as they were
  // read.
  Close(manager != nullptr ? manager->GetGlobalVariables() : nullptr);
}

void SharedVariableFile::Share(CVelVariable& g) {
  CVelVariable& f = m_block;
  // Since i grows with j, the accepted j of each kind form a prefix from 0, so aside entry k
  // always belongs to j == k, which Unshare relies on.
  for (int32_t j = 0; j < m_count; ++j) {
    size_t i = 0;
    if (InBoth(m_starts[KIND_INT], j, g.ints.size(), f.ints.size(), i)) {
      m_asideInts.push_back(g.ints[i]);
      g.ints[i] = f.ints[i];
    }
    if (InBoth(m_starts[KIND_BOOL], j, g.bools.size(), f.bools.size(), i)) {
      m_asideBools.push_back(g.bools[i]);
      g.bools[i] = f.bools[i];
    }
    if (InBoth(m_starts[KIND_STRING], j, g.strings.size(), f.strings.size(), i)) {
      // The variable keeps its own text object; only the text changes.
      m_asideStrings.push_back(*g.strings[i]);
      *g.strings[i] = *f.strings[i];
    }
    if (InBoth(m_starts[KIND_INT_ARRAY], j, g.intArrays.size(), f.intArrays.size(), i)) {
      m_asideIntArrays.push_back(g.intArrays[i]);
      g.intArrays[i] = f.intArrays[i];
    }
    if (InBoth(m_starts[KIND_BOOL_ARRAY], j, g.boolArrays.size(), f.boolArrays.size(), i)) {
      m_asideBoolArrays.push_back(g.boolArrays[i]);
      g.boolArrays[i] = f.boolArrays[i];
    }
    if (InBoth(m_starts[KIND_STRING_ARRAY], j, g.stringArrays.size(), f.stringArrays.size(), i)) {
      m_asideStringArrays.push_back(Texts(g.stringArrays[i]));
      // The old array is put aside as plain texts and the file's texts get fresh handles from
      // PoolTexts, so later writes through the global array's handles do not reach the block or
      // the aside copy.
      g.stringArrays[i] = PoolTexts(Texts(f.stringArrays[i]));
    }
  }
}

void SharedVariableFile::Unshare(CVelVariable& g) {
  CVelVariable& f = m_block;
  for (int32_t j = 0; j < m_count; ++j) {
    const size_t k = static_cast<size_t>(j);
    size_t i = 0;
    // The aside size check stops Unshare reading past what Share put aside, for example when the
    // global block is larger now than when the file was opened.
    if (InBoth(m_starts[KIND_INT], j, g.ints.size(), f.ints.size(), i) && k < m_asideInts.size()) {
      // The file takes the current value before the old one is restored; swapped round, the old
      // value would be written to the file.
      f.ints[i] = g.ints[i];
      g.ints[i] = m_asideInts[k];
    }
    if (InBoth(m_starts[KIND_BOOL], j, g.bools.size(), f.bools.size(), i) && k < m_asideBools.size()) {
      f.bools[i] = g.bools[i];
      g.bools[i] = m_asideBools[k];
    }
    if (InBoth(m_starts[KIND_STRING], j, g.strings.size(), f.strings.size(), i) && k < m_asideStrings.size()) {
      *f.strings[i] = *g.strings[i];
      *g.strings[i] = m_asideStrings[k];
    }
    if (InBoth(m_starts[KIND_INT_ARRAY], j, g.intArrays.size(), f.intArrays.size(), i) &&
        k < m_asideIntArrays.size()) {
      f.intArrays[i] = g.intArrays[i];
      g.intArrays[i] = m_asideIntArrays[k];
    }
    if (InBoth(m_starts[KIND_BOOL_ARRAY], j, g.boolArrays.size(), f.boolArrays.size(), i) &&
        k < m_asideBoolArrays.size()) {
      f.boolArrays[i] = g.boolArrays[i];
      g.boolArrays[i] = m_asideBoolArrays[k];
    }
    if (InBoth(m_starts[KIND_STRING_ARRAY], j, g.stringArrays.size(), f.stringArrays.size(), i) &&
        k < m_asideStringArrays.size()) {
      // Rebuilt through plain texts again, so the block and the globals hold separate handles
      // after the swap back.
      f.stringArrays[i] = PoolTexts(Texts(g.stringArrays[i]));
      g.stringArrays[i] = PoolTexts(m_asideStringArrays[k]);
    }
  }
}

void SharedVariableFile::Close(CVelVariable* globals) {
  if (m_path.empty()) return;
  if (globals != nullptr) Unshare(*globals);
  // Written in the order the constructor reads: magic, the kept value, the block, then the
  // trailing bytes.
  if (m_writeBack) {
    Qor::CSaveStream stream;
    stream.WriteShort(kSaveMagic);
    stream.WriteInt(m_kept);
    m_block.Serialize(stream, false);
    if (!m_trailing.empty()) stream.WriteBytes(m_trailing.data(), m_trailing.size());
    // Awaited: what the file shares outlives this game, so the close knows (and logs) whether its
    // write back landed instead of returning while it is still on its way.
    stream.SaveFile(m_path, Qor::CSaveStream::Landing::Awaited);
  }
  // Marks the file closed, so the destructor's later Close does nothing.
  m_path.clear();
}
