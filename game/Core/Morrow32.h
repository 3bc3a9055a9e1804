// The optional outside module Morrow32: a shared library beside the executable that, when
// present, is handed the main window at start-up and told to let go of it at shut-down. What
// it does with the window is its own business.
#pragma once

#include <string>

#include "interfaces/QorModule.h"

namespace Qor {

// The identifier given to the outside module's CreateObject (passed by value).
inline constexpr QorGUID IID_Morrow32 = QOR_IID(0x51A0F06F);

// The outside module's object: the three reference-counting operations, then these two.
class IMorrow32 : public IQorInterface {
public:
  virtual void Attach(void* window) = 0;
  virtual void Detach() = 0;

protected:
  ~IMorrow32() = default;
};

using Morrow32CreateObjectFunc = IQorInterface* (*)(QorGUID id);

inline constexpr const char* kMorrow32FileName = "Morrow32.so";

// Binds the module from the absolute path (held in CCommon): loads it when no library is held
// yet, makes its object and attaches it to the window. A missing file, export or object
// leaves nothing behind.
void LoadMorrow32(const std::string& absolutePath, void* window);
// Detaches and releases the object, then unloads the library.
void UnloadMorrow32();

}  // namespace Qor
