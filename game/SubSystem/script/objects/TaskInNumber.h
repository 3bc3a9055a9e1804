// CTaskInNumber: the task behind an InNumber script object: a number entered digit by digit with
// the arrow keys (up and down change the digit under the cursor, left and right move the
// cursor), decided with the first button and cancelled with the second. It is drawn from a strip
// of the ten digit images 0-9 side by side (and a second strip for the digit under the cursor).
// It starts idle; its owner sets it up and activates it.
//
// States: 0 idle, 1 active, 2 decided, 3 cancelled.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "game/Core/Task.h"
#include "interfaces/IQorD3D.h"
#include "interfaces/QorPtr.h"

namespace Qor {
class CGDraw;
}

class CTaskInNumber : public Qor::CTask {
public:
  static constexpr int kPriority = 99999999;
  // An int holds at most ten decimal digits.
  static constexpr int32_t kMaxDigits = 10;
  enum State : int32_t { STATE_IDLE = 0, STATE_ACTIVE = 1, STATE_DECIDED = 2, STATE_CANCELLED = 3 };

  CTaskInNumber();
  ~CTaskInNumber() override;

  void Update() override;
  void Draw() override;

  // Digits are kept within 0 .. kMaxDigits.
  void SetDigitCount(int32_t digits);
  void SetCarry(bool on) { m_carry = on; }
  void SetLeadingZeros(bool on) { m_leadingZeros = on; }
  void SetPosition(int32_t x, int32_t y) {
    m_x = x;
    m_y = y;
  }
  void SetDigitSize(int32_t width, int32_t height) {
    m_digitWidth = width;
    m_digitHeight = height;
  }
  void SetValue(int32_t value) { m_value = value; }
  void SetCursor(int32_t digit) { m_cursor = digit; }
  void SetState(int32_t state) { m_state = state; }
  void SetShown(bool on) { m_shown = on; }
  // The digit strips (a null texture removes a drawer).
  void SetImages(Qor::QorPtr<Qor::ID3DTexture> digits, Qor::QorPtr<Qor::ID3DTexture> cursor);

  int32_t GetDigitCount() const { return m_digits; }
  int32_t GetValue() const { return m_value; }
  int32_t GetCursor() const { return m_cursor; }
  int32_t GetState() const { return m_state; }
  bool IsShown() const { return m_shown; }
  Qor::CGDraw* GetDigitDrawer() const { return m_digitDrawer.get(); }
  Qor::CGDraw* GetCursorDrawer() const { return m_cursorDrawer.get(); }

  // 10 to the power n (0 .. 18; larger n give the largest value).
  static int64_t PowerOfTen(int32_t n);

private:
  int32_t m_digits = 2;
  bool m_carry = true;
  bool m_leadingZeros = false;
  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_digitWidth = 0;
  int32_t m_digitHeight = 0;
  int32_t m_value = 0;
  int32_t m_cursor = 0;
  boost::shared_ptr<Qor::CGDraw> m_digitDrawer;
  boost::shared_ptr<Qor::CGDraw> m_cursorDrawer;
  int32_t m_state = STATE_IDLE;
  bool m_shown = true;
};
