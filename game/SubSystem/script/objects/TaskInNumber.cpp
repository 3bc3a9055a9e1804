/*
 * Edits the number in m_value one decimal digit at a time. While the state is active, Update reads
 * the pad and changes the value, the cursor or the state. Draw shows the digits from a strip image
 * and shows the cursor digit from the second strip. The cursor counts digits from the ones place,
 * so 0 is the rightmost digit.
 */
#include "game/SubSystem/script/objects/TaskInNumber.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <limits>

#include "game/Core/Input.h"
#include "game/Drawing/GDraw.h"
#include "game/SubSystem/script/FrameTime.h"

namespace {

constexpr uint32_t kPad = 1;
constexpr uint32_t kDigitDepth = 0x7FFF;

int32_t ToInt32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

CTaskInNumber::CTaskInNumber() : Qor::CTask(kPriority) {}

CTaskInNumber::~CTaskInNumber() = default;

// 10^18 is the largest power of ten that fits in int64.
int64_t CTaskInNumber::PowerOfTen(int32_t n) {
  if (n <= 0) return 1;
  if (n > 18) return std::numeric_limits<int64_t>::max();
  int64_t p = 1;
  for (int32_t i = 0; i < n; ++i) p *= 10;
  return p;
}

void CTaskInNumber::SetDigitCount(int32_t digits) { m_digits = std::clamp(digits, 0, kMaxDigits); }

void CTaskInNumber::SetImages(Qor::QorPtr<Qor::ID3DTexture> digits, Qor::QorPtr<Qor::ID3DTexture> cursor) {
  m_digitDrawer = digits ? boost::make_shared<Qor::CGDraw>(kMaxDigits, digits) : nullptr;
  m_cursorDrawer = cursor ? boost::make_shared<Qor::CGDraw>(1, cursor) : nullptr;
}

void CTaskInNumber::Update() {
  if (m_digits < 1 || m_state != STATE_ACTIVE || !m_shown) return;
  Qor::CInput* input = Qor::CInput::GetSingleton();
  if (input == nullptr) return;
  const int64_t p = PowerOfTen(m_cursor);
  const int64_t value = m_value;
  const int64_t digit = (value / p) % 10;
  if (input->IsRepeated(Qor::BUTTON_UP, kPad)) {
    // Without carry, a 9 wraps to 0 by itself: with two digits, value 19 and cursor 0 give 10,
    // while with carry they give 20. The result is capped at 10^digits - 1.
    int64_t next = (digit != 9 || m_carry) ? value + p : value - 9 * p;
    const int64_t limit = PowerOfTen(m_digits);
    if (next >= limit) next = limit - 1;
    m_value = ToInt32(next);
  } else if (input->IsRepeated(Qor::BUTTON_DOWN, kPad)) {
    // Down mirrors up: a 0 without carry becomes 9, so 20 gives 29. Results below 0 become 0.
    int64_t next = (digit != 0 || m_carry) ? value - p : value + 9 * p;
    if (next < 0) next = 0;
    m_value = ToInt32(next);
  } else if (input->IsRepeated(Qor::BUTTON_LEFT, kPad)) {
    // Left moves the cursor to the next higher digit; past the highest digit it wraps to the ones
    // place.
    m_cursor = m_cursor + 1 >= m_digits ? 0 : m_cursor + 1;
  } else if (input->IsRepeated(Qor::BUTTON_RIGHT, kPad)) {
    m_cursor = m_cursor - 1 < 0 ? m_digits - 1 : m_cursor - 1;
  } else if (input->IsReleased(Qor::BUTTON_1, kPad)) {
    m_state = STATE_DECIDED;
  } else if (input->IsReleased(Qor::BUTTON_1 + 1, kPad)) {
    m_state = STATE_CANCELLED;
  }
}

void CTaskInNumber::Draw() {
  if (!m_digitDrawer || !m_cursorDrawer || m_digits < 1 || !m_shown) return;
  const bool active = m_state == STATE_ACTIVE;
  // Leading zeros are skipped until a nonzero digit or the cursor digit is reached. Skipped slots
  // stay blank, because each digit's position is fixed by its index.
  bool started = m_leadingZeros;
  for (int32_t i = m_digits - 1; i >= 0; --i) {
    const int32_t d = static_cast<int32_t>((int64_t {m_value} / PowerOfTen(i)) % 10);
    const bool cursorDigit = active && i == m_cursor;
    if (d != 0 || cursorDigit) started = true;
    if (!started) continue;
    // Digit d is the d-th cell of the strip, running from d x width to (d + 1) x width.
    const Qor::RECT src {ScriptTime::WrapMul(m_digitWidth, d), 0, ScriptTime::WrapMul(m_digitWidth, d + 1),
                         m_digitHeight};
    Qor::RECT dst;
    dst.left = ToInt32(int64_t {m_x} + int64_t {m_digitWidth} * (m_digits - i - 1));
    dst.top = m_y;
    dst.right = ToInt32(int64_t {dst.left} + m_digitWidth);
    dst.bottom = ToInt32(int64_t {m_y} + m_digitHeight);
    (cursorDigit ? m_cursorDrawer : m_digitDrawer)->Draw(&src, &dst, kDigitDepth, 0xFFFFFFFFu);
  }
  m_digitDrawer->Flush();
  if (active) m_cursorDrawer->Flush();
}
