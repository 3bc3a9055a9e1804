/*
 * Holds a gauge's geometry, values and three layer images; MoveTo starts a movement that Update
 * advances by step each frame, and SetValues stops it. In bar mode Draw stretches the background,
 * back and front images to lengths in proportion to their values. In block mode it repeats the
 * background and front block images once per filled block. Nothing is drawn until all three images
 * are set and the maximum is nonzero.
 */
#include "game/SubSystem/script/objects/TaskGauge.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <limits>

#include "game/Drawing/GDraw.h"
#include "game/SubSystem/script/FrameTime.h"

namespace {

constexpr uint32_t kGaugeDepth = 0x7FFF;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// A gauge draws at most this many blocks.
constexpr int32_t kMaxBlocks = 4096;

// Saturates a 64-bit result into the int range instead of letting it wrap.
int32_t ToInt32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

CTaskGauge::CTaskGauge() : Qor::CTask(kPriority) {}

CTaskGauge::~CTaskGauge() = default;

// The product is taken in 64 bits and the division truncates toward zero: value 30, side 200 and
// maximum 100 give 60.
int32_t CTaskGauge::LayerLength(int32_t value, int32_t side, int32_t maximum) {
  if (maximum == 0) return 0;
  return ToInt32(int64_t {value} * side / maximum);
}

int32_t CTaskGauge::BlockCount(int32_t value, int32_t count, int32_t maximum) {
  if (maximum == 0) return 0;
  return ToInt32(int64_t {value} * count / maximum);
}

void CTaskGauge::SetRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  m_x = x;
  m_y = y;
  m_width = width;
  m_height = height;
}

void CTaskGauge::SetBlocks(int32_t width, int32_t height, int32_t gap, int32_t count) {
  m_blockWidth = width;
  m_blockHeight = height;
  m_blockGap = gap;
  m_blockCount = count;
}

void CTaskGauge::SetValues(int32_t front, int32_t back) {
  m_front = front;
  m_back = back;
  m_moving = false;
}

// In bar mode the value that does not move jumps to the target at once. A falling bar's front
// drops at once and its back trails down; a rising bar's back jumps up and its front grows toward
// it.
void CTaskGauge::MoveTo(int32_t target, float step) {
  m_target = target;
  m_step = step;
  // The moving value starts from the value that moves: the back value of a falling bar, the
  // front value otherwise.
  m_movingValue = static_cast<float>(!m_blockMode && step < 0.0f ? m_back : m_front);
  if (!m_blockMode) {
    if (step < 0.0f) {
      m_front = target;
    } else {
      m_back = target;
    }
  }
  m_moving = step != 0.0f;
}

void CTaskGauge::SetImage(int layer, Qor::QorPtr<Qor::ID3DTexture> texture, int32_t offsetX, int32_t offsetY) {
  if (layer < 0 || layer > LAYER_BACK) return;
  const size_t i = static_cast<size_t>(layer);
  m_drawers[i] = texture ? boost::make_shared<Qor::CGDraw>(1, texture) : nullptr;
  m_offsets[2 * i] = offsetX;
  m_offsets[2 * i + 1] = offsetY;
}

void CTaskGauge::Update() {
  if (!m_moving || !m_shown) return;
  m_movingValue += m_step;
  const float target = static_cast<float>(m_target);
  if (!m_blockMode) {
    // Bar mode stops once the moving value has carried one value past the other. This test sees
    // the previous frame's values, so the target is written one frame after the crossing.
    if (m_back < m_front) {
      m_movingValue = target;
      m_moving = false;
    }
    if (m_step < 0.0f) {
      m_back = ScriptTime::TruncToInt(m_movingValue);
    } else {
      m_front = ScriptTime::TruncToInt(m_movingValue);
    }
    return;
  }
  // Block mode stops when the value overshoots the target in the step's direction.
  if ((m_step < 0.0f && m_movingValue < target) || (m_step > 0.0f && m_movingValue > target)) {
    m_movingValue = target;
    m_moving = false;
  }
  m_front = ScriptTime::TruncToInt(m_movingValue);
}

