// A character's section of a save file.
#include <cmath>
#include <limits>

#include "game/Core/SaveStream.h"
#include "game/Drawing/AfterImage.h"
#include "game/Drawing/GDraw.h"
#include "game/SubSystem/map/MapChara.h"
#include "game/SubSystem/map/TaskMap.h"
#include "game/SubSystem/script/ScriptManager.h"

namespace {

// Float to int toward zero with clamping: NaN gives 0, 3e9 gives the int32 maximum and -3e9 the
// minimum.
int32_t TruncFloat(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The order is left, top, right, bottom, the same as in WriteRect.
void ReadRect(Qor::CSaveStream& in, Qor::RECT& rect) {
  in.ReadInt(rect.left);
  in.ReadInt(rect.top);
  in.ReadInt(rect.right);
  in.ReadInt(rect.bottom);
}

void WriteRect(Qor::CSaveStream& out, const Qor::RECT& rect) {
  out.WriteInt(rect.left);
  out.WriteInt(rect.top);
  out.WriteInt(rect.right);
  out.WriteInt(rect.bottom);
}

// Any nonzero byte reads as true. The result is the stream's status for that byte.
bool ReadBool(Qor::CSaveStream& in, bool& out) {
  uint8_t byte = 0;
  const bool ok = in.ReadByte(byte);
  out = byte != 0;
  return ok;
}

}  // namespace

// Starts from the defaults, then reads each block only if the version has it: the after-image from
// 8, the colour effect from 6, the threshold and pattern from 4. Positions are ints from version
// 13 and truncated floats before that. Only the status of the final read, priorityType, is
// returned.
bool MapCharaState::Read(Qor::CSaveStream& in, uint32_t version) {
  *this = MapCharaState();
  in.ReadFloat(animationSpeed);
  in.ReadInt(patternCount);
  in.ReadFloat(animationCounter);
  // Older saves keep interval and alpha at 0, so no trail is rebuilt for them.
  afterInterval = 0;
  afterAlpha = 0;
  if (version >= 8) {
    in.ReadInt(afterInterval);
    in.ReadInt(afterAlpha);
    in.ReadFloat(afterFadeStep);
    in.ReadInt(afterBlendType);
    in.ReadByte(afterFlash);
    in.ReadInt(afterColor);
  }
  if (version >= 6) {
    in.ReadInt(effectKind);
    // A kind above 3 reads as none.
    if (effectKind > 3) effectKind = 0;
    in.ReadFloat(strengthValue);
    in.ReadFloat(strengthStep);
    int32_t storedColor = 0;
    in.ReadInt(storedColor);
    effectColor = static_cast<uint32_t>(storedColor);
    in.ReadInt(framesLeft);
    in.ReadInt(effectTime);
    in.ReadInt(effectFrom);
    in.ReadInt(effectTo);
    ReadBool(in, effectReturn);
  }
  if (version >= 4) {
    in.ReadFloat(animationThreshold);
    in.ReadInt(pattern);
    in.ReadInt(patternStep);
  } else {
    // Before version 4 these read as 0 rather than their defaults.
    animationThreshold = 0.0f;
    pattern = 0;
    patternStep = 0;
  }
  in.ReadInt(patternMode);
  ReadBool(in, directionRows);
  ReadRect(in, source);
  in.ReadInt(frameWidth);
  in.ReadInt(frameHeight);
  in.ReadInt(direction);
  ReadBool(in, animating);
  ReadBool(in, stopAtNeutral);
  if (version >= 13) {
    in.ReadInt(x);
    in.ReadInt(y);
    in.ReadInt(z);
  } else {
    float fx = 0.0f;
    float fy = 0.0f;
    float fz = 0.0f;
    in.ReadFloat(fx);
    in.ReadFloat(fy);
    in.ReadFloat(fz);
    x = TruncFloat(fx);
    y = TruncFloat(fy);
    z = TruncFloat(fz);
  }
  int32_t argb = 0;
  in.ReadInt(argb);
  color = static_cast<uint32_t>(argb);
  in.ReadInt(blendType);
  ReadRect(in, frame);
  in.ReadInt(screenX);
  in.ReadInt(screenY);
  in.ReadInt(reserved);
  in.ReadInt(layer);
  in.ReadString(graphicName);
  return in.ReadInt(priorityType);
}

// Every block is always written, in the order Read uses for version 13 and later.
void MapCharaState::Write(Qor::CSaveStream& out) const {
  out.WriteFloat(animationSpeed);
  out.WriteInt(patternCount);
  out.WriteFloat(animationCounter);
  out.WriteInt(afterInterval);
  out.WriteInt(afterAlpha);
  out.WriteFloat(afterFadeStep);
  out.WriteInt(afterBlendType);
  out.WriteByte(afterFlash);
  out.WriteInt(afterColor);
  out.WriteInt(effectKind);
  out.WriteFloat(strengthValue);
  out.WriteFloat(strengthStep);
  out.WriteInt(static_cast<int32_t>(effectColor));
  out.WriteInt(framesLeft);
  out.WriteInt(effectTime);
  out.WriteInt(effectFrom);
  out.WriteInt(effectTo);
  out.WriteByte(effectReturn ? 1 : 0);
  out.WriteFloat(animationThreshold);
  out.WriteInt(pattern);
  out.WriteInt(patternStep);
  out.WriteInt(patternMode);
  out.WriteByte(directionRows ? 1 : 0);
  WriteRect(out, source);
  out.WriteInt(frameWidth);
  out.WriteInt(frameHeight);
  out.WriteInt(direction);
  out.WriteByte(animating ? 1 : 0);
  out.WriteByte(stopAtNeutral ? 1 : 0);
  out.WriteInt(x);
  out.WriteInt(y);
  out.WriteInt(z);
  out.WriteInt(static_cast<int32_t>(color));
  out.WriteInt(blendType);
  WriteRect(out, frame);
  out.WriteInt(screenX);
  out.WriteInt(screenY);
  out.WriteInt(reserved);
  out.WriteInt(layer);
  out.WriteString(graphicName);
  out.WriteInt(priorityType);
}

CMapChara::CMapChara(Qor::CSaveStream& stream) {
  // Frame sizes and rectangles come from the save; UpdateFrameSize is not run, so the saved sizes
  // hold.
  m_state.Read(stream, CScriptManager::LoadedSaveVersion());
  LoadTexture();
  // A nonzero saved interval rebuilds the after-image with its saved settings.
  if (m_state.afterInterval != 0) {
    MakeAfterImage(m_state.afterInterval, m_state.afterAlpha, m_state.afterFadeStep, m_state.afterBlendType,
                   m_state.afterFlash, static_cast<uint32_t>(m_state.afterColor));
  }
  // Rebuilds the effect drawer. Its strength becomes the target when the fade had ended, and
  // otherwise the saved current strength, truncated.
  if (SetColorEffect(m_state.effectKind, m_state.effectColor) && m_effectDrawer) {
    SetEffectStrength(m_state.framesLeft == 0 ? m_state.effectTo : TruncFloat(m_state.strengthValue));
  }
}

void CMapChara::Save(Qor::CSaveStream& stream) const {
  // Works on a copy, so saving leaves the live state unchanged. The after-image fields come from
  // the live after-image, or are zeroed when there is none, so a reload then rebuilds no trail.
  MapCharaState state = m_state;
  if (m_afterImage) {
    state.afterInterval = m_afterImage->GetInterval();
    state.afterAlpha = m_afterImage->GetInitialAlpha();
    state.afterFadeStep = static_cast<float>(m_afterImage->GetFadeStep());
    state.afterBlendType = m_afterImage->GetBlendType();
    state.afterFlash = m_afterImage->GetFlashStrength();
    state.afterColor = static_cast<int32_t>(m_afterImage->GetColor());
  } else {
    state.afterInterval = 0;
    state.afterAlpha = 0;
    state.afterFadeStep = 0.0f;
    state.afterBlendType = 0;
    state.afterFlash = 0;
    state.afterColor = 0;
  }
  state.Write(stream);
}
