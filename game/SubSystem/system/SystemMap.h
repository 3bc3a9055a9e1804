// CSystemMap: the program's one system. Building it starts the script system (the global
// script, the player's event, global function 0 at once); its update ends the game when a
// script asks, handles the debug keys (F3, F2, L in debug mode; F4 always) and resets the game
// on F12 or a script's reset request.
#pragma once

#include "game/Core/Task.h"

class CSystemMap : public Qor::CSystem {
public:
  CSystemMap();
  ~CSystemMap() override;

  void Update() override;
  void Draw() override {}
  void OnResume() override {}

  // The factory the task manager builds the map system with (at start and on every reset).
  static void Create();
  // The keys' edge latches are program-wide (they outlive a reset); tests start them afresh.
  static void ResetKeyLatches();
};
