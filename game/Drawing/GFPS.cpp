/*
 * Counts frames per second of the clock and draws the rate as "FPS:" and two digits. The
 * constructor renders "FPS:0123456789" once into a 128x12 page, measures the prefix and each digit
 * to build cumulative digit edges, and makes a batch from the page's texture. Each Draw calls Tick
 * for the rate, then MakeQuads cuts the prefix and two digits out of the page at those edges and
 * lays them side by side, each quad white at the top and green at the bottom.
 */
#include "game/Drawing/GFPS.h"

#include <string>

#include "game/Core/SteadyClock.h"
#include "game/Drawing/TextLayout.h"

namespace Qor {
namespace {

constexpr int kPageWidth = 128;
constexpr int kPageHeight = 12;
constexpr uint32_t kTopColor = 0xFFFFFFFFu;
constexpr uint32_t kBottomColor = 0xFF008000u;

// Source texels srcLeft..srcRight map one to one onto the destination starting at dstLeft;
// vertices 0 and 1 are the top edge, 2 and 3 the bottom.
SpriteQuad GradientQuad(int srcLeft, int srcRight, int dstLeft) {
  SpriteQuad quad;
  const int width = srcRight - srcLeft;
  quad.u[0] = quad.u[2] = srcLeft;
  quad.u[1] = quad.u[3] = srcRight;
  quad.v[0] = quad.v[1] = 0;
  quad.v[2] = quad.v[3] = kPageHeight;
  quad.x[0] = quad.x[2] = dstLeft;
  quad.x[1] = quad.x[3] = dstLeft + width;
  quad.y[0] = quad.y[1] = 0;
  quad.y[2] = quad.y[3] = kPageHeight;
  for (int i = 0; i < 4; ++i) {
    quad.z[i] = 0;
    quad.w[i] = 1.0f;
    quad.color[i] = i < 2 ? kTopColor : kBottomColor;
  }
  return quad;
}

}  // namespace

CGFPS::CGFPS() : m_clock(SteadyMilliseconds) {
  m_secondStart = m_clock();
  m_page = std::make_unique<CGOutStr>(kPageWidth, kPageHeight);
  CFont& font = m_page->GetFont();
  font.height = 12;
  font.weight = 700;
  m_page->ApplyFont();
  m_page->DrawText("FPS:0123456789", nullptr);
  m_drawer = MakeTextBatch(5, m_page->MakeTexture());
  m_prefixWidth = m_page->Measure("FPS:").cx;
  m_edges[0] = 0;
  // m_edges[d] is digit d's left edge after the prefix; with advances of 7 each the edges are 0,
  // 7, ..., 70, so "3" spans prefix + 21 to prefix + 28.
  for (int d = 0; d < 10; ++d) m_edges[d + 1] = m_edges[d] + m_page->Measure(std::string(1, static_cast<char>('0' + d))).cx;
}

// The batch is released before the page it was made from.
CGFPS::~CGFPS() {
  m_drawer.reset();
  m_page.reset();
}

void CGFPS::SetClock(Clock clock) {
  // A null clock falls back to the steady clock; the counting window restarts but the last rate
  // stays.
  m_clock = clock ? std::move(clock) : Clock(SteadyMilliseconds);
  m_secondStart = m_clock();
  m_counter = 0;
}

uint32_t CGFPS::Tick() {
  const uint32_t now = m_clock();
  // Unsigned subtraction survives the 2^32 wrap: start 0xFFFFFF00 and now 5 give 261.
  if (now - m_secondStart >= 1000) {
    m_rate = m_counter;
    m_secondStart = now;
    m_counter = 0;
  }
  // The frame that closes a window is counted in the new one.
  ++m_counter;
  return m_rate;
}

std::array<SpriteQuad, 3> CGFPS::MakeQuads(uint32_t rate) const {
  const uint32_t shown = rate > 99 ? 99 : rate;
  const uint32_t tens = shown / 10;
  const uint32_t units = shown % 10;
  const int tensLeft = m_prefixWidth;
  // The units digit starts where the tens digit ends; a rate of 57 shows "5" then "7", a rate of 0
  // shows "00".
  const int unitsLeft = tensLeft + (m_edges[tens + 1] - m_edges[tens]);
  return {GradientQuad(0, m_prefixWidth, 0),
          GradientQuad(m_prefixWidth + m_edges[tens], m_prefixWidth + m_edges[tens + 1], tensLeft),
          GradientQuad(m_prefixWidth + m_edges[units], m_prefixWidth + m_edges[units + 1], unitsLeft)};
}

void CGFPS::Draw() {
  const uint32_t rate = Tick();
  // The frame is still counted when there is no batch.
  if (!m_drawer) return;
  for (const SpriteQuad& quad : MakeQuads(rate)) DrawTextQuad(m_drawer.get(), quad);
  FlushTextBatch(m_drawer.get());
}

}  // namespace Qor
