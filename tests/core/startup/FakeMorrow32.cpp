// An outside module for the tests: its object records what it was told in a log that the
// test reads through the exported function MorrowTestLog.
#include <string>

#include "game/Core/Morrow32.h"

namespace {

std::string g_log;

class Morrow : public Qor::CQorObject<Qor::IMorrow32> {
public:
  void Attach(void* window) override { g_log += window != nullptr ? "attach;" : "attach null;"; }
  void Detach() override { g_log += "detach;"; }
  ~Morrow() override { g_log += "gone;"; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) Qor::IQorInterface* CreateObject(Qor::QorGUID id) {
  if (!(id == Qor::IID_Morrow32)) return nullptr;
  return new Morrow;
}

extern "C" __attribute__((visibility("default"))) const char* MorrowTestLog() { return g_log.c_str(); }
