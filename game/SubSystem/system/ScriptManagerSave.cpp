// Writing the save file: the whole image is built in one stream and written only at the end,
// so a save that cannot be completed leaves the disk as it was.
//
// Layout: u16 magic 5; u32 version; the global variables with their objects; the music; the
// process id counter; the exclusive-process stack; u16 map number and (since version 14) the
// map's draw-events and draw-chips flags; the map-variable cache; the player event; the
// numbered events; the processes.
#include <algorithm>

#include "game/Core/GDebug.h"
#include "game/Core/SaveStream.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/map/TaskMap.h"
#include "game/SubSystem/script/objects/FileOperations.h"
#include "game/SubSystem/script/variables/SaveData.h"
#include "game/SubSystem/script/ScriptLog.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/variables/VelVariable.h"

namespace {

constexpr const char* kSource = "CScriptManager.cpp";

// The map number written before the first map change; it reads back as -1, no map.
constexpr uint16_t kNoMapNumber = 0xFFFF;

}  // namespace

void CScriptManager::Save(const std::string& name) {
  if (!IsAcceptableFileName(name)) {
    Qor::DebugPrintf("Save file name refused: %s\n", name.c_str());
    return;
  }
  Qor::CSaveStream stream;
  stream.WriteShort(kSaveMagic);
  stream.WriteInt(static_cast<int32_t>(kNewestSaveVersion));

  if (m_globalVariables) {
    m_globalVariables->Serialize(stream, true);
  } else {
    CVelVariable().Serialize(stream, true);
  }

  stream.WriteString(m_music.name);
  stream.WriteInt(m_music.volume);
  stream.WriteInt(m_music.pan);
  stream.WriteInt(m_music.speed);
  stream.WriteInt(m_music.startMs);
  stream.WriteByte(m_music.loop ? 1 : 0);
  stream.WriteInt(m_music.loopStartMs);

  stream.WriteInt(static_cast<int32_t>(m_processCounter));
  SaveExclusiveProcesses(stream);

  if (m_map) {
    stream.WriteShort(static_cast<uint16_t>(m_map->GetMapNumber()));
    stream.WriteByte(m_map->IsEventsShown() ? 1 : 0);
    stream.WriteByte(m_map->IsChipsShown() ? 1 : 0);
  } else {
    stream.WriteShort(kNoMapNumber);
    stream.WriteByte(1);
    stream.WriteByte(1);
  }

  stream.WriteShort(static_cast<uint16_t>(m_mapVariableCache.size()));
  for (const auto& [number, block] : m_mapVariableCache) {
    if (!block) {
      ScriptSiteError(kSource, 476);
      return;
    }
    stream.WriteShort(static_cast<uint16_t>(number));
    block->Serialize(stream, true);
  }

  if (!m_player) {
    ScriptSiteError(kSource, 483);
    return;
  }
  m_player->Save(stream);

  // Every numbered slot, the empty ones and those whose event is gone included (at most what
  // the 16-bit count holds).
  const size_t slots = std::min<size_t>(m_events.size(), 0xFFFF);
  stream.WriteShort(static_cast<uint16_t>(slots));
  for (size_t slot = 0; slot < slots; ++slot) {
    if (boost::shared_ptr<CTaskEventBase> event = m_events[slot].lock()) {
      stream.WriteByte(0xFF);
      event->Save(stream);
    } else {
      stream.WriteByte(0x00);
    }
  }

  std::vector<boost::shared_ptr<CVelProcess>> live;
  live.reserve(m_processes.size());
  for (const auto& entry : m_processes) {
    if (boost::shared_ptr<CVelProcess> process = entry.second.lock()) live.push_back(process);
  }
  stream.WriteInt(static_cast<int32_t>(live.size()));
  for (const auto& process : live) process->Serialize(stream);

  stream.SaveFile(name);
}
