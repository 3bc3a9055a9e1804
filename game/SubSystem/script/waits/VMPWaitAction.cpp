/*
 * Looks the object up anew each tick from the stored variable reference. The saved record is that
 * reference, written as eight bytes.
 */
#include "game/SubSystem/script/waits/VMPWaitAction.h"

#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/variables/VariableAccess.h"
#include "game/SubSystem/script/objects/VelClass.h"

CVMPWaitAction::CVMPWaitAction(const VariableRef& ref) : m_ref(ref) {}

bool CVMPWaitAction::Run() {
  VelClassPtr object = GetClassByRef(m_ref);
  return !object || !object->IsBusy();
}

void CVMPWaitAction::Serialize(Qor::CSaveStream& stream) const {
  stream.WriteByte(KIND_WAIT_ACTION);
  stream.Write8Bytes(m_ref);
}
