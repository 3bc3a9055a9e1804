// CTaskMap: the current map. A map is W x H chips of 32 x 32 pixels on three floors (heights),
// each floor three layers of chip cells, one floor-data grid per floor (passability for events
// and floor-change marks) and two event grids per floor: the solid grid (events that block
// movement and are talked to from the neighbouring cell) and the walk-on grid (events that share
// their cell with the player).
//
// Every frame the map counts its frame (chip animation), lets the player walk and talk, and moves
// the camera with the player; its layer task draws it.
//
// The map file "NNNN.map" of the map folder is read by ReadMapFile (MapFile.h); the task builds
// its grids, chip sets and layer task from what that returns.
//
// Passability directions: 0 up, 1 down, 2 right, 3 left. Characters face 0 up, 1 right, 2 down,
// 3 left.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "game/Core/Screen.h"
#include "game/Core/Task.h"
#include "game/SubSystem/map/Array2D.h"
#include "game/SubSystem/map/MapData.h"

class CChipFile;
class CMapChipDraw;
class CTaskEventBase;
class CTaskMapLayer;
struct ChipRecord;

class CTaskMap : public Qor::CTask {
public:
  static constexpr int kPriority = 0;
  static constexpr int32_t kChipSize = 32;
  static constexpr size_t kChipSetSlots = 256;
  static constexpr int32_t kViewWidth = Qor::kScreenWidth;
  static constexpr int32_t kViewHeight = Qor::kScreenHeight;
  static constexpr int32_t kViewCentreX = kViewWidth / 2;
  static constexpr int32_t kViewCentreY = kViewHeight / 2;
  // Floors that events stand on; the event grids exist for these only.
  static constexpr int kEventFloors = 3;

  using Layer = boost::shared_ptr<Qor::CArray2D<CMapData>>;
  using Floor = std::vector<Layer>;
  using FloorData = boost::shared_ptr<Qor::CArray2D<CFloorData>>;
  using EventGrid = boost::shared_ptr<Qor::CArray2D<boost::weak_ptr<CTaskEventBase>>>;
  using ChipSets = std::vector<boost::shared_ptr<CChipFile>>;
  using ChipSetsPtr = boost::shared_ptr<ChipSets>;

  // Makes the map task of a map number (it joins the current system) and returns an owner.
  static boost::shared_ptr<CTaskMap> Create(int mapNumber);

  // Purges the texture cache, then loads the map. A missing or short file leaves a map with what
  // could be read.
  explicit CTaskMap(int mapNumber);
  ~CTaskMap() override;

  void Update() override;
  void Draw() override {}

  // Reads the map file and the chip sets it uses, then makes the layer task. False when the file
  // is missing or ends before the data it must hold.
  bool LoadMap(int mapNumber);
  // The same from the file's bytes (into a map that has loaded nothing yet): reads them, takes
  // the grids, loads the chip sets the cells use and writes the reader's log lines.
  bool ParseMap(const uint8_t* data, size_t size);
  // The map file's name: the last 8 characters of "0000%d.map".
  static std::string MakeMapFileName(int mapNumber);

  // Lookups.
  // The record of a cell's chip; null when the cell has no chip, the floor or layer does not
  // exist, or the cell lies outside a map axis that does not loop.
  const ChipRecord* GetChipRecord(int floor, int x, int y, int layer) const;
  // The game's number of the chip in a cell, -1 when there is none. A floor or layer outside
  // 0..2 tries 2, 1 and 0 in turn, so (-1, -1) gives the topmost chip.
  int32_t GetChipNumber(int x, int y, int floor, int layer) const;
  // Whether a mover may leave or enter the cell in a passability direction.
  bool IsPassable(int x, int y, int floor, int direction) const;
  bool IsFloorUpCell(int x, int y, int floor) const;
  bool IsFloorDownCell(int x, int y, int floor) const;
  bool IsFloorPassable(int x, int y, int floor) const;
  // The event of a cell of the walk-on grid (walkOn) or the solid grid; empty when none lives
  // there.
  boost::shared_ptr<CTaskEventBase> GetEventAt(int floor, int x, int y, bool walkOn) const;
  void SetEventAt(int floor, int x, int y, bool walkOn, const boost::weak_ptr<CTaskEventBase>& event);
  // How many SetEventAt calls the map has taken: the work that events joining and leaving the
  // grids cost.
  uint64_t GetEventCellWrites() const { return m_eventCellWrites; }

