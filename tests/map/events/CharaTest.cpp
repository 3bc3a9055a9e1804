// Map characters: frames of the picture, the three pattern modes and stopping at the neutral
// pattern, the depth rules, the grey and sepia tones, colour-effect fades, opacity fades and
// after-image copies in the draw list.
#include "tests/map/MapTestBed.h"

#include "game/Drawing/AfterImage.h"
#include "game/Drawing/GDraw.h"
#include "game/SubSystem/map/ChipFile.h"

#include <cstdio>
#include <limits>
#include <unistd.h>

namespace QorTest {
namespace {

class CharaTest : public MapTestBed {
protected:
  void SetUp() override {
    MapTestBed::SetUp();
    LoadGlobalInts(1);
    WriteBasicChipSet();
    VrbScript script;
    script.Function().Return();
    Enter(1, OpenMap(30, 20), script);
    WritePicture("hero.bmp", 96, 128, 0x80C86432u);
    chara = boost::make_shared<CMapChara>("hero.bmp", 0);
  }
  void TearDown() override {
    chara.reset();
    MapTestBed::TearDown();
  }
  // The pattern after each of n stretches of 8 updates.
  std::vector<int> Patterns(int n) {
    std::vector<int> seen;
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < 8; ++k) chara->Update();
      seen.push_back(chara->GetPattern());
    }
    return seen;
  }
  int Strength() const { return chara->GetEffectStrength(); }

  boost::shared_ptr<CMapChara> chara;
};

TEST_F(CharaTest, FramesOfTheSheet) {
  EXPECT_EQ(chara->GetFrameWidth(), 32);
  EXPECT_EQ(chara->GetFrameHeight(), 32);
  EXPECT_EQ(chara->GetScreenX(), -32);
  EXPECT_EQ(chara->GetPattern(), 1);
  chara->SetDirection(3);
  chara->StartAnimation();
  Patterns(1);
  EXPECT_EQ(chara->GetPattern(), 2);
  EXPECT_EQ(chara->GetFrameRect(), (Qor::RECT {64, 96, 96, 128}));
  // Without direction rows the frames run through the whole picture.
  chara->SetDirectionRows(false);
  chara->StopAnimation();
  chara->Update();
  EXPECT_EQ(chara->GetFrameRect(), (Qor::RECT {64, 0, 96, 32}));
  // A frame height of 0 (as scripts or a save can set) draws nothing and divides by nothing.
  chara->SetFrameHeight(0);
  chara->SetDirectionRows(true);
  chara->Update();
  EXPECT_EQ(chara->GetFrameRect().bottom, chara->GetFrameRect().top);
  // A missing picture counts as 16 x 16.
  CMapChara missing("nothing.bmp", 0);
  EXPECT_EQ(missing.GetFrameWidth(), 5);
  EXPECT_EQ(missing.GetFrameHeight(), 4);
}

TEST_F(CharaTest, PatternModesAndTheNeutralPattern) {
  chara->StartAnimation();
  EXPECT_EQ(Patterns(6), (std::vector<int> {2, 1, 0, 1, 2, 1}));
  chara->StopAtNeutral();  // on the middle pattern now: stops at once
  chara->Update();
  EXPECT_FALSE(chara->IsAnimating());
  EXPECT_EQ(chara->GetPattern(), 1);

  chara->SetPatternMode(CMapChara::PatternCyclic);
  EXPECT_EQ(chara->GetPattern(), 0);
  chara->StartAnimation();
  EXPECT_EQ(Patterns(4), (std::vector<int> {1, 2, 0, 1}));
  chara->StopAtNeutral();
  EXPECT_EQ(Patterns(2), (std::vector<int> {2, 0}));
  EXPECT_FALSE(chara->IsAnimating());

  chara->SetPatternMode(CMapChara::PatternOnce);
  chara->StartAnimation();
  chara->StopAtNeutral();  // mode 2 drops the request and runs on
  EXPECT_EQ(Patterns(3), (std::vector<int> {1, 2, 2}));
  EXPECT_FALSE(chara->IsAnimating());
  EXPECT_FALSE(chara->IsStopAtNeutral());

  // A mode outside 0..2 is taken as 0; a single pattern never leaves column 0.
  chara->SetPatternMode(7);
  EXPECT_EQ(chara->GetPatternMode(), 0);
  chara->SetPatternCount(1);
  chara->ResetPattern();
  chara->StartAnimation();
  EXPECT_EQ(Patterns(3), (std::vector<int> {0, 0, 0}));
}

