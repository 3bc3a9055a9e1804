// The demo's two videos, encoded when the demo is written: a short clip with a tone that the
// villager shows ("Movie/village.mpg", MPEG-1 with MP2 sound), and a glowing orb with per-pixel
// alpha that the ghost conjures ("Movie/orb.avd", an alpha video in AVI played through the
// alpha video plug-in listed in "System.ini").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Demo {

inline constexpr const char* kVillageVideo = "Movie/village.mpg";
inline constexpr const char* kOrbVideo = "Movie/orb.avd";

std::vector<uint8_t> VillageVideo();
std::vector<uint8_t> OrbVideo();

}  // namespace Demo
