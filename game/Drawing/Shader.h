// The two full-image effects, a mosaic and a spiral: a sprite batch's flush runs inside a
// technique of the one shared effect that the game thread makes from the game's effect file.
// A shader object carries its technique and its current parameter values; a user attaches it
// to a sprite batch (Qor::CGDraw::shader), whose Flush then begins the technique, lets the
// shader set its parameters, draws and ends the technique. Without an effect (the file is
// missing, or unusable) every step does nothing and the batch draws plainly. Game thread only.
#pragma once

#include <cstdint>

#include "interfaces/IQorD3D.h"
#include "interfaces/QorPtr.h"

namespace Qor {

class CShader {
public:
  enum Type : int32_t { TYPE_MOZAIC = 0, TYPE_SPIRAL = 1 };

  virtual ~CShader() = default;
  // Sets the shader's parameters on the effect.
  virtual void SetParameters() = 0;
  virtual int32_t GetType() = 0;

  // Around a batch's draw calls: the technique, the parameters, the effect's begin and its
  // pass 0; then the pass's end and the effect's end.
  void Begin();
  void End();

  // The shared effect (null when there is none).
  static IEffect* GetEffect();

protected:
  CShader() = default;
};

class CShaderMozaic : public CShader {
public:
  // texture: the image the mosaic covers (its allocated size sets the aspect and the range).
  explicit CShaderMozaic(const QorPtr<ID3DTexture>& texture);
  void SetParameters() override;
  int32_t GetType() override { return TYPE_MOZAIC; }

  float GetTextureAspect() const { return m_aspect; }
  // The value "g_fMozaicSize" gets for the current size.
  float GetMozaicSize() const;

  float size = 0.0f;  // mosaic level 0..255, set by the user

private:
  float m_aspect = 1.0f;
  float m_scale = 0.0f;
  float m_base = 1.0f;
};

class CShaderSpiral : public CShader {
public:
  CShaderSpiral() = default;
  void SetParameters() override;
  int32_t GetType() override { return TYPE_SPIRAL; }
  // The centre in texture coordinates: x and y over the texture's allocated size.
  void SetCenter(const QorPtr<ID3DTexture>& texture, int32_t x, int32_t y);

  float strength = 0.0f;  // set by the user
  float centerU = 0.5f;
  float centerV = 0.5f;
};

}  // namespace Qor
