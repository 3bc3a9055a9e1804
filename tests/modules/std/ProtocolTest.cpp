// The engine-module protocol as the program meets it: the real QorStd6 library, loaded by
// path, answering its two exports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interfaces/IQorStd.h"
#include "interfaces/QorModule.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace {

using namespace Qor;

class StdModuleProtocol : public ::testing::Test {
protected:
  void SetUp() override {
    // The real library is loaded from the build's bin folder for each test. An ASSERT failure in
    // SetUp stops the test before it uses a missing export.
    m_library = Platform::LoadDynamicLibrary(std::string(QOR_BIN_DIR) + "/System/QorStd6.so");
    ASSERT_NE(m_library, nullptr) << Platform::LastDynamicLibraryError();
    m_create = reinterpret_cast<CreateObjectFunc>(Platform::FindLibrarySymbol(m_library, "CreateObject"));
    m_version = reinterpret_cast<GetDLLVersionFunc>(Platform::FindLibrarySymbol(m_library, "GetDLLVersion"));
    ASSERT_NE(m_create, nullptr);
    ASSERT_NE(m_version, nullptr);
  }
  void TearDown() override { Platform::UnloadDynamicLibrary(m_library); }

  Platform::LibraryHandle m_library = nullptr;
  CreateObjectFunc m_create = nullptr;
  GetDLLVersionFunc m_version = nullptr;
};

TEST_F(StdModuleProtocol, VersionTextLeavesTheBytesAfterItsNulAlone) {
  char buffer[16];
  std::memset(buffer, 0xCC, sizeof buffer);
  m_version(buffer);
  EXPECT_STREQ(buffer, "6.8.0.0");
  for (int i = 8; i < 16; ++i) EXPECT_EQ(static_cast<unsigned char>(buffer[i]), 0xCC) << "byte " << i;
}

TEST_F(StdModuleProtocol, OnlyTheModuleIdentifierMakesARoot) {
  QorGUID id = IID_QorModule;
  // Flipping one bit in the last byte must be refused, so the whole identifier is compared, not a
  // prefix.
  id.Data4[7] ^= 0x01;
  EXPECT_EQ(m_create(&id), nullptr);
  EXPECT_EQ(m_create(&IID_IStdFPSWait), nullptr);
  EXPECT_EQ(m_create(nullptr), nullptr);
}

TEST_F(StdModuleProtocol, ReferenceCountsOfARoot) {
  IQorInterface* root = m_create(&IID_QorModule);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetRefCount(), 1);
  EXPECT_EQ(root->AddRef(), 2);
  EXPECT_EQ(root->Release(), 1);
  // Release returns the count that remains; 0 means the root has been freed.
  EXPECT_EQ(root->Release(), 0);  // gone (the sanitizer reports any later use)
}

TEST_F(StdModuleProtocol, EachCallMakesAnIndependentRoot) {
  IQorInterface* a = m_create(&IID_QorModule);
  IQorInterface* b = m_create(&IID_QorModule);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->Release(), 0);
  // The second root still works after the first is gone: the tables are shared by the process.
  EXPECT_FLOAT_EQ(static_cast<IQorStd*>(b)->Sin(90.0f), 1.0f);
  EXPECT_EQ(b->Release(), 0);
}

TEST_F(StdModuleProtocol, RootCreatesItsThreeClassesAndNothingElse) {
  auto* root = static_cast<IQorStd*>(m_create(&IID_QorModule));
  ASSERT_NE(root, nullptr);
  for (const QorGUID* id : {&IID_IStdGraphicsLoader, &IID_IStdFPSWait, &IID_IStdFileStream}) {
    IQorInterface* object = root->CreateInstance(id);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(object->Release(), 0);
  }
  // The objects hold no reference on the root.
  EXPECT_EQ(root->GetRefCount(), 1);
  EXPECT_EQ(root->CreateInstance(&IID_QorModule), nullptr);
  EXPECT_EQ(root->CreateInstance(nullptr), nullptr);
  QorGUID near = IID_IStdFileStream;
  // Flips the top bit of the last byte: a near miss of a valid identifier.
  near.Data4[7] ^= 0x80;
  EXPECT_EQ(root->CreateInstance(&near), nullptr);
  root->Release();
}

TEST_F(StdModuleProtocol, MemoryStreamThroughTheModule) {
  auto* root = static_cast<IQorStd*>(m_create(&IID_QorModule));
  ASSERT_NE(root, nullptr);
  auto* stream = static_cast<IStdFileStream*>(root->CreateInstance(&IID_IStdFileStream));
  ASSERT_NE(stream, nullptr);
  const char data[] = "abcdef";
  ASSERT_TRUE(stream->OpenMemory(data, 6));
  char out[4] = {};
  // Read returns whole elements, here one element of 3 bytes.
  EXPECT_EQ(stream->Read(out, 3, 1), 1u);
  EXPECT_EQ(std::string(out, 3), "abc");
  EXPECT_EQ(stream->GetPosition(), 3u);
  stream->Release();
  root->Release();
}

}  // namespace
