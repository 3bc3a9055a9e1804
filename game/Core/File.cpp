#include "game/Core/File.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include <zlib.h>

#include "game/Core/Archive.h"
#include "game/Core/GDebug.h"
#include "game/Core/Random.h"
#include "game/Core/SystemTexts.h"
#include "platform/files/GameFiles.h"

namespace Qor {
namespace {

// Archive blocks are unscrambled as little-endian words in place.
static_assert(std::endian::native == std::endian::little);

const uint8_t kNoBytes[1] = {0};

// A zero-filled buffer, or null when the memory cannot be had.
std::shared_ptr<std::vector<uint8_t>> MakeBuffer(uint32_t size) {
  try {
    return std::make_shared<std::vector<uint8_t>>(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

struct CFile::InflateState {
  z_stream stream {};
  bool initialised = false;
  bool failed = false;
  uint32_t declared = 0;
  uint32_t produced = 0;
  std::vector<uint8_t> input = std::vector<uint8_t>(kBlockSize);
  ~InflateState() {
    if (initialised) inflateEnd(&stream);
  }
};

CFile::CFile() : m_block(new uint32_t[kBlockWords]()) {}

CFile::~CFile() { Close(); }

uint32_t CFile::GetSize() const { return m_mode == ModeInflate ? m_inflate->declared : m_size; }

uint32_t CFile::GetPosition() const {
  switch (m_mode) {
    case ModeArchive:
      return m_position + m_blockOffset;
    case ModeInflate:
      return m_inflate->produced;
    default:
      return m_position;
  }
}

void CFile::Close() {
  m_inflate.reset();
  m_file.Close();
  m_data.reset();
  m_mode = ModeClosed;
  m_size = 0;
  m_position = 0;
  m_blockOffset = 0;
  m_blockValid = false;
  m_fillPending = false;
}

bool CFile::Open(const std::string& name) {
  Close();
  std::string absolute = name;
  MakeAbsolutePath(absolute);
  std::string key = name;
  MakeArchiveKey(key);
  key = ToLower(key);

  if (auto entry = FindArchiveEntry(key)) return OpenEntry(*entry, absolute, key);

  Platform::EntryKind kind = Platform::EntryKind::Missing;
  auto native = Platform::ResolveExisting(absolute, &kind);
  if (!native || kind != Platform::EntryKind::File || !m_file.Open(*native)) {
    Close();
    DebugPrintf(Texts::kFileUnreadable, key.c_str());
    return false;
  }
  m_size = static_cast<uint32_t>(m_file.GetSize());
  m_position = 0;

  if (IsStreamedType(absolute)) {
    m_mode = ModeDisk;
    return true;
  }

  CFileCache& cache = CFileCache::Get();
  if (FileBuffer cached = cache.Find(absolute)) {
    m_file.Close();
    m_data = std::move(cached);
    m_size = static_cast<uint32_t>(m_data->size());
    m_mode = ModeMemory;
    return true;
  }

  auto buffer = MakeBuffer(m_size);
  if (!buffer) {
    Close();
    DebugPrintf(Texts::kFileUnreadable, key.c_str());
    return false;
  }
  // A short read leaves the rest of the buffer zero.
  m_file.Read(buffer->data(), buffer->size());
  m_file.Close();
  m_data = std::move(buffer);
  if (m_size < cache.GetLimit() && IsCachedType(absolute)) {
    // Another opener may have put its own read of the file in the cache meanwhile: its size
    // is the one that holds from now on.
    m_data = cache.Insert(absolute, m_data);
    m_size = static_cast<uint32_t>(m_data->size());
  }
  m_mode = ModeMemory;
  return true;
}

bool CFile::OpenEntry(const ArchiveEntry& entry, const std::string& absolute, const std::string& key) {
  Platform::EntryKind kind = Platform::EntryKind::Missing;
  auto native = Platform::ResolveExisting(entry.archivePath, &kind);
  // The archive may have changed since it was mounted: its bytes must still be there.
  if (!native || kind != Platform::EntryKind::File || !m_file.Open(*native) ||
      uint64_t {entry.indexSize} + entry.offset + entry.storedSize > m_file.GetSize()) {
    Close();
    DebugPrintf(Texts::kFileUnreadable, key.c_str());
    return false;
  }
  m_base = uint64_t {entry.indexSize} + entry.offset;
  CRandom generator(entry.keySeed);
  for (auto& word : m_key) word = generator.NextWord();
  m_keyIndex = 0;
  m_position = 0;
  m_blockOffset = 0;
  m_blockReadFailed = false;
  m_blockValid = false;
  m_fillPending = true;
  m_size = entry.storedSize;
  m_mode = ModeArchive;
  if (entry.plain) return true;

  // A compressed entry is read whole, inflated and kept in memory like a small disk file.
  CFileCache& cache = CFileCache::Get();
  if (FileBuffer cached = cache.Find(absolute)) {
    m_file.Close();
    m_data = std::move(cached);
    m_size = static_cast<uint32_t>(m_data->size());
    m_position = 0;
    m_blockOffset = 0;
    m_mode = ModeMemory;
    return true;
  }
  if (entry.uncompressedSize > kStreamInflateAbove) {
    if (StartInflating(entry.uncompressedSize)) return true;
    Close();
    DebugPrintf(Texts::kFileUnreadable, key.c_str());
    return false;
  }
  auto content = InflateEntry(entry.uncompressedSize);
  const bool ok = content != nullptr;
  m_file.Close();
  if (!ok) {
    // Damaged data never enters the cache as if it had been read.
    Close();
    DebugPrintf(Texts::kFileUnreadable, key.c_str());
    return false;
  }
  m_data = std::move(content);
  m_size = entry.uncompressedSize;
  m_position = 0;
  m_blockOffset = 0;
  if (m_size < cache.GetLimit() && IsCachedType(absolute)) {
    m_data = cache.Insert(absolute, m_data);
    m_size = static_cast<uint32_t>(m_data->size());
  }
  m_mode = ModeMemory;
  return true;
}

std::shared_ptr<std::vector<uint8_t>> CFile::InflateEntry(uint32_t declared) {
  // The declared size is only a claim: the stored bytes are read through the block window a
  // block at a time, and the content grows with what they really inflate to, never past the
  // claim. A damaged entry that claims gigabytes costs what its data gives.
  constexpr uint32_t kFirstReserve = 1u << 20;
  std::shared_ptr<std::vector<uint8_t>> content;
  try {
    content = std::make_shared<std::vector<uint8_t>>();
    content->reserve(std::min(declared, kFirstReserve));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  z_stream stream {};
  if (inflateInit(&stream) != Z_OK) return nullptr;
  std::vector<uint8_t> input(kBlockSize);
  std::vector<uint8_t> output(kBlockSize);
  bool ok = true;
  int result = Z_OK;
  while (ok && result != Z_STREAM_END) {
    stream.next_out = output.data();
    stream.avail_out = kBlockSize;
    result = InflateSome(stream, input.data());
    if (result != Z_OK && result != Z_STREAM_END) {
      ok = false;
      break;
    }
    const size_t produced = kBlockSize - stream.avail_out;
    if (content->size() + produced > declared) {
      ok = false;  // more than the entry claims
      break;
    }
    try {
      content->insert(content->end(), output.data(), output.data() + produced);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  inflateEnd(&stream);
  if (!ok || content->size() != declared) return nullptr;
  return content;
}

bool CFile::StartInflating(uint32_t declared) {
  m_inflate = std::make_unique<InflateState>();
  m_inflate->declared = declared;
  if (inflateInit(&m_inflate->stream) != Z_OK) return false;
  m_inflate->initialised = true;
  m_mode = ModeInflate;
  return true;
}

int CFile::InflateSome(z_stream& stream, uint8_t* input) {
  if (stream.avail_in == 0) {
    const unsigned got = ReadArchive(input, kBlockSize);
    if (got == 0 || m_blockReadFailed) return Z_DATA_ERROR;  // the stored bytes end first
    stream.next_in = input;
    stream.avail_in = got;
  }
  return inflate(&stream, Z_NO_FLUSH);
}

unsigned CFile::ReadInflated(void* buffer, unsigned size) {
  InflateState& z = *m_inflate;
  const uint32_t left = z.declared - z.produced;
  const uint32_t wanted = size < left ? size : left;
  if (z.failed || wanted == 0) return 0;
  z.stream.next_out = static_cast<Bytef*>(buffer);
  z.stream.avail_out = wanted;
  while (z.stream.avail_out > 0) {
    const int result = InflateSome(z.stream, z.input.data());
    if (result == Z_STREAM_END) {
      if (z.stream.avail_out > 0) z.failed = true;  // shorter than declared
      break;
    }
    if (result != Z_OK) {
      z.failed = true;
      break;
    }
  }
  const unsigned given = wanted - z.stream.avail_out;
  z.produced += given;
  return given;
}

void CFile::SeekInflated(unsigned offset) {
  InflateState& z = *m_inflate;
  if (offset > z.declared) offset = z.declared;
  if (offset < z.produced) {
    // Backwards: inflate again from the start.
    inflateReset(&z.stream);
    z.stream.avail_in = 0;
    z.produced = 0;
    z.failed = false;
    m_blockReadFailed = false;
    SeekArchive(0);
  }
  std::vector<uint8_t> skipped(kBlockSize);
  while (z.produced < offset && !z.failed) {
    if (ReadInflated(skipped.data(), std::min<unsigned>(kBlockSize, offset - z.produced)) == 0) break;
  }
}

bool CFile::IsEOF() const {
  switch (m_mode) {
    case ModeClosed:
      return true;
    case ModeInflate:
      return m_inflate->failed || m_inflate->produced >= m_inflate->declared;
    case ModeArchive:
      return m_position + static_cast<uint64_t>(m_blockOffset) >= m_size;
    default:
      return m_position >= m_size;
  }
}

unsigned CFile::Read(void* buffer, unsigned size) {
  if (m_mode == ModeClosed || IsEOF()) return 0;
  switch (m_mode) {
    case ModeMemory: {
      // Compared against what is left, so that a huge size cannot wrap past the data.
      uint32_t left = m_size - m_position;
      uint32_t n = size < left ? size : left;
      std::memcpy(buffer, m_data->data() + m_position, n);
      m_position += n;
      return n;
    }
    case ModeArchive:
      return ReadArchive(buffer, size);
    case ModeInflate:
      return ReadInflated(buffer, size);
    case ModeDisk: {
      auto n = static_cast<uint32_t>(m_file.Read(buffer, size));
      m_position += n;
      return n;
    }
    default:
      return 0;
  }
}

void CFile::Seek(unsigned offset) {
  switch (m_mode) {
    case ModeMemory:
      m_position = offset;
      break;
    case ModeArchive:
      SeekArchive(offset);
      return;
    case ModeInflate:
      SeekInflated(offset);
      return;
    case ModeDisk:
      m_file.Seek(offset);
      m_position = offset;
      break;
    default:
      return;
  }
  if (IsEOF()) m_position = m_size;
}

const uint8_t* CFile::GetData() {
  if (m_mode == ModeClosed) return nullptr;
  if (m_mode == ModeInflate) {
    // The whole content, inflated again from the start; the entry is then read from memory.
    const uint32_t declared = m_inflate->declared;
    const uint32_t position = m_inflate->produced;
    if (declared > kLargestWholeInflate) return nullptr;
    m_blockReadFailed = false;
    SeekArchive(0);
    auto content = InflateEntry(declared);
    if (!content) return nullptr;
    m_inflate.reset();
    m_file.Close();
    m_data = std::move(content);
    m_size = declared;
    m_position = position;
    m_blockOffset = 0;
    m_mode = ModeMemory;
  }
  if (!m_data) {
    auto buffer = MakeBuffer(m_size);
    if (!buffer) return nullptr;
    if (m_mode == ModeArchive) {
      // The whole entry from its start, through the block window.
      SeekArchive(0);
      m_blockOffset = 0;
      ReadArchive(buffer->data(), m_size);
    } else {
      m_file.Seek(0);
      m_file.Read(buffer->data(), buffer->size());
      m_position = m_size;
    }
    m_data = std::move(buffer);
  }
  return m_data->empty() ? kNoBytes : m_data->data();
}

bool CFile::ReadBytesInto(void* out, unsigned size) {
  if (IsEOF()) return false;
  uint8_t bytes[4] = {};
  unsigned n = Read(bytes, size);
  auto* target = static_cast<uint8_t*>(out);
  // Little-endian: the bytes read replace the low bytes of the value, the rest stay.
  for (unsigned i = 0; i < n; ++i) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    target[i] = bytes[i];
#else
    target[size - 1 - i] = bytes[i];
#endif
  }
  return true;
}

bool CFile::ReadByte(uint8_t& out) { return ReadBytesInto(&out, 1); }
bool CFile::ReadWord(uint16_t& out) { return ReadBytesInto(&out, 2); }
bool CFile::ReadDword(uint32_t& out) { return ReadBytesInto(&out, 4); }

bool CFile::NextByte(uint8_t& byte) {
  if (m_mode == ModeMemory) {
    if (m_position >= m_size) return false;
    byte = (*m_data)[m_position++];
    return true;
  }
  return Read(&byte, 1) == 1;
}

bool CFile::ReadString(std::string& out) {
  if (IsEOF()) return false;
  uint8_t byte;
  while (NextByte(byte) && byte != 0) out += static_cast<char>(byte);
  return true;
}

unsigned CFile::ReadLine(std::string& line) {
  if (IsEOF()) return 0;
  line.clear();
  uint8_t byte;
  bool pending = false;  // a byte read after a lone CR, still to be placed
  uint8_t next = 0;
  for (;;) {
    if (pending) {
      byte = next;
      pending = false;
    } else if (!NextByte(byte)) {
      break;
    }
    if (byte == '\r') {
      if (!NextByte(next)) {
        line += '\r';
        break;
      }
      if (next == '\n') break;
      line += '\r';
      pending = true;
      continue;
    }
    line += static_cast<char>(byte);
  }
  return static_cast<unsigned>(line.size());
}

bool CFile::Exists(const std::string& name) {
  std::string key = name;
  MakeArchiveKey(key);
  if (FindArchiveEntry(ToLower(key))) return true;
  std::string absolute = name;
  MakeAbsolutePath(absolute);
  return Platform::GetEntryKind(absolute) != Platform::EntryKind::Missing;
}

namespace {

// Sixteen bytes handled as one value: the compiler keeps it in a vector register.
using Lane = uint64_t __attribute__((vector_size(16)));

// Combines whole key rounds of bytes with the key: word j of a block with key[(start + j) mod 16],
// held here as the 64 bytes of one round from the start index (words are little-endian). The
// round goes through registers only, so that each byte is loaded and stored once: this pass is
// all a plain entry costs beyond the read itself.
void Unscramble(uint8_t* bytes, size_t count, const uint8_t (&round)[64]) {
  Lane k0, k1, k2, k3;
  std::memcpy(&k0, round, 16);
  std::memcpy(&k1, round + 16, 16);
  std::memcpy(&k2, round + 32, 16);
  std::memcpy(&k3, round + 48, 16);
  // Two rounds a step: eight independent loads and stores keep the store ports busy.
  size_t j = 0;
  for (; j + 128 <= count; j += 128) {
    uint8_t* at = bytes + j;
    Lane part[8];
    for (int i = 0; i < 8; ++i) std::memcpy(&part[i], at + 16 * i, 16);
    part[0] ^= k0;
    part[1] ^= k1;
    part[2] ^= k2;
    part[3] ^= k3;
    part[4] ^= k0;
    part[5] ^= k1;
    part[6] ^= k2;
    part[7] ^= k3;
    for (int i = 0; i < 8; ++i) std::memcpy(at + 16 * i, &part[i], 16);
  }
  for (; j + 16 <= count; j += 16) {
    Lane part;
    std::memcpy(&part, bytes + j, 16);
    const Lane keys[4] = {k0, k1, k2, k3};
    part ^= keys[(j / 16) % 4];
    std::memcpy(bytes + j, &part, 16);
  }
  for (; j < count; ++j) bytes[j] ^= round[j % 64];
}

// A read this small right after a seek reads only the words it needs, not a whole block.
constexpr uint32_t kDirectReadLimit = 4096;

}  // namespace

void CFile::KeyRound(uint8_t (&round)[64]) const {
  uint32_t words[16];
  for (uint32_t i = 0; i < 16; ++i) words[i] = m_key[(m_keyIndex + i) & 15];
  std::memcpy(round, words, sizeof round);
}

// Moves the window to the next block and reads and unscrambles it into out (the block window, or
// a caller's buffer that takes the whole block).
void CFile::FillBlockInto(uint8_t* out) {
  m_fillPending = false;
  m_position += m_blockOffset;
  m_blockOffset = 0;
  // The bytes of the entry this block must hold, read where they lie: a seek moves no file
  // position, so a seek and a read cost one call.
  const uint32_t needed = std::min<uint64_t>(kBlockSize, m_size - uint64_t {m_position});
  const size_t got = m_file.ReadAt(m_base + m_position, out, needed);
  if (got < needed) m_blockReadFailed = true;
  if (got < kBlockSize) std::memset(out + got, 0, kBlockSize - got);
  // A block is a whole number of key rounds, so the key index ends where it began.
  uint8_t round[64];
  KeyRound(round);
  Unscramble(out, kBlockSize, round);
}

void CFile::FillBlock() {
  if (m_position + uint64_t {m_blockOffset} >= m_size) return;
  m_blockValid = true;
  FillBlockInto(reinterpret_cast<uint8_t*>(m_block.get()));
}

unsigned CFile::ReadArchive(void* buffer, unsigned size) {
  if (m_position + uint64_t {m_blockOffset} >= m_size) return 0;
  if (m_fillPending && m_blockOffset + uint64_t {size} <= kDirectReadLimit) return ReadWords(buffer, size);
  uint32_t count = std::min<uint64_t>(size, m_size - (uint64_t {m_position} + m_blockOffset));
  auto* out = static_cast<uint8_t*>(buffer);
  const auto* bytes = reinterpret_cast<const uint8_t*>(m_block.get());
  unsigned copied = 0;
  if (m_fillPending) {
    // The block a seek (or the open) chose is read when a read first needs it: straight into the
    // caller's buffer when the read takes all of it.
    const uint32_t offset = m_blockOffset;
    m_blockOffset = 0;
    if (offset == 0 && count >= kBlockSize) {
      m_blockValid = false;
      FillBlockInto(out);
      copied = kBlockSize;
      count -= kBlockSize;
      m_blockOffset = kBlockSize;
    } else {
      FillBlock();
      m_blockOffset = offset;
    }
  }
  while (count > 0 && m_position + uint64_t {m_blockOffset} < m_size) {
    if (m_blockOffset >= kBlockSize) {
      if (count >= kBlockSize) {
        // A whole block goes straight into the caller's buffer, without the window's copy.
        m_blockValid = false;
        FillBlockInto(out + copied);
        m_blockOffset = kBlockSize;
        copied += kBlockSize;
        count -= kBlockSize;
        continue;
      }
      FillBlock();
    }
    uint32_t n = std::min(kBlockSize - m_blockOffset, count);
    std::memcpy(out + copied, bytes + m_blockOffset, n);
    m_blockOffset += n;
    copied += n;
    count -= n;
  }
  return copied;
}

// Reads the words that hold the bytes asked for, from the word-aligned position a seek left,
// and moves on as a seek to the byte after them would; the block window is not used.
unsigned CFile::ReadWords(void* buffer, unsigned size) {
  const uint32_t offset = m_blockOffset;
  const uint32_t count = std::min<uint64_t>(size, m_size - (uint64_t {m_position} + offset));
  const uint32_t bytes = (offset + count + 3) & ~3u;
  uint8_t words[kDirectReadLimit + 4];
  const size_t got = m_file.ReadAt(m_base + m_position, words, bytes);
  if (got < std::min<uint64_t>(bytes, m_size - uint64_t {m_position})) m_blockReadFailed = true;
  if (got < bytes) std::memset(words + got, 0, bytes - got);
  uint8_t round[64];
  KeyRound(round);
  Unscramble(words, bytes, round);
  std::memcpy(buffer, words + offset, count);
  SeekArchive(m_position + offset + count);
  return count;
}

void CFile::SeekArchive(unsigned offset) {
  // A target inside the block already unscrambled needs no new fill: the window only moves.
  if (m_blockValid && offset >= m_position && offset - m_position < kBlockSize && offset < m_size) {
    m_blockOffset = offset - m_position;
    return;
  }
  uint32_t aligned = offset & ~3u;
  m_keyIndex = (offset / 4) % 16;
  m_position = aligned;
  m_blockOffset = 0;
  // The block no longer holds the bytes at the new block start until a fill puts them there
  // (a target at or past the end fills nothing).
  m_blockValid = false;
  m_blockOffset = offset % 4;
  // The block is read only when a read needs it: seeks that are not followed by a read there
  // cost no fill.
  m_fillPending = true;
  if (m_position + uint64_t {m_blockOffset} >= m_size) {
    // Nothing is refilled: nothing can be read there.
    m_position = m_size & ~3u;
    m_blockOffset = m_size % 4;
  }
}

}  // namespace Qor
