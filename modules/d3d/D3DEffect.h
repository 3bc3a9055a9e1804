// Effects: the game's effect file switches on the module's own programs for the two
// full-image techniques the program uses, "Mozaic" and "Spiral", with their float parameters.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "interfaces/IQorD3D.h"
#include "platform/gl/GLDevice.h"

namespace Qor {

class CQorD3D;

class CEffectCore final : public IEffect {
public:
  explicit CEffectCore(CQorD3D* root) : m_root(root) {}
  virtual ~CEffectCore();

  EffectHandle GetTechniqueByName(const char* name) override;
  EffectHandle GetParameterByName(EffectHandle parent, const char* name) override;
  bool SetTechnique(EffectHandle technique) override;
  EffectHandle GetCurrentTechnique() override;
  bool SetFloat(EffectHandle parameter, float value) override;
  bool GetFloat(EffectHandle parameter, float* value) override;
  bool Begin(uint32_t* passes, uint32_t flags) override;
  bool BeginPass(uint32_t pass) override;
  bool EndPass() override;
  bool End() override;

  // What the renderers draw through while a pass is on.
  Platform::GLEffect GetDrawEffect() const;

  enum Parameter : uint32_t { MozaicTexAspect, MozaicSize, SpiralCenterU, SpiralCenterV, SpiralScale, ParameterCount };

private:
  CQorD3D* m_root;  // not held: the wrapper holds the root
  const void* m_technique = nullptr;
  std::array<float, ParameterCount> m_values = {};
  bool m_begun = false;
  bool m_inPass = false;
};

class CD3DEffect final : public CQorObject<ID3DEffect>, public ILostable {
public:
  // usable: the effect file was there; otherwise GetEffect is null.
  CD3DEffect(CQorD3D* root, bool usable);

  IEffect* GetEffect() override;

  void OnLostDevice() override {}
  bool OnResetDevice() override { return true; }
  LostableKind GetKind() override { return LOSTABLE_EFFECT; }
  ~CD3DEffect() override;

private:
  CQorD3D* m_root;  // held
  std::unique_ptr<CEffectCore> m_effect;
};

}  // namespace Qor
