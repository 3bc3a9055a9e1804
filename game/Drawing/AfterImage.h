// Qor::CAfterImage: a trail of fading copies behind a moving sprite. Its owner (a map character
// or a window's after-image action) records where the sprite was drawn every interval-th frame
// (on the frames on which the counter is 0); the effect keeps those placements, lowers their
// opacity every frame, forgets them once faded out, and can draw them all through a sprite batch
// with a tint (flash strength 0) or a flash colour, and a blend type.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <deque>

#include "game/Drawing/Geometry.h"

namespace Qor {

class CGDraw;

class CAfterImage {
public:
  // One recorded placement.
  struct KeptImage {
    RECT source;
    RECT destination;
    uint32_t z = 0;
    float angleX = 0.0f;
    float angleY = 0.0f;
    float angleZ = 0.0f;
    double alpha = 0.0;  // current opacity, 255 = opaque
  };

  // The depth the kept images are drawn with.
  static constexpr uint32_t kDrawDepth = 0x1999;

  CAfterImage(const boost::shared_ptr<CGDraw>& batch, int32_t interval, int32_t initialAlpha, int32_t blendType,
              uint8_t flashStrength, uint32_t color, float fadeStep);
  // Without a batch of its own: the owner draws the kept images itself.
  CAfterImage(int32_t interval, int32_t initialAlpha, int32_t blendType, uint8_t flashStrength, uint32_t color,
              float fadeStep);
  virtual ~CAfterImage();

  // Draws every kept image, oldest first, through the batch; the batch's flash settings are put
  // back afterwards.
  virtual void Draw();
  // Counts the frame (0 again on reaching the interval) and fades the kept images, forgetting
  // those whose opacity the fade step would use up.
  virtual void Update();

  // Keeps a placement at the initial opacity.
  void Add(const RECT& source, const RECT& destination, uint32_t z, float angleX, float angleY, float angleZ);
  // Moves every kept destination (the view scrolled).
  void Offset(int32_t dx, int32_t dy);

  int32_t GetCounter() const { return m_counter; }
  int32_t GetInterval() const { return m_interval; }
  int32_t GetInitialAlpha() const { return m_initialAlpha; }
  double GetFadeStep() const { return m_fadeStep; }
  uint8_t GetFlashStrength() const { return m_flashStrength; }
  uint32_t GetColor() const { return m_color; }
  int32_t GetBlendType() const { return m_blendType; }
  const std::deque<KeptImage>& GetImages() const { return m_images; }

  // The ARGB a kept image is drawn with: its opacity (255 above 255.0, else truncated) OR-ed
  // with the tint as given (bits above its colour raise the opacity), or with white in flash
  // mode.
  uint32_t GetImageColor(const KeptImage& image) const;

private:
  int32_t m_counter = 0;
  int32_t m_interval;
  int32_t m_initialAlpha;
  double m_fadeStep;
  uint8_t m_flashStrength;
  uint32_t m_color;
  int32_t m_blendType;
  boost::weak_ptr<CGDraw> m_batch;
  std::deque<KeptImage> m_images;
};

}  // namespace Qor
