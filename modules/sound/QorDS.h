// The sound module's root object. The sound device is not opened by this module yet: every
// operation reports failure, so the program sees no sound rather than a pretended one.
#pragma once

#include <cstdint>

#include "interfaces/IQorDS.h"

namespace Qor {

class CQorDS : public CQorObject<IQorDS> {
public:
  CQorDS() = default;

  // Null for every identifier: no sound object can be made yet.
  IQorInterface* CreateInstance(const QorGUID* id) override;
  void* GetDirectSound() override;
  // False: there is no sound device to open yet.
  bool Initialize(void* window) override;
  void Uninitialize() override;

  ~CQorDS() override;
};

}  // namespace Qor
