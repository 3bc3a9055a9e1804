// Qor::CSaveStream: the byte buffer a save (or a shared variable file) is written into and read
// back from. Values lie as they do in memory on a little-endian machine: no tags, no
// alignment, no padding, no length prefixes; a string is its bytes and one NUL. Readers take
// the values in the order the writers wrote them.
//
// A read whose value would pass the end of the data (a truncated or damaged file) leaves its
// output unchanged, puts the cursor at the end and returns false, so loaders see the damage
// through AtEnd or the values they get.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace Qor {

class CSaveStream {
public:
  void WriteInt(const int32_t& value) { WriteBytes(&value, 4); }
  void WriteFloat(const float& value) { WriteBytes(&value, 4); }
  void WriteByte(const uint8_t& value) { WriteBytes(&value, 1); }
  void WriteShort(const uint16_t& value) { WriteBytes(&value, 2); }
  // An 8-byte or 16-byte value (a pair or four of 32-bit values) copied as it lies in memory.
  template <class T>
  void Write8Bytes(const T& value) {
    static_assert(sizeof(T) == 8 && std::is_trivially_copyable_v<T>);
    WriteBytes(&value, 8);
  }
  template <class T>
  void Write16Bytes(const T& value) {
    static_assert(sizeof(T) == 16 && std::is_trivially_copyable_v<T>);
    WriteBytes(&value, 16);
  }
  // The characters up to the first NUL (a string never holds one), then one NUL.
  void WriteString(const std::string& text);
  // Raw bytes as they are (the kept tail of a shared variable file).
  void WriteBytes(const void* data, size_t size);

  bool ReadInt(int32_t& out) { return ReadBytes(&out, 4); }
  bool ReadFloat(float& out) { return ReadBytes(&out, 4); }
  bool ReadByte(uint8_t& out) { return ReadBytes(&out, 1); }
  bool ReadShort(uint16_t& out) { return ReadBytes(&out, 2); }
  template <class T>
  bool Read8Bytes(T& out) {
    static_assert(sizeof(T) == 8 && std::is_trivially_copyable_v<T>);
    return ReadBytes(&out, 8);
  }
  template <class T>
  bool Read16Bytes(T& out) {
    static_assert(sizeof(T) == 16 && std::is_trivially_copyable_v<T>);
    return ReadBytes(&out, 16);
  }
  // Replaces out with the bytes up to the next NUL; the cursor moves past the NUL.
  bool ReadString(std::string& out);
  bool ReadBytes(void* out, size_t size);

  bool AtEnd() const { return m_cursor >= m_data.size(); }
  size_t GetCursor() const { return m_cursor; }
  const std::vector<uint8_t>& GetData() const { return m_data; }

  // Reads the file of a name under the game root (never from an archive). A file that cannot
  // be read leaves the data as it was and the cursor at its end.
  void LoadFile(const std::string& name);
  // Writes the data to a name under the game root ("/" and "\\" both separate), making the
  // folders it needs. The file is replaced only once the new content is complete on disk, so
  // a failure leaves any earlier file as it was. The write lands off the calling thread: Queued
  // returns once it is on its way (a save, whose result nobody reads: a failure that comes as
  // it lands is logged then), Awaited once it has landed. A failure known by the return is
  // logged and returns false.
  enum class Landing { Queued, Awaited };
  bool SaveFile(const std::string& name, Landing landing = Landing::Queued) const;

private:
  std::vector<uint8_t> m_data;
  size_t m_cursor = 0;
};

}  // namespace Qor
