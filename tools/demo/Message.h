// Message windows for the demo's characters: a translucent plate and a text window that slide up
// from below the screen and fade in while the text types out in the styles of the demo's
// "style.css"; the first button ends the text, and both windows fade out again.
//
// The global script holds the two windows (MessageClassKinds as its class kinds); the style
// sheet is written beside the settings. A message is markup: "\n" starts a new line, and
// "\f[name]\{...\}" writes a part in another style ("name" for who speaks, "em" for a word to
// notice); Japanese text is Shift-JIS.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo/Script.h"

namespace Demo {

// The global class variables of the two windows: the plate behind the text, and the text.
constexpr int16_t kMessagePlate = 0;
constexpr int16_t kMessageText = 1;

// The class kinds the global script declares for them (two windows).
std::vector<uint8_t> MessageClassKinds();

// "style.css": the styles "default" (white with a shadow), "name" (gold with an outline) and
// "em" (light blue).
std::string MessageStyleSheet();

// Who speaks and what, as one message: the name in its style on the first line, the text below.
std::string Speech(const std::string& who, const std::string& text);

// Shows a message and waits until the player has read it (the first button), then hides it and
// waits for the button to be let go, so that letting it go does not talk again.
void Say(VrbFunction& f, const std::string& markup);

// Plays a video (a file of the game) in the plate's window with its top-left corner at (x, y),
// and waits until it has played to its end.
void ShowVideo(VrbFunction& f, const std::string& file, int32_t x, int32_t y);

}  // namespace Demo
