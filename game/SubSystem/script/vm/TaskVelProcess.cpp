#include "game/SubSystem/script/vm/TaskVelProcess.h"

#include <boost/make_shared.hpp>

#include "game/Core/Common.h"
#include "game/Core/GDebug.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/vm/VelProcess.h"

CTaskVelProcess::CTaskVelProcess(uint32_t functionId, const MapScriptRef* mapScript) : Qor::CTask(kPriority) {
  CScriptManager* manager = CScriptManager::GetSingleton();
  // Processes started in a loop would otherwise grow without end.
  if (manager != nullptr && manager->GetProcessTableSize() >= kMaxLiveProcesses) {
    Qor::DebugPrintf("Script process for function %u refused: %zu processes are running already\n", functionId,
                     manager->GetProcessTableSize());
    End();
    return;
  }
  // A function that does not resolve still gets its process and id (scripts see the ids); its
  // first tick finishes it.
  m_process = boost::make_shared<CVelProcess>(functionId, mapScript);
  if (manager != nullptr) manager->RegisterProcess(m_process);
}

CTaskVelProcess::CTaskVelProcess(const boost::shared_ptr<CVelProcess>& process)
    : Qor::CTask(kPriority), m_process(process) {
  if (!m_process) End();
}

CTaskVelProcess::~CTaskVelProcess() = default;

boost::shared_ptr<CTaskVelProcess> CTaskVelProcess::Start(uint32_t functionId, const MapScriptRef* mapScript) {
  auto* task = new CTaskVelProcess(functionId, mapScript);
  boost::shared_ptr<Qor::CTask> owner = task->weak_from_this().lock();
  if (!owner) return boost::shared_ptr<CTaskVelProcess>(task);
  return boost::static_pointer_cast<CTaskVelProcess>(owner);
}

void CTaskVelProcess::Update() {
  if (CCommon* common = CCommon::GetSingleton(); common != nullptr && common->debugToggle) return;
  if (!m_process) {
    End();
    return;
  }
  // The task may be released during the tick (a reset erases every task); keep the process for
  // the tick's whole length.
  boost::shared_ptr<CVelProcess> process = m_process;
  if (!process->Run()) {
    m_process.reset();
    End();
  }
}

void CTaskVelProcess::RunFirstTick(bool exclusive) {
  if (!m_process) {
    End();
    return;
  }
  m_process->SetRunNow(true);
  m_process->SetFirstTick(true);
  if (exclusive) PushExclusiveProcess(*m_process);
  SetUpdated(true);
  Update();
  if (exclusive && m_process) {
    m_process->SetRunNow(false);
    m_process->SetFirstTick(false);
  }
}

void CTaskVelProcess::SetOwnerEvent(const boost::shared_ptr<CTaskEventBase>& event) {
  if (m_process) m_process->SetOwnerEvent(event);
}

void CTaskVelProcess::SetRepeat() {
  if (m_process) m_process->SetRepeat(true);
}
