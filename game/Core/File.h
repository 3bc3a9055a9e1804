// Qor::CFile: the one way game data is read. A name is looked up among the entries of the
// mounted data archives first, then on the disk (through the platform layer, which matches
// names case-insensitively and keeps every path inside the game folder). Small files of the
// cached types come from the process-wide content cache after their first read; streamed
// media stay open on the disk and are read piece by piece; plain archive entries are read in
// place, large reads and small reads after a seek straight into the caller's buffer, other reads
// through a 64 KiB block window.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/Core/FileCache.h"
#include "game/Core/Path.h"
#include "platform/files/DiskFile.h"

struct z_stream_s;

namespace Qor {

struct ArchiveEntry;

class CFile {
public:
  enum Mode : int {
    ModeClosed = 0,   // nothing open
    ModeMemory = 1,   // the whole data in memory (shared with the cache when cached)
    ModeArchive = 2,  // a window onto a plain archive entry
    ModeDisk = 3,     // a disk file read directly (streamed media)
    ModeInflate = 4,  // a large compressed archive entry, inflated as it is read
  };

  // Compressed entries above this size are inflated as they are read instead of whole, so
  // that what an entry claims never has to fit in memory at once.
  static constexpr uint32_t kStreamInflateAbove = 64u << 20;
  // A streamed entry is given whole (GetData) only up to this size.
  static constexpr uint32_t kLargestWholeInflate = 256u << 20;

  static constexpr uint32_t kBlockSize = 65536;

  CFile();
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Opens a name (relative to the data root, or absolute under the game root; "/" and "\\"
  // both separate). False, with a log line, when neither an archive nor the disk has it.
  bool Open(const std::string& name);
  void Close();

  // Copies up to size bytes from the read position; returns the count and advances.
  unsigned Read(void* buffer, unsigned size);
  // Moves the read position (clamped to the size).
  void Seek(unsigned offset);
  // The whole data in memory (read once and kept in modes 2 and 3); null when closed or when
  // the memory for it cannot be had.
  const uint8_t* GetData();
  bool IsEOF() const;

  // Little-endian values. False at the end; a value with fewer bytes left fills only its low
  // bytes.
  bool ReadByte(uint8_t& out);
  bool ReadWord(uint16_t& out);
  bool ReadDword(uint32_t& out);
  // Appends bytes up to a NUL (not kept) or the end of data. False at the end.
  bool ReadString(std::string& out);
  // One line ended by CR LF (neither kept); the last line may end with the data. Returns the
  // line's length; 0 (line unchanged) at the end. Callers stop at 0, so an empty line ends a
  // table as the end of data does.
  unsigned ReadLine(std::string& line);

  // True when an archive holds the name, else when the disk has a file or folder of that path.
  static bool Exists(const std::string& name);

  Mode GetMode() const { return m_mode; }
  uint32_t GetSize() const;
  // The read position (in an archive window: block start + block offset).
  uint32_t GetPosition() const;

  // The content cache's limit in bytes (64,000,000 unless "Game.ini" sets another).
  static void SetCacheLimit(uint32_t limit) { CFileCache::Get().SetLimit(limit); }
  static uint32_t GetCacheLimit() { return CFileCache::Get().GetLimit(); }

private:
  bool OpenEntry(const ArchiveEntry& entry, const std::string& absolute, const std::string& key);
  // Inflates the open compressed entry's stored bytes; null when they are damaged or do not
  // give exactly the declared size.
  std::shared_ptr<std::vector<uint8_t>> InflateEntry(uint32_t declared);
  // Mode 4: inflates the next bytes into buffer; moves by inflating again from the start
  // (backwards) or onwards.
  unsigned ReadInflated(void* buffer, unsigned size);
  // One inflate call, refilling the stream's input from the archive (into input, a block long)
  // when it is used up; stored bytes that end first give Z_DATA_ERROR.
  int InflateSome(z_stream_s& stream, uint8_t* input);
  void SeekInflated(unsigned offset);
  bool StartInflating(uint32_t declared);
  // Reads count bytes of the entry from offset into out, unscrambled.
  void ReadEntryBytes(uint64_t offset, uint8_t* out, uint32_t count);
  // Fills the window from the word that holds the read position.
  void FillBlock();
  unsigned ReadArchive(void* buffer, unsigned size);
  void SeekArchive(unsigned offset);
  bool ReadBytesInto(void* out, unsigned size);
  bool NextByte(uint8_t& byte);

  Mode m_mode = ModeClosed;
  uint32_t m_size = 0;
  uint32_t m_position = 0;     // mode 2: the entry offset of the current block
  uint32_t m_blockOffset = 0;  // mode 2: the read position inside the block
  Platform::CDiskFile m_file;
  FileBuffer m_data;
  // The 64 KiB block window.
  std::unique_ptr<uint8_t[]> m_block;
  bool m_blockReadFailed = false;  // a read got fewer bytes of the entry than it needed
  // The block holds the entry's bytes from the block start; when false, the next read reads
  // them (a seek or the open chose where).
  bool m_blockValid = false;
  // Mode 2: where the entry's bytes begin in the archive file, and its scrambling key.
  uint64_t m_base = 0;
  // The key's 16 words twice over, so that a key round from any byte of it is one run of bytes.
  std::array<uint32_t, 32> m_key {};
  // Mode 4: the inflater over the stored bytes (read as a plain entry's are, whose size m_size
  // then is) and how much of the declared content it has given.
  struct InflateState;
  std::unique_ptr<InflateState> m_inflate;
};

}  // namespace Qor
