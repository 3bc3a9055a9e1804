// The blend settings a renderer draws its batches with, as its interface sets and reports them.
#pragma once

#include <cstdint>

#include "interfaces/IQorD3D.h"
#include "platform/gl/GLDevice.h"

namespace Qor {

struct BlendSettings {
  int32_t colorOp = COLOR_OP_MODULATE;
  bool alphaBlend = false;
  int32_t blendType = BLEND_ALPHA;

  // Operations and blend types beyond the known ones are refused (the settings stay as they were).
  static bool Accepts(int32_t op, int32_t type) { return op < 3 && type < 8; }

  void Report(int32_t* op, bool* blend, int32_t* type) const {
    if (op) *op = colorOp;
    if (blend) *blend = alphaBlend;
    if (type) *type = blendType;
  }

  Platform::GLDrawState DrawState(const Platform::GLEffect& effect) const {
    Platform::GLDrawState state;
    state.colorOp = colorOp;
    state.alphaBlend = alphaBlend;
    state.blendType = blendType;
    state.effect = effect;
    return state;
  }
};

}  // namespace Qor
