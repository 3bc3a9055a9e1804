// Qor::CPellArcPlugin: the program's data stream over a game file (an archive entry or a disk
// file, found as CFile finds it), handed to the modules that decode images, sounds and videos.
// Made with a count of one; the last Release destroys it.
#pragma once

#include <string>

#include "game/Core/File.h"
#include "interfaces/IDataStream.h"

namespace Qor {

class CPellArcPlugin : public CQorObject<IDataStream> {
public:
  CPellArcPlugin() = default;

  // Opens the embedded file by name (CFile::Open).
  bool Open(const std::string& name) { return m_file.Open(name); }
  CFile& GetFile() { return m_file; }

  bool IsEOF() override;
  uint32_t GetSize() override;
  uint32_t GetPosition() override;
  // Origin 0 from the start, 1 from the current position, 2 back from the end; computed in
  // unsigned 32-bit arithmetic, anything past the size (a wrap below zero included) becomes
  // the size. Other origins do nothing.
  void Seek(int32_t offset, int32_t origin) override;
  // Whole elements read; the bytes of a last partial element stay in the buffer.
  uint32_t Read(void* buffer, uint32_t elementSize, uint32_t count) override;

  ~CPellArcPlugin() override = default;

private:
  CFile m_file;
};

}  // namespace Qor
