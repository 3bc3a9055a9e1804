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
#include "game/Core/Unscramble.h"
#include "platform/files/GameFiles.h"

namespace Qor {
namespace {

// The key words are combined with the entry as their little-endian bytes.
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

CFile::CFile() : m_block(new uint8_t[kBlockSize]()) {}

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
  for (size_t i = 0; i < 16; ++i) m_key[i] = m_key[i + 16] = generator.NextWord();
  m_position = 0;
  m_blockOffset = 0;
  m_blockReadFailed = false;
  m_blockValid = false;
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
  // The declared size is only a claim: the stored bytes are read a block at a time, and the
  // content grows with what they really inflate to, never past the claim. A damaged entry that
  // claims gigabytes costs what its data gives.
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
      // The whole entry from its start.
      SeekArchive(0);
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

// A read this small right after a seek reads only the bytes it needs, not a whole block.
constexpr uint32_t kDirectReadLimit = 4096;
// Entry bytes are read and unscrambled a block at a time, each while most of it is still in the
// first-level cache (smaller pieces cost more in reads than they save).
constexpr uint32_t kPieceSize = CFile::kBlockSize;

}  // namespace

void CFile::ReadEntryBytes(uint64_t offset, uint8_t* out, uint32_t count) {
  const auto* key = reinterpret_cast<const uint8_t*>(m_key.data());
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(kPieceSize, count - done);
    const size_t got = m_file.ReadAt(m_base + offset + done, out + done, n);
    if (got < n) {
      // Bytes the archive no longer has read as zeros before unscrambling.
      m_blockReadFailed = true;
      std::memset(out + done + got, 0, n - got);
    }
    Unscramble(out + done, n, key, (offset + done) % 64);
    done += n;
  }
}

void CFile::FillBlock() {
  // The window starts at the word that holds the read position.
  const uint32_t at = m_position + m_blockOffset;
  m_position = at & ~3u;
  m_blockOffset = at % 4;
  m_blockValid = true;
  ReadEntryBytes(m_position, m_block.get(),
                 static_cast<uint32_t>(std::min<uint64_t>(kBlockSize, m_size - uint64_t {m_position})));
}

unsigned CFile::ReadArchive(void* buffer, unsigned size) {
  const uint64_t start = uint64_t {m_position} + m_blockOffset;
  if (start >= m_size) return 0;
  const auto count = static_cast<uint32_t>(std::min<uint64_t>(size, m_size - start));
  auto* out = static_cast<uint8_t*>(buffer);
  const uint8_t* window = m_block.get();
  uint32_t copied = 0;
  while (copied < count) {
    const uint32_t left = count - copied;
    if (m_blockValid && m_blockOffset < kBlockSize) {
      const uint32_t n = std::min(kBlockSize - m_blockOffset, left);
      std::memcpy(out + copied, window + m_blockOffset, n);
      m_blockOffset += n;
      copied += n;
      continue;
    }
    // The window does not hold the next byte. A read of a block or more goes straight into the
    // caller's buffer, and so does a small read right after a seek (or the open); the window is
    // filled for the rest, where more small reads are likely to follow.
    const bool afterSeek = !m_blockValid && m_blockOffset < 4;
    if (left >= kBlockSize || (afterSeek && m_blockOffset + left <= kDirectReadLimit)) {
      ReadEntryBytes(start + copied, out + copied, left);
      copied += left;
      // The window, if any, keeps its bytes from m_position; a later read past it fills again.
      m_blockOffset += left;
      break;
    }
    FillBlock();
  }
  return copied;
}

void CFile::SeekArchive(unsigned offset) {
  // A target inside the block already unscrambled needs no new fill: the window only moves.
  if (m_blockValid && offset >= m_position && offset - m_position < kBlockSize && offset < m_size) {
    m_blockOffset = offset - m_position;
    return;
  }
  m_position = offset & ~3u;
  m_blockOffset = offset % 4;
  // The block is read only when a read needs it: seeks that are not followed by a read there
  // cost no fill (and a target at or past the end fills nothing).
  m_blockValid = false;
  if (m_position + uint64_t {m_blockOffset} >= m_size) {
    // Nothing is refilled: nothing can be read there.
    m_position = m_size & ~3u;
    m_blockOffset = m_size % 4;
  }
}

}  // namespace Qor
