// Window actions: everything that changes a script window over time. A window has sixteen
// slots; slot k holds an action of kind k (slot 5 the action that draws the window image itself)
// and each occupant may carry a chain of followers of the same slot. The window updates each
// occupant once per frame; one that reports it has finished gives way to its follower, which
// starts on the next frame.
//
// Kinds (also the save byte; the slot except for the wave): 0 move, 1 alpha, 2 stretch,
// 3 rotate, 4 shake, 0x81 wave (slot 5), 6 scroll, 7 flash, 8 video, 9 show/hide change,
// 10 frame animation, 11 source move, 12 z move, 13 mosaic, 14 spiral, 15 after-image.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "game/Drawing/Geometry.h"

namespace Qor {
class CSaveStream;
}
class CTaskVelWindow;

enum WindowActionKind : int {
  ACTION_MOVE = 0,
  ACTION_ALPHA = 1,
  ACTION_STRETCH = 2,
  ACTION_ROTATE = 3,
  ACTION_SHAKE = 4,
  ACTION_CUSTOM_DRAW_SLOT = 5,
  ACTION_SCROLL = 6,
  ACTION_FLASH = 7,
  ACTION_VIDEO = 8,
  ACTION_CHANGE = 9,
  ACTION_FRAME_ANIM = 10,
  ACTION_SRC_MOVE = 11,
  ACTION_Z_MOVE = 12,
  ACTION_MOZAIC = 13,
  ACTION_SPIRAL = 14,
  ACTION_AFTER_IMAGE = 15,
  ACTION_WAVE = 0x81,
};

inline constexpr int kWindowActionSlots = 16;

class IWindowAction {
public:
  // A slot holds its occupant and at most this many followers.
  static constexpr int kMaxChainDepth = 50;

  explicit IWindowAction(CTaskVelWindow* owner) : m_owner(owner) {}
  virtual ~IWindowAction();
  IWindowAction(const IWindowAction&) = delete;
  IWindowAction& operator=(const IWindowAction&) = delete;

  // One frame of work; false once the action has finished.
  virtual bool Update() = 0;
  // True when the action never finishes by itself (a window is busy while an occupant is not).
  virtual bool IsEndless() const { return false; }
  virtual int GetType() const = 0;
  // True when the action draws the window image itself.
  virtual bool IsCustomDraw() const { return false; }
  // The kind's record; Load reads exactly what Save wrote (older save versions as they were).
  virtual void Load(Qor::CSaveStream& stream) = 0;
  virtual void Save(Qor::CSaveStream& stream) const = 0;

  // Queues an action at the end of the chain that starts here; past the depth limit the action
  // is dropped. An empty action clears this link's follower.
  void Append(const boost::shared_ptr<IWindowAction>& action, int depth);
  const boost::shared_ptr<IWindowAction>& GetNext() const { return m_next; }
  CTaskVelWindow* GetOwner() const { return m_owner; }

protected:
  CTaskVelWindow* m_owner;
  boost::shared_ptr<IWindowAction> m_next;
};

// An action that draws the window image itself (the wave).
class IWindowActionCustomDraw : public IWindowAction {
public:
  using IWindowAction::IWindowAction;
  bool IsCustomDraw() const override { return true; }
  virtual void CustomDraw(const Qor::RECT& src, const Qor::RECT& dst) = 0;
  virtual bool HasCustomDraw() const { return true; }
};

// Reads one slot of a saved window: a kind byte (0xFF: an empty slot) and the kind's record.
// Gives no action for the empty slot, an unknown kind, a frame animation without its table, or
// a kind this program cannot make yet (its record is read and dropped, so that the stream stays
// in step).
boost::shared_ptr<IWindowAction> LoadWindowAction(Qor::CSaveStream& stream, CTaskVelWindow* window);