  // Moves the camera and the scroll so that the player stands at the view's centre (within the
  // map on the axes that do not loop).
  void ScrollToPlayer();

  // Wrapping on the axes that loop (other coordinates stay as they are); Mod always wraps.
  int32_t WrapX(int32_t x) const;
  int32_t WrapY(int32_t y) const;
  static int32_t Mod(int32_t value, int32_t size);

  int GetMapNumber() const { return m_mapNumber; }
  int32_t GetLoopFlags() const { return m_loopFlags; }
  bool LoopsX() const { return (m_loopFlags & 1) != 0; }
  bool LoopsY() const { return (m_loopFlags & 2) != 0; }
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  int32_t GetPixelWidth() const { return m_pixelWidth; }
  int32_t GetPixelHeight() const { return m_pixelHeight; }
  int GetFloorCount() const { return static_cast<int>(m_floors.size()); }
  int GetLayerCount(int floor) const;
  // A floor's layer (null when the floor or layer does not exist).
  const Qor::CArray2D<CMapData>* GetLayer(int floor, int layer) const;
  const Qor::CArray2D<CFloorData>* GetFloorData(int floor) const;
  const ChipSetsPtr& GetChipSets() const { return m_chipSets; }
  int32_t GetFrameCounter() const { return m_frameCounter; }
  void SetFrameCounter(int32_t counter) { m_frameCounter = counter; }

  bool IsChipsShown() const { return m_chipsShown; }
  void SetChipsShown(bool shown) { m_chipsShown = shown; }
  bool IsEventsShown() const { return m_eventsShown; }
  void SetEventsShown(bool shown) { m_eventsShown = shown; }

  int32_t GetCameraX() const { return m_cameraX; }
  int32_t GetCameraY() const { return m_cameraY; }
  int32_t GetScrollX() const { return m_scrollX; }
  int32_t GetScrollY() const { return m_scrollY; }
  int32_t GetWalkDelay() const { return m_walkDelay; }

  // The screen-transition task the map change attaches to a new map: the player stays still
  // while it lives.
  void SetTransition(const boost::weak_ptr<Qor::CTask>& transition) { m_transition = transition; }
  boost::shared_ptr<CTaskMapLayer> GetLayerTask() const { return m_layerTask.lock(); }

private:
  void PlayerControl();
  // The floor, x and y of an event-grid cell after the grid's wrapping and clamping (logged);
  // false when the map has no grid there.
  bool ResolveEventCell(int& floor, int& x, int& y) const;
  const EventGrid& GetEventGrid(int floor, bool walkOn) const {
    return walkOn ? m_walkOnGrids[static_cast<size_t>(floor)] : m_solidGrids[static_cast<size_t>(floor)];
  }

  int m_mapNumber;
  int32_t m_loopFlags = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_pixelWidth = 0;
  int32_t m_pixelHeight = 0;
  std::vector<Floor> m_floors;
  ChipSetsPtr m_chipSets;
  std::vector<FloorData> m_floorData;
  std::vector<EventGrid> m_solidGrids;
  std::vector<EventGrid> m_walkOnGrids;
  uint64_t m_eventCellWrites = 0;
  int32_t m_frameCounter = 0;
  bool m_chipsShown = true;
  bool m_eventsShown = true;

  int32_t m_walkDelay = 0;
  int32_t m_cameraX = 0;
  int32_t m_cameraY = 0;
  int32_t m_scrollX = 0;
  int32_t m_scrollY = 0;
  boost::weak_ptr<Qor::CTask> m_transition;
  boost::weak_ptr<CTaskMapLayer> m_layerTask;
};
