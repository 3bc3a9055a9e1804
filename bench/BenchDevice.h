// The drawing device the benchmarks draw with: a window (SDL's offscreen driver when set), the
// drawing module loaded from the output folder's System/ and its device at 640x480.
#pragma once

#include <memory>
#include <string>

#include "game/Core/QorHelp.h"
#include "interfaces/IQorD3D.h"
#include "platform/window/Window.h"

namespace Bench {

struct BenchDevice {
  std::unique_ptr<Qor::Platform::NativeWindow> window;
  std::unique_ptr<Qor::CQorHelp> holder;
  bool ok = false;

  explicit BenchDevice(const std::string& moduleFolder) {
    if (!Qor::Platform::StartVideo()) return;
    window = Qor::Platform::NativeWindow::Create(Qor::Platform::NativeWindow::Params {});
    if (!window) return;
    holder = std::make_unique<Qor::CQorHelp>("/tmp/", moduleFolder);
    Qor::IQorInterface* root = holder->LoadModule(Qor::MODULE_D3D);
    if (root == nullptr) return;
    holder->AttachRoot(Qor::MODULE_D3D, root);
    root->Release();
    ok = holder->GetD3D()->CreateDevice(window->GetHandle(), 0, 640, 480, false, false);
  }
  ~BenchDevice() {
    holder.reset();
    window.reset();
    Qor::Platform::StopVideo();
  }
  BenchDevice(const BenchDevice&) = delete;
  BenchDevice& operator=(const BenchDevice&) = delete;

  Qor::IQorD3D* D3D() const { return holder->GetD3D(); }
};

}  // namespace Bench
