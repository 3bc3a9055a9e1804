// The readable byte stream every module reads game data through: a file or memory stream of the
// standard module, or the program's archive stream. Sizes and positions are unsigned 32-bit byte
// counts.
#pragma once

#include <cstdint>

#include "interfaces/QorModule.h"

namespace Qor {

// Origins of IDataStream::Seek.
enum SeekOrigin : int32_t {
  SEEK_FROM_START = 0,    // the offset from the first byte
  SEEK_FROM_CURRENT = 1,  // the offset from the current position
  SEEK_FROM_END = 2,      // the offset counted backwards from the end
};

class IDataStream : public IQorInterface {
public:
  // True when the position equals the size (a closed stream reports true).
  virtual bool IsEOF() = 0;
  virtual uint32_t GetSize() = 0;
  virtual uint32_t GetPosition() = 0;
  // Moves the position (computed in unsigned 32-bit arithmetic; anything past the size becomes
  // the size). Unknown origins and closed streams are left alone.
  virtual void Seek(int32_t offset, int32_t origin) = 0;
  // Reads up to count elements of elementSize bytes; the bytes of a last partial element are
  // copied but not counted. Returns the number of whole elements read.
  virtual uint32_t Read(void* buffer, uint32_t elementSize, uint32_t count) = 0;

protected:
  ~IDataStream() = default;
};

}  // namespace Qor
