// Saving and loading the game (85, 86) and the shared variable file (87, 88).
#include "game/SubSystem/system/GameOps.h"
#include "game/SubSystem/script/vm/Opcodes.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/vm/VelProcess.h"

namespace {

// 85: name ->.
OpResult Save(CVelProcess& p, uint8_t) {
  VelString name = p.GetStringByStack();
  if (CScriptManager* manager = CScriptManager::GetSingleton()) manager->Save(*name);
  return OpResult::Continue;
}

// 86: name flag ->. The flag has no effect. The load stops this process too, so the tick ends.
OpResult Load(CVelProcess& p, uint8_t) {
  p.GetBoolByStack();
  VelString name = p.GetStringByStack();
  if (CScriptManager* manager = CScriptManager::GetSingleton()) manager->Load(*name);
  return OpResult::EndTick;
}

// 87: seven i16 operands (int, bool, string, int-array, bool-array and string-array starts,
// then the count); name flag ->.
OpResult OpenSharedVariables(CVelProcess& p, uint8_t) {
  int32_t operands[7];
  for (int32_t& operand : operands) operand = p.ReadI16();
  const bool writeBack = p.GetBoolByStack();
  VelString name = p.GetStringByStack();
  if (CScriptManager* manager = CScriptManager::GetSingleton()) {
    manager->OpenSharedVariables(*name, operands[0], operands[1], operands[2], operands[3], operands[4], operands[5],
                                 operands[6], writeBack);
  }
  return OpResult::Continue;
}

// 88.
OpResult CloseSharedVariables(CVelProcess&, uint8_t) {
  if (CScriptManager* manager = CScriptManager::GetSingleton()) manager->CloseSharedVariables();
  return OpResult::Continue;
}

}  // namespace

void RegisterSaveOps(OpHandler* table) {
  table[vrb::Save] = &Save;
  table[vrb::Load] = &Load;
  table[vrb::OpenSharedVariables] = &OpenSharedVariables;
  table[vrb::CloseSharedVariables] = &CloseSharedVariables;
}
