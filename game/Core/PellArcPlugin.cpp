#include "game/Core/PellArcPlugin.h"

#include <algorithm>

namespace Qor {

bool CPellArcPlugin::IsEOF() { return m_file.IsEOF(); }

uint32_t CPellArcPlugin::GetSize() { return m_file.GetSize(); }

uint32_t CPellArcPlugin::GetPosition() { return m_file.GetPosition(); }

void CPellArcPlugin::Seek(int32_t offset, int32_t origin) {
  uint32_t size = m_file.GetSize();
  auto delta = static_cast<uint32_t>(offset);
  uint32_t target;
  switch (origin) {
    case SEEK_FROM_START:
      target = delta;
      break;
    case SEEK_FROM_CURRENT:
      target = m_file.GetPosition() + delta;
      break;
    case SEEK_FROM_END:
      target = size - delta;
      break;
    default:
      return;
  }
  m_file.Seek(std::min(target, size));
}

uint32_t CPellArcPlugin::Read(void* buffer, uint32_t elementSize, uint32_t count) {
  // Reading element by element and stopping at the first short one delivers the same bytes as
  // one read of the whole span; an element size of 0 reads nothing (as fread does).
  if (elementSize == 0 || count == 0) return 0;
  uint64_t total = uint64_t {elementSize} * count;
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t done = 0;
  while (done < total) {
    auto chunk = static_cast<unsigned>(std::min<uint64_t>(total - done, 0x40000000u));
    unsigned got = m_file.Read(out + done, chunk);
    done += got;
    if (got < chunk) break;
  }
  return static_cast<uint32_t>(done / elementSize);
}

}  // namespace Qor
