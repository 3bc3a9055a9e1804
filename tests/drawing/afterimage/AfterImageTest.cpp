// The after-image trail: the recording counter, the fade of kept copies, and drawing in tint and
// flash mode through a sprite batch whose own flash settings come back afterwards.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "game/Core/QorHelp.h"
#include "game/Drawing/AfterImage.h"
#include "game/Drawing/GDraw.h"
#include "tests/support/FakeD3D.h"
#include "tests/support/TempGameFolder.h"

namespace {

using Qor::CAfterImage;
using Qor::RECT;

class AfterImageTest : public ::testing::Test {
protected:
  void SetUp() override {
    d3d.Adopt(new QorTest::FakeD3D());
    holder = std::make_unique<Qor::CQorHelp>(folder.Path(), std::string(QOR_BIN_DIR) + "/System");
    holder->AttachRoot(Qor::MODULE_D3D, d3d.Get());
    auto texture = Qor::QorPtr<Qor::ID3DTexture>::Adopting(
        static_cast<Qor::ID3DTexture*>(d3d->CreateInstance(&Qor::IID_ID3DTexture)));
    texture->Create(64, 64, false, false);
    batch = boost::make_shared<Qor::CGDraw>(10, texture);
  }
  void TearDown() override {
    batch.reset();
    holder.reset();
  }

  // The alphas of the kept copies, oldest first.
  static std::vector<int> Alphas(const CAfterImage& trail) {
    std::vector<int> alphas;
    for (const auto& image : trail.GetImages()) alphas.push_back(static_cast<int>(image.alpha));
    return alphas;
  }

  QorTest::TempGameFolder folder;
  Qor::QorPtr<QorTest::FakeD3D> d3d;
  std::unique_ptr<Qor::CQorHelp> holder;
  boost::shared_ptr<Qor::CGDraw> batch;
};

const RECT kSource {0, 0, 32, 32};
const RECT kDestination {100, 50, 132, 82};

TEST_F(AfterImageTest, CounterRunsModuloTheInterval) {
  CAfterImage trail(4, 200, 0, 0, 0xFFFFFF, 10.0f);
  std::vector<int> counters;
  for (int i = 0; i < 6; ++i) {
    trail.Update();
    counters.push_back(trail.GetCounter());
  }
  EXPECT_EQ(counters, (std::vector<int> {1, 2, 3, 0, 1, 2}));
}

TEST_F(AfterImageTest, CopiesFadeAndAreForgottenWhenUsedUp) {
  CAfterImage trail(1, 200, 0, 0, 0xFFFFFF, 50.0f);
  trail.Add(kSource, kDestination, 3, 0, 0, 0);
  std::vector<int> seen;
  for (int i = 0; i < 5; ++i) {
    for (int alpha : Alphas(trail)) seen.push_back(alpha);
    trail.Update();
  }
  EXPECT_EQ(seen, (std::vector<int> {200, 150, 100, 50}));
  EXPECT_TRUE(trail.GetImages().empty());

  // A fade step of 0 keeps a visible copy for ever, and forgets a copy of alpha 0 at once.
  CAfterImage still(1, 80, 0, 0, 0, 0.0f);
  still.Add(kSource, kDestination, 0, 0, 0, 0);
  for (int i = 0; i < 100; ++i) still.Update();
  EXPECT_EQ(Alphas(still), (std::vector<int> {80}));
  CAfterImage invisible(1, 0, 0, 0, 0, 0.0f);
  invisible.Add(kSource, kDestination, 0, 0, 0, 0);
  invisible.Update();
  EXPECT_TRUE(invisible.GetImages().empty());
}

TEST_F(AfterImageTest, OffsetMovesEveryDestination) {
  CAfterImage trail(1, 100, 0, 0, 0, 1.0f);
  trail.Add(kSource, kDestination, 0, 0, 0, 0);
  trail.Add(kSource, kDestination, 0, 0, 0, 0);
  trail.Offset(-10, 5);
  for (const auto& image : trail.GetImages()) EXPECT_EQ(image.destination, (RECT {90, 55, 122, 87}));
  // A trail that keeps scrolling one way wraps around the int range.
  trail.Offset(std::numeric_limits<int32_t>::max(), 0);
  EXPECT_EQ(trail.GetImages().front().destination.left, -2147483559);  // 90 + (2^31 - 1) - 2^32
}

TEST_F(AfterImageTest, TintModeDrawsTheTintAndKeepsTheBatchFlash) {
  batch->SetFlashColor(0x123456);
  batch->flashStrength = 77;
  CAfterImage trail(batch, 1, 300, Qor::BLEND_ADD, 0, 0xFF8040, 50.0f);
  trail.Add(kSource, kDestination, 5, 0, 0, 0);
  trail.Add(kSource, kDestination, 5, 0, 0, 0);
  trail.Update();  // 250 and 250
  trail.Add(kSource, kDestination, 6, 0, 0, 0);  // 300
  d3d->draws.clear();
  trail.Draw();

  ASSERT_EQ(d3d->draws.size(), 1u);  // the flash was off while drawing
  const QorTest::DrawCall& call = d3d->draws[0];
  EXPECT_EQ(call.blendType, Qor::BLEND_ADD);
  ASSERT_EQ(call.quads.size(), 3u);
  EXPECT_EQ(call.quads[0].quad.color[0], 0xFAFF8040u);
  EXPECT_EQ(call.quads[2].quad.color[0], 0xFFFF8040u);  // above 255 draws opaque
  EXPECT_EQ(call.quads[2].quad.z[0], 6u);
  EXPECT_EQ(call.quads[2].depth, 0x1999u);
  EXPECT_TRUE(batch->flashOn);
  EXPECT_EQ(batch->flashColor, 0x123456u);
  EXPECT_EQ(batch->flashStrength, 77);

  // The tint is OR-ed in whole: bits above its colour add to the opacity.
  CAfterImage high(batch, 1, 0x20, 0, 0, 0x80FF8040u, 1.0f);
  high.Add(kSource, kDestination, 0, 0, 0, 0);
  EXPECT_EQ(high.GetImageColor(high.GetImages().front()), 0xA0FF8040u);
}

TEST_F(AfterImageTest, FlashModeDrawsWhiteUnderItsFlashAndSwitchesTheBatchFlashBackOff) {
  CAfterImage trail(batch, 1, 128, 0, 200, 0x00FF00, 1.0f);
  trail.Add(kSource, kDestination, 0, 0, 0, 0);
  trail.Draw();
  ASSERT_EQ(d3d->draws.size(), 2u);  // the picture and its flash copy
  EXPECT_EQ(d3d->draws[0].quads[0].quad.color[0] & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(d3d->draws[1].quads[0].quad.color[0] & 0xFFFFFFu, 0x00FF00u);
  EXPECT_FALSE(batch->flashOn);

  // Once the batch is gone nothing is drawn.
  d3d->draws.clear();
  batch.reset();
  trail.Draw();
  EXPECT_TRUE(d3d->draws.empty());
}

}  // namespace
