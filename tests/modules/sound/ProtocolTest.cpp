// The sound module answers the module protocol; its root opens SDL's audio device (the tests'
// dummy driver), and without a device every operation fails cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "interfaces/IQorDS.h"
#include "interfaces/QorModule.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace {

using namespace Qor;

// The library is loaded in the member initialiser. Exports are resolved only if the load
// succeeded, so a failed load leaves both pointers null for the tests' ASSERTs. The destructor
// unloads only what was loaded.
struct Module {
  Platform::LibraryHandle library = Platform::LoadDynamicLibrary(std::string(QOR_BIN_DIR) + "/System/QorDS6.so");
  CreateObjectFunc create = nullptr;
  GetDLLVersionFunc version = nullptr;
  Module() {
    if (library == nullptr) return;
    create = reinterpret_cast<CreateObjectFunc>(Platform::FindLibrarySymbol(library, "CreateObject"));
    version = reinterpret_cast<GetDLLVersionFunc>(Platform::FindLibrarySymbol(library, "GetDLLVersion"));
  }
  ~Module() {
    if (library != nullptr) Platform::UnloadDynamicLibrary(library);
  }
};

TEST(SoundModuleProtocol, ExportsRootAndObjects) {
  Module m;
  ASSERT_NE(m.library, nullptr) << Platform::LastDynamicLibraryError();
  ASSERT_NE(m.create, nullptr);
  ASSERT_NE(m.version, nullptr);

  char text[16];
  std::memset(text, 0x5A, sizeof text);
  m.version(text);
  EXPECT_STREQ(text, "6.8.0.0");
  EXPECT_EQ(text[8], 0x5A);

  // An identifier one bit away from IID_QorModule must be refused, both here and by CreateInstance
  // below.
  QorGUID wrong = IID_QorModule;
  wrong.Data4[7] ^= 1;
  EXPECT_EQ(m.create(&wrong), nullptr);

  auto* root = static_cast<IQorDS*>(m.create(&IID_QorModule));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetRefCount(), 1);
  // A null window is refused; any non-null pointer is enough.
  EXPECT_FALSE(root->Initialize(nullptr));
  int window = 0;
  ASSERT_TRUE(root->Initialize(&window));  // SDL's dummy audio driver
  EXPECT_NE(root->GetDirectSound(), nullptr);
  EXPECT_FALSE(root->Initialize(&window));  // once
  auto* buffer = static_cast<IDSSoundBuffer*>(root->CreateInstance(&IID_IDSSoundBuffer));
  auto* music = static_cast<IDSMediaStream*>(root->CreateInstance(&IID_IDSMediaStream));
  ASSERT_NE(buffer, nullptr);
  ASSERT_NE(music, nullptr);
  // Each object from CreateInstance holds a reference on the root: 1 + 2 = 3.
  EXPECT_EQ(root->GetRefCount(), 3);
  EXPECT_EQ(buffer->GetStatus(), SOUND_NOT_OPEN);
  EXPECT_EQ(music->GetStatus(), SOUND_NOT_OPEN);
  EXPECT_EQ(root->CreateInstance(&wrong), nullptr);
  buffer->Release();
  music->Release();
  root->Uninitialize();
  EXPECT_EQ(root->GetDirectSound(), nullptr);
  // With both objects released, the count is back to 1, so AddRef gives 2 and two Releases reach
  // 0.
  EXPECT_EQ(root->AddRef(), 2);
  EXPECT_EQ(root->Release(), 1);
  EXPECT_EQ(root->Release(), 0);
}

TEST(SoundModuleProtocol, NoAudioDeviceMeansInitializeFails) {
  Module m;
  ASSERT_NE(m.create, nullptr);
  // The variable is set before the root is created and initialised, so SDL looks for a driver that
  // does not exist.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  auto* root = static_cast<IQorDS*>(m.create(&IID_QorModule));
  int window = 0;
  EXPECT_FALSE(root->Initialize(&window));
  EXPECT_EQ(root->GetDirectSound(), nullptr);
  // Objects are still made without a device, but Load fails and Play leaves the status at
  // SOUND_NOT_OPEN.
  auto* buffer = static_cast<IDSSoundBuffer*>(root->CreateInstance(&IID_IDSSoundBuffer));
  ASSERT_NE(buffer, nullptr);
  EXPECT_FALSE(buffer->Load(nullptr, nullptr));
  buffer->Play();
  EXPECT_EQ(buffer->GetStatus(), SOUND_NOT_OPEN);
  buffer->Release();
  root->Uninitialize();
  root->Release();
  // The variable goes back to the dummy driver so that later tests in this process can open audio.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
