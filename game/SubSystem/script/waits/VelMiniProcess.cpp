/*
 * Writes the fallback save form for kinds that write no record.
 */
#include "game/SubSystem/script/waits/VelMiniProcess.h"

#include "game/Core/SaveStream.h"

void CVelMiniProcess::Serialize(Qor::CSaveStream& stream) const {
  stream.WriteByte(KIND_WALK);
  stream.WriteInt(-1);
}
