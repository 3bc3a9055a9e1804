/*
 * Covers the rectangle with blocks of the captured old picture and uncovers them a batch at a
 * time. Init sizes the blocks and the grid, shuffles the block numbers and works out the batch
 * size. Step marks the next batch of the shuffled order as revealed. Draw draws every block still
 * covered, using the same rectangle as source and screen destination. m_next counts the revealed
 * blocks and stops at the block count.
 */
#include "game/SubSystem/anim/TCMosaic.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/Core/GDebug.h"
#include "game/Core/Random.h"
#include "game/Drawing/GDraw.h"

namespace {

// Whole blocks along an axis of the given size: at least one, at most the cap.
int32_t BlocksAlong(int32_t size, int32_t block) {
  // For example, 100 pixels in blocks of 8 give 12 blocks; a size below one block gives 0, which
  // is raised to 1.
  const int32_t blocks = size / block;
  return std::clamp(blocks, 1, CTCMosaic::kMostBlocksPerAxis);
}

}  // namespace

int32_t CTCMosaic::BlocksPerStep(int32_t count, int32_t frames) {
  // Without steps nothing is revealed anyway; this also keeps the division below away from 0.
  if (frames <= 0) return std::max(count, 1);
  // Example: 80 x 60 blocks (4800) over 60 frames give perFrame 1.0 and share 80, so 81 blocks go
  // per step; fewer than 60 blocks give a share of 0 and one block per step.
  const float perFrame = static_cast<float>(frames) * 0.016666668f;
  const float share = static_cast<float>(count / 60) / perFrame;
  return Trunc(share) + 1;
}

std::vector<int32_t> CTCMosaic::ShuffledOrder(int32_t count) {
  std::vector<int32_t> order(static_cast<size_t>(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i;
  Qor::CRandom random(0);
  // The last entry is never moved.
  for (int32_t p = 0; p + 1 < count; ++p) {
    const int32_t n = count - 1 - p;
    const auto j = static_cast<int32_t>(std::floor(random.GetReal() * n));
    std::swap(order[static_cast<size_t>(p)], order[static_cast<size_t>(p + j)]);
  }
  return order;
}

void CTCMosaic::Init() {
  m_block = std::max(m_p1, kSmallestBlock);
  const int32_t width = Width();
  const int32_t height = Height();
  m_columns = BlocksAlong(width, m_block);
  m_rows = BlocksAlong(height, m_block);
  // Warns only when a grid axis hit the cap, not when it was raised to one block.
  if (width / m_block > kMostBlocksPerAxis || height / m_block > kMostBlocksPerAxis) {
    Qor::DebugPrintf("Mosaic transition: %d x %d pixels in blocks of %d cut into %d x %d blocks\n", width, height,
                     m_block, m_columns, m_rows);
  }
  const int32_t count = m_columns * m_rows;
  // One flag per block in row-major order (y x columns + x), all covered at the start; Draw
  // indexes it with the same formula.
  m_revealed.assign(static_cast<size_t>(count), false);
  m_order = ShuffledOrder(count);
  MakeDrawer(static_cast<uint32_t>(count));
  m_perStep = BlocksPerStep(count, m_frames);
  m_next = 0;
}

void CTCMosaic::Step() {
  const auto count = static_cast<int32_t>(m_order.size());
  // Stops at the end of the order, so later steps change nothing.
  for (int32_t i = 0; i < m_perStep && m_next < count; ++i) {
    m_revealed[static_cast<size_t>(m_order[static_cast<size_t>(m_next)])] = true;
    ++m_next;
  }
}

bool CTCMosaic::IsRevealed(int32_t block) const {
  return block >= 0 && static_cast<size_t>(block) < m_revealed.size() && m_revealed[static_cast<size_t>(block)];
}

void CTCMosaic::Draw() {
  if (!m_drawer) return;
  for (int32_t y = 0; y < m_rows; ++y) {
    for (int32_t x = 0; x < m_columns; ++x) {
      if (m_revealed[static_cast<size_t>(y * m_columns + x)]) continue;
      // The corners are worked out in 64 bits, so a far-off rectangle or a large block cannot
      // overflow before clamping.
      const int64_t left = static_cast<int64_t>(m_rect.left) + static_cast<int64_t>(x) * m_block;
      const int64_t top = static_cast<int64_t>(m_rect.top) + static_cast<int64_t>(y) * m_block;
      const Qor::RECT block {static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX)),
                             static_cast<int32_t>(std::clamp<int64_t>(top, INT32_MIN, INT32_MAX)),
                             static_cast<int32_t>(std::clamp<int64_t>(left + m_block, INT32_MIN, INT32_MAX)),
                             static_cast<int32_t>(std::clamp<int64_t>(top + m_block, INT32_MIN, INT32_MAX))};
      m_drawer->Draw(&block, &block, kDepth, 0xFFFFFFFFu);
    }
  }
  m_drawer->Flush();
}
