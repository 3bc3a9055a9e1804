// The frame-rate overlay: "FPS:" and two digits, the frames drawn in the last full second, in
// the top-left corner of the composed picture. The text is rendered once into a small page;
// each frame draws three quads from it with a white-to-green gradient.
#pragma once

#include <array>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <functional>
#include <memory>

#include "game/Drawing/GOutStr.h"
#include "interfaces/IQorD3D.h"

namespace Qor {

class CGDraw;

class CGFPS {
public:
  // A millisecond clock that wraps at 2^32.
  using Clock = std::function<uint32_t()>;

  CGFPS();
  virtual ~CGFPS();
  CGFPS(const CGFPS&) = delete;
  CGFPS& operator=(const CGFPS&) = delete;

  // Counts the frame and draws the overlay.
  void Draw();

  // Counts one frame at the clock's time; gives the rate shown.
  uint32_t Tick();
  // The three quads of the overlay for a rate ("FPS:", tens, units); rates above 99 show 99.
  std::array<SpriteQuad, 3> MakeQuads(uint32_t rate) const;

  void SetClock(Clock clock);
  uint32_t GetRate() const { return m_rate; }
  int GetPrefixWidth() const { return m_prefixWidth; }
  const std::array<int, 11>& GetDigitEdges() const { return m_edges; }
  const CGOutStr& GetPage() const { return *m_page; }

private:
  boost::shared_ptr<CGDraw> m_drawer;
  std::unique_ptr<CGOutStr> m_page;
  uint32_t m_counter = 0;
  uint32_t m_rate = 0;
  uint32_t m_secondStart = 0;
  int m_prefixWidth = 0;
  std::array<int, 11> m_edges{};
  Clock m_clock;
};

}  // namespace Qor
