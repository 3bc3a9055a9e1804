/*
 * Hands each family's register function to InstallOps in a fixed order, then installs the map
 * queries.
 */
#include "game/SubSystem/system/GameOps.h"

#include "game/SubSystem/map/MapOps.h"

void InstallGameOps() {
  InstallOps(&RegisterSystemOps);
  InstallOps(&RegisterFileOps);
  InstallOps(&RegisterSaveOps);
  InstallOps(&RegisterObjectOps);
  InstallOps(&RegisterMapOps);
  InstallMapQueries();
}
