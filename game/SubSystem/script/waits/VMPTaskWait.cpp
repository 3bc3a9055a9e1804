/*
 * Finishes once no owner keeps the watched task alive, tested each tick through the weak pointer's
 * expiry.
 */
#include "game/SubSystem/script/waits/VMPTaskWait.h"

#include "game/Core/SaveStream.h"
#include "game/Core/Task.h"

CVMPTaskWait::CVMPTaskWait(const boost::weak_ptr<Qor::CTask>& task) : m_task(task) {}

bool CVMPTaskWait::Run() { return m_task.expired(); }

void CVMPTaskWait::Serialize(Qor::CSaveStream& stream) const { stream.WriteByte(KIND_TASK_WAIT); }
