// A drawing module that fails where the program's start-up checks it: built once with no
// usable adapter and once with an adapter but no device. It reports to standard error what the
// program asks of it and when it is let go, so that the shut-down after a failed start can be
// seen from outside the process.
#include <cstdio>
#include <cstring>
#include <new>

#include "interfaces/IQorD3D.h"
#include "interfaces/QorModule.h"
#include "tests/support/NullD3D.h"

#ifndef FAKE_ADAPTER_WORKS
#define FAKE_ADAPTER_WORKS 0
#endif

namespace {

void Report(const char* what) {
  std::fprintf(stderr, "display: %s\n", what);
  std::fflush(stderr);
}

__attribute__((destructor)) void OnUnload() { Report("unloaded"); }

class Root : public QorTest::NullD3D {
public:
  bool GetAdapterInfo(Qor::AdapterInfo* out, uint32_t, uint32_t, bool) override {
    Report("GetAdapterInfo");
    if (FAKE_ADAPTER_WORKS == 0 || out == nullptr) return false;
    std::memset(out, 0, sizeof *out);
    return true;
  }
  bool CreateDevice(void*, int32_t, uint32_t, uint32_t, bool, bool) override {
    Report("CreateDevice");
    return false;
  }
  bool ReleaseDevice() override {
    Report("ReleaseDevice");
    return true;
  }
  ~Root() override { Report("root destroyed"); }
};

}  // namespace

extern "C" {

QOR_EXPORT void GetDLLVersion(char* buffer) { std::memcpy(buffer, Qor::kModuleVersion, sizeof Qor::kModuleVersion); }

QOR_EXPORT Qor::IQorInterface* CreateObject(const Qor::QorGUID* id) {
  if (!Qor::IsSameGUID(id, Qor::IID_QorModule)) return nullptr;
  return new (std::nothrow) Root();
}
}
