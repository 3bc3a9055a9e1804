/*
 * Implements effects over two fixed tables, one of techniques and one of float parameters. The
 * handles given out are addresses of table entries, and every method checks a handle by comparing
 * it with those addresses. Values live in a per-core array indexed by each parameter's slot.
 * Begin, BeginPass, EndPass and End form a small state machine. BeginPass makes the core the
 * root's active effect, which GetDrawEffect turns into a technique kind and its floats for the
 * renderers.
 */
#include "modules/d3d/D3DEffect.h"

#include <cstring>
#include <mutex>

#include "modules/d3d/QorD3D.h"

namespace Qor {

namespace {

struct TechniqueInfo {
  const char* name;
  Platform::GLEffectKind kind;
};
// Order matters: Begin falls back to the first entry when no technique was set.
constexpr TechniqueInfo kTechniques[] = {
    {"Mozaic", Platform::GLEffectKind::Mosaic},
    {"Spiral", Platform::GLEffectKind::Spiral},
};

struct ParameterInfo {
  const char* name;
  uint32_t index;
};
constexpr ParameterInfo kParameters[] = {
    {"g_fMozaicTexAspect", CEffectCore::MozaicTexAspect}, {"g_fMozaicSize", CEffectCore::MozaicSize},
    {"g_fSpiralCenterU", CEffectCore::SpiralCenterU},     {"g_fSpiralCenterV", CEffectCore::SpiralCenterV},
    {"g_fSpiralScale", CEffectCore::SpiralScale},
};

// Only the exact address of an entry is a valid handle; null or any other pointer maps to null, so
// SetTechnique refuses it.
const TechniqueInfo* AsTechnique(EffectHandle handle) {
  for (const TechniqueInfo& t : kTechniques) {
    if (handle == &t) return &t;
  }
  return nullptr;
}

const ParameterInfo* AsParameter(EffectHandle handle) {
  for (const ParameterInfo& p : kParameters) {
    if (handle == &p) return &p;
  }
  return nullptr;
}

}  // namespace

CEffectCore::~CEffectCore() { m_root->EffectGone(this); }

EffectHandle CEffectCore::GetTechniqueByName(const char* name) {
  if (name == nullptr) return nullptr;
  for (const TechniqueInfo& t : kTechniques) {
    if (std::strcmp(t.name, name) == 0) return &t;
  }
  return nullptr;
}

EffectHandle CEffectCore::GetParameterByName(EffectHandle parent, const char* name) {
  // Parameters exist only at the top level, so any non-null parent yields null.
  if (parent != nullptr || name == nullptr) return nullptr;
  for (const ParameterInfo& p : kParameters) {
    if (std::strcmp(p.name, name) == 0) return &p;
  }
  return nullptr;
}

bool CEffectCore::SetTechnique(EffectHandle technique) {
  if (AsTechnique(technique) == nullptr) return false;
  m_technique = technique;
  return true;
}

EffectHandle CEffectCore::GetCurrentTechnique() { return m_technique; }

bool CEffectCore::SetFloat(EffectHandle parameter, float value) {
  const ParameterInfo* p = AsParameter(parameter);
  if (p == nullptr) return false;
  m_values[p->index] = value;
  return true;
}

bool CEffectCore::GetFloat(EffectHandle parameter, float* value) {
  const ParameterInfo* p = AsParameter(parameter);
  if (p == nullptr || value == nullptr) return false;
  *value = m_values[p->index];
  return true;
}

// The flags are ignored, and exactly one pass is always reported.
bool CEffectCore::Begin(uint32_t* passes, uint32_t) {
  if (m_begun) return false;
  if (m_technique == nullptr) m_technique = &kTechniques[0];
  if (passes) *passes = 1;
  m_begun = true;
  return true;
}

bool CEffectCore::BeginPass(uint32_t pass) {
  // Only pass 0 exists, and passes do not nest.
  if (!m_begun || m_inPass || pass != 0) return false;
  m_inPass = true;
  // While the pass is open, the root's renderers draw through this core's technique and values.
  m_root->SetActiveEffect(this);
  return true;
}

bool CEffectCore::EndPass() {
  if (!m_inPass) return false;
  m_inPass = false;
  // Uses the same EffectGone call that the destructor makes, so the root is told when the pass
  // stops as well as when the core is destroyed.
  m_root->EffectGone(this);
  return true;
}

bool CEffectCore::End() {
  if (!m_begun) return false;
  // Ending with a pass still open closes it first.
  if (m_inPass) EndPass();
  m_begun = false;
  return true;
}

Platform::GLEffect CEffectCore::GetDrawEffect() const {
  Platform::GLEffect effect;
  const TechniqueInfo* technique = AsTechnique(m_technique);
  // With no valid technique, a default-constructed effect is returned.
  if (technique == nullptr) return effect;
  effect.kind = technique->kind;
  // Mosaic takes two slots; any other kind (Spiral) takes three. For example, Spiral with a centre
  // of 0.5,0.5 and a scale of 2 gives params 0.5, 0.5, 2.
  if (effect.kind == Platform::GLEffectKind::Mosaic) {
    effect.params[0] = m_values[MozaicTexAspect];
    effect.params[1] = m_values[MozaicSize];
  } else {
    effect.params[0] = m_values[SpiralCenterU];
    effect.params[1] = m_values[SpiralCenterV];
    effect.params[2] = m_values[SpiralScale];
  }
  return effect;
}

CD3DEffect::CD3DEffect(CQorD3D* root, bool usable) : m_root(root) {
  m_root->AddRef();
  m_root->Register(this);
  // Without the effect file no core is made, and GetEffect returns null.
  if (usable) m_effect = std::make_unique<CEffectCore>(root);
}

CD3DEffect::~CD3DEffect() {
  m_root->Unregister(this);
  // The core is destroyed before the root reference is dropped, because its destructor calls the
  // root and it does not hold the root itself.
  m_effect.reset();
  m_root->Release();
}

IEffect* CD3DEffect::GetEffect() { return m_effect.get(); }

}  // namespace Qor
