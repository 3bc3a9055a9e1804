// A data stream over a file or over a caller's memory block.
#pragma once

#include <cstdint>

#include "interfaces/IQorStd.h"
#include "platform/files/DiskFile.h"

namespace Qor {

class CStdFileStream : public CQorObject<IStdFileStream> {
public:
  CStdFileStream() = default;

  bool IsEOF() override;
  uint32_t GetSize() override;
  uint32_t GetPosition() override;
  void Seek(int32_t offset, int32_t origin) override;
  uint32_t Read(void* buffer, uint32_t elementSize, uint32_t count) override;

  bool OpenMemory(const void* data, uint32_t size) override;
  bool OpenFile(const char* path) override;
  void Close() override;

  ~CStdFileStream() override;

private:
  bool m_open = false;
  bool m_memoryMode = false;
  const uint8_t* m_block = nullptr;  // not owned
  Platform::CDiskFile m_file;
  uint32_t m_size = 0;
  uint32_t m_position = 0;
};

}  // namespace Qor
