// The saved form of a variable block.
#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/objects/VelClass.h"
#include "game/SubSystem/script/variables/VelVariable.h"

namespace {

// A size above 65535 keeps only its low 16 bits, which is why every write loop below masks its
// bound the same way.
void WriteCount(Qor::CSaveStream& stream, size_t count) { stream.WriteShort(static_cast<uint16_t>(count)); }

// Value i is bit (i mod 8) of byte (i div 8); unused high bits of the last byte are 0.
void WritePacked(Qor::CSaveStream& stream, const BoolArray& bits) {
  WriteCount(stream, bits.size());
  // Masked like the count, so the bytes written always match what ReadPacked expects; 10 values
  // give count 10 and two bytes, with values 8 and 9 in bits 0 and 1 of the second byte.
  const size_t count = bits.size() & 0xFFFFu;
  for (size_t byte = 0; byte < (count + 7) / 8; ++byte) {
    uint8_t value = 0;
    for (size_t bit = 0; bit < 8 && byte * 8 + bit < count; ++bit) {
      if (bits[byte * 8 + bit]) value |= static_cast<uint8_t>(1u << bit);
    }
    stream.WriteByte(value);
  }
}

bool ReadPacked(Qor::CSaveStream& stream, BoolArray& bits) {
  uint16_t count = 0;
  if (!stream.ReadShort(count)) return false;
  // The list is reset to the saved length before any byte is read, so on an early end the unread
  // tail stays false and the caller drops the partial result.
  bits.assign(count, false);
  for (size_t byte = 0; byte < (count + 7u) / 8u; ++byte) {
    uint8_t value = 0;
    if (!stream.ReadByte(value)) return false;
    for (size_t bit = 0; bit < 8 && byte * 8 + bit < count; ++bit) bits[byte * 8 + bit] = (value >> bit) & 1u;
  }
  return true;
}

bool ReadIntArray(Qor::CSaveStream& stream, IntArray& array) {
  uint16_t length = 0;
  if (!stream.ReadShort(length)) return false;
  // Sized first and filled in place; a failed read leaves a partial array that the caller
  // discards.
  array.assign(length, 0);
  for (auto& value : array) {
    if (!stream.ReadInt(value)) return false;
  }
  return true;
}

bool ReadStringArray(Qor::CSaveStream& stream, StringArray& array) {
  uint16_t length = 0;
  if (!stream.ReadShort(length)) return false;
  array.clear();
  array.reserve(length);
  for (uint16_t i = 0; i < length; ++i) {
    std::string text;
    if (!stream.ReadString(text)) return false;
    // Each element gets a fresh pool text holding the read string, never a text shared with
    // another variable.
    array.push_back(MakePoolString(std::move(text)));
  }
  return true;
}

}  // namespace

// Deserialize reads the sections in exactly this order, so a change to one must be made to both.
void CVelVariable::Serialize(Qor::CSaveStream& stream, bool withClasses) const {
  // Counts hold the low 16 bits of the real size; only that many entries follow, so the stream
  // always reads back (arrays never grow beyond 65535 entries).
  WriteCount(stream, ints.size());
  for (size_t i = 0; i < (ints.size() & 0xFFFFu); ++i) stream.WriteInt(ints[i]);
  WriteCount(stream, strings.size());
  for (size_t i = 0; i < (strings.size() & 0xFFFFu); ++i) stream.WriteString(*strings[i]);
  WritePacked(stream, bools);

  WriteCount(stream, intArrays.size());
  for (size_t a = 0; a < (intArrays.size() & 0xFFFFu); ++a) {
    const IntArray& array = intArrays[a];
    WriteCount(stream, array.size());
    for (size_t i = 0; i < (array.size() & 0xFFFFu); ++i) stream.WriteInt(array[i]);
  }
  WriteCount(stream, stringArrays.size());
  for (size_t a = 0; a < (stringArrays.size() & 0xFFFFu); ++a) {
    const StringArray& array = stringArrays[a];
    WriteCount(stream, array.size());
    for (size_t i = 0; i < (array.size() & 0xFFFFu); ++i) stream.WriteString(*array[i]);
  }
  WriteCount(stream, boolArrays.size());
  for (size_t a = 0; a < (boolArrays.size() & 0xFFFFu); ++a) WritePacked(stream, boolArrays[a]);

  // Nothing in the stream records whether classes follow, so the reader must be called with the
  // same flag.
  if (!withClasses) return;
  WriteCount(stream, classes.size());
  for (size_t i = 0; i < (classes.size() & 0xFFFFu); ++i) SerializeVelClass(stream, classes[i]);
}

bool CVelVariable::Deserialize(Qor::CSaveStream& stream, bool withClasses) {
  uint16_t count = 0;
  if (!stream.ReadShort(count)) return false;
  for (uint16_t i = 0; i < count; ++i) {
    int32_t value = 0;
    if (!stream.ReadInt(value)) return false;
    // Saved ints beyond the current list are still read, which keeps the stream aligned for the
    // sections that follow.
    if (i < ints.size()) ints[i] = value;
  }

  if (!stream.ReadShort(count)) return false;
  for (uint16_t i = 0; i < count; ++i) {
    std::string text;
    if (!stream.ReadString(text)) return false;
    // The variable keeps its own text object: values read from it earlier see the new text.
    if (i < strings.size()) *strings[i] = std::move(text);
  }

  // Read into a temporary so that only the overlap is copied: a longer saved list is cut, and a
  // shorter one leaves the later bools as they were.
  BoolArray saved;
  if (!ReadPacked(stream, saved)) return false;
  for (size_t i = 0; i < saved.size() && i < bools.size(); ++i) bools[i] = saved[i];

  if (!stream.ReadShort(count)) return false;
  for (uint16_t a = 0; a < count; ++a) {
    IntArray array;
    if (!ReadIntArray(stream, array)) return false;
    // The whole array is replaced, so a saved array of 3 entries replaces a current one of 10 and
    // the length becomes 3.
    if (a < intArrays.size()) intArrays[a] = std::move(array);
  }
  if (!stream.ReadShort(count)) return false;
  for (uint16_t a = 0; a < count; ++a) {
    StringArray array;
    if (!ReadStringArray(stream, array)) return false;
    if (a < stringArrays.size()) stringArrays[a] = std::move(array);
  }
  if (!stream.ReadShort(count)) return false;
  for (uint16_t a = 0; a < count; ++a) {
    BoolArray array;
    if (!ReadPacked(stream, array)) return false;
    if (a < boolArrays.size()) boolArrays[a] = std::move(array);
  }

  if (!withClasses) return true;
  if (!stream.ReadShort(count)) return false;
  for (uint16_t i = 0; i < count; ++i) {
    // An object is restored only while data remains; running out partway through the list reports
    // failure.
    if (stream.AtEnd()) return false;
    // Every saved object is read, even one that will be dropped, so the objects after it stay
    // aligned in the stream.
    boost::shared_ptr<CVelClass> restored = RestoreVelClass(stream);
    if (i < classes.size() && classes[i] && restored && classes[i]->GetType() == restored->GetType()) {
      classes[i] = restored;
    }
  }
  return true;
}
