/*
 * Makes a script process wait for watched buttons or a time-out, then pushes the collected button
 * bits, or 0 on time-out. Each tick, Run counts the time-out down, ORs Poll's result into m_seen,
 * and holds for one extra tick through m_confirm before pushing. Poll queries every logical button
 * on the pad that PadOfConfig picks and maps each one through ButtonBit.
 */
#include "game/SubSystem/script/waits/VMPKeyWait.h"

#include "game/Core/Input.h"
#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/vm/VelProcess.h"

namespace {
constexpr uint32_t kButtonCount = 16;
}

CVMPKeyWait::CVMPKeyWait(CVelProcess& process, int32_t frames, int32_t mode, uint32_t mask, int32_t config)
    : m_process(process), m_frames(frames), m_mode(mode), m_mask(mask), m_config(config) {}

uint32_t CVMPKeyWait::PadOfConfig(int32_t config) {
  // Example: config 2 gives pad 3, while 0 or 4 give pad 1.
  return (config >= 1 && config <= 3) ? static_cast<uint32_t>(config) + 1u : 1u;
}

uint32_t CVMPKeyWait::ButtonBit(uint32_t button) {
  switch (button) {
    case Qor::BUTTON_LEFT:
      return 8;
    case Qor::BUTTON_RIGHT:
      return 4;
    default:
      // A button number of 16 or above gets bit 0, so it can never pass the mask.
      return button < kButtonCount ? (1u << button) : 0u;
  }
}

uint32_t CVMPKeyWait::Poll(int32_t mode, uint32_t mask, int32_t config) {
  Qor::CInput* input = Qor::CInput::GetSingleton();
  if (input == nullptr || mode < 0 || mode > 3) return 0;
  const uint32_t pad = PadOfConfig(config);
  uint32_t result = 0;
  for (uint32_t button = 0; button < kButtonCount; ++button) {
    if (input->Query(static_cast<Qor::KeyMode>(mode), button, pad)) result |= ButtonBit(button);
  }
  return result & mask;
}

bool CVMPKeyWait::Run() {
  if (m_frames > 0) {
    --m_frames;
    // A time-out beats a press on the same tick: with m_frames at 1, this tick pushes 0 before any
    // poll.
    if (m_frames == 0) {
      m_process.PushInt(0);
      return true;
    }
  }
  m_seen |= Poll(m_mode, m_mask, m_config);
  if (m_seen == 0) return false;
  if (m_confirm > 0) {
    --m_confirm;
    return false;
  }
  m_process.PushInt(static_cast<int32_t>(m_seen));
  return true;
}

void CVMPKeyWait::Serialize(Qor::CSaveStream& stream) const {
  stream.WriteByte(KIND_KEY_WAIT);
  stream.WriteInt(m_frames);
  stream.WriteInt(m_mode);
  stream.WriteInt(static_cast<int32_t>(m_mask));
  stream.WriteInt(m_config);
}
