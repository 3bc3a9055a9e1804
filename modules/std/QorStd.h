// The standard module's root object: creates the module's streams, pacers and graphics loaders,
// and answers the memory routines and the table-driven maths.
#pragma once

#include <cstdint>

#include "interfaces/IQorStd.h"

namespace Qor {

class CQorStd : public CQorObject<IQorStd> {
public:
  // Builds the process-wide maths tables the first time a root is made.
  CQorStd();

  IQorInterface* CreateInstance(const QorGUID* id) override;

  void Swap32(int32_t* a, int32_t* b) override;
  void MemCopy(void* dst, const void* src, uint32_t n) override;
  void MemSwap(void* a, void* b, uint32_t n) override;
  void MemRepeat(void* dst, const void* src, uint32_t n, uint32_t count) override;
  void Fill16(void* p, uint32_t value, uint32_t count) override;
  void Fill32(int32_t* p, int32_t value, uint32_t count) override;

  float Sin(float degrees) override;
  float Cos(float degrees) override;
  float Atan2(int32_t y, int32_t x) override;
  float Pow(float x, int32_t n) override;

  ~CQorStd() override = default;

  // The tables themselves (65536 sine values; 65537 arc-tangents in degrees for the ratios
  // -1 + i / 32768), built on first use.
  static const float* SineTable();
  static const float* ArcTangentTable();
};

}  // namespace Qor
