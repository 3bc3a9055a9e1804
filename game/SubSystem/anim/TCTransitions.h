// CTCTransitions: a dissolve shaped by a rule image "Transitions%02d." (p1) with the extension
// of graphics type p2 (0 = "bmp") from the transitions folder. The image's blue channel gives
// each screen pixel its rule value 0..255. While the threshold rises from 0 to 255, every frame
// the last composed frame is copied into the captured picture through a mask chosen by each
// pixel's rule value: below the threshold the pixel becomes transparent, in the 16 values from
// the threshold on it keeps its colour at alpha 0x00, 0x11 .. 0xFF, above it stays whole. So
// the dissolve feeds on the previous frame, and pixels in the band fade a little further every
// frame. A rule image that is not 640 x 480 is stretched over the screen; one that cannot be
// read leaves the old picture whole until the transition ends.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/SubSystem/anim/FrameCapture.h"
#include "game/SubSystem/anim/ITC.h"

class CTCTransitions : public ITC {
public:
  enum class State { Armed, Running, Finished, RuleLess };

  static constexpr uint32_t kDepth = 10000;
  // Rule images larger than this (in pixels) are not decoded.
  static constexpr uint64_t kLargestRuleImage = 4096u * 4096u;

  using MaskTable = std::array<uint32_t, 256>;

  explicit CTCTransitions(int priority) : ITC(priority) {}

  void Draw() override;

  // The mask of every rule value for a threshold.
  static void MakeMaskTable(int32_t threshold, MaskTable& masks);
  // The rule image's file name for p1 and p2 ("Transitions03.bmp"); the graphics type is empty
  // for an index outside the settings' list, and for a type that names a folder.
  static std::string RuleImageName(int32_t p1, int32_t p2);

  State GetState() const { return m_state; }
  int32_t GetThreshold() const { return m_threshold; }
  // The rule value of a screen pixel (0 outside the screen or without a rule image).
  uint8_t RuleAt(int32_t x, int32_t y) const;

protected:
  void Init() override;
  void Step() override;

private:
  bool LoadRule(const std::string& path);
  // The composed frame through the masks into the captured picture.
  void ApplyRule();

  State m_state = State::Armed;
  int32_t m_threshold = 0;
  bool m_finished = false;
  std::vector<uint8_t> m_rule;  // 640 x 480, row by row
  MaskTable m_masks {};
  std::vector<uint32_t> m_frame;
  std::vector<uint32_t> m_masked;
  // Held from the rule's loading until the threshold reaches the end.
  std::optional<FrameCapture::ComposedFrameReader> m_reader;
};
