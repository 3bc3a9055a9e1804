/*
 * Runs a sprite batch's draw inside the mosaic or spiral technique of the shared effect. Technique
 * and parameter handles are looked up by name and cached under a mutex; a different effect pointer
 * triggers fresh lookups, and ResetHandles clears the cache. Begin picks the technique by GetType,
 * lets the subclass set its parameters, then begins the effect and pass 0; End closes the pass and
 * the effect. Each step returns early when there is no effect.
 */
#include "game/Drawing/Shader.h"

#include <cmath>
#include <mutex>

#include "game/Core/ProcessState.h"
#include "game/Core/QorHelp.h"

namespace Qor {
namespace {

// The handles of the effect's techniques and parameters, looked up by name on first use. They
// belong to one effect: another effect (a new run of the game thread) looks them up again.
struct EffectHandles {
  const IEffect* effect = nullptr;
  EffectHandle mozaic = nullptr;
  EffectHandle spiral = nullptr;
  EffectHandle texAspect = nullptr;
  EffectHandle mozaicSize = nullptr;
  EffectHandle spiralCenterU = nullptr;
  EffectHandle spiralCenterV = nullptr;
  EffectHandle spiralScale = nullptr;
};

struct HandleCache {
  std::mutex mutex;
  EffectHandles handles;
};

HandleCache& GetHandleCache() {
  static HandleCache cache;
  return cache;
}

void ResetHandles() {
  HandleCache& cache = GetHandleCache();
  std::lock_guard lock(cache.mutex);
  cache.handles = EffectHandles {};
}
// Registers ResetHandles as the process-state entry "effect handles".
const ProcessStateEntry kHandlesEntry{"effect handles", &ResetHandles};

const EffectHandles& Handles(IEffect* effect) {
  HandleCache& cache = GetHandleCache();
  std::lock_guard lock(cache.mutex);
  EffectHandles& handles = cache.handles;
  // Lookups run only when the effect pointer changes; a null effect caches null handles.
  if (handles.effect != effect) {
    handles = EffectHandles {};
    handles.effect = effect;
    if (effect != nullptr) {
      handles.mozaic = effect->GetTechniqueByName("Mozaic");
      handles.spiral = effect->GetTechniqueByName("Spiral");
      handles.texAspect = effect->GetParameterByName(nullptr, "g_fMozaicTexAspect");
      handles.mozaicSize = effect->GetParameterByName(nullptr, "g_fMozaicSize");
      handles.spiralCenterU = effect->GetParameterByName(nullptr, "g_fSpiralCenterU");
      handles.spiralCenterV = effect->GetParameterByName(nullptr, "g_fSpiralCenterV");
      handles.spiralScale = effect->GetParameterByName(nullptr, "g_fSpiralScale");
    }
  }
  return handles;
}

}  // namespace

IEffect* CShader::GetEffect() {
  const CQorHelp* holder = CQorHelp::GetSingleton();
  // Either a missing helper or a missing wrapper yields null.
  ID3DEffect* wrapper = holder != nullptr ? holder->GetEffect() : nullptr;
  return wrapper != nullptr ? wrapper->GetEffect() : nullptr;
}

void CShader::Begin() {
  IEffect* effect = GetEffect();
  if (effect == nullptr) return;
  const EffectHandles& handles = Handles(effect);
  // Any type other than TYPE_MOZAIC selects the spiral.
  effect->SetTechnique(GetType() == TYPE_MOZAIC ? handles.mozaic : handles.spiral);
  // Parameters go in after the technique is chosen and before the effect begins.
  SetParameters();
  effect->Begin(nullptr, 0);
  effect->BeginPass(0);
}

void CShader::End() {
  IEffect* effect = GetEffect();
  if (effect == nullptr) return;
  effect->EndPass();
  effect->End();
}

CShaderMozaic::CShaderMozaic(const QorPtr<ID3DTexture>& texture) {
  float width = 1.0f;
  float height = 1.0f;
  // A missing or zero-sized texture counts as 1x1, giving aspect 1.
  if (texture && texture->GetTextureWidth() != 0 && texture->GetTextureHeight() != 0) {
    width = static_cast<float>(texture->GetTextureWidth());
    height = static_cast<float>(texture->GetTextureHeight());
  }
  m_aspect = width / height;
  m_base = std::pow(1.0f / m_aspect, 0.05f);
  // The base and step make GetMozaicSize run from width at size 0 to 1/aspect at size 255: a
  // 256x128 texture gives about 256 and 0.5.
  m_scale = (std::pow(width, 0.05f) - m_base) / 255.0f;
}

float CShaderMozaic::GetMozaicSize() const {
  // The twentieth power by repeated squaring, in single precision: x^16 x x^4.
  const float x = (255.0f - size) * m_scale + m_base;
  const float x2 = x * x;
  const float x4 = x2 * x2;
  const float x8 = x4 * x4;
  const float x16 = x8 * x8;
  return x16 * x4;
}

void CShaderMozaic::SetParameters() {
  IEffect* effect = GetEffect();
  if (effect == nullptr) return;
  const EffectHandles& handles = Handles(effect);
  effect->SetFloat(handles.texAspect, m_aspect);
  effect->SetFloat(handles.mozaicSize, GetMozaicSize());
}

void CShaderSpiral::SetParameters() {
  IEffect* effect = GetEffect();
  if (effect == nullptr) return;
  const EffectHandles& handles = Handles(effect);
  effect->SetFloat(handles.spiralCenterU, centerU);
  effect->SetFloat(handles.spiralCenterV, centerV);
  effect->SetFloat(handles.spiralScale, strength);
}

void CShaderSpiral::SetCenter(const QorPtr<ID3DTexture>& texture, int32_t x, int32_t y) {
  if (!texture || texture->GetTextureWidth() == 0 || texture->GetTextureHeight() == 0) return;
  // The centre is a fraction of the allocated size; x 64 on a 256-wide texture gives 0.25. An
  // unusable texture leaves the centre unchanged.
  centerU = static_cast<float>(x) / static_cast<float>(texture->GetTextureWidth());
  centerV = static_cast<float>(y) / static_cast<float>(texture->GetTextureHeight());
}

}  // namespace Qor
