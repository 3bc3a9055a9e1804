// SharedVariableFile: values of global variables that live outside any save file. While it is
// open, chosen ranges of the global variables show the file's values and the values they had
// are put aside; closing gives the file the variables' current values, writes it back when
// asked to, and gives the variables their old values again.
//
// File layout: u16 magic 5, a 32-bit value kept as it is, a variable block without class
// objects, and any further bytes (kept and written back after the block).
//
// A file that is missing, foreign or cut short shares nothing and is never written: the
// mechanism never creates a file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/SubSystem/script/variables/VelVariable.h"

class SharedVariableFile {
public:
  // The kinds in the order of their range starts.
  enum Kind : int { KIND_INT = 0, KIND_BOOL, KIND_STRING, KIND_INT_ARRAY, KIND_BOOL_ARRAY, KIND_STRING_ARRAY, KIND_COUNT };

  // Reads the file (a name relative to the game folder) and swaps the ranges into the global
  // block. A negative start leaves its kind out; count variables are shared from each start.
  SharedVariableFile(const std::string& name, const std::array<int32_t, KIND_COUNT>& starts, int32_t count,
                     bool writeBack, CVelVariable* globals);
  // Closes the file if it is still open (with the script manager's global block).
  ~SharedVariableFile();
  SharedVariableFile(const SharedVariableFile&) = delete;
  SharedVariableFile& operator=(const SharedVariableFile&) = delete;

  // Swaps the ranges back, writes the file back when asked to, and forgets it. Nothing happens
  // when nothing was read.
  void Close(CVelVariable* globals);

  // Whether the file was read and its values are shared.
  bool IsSharing() const { return !m_path.empty(); }

private:
  void Share(CVelVariable& globals);
  void Unshare(CVelVariable& globals);

  std::string m_path;
  std::array<int32_t, KIND_COUNT> m_starts;
  int32_t m_count;
  bool m_writeBack;
  int32_t m_kept = 0;
  CVelVariable m_block;
  std::vector<uint8_t> m_trailing;
  std::vector<int32_t> m_asideInts;
  std::vector<bool> m_asideBools;
  std::vector<std::string> m_asideStrings;
  std::vector<IntArray> m_asideIntArrays;
  std::vector<BoolArray> m_asideBoolArrays;
  std::vector<std::vector<std::string>> m_asideStringArrays;
};
