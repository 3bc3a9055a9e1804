// The sound module answers the module protocol; until it has a sound device every operation
// reports failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interfaces/IQorDS.h"
#include "interfaces/QorModule.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace {

using namespace Qor;

TEST(SoundModuleProtocol, ExportsRootAndHonestFailures) {
  Platform::LibraryHandle library = Platform::LoadDynamicLibrary(std::string(QOR_BIN_DIR) + "/System/QorDS6.so");
  ASSERT_NE(library, nullptr) << Platform::LastDynamicLibraryError();
  auto create = reinterpret_cast<CreateObjectFunc>(Platform::FindLibrarySymbol(library, "CreateObject"));
  auto version = reinterpret_cast<GetDLLVersionFunc>(Platform::FindLibrarySymbol(library, "GetDLLVersion"));
  ASSERT_NE(create, nullptr);
  ASSERT_NE(version, nullptr);

  char buffer[16];
  std::memset(buffer, 0x5A, sizeof buffer);
  version(buffer);
  EXPECT_STREQ(buffer, "6.8.0.0");
  EXPECT_EQ(buffer[8], 0x5A);

  QorGUID wrong = IID_QorModule;
  wrong.Data4[7] ^= 1;
  EXPECT_EQ(create(&wrong), nullptr);

  auto* root = static_cast<IQorDS*>(create(&IID_QorModule));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetRefCount(), 1);
  int window = 0;
  EXPECT_FALSE(root->Initialize(&window));
  EXPECT_EQ(root->GetDirectSound(), nullptr);
  EXPECT_EQ(root->CreateInstance(&IID_IDSSoundBuffer), nullptr);
  EXPECT_EQ(root->CreateInstance(&IID_IDSMediaStream), nullptr);
  root->Uninitialize();
  EXPECT_EQ(root->AddRef(), 2);
  EXPECT_EQ(root->Release(), 1);
  EXPECT_EQ(root->Release(), 0);
  Platform::UnloadDynamicLibrary(library);
}

}  // namespace
