// The demo's animation: a burst of stars with a chime and a short white flash of the screen,
// played on a window of its own (an invisible 16 x 16 image that only places the burst) and
// waited for, so that the script goes on once the burst is over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo/Canvas.h"
#include "tools/demo/Script.h"

namespace Demo {

// The global class variable of the window that plays the burst (after the message windows).
constexpr int16_t kSparkleWindow = 2;
// The class kind it declares (a window).
constexpr uint8_t kSparkleWindowKind = 1;

// Files of the burst, relative to the game folder.
inline const std::string kSparkleAnimationFile = "Data/Anim/00001.amb";
inline const std::string kSparklePicture = "img/sparkle.bmp";
inline const std::string kChimeSound = "se/chime.wav";

// The animation file (number 1).
std::vector<uint8_t> SparkleAnimation();
// A 32 x 32 four-pointed star that glows white into gold.
Canvas SparklePicture();
// A bell-like chime of two falling notes: 16-bit mono PCM at 22,050 Hz.
std::vector<uint8_t> ChimeWav();

// Plays the burst about the screen point (x, y) and waits until it is over.
void Sparkle(VrbFunction& f, int32_t x, int32_t y);

}  // namespace Demo
