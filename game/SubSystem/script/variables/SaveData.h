// The script system's own parts of a save file: script values, call frames and the
// exclusive-process stack. Every object other than these writes its own section (variable
// blocks, script objects, waits, events).
//
// Readers never trust a count: each one is checked against the bytes left in the stream, so a
// damaged file gives a failed read, never a huge allocation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/SubSystem/script/vm/Variant.h"

namespace Qor {
class CSaveStream;
}
struct CallFrame;
struct MapScriptRef;

// The newest save layout this program writes and reads.
inline constexpr uint32_t kNewestSaveVersion = 18;
inline constexpr uint16_t kSaveMagic = 5;

// A value: its type byte (the tag), then the payload. An empty script object is written as the
// object kind that restores as none.
void SerializeVariant(Qor::CSaveStream& stream, const Variant& value);
// A value read back. An unknown type byte is logged to the error log and gives the int 0
// (nothing more is read for it).
Variant DeserializeVariant(Qor::CSaveStream& stream);
// The same with the damage reported: false when the stream ended inside the value, or a count
// is larger than what is left (out is then the int 0).
bool ReadVariant(Qor::CSaveStream& stream, Variant& out);

// A call frame: returns-value flag, parameter count, base, function id, pc relative to the
// function's entry.
void SerializeFrame(Qor::CSaveStream& stream, const CallFrame& frame);
// Reads a frame and finds its code again from the function id (the process's bound map script,
// or the current scripts). A function that no longer resolves gives a frame without code, which
// ends its process when it runs. False when the stream ended inside the record.
bool DeserializeFrame(Qor::CSaveStream& stream, CallFrame& frame, const MapScriptRef* mapScript);

// The exclusive-process stack: count, then the ids from the bottom to the top.
void SaveExclusiveProcesses(Qor::CSaveStream& stream);
// Empties the stack and pushes each saved id that is not there yet. False when the stream ended
// early (the ids read so far stay).
bool LoadExclusiveProcesses(Qor::CSaveStream& stream);

// The bytes left to read, for bounding counts.
size_t BytesLeft(const Qor::CSaveStream& stream);
// A 32-bit count read from the stream, refused (false) when negative or when count entries of
// at least minBytes each cannot fit into what is left.
bool ReadBoundedCount(Qor::CSaveStream& stream, size_t minBytes, uint32_t& count);