TEST_F(CharaTest, DepthRules) {
  chara->SetLayer(1);
  const std::vector<std::pair<int, int32_t>> rules = {{0, 53200}, {1, 54300}, {2, 47700}, {3, 51700},
                                                      {4, 55700}, {5, 59700}, {6, 0},     {-1, 0}};
  for (const auto& [type, depth] : rules) {
    chara->SetPriorityType(type);
    EXPECT_EQ(chara->GetDepth(200), depth) << type;
  }
}

TEST_F(CharaTest, GreyAndSepiaTones) {
  // R 200, G 100, B 50: Y = (int)(59.8 + 58.7 + 5.7) = 124.
  ASSERT_TRUE(chara->SetColorEffect(CMapChara::EffectGray, 0));
  Qor::CGDraw* drawer = chara->GetEffectDrawer();
  ASSERT_NE(drawer, nullptr);
  ASSERT_TRUE(drawer->toneTexture);
  EXPECT_TRUE(drawer->flashOn);
  EXPECT_EQ(drawer->flashColor, 0xFFFFFFu);
  auto* tone = static_cast<FakeTexture*>(drawer->toneTexture.Get());
  EXPECT_EQ(tone->PixelAt(10, 10) & 0xFFFFFFu, 0x7C7C7Cu);
  const uint32_t alpha = static_cast<FakeTexture*>(chara->GetTexture())->PixelAt(10, 10) >> 24;
  EXPECT_EQ(tone->PixelAt(10, 10) >> 24, alpha);

  ASSERT_TRUE(chara->SetColorEffect(CMapChara::EffectSepia, 0));
  tone = static_cast<FakeTexture*>(chara->GetEffectDrawer()->toneTexture.Get());
  EXPECT_EQ(tone->PixelAt(10, 10) & 0xFFFFFFu, 0x746146u);  // 116, 97, 70

  ASSERT_TRUE(chara->SetColorEffect(CMapChara::EffectFlash, 0x123456));
  EXPECT_FALSE(chara->GetEffectDrawer()->toneTexture);
  EXPECT_EQ(chara->GetEffectDrawer()->flashColor, 0x123456u);
  EXPECT_FALSE(chara->SetColorEffect(4, 0));
  EXPECT_TRUE(chara->SetColorEffect(CMapChara::EffectNone, 0));
  EXPECT_EQ(chara->GetEffectDrawer(), nullptr);
}

TEST_F(CharaTest, ColourEffectsFadeThereAndBack) {
  chara->StartColorEffect(CMapChara::EffectGray, 0, 1000, 0, 255, true);
  EXPECT_EQ(Strength(), 0);
  for (int i = 0; i < 30; ++i) chara->Update();
  EXPECT_EQ(Strength(), 127);
  for (int i = 0; i < 30; ++i) chara->Update();
  EXPECT_EQ(Strength(), 255);
  for (int i = 0; i < 30; ++i) chara->Update();
  EXPECT_EQ(Strength(), 127);
  EXPECT_EQ(chara->GetEffectKind(), CMapChara::EffectGray);
  for (int i = 0; i < 30; ++i) chara->Update();
  EXPECT_EQ(chara->GetEffectKind(), CMapChara::EffectNone);
  EXPECT_EQ(chara->GetEffectDrawer(), nullptr);

  // 10 ms is one frame: the strength jumps to the target; so does a time of 0.
  for (int32_t ms : {10, 0}) {
    chara->StartColorEffect(CMapChara::EffectFlash, 0xFF0000, ms, 0, 200, false);
    chara->Update();
    EXPECT_EQ(Strength(), 200) << ms;
    EXPECT_EQ(chara->GetFramesLeft(), 0);
  }
  // From equals to: no fade, the strength stays.
  chara->StartColorEffect(CMapChara::EffectFlash, 0xFF0000, 500, 90, 90, false);
  EXPECT_EQ(chara->GetFramesLeft(), 0);
  EXPECT_EQ(Strength(), 200);
}

