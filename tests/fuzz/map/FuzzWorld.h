// What the map fuzz targets share: the script-side world in a game folder of its own, made once
// per process.
#pragma once

#include "tests/fuzz/ScriptWorld.h"

struct FuzzWorld : QorFuzz::ScriptWorld {
  FuzzWorld() : QorFuzz::ScriptWorld("map") {}
  // Runs the update pass twice, so that ended tasks (and the tasks that end when they see them
  // gone) are erased.
  void Settle() {
    tasks.Update();
    tasks.Update();
  }
};

inline FuzzWorld& World() {
  static FuzzWorld world;
  return world;
}
