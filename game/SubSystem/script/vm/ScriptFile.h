// CScriptFile: a compiled script as read from its ".vrb" file: the sizes of the variable block
// its scope needs, the class kind of each class-object variable, its functions' entry points,
// the map-event records and the bytecode.
//
// Layout (little-endian): u16 magic 4, u16 version 1, seven i16 counts (ints, bools, strings,
// class objects C, int arrays, bool arrays, string arrays), C kind bytes, i16 function count F,
// F u32 entry offsets (from the start of the bytecode), u32 event-record length M, M bytes of
// event records, and the rest of the file is the bytecode.
#pragma once

#include <array>
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using ByteArray = std::vector<uint8_t>;
using ByteArrayPtr = boost::shared_ptr<const ByteArray>;
using FunctionTable = std::vector<uint32_t>;
using FunctionTablePtr = boost::shared_ptr<const FunctionTable>;

// Indexes of the seven variable counts.
enum ScriptCount : int {
  COUNT_INT = 0,
  COUNT_BOOL = 1,
  COUNT_STRING = 2,
  COUNT_CLASS = 3,
  COUNT_INT_ARRAY = 4,
  COUNT_BOOL_ARRAY = 5,
  COUNT_STRING_ARRAY = 6,
  COUNT_KINDS = 7,
};

struct CScriptFile {
  FunctionTablePtr functions;   // absent when F <= 0
  ByteArrayPtr eventRecords;    // absent when M = 0
  ByteArrayPtr bytecode;        // absent when empty
  std::vector<uint8_t> classKinds;
  std::array<int32_t, COUNT_KINDS> counts {};  // sign-extended from the file
};

// Reads a compiled script from bytes in memory. Every step that fails ends the read and leaves
// the form as far as it was filled. Returns false when the read ended early (a missing or
// damaged part); the form is usable either way.
bool ParseScriptFile(const uint8_t* data, size_t size, CScriptFile& out, bool headerOnly);

// Reads the compiled script at a path through the game's files (a data archive's entry is
// preferred to a disk file). A missing file is logged and gives the empty form.
void ReadScriptFile(const std::string& path, CScriptFile& out, bool headerOnly);
CScriptFile ReadGlobalScript(const std::string& path);
CScriptFile ReadMapScript(int mapNumber, bool headerOnly);

// The file name of a map's script: the last 8 characters of "0000%d.vrb".
std::string MapScriptName(int mapNumber);
