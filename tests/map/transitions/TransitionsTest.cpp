// The four screen transitions and their owning task against the recording stand-in of the
// drawing module: the fade's alphas, the slide's sectors and rectangles, the mosaic's block
// counts and shuffle, the rule image's masks, name and loading, and how CTaskChange starts,
// replaces and ends them.
#include "tests/map/MapTestBed.h"

#include <tuple>

#include "game/Drawing/GDraw.h"
#include "game/SubSystem/anim/ITC.h"
#include "game/SubSystem/anim/TCFade.h"
#include "game/SubSystem/anim/TCMosaic.h"
#include "game/SubSystem/anim/TCMove.h"
#include "game/SubSystem/anim/TCTransitions.h"
#include "game/SubSystem/anim/TaskChange.h"

namespace QorTest {
namespace {

class TransitionsTest : public MapTestBed {
protected:
  // A 640 x 480 picture of one colour, as the map change captures it.
  Qor::QorPtr<Qor::ID3DTexture> Picture(uint32_t argb = 0xFFFF0000u) {
    std::vector<uint32_t> pixels(640u * 480u, argb);
    return textures->CreateTextureFromPixels(pixels.data(), 640, 480);
  }
  boost::shared_ptr<CTaskChange> Start(int32_t kind, int32_t p1, int32_t p2, int32_t frames,
                                       const Qor::RECT* rect = nullptr, bool endWithTransition = true) {
    auto change = CTaskChange::Create(CTaskChange::kMapChangePriority);
    EXPECT_TRUE(change->Start(kind, Picture(), rect, p1, p2, frames, endWithTransition));
    return change;
  }
  template <typename T>
  static T& As(const boost::shared_ptr<CTaskChange>& change) {
    return dynamic_cast<T&>(*change->GetTransition());
  }
  // One frame: the update pass, then the draw pass with only its draws recorded.
  void Step() {
    tasks->Update();
    d3d->draws.clear();
    tasks->Draw();
  }
  uint32_t DrawnAlpha() const {
    EXPECT_EQ(d3d->draws.size(), 1u);
    if (d3d->draws.empty() || d3d->draws[0].quads.empty()) return 0xFFFFFFFFu;
    return d3d->draws[0].quads[0].quad.color[0] >> 24;
  }
};

TEST_F(TransitionsTest, FadeDrawsTheOldPictureWithFallingAlpha) {
  auto change = Start(CTaskChange::KIND_FADE, 0, 0, 4);
  std::vector<uint32_t> alphas;
  for (int i = 0; i < 4; ++i) {
    Step();
    alphas.push_back(DrawnAlpha());
    EXPECT_FALSE(change->GetTransition()->IsDone());
  }
  EXPECT_EQ(alphas, (std::vector<uint32_t> {153, 102, 51, 0}));
  const RecordedQuad& quad = d3d->draws[0].quads[0];
  EXPECT_EQ(quad.quad.x[0], 0);
  EXPECT_EQ(quad.quad.x[3], 640);
  EXPECT_EQ(quad.quad.z[0], CTCFade::kDepth);
  Step();
  EXPECT_TRUE(change->GetTransition()->IsDone());
  // The task ends itself at the next update, and ends its transition when it goes.
  boost::weak_ptr<ITC> transition = change->GetTransition();
  Step();
  EXPECT_TRUE(change->IsEnded());
  change.reset();
  Step();
  Step();
  EXPECT_TRUE(transition.expired());
}

TEST_F(TransitionsTest, FadeOfNoFramesIsDoneAtOnce) {
  EXPECT_EQ(CTCFade::AlphaFor(0, 0), 0);
  EXPECT_EQ(CTCFade::AlphaFor(-1, -1), 0);
  EXPECT_EQ(CTCFade::AlphaFor(1, 2), 85);
  for (int32_t frames : {0, -1, -5}) {
    auto change = Start(CTaskChange::KIND_FADE, 0, 0, frames);
    Step();
    EXPECT_TRUE(change->GetTransition()->IsDone()) << frames;
    EXPECT_EQ(DrawnAlpha(), 0u) << frames;
    change->End();
  }
}

TEST_F(TransitionsTest, SlideSectorsFollowTheDiagonals) {
  Qor::IQorStd* std = help->GetStd();
  ASSERT_NE(std, nullptr);
  // 640 x 480: the diagonal is at 36 degrees.
  const std::vector<std::tuple<int32_t, int32_t, int32_t>> cases = {
      // p1, angle, code
      {0, 0, 6},     {30, 30, 6},   {36, 36, 6},   {37, 37, 9},   {45, 45, 9},   {90, 90, 9},
      {91, 91, 8},   {144, 144, 8}, {145, 145, 7}, {180, 180, 7}, {181, 181, 4}, {216, 216, 4},
      {217, 217, 1}, {270, 270, 1}, {-90, 270, 1}, {271, 271, 2}, {324, 324, 2}, {325, 325, 3},
      {-1, 359, 3},  {765, 45, 9},
  };
  for (const auto& [p1, angle, code] : cases) {
    const CTCMove::Sector sector = CTCMove::Classify(p1, 640, 480, std);
    EXPECT_EQ(sector.diagonal, 36);
    EXPECT_EQ(sector.angle, angle) << p1;
    EXPECT_EQ(sector.code, code) << p1;
  }
  EXPECT_NEAR(CTCMove::Classify(45, 640, 480, std).slope, 1.0f, 1e-4f);
  EXPECT_NEAR(CTCMove::Classify(30, 640, 480, std).slope, 0.57735f, 1e-4f);
  EXPECT_NEAR(CTCMove::Classify(0, 640, 480, std).slope, 0.0f, 1e-6f);
  EXPECT_NEAR(CTCMove::Classify(120, 640, 480, std).slope, 0.57735f, 1e-4f);
  EXPECT_NEAR(CTCMove::Classify(200, 640, 480, std).slope, 0.36397f, 1e-4f);
}

TEST_F(TransitionsTest, SlideAt45DegreesRisesByTheFullHeight) {
  auto change = Start(CTaskChange::KIND_MOVE, 45, 0, 4);
  auto& move = As<CTCMove>(change);
  EXPECT_EQ(move.GetCode(), 9);
  Step();
  Step();  // r = 2: half way
  const Qor::RECT& b = move.GetDestination();
  const Qor::RECT& a = move.GetSource();
  EXPECT_EQ(b.bottom, 240);
  EXPECT_NEAR(b.left, 240, 1);
  EXPECT_EQ(b.top, 0);
  EXPECT_EQ(b.right, 640);
  EXPECT_EQ(a.top, 240);
  EXPECT_EQ(a.right, 640 - b.left);
  EXPECT_EQ(a.left, 0);
  EXPECT_EQ(a.bottom, 480);
  ASSERT_EQ(d3d->draws.size(), 1u);
  EXPECT_EQ(d3d->draws[0].quads[0].quad.v[0], 240);  // source top
  EXPECT_EQ(d3d->draws[0].quads[0].quad.y[3], 240);  // destination bottom
  Step();
  Step();  // r = 0: gone
  EXPECT_EQ(b.bottom, 0);
  EXPECT_EQ(a.top, 480);
}

TEST_F(TransitionsTest, SlideStaysInsideItsRectangleAndSqueezes) {
  const Qor::RECT area {100, 100, 300, 250};
  auto slide = Start(CTaskChange::KIND_MOVE, 0, 0, 4, &area);
  auto squeeze = Start(CTaskChange::KIND_MOVE, 0, 1, 4, &area);
  Step();
  Step();  // r = 2
  const auto& s = As<CTCMove>(slide);
  EXPECT_EQ(s.GetCode(), 6);
  EXPECT_EQ(s.GetDestination(), (Qor::RECT {200, 100, 300, 250}));
  EXPECT_EQ(s.GetSource(), (Qor::RECT {100, 100, 200, 250}));
  const auto& q = As<CTCMove>(squeeze);
  EXPECT_EQ(q.GetDestination(), (Qor::RECT {200, 100, 300, 250}));
  EXPECT_EQ(q.GetSource(), area);
}

TEST_F(TransitionsTest, SlideOverEmptyRectanglesKeepsFiniteEdges) {
  // No height (the diagonal at 0 degrees) or no width (at 90): the slope of the edge sectors
  // divides by a sine or cosine of (almost) zero.
  const std::vector<std::pair<Qor::RECT, int32_t>> cases = {
      {{0, 100, 640, 100}, 180}, {{0, 100, 640, 100}, 0}, {{50, 0, 50, 480}, 90}, {{50, 0, 50, 480}, 270},
      {{0, 0, 0, 0}, 135}};
  for (const auto& [rect, angle] : cases) {
    auto change = Start(CTaskChange::KIND_MOVE, angle, 0, 3, &rect);
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_TRUE(change->GetTransition()->IsDone()) << angle;
    change->End();
    Step();
  }
}

TEST_F(TransitionsTest, MosaicRevealsBlocksPerStepInSinglePrecision) {
  EXPECT_EQ(CTCMosaic::BlocksPerStep(4800, 30), 161);
  EXPECT_EQ(CTCMosaic::BlocksPerStep(4800, 7), 686);
  EXPECT_EQ(CTCMosaic::BlocksPerStep(4800, 60), 81);
  EXPECT_EQ(CTCMosaic::BlocksPerStep(12, 30), 1);
  EXPECT_EQ(CTCMosaic::BlocksPerStep(4800, 0), 4800);
  EXPECT_EQ(CTCMosaic::BlocksPerStep(4800, -3), 4800);

  // p1 = 4 uses 8-pixel blocks: 80 x 60.
  auto change = Start(CTaskChange::KIND_MOSAIC, 4, 0, 30);
  auto& mosaic = As<CTCMosaic>(change);
  EXPECT_EQ(mosaic.GetBlock(), 8);
  EXPECT_EQ(mosaic.GetColumns(), 80);
  EXPECT_EQ(mosaic.GetRows(), 60);
  EXPECT_EQ(mosaic.GetPerStep(), 161);
  Step();
  EXPECT_EQ(mosaic.GetRevealedCount(), 161);
  // The blocks not yet revealed are drawn.
  ASSERT_EQ(d3d->draws.size(), 1u);
  EXPECT_EQ(d3d->draws[0].quads.size(), 4800u - 161u);
  for (int i = 1; i < 29; ++i) Step();
  EXPECT_EQ(mosaic.GetRevealedCount(), 161 * 29);
  Step();  // the thirtieth step reveals the last ones
  EXPECT_EQ(mosaic.GetRevealedCount(), 4800);
  EXPECT_TRUE(d3d->draws.empty());
  EXPECT_FALSE(change->GetTransition()->IsDone());
  Step();
  EXPECT_TRUE(change->GetTransition()->IsDone());
}

TEST_F(TransitionsTest, MosaicShuffleIsFixed) {
  EXPECT_EQ(CTCMosaic::ShuffledOrder(12), (std::vector<int32_t> {6, 0, 8, 9, 2, 10, 4, 5, 3, 7, 1, 11}));
  const std::vector<int32_t> big = CTCMosaic::ShuffledOrder(4800);
  EXPECT_EQ(std::vector<int32_t>(big.begin(), big.begin() + 8),
            (std::vector<int32_t> {2633, 2845, 3432, 4052, 2894, 4117, 2617, 4067}));
  EXPECT_EQ(std::vector<int32_t>(big.end() - 3, big.end()), (std::vector<int32_t> {169, 2096, 4799}));
  EXPECT_TRUE(CTCMosaic::ShuffledOrder(0).empty());
  EXPECT_EQ(CTCMosaic::ShuffledOrder(1), (std::vector<int32_t> {0}));

  // The first step of a 4 x 3 grid reveals the first block of the order: (2, 1).
  const Qor::RECT area {0, 0, 32, 24};
  auto change = Start(CTaskChange::KIND_MOSAIC, 8, 0, 12, &area);
  Step();
  const auto& mosaic = As<CTCMosaic>(change);
  EXPECT_TRUE(mosaic.IsRevealed(6));
  EXPECT_EQ(mosaic.GetRevealedCount(), 1);
}

TEST_F(TransitionsTest, MosaicEdgeSizes) {
  // Narrower than one block: still one column; the block size is at least 8.
  const Qor::RECT narrow {10, 0, 15, 480};
  auto change = Start(CTaskChange::KIND_MOSAIC, -20, 0, 10, &narrow);
  const auto& mosaic = As<CTCMosaic>(change);
  EXPECT_EQ(mosaic.GetBlock(), 8);
  EXPECT_EQ(mosaic.GetColumns(), 1);
  EXPECT_EQ(mosaic.GetRows(), 60);
  Step();
  ASSERT_EQ(d3d->draws.size(), 1u);
  EXPECT_EQ(d3d->draws[0].quads[0].quad.x[0], 10);
  EXPECT_EQ(d3d->draws[0].quads[0].quad.x[3], 18);
  change->End();
  // No frames: done at the first update without dividing by zero.
  auto none = Start(CTaskChange::KIND_MOSAIC, 8, 0, 0);
  Step();
  EXPECT_TRUE(none->GetTransition()->IsDone());
  none->End();
  // A huge area is cut into a bounded number of blocks.
  const Qor::RECT huge {0, 0, 2000000000, 2000000000};
  auto big = Start(CTaskChange::KIND_MOSAIC, 8, 0, 10, &huge);
  EXPECT_EQ(As<CTCMosaic>(big).GetColumns(), CTCMosaic::kMostBlocksPerAxis);
  EXPECT_EQ(As<CTCMosaic>(big).GetRows(), CTCMosaic::kMostBlocksPerAxis);
}

TEST_F(TransitionsTest, RuleMaskTable) {
  CTCTransitions::MaskTable masks {};
  CTCTransitions::MakeMaskTable(100, masks);
  EXPECT_EQ(masks[0], 0u);
  EXPECT_EQ(masks[99], 0u);
  EXPECT_EQ(masks[100], 0x00FFFFFFu);
  EXPECT_EQ(masks[101], 0x11FFFFFFu);
  EXPECT_EQ(masks[108], 0x88FFFFFFu);
  EXPECT_EQ(masks[115], 0xFFFFFFFFu);
  EXPECT_EQ(masks[116], 0xFFFFFFFFu);
  EXPECT_EQ(masks[255], 0xFFFFFFFFu);
  CTCTransitions::MakeMaskTable(0, masks);
  EXPECT_EQ(masks[0], 0x00FFFFFFu);
  EXPECT_EQ(masks[15], 0xFFFFFFFFu);
  CTCTransitions::MakeMaskTable(250, masks);
  EXPECT_EQ(masks[249], 0u);
  EXPECT_EQ(masks[250], 0x00FFFFFFu);
  EXPECT_EQ(masks[255], 0x55FFFFFFu);
  CTCTransitions::MakeMaskTable(255, masks);
  EXPECT_EQ(masks[254], 0u);
  EXPECT_EQ(masks[255], 0x00FFFFFFu);
}

TEST_F(TransitionsTest, RuleImageNames) {
  common->pluginTypes[static_cast<size_t>(PluginKind::Graphics)] = {"bmp", "png", "..\\x", ""};
  EXPECT_EQ(CTCTransitions::RuleImageName(3, 0), "Transitions03.bmp");
  EXPECT_EQ(CTCTransitions::RuleImageName(12, 1), "Transitions12.png");
  EXPECT_EQ(CTCTransitions::RuleImageName(3, 2), "Transitions03.");
  EXPECT_EQ(CTCTransitions::RuleImageName(3, 4), "Transitions03.");
  EXPECT_EQ(CTCTransitions::RuleImageName(3, 256), "Transitions03.");
  EXPECT_EQ(CTCTransitions::RuleImageName(3, -1), "Transitions03.");
  EXPECT_EQ(CTCTransitions::RuleImageName(-1, 0), "Transitions-1.bmp");
}

TEST_F(TransitionsTest, RuleImageLoadsFromTheTransitionsFolder) {
  common->pluginTypes[static_cast<size_t>(PluginKind::Graphics)] = {"bmp"};
  // 640 x 480: blue = x / 3 (the other channels must not count).
  BmpWriter full(640, 480, 32);
  for (uint32_t y = 0; y < 480; ++y) {
    for (uint32_t x = 0; x < 640; ++x) full.Pixel(x, y, 0xFFAB0000u | (x / 3));
  }
  folder.WriteFile("Transition/Transitions03.bmp", full.Bytes());
  // 32 x 24: the rule is stretched over the screen.
  BmpWriter small(32, 24, 32);
  for (uint32_t y = 0; y < 24; ++y) {
    for (uint32_t x = 0; x < 32; ++x) small.Pixel(x, y, 0xFF000000u | (y * 10));
  }
  folder.WriteFile("Transition/Transitions04.bmp", small.Bytes());

  auto change = Start(CTaskChange::KIND_RULE, 3, 0, 8);
  const auto& rule = As<CTCTransitions>(change);
  EXPECT_EQ(rule.GetState(), CTCTransitions::State::Armed);
  EXPECT_EQ(rule.RuleAt(0, 0), 0);
  EXPECT_EQ(rule.RuleAt(300, 17), 100);
  EXPECT_EQ(rule.RuleAt(639, 479), 213);

  auto stretched = Start(CTaskChange::KIND_RULE, 4, 0, 8);
  const auto& other = As<CTCTransitions>(stretched);
  EXPECT_EQ(other.GetState(), CTCTransitions::State::Armed);
  EXPECT_EQ(other.RuleAt(0, 0), 0);
  EXPECT_EQ(other.RuleAt(639, 19), 0);
  EXPECT_EQ(other.RuleAt(0, 20), 10);
  EXPECT_EQ(other.RuleAt(639, 479), 230);

  // Missing image: the picture stays whole for the whole transition.
  auto missing = Start(CTaskChange::KIND_RULE, 5, 0, 3);
  EXPECT_EQ(As<CTCTransitions>(missing).GetState(), CTCTransitions::State::RuleLess);
}

TEST_F(TransitionsTest, RuleThresholdRisesFromTheSecondStep) {
  common->pluginTypes[static_cast<size_t>(PluginKind::Graphics)] = {"bmp"};
  BmpWriter image(640, 480, 32);
  folder.WriteFile("Transition/Transitions01.bmp", image.Bytes());
  auto change = Start(CTaskChange::KIND_RULE, 1, 0, 4);
  const auto& rule = As<CTCTransitions>(change);
  Step();
  EXPECT_EQ(rule.GetState(), CTCTransitions::State::Running);
  EXPECT_EQ(rule.GetThreshold(), 0);
  Step();
  EXPECT_EQ(rule.GetThreshold(), 128);  // 255 - 2 x 255 / 4
  Step();
  EXPECT_EQ(rule.GetThreshold(), 192);
  Step();
  EXPECT_EQ(rule.GetState(), CTCTransitions::State::Finished);
  EXPECT_TRUE(d3d->draws.empty());  // nothing more is drawn

  auto missing = Start(CTaskChange::KIND_RULE, 9, 0, 2);
  for (int i = 0; i < 2; ++i) {
    Step();
    EXPECT_EQ(As<CTCTransitions>(missing).GetState(), CTCTransitions::State::RuleLess);
    ASSERT_EQ(d3d->draws.size(), 1u);
    EXPECT_EQ(d3d->draws[0].quads[0].quad.color[0], 0xFFFFFFFFu);
  }
}

TEST_F(TransitionsTest, StartRefusesAndReplaces) {
  auto change = CTaskChange::Create(CTaskChange::kMapChangePriority);
  EXPECT_FALSE(change->Start(CTaskChange::KIND_FADE, {}, nullptr, 0, 0, 4, false));
  EXPECT_FALSE(change->IsRunning());
  ASSERT_TRUE(change->Start(CTaskChange::KIND_FADE, Picture(), nullptr, 0, 0, 4, false));
  boost::shared_ptr<ITC> first = change->GetTransition();
  EXPECT_EQ(first->GetPriority(), CTaskChange::kMapChangePriority);
  // An empty picture leaves the running transition alone.
  EXPECT_FALSE(change->Start(CTaskChange::KIND_MOSAIC, {}, nullptr, 0, 0, 4, false));
  EXPECT_EQ(change->GetTransition(), first);
  EXPECT_FALSE(first->IsEnded());
  // A new start ends the running one.
  ASSERT_TRUE(change->Start(CTaskChange::KIND_MOSAIC, Picture(), nullptr, 8, 0, 4, false));
  EXPECT_TRUE(first->IsEnded());
  boost::shared_ptr<ITC> second = change->GetTransition();
  // A kind outside 0..3 ends it too and starts nothing.
  EXPECT_FALSE(change->Start(4, Picture(), nullptr, 0, 0, 4, false));
  EXPECT_TRUE(second->IsEnded());
  EXPECT_FALSE(change->IsRunning());
  EXPECT_FALSE(change->GetTransition());
  // Without the end flag the task stays after its transition is done.
  ASSERT_TRUE(change->Start(CTaskChange::KIND_FADE, Picture(), nullptr, 0, 0, 1, false));
  for (int i = 0; i < 4; ++i) Step();
  EXPECT_TRUE(change->GetTransition()->IsDone());
  EXPECT_FALSE(change->IsEnded());
}

}  // namespace
}  // namespace QorTest
