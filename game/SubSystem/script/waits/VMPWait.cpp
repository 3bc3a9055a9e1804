#include "game/SubSystem/script/waits/VMPWait.h"

#include <boost/make_shared.hpp>

#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/FrameTime.h"

CVMPWait::CVMPWait(int32_t ms) : m_frames(ScriptTime::MsToFrames(ms)) {}

boost::shared_ptr<CVMPWait> CVMPWait::FromFrames(int32_t frames) {
  auto wait = boost::make_shared<CVMPWait>(0);
  wait->m_frames = frames;
  return wait;
}

bool CVMPWait::Run() {
  // A count already at or below 0 stays done; it is never decremented past the range.
  if (m_frames > 0) --m_frames;
  return m_frames <= 0;
}

void CVMPWait::Serialize(Qor::CSaveStream& stream) const {
  stream.WriteByte(KIND_WAIT);
  stream.WriteInt(m_frames);
}
