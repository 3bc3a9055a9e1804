/*
 * Keeps recorded sprite placements in a deque, oldest first, and lowers each one's opacity by a
 * fixed step on every Update. The survivors are drawn through a weakly held batch. The frame
 * counter runs from 0 to interval-1 for the owner to read, and Offset shifts destinations with
 * wrap-around. Draw saves the batch's flash state, sets its own, draws and flushes, then restores
 * that state.
 */
#include "game/Drawing/AfterImage.h"

#include <cmath>

#include "game/Drawing/GDraw.h"

namespace Qor {

CAfterImage::CAfterImage(const boost::shared_ptr<CGDraw>& batch, int32_t interval, int32_t initialAlpha,
                         int32_t blendType, uint8_t flashStrength, uint32_t color, float fadeStep)
    : CAfterImage(interval, initialAlpha, blendType, flashStrength, color, fadeStep) {
  // Only this constructor sets the batch; with the other one, or once the batch is gone, Draw does
  // nothing.
  m_batch = batch;
}

CAfterImage::CAfterImage(int32_t interval, int32_t initialAlpha, int32_t blendType, uint8_t flashStrength,
                         uint32_t color, float fadeStep)
    : m_interval(interval),
      m_initialAlpha(initialAlpha),
      m_fadeStep(fadeStep),
      m_flashStrength(flashStrength),
      m_color(color),
      m_blendType(blendType) {}

CAfterImage::~CAfterImage() = default;

void CAfterImage::Add(const RECT& source, const RECT& destination, uint32_t z, float angleX, float angleY,
                      float angleZ) {
  m_images.push_back(KeptImage {source, destination, z, angleX, angleY, angleZ, static_cast<double>(m_initialAlpha)});
}

namespace {

// Kept images may live for a very long time while the view keeps scrolling: their coordinates
// wrap around the int range instead of overflowing.
int32_t Moved(int32_t value, int32_t by) {
  // The sum is taken in uint32_t, where overflow wraps modulo 2^32, before converting back.
  return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(by));
}

}  // namespace

void CAfterImage::Offset(int32_t dx, int32_t dy) {
  for (KeptImage& image : m_images) {
    image.destination.left = Moved(image.destination.left, dx);
    image.destination.right = Moved(image.destination.right, dx);
    image.destination.top = Moved(image.destination.top, dy);
    image.destination.bottom = Moved(image.destination.bottom, dy);
  }
}

void CAfterImage::Update() {
  ++m_counter;
  // With interval 3 the counter runs 1, 2, 0, 1, 2, 0; an interval of 1 or less keeps it at 0.
  if (m_counter >= m_interval) m_counter = 0;
  for (auto it = m_images.begin(); it != m_images.end();) {
    // Compared at float precision, as the opacity was kept.
    if (static_cast<float>(m_fadeStep) >= static_cast<float>(it->alpha)) {
      it = m_images.erase(it);
    } else {
      it->alpha -= m_fadeStep;
      ++it;
    }
  }
}

uint32_t CAfterImage::GetImageColor(const KeptImage& image) const {
  uint32_t alpha = 255;
  // For example, 300.0 gives 255, 127.9 gives 127, and a negative or NaN opacity gives 0.
  if (!(image.alpha > 255.0)) alpha = image.alpha > 0.0 ? static_cast<uint32_t>(image.alpha) : 0;
  return (alpha << 24) | (m_flashStrength == 0 ? m_color : 0xFFFFFFu);
}

void CAfterImage::Draw() {
  boost::shared_ptr<CGDraw> batch = m_batch.lock();
  if (!batch) return;
  // The batch's flash state is saved before this effect changes it, so it can be put back
  // afterwards.
  const bool flashOn = batch->flashOn;
  const uint32_t flashColor = batch->flashColor;
  const uint8_t flashStrength = batch->flashStrength;

  // Strength 0 switches flash off so the tint works through the vertex colour; otherwise the
  // effect's colour becomes the flash colour.
  if (m_flashStrength == 0) {
    batch->flashOn = false;
  } else {
    batch->SetFlashColor(m_color);
    batch->flashStrength = m_flashStrength;
  }
  batch->SetBlendMode(0, true, m_blendType);
  for (const KeptImage& image : m_images) {
    batch->DrawEx(&image.source, &image.destination, image.angleX, image.angleY, image.angleZ, image.z, kDrawDepth,
                  GetImageColor(image));
  }
  // The flush happens while this effect's flash and blend settings are still in place.
  batch->Flush();

  // The saved colour and strength are written back only if flash was on before; otherwise flash is
  // just switched off again.
  if (flashOn) {
    batch->SetFlashColor(flashColor);
    batch->flashStrength = flashStrength;
  } else {
    batch->flashOn = false;
  }
}

}  // namespace Qor
