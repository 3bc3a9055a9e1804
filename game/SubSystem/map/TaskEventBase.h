// CTaskEventBase: a map event, the player or one of the things on a map that scripts drive. It
// stands on a cell of a floor, may carry a map character that shows it, walks from cell to cell
// with collision against the map and the other events, and starts functions of the map's script
// on triggers:
//   0  the page is selected                           exclusive, first tick at once
//   1  talked to by the player                        exclusive, first tick at once
//   2  touched by the player                          exclusive, first tick at once
//   3  touching the player                            exclusive, first tick at once
//   4  the page is selected                           repeating, not exclusive, first tick at once
//   5  kept in the pages; nothing starts it
//
// A move is split into single steps of one cell (straight or diagonal); each step is checked
// against the chips' pass bits, the floor data and the other events, may carry the event up or
// down a floor, and then runs as a walk of 32 pixels at the event's speed. Steps and turns can
// be queued as step commands.
//
// Directions: characters face 0 up, 1 right, 2 down, 3 left; passability uses 0 up, 1 down,
// 2 right, 3 left.
#pragma once

#include <array>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "game/Core/Task.h"
#include "game/SubSystem/map/EventFields.h"
#include "game/SubSystem/script/vm/EventRecord.h"
#include "game/SubSystem/script/vm/ScriptFile.h"
#include "game/SubSystem/script/vm/VelProcess.h"

class CMapChara;
class CTaskMap;
class CTaskVelProcess;
namespace Qor {
class CSaveStream;
}

struct StepCommand {
  enum Kind : int32_t { Step = 0, Turn = 1 };
  int32_t kind = Step;
  int32_t a = 0;  // a step's dx, or a turn's direction
  int32_t b = 0;  // a step's dy
};

class CTaskEventBase : public Qor::CTask {
public:
  static constexpr int kPriority = 40;
  static constexpr int kPlayerNumber = -1;
  static constexpr int kTriggerCount = kEventTriggerCount;
  // Pixels of one step in 16.16 fixed point.
  static constexpr int32_t kStepLength = 32 << 16;

  using Page = std::array<int32_t, kTriggerCount>;

  // A map event from its record: registers itself with the script manager under the number and
  // stands at the record's cell.
  static boost::shared_ptr<CTaskEventBase> Create(const MapEventRecord& record, int number);
  // The player: number -1, no functions, at (0, 0) on floor 0.
  static boost::shared_ptr<CTaskEventBase> CreatePlayer();
  // An event from its section of a save file; with a record its pages and functions come from
  // the record (a map event), without one it is the player.
  // A map event's functions belong to the map script given (the current one when none is).
  static boost::shared_ptr<CTaskEventBase> Restore(Qor::CSaveStream& stream, const MapEventRecord* record,
                                                   const MapScriptRef* mapScript = nullptr);
  // Reads one saved section and keeps nothing.
  static void SkipSaved(Qor::CSaveStream& stream);
  void Save(Qor::CSaveStream& stream) const;

  // place: stand at the record's cell (the player at (0, 0)); a restored event takes its cell
  // from the save instead.
  CTaskEventBase(const MapEventRecord* record, int number, const MapScriptRef* mapScript = nullptr,
                 bool place = true);
  // Runs the end function for one tick.
  ~CTaskEventBase() override;

  void Update() override;
  void Draw() override {}

  // Functions.
  void RunOnStart();
  bool StartTrigger(int trigger);
  void SetPage(int page);
  void StartScript(int function);
  void StopScript();

  // Movement.
  bool MoveBy(int dx, int dy, bool dropBlocked);
  void QueueStep(int sx, int sy);
  bool TryStep(int sx, int sy);
  bool CheckStep(int x, int y, int floor, int direction, int& newFloor,
                 boost::shared_ptr<CTaskEventBase>& blocker) const;
  void Walk();
  void RunStepCommands();
  void FaceTowards(const CTaskEventBase& other);
  // Queues a turn behind the waiting step commands while walking, else turns at once.
  void Turn(int direction);

  // Placement.
  void SetPosition(int x, int y, int floor);
  void SetFloor(int floor);
  void SetMap(const boost::shared_ptr<CTaskMap>& map);
  void SetChara(const boost::shared_ptr<CMapChara>& chara);
  const boost::shared_ptr<CMapChara>& GetChara() const { return m_chara; }
  void RecenterChara();
  void SetOnGrid(bool on);
  void RegisterOnGrid();
  void UnregisterFromGrid();
  // The character's map position and layer from the event's cell, step and progress.
  void RefreshCharaPosition();