TEST_F(CharaTest, TimesAtTheEndsOfTheIntRange) {
  // Frames and steps of the longest and the most negative times, without overflowing on the way.
  constexpr int32_t kLongest = std::numeric_limits<int32_t>::max();
  chara->StartColorEffect(CMapChara::EffectFlash, 0xFF0000, kLongest, 0, 255, false);
  EXPECT_EQ(chara->GetFramesLeft(), 128849018);
  chara->Update();
  EXPECT_EQ(chara->GetFramesLeft(), 128849017);
  EXPECT_EQ(Strength(), 0);
  chara->SetAfterImage(2, 200, kLongest, 0, 0, 0);
  ASSERT_NE(chara->GetAfterImage(), nullptr);
  EXPECT_NEAR(chara->GetAfterImage()->GetFadeStep(), 200.0 / (kLongest * 0.06), 1e-9);
  // The most negative time: a long fade that starts by moving away from the target, by less than a
  // step of the byte.
  chara->SetAlpha(0x80);
  new CMapChara::CTaskChangeAlpha(chara, 0, std::numeric_limits<int32_t>::min());
  Frame();
  EXPECT_EQ(chara->GetColor() >> 24, 0x80u);
}

TEST_F(CharaTest, OpacityFadesOverItsFrames) {
  new CMapChara::CTaskChangeAlpha(chara, 0, 500);
  std::vector<uint32_t> alphas;
  for (int i = 0; i < 31; ++i) {
    Frame();
    alphas.push_back(chara->GetColor() >> 24);
  }
  EXPECT_EQ(alphas[0], 246u);
  EXPECT_EQ(alphas[1], 238u);
  EXPECT_EQ(alphas[28], 8u);
  EXPECT_EQ(alphas[29], 0u);
  EXPECT_EQ(alphas[30], 0u);
  // A character gone ends the task.
  new CMapChara::CTaskChangeAlpha(chara, 255, 1000);
  chara.reset();
  Frame();
  Frame();
}

TEST_F(CharaTest, AfterImageCopiesJoinTheDrawList) {
  chara->SetPosition(320, 240);
  chara->SetAfterImage(2, 200, 1000, 1, 0, 0x808080);
  ASSERT_NE(chara->GetAfterImage(), nullptr);
  EXPECT_NEAR(chara->GetAfterImage()->GetFadeStep(), 200.0 / 60.0, 1e-5);
  std::vector<size_t> sizes;
  MapDrawList list;
  for (int i = 0; i < 4; ++i) {
    chara->Update();
    list.clear();
    chara->AddToDrawList(list, 7);
    sizes.push_back(list.size());
  }
  EXPECT_EQ(sizes, (std::vector<size_t> {1, 1, 2, 2}));
  const MapDrawItem& copy = list[1];
  EXPECT_EQ(copy.orderKey, 7);
  EXPECT_EQ(copy.blendType, 1);
  EXPECT_EQ(copy.color & 0xFFFFFFu, 0x808080u);
  EXPECT_LT(copy.color >> 24, 200u);
  EXPECT_EQ(copy.texture, chara->GetTexture());

  // Off the screen the character adds no item of its own, but its copies still come.
  chara->SetPosition(-200, 240);
  chara->Update();
  list.clear();
  chara->AddToDrawList(list, 7);
  EXPECT_EQ(list.size(), 2u);
  // Interval or alpha 0 switches the trail off.
  chara->SetAfterImage(0, 200, 1000, 0, 0, 0);
  EXPECT_EQ(chara->GetAfterImage(), nullptr);
}

TEST_F(CharaTest, PictureNamesStayInsideTheGameFolder) {
  // A picture beside the game folder, named by a path that climbs out of it.
  const std::string outside = folder.Path() + "../map_outside_" + std::to_string(::getpid()) + ".bmp";
  {
    BmpWriter bmp(96, 128, 32);
    bmp.Pixels(std::vector<uint32_t>(96 * 128, 0xFFFFFFFFu));
    const std::vector<uint8_t> bytes = bmp.Bytes();
    FILE* file = std::fopen(outside.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  const std::string name = "../" + outside.substr(outside.rfind('/') + 1);
  CMapChara stranger(name, 0);
  EXPECT_EQ(stranger.GetTexture(), nullptr);
  EXPECT_EQ(stranger.GetFrameWidth(), 5);  // as a missing picture
  ChipSetWriter chips;
  chips.Image(name).Image(name);
  WriteChipSet(3, chips);
  CChipFile set;
  EXPECT_TRUE(set.Load("0003.chip"));
  EXPECT_EQ(set.GetImageTexture(0), nullptr);
  std::remove(outside.c_str());
  EXPECT_TRUE(LogHas("outside the game folder"));
}

}  // namespace
}  // namespace QorTest
