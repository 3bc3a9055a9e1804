// CTCMosaic: the old picture is cut into square blocks (p1 pixels, at least 8) that vanish in a
// random order, a fixed number per step, until the new picture shows whole. The order comes
// from a generator seeded with 0, so a grid of one size always breaks up the same way. The
// strip right of and below the last whole block is never covered.
#pragma once

#include <cstdint>
#include <vector>

#include "game/SubSystem/anim/ITC.h"

class CTCMosaic : public ITC {
public:
  static constexpr uint32_t kDepth = 0x7FFF;
  static constexpr int32_t kSmallestBlock = 8;
  // Blocks along one axis; rectangles far beyond the screen are cut into no more.
  static constexpr int32_t kMostBlocksPerAxis = 512;

  explicit CTCMosaic(int priority) : ITC(priority) {}

  void Draw() override;

  // Blocks revealed per step: trunc((count / 60) / (frames x 0.016666668)) + 1 in single
  // precision (all of them for a length of 0 or less).
  static int32_t BlocksPerStep(int32_t count, int32_t frames);
  // The shuffled order of count blocks.
  static std::vector<int32_t> ShuffledOrder(int32_t count);

  int32_t GetBlock() const { return m_block; }
  int32_t GetColumns() const { return m_columns; }
  int32_t GetRows() const { return m_rows; }
  int32_t GetPerStep() const { return m_perStep; }
  int32_t GetRevealedCount() const { return m_next; }
  const std::vector<int32_t>& GetOrder() const { return m_order; }
  bool IsRevealed(int32_t block) const;

protected:
  void Init() override;
  void Step() override;

private:
  int32_t m_block = kSmallestBlock;
  int32_t m_columns = 1;
  int32_t m_rows = 1;
  std::vector<bool> m_revealed;
  std::vector<int32_t> m_order;
  int32_t m_perStep = 1;
  int32_t m_next = 0;
};