  int GetNumber() const { return m_number; }
  bool IsPlayer() const { return m_number == kPlayerNumber; }
  boost::shared_ptr<CTaskMap> GetMap() const { return m_map.lock(); }
  int32_t GetX() const { return m_fields.x; }
  int32_t GetY() const { return m_fields.y; }
  int32_t GetFloor() const { return m_fields.floor; }
  int32_t GetPreviousFloor() const { return m_fields.previousFloor; }
  int32_t GetWidth() const { return m_fields.width; }
  int32_t GetHeight() const { return m_fields.height; }
  int32_t GetStepState() const { return m_fields.stepState; }
  bool IsWalking() const { return m_fields.stepState != 0; }
  int32_t GetStepDx() const { return m_fields.stepDx; }
  int32_t GetStepDy() const { return m_fields.stepDy; }
  int32_t GetProgressX() const { return m_fields.progressX; }
  int32_t GetProgressY() const { return m_fields.progressY; }
  float GetSpeed() const { return m_fields.speed; }
  void SetSpeed(float speed) { m_fields.speed = speed; }
  int32_t GetPriorityType() const { return m_fields.priorityType; }
  void SetPriorityType(int32_t type) { m_fields.priorityType = type; }
  int32_t GetGraphicOffsetX() const { return m_fields.offsetX; }
  int32_t GetGraphicOffsetY() const { return m_fields.offsetY; }
  void SetGraphicOffsetX(int32_t x) { m_fields.offsetX = x; }
  void SetGraphicOffsetY(int32_t y) { m_fields.offsetY = y; }
  int32_t GetFrameCounter() const { return m_fields.frameCounter; }
  void SetFrameCounter(int32_t counter) { m_fields.frameCounter = counter; }
  int32_t GetPage() const { return m_fields.page; }
  size_t GetPageCount() const { return m_pages.size(); }
  int32_t GetTriggerProcess(int trigger) const { return m_fields.triggers[static_cast<size_t>(trigger)]; }

  bool IsWalkOn() const { return m_fields.walkOn; }
  // Moves the event between the two grids (taking it out of the old one first).
  void SetWalkOn(bool on);
  bool IsFixedDirection() const { return m_fields.fixedDirection; }
  void SetFixedDirection(bool on) { m_fields.fixedDirection = on; }
  bool IsOnGrid() const { return m_fields.onGrid; }
  bool IsAnimateAlways() const { return m_fields.animateAlways; }
  void SetAnimateAlways(bool on) { m_fields.animateAlways = on; }
  bool IsAnimateWhenWalking() const { return m_fields.animateWhenWalking; }
  void SetAnimateWhenWalking(bool on) { m_fields.animateWhenWalking = on; }
  bool IsSlideDiagonally() const { return m_fields.slideDiagonally; }
  void SetSlideDiagonally(bool on) { m_fields.slideDiagonally = on; }
  bool IsMovedByInput() const { return m_movedByInput; }
  void SetMovedByInput(bool on) { m_movedByInput = on; }

  const std::deque<StepCommand>& GetStepCommands() const { return m_stepCommands; }
  void ClearStepCommands() { m_stepCommands.clear(); }
  std::map<int32_t, int32_t>& GetDirectionMap() { return m_fields.directionMap; }

private:
  // The owner that the system's task set shares (empty outside a system).
  boost::shared_ptr<CTaskEventBase> Self();
  // The process task for a function of this event's map script, owned by this event.
  boost::shared_ptr<CTaskVelProcess> StartFunction(int32_t function);
  void RunEndFunction();
  // Marks the character to stop at its neutral pattern, unless the event animates always.
  void StopCharaAtNeutral();

  int32_t m_number;
  boost::weak_ptr<CTaskMap> m_map;
  boost::shared_ptr<CMapChara> m_chara;
  // What a save keeps of the event.
  EventFields m_fields;
  bool m_movedByInput = false;
  std::vector<Page> m_pages;
  std::deque<StepCommand> m_stepCommands;
  boost::weak_ptr<Qor::CTask> m_ownScript;
  // A map event's functions are those of the map script it was made with: its end function runs
  // after the next map's script has been loaded, and a held-back talk trigger may start after
  // that too. The player's functions resolve against the current map script.
  MapScriptRef m_mapScript;
  bool m_boundToScript = false;
};
