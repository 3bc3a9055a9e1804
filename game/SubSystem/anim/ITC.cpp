/*
 * Runs the frame count shared by all transitions. Start stores the picture, rectangle, parameters
 * and length, resets the counter and then calls the subclass's Init. Each Update raises the
 * counter and calls Step until the counter reaches frames; after that, Update only sets done. Part
 * and Remaining give Step its share of the work still to go.
 */
#include "game/SubSystem/anim/ITC.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cmath>
#include <limits>

#include "game/Drawing/GDraw.h"

ITC::ITC(int priority) : Qor::CTask(priority) {}

ITC::~ITC() = default;

void ITC::Update() {
  // With frames 3, Step runs at counters 1, 2 and 3, and the fourth update sets done. With frames
  // 0 or less, the first update sets done and Step never runs.
  if (m_counter >= m_frames) {
    m_done = true;
    return;
  }
  ++m_counter;
  Step();
}

void ITC::Start(const Qor::QorPtr<Qor::ID3DTexture>& captured, const Qor::RECT* rect, int32_t p1, int32_t p2,
                int32_t frames) {
  m_captured = captured;
  m_rect = rect != nullptr ? *rect : Qor::RECT {0, 0, kScreenWidth, kScreenHeight};
  m_p1 = p1;
  m_p2 = p2;
  m_frames = frames;
  m_counter = 0;
  m_done = false;
  Init();
}

int32_t ITC::Trunc(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int32_t ITC::Remaining() const {
  return static_cast<int32_t>(static_cast<int64_t>(m_frames) - static_cast<int64_t>(m_counter));
}

int32_t ITC::Part(int32_t x) const {
  // Steps run only while frames is above the counter, so frames is positive here; the product
  // is formed wide so that long transitions over wide areas cannot overflow.
  if (m_frames <= 0) return 0;
  // For example, x 640, frames 10 and counter 3 give r 7 and 640 x 7 / 10 = 448.
  return static_cast<int32_t>(static_cast<int64_t>(x) * Remaining() / m_frames);
}

namespace {

int32_t Span(int32_t from, int32_t to) {
  // The difference is taken in 64 bits and then clamped, so left INT_MIN and right INT_MAX give
  // INT_MAX instead of wrapping.
  const int64_t span = static_cast<int64_t>(to) - from;
  return static_cast<int32_t>(std::clamp<int64_t>(span, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

int32_t ITC::Width() const { return Span(m_rect.left, m_rect.right); }
int32_t ITC::Height() const { return Span(m_rect.top, m_rect.bottom); }

// Init runs after Start has stored m_captured, so a drawer made there draws the new picture.
void ITC::MakeDrawer(uint32_t capacity) { m_drawer = boost::make_shared<Qor::CGDraw>(capacity, m_captured); }
