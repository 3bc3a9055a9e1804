// Little-endian byte buffers for writing fixture files.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace QorTest {

class ByteWriter {
public:
  ByteWriter& U8(uint8_t v) {
    m_bytes.push_back(v);
    return *this;
  }
  // Low byte first: U16(0x1234) writes 34 12, and U32 builds on U16, so U32(0x11223344) writes 44
  // 33 22 11.
  ByteWriter& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
  ByteWriter& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
  // Signed values keep their two's-complement bits, so I16(-2) writes FE FF.
  ByteWriter& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
  ByteWriter& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  // Writes the float's raw bit pattern through U32; memcpy copies the bits without converting the
  // value.
  ByteWriter& F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
  }
  ByteWriter& Bytes(const void* data, size_t size) {
    auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
    return *this;
  }
  ByteWriter& Bytes(const std::vector<uint8_t>& data) { return Bytes(data.data(), data.size()); }
  ByteWriter& Text(const std::string& text) { return Bytes(text.data(), text.size()); }
  // A text followed by its NUL.
  ByteWriter& CString(const std::string& text) { return Text(text).U8(0); }
  // Appends count zero bytes; a count of 0 leaves the buffer unchanged.
  ByteWriter& Zeros(size_t count) {
    m_bytes.insert(m_bytes.end(), count, 0);
    return *this;
  }
  // Overwrites 4 bytes at an offset already written.
  void PatchU32(size_t offset, uint32_t v) {
    // at() throws std::out_of_range if any of the 4 bytes lies past the end, so a patch never
    // grows the buffer.
    for (int i = 0; i < 4; ++i) m_bytes.at(offset + i) = static_cast<uint8_t>(v >> (8 * i));
  }

  size_t Size() const { return m_bytes.size(); }
  const std::vector<uint8_t>& Data() const { return m_bytes; }
  // Copies every byte, NULs included, so the string's size equals Size().
  std::string Str() const { return std::string(m_bytes.begin(), m_bytes.end()); }

private:
  std::vector<uint8_t> m_bytes;
};

}  // namespace QorTest
