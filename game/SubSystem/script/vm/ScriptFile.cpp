#include "game/SubSystem/script/vm/ScriptFile.h"

#include <boost/make_shared.hpp>
#include <cstdio>
#include <cstring>

#include "game/Core/File.h"
#include "game/Core/GDebug.h"
#include "game/Core/Path.h"
#include "game/Core/SystemTexts.h"
#include "game/SubSystem/script/ScriptLog.h"

namespace {

// Reads like a file whose whole content is in memory: a read near the end copies only what
// is left, and the little-endian readers then fill only their low bytes.
class ByteReader {
public:
  ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  bool AtEnd() const { return m_position >= m_size; }
  size_t Remaining() const { return m_size - m_position; }
  size_t Position() const { return m_position; }

  size_t Read(void* buffer, size_t size) {
    size_t n = std::min(size, Remaining());
    if (n > 0) std::memcpy(buffer, m_data + m_position, n);
    m_position += n;
    return n;
  }
  bool ReadByte(uint8_t& out) {
    if (AtEnd()) return false;
    Read(&out, 1);
    return true;
  }
  bool ReadWord(uint16_t& out) {
    if (AtEnd()) return false;
    uint8_t bytes[2] = {static_cast<uint8_t>(out), static_cast<uint8_t>(out >> 8)};
    Read(bytes, 2);
    out = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
  }
  bool ReadDword(uint32_t& out) {
    if (AtEnd()) return false;
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(out >> (8 * i));
    Read(bytes, 4);
    out = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
          (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
  }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_position = 0;
};

}  // namespace

bool ParseScriptFile(const uint8_t* data, size_t size, CScriptFile& out, bool headerOnly) {
  out = CScriptFile();
  if (data == nullptr || size == 0) return false;
  ByteReader reader(data, size);

  uint8_t magic[2] = {0, 0};
  reader.Read(magic, 2);
  if ((magic[0] | (magic[1] << 8)) != 4) return false;
  uint16_t version = 0;
  if (!reader.ReadWord(version) || version != 1) return false;

  for (int i = 0; i < COUNT_KINDS; ++i) {
    uint16_t count = 0;
    if (!reader.ReadWord(count)) return false;
    out.counts[i] = static_cast<int16_t>(count);
  }

  // A negative count reads no kinds (the variable block treats it as no variables).
  const int32_t classCount = out.counts[COUNT_CLASS];
  if (classCount > 0) {
    out.classKinds.reserve(static_cast<size_t>(classCount));
    for (int32_t i = 0; i < classCount; ++i) {
      uint8_t kind = 0;
      if (!reader.ReadByte(kind)) return false;
      out.classKinds.push_back(kind);
    }
  }
  if (headerOnly) return true;

  bool complete = true;
  uint16_t functionCountWord = 0;
  if (!reader.ReadWord(functionCountWord)) return false;
  const int32_t functionCount = static_cast<int16_t>(functionCountWord);
  if (functionCount > 0) {
    // A table that runs past the end is filled only as far as the file holds (the rest stays
    // zero); its size is bounded by the 16-bit count.
    auto table = boost::make_shared<FunctionTable>(static_cast<size_t>(functionCount), 0u);
    const size_t bytes = static_cast<size_t>(functionCount) * 4;
    std::vector<uint8_t> raw(bytes, 0);
    if (reader.Read(raw.data(), bytes) < bytes) complete = false;
    for (int32_t i = 0; i < functionCount; ++i) {
      const uint8_t* p = raw.data() + static_cast<size_t>(i) * 4;
      (*table)[i] = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                    (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    out.functions = table;
  }

  uint32_t recordLength = 0;
  if (!reader.ReadDword(recordLength)) return false;
  if (recordLength > 0) {
    // The block is never made larger than what the file still holds, so a hostile length
    // cannot make a huge allocation; the missing part would only have been zeros.
    const size_t available = std::min<size_t>(recordLength, reader.Remaining());
    if (available < recordLength) complete = false;
    auto block = boost::make_shared<ByteArray>(available);
    reader.Read(block->data(), available);
    out.eventRecords = block;
  }

  // When the declared sizes add up to more than the file holds, there is no bytecode.
  if (!complete) return false;
  const size_t codeSize = reader.Remaining();
  if (codeSize > 0) {
    auto code = boost::make_shared<ByteArray>(codeSize);
    reader.Read(code->data(), codeSize);
    out.bytecode = code;
  }
  return true;
}

void ReadScriptFile(const std::string& path, CScriptFile& out, bool headerOnly) {
  out = CScriptFile();
  Qor::CFile file;
  if (!file.Open(path)) {
    ScriptLogWrite(std::string(Qor::Texts::kScriptFileMissingBefore) + path + Qor::Texts::kScriptFileMissingAfter);
    return;
  }
  if (file.IsEOF()) return;
  const uint8_t* data = file.GetData();
  if (data == nullptr) return;
  ParseScriptFile(data, file.GetSize(), out, headerOnly);
}

CScriptFile ReadGlobalScript(const std::string& path) {
  CScriptFile file;
  ReadScriptFile(path, file, false);
  return file;
}

std::string MapScriptName(int mapNumber) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0000%d.vrb", mapNumber);
  std::string name(buffer);
  return name.size() > 8 ? name.substr(name.size() - 8) : name;
}

CScriptFile ReadMapScript(int mapNumber, bool headerOnly) {
  CScriptFile file;
  ReadScriptFile(Qor::MakePath(Qor::FolderKind::Map, MapScriptName(mapNumber)), file, headerOnly);
  return file;
}