void CTaskGauge::DrawBar(int layer, int32_t value) {
  Qor::CGDraw& drawer = *m_drawers[static_cast<size_t>(layer)];
  const int32_t ox = std::max(m_offsets[2 * static_cast<size_t>(layer)], 0);
  const int32_t oy = std::max(m_offsets[2 * static_cast<size_t>(layer) + 1], 0);
  const int32_t length = LayerLength(value, m_vertical ? m_height : m_width, m_maximum);
  // The source is a gauge-sized region of the image starting at the layer's offset, with -1
  // counted as 0; only the first length pixels along the gauge are used.
  Qor::RECT src {ox, oy, ToInt32(int64_t {ox} + m_width), ToInt32(int64_t {oy} + m_height)};
  Qor::RECT dst {m_x, m_y, ToInt32(int64_t {m_x} + m_width), ToInt32(int64_t {m_y} + m_height)};
  if (!m_vertical) {
    // A reversed bar keeps its right edge: width 200 and length 60 give dst.left = x + 140.
    if (m_reversed) {
      src.left = ToInt32(int64_t {src.right} - length);
      dst.left = ToInt32(int64_t {dst.right} - length);
    } else {
      src.right = ToInt32(int64_t {src.left} + length);
      dst.right = ToInt32(int64_t {dst.left} + length);
    }
  } else if (m_reversed) {
    src.top = ToInt32(int64_t {src.bottom} - length);
    dst.top = ToInt32(int64_t {dst.bottom} - length);
  } else {
    src.bottom = ToInt32(int64_t {src.top} + length);
    dst.bottom = ToInt32(int64_t {dst.top} + length);
  }
  Qor::SpriteQuad quad;
  Qor::MakeCornerQuad(&src, &dst, &quad, kGaugeDepth, kGaugeDepth, kGaugeDepth, kGaugeDepth, kWhite, kWhite, kWhite,
                      kWhite);
  drawer.DrawQuad(&quad);
  drawer.Flush();
}

void CTaskGauge::DrawBlock(int layer, int32_t index) {
  Qor::CGDraw& drawer = *m_drawers[static_cast<size_t>(layer)];
  const int32_t ox = std::max(m_offsets[2 * static_cast<size_t>(layer)], 0);
  const int32_t oy = std::max(m_offsets[2 * static_cast<size_t>(layer) + 1], 0);
  const Qor::RECT src {ox, oy, ToInt32(int64_t {ox} + m_blockWidth), ToInt32(int64_t {oy} + m_blockHeight)};
  // Width 8, gap 2 and index 3 give along = 30, so left = x + 30, or x + width - 38 when reversed.
  const int64_t along = int64_t {index} * ((m_vertical ? m_blockHeight : m_blockWidth) + int64_t {m_blockGap});
  int64_t left = m_x;
  int64_t top = m_y;
  if (!m_vertical) {
    left = m_reversed ? int64_t {m_x} + m_width - m_blockWidth - along : int64_t {m_x} + along;
  } else {
    top = m_reversed ? int64_t {m_y} + m_height - m_blockHeight - along : int64_t {m_y} + along;
  }
  const Qor::RECT dst {ToInt32(left), ToInt32(top), ToInt32(left + m_blockWidth), ToInt32(top + m_blockHeight)};
  drawer.Draw(&src, &dst, kGaugeDepth, kWhite);
}

void CTaskGauge::Draw() {
  if (!m_shown || m_maximum == 0) return;
  // All three drawers are required, LAYER_BACK included, even in block mode.
  for (const auto& drawer : m_drawers) {
    if (!drawer) return;
  }
  if (!m_blockMode) {
    // The background is drawn at full length, then the back value, then the front value on top.
    DrawBar(LAYER_BACKGROUND, m_maximum);
    DrawBar(LAYER_BACK, m_back);
    DrawBar(LAYER_FRONT, m_front);
    return;
  }
  // Both layers draw the same count, taken from the front value: front 35, count 10 and maximum
  // 100 give 3 blocks.
  const int32_t count = std::clamp(BlockCount(m_front, m_blockCount, m_maximum), 0, kMaxBlocks);
  for (int layer : {LAYER_BACKGROUND, LAYER_FRONT}) {
    for (int32_t i = 0; i < count; ++i) DrawBlock(layer, i);
    m_drawers[static_cast<size_t>(layer)]->Flush();
  }
}
