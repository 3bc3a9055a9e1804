// The base of every test that needs a clean process: all process-wide state (game files, data
// root, archives, file cache, plug-ins, styles, fonts, the exclusive-process stack, ...; the list
// is in game/Core/ProcessState.h) goes back to its starting value before and after each case.
// A derived fixture that overrides SetUp or TearDown calls the base first or last respectively.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "game/Core/Path.h"
#include "game/Core/ProcessState.h"
#include "platform/files/GameFiles.h"

namespace QorTest {

class ProcessFixture : public ::testing::Test {
protected:
  void SetUp() override { Qor::ResetProcessState(); }
  void TearDown() override { Qor::ResetProcessState(); }

  // Makes a folder the game root and the data root, as the program does at start.
  static void EnterGameFolder(const std::string& path) {
    Qor::Platform::SetGameRoot(path);
    Qor::SetDataRoot(path);
  }
};

}  // namespace QorTest
