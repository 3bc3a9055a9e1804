// CTaskVelProcess: the task that drives one script process, one tick per update, at priority
// 1 (after the map at 0, before the map events at 40). It owns the process and ends when the
// process finishes. While CCommon's debug toggle is on (F3 in debug mode) no process advances.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstddef>
#include <cstdint>

#include "game/Core/Task.h"

class CVelProcess;
class CTaskEventBase;
struct MapScriptRef;

class CTaskVelProcess : public Qor::CTask {
public:
  static constexpr int kPriority = 1;

  // Live processes above this many are refused (with a log line): the task ends at once.
  static constexpr size_t kMaxLiveProcesses = 4096;

  // Registers with the current system, makes the process for the function and registers it
  // with the script manager (which gives it its id). A function that does not resolve still
  // gets a process and an id; its first tick finishes it.
  // With a map script, the process is bound to it (see MapScriptRef).
  explicit CTaskVelProcess(uint32_t functionId, const MapScriptRef* mapScript = nullptr);
  // Wraps a restored process without registering it (the loader enters it under its saved id);
  // without a process the task is created already ended.
  explicit CTaskVelProcess(const boost::shared_ptr<CVelProcess>& process);
  ~CTaskVelProcess() override;

  // Makes a task for the function and returns an owner of it (the current system's task set
  // owns it as well; with no system current, the returned owner is the only one).
  static boost::shared_ptr<CTaskVelProcess> Start(uint32_t functionId, const MapScriptRef* mapScript = nullptr);

  void Update() override;
  void Draw() override {}

  // Runs the first tick at once: run-now and first-tick set, pushed on the exclusive-process
  // stack when exclusive, marked as updated for the current pass. An exclusive start clears both
  // flags after the tick; a non-exclusive one keeps them for the process's whole life.
  void RunFirstTick(bool exclusive);
  void SetOwnerEvent(const boost::shared_ptr<CTaskEventBase>& event);
  void SetRepeat();

  const boost::shared_ptr<CVelProcess>& GetProcess() const { return m_process; }

private:
  boost::shared_ptr<CVelProcess> m_process;
};
