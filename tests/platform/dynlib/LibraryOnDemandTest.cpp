// Libraries loaded on first use: a missing library and a missing symbol fail with their reasons
// (again on every call, never a crash), and a library found by its fallback path gives its symbols.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dynlib/DynamicLibrary.h"

namespace Qor::Platform {
namespace {

const char kAnchor = 0;

TEST(LibraryOnDemandTest, AMissingLibraryFailsWithItsNameEveryTime) {
  CLibraryOnDemand library(&kAnchor, "libqor_none.so", "/nonexistent/libqor_none.so");
  for (int call = 0; call < 2; ++call) {
    std::string error;
    EXPECT_EQ(library.Find("anything", &error), nullptr);
    EXPECT_NE(error.find("libqor_none.so cannot be loaded"), std::string::npos) << error;
  }
  EXPECT_EQ(library.Find("anything", nullptr), nullptr);
}

TEST(LibraryOnDemandTest, TheFallbackPathIsUsedWhenNothingLiesBesideTheCaller) {
  // The C library by its name on the system's search path stands for a library of the build.
  CLibraryOnDemand library(&kAnchor, "libqor_none.so", "libc.so.6");
  std::string error;
  auto length = reinterpret_cast<size_t (*)(const char*)>(library.Find("strlen", &error));
  ASSERT_NE(length, nullptr) << error;
  EXPECT_EQ(length("four"), 4u);
  EXPECT_EQ(library.Find("qor_no_such_symbol", &error), nullptr);
  EXPECT_NE(error.find("lacks qor_no_such_symbol"), std::string::npos) << error;
}

}  // namespace
}  // namespace Qor::Platform
