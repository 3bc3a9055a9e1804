// Effects shown in a picture window of their own: an emblem that appears and disappears through
// the screen transitions, clears from a mosaic, turns in a spiral, flashes, waves and leaves an
// after-image trail, and figures that play frame animations from ".csv" tables.
//
// The global script holds the window as its class variable kEffectWindow (WithEffectWindow adds
// it to the class kinds); the pictures and tables are written with the rest of the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo/Canvas.h"
#include "tools/demo/Script.h"

namespace Demo {

// The global class variable of the effect window: after the two message windows and the window
// that plays the demo's animation burst (index 2).
constexpr int16_t kEffectWindow = 3;

// The class kinds with the effect window added (and windows for any place before it that the
// kinds do not fill yet).
std::vector<uint8_t> WithEffectWindow(std::vector<uint8_t> kinds);

// The emblem the effects are shown on, and the frame-animation tables with the files they are
// written to.
inline constexpr const char* kEmblemPicture = "img/emblem.bmp";
inline constexpr const char* kWaterAnimation = "anim/water.csv";
inline constexpr const char* kCatAnimation = "anim/Cat.CSV";
Canvas EmblemPicture();
std::string WaterAnimationTable();
std::string CatAnimationTable();

// The game's effect file: Direct3D effect source with the mosaic and spiral techniques and the
// parameters the engine sets. The run-time does not compile it (its own shaders draw both
// effects); its presence is what turns the effects on. It holds no empty line, since the
// engine reads the file only up to the first one.
inline constexpr const char* kEffectFile = "Data/shader.fx";
std::string EffectSource();

// The emblem above the middle of the screen: shown through a fade, cleared from a mosaic,
// turned in a spiral and back, flashed white, moved with an after-image trail, hidden through
// a slide.
void ShowEmblem(VrbFunction& f);
// The emblem appears through a rule-image dissolve, waves, flashes grey and sepia, and goes
// away through a mosaic transition.
void WaveEmblem(VrbFunction& f);
// A figure above the middle of the screen plays a frame animation: the cat walking down (one row
// of its sheet), then the pond's water (the whole sheet), then it leaves.
void PlayAnimations(VrbFunction& f);

}  // namespace Demo
