// CTaskGauge: the task behind a Gauge script object: a bar (background, a back value that trails
// behind and a front value) or a row of blocks, horizontal or vertical, growing from the left or
// top (or, reversed, from the right or bottom), that moves toward a target value frame by frame.
// It starts idle; its owner sets it up and starts a movement.
#pragma once

#include <array>
#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "game/Core/Task.h"
#include "interfaces/IQorD3D.h"
#include "interfaces/QorPtr.h"

namespace Qor {
class CGDraw;
}

class CTaskGauge : public Qor::CTask {
public:
  static constexpr int kPriority = 99999999;
  enum Layer : int { LAYER_BACKGROUND = 0, LAYER_FRONT = 1, LAYER_BACK = 2 };

  CTaskGauge();
  ~CTaskGauge() override;

  void Update() override;
  void Draw() override;

  void SetRect(int32_t x, int32_t y, int32_t width, int32_t height);
  void SetBlocks(int32_t width, int32_t height, int32_t gap, int32_t count);
  void SetMaximum(int32_t maximum) { m_maximum = maximum; }
  // The values shown now (no movement).
  void SetValues(int32_t front, int32_t back);
  // Starts a movement from the value shown toward target by step per frame.
  void MoveTo(int32_t target, float step);
  // The image of a layer and the top-left of its part of the image (a null texture removes it).
  void SetImage(int layer, Qor::QorPtr<Qor::ID3DTexture> texture, int32_t offsetX, int32_t offsetY);
  void SetVertical(bool on) { m_vertical = on; }
  void SetReversed(bool on) { m_reversed = on; }
  void SetBlockMode(bool on) { m_blockMode = on; }
  void SetShown(bool on) { m_shown = on; }

  bool IsMoving() const { return m_moving; }
  int32_t GetFront() const { return m_front; }
  int32_t GetBack() const { return m_back; }
  float GetMovingValue() const { return m_movingValue; }
  int32_t GetTarget() const { return m_target; }
  Qor::CGDraw* GetDrawer(int layer) const { return m_drawers[static_cast<size_t>(layer)].get(); }

  // The length of a bar layer of value v along a side of the given length: v x side / maximum,
  // truncated (0 for a maximum of 0).
  static int32_t LayerLength(int32_t value, int32_t side, int32_t maximum);
  // The number of blocks a value fills: value x count / maximum, truncated.
  static int32_t BlockCount(int32_t value, int32_t count, int32_t maximum);

private:
  void DrawBar(int layer, int32_t value);
  void DrawBlock(int layer, int32_t index);

  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_blockWidth = 8;
  int32_t m_blockHeight = 8;
  int32_t m_maximum = 0;
  int32_t m_target = 0;
  float m_movingValue = 0.0f;
  int32_t m_front = 0;
  int32_t m_back = 0;
  float m_step = 0.0f;
  std::array<int32_t, 6> m_offsets = {-1, -1, -1, -1, -1, -1};
  std::array<boost::shared_ptr<Qor::CGDraw>, 3> m_drawers;
  bool m_vertical = false;
  bool m_reversed = false;
  bool m_moving = false;
  bool m_blockMode = false;
  int32_t m_blockGap = 2;
  int32_t m_blockCount = 10;
  bool m_shown = true;
};
